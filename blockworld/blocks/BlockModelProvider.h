#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "blockworld/blocks/BlockModel.h"

#include "math/Vector3.h"

namespace KelmEngine
{
	class BlockModel;
	class BlockTemplate;
	class CBlockWorld;
	struct Block;

	/** Picks one of a template's shapes: by index, by data value, or for a block at a position
	* (with its data and, where gathered, its 27 neighbours indexed like the neighbour table).
	* Owned by its template; lookups only read, so the chunk builder may call them beside the
	* main thread. */
	class IBlockModelProvider
	{
	public:
		explicit IBlockModelProvider(BlockTemplate* pTemplate) : m_pBlockTemplate(pTemplate) {}
		virtual ~IBlockModelProvider() = default;
		IBlockModelProvider(const IBlockModelProvider&) = delete;
		IBlockModelProvider& operator=(const IBlockModelProvider&) = delete;

		/** the template's model index, or model 0 outside its list */
		virtual BlockModel* GetBlockModel(int index);
		/** the model GetModelIndex picks; blockId is replaced by the template's id */
		virtual BlockModel* GetBlockModel(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors);
		virtual BlockModel* GetBlockModelByData(uint32_t data) { (void)data; return GetBlockModel(0); }
		virtual int GetModelIndex(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors);

	protected:
		BlockTemplate* m_pBlockTemplate;
	};

	/** One of the template's 16 grass models by position: the same position, the same model. */
	class CGrassModelProvider : public IBlockModelProvider
	{
	public:
		using IBlockModelProvider::IBlockModelProvider;
		int GetModelIndex(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors) override;
	};

	/** The model is the block's data value (low byte) below the model count, else model 0. */
	class CLinearModelProvider : public IBlockModelProvider
	{
	public:
		CLinearModelProvider(BlockTemplate* pTemplate, int modelCount) : IBlockModelProvider(pTemplate), m_nModelCount(modelCount) {}
		int GetModelIndex(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors) override;
		BlockModel* GetBlockModelByData(uint32_t data) override;
		int GetModelCount() const { return m_nModelCount; }

		/** rotates about x, then y, then z; angles not above 0.01 in size are skipped */
		static Vector3 vec3Rotate(const Vector3& v, const Vector3& angles);
		static Vector3 vec3RotateByPoint(const Vector3& pivot, const Vector3& v, const Vector3& angles);

	protected:
		int m_nModelCount;
	};

	/** A fixed set of N models built by the provider: model (data & 0xFF) below N, else
	* model 0; an index outside 0..N-1 also gives model 0. */
	template <int N>
	class CFixedModelProvider : public CLinearModelProvider
	{
	public:
		explicit CFixedModelProvider(BlockTemplate* pTemplate) : CLinearModelProvider(pTemplate, N) {}
		BlockModel* GetBlockModel(int index) override { return &m_models[index >= 0 && index < N ? index : 0]; }
		BlockModel* GetBlockModel(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block**) override
		{
			return GetBlockModel((data & 0xFF) < N ? data & 0xFF : 0);
		}

	protected:
		BlockModel m_models[N];
	};

	/** 22 carpet shapes by data value: the six plates (floor, front, ceiling, left, right,
	* back), a floor or ceiling running up one wall (6..13) and into a corner of two walls
	* (14..21). Built once from the template's model 0 of that moment. */
	class CCarpetModelProvider : public CFixedModelProvider<22>
	{
	public:
		explicit CCarpetModelProvider(BlockTemplate* pTemplate);
	};

	/** 24 stair shapes by data value: straight, outer-corner and inner-corner stairs turned
	* about the block centre, upright and upside down. */
	class CStairModelProvider : public CFixedModelProvider<24>
	{
	public:
		explicit CStairModelProvider(BlockTemplate* pTemplate);
	};

	/** A flat wire on the ground, shaped for each block from its neighbours: how far it
	* reaches toward each side, whether it runs straight, and where it climbs a neighbouring
	* block; the data value (power level) picks the texture half and the brightness. Each
	* calling thread has a working model of its own that every lookup rewrites: the chunk
	* builder and the main thread look wires up at the same time. A caller copies the result
	* before its next lookup. */
	class CWireModelProvider : public IBlockModelProvider
	{
	public:
		explicit CWireModelProvider(BlockTemplate* pTemplate);
		/** this thread's working model with face count 5 */
		BlockModel* GetBlockModel(int index) override;
		/** the wire's shape for the block; without neighbours the working model as it is */
		BlockModel* GetBlockModel(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors) override;

	private:
		BlockModel& WorkingModel();
		BlockModel m_wireModel;
		std::mutex m_workingMutex;
		std::map<std::thread::id, std::unique_ptr<BlockModel>> m_workingModels;
	};

	/** 80 slope shapes by data value: wedges, outer and inner corners, vertical edges,
	* pyramids and corner tetrahedra turned about the block centre (models 32..47 stay
	* plain cubes). */
	class CSlopeModelProvider : public CFixedModelProvider<80>
	{
	public:
		explicit CSlopeModelProvider(BlockTemplate* pTemplate);
		/** 0..47: that model; 48..79: model & 7; 100..131: models 48..79; else model 0 */
		BlockModel* GetBlockModel(int index) override;
		BlockModel* GetBlockModel(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors) override;
		int GetModelIndex(CBlockWorld* world, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors) override;
	};
}
