// Single-block access, hiding templates, selection groups, picking and side searches of the
// block world.
#include "blockworld/core/BlockWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "math/ShapeAABB.h"

namespace KelmEngine
{
	// ---- blocks ----

	Block* CBlockWorld::GetBlock(uint16_t x, uint16_t y, uint16_t z)
	{
		// GetRegion turns the world position into a region and the position inside it; lx, ly and
		// lz are read only once the region is known to be non-null.
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		// a region its loader fills answers as a region not in memory: its records change
		// under the reader; a region a script locked keeps them as they are
		return region && !region->IsLoading() ? region->GetBlock(lx, ly, lz) : nullptr;
	}

	// Stricter than GetBlock: a region under either kind of lock answers null here, while GetBlock
	// refuses only a region that is loading.
	Block* CBlockWorld::GetUnlockBlock(uint16_t x, uint16_t y, uint16_t z)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		return region && !region->IsLocked() ? region->GetBlock(lx, ly, lz) : nullptr;
	}

	// No lock test is made, so a region that is locked or still loading is read as well. Null can
	// mean an absent region, which callers can't tell from a position without a template.
	BlockTemplate* CBlockWorld::GetBlockTemplate(uint16_t x, uint16_t y, uint16_t z)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		return region ? region->GetBlockTemplateByIndex(lx, ly, lz) : nullptr;
	}

	// 0 stands for both "no template here" and "region not in memory", so it can't be used to test
	// whether a region is loaded.
	uint16_t CBlockWorld::GetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z)
	{
		BlockTemplate* tmpl = GetBlockTemplate(x, y, z);
		return tmpl ? tmpl->GetID() : 0;
	}

	// True means that a region was found and took the call, not that the block changed. A null
	// pTemplate is passed on as it is.
	bool CBlockWorld::SetBlockTemplate(uint16_t x, uint16_t y, uint16_t z, BlockTemplate* pTemplate)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		if (!region)
			return false;
		region->SetBlockTemplateByIndex(lx, ly, lz, pTemplate);
		return true;
	}

	bool CBlockWorld::SetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z, uint16_t id)
	{
		// Id 0 skips the template lookup and hands over a null template, the counterpart of
		// GetBlockTemplateIdByIdx returning 0.
		return SetBlockTemplate(x, y, z, id == 0 ? nullptr : GetBlockTemplate(id));
	}

	uint16_t CBlockWorld::GetBlockTemplateId(float x, float y, float z)
	{
		uint16_t bx, by, bz;
		BlockCommon::ConvertToBlockIndex(x, y, z, bx, by, bz);
		return GetBlockTemplateIdByIdx(bx, by, bz);
	}

	bool CBlockWorld::SetBlockTemplateId(float x, float y, float z, uint16_t id)
	{
		uint16_t bx, by, bz;
		BlockCommon::ConvertToBlockIndex(x, y, z, bx, by, bz);
		return SetBlockTemplateIdByIdx(bx, by, bz, id);
	}

	void CBlockWorld::SetBlockUserData(float x, float y, float z, uint32_t data)
	{
		uint16_t bx, by, bz;
		BlockCommon::ConvertToBlockIndex(x, y, z, bx, by, bz);
		SetBlockUserDataByIdx(bx, by, bz, data);
	}

	uint32_t CBlockWorld::GetBlockUserData(float x, float y, float z)
	{
		uint16_t bx, by, bz;
		BlockCommon::ConvertToBlockIndex(x, y, z, bx, by, bz);
		return GetBlockUserDataByIdx(bx, by, bz);
	}

	// Without a region the request is dropped silently; the caller gets no sign of it.
	void CBlockWorld::LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data)
	{
		uint16_t lx, ly, lz;
		if (BlockRegion* region = GetRegion(x, y, z, lx, ly, lz))
			region->LoadBlockAsync(lx, ly, lz, templateId, data);
	}

	// False leaves out untouched. That happens when the region is absent or locked, or when the
	// region gives no chunk, so callers must check the result before using out.
	bool CBlockWorld::GetLightData(uint16_t x, uint16_t y, uint16_t z, LightData& out, bool create)
	{
		BlockIndex index = GetBlockIndex(x, y, z, create);
		if (!index.m_pChunk)
			return false;
		out = index.m_pChunk->GetLightData(index.m_nChunkBlockIndex);
		return true;
	}

	void CBlockWorld::SetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t data)
	{
		uint16_t lx, ly, lz;
		if (BlockRegion* region = GetRegion(x, y, z, lx, ly, lz))
			region->SetBlockUserDataByIndex(lx, ly, lz, data);
	}

	// A stored value of 0 and an absent region look the same to the caller.
	uint32_t CBlockWorld::GetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		return region ? region->GetBlockUserDataByIndex(lx, ly, lz) : 0;
	}

	bool CBlockWorld::SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face, int32_t materialId)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		if (!region)
			return false;
		region->SetBlockMaterial(lx, ly, lz, face, materialId);
		return true;
	}

	int32_t CBlockWorld::GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		// -1 reports an absent region.
		return region ? region->GetBlockMaterial(lx, ly, lz, face) : -1;
	}

	// Returns the address of the region's column record, not a copy: a caller that needs the old
	// heights after a change must copy them first. A y of 0 serves only to find the region, since
	// a column covers every row.
	ChunkMaxHeight* CBlockWorld::GetHighestBlock(uint16_t x, uint16_t z)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, 0, z, lx, ly, lz);
		return region && !region->IsLocked() ? &region->GetHighestBlock(lx, lz) : nullptr;
	}

	// A position whose region is not in memory counts as free.
	bool CBlockWorld::IsObstructionBlock(uint16_t x, uint16_t y, uint16_t z)
	{
		BlockTemplate* tmpl = GetBlockTemplate(x, y, z);
		return tmpl && tmpl->IsMatchAttribute(BlockTemplate::ATT_OBSTRUCTION);
	}

	// Changes the template itself, so it affects every block that uses it. True comes back only
	// when the state changed and refresh was false, leaving the refresh to the caller. A change
	// that was refreshed here returns false, just like an unknown template or a state already
	// reached.
	bool CBlockWorld::SetBlockVisible(uint16_t templateId, bool visible, bool refresh)
	{
		BlockTemplate* tmpl = GetBlockTemplate(templateId);
		// The invisible flag is the inverse of visible, so equal values mean there is work to do.
		// Hiding a shown template compares false with false and goes on; hiding it again compares
		// true with false and returns.
		if (!tmpl || tmpl->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE) != visible)
			return false;
		if (!visible)
		{
			// The light values and transparency must be saved before the setters below overwrite
			// them; the showing branch has no other source to restore them from.
			m_hiddenTemplates[templateId] = { tmpl->GetTorchLight(), tmpl->GetLightOpacity(), tmpl->IsTransparent() };
			tmpl->SetAttribute(BlockTemplate::ATT_TRANSPARENT, true);
			tmpl->SetAttribute(BlockTemplate::ATT_INVISIBLE, true);
			tmpl->SetLightOpacity(0);
			tmpl->SetTorchLight(0);
		}
		else
		{
			tmpl->SetAttribute(BlockTemplate::ATT_INVISIBLE, false);
			// A template that was invisible without having been hidden here has no entry. It then
			// loses only the invisible flag and keeps its current light values and transparency.
			auto it = m_hiddenTemplates.find(templateId);
			if (it != m_hiddenTemplates.end())
			{
				tmpl->SetAttribute(BlockTemplate::ATT_TRANSPARENT, it->second.transparent);
				tmpl->SetLightOpacity(it->second.lightOpacity);
				tmpl->SetTorchLight(it->second.torchLight);
				m_hiddenTemplates.erase(it);
			}
		}
		if (!refresh)
			return true;
		RefreshBlockTemplate(templateId);
		return false;
	}

	void CBlockWorld::RefreshBlockTemplate(uint16_t templateId)
	{
		// Regions are only told to mark chunks dirty, and only loaded ones are reached.
		for (auto& entry : m_loadedRegions)
			entry.second->SetChunksDirtyByBlockTemplate(templateId);
	}

	// ---- selection ----

	void CBlockWorld::InitSelectGroups()
	{
		// Three looks result: groups 2, 6 and 8 have scale 1 and don't flash; 4 and 5 are slightly
		// shrunk, two-sided and don't flash; 0, 1, 3, 7 and 9 are slightly enlarged and flash.
		// Group 1 alone is a wireframe with its own colour.
		for (int i = 0; i < 10; ++i)
		{
			CBlockSelectGroup& group = m_selectGroups[i];
			const bool dim = i == 2 || i == 6 || i == 8;
			const bool inside = i == 4 || i == 5;
			group.m_fScaling = dim ? 1.0f : inside ? 0.99f : 1.01f;
			group.m_bFlashing = !dim && !inside;
			const float colour[4] = { i == 1 ? 0.2f : 0.3f, i == 1 ? 0.2f : 0.3f, i == 1 ? 0.2f : 0.3f, i == 1 ? 0.7f : 0.4f };
			for (int c = 0; c < 4; ++c)
				group.m_color[c] = colour[c];
			group.m_bTwoSided = inside;
			group.m_bWireFrame = i == 1;
		}
	}

	// The range check for the selection methods that go through here: with a null result they do
	// nothing.
	CBlockSelectGroup* CBlockWorld::GetSelectedBlocks(int group)
	{
		return group >= 0 && group < 10 ? &m_selectGroups[group] : nullptr;
	}

	void CBlockWorld::SelectBlock(uint16_t x, uint16_t y, uint16_t z, int group)
	{
		if (CBlockSelectGroup* g = GetSelectedBlocks(group))
		{
			// The 0 only puts the key in the map. The update that follows needs the entry to
			// exist, and then stores the real mask for this block and its selected neighbours.
			g->m_blocks[BlockCommon::GetSparseBlockIndex(x, y, z)] = 0;
			UpdateSelectedBlockNearbyValues(x, y, z, group);
		}
	}

	void CBlockWorld::DeselectBlock(uint16_t x, uint16_t y, uint16_t z, int group)
	{
		CBlockSelectGroup* g = GetSelectedBlocks(group);
		// Erasing comes first so that the neighbours see the gap and gain the face towards it. If
		// nothing was erased, no mask can have changed.
		if (g && g->m_blocks.erase(BlockCommon::GetSparseBlockIndex(x, y, z)) > 0)
			UpdateSelectedBlockNearbyValues(x, y, z, group);
	}

	// Stores one bit per face whose neighbour is not selected in the same group. A lone block gets
	// 63. With the block above it selected too, it loses bit 0 and becomes 62, while the upper
	// block loses bit 2 and becomes 59.
	void CBlockWorld::UpdateSelectedBlockValue(uint16_t x, uint16_t y, uint16_t z, int group)
	{
		CBlockSelectGroup* g = GetSelectedBlocks(group);
		if (!g)
			return;
		auto it = g->m_blocks.find(BlockCommon::GetSparseBlockIndex(x, y, z));
		if (it == g->m_blocks.end())
			return;
		// faces of the outline in the cube's order top, front, bottom, left, right, back
		const int16_t offsets[6][3] = { { 0, 1, 0 }, { 0, 0, -1 }, { 0, -1, 0 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, 0, 1 } };
		uint16_t mask = 0;
		for (int i = 0; i < 6; ++i)
		{
			const int64_t key = BlockCommon::GetSparseBlockIndex(static_cast<uint16_t>(x + offsets[i][0]), static_cast<uint16_t>(y + offsets[i][1]), static_cast<uint16_t>(z + offsets[i][2]));
			if (g->m_blocks.find(key) == g->m_blocks.end())
				mask |= static_cast<uint16_t>(1 << i);
		}
		it->second = mask;
	}

	// A change at one position can alter only its own mask and those of its six face neighbours.
	// Positions that are not selected are skipped by the called method.
	void CBlockWorld::UpdateSelectedBlockNearbyValues(uint16_t x, uint16_t y, uint16_t z, int group)
	{
		UpdateSelectedBlockValue(x, y, z, group);
		UpdateSelectedBlockValue(x, static_cast<uint16_t>(y + 1), z, group);
		UpdateSelectedBlockValue(x, y, static_cast<uint16_t>(z - 1), group);
		UpdateSelectedBlockValue(x, static_cast<uint16_t>(y - 1), z, group);
		UpdateSelectedBlockValue(static_cast<uint16_t>(x - 1), y, z, group);
		UpdateSelectedBlockValue(static_cast<uint16_t>(x + 1), y, z, group);
		UpdateSelectedBlockValue(x, y, static_cast<uint16_t>(z + 1), group);
	}

	// A group from 0 to 9 clears just that group; a negative number clears a range starting at 0.
	// For example, -3 clears groups 0 to 3, and -9 or lower clears all ten. Whole maps are
	// emptied, so no masks need updating.
	void CBlockWorld::DeselectAllBlock(int group)
	{
		if (group > 9)
			return;
		const int last = group >= 0 ? group : std::min(-group, 9);
		for (int g = group >= 0 ? group : 0; g <= last; ++g)
			m_selectGroups[g].m_blocks.clear();
	}

	// ---- picking and searching ----

	bool CBlockWorld::Pick(const Vector3& origin, const Vector3& direction, float maxDistance, PickResult& result, uint32_t attributes)
	{
		if (!m_bIsInWorld)
			return false;
		const float dir[3] = { direction.x, direction.y, direction.z };
		// A zero direction would give every axis an infinite tMax and no step, so the walk could
		// not move. Values that are not finite would spoil the comparisons that choose the axis.
		if (!std::isfinite(dir[0]) || !std::isfinite(dir[1]) || !std::isfinite(dir[2]) || (dir[0] == 0.f && dir[1] == 0.f && dir[2] == 0.f)
			|| !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
			return false;
		const double size = BlockConfig::g_dBlockSize;
		const double offset[3] = { 0.0, BlockCommon::GetVerticalOffset(), 0.0 };
		const double from[3] = { origin.x, origin.y, origin.z };
		uint16_t sx, sy, sz;
		BlockCommon::ConvertToBlockIndex(origin.x, origin.y, origin.z, sx, sy, sz);
		// Signed integers let a step below block 0 show as -1 and be caught by the bounds test,
		// instead of wrapping to a large index.
		int block[3] = { sx, sy, sz };
		int step[3] = { 0, 0, 0 };
		double tMax[3], tDelta[3];
		for (int a = 0; a < 3; ++a)
		{
			if (dir[a] == 0.f)
			{
				// this axis never steps
				tMax[a] = std::numeric_limits<double>::infinity();
				tDelta[a] = 0.0;
				continue;
			}
			step[a] = dir[a] > 0 ? 1 : -1;
			// The next cell plane the ray meets: the far edge when moving up the axis, the near
			// edge when moving down. From block 10 that is plane 11 or plane 10, times the block
			// size. Only y carries an offset.
			const double boundary = (dir[a] > 0 ? block[a] + 1 : block[a]) * size + offset[a];
			// All t values are multiples of the direction vector, so maxDistance and the reported
			// distance are world lengths only if direction has length 1.
			tMax[a] = (boundary - from[a]) / dir[a];
			tDelta[a] = step[a] * size / dir[a];
		}
		// Keeps the region between steps so that it is looked up only on crossing a border. The
		// start value -1 matches no valid region, which forces the first lookup.
		BlockRegion* region = nullptr;
		int regionX = -1, regionZ = -1;
		for (;;)
		{
			// ties: z before y and x, y before x
			const int axis = tMax[2] <= tMax[1] && tMax[2] <= tMax[0] ? 2 : tMax[1] <= tMax[0] ? 1 : 0;
			// t must be read before tMax advances: it is where the ray enters the new block. As
			// the step comes before the test, the block holding the origin is never tested itself.
			const double t = tMax[axis];
			tMax[axis] += tDelta[axis];
			block[axis] += step[axis];
			if (block[0] < 0 || block[1] < 0 || block[2] < 0 || block[1] > 255 || block[0] >= 32768 || block[2] >= 32768)
				return false;
			// Regions are 512 blocks wide: block x 1000 lies in region 1 at local x 488, which is
			// what the shift by 9 and the mask 511 give.
			if ((block[0] >> 9) != regionX || (block[2] >> 9) != regionZ)
			{
				regionX = block[0] >> 9;
				regionZ = block[2] >> 9;
				region = GetRegion(static_cast<uint16_t>(regionX), static_cast<uint16_t>(regionZ));
			}
			// A gap in the loaded regions ends the pick; the ray does not look for blocks beyond
			// it.
			if (!region)
				return false;
			BlockTemplate* tmpl = region->GetBlockTemplateByIndex(static_cast<uint16_t>(block[0] & 511), static_cast<uint16_t>(block[1]), static_cast<uint16_t>(block[2] & 511));
			if (tmpl && tmpl->IsMatchAttribute(attributes))
			{
				// Indexed by the axis crossed, then by direction. A ray moving down in y, for
				// example, reports side 5.
				const int16_t sides[3][2] = { { 0, 1 }, { 4, 5 }, { 2, 3 } };
				double hitT = t;
				int16_t side = sides[axis][step[axis] > 0 ? 0 : 1];
				bool hit = true;
				if (!m_bCubeModePicking && !tmpl->GetBlockModel(0).IsCubeAABB())
				{
					// the block's own boxes, in the block's frame
					CShapeAABB box;
					tmpl->GetAABB(this, static_cast<uint16_t>(block[0]), static_cast<uint16_t>(block[1]), static_cast<uint16_t>(block[2]), &box);
					// The subtraction is done in double and only the small difference is cast to
					// float, which keeps precision for blocks far from the world origin.
					const Vector3 local(static_cast<float>(from[0] - block[0] * size), static_cast<float>(from[1] - (block[1] * size + offset[1])), static_cast<float>(from[2] - block[2] * size));
					const Vector3 rayDir(dir[0], dir[1], dir[2]);
					float boxT = 0.f;
					int face = -1;
					hit = box.IntersectOutside(&boxT, &local, &rayDir, &face);
					hitT = boxT;
					side = static_cast<int16_t>(face);
				}
				// A ray can cross the cell yet miss the box inside it; the walk then goes on to
				// the next block. The result is written only on a hit.
				if (hit && hitT >= 0)
				{
					result.m_fDistance = static_cast<float>(hitT);
					result.m_hitPos = Vector3(static_cast<float>(from[0] + dir[0] * hitT), static_cast<float>(from[1] + dir[1] * hitT), static_cast<float>(from[2] + dir[2] * hitT));
					result.m_blockX = static_cast<uint16_t>(block[0]);
					result.m_blockY = static_cast<uint16_t>(block[1]);
					result.m_blockZ = static_cast<uint16_t>(block[2]);
					result.m_side = side;
					return true;
				}
			}
			if (t > maxDistance)
				return false;
		}
	}

	namespace
	{
		/** A downward search from above the column's highest block starts just above it; the
		* rows skipped count toward every distance found. */
		void SkipRowsAboveColumn(const ChunkMaxHeight& column, uint16_t y, int32_t& py, int32_t& skipped)
		{
			if (column.GetMaxHeight() < y)
			{
				// With a highest block at 60 and y at 100, py becomes 61 and skipped 39. The first
				// step then lands on 60, and 1 + 39 gives the true distance of 40.
				skipped = y - column.GetMaxHeight() - 1;
				py = column.GetMaxHeight() + 1;
			}
		}

		/** the position left the world in the direction of side: it never comes back */
		bool HasLeftBlockWorld(int32_t x, int32_t y, int32_t z)
		{
			// Row 256 still counts as inside, although blocks end at 255, so an upward walk can
			// reach the empty row above the world.
			return x < 0 || z < 0 || x >= 32768 || z >= 32768 || y < 0 || y > 256;
		}

		/** No walk along a side leaves the world later than this: it is 32768 blocks across,
		* and the rows skipped above a column are counted apart */
		const uint32_t kLongestSideWalk = 32768;
	}

	// Returns the number of blocks from the start to the first match, 1 being the direct
	// neighbour, or -1. The start block is not tested. With attributes 0, a position without a
	// template is a match too, and a negative category accepts every category.
	int32_t CBlockWorld::FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxDistance, uint32_t attributes, int category)
	{
		// a side that is no direction would never leave the world
		if (side > 5)
			return -1;
		// The limit counts steps actually walked. Rows skipped above a column are added to the
		// result later, so it can exceed maxDistance.
		maxDistance = std::min(maxDistance, kLongestSideWalk);
		int32_t skipped = 0;
		int32_t px = x, py = y, pz = z;
		if (side == 5)
		{
			ChunkMaxHeight* column = GetHighestBlock(x, z);
			// A column that is absent or locked counts as empty: a search for free space succeeds
			// at once, any other fails.
			if (!column)
				return attributes == 0 ? 1 : -1;
			if (attributes == 0 && column->GetMaxHeight() < y)
				return 1;
			SkipRowsAboveColumn(*column, y, py, skipped);
		}
		for (uint32_t i = 1; i <= maxDistance; ++i)
		{
			BlockCommon::GetBlockPosBySide(px, py, pz, side);
			if (HasLeftBlockWorld(px, py, pz))
				return -1;
			// Row 256 holds no blocks, so it is treated as empty without a lookup.
			BlockTemplate* tmpl = py < 256 ? GetBlockTemplate(static_cast<uint16_t>(px), static_cast<uint16_t>(py), static_cast<uint16_t>(pz)) : nullptr;
			if (tmpl)
			{
				if (tmpl->IsMatchAttribute(attributes) && (category < 0 || tmpl->GetCategoryID() == category))
					return static_cast<int32_t>(i) + skipped;
			}
			else if (attributes == 0)
				return static_cast<int32_t>(i) + skipped;
		}
		return -1;
	}

	// Like FindFirstBlock, but matches one template id. Ids that are 0, negative or above 65535
	// find nothing.
	int32_t CBlockWorld::GetFirstBlock(uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxDistance)
	{
		if (side > 5)
			return -1;
		maxDistance = std::min(maxDistance, kLongestSideWalk);
		int32_t skipped = 0;
		int32_t px = x, py = y, pz = z;
		// The range test comes before the cast, which would otherwise turn 65537 into id 1 and
		// look up the wrong template.
		BlockTemplate* wanted = templateId >= 0 && templateId <= 0xFFFF ? GetBlockTemplate(static_cast<uint16_t>(templateId)) : nullptr;
		// Only a solid template may use the column height as a shortcut; for the others each row
		// below y is visited.
		if (side == 5 && wanted && wanted->isSolidBlock())
		{
			ChunkMaxHeight* column = GetHighestBlock(x, z);
			if (!column || column->GetMaxHeight() <= 0)
				return -1;
			SkipRowsAboveColumn(*column, y, py, skipped);
		}
		for (uint32_t i = 1; i <= maxDistance; ++i)
		{
			BlockCommon::GetBlockPosBySide(px, py, pz, side);
			if (HasLeftBlockWorld(px, py, pz))
				return -1;
			// The test against 0 is needed because empty positions and absent regions also answer
			// with id 0.
			if (py < 256 && GetBlockTemplateIdByIdx(static_cast<uint16_t>(px), static_cast<uint16_t>(py), static_cast<uint16_t>(pz)) == templateId && templateId != 0)
				return static_cast<int32_t>(i) + skipped;
		}
		return -1;
	}
}

