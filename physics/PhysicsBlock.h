#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace KelmEngine
{
	class BlockModel;
	class IKelmPhysics;
	class IKelmPhysicsActor;
	class IKelmPhysicsShape;

	/** One interface shape shared by every block whose model has its geometry: a box for the
	* plain cube ("std_cube_hash"), else a triangle mesh named by the MD5 digest of the
	* model's vertex positions. The interface owns the shape (null when it made none). */
	class CPhysicsBlockShape
	{
	public:
		IKelmPhysicsShape* m_pShape = nullptr;
		std::string m_name;
	};

	/** The physics of one block position while a dynamic body is near: its static actor
	* (group 15, mask 0x7fff, so blocks never collide with each other) and the step that last
	* needed it. Always held by std::shared_ptr; dying releases the actor. Main thread only. */
	class CPhysicsBlock
	{
	public:
		/** The name of the plain cube's shape. */
		static const char* const CubeShapeName;

		CPhysicsBlock(uint64_t key, uint32_t id) : m_key(key), m_id(id) {}
		~CPhysicsBlock() { Unload(); }
		CPhysicsBlock(const CPhysicsBlock&) = delete;
		CPhysicsBlock& operator=(const CPhysicsBlock&) = delete;

		/** (y << 32) | (x << 16) | z of the block indices. */
		static uint64_t MakeKey(uint16_t x, uint16_t y, uint16_t z) { return ((uint64_t)y << 32) | ((uint64_t)x << 16) | z; }
		/** (data << 16) | template id. */
		static uint32_t MakeId(uint16_t templateId, uint32_t data) { return ((data & 0xFFFFu) << 16) | templateId; }

		/** Makes the actor when there is none and the shape exists. */
		void Load(BlockModel& model, IKelmPhysics* pPhysics);
		/** Releases the actor through the interface that made it. */
		void Unload();
		/** The cached shape of this block's id, or a new one (the first model seen for an id decides). */
		std::shared_ptr<CPhysicsBlockShape> GetShape(BlockModel& model, IKelmPhysics* pPhysics);

		uint64_t GetKey() const { return m_key; }
		uint32_t GetId() const { return m_id; }
		IKelmPhysicsActor* GetActor() const { return m_pActor; }
		int16_t GetLastStep() const { return m_nLastStep; }
		void SetLastStep(int16_t nStep) { m_nLastStep = nStep; }

		/** The process-wide shape cache: block id to an index into the shape list. */
		static std::unordered_map<uint32_t, uint16_t>& GetShapeIndexMap();
		static std::vector<std::shared_ptr<CPhysicsBlockShape>>& GetShapeList();
		/** Empties the cache (the interface destroys the shapes themselves). */
		static void ClearShapeCache();

	private:
		uint64_t m_key;
		uint32_t m_id;
		IKelmPhysicsActor* m_pActor = nullptr;
		IKelmPhysics* m_pPhysics = nullptr;
		int16_t m_nLastStep = 0;
	};
}
