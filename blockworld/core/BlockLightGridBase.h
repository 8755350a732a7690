#pragma once
#include <atomic>
#include <cstdint>

#include "blockworld/core/BlockCommon.h"
#include "core/IAttributeFields.h"

namespace KelmEngine
{
	class BlockChunk;

	/** a block's place in its chunk: the chunk (null when none) and the index inside it */
	struct BlockIndex
	{
		BlockChunk* m_pChunk = nullptr;
		uint16_t m_nChunkBlockIndex = 0;
	};

	/** The light of one world: which blocks and chunk columns need their light recomputed and
	* the brightness queries. This base computes no light (every request is dropped, every
	* column counts as lit); the working grid derives from it. The suspension flag is read and
	* written from any thread. */
	class CBlockLightGridBase : public IAttributeFields
	{
	public:
		explicit CBlockLightGridBase(CBlockWorld* world) : m_pBlockWorld(world) {}
		~CBlockLightGridBase() override = default;
		CBlockLightGridBase(const CBlockLightGridBase&) = delete;
		CBlockLightGridBase& operator=(const CBlockLightGridBase&) = delete;

		const char* GetAttributeClassName() override { return "CBlockLightGridBase"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		virtual void OnEnterWorld() {}
		virtual void OnLeaveWorld() {}
		/** the view centre's chunk column */
		virtual void OnWorldMove(uint16_t centerChunkX, uint16_t centerChunkZ) { (void)centerChunkX; (void)centerChunkZ; }
		/** main thread, each frame */
		virtual void UpdateLighting() {}
		/** the light of pos and of the next count - 1 neighbour table entries; false for null out */
		virtual bool GetBrightness(const Uint16x3& pos, uint8_t* out, int count, int mode) { (void)pos; (void)out; (void)count; (void)mode; return false; }
		virtual void SetLightDirty(const Uint16x3& pos, bool isSunLight, int8_t value) { (void)pos; (void)isSunLight; (void)value; }
		/** previous: the column's height record from before the change */
		virtual void NotifyBlockHeightChanged(uint16_t x, uint16_t z, const ChunkMaxHeight& previous) { (void)x; (void)z; (void)previous; }
		virtual void AddDirtyColumn(uint16_t chunkX, uint16_t chunkZ) { (void)chunkX; (void)chunkZ; }
		virtual void SetColumnPreloaded(uint16_t chunkX, uint16_t chunkZ) { (void)chunkX; (void)chunkZ; }
		virtual void SetColumnUnloaded(uint16_t chunkX, uint16_t chunkZ) { (void)chunkX; (void)chunkZ; }
		virtual int GetDirtyColumnCount() { return 0; }
		virtual int GetDirtyBlockCount() { return 0; }
		virtual int GetLightGridSize() { return m_nLightGridSize; }
		virtual void SetLightGridSize(int size) { m_nLightGridSize = size; }
		virtual void SetLightCalculationStep(uint32_t step) { m_nLightCalculationStep.store(step); }
		virtual uint32_t GetLightCalculationStep() { return m_nLightCalculationStep.load(); }
		/** 0: lit already; -1: chunks near it are missing; 2: queued */
		virtual int ForceAddChunkColumn(int32_t chunkX, int32_t chunkZ) { (void)chunkX; (void)chunkZ; return 0; }
		virtual int GetForcedChunkColumnCount() { return 0; }
		virtual bool IsChunkColumnLoaded(int32_t chunkX, int32_t chunkZ) { (void)chunkX; (void)chunkZ; return true; }

		/** Light requests are dropped while suspended (any thread). */
		void SuspendLightUpdate() { m_bLightUpdateSuspended.store(true); }
		void ResumeLightUpdate() { m_bLightUpdateSuspended.store(false); }
		bool IsLightUpdateSuspended() const { return m_bLightUpdateSuspended.load(); }

		CBlockWorld* GetBlockWorld() const { return m_pBlockWorld; }
		/** the chunk and index of a block; create makes a missing chunk of a loaded region */
		BlockIndex CalcLightDataIndex(const Uint16x3& pos, bool create);
		BlockChunk* GetChunk(uint16_t x, uint16_t y, uint16_t z, bool create);

	protected:
		std::atomic<bool> m_bLightUpdateSuspended{ false };
		CBlockWorld* m_pBlockWorld;
		int m_nLightGridSize = 0;
		/** the light thread's time slice in milliseconds, read by that thread */
		std::atomic<uint32_t> m_nLightCalculationStep{ 0 };
	};
}
