#pragma once

#include "core/IAttributeFields.h"
#include "scene/IPhysicsWorldSeam.h"

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace KelmEngine
{
	class CBaseObject;
	class CBlockWorld;
	class CPhysicsBlock;
	class CShapeAABB;
	class ClassDescriptor;
	class IKelmPhysics;
	class IKelmPhysicsActor;
	class KelmXEntity;
	class MeshEntity;
	struct MeshShapeRecord;

	/** The engine's side of physics, owned by the root scene. It obtains the
	* physics interface (the built-in Bullet plug-in, else the null one), turns
	* placed models into static triangle-mesh actors whose shapes are shared per
	* asset and scale, turns dynamic scene objects into rigid bodies, makes
	* static actors for the solid blocks around moving bodies, steps the
	* simulation and copies the bodies' poses back into their objects, and reads
	* and writes actor properties as table text. It owns the interface and the
	* mesh shape records; shapes and actors belong to the interface. Main
	* thread only. */
	class CPhysicsWorld : public IAttributeFields, public IPhysicsWorldSeam
	{
	public:
		typedef ClassDescriptor* (*DescriptorGetter)();

		CPhysicsWorld();
		~CPhysicsWorld() override;
		CPhysicsWorld(const CPhysicsWorld&) = delete;
		CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

		ATTRIBUTE_DEFINE_CLASS(CPhysicsWorld)

		/** The descriptor of the physics plug-in built into the engine; null leaves only the null physics. */
		static void SetBuiltInPlugin(DescriptorGetter getter);

		/** The interface, obtained on first demand; never null. */
		IKelmPhysics* GetPhysicsInterface();

		void InitPhysics() override;
		void ResetPhysics() override;
		void ExitPhysics() override;
		/** Advances the step counter and, while dynamics are enabled, the simulation by dt seconds. */
		void StepSimulation(double dt) override;
		CPhysicsWorld* GetPhysicsWorld() override { return this; }
		void Destroy() override { delete this; }

		void SetDynamicsSimulationEnabled(bool bEnable) override { m_bDynamicsSimulationEnabled = bEnable; }
		bool IsDynamicsSimulationEnabled() override { return m_bDynamicsSimulationEnabled; }
		/** A dynamic body for an object with a KelmX asset whose level-0 model exists; null otherwise. */
		IKelmPhysicsActor* CreateDynamicMesh(CBaseObject* pObject) override;
		/** Hands the actor to the interface (which ignores actors it does not know). */
		void ReleaseActor(IKelmPhysicsActor* pActor) override;

		/** Static triangle-mesh actors of a placed mesh asset (level 0's static model), one per
		* physics group, with the world matrix's scale baked into shapes shared per asset and
		* scale. Group 0 of the model takes nShapeGroup. Each actor gets pUserData when it is not
		* null and goes into pActors when given. The first actor, or null: an asset not valid or
		* without a model, no physics interface yet, no physics triangles, or a scale of 0 or
		* not finite. */
		IKelmPhysicsActor* CreateStaticMesh(MeshEntity* pAsset, const Matrix4& mxWorld, uint32_t nShapeGroup,
			std::vector<IKelmPhysicsActor*>* pActors = nullptr, void* pUserData = nullptr);
		/** The same for a KelmX asset (level 0's model). */
		IKelmPhysicsActor* CreateStaticMesh(KelmXEntity* pAsset, const Matrix4& mxWorld, uint32_t nShapeGroup,
			std::vector<IKelmPhysicsActor*>* pActors = nullptr, void* pUserData = nullptr);
		/** The scene's form: a mesh or KelmX asset by its type; the number of actors appended. */
		int CreateStaticMesh(AssetEntity* pMeshAsset, const Matrix4& mxWorld, int nGroup, std::vector<IKelmPhysicsActor*>& actors,
			CBaseObject* pOwner) override;
		/** The number of mesh shape records (one per asset and scale). */
		int GetMeshShapeRecordCount() const { return (int)m_meshShapes.size(); }

		/** Loads the solid blocks overlapping the box grown by fMargin on every side and stamps
		* their entries with nStep. Nothing when the grown box reaches below row 0 or index 0. */
		void LoadPhysicsBlock(const CShapeAABB* pBox, int16_t nStep, float fMargin);
		/** Finds, refreshes or makes the entry of one block position; empty for air and for
		* blocks that are not solid. */
		std::shared_ptr<CPhysicsBlock> LoadPhysicsBlock(uint16_t x, uint16_t y, uint16_t z);
		/** The block entries by block key. */
		const std::unordered_map<uint64_t, std::shared_ptr<CPhysicsBlock>>& GetPhysicsBlocks() const { return m_blockPhysics; }
		/** The block world that block physics reads; null (the default) means the client world. */
		void SetBlockWorld(CBlockWorld* pWorld) { m_pBlockWorld = pWorld; }
		CBlockWorld* GetBlockWorld() const;

		/** Applies the keys present in the table text, in their fixed order. */
		void SetActorPhysicsProperty(IKelmPhysicsActor* pActor, const char* sProperty) override;
		/** All of the actor's values as table text in one buffer that the next call replaces; "" for null. */
		const char* GetActorPhysicsProperty(IKelmPhysicsActor* pActor) override;

		void SetDebugDrawMode(int nMode) override;
		int GetDebugDrawMode() override;
		void DebugDrawWorld() override;
		bool RaycastClosestShape(const Vector3& vOrigin, const Vector3& vDir, int16_t nGroupMask, float fMaxDist,
			float& fDist, Vector3& vHit, Vector3& vNormal, CBaseObject*& pOwner) override;

		/** The process-wide step counter (16-bit, wraps). */
		static int16_t GetStepCount();
		/** Sets the step counter (tests reach the wrap-around this way). */
		static void SetStepCount(int16_t nStep);
		/** The dynamic actors made and not yet released. */
		const std::set<IKelmPhysicsActor*>& GetDynamicActors() const { return m_dynamicActors; }

	private:
		template <class Source>
		IKelmPhysicsActor* CreateStaticMeshFrom(AssetEntity* pAsset, Source& source, const Matrix4& mxWorld, uint32_t nShapeGroup,
			std::vector<IKelmPhysicsActor*>* pActors, void* pUserData);
		/** Drops every block entry that no step stamped within the last two steps. */
		void SweepPhysicsBlocks(int16_t nStep);

		IKelmPhysics* m_pPhysics = nullptr;
		std::vector<std::unique_ptr<MeshShapeRecord>> m_meshShapes;
		std::set<IKelmPhysicsActor*> m_dynamicActors;
		std::unordered_map<uint64_t, std::shared_ptr<CPhysicsBlock>> m_blockPhysics;
		CBlockWorld* m_pBlockWorld = nullptr;
		bool m_bDynamicsSimulationEnabled = true;
	};
}
