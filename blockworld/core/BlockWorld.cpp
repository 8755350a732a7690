#include "blockworld/core/BlockWorld.h"

#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"

namespace KelmEngine
{
	CBlockWorld::CBlockWorld() : m_regions(new std::unique_ptr<BlockRegion>[s_regionDim * s_regionDim])
	{
	}

	CBlockWorld::~CBlockWorld() = default;

	std::unique_ptr<BlockRegion>* CBlockWorld::RegionSlot(int regionX, int regionZ)
	{
		if (regionX < 0 || regionX >= s_regionDim || regionZ < 0 || regionZ >= s_regionDim)
			return nullptr;
		return &m_regions[static_cast<size_t>(regionZ * s_regionDim + regionX)];
	}

	BlockRegion* CBlockWorld::GetRegionByRegionPos(int regionX, int regionZ)
	{
		std::unique_ptr<BlockRegion>* slot = RegionSlot(regionX, regionZ);
		return slot ? slot->get() : nullptr;
	}

	BlockRegion* CBlockWorld::GetRegion(uint16_t x, uint16_t z)
	{
		return GetRegionByRegionPos(x >> 9, z >> 9);
	}

	BlockRegion* CBlockWorld::CreateGetRegion(uint16_t x, uint16_t z)
	{
		std::unique_ptr<BlockRegion>* slot = RegionSlot(x >> 9, z >> 9);
		if (!slot)
			return nullptr;
		if (!*slot)
			slot->reset(new BlockRegion(static_cast<int16_t>(x >> 9), static_cast<int16_t>(z >> 9), this));
		return slot->get();
	}

	Block* CBlockWorld::GetBlock(uint16_t x, uint16_t y, uint16_t z)
	{
		BlockRegion* region = GetRegion(x, z);
		if (!region || region->IsLocked() || y > 255)
			return nullptr;
		return region->GetBlock(x & 511, y, z & 511);
	}

	uint16_t CBlockWorld::GetBlockTemplateId(uint16_t x, uint16_t y, uint16_t z)
	{
		BlockRegion* region = GetRegion(x, z);
		return region ? region->GetBlockTemplateIdByIndex(x & 511, y, z & 511) : 0;
	}

	bool CBlockWorld::SetBlockTemplate(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate)
	{
		BlockRegion* region = pTemplate ? CreateGetRegion(x, z) : GetRegion(x, z);
		if (!region)
			return false;
		region->SetBlockTemplateByIndex(x & 511, y, z & 511, pTemplate);
		return true;
	}

	uint8_t CBlockWorld::GetChunkColumnTimeStamp(uint16_t x, uint16_t z)
	{
		// a region its loader is filling answers as a region not in memory
		BlockRegion* region = GetRegion(x, z);
		return region && !region->IsLocked() ? region->GetChunkColumnTimeStamp(x & 511, z & 511) : 0;
	}

	void CBlockWorld::SetChunkDirty(const Int16x3& chunkPos, bool dirty)
	{
		if (chunkPos.x < 0 || chunkPos.z < 0 || chunkPos.y < 0 || chunkPos.y > 15)
			return;
		BlockRegion* region = GetRegion(static_cast<uint16_t>(chunkPos.x * 16), static_cast<uint16_t>(chunkPos.z * 16));
		if (!region)
			return;
		const uint16_t index = static_cast<uint16_t>((chunkPos.x & 31) + (chunkPos.z & 31) * 32 + chunkPos.y * 1024);
		region->SetChunkDirty(index, dirty);
	}

	void CBlockWorld::RegisterBlockTemplate(BlockTemplate* pTemplate)
	{
		if (!pTemplate)
			return;
		std::unique_lock<std::shared_mutex> lock(m_templateMutex);
		m_templates[pTemplate->GetID()] = pTemplate;
	}

	void CBlockWorld::ClearBlockTemplates()
	{
		std::unique_lock<std::shared_mutex> lock(m_templateMutex);
		m_templates.clear();
	}

	BlockTemplate* CBlockWorld::GetBlockTemplate(uint16_t id) const
	{
		std::shared_lock<std::shared_mutex> lock(m_templateMutex);
		auto it = m_templates.find(id);
		return it == m_templates.end() ? nullptr : it->second;
	}
}
