// The script-table side of remote chunk data: results written into the caller's table.
#include "blockworld/core/BlockRegion.h"

#include <algorithm>

#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"

#include "KelmScriptBindings/luabind/luabind.hpp"

namespace KelmEngine
{
	namespace
	{
		// Values go in as doubles, which hold any 32-bit unsigned number exactly; an int could not
		// take those above 0x7FFFFFFF.
		luabind::object ChunkResultTable(lua_State* L, const std::map<int, uint32_t>& entries)
		{
			luabind::object table = luabind::newtable(L);
			for (const auto& entry : entries)
				table[entry.first] = static_cast<double>(entry.second);
			return table;
		}

		/** the five lists of a block listing table, or false when one is missing */
		bool BlockListColumns(const luabind::object& table, luabind::object (&columns)[5])
		{
			// Validity comes first, because a default-constructed luabind object has no
			// interpreter in which to look up a type.
			if (!table.is_valid() || luabind::type(table) != LUA_TTABLE)
				return false;
			static const char* const names[5] = { "x", "y", "z", "tempId", "data" };
			for (int i = 0; i < 5; ++i)
			{
				columns[i] = table[names[i]];
				if (luabind::type(columns[i]) != LUA_TTABLE)
					return false;
			}
			return true;
		}

		// count is the last index used and is raised before each write, so the first block lands
		// at 1, as Lua lists expect, and later chunks carry on from there. If a list is missing,
		// nothing is written and count stays.
		void AppendListedBlocks(const std::vector<ListedBlock>& blocks, const luabind::object& table, int& count)
		{
			luabind::object columns[5];
			if (blocks.empty() || !BlockListColumns(table, columns))
				return;
			for (const ListedBlock& b : blocks)
			{
				++count;
				columns[0][count] = b.x;
				columns[1][count] = b.y;
				columns[2][count] = b.z;
				columns[3][count] = static_cast<int>(b.templateId);
				columns[4][count] = static_cast<double>(b.data);
			}
		}
	}

	void BlockRegion::GetBlocksInChunk(uint32_t chunkX, uint32_t chunkZ, uint32_t rowMask, uint32_t attributeMask, const luabind::object& table, int& count)
	{
		std::vector<ListedBlock> blocks;
		ListBlocksInChunk(chunkX, chunkZ, rowMask & 0xFFFF, attributeMask, blocks);
		AppendListedBlocks(blocks, table, count);
	}

	void BlockRegion::GetBlocksInChunk(uint32_t chunkX, uint32_t chunkZ, int firstRow, int lastRow, uint32_t attributeMask, const luabind::object& table, int& count)
	{
		uint32_t rowBits = 0;
		// Clamped to the 16 rows: -3 to 2 sets bits 0 to 2, giving 7. A first row above the last
		// gives 0, which lists nothing.
		for (int row = std::max(0, firstRow); row <= std::min(15, lastRow); ++row)
			rowBits |= 1u << row;
		std::vector<ListedBlock> blocks;
		ListBlocksInChunk(chunkX, chunkZ, rowBits, attributeMask, blocks);
		AppendListedBlocks(blocks, table, count);
	}

	// Both end chunks are included. Indexes start at 1 on each call and longer old lists are not
	// trimmed, so the returned count tells how many entries belong to this call.
	int CBlockWorld::GetBlocksInRegion(const Uint16x3& startChunk, const Uint16x3& endChunk, uint32_t attributeMask, const luabind::object& result, uint32_t rowMask)
	{
		if (endChunk.x < startChunk.x || endChunk.z < startChunk.z)
			return 0;
		int count = 0;
		// The counters are wider than the 16-bit coordinates: with an end of 65535, a 16-bit
		// counter would wrap to 0 and never finish.
		for (uint32_t cx = startChunk.x; cx <= endChunk.x; ++cx)
		{
			for (uint32_t cz = startChunk.z; cz <= endChunk.z; ++cz)
			{
				// A region is 32 chunks wide, so chunk 33 is in region 1; chunks from 2048 on lie
				// past the 64 regions and are skipped.
				if ((cx >> 5) >= 64 || (cz >> 5) >= 64)
					continue;
				BlockRegion* region = GetRegion(static_cast<uint16_t>(cx >> 5), static_cast<uint16_t>(cz >> 5));
				if (!region)
					continue;
				// A nonzero rowMask takes precedence over the y range of the two chunks.
				if (rowMask != 0)
					region->GetBlocksInChunk(cx, cz, rowMask, attributeMask, result, count);
				else
					region->GetBlocksInChunk(cx, cz, static_cast<int>(startChunk.y), static_cast<int>(endChunk.y), attributeMask, result, count);
			}
		}
		return count;
	}

	void BlockRegion::ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t rowMask, const std::string& data, const luabind::object& output)
	{
		MapChunkApplyResult result;
		if (!ApplyMapChunkData(chunkX, chunkZ, rowMask, data, result))
			return;
		lua_State* L = output.interpreter();
		// The blocks have already been applied here; without a table to fill, just the report is
		// dropped.
		if (!L || luabind::type(output) != LUA_TTABLE)
			return;
		output["remove"] = ChunkResultTable(L, result.remove);
		output["add"] = ChunkResultTable(L, result.add);
		output["addData"] = ChunkResultTable(L, result.addData);
		output["modData"] = ChunkResultTable(L, result.modData);
	}
}
