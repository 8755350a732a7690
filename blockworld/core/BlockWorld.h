#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

#include "blockworld/core/BlockCommon.h"
#include "io/BlockReadWriteLock.h"

namespace KelmEngine
{
	class BlockRegion;
	class BlockTemplate;

	/** The world of blocks: up to 64 x 64 regions addressed by block indices (x, z 0..32767,
	* y 0..255). Owns its regions and the lock that guards them. */
	class CBlockWorld
	{
	public:
		CBlockWorld();
		~CBlockWorld();
		CBlockWorld(const CBlockWorld&) = delete;
		CBlockWorld& operator=(const CBlockWorld&) = delete;

		BlockReadWriteLock& GetReadWriteLock() { return m_readWriteLock; }

		/** the region holding block (x, z), or null when it is not in memory */
		BlockRegion* GetRegion(uint16_t x, uint16_t z);
		BlockRegion* GetRegionByRegionPos(int regionX, int regionZ);
		/** as GetRegion, making an empty region when missing; null outside the world */
		BlockRegion* CreateGetRegion(uint16_t x, uint16_t z);

		Block* GetBlock(uint16_t x, uint16_t y, uint16_t z);
		uint16_t GetBlockTemplateId(uint16_t x, uint16_t y, uint16_t z);
		bool SetBlockTemplate(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate);
		uint8_t GetChunkColumnTimeStamp(uint16_t x, uint16_t z);
		/** world chunk position: marks the chunk dirty by block change in its region */
		void SetChunkDirty(const Int16x3& chunkPos, bool dirty);

		/** Template registry. Loader threads look templates up while the main thread registers
		* them, so lookups share a lock that registering and clearing take exclusively. The
		* templates are not owned. */
		void RegisterBlockTemplate(BlockTemplate* pTemplate);
		void ClearBlockTemplates();
		BlockTemplate* GetBlockTemplate(uint16_t id) const;

		/** whether region files also store the chunks' light bytes */
		bool IsSaveLightMap() const { return m_bSaveLightMap; }
		void SetSaveLightMap(bool save) { m_bSaveLightMap = save; }

	private:
		static const int s_regionDim = 64;
		std::unique_ptr<BlockRegion>* RegionSlot(int regionX, int regionZ);

		BlockReadWriteLock m_readWriteLock;
		mutable std::shared_mutex m_templateMutex;
		std::map<uint16_t, BlockTemplate*> m_templates;
		bool m_bSaveLightMap = false;
		std::unique_ptr<std::unique_ptr<BlockRegion>[]> m_regions;
	};
}