namespace KelmEngine
{
	// ---- records and light ----

	BlockChunk* CBlockWorld::GetChunk(uint16_t x, uint16_t y, uint16_t z, bool create)
	{
		uint16_t lx, ly, lz;
		BlockRegion* region = GetRegion(x, y, z, lx, ly, lz);
		// a region its loader fills is not in memory for light reads, stores or new chunks
		if (!region || region->IsLocked())
			return nullptr;
		// ChunkIndex takes the position inside the region, whereas BlockIndex in GetBlockIndex is
		// given the world position.
		return region->GetChunk(BlockRegion::ChunkIndex(lx, ly, lz), create);
	}

	// Callers must test m_pChunk first: without a chunk, the block index is not assigned here.
	BlockIndex CBlockWorld::GetBlockIndex(uint16_t x, uint16_t y, uint16_t z, bool create)
	{
		BlockIndex index;
		index.m_pChunk = GetChunk(x, y, z, create);
		if (index.m_pChunk)
			index.m_nChunkBlockIndex = BlockChunk::BlockIndex(x, y, z);
		return index;
	}

	// heights needs room for five entries: the column itself, then its neighbours at x+1, x-1, z+1
	// and z-1. A column that is absent or locked leaves its entry as it was, so the caller should
	// fill the array beforehand.
	void CBlockWorld::GetMaxBlockHeightWatchingSky(uint16_t x, uint16_t z, ChunkMaxHeight* heights)
	{
		const int offsets[5][2] = { { 0, 0 }, { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
		for (int i = 0; i < 5; ++i)
		{
			if (ChunkMaxHeight* column = GetHighestBlock(static_cast<uint16_t>(x + offsets[i][0]), static_cast<uint16_t>(z + offsets[i][1])))
				heights[i] = *column;
		}
	}

	void CBlockWorld::SetLightBlockDirty(const Uint16x3& block, bool isSunLight)
	{
		m_lightGrid->SetLightDirty(block, isSunLight, 1);
	}

	void CBlockWorld::NotifyBlockHeightMapChanged(uint16_t x, uint16_t z, const ChunkMaxHeight& previous)
	{
		m_lightGrid->NotifyBlockHeightChanged(x, z, previous);
	}

	void CBlockWorld::RefreshAllLightsInColumn(uint16_t chunkX, uint16_t chunkZ)
	{
		// Any bit from 11 up means a chunk coordinate of 2048 or more, past the 64 regions of 32
		// chunks each. 2047 still passes and falls in region 63.
		if ((chunkX | chunkZ) & 0x1FF800)
			return;
		if (BlockRegion* region = GetRegion(static_cast<uint16_t>(chunkX >> 5), static_cast<uint16_t>(chunkZ >> 5)))
			region->RefreshAllLightsInColumn(chunkX, chunkZ);
	}

	void CBlockWorld::SetChunkLightDirty(const Uint16x3& chunkPos)
	{
		if ((chunkPos.x >> 5) > 63 || (chunkPos.z >> 5) > 63)
			return;
		// Packs the chunk's place in its region as five bits of x, five of z, then y. Chunk (33,
		// 2, 65) goes to region (1, 2) with index 1 + 32 + 2048 = 2081.
		if (BlockRegion* region = GetRegion(static_cast<uint16_t>(chunkPos.x >> 5), static_cast<uint16_t>(chunkPos.z >> 5)))
			region->SetChunkLightDirty(static_cast<uint16_t>((chunkPos.x & 31) | (chunkPos.z & 31) << 5 | chunkPos.y << 10));
	}

	// ---- brightness ----

	bool CBlockWorld::GetBlockBrightness(const Uint16x3& block, uint8_t* out, int count, int mode)
	{
		return m_lightGrid->GetBrightness(block, out, count, mode);
	}

	// out needs room for two bytes in mode 2. Empty positions and blocks with an opacity of at
	// most 1 use their own light.
	void CBlockWorld::GetBlockMeshBrightness(const Uint16x3& block, uint8_t* out, int mode)
	{
		BlockTemplate* tmpl = GetBlockTemplate(block.x, block.y, block.z);
		if (!tmpl || tmpl->GetLightOpacity() <= 1)
		{
			GetBlockBrightness(block, out, 1, mode);
			return;
		}
		// the block is dark inside: it takes its brightest face neighbour; mode 2 writes the
		// seven torch values, then the seven sun values
		uint8_t values[7 * 3] = {};
		GetBlockBrightness(block, values, 7, mode);
		uint8_t first = 0, second = 0;
		// Entry 0 is the block itself and is left out. In mode 2, the two maxima may come from
		// different neighbours: a best torch value of 9 and a best sun value of 14 give 9 and 14.
		for (int i = 1; i < 7; ++i)
		{
			first = std::max(first, values[i]);
			second = std::max(second, values[7 + i]);
		}
		out[0] = first;
		if (mode == 2)
			out[1] = second;
	}

	uint8_t CBlockWorld::GetBlockBrightnessReal(const Uint16x3& block, float* out)
	{
		uint8_t value = 0;
		// A single byte is enough here, since a second one is written only in mode 2.
		GetBlockMeshBrightness(block, &value, -1);
		// The cap at 16 comes before the conversion, so the float and the returned level always
		// agree. out may be null when only the level is wanted.
		value = std::min<uint8_t>(value, 16);
		if (out)
			*out = GetLightBrightnessFloat(value);
		return value;
	}

	uint8_t CBlockWorld::GetBlockBrightnessReal(const Vector3& position, float* out)
	{
		Uint16x3 block;
		BlockCommon::ConvertToBlockIndex(position.x, position.y, position.z, block.x, block.y, block.z);
		return GetBlockBrightnessReal(block, out);
	}
}
