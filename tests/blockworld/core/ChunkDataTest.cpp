/*
 * Checks that a BlockRegion encodes rows of a chunk column into a byte string with
 * GetMapChunkData, and that ApplyMapChunkData puts such a string into a region. Tests usually fill
 * one World, encode it, apply the bytes to a second World built on the same templates, then
 * compare ids, strings and reported changes. The column's time stamp matters: a column at stamp 0
 * is filled in bulk without add or remove reports, while one set to 2 is updated with its changes
 * reported. The later tests pass results and block lists through a Lua state, whose handles must
 * be released before it closes.
 */
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Without ATT_ON_LOAD, so changes between blocks that have these attributes alone are never
	// reported.
	const uint32_t kSolid = BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION;

	// Builds binary text: the cast admits values above 0x7F, and zeros are kept because the string
	// counts its length.
	std::string Bytes(std::initializer_list<int> values)
	{
		std::string s;
		for (int v : values)
			s.push_back(static_cast<char>(v));
		return s;
	}

	// Copies the value in host byte order. The expected strings below spell their numbers low byte
	// first, so the tests need a little-endian host.
	std::string U32(uint32_t v)
	{
		return std::string(reinterpret_cast<const char*>(&v), 4);
	}

	/** a world with one region at (0, 0) in memory and templates 1 (plain), 2 (plain) and
	* 3, 4 (reported to scripts when placed or removed) */
	class ChunkDataTest : public ::testing::Test
	{
	protected:
		// A test may hold several of these at once. They share the fixture's template objects, so
		// equal ids mean equal pointers in both, and the templates outlive the worlds that refer
		// to them.
		struct World
		{
			World(ChunkDataTest& t)
			{
				// Ids in an applied string are looked up among the registered templates; an id
				// missing here, such as 99, counts as unknown.
				for (BlockTemplate* tmpl : { &t.m_plain, &t.m_plain2, &t.m_onLoad, &t.m_onLoad2 })
					world.RegisterBlockTemplate(tmpl);
				region = world.CreateGetRegion(0, 0);
			}
			TestBlockWorld world;
			BlockRegion* region;
		};
		BlockTemplate m_plain{ 1, kSolid };
		BlockTemplate m_plain2{ 2, kSolid };
		BlockTemplate m_onLoad{ 3, kSolid | BlockTemplate::ATT_ON_LOAD };
		BlockTemplate m_onLoad2{ 4, kSolid | BlockTemplate::ATT_ON_LOAD };
	};

	TEST_F(ChunkDataTest, EncodesRunsOfIdsAndData)
	{
		World w(*this);
		const std::string empty = w.region->GetMapChunkData(0, 0, false, 0x0001);
		// Behind the 7 letters stands a 4-byte length, 14 here for all that follows it. Each
		// section has a row number, a block count, a stream of ids and a stream of block data. A
		// stream is made of pairs: a value, then the run length minus one, both varints with 7
		// bits per byte, low bits first. 0xFF 0x1F is 127 + 31 * 128 = 4095, so 0x00 0xFF 0x1F
		// covers all 4096 cells with 0.
		EXPECT_EQ(empty, "chunkV1" + Bytes({ 0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x1F, 0x00, 0xFF, 0x1F }));

		for (uint16_t i = 0; i < 10; ++i)
			w.region->SetBlockTemplateByIndex(i, 0, 0, &m_plain2);
		const std::string ten = w.region->GetMapChunkData(0, 0, false, 0x0001);
		// Offset 11 skips the letters and the length. Ten cells of id 2 give 0x02 0x09; the rest
		// is 0xF5 0x1F = 117 + 31 * 128 = 4085, a run of 4086, and 10 + 4086 = 4096. One run is
		// enough because x is the fastest part of the cell index.
		EXPECT_EQ(ten.substr(11), U32(0) + U32(10) + Bytes({ 0x02, 0x09, 0x00, 0xF5, 0x1F }) + Bytes({ 0x00, 0xFF, 0x1F }));
		// other rows and other columns are not in it
		EXPECT_EQ(w.region->GetMapChunkData(1, 0, false, 0x0001), empty);
		// With no row selected only the 7 + 4 header bytes are left.
		EXPECT_EQ(w.region->GetMapChunkData(0, 0, false, 0).size(), 11u);
	}

	TEST_F(ChunkDataTest, FreshColumnLoadsInBulkAndOnceOnly)
	{
		World from(*this), to(*this);
		// Heights 0 to 39 reach rows 0, 1 and 2. As 7 is odd, x * 7 % 16 gives each x its own z,
		// which breaks the cells into many short runs.
		for (uint16_t x = 0; x < 16; ++x)
			for (uint16_t y = 0; y < 40; y += 3)
			{
				from.region->SetBlockTemplateByIndex(16 + x, y, 32 + (x * 7) % 16, x % 2 ? &m_plain : &m_onLoad);
				from.region->SetBlockUserDataByIndex(16 + x, y, 32 + (x * 7) % 16, x);
			}
		const std::string data = from.region->GetMapChunkData(1, 2, false, 0xFFFF);
		// The premise of the test: stamp 0 is what makes the column count as fresh.
		ASSERT_EQ(to.region->GetChunkColumnTimeStamp(16, 32), 0);
		MapChunkApplyResult result;
		ASSERT_TRUE(to.region->ApplyMapChunkData(1, 2, 0xFFFF, data, result));
		// Every second x holds an ATT_ON_LOAD block, yet a bulk load must not report it as added.
		EXPECT_TRUE(result.add.empty() && result.remove.empty() && result.modData.empty());
		EXPECT_EQ(to.region->GetChunkColumnTimeStamp(16, 32), 2);
		// Encoding the target again compares ids and data of all 16 rows in one step.
		EXPECT_EQ(to.region->GetMapChunkData(1, 2, false, 0xFFFF), data);
		EXPECT_FALSE(to.world.IsLightUpdateSuspended());

		// The column now has stamp 2, so the same bytes take the update path, where equal cells
		// must yield no report at all.
		MapChunkApplyResult again;
		ASSERT_TRUE(to.region->ApplyMapChunkData(1, 2, 0xFFFF, data, again));
		EXPECT_TRUE(again.add.empty() && again.remove.empty() && again.addData.empty() && again.modData.empty());
		EXPECT_EQ(to.region->GetMapChunkData(1, 2, false, 0xFFFF), data);
	}

	// Update mode: every change goes through the block setters and is reported by the rules
	// of ATT_ON_LOAD templates.
	TEST_F(ChunkDataTest, UpdateModeReportsChanges)
	{
		// One cell, (0, 0, 0), before and after the update; id 0 stands for an empty cell.
		struct Case
		{
			const char* name;
			int oldId;
			uint16_t oldData;
			int newId;
			uint16_t newData;
			std::vector<int> remove, add, addData, modData; // reported values, key 0 * 16 + row 0
			int resultId;
		};
		// A removal is reported whenever a reported block goes away. A placement is reported when
		// the cell was empty or held a reported block, but not when it replaces a plain one: 1 to
		// 3 yields nothing, 3 to 4 with data 5 yields remove 3, add 4, addData 5. If only the data
		// differs, modData alone gets the new value.
		const Case cases[] = {
			{ "place reported", 0, 0, 3, 7, {}, { 3 }, { 7 }, {}, 3 },
			{ "place plain", 0, 0, 1, 0, {}, {}, {}, {}, 1 },
			{ "plain replaced by reported", 1, 0, 3, 0, {}, {}, {}, {}, 3 },
			{ "reported replaced by reported", 3, 0, 4, 5, { 3 }, { 4 }, { 5 }, {}, 4 },
			{ "reported replaced by plain", 3, 0, 1, 0, { 3 }, {}, {}, {}, 1 },
			{ "new data", 3, 1, 3, 2, {}, {}, {}, { 2 }, 3 },
			{ "same block", 3, 1, 3, 1, {}, {}, {}, {}, 3 },
			{ "removed reported", 3, 0, 0, 0, { 3 }, {}, {}, {}, 0 },
			{ "unknown id leaves it", 1, 0, 99, 0, {}, {}, {}, {}, 1 },
		};
		for (const Case& c : cases)
		{
			World w(*this);
			// The index is the template id, so the order must follow the ids 1 to 4.
			BlockTemplate* byId[] = { nullptr, &m_plain, &m_plain2, &m_onLoad, &m_onLoad2 };
			// the target: in update mode, and block 1 elsewhere in the chunk keeps the chunk alive
			w.region->SetChunkColumnTimeStamp(0, 0, 2);
			w.region->SetBlockTemplateByIndex(5, 5, 5, &m_plain);
			if (c.oldId)
			{
				w.region->SetBlockTemplateByIndex(0, 0, 0, byId[c.oldId]);
				w.region->SetBlockUserDataByIndex(0, 0, 0, c.oldData);
			}
			World source(*this);
			source.region->SetBlockTemplateByIndex(5, 5, 5, &m_plain);
			// lives as long as the source region that points at it
			BlockTemplate unknown(static_cast<uint16_t>(c.newId), kSolid);
			if (c.newId)
			{
				source.region->SetBlockTemplateByIndex(0, 0, 0, c.newId < 5 ? byId[c.newId] : &unknown);
				source.region->SetBlockUserDataByIndex(0, 0, 0, c.newData);
			}
			MapChunkApplyResult r;
			ASSERT_TRUE(w.region->ApplyMapChunkData(0, 0, 1, source.region->GetMapChunkData(0, 0, false, 1), r)) << c.name;
			// Drops the keys and keeps the values in key order, since each case touches a single
			// cell.
			auto values = [](const std::map<int, uint32_t>& m) {
				std::vector<int> v;
				for (const auto& e : m)
					v.push_back(static_cast<int>(e.second));
				return v;
			};
			EXPECT_EQ(values(r.remove), c.remove) << c.name;
			EXPECT_EQ(values(r.add), c.add) << c.name;
			EXPECT_EQ(values(r.addData), c.addData) << c.name;
			EXPECT_EQ(values(r.modData), c.modData) << c.name;
			EXPECT_EQ(w.region->GetBlockTemplateIdByIndex(0, 0, 0), c.resultId) << c.name;
		}
	}

	TEST_F(ChunkDataTest, EmptySectionClearsTheChunk)
	{
		World w(*this);
		w.region->SetBlockTemplateByIndex(1, 1, 1, &m_onLoad);
		w.region->SetBlockTemplateByIndex(2, 1, 1, &m_plain);
		MapChunkApplyResult r;
		// The temporary World lives until the end of the full expression, so its region is still
		// there while the empty section is encoded and applied.
		ASSERT_TRUE(w.region->ApplyMapChunkData(0, 0, 1, World(*this).region->GetMapChunkData(0, 0, false, 1), r));
		EXPECT_EQ(r.remove.size(), 1u);
		// Keys are the cell index times 16 plus the row. Only the ATT_ON_LOAD block is listed; the
		// plain one beside it vanishes without a report.
		EXPECT_EQ(r.remove.begin()->first, BlockChunk::BlockIndex(1, 1, 1) * 16);
		EXPECT_EQ(w.region->GetBlockTemplateIdByIndex(1, 1, 1), 0);
		EXPECT_EQ(w.region->GetBlockTemplateIdByIndex(2, 1, 1), 0);
	}

	// Bytes from a peer: each row gives its outcome, never a crash or a huge allocation.
	TEST_F(ChunkDataTest, HostileBytes)
	{
		// A complete section: row 0, count 1, one cell of id 1, then 0xFE 0x1F = 4094, a run of
		// 4095 empty cells, and 4096 cells of data 0.
		const std::string oneBlock = U32(0) + U32(1) + Bytes({ 0x01, 0x00, 0x00, 0xFE, 0x1F }) + Bytes({ 0x00, 0xFF, 0x1F });
		struct Case
		{
			const char* name;
			std::string data;
			bool applied;
			int block; // template id at (0, 0, 0) afterwards
		};
		// Only wrong leading letters make the call return false; a broken section still returns
		// true but changes nothing. The length is 0 throughout and must not matter, nor must a
		// wrong count. In the row 20 case a lone row number precedes a whole section, which still
		// has to be read. 0xFF 0xFF 0x03 is 65535, a run of 65536 that is clipped at the chunk's
		// end. A 32-bit varint fits in five bytes, so a sixth ends the stream.
		const Case cases[] = {
			{ "bad magic", "chunkV2" + U32(0) + oneBlock, false, 0 },
			{ "one block", "chunkV1" + U32(0) + oneBlock, true, 1 },
			{ "count 2^32 - 1", "chunkV1" + U32(0) + U32(0) + U32(0xFFFFFFFF) + Bytes({ 0x01, 0x00, 0x00, 0xFE, 0x1F, 0x00, 0xFF, 0x1F }), true, 1 },
			{ "row 20 is skipped", "chunkV1" + U32(0) + U32(20) + oneBlock, true, 1 },
			{ "run past 4095 is cut", "chunkV1" + U32(0) + U32(0) + U32(4096) + Bytes({ 0x01, 0xFF, 0xFF, 0x03, 0x00, 0xFF, 0x1F }), true, 1 },
			{ "six-byte varint ends the stream", "chunkV1" + U32(0) + U32(0) + U32(1) + Bytes({ 0x81, 0x80, 0x80, 0x80, 0x80, 0x00 }) + Bytes({ 0x00, 0xFF, 0x1F }), true, 0 },
			{ "section cut in the data stream", "chunkV1" + U32(0) + U32(0) + U32(1) + Bytes({ 0x01, 0x00, 0x00, 0xFE, 0x1F, 0x00 }), true, 0 },
			{ "unknown id empties the cell", "chunkV1" + U32(0) + U32(0) + U32(1) + Bytes({ 0x63, 0x00, 0x00, 0xFE, 0x1F, 0x00, 0xFF, 0x1F }), true, 0 },
		};
		for (const Case& c : cases)
		{
			World w(*this);
			MapChunkApplyResult r;
			EXPECT_EQ(w.region->ApplyMapChunkData(0, 0, 1, c.data, r), c.applied) << c.name;
			EXPECT_EQ(w.region->GetBlockTemplateIdByIndex(0, 0, 0), c.block) << c.name;
		}
		// an unknown id in a fresh column leaves the column's height as it was
		World w(*this);
		MapChunkApplyResult r;
		// Index 7 is the unknown id case; a row inserted before it in the table shifts this
		// number.
		w.region->ApplyMapChunkData(0, 0, 1, cases[7].data, r);
		EXPECT_EQ(w.region->GetHighestBlock(0, 0).GetMaxHeight(), 0);

		// cut at every offset: what came before the cut section stays, the cut one applies nothing
		World source(*this);
		// Heights 0 and 16 fall in rows 0 and 1, giving two sections to cut.
		source.region->SetBlockTemplateByIndex(3, 0, 3, &m_plain);
		source.region->SetBlockTemplateByIndex(3, 16, 3, &m_plain2);
		const std::string two = source.region->GetMapChunkData(0, 0, false, 0x3);
		// The header plus the first section has the same length with or without the second, so
		// this is the smallest cut that leaves section one whole. The loop stops before the full
		// size, so section two is never complete.
		const size_t firstEnd = source.region->GetMapChunkData(0, 0, false, 0x1).size();
		for (size_t cut = 0; cut < two.size(); ++cut)
		{
			World target(*this);
			MapChunkApplyResult cr;
			target.region->ApplyMapChunkData(0, 0, 3, two.substr(0, cut), cr);
			const bool firstWhole = cut >= firstEnd;
			EXPECT_EQ(target.region->GetBlockTemplateIdByIndex(3, 0, 3), firstWhole ? 1 : 0) << cut;
			EXPECT_EQ(target.region->GetBlockTemplateIdByIndex(3, 16, 3), 0) << cut;
		}
	}

	TEST_F(ChunkDataTest, ResultTablesInALuaState)
	{
		lua_State* L = luaL_newstate();
		luaL_openlibs(L);
		World w(*this);
		// Stamp 2 selects the update path; a fresh column would leave the tables without reports.
		w.region->SetChunkColumnTimeStamp(0, 0, 2);
		w.region->SetBlockTemplateByIndex(1, 0, 0, &m_onLoad);
		World source(*this);
		source.region->SetBlockTemplateByIndex(0, 0, 0, &m_onLoad2);
		source.region->SetBlockUserDataByIndex(0, 0, 0, 9);
		luabind::object out = luabind::newtable(L);
		w.region->ApplyMapChunkData(0, 0, 1, source.region->GetMapChunkData(0, 0, false, 1), out);
		out.push(L);
		lua_setglobal(L, "out");
		// Key 0 is cell 0 in row 0, and key 16 is cell 1 (x = 1) times 16. modData must exist as a
		// table even when it is empty.
		ASSERT_EQ(luaL_dostring(L, "return out.add[0] == 4 and out.addData[0] == 9 and out.remove[16] == 3 and next(out.modData) == nil"), 0);
		EXPECT_TRUE(lua_toboolean(L, -1));
		lua_pop(L, 1);
		// not chunk data: the table gets no fields
		luabind::object untouched = luabind::newtable(L);
		w.region->ApplyMapChunkData(0, 0, 1, "nonsense", untouched);
		untouched.push(L);
		lua_pushnil(L);
		// On an empty table lua_next pops the nil key and pushes nothing, so one pop is enough to
		// clear the table itself.
		EXPECT_EQ(lua_next(L, -2), 0);
		lua_pop(L, 1);
		// The objects hold references inside the Lua state and must drop them before lua_close
		// frees it.
		out = luabind::object();
		untouched = luabind::object();
		lua_close(L);
	}

	TEST_F(ChunkDataTest, ListsBlocksIntoScriptTables)
	{
		World w(*this);
		// All three blocks lie in chunk column (1, 2); heights 20 and 40 put them in rows 1 and 2.
		w.region->SetBlockTemplateByIndex(17, 20, 33, &m_onLoad);
		w.region->SetBlockTemplateByIndex(18, 20, 33, &m_plain);
		w.region->SetBlockTemplateByIndex(19, 40, 34, &m_onLoad);
		w.region->SetBlockUserDataByIndex(19, 40, 34, 7);
		lua_State* L = luaL_newstate();
		luaL_openlibs(L);
		ASSERT_EQ(luaL_dostring(L, "list = { x = {}, y = {}, z = {}, tempId = {}, data = {} }; bad = { x = {} }"), 0);
		lua_getglobal(L, "list");
		luabind::object list(luabind::from_stack(L, -1));
		lua_getglobal(L, "bad");
		luabind::object bad(luabind::from_stack(L, -1));
		lua_pop(L, 2);

		struct Case
		{
			const char* name;
			bool rowMaskForm;
			uint32_t rowMask;
			int firstRow, lastRow;
			uint32_t attributes;
			int countBefore, countAfter;
			const char* check;
		};
		// The cases share one list table, so each check looks only at the entries its own call
		// wrote. Positions are region coordinates such as 17, not chunk-local ones.
		const Case cases[] = {
			{ "row 1 by mask, appended after 5", true, 0x2, 0, 0, BlockTemplate::ATT_ON_LOAD, 5, 6, "list.x[6] == 17 and list.y[6] == 20 and list.z[6] == 33 and list.tempId[6] == 3 and list.data[6] == 0" },
			{ "rows 1 and 2 by range, block-index order", false, 0, 1, 2, BlockTemplate::ATT_ON_LOAD, 0, 2, "list.y[1] == 20 and list.y[2] == 40 and list.data[2] == 7" },
			{ "rows past 15 are not visited", false, 0, 3, 40, BlockTemplate::ATT_ON_LOAD, 0, 0, "true" },
			{ "row 16 of the mask names no row", true, 0x10000, 0, 0, BlockTemplate::ATT_ON_LOAD, 0, 0, "true" },
			{ "attribute mask 0 lists nothing", true, 0xFFFF, 0, 0, 0, 0, 0, "true" },
			{ "any shared bit matches", true, 0x2, 0, 0, kSolid, 0, 2, "list.x[1] == 17 and list.x[2] == 18" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			// Goes in as the number of entries already present and comes out as the new total;
			// with 5 the next block lands at Lua index 6.
			int count = c.countBefore;
			if (c.rowMaskForm)
				w.region->GetBlocksInChunk(1, 2, c.rowMask, c.attributes, list, count);
			else
				w.region->GetBlocksInChunk(1, 2, c.firstRow, c.lastRow, c.attributes, list, count);
			EXPECT_EQ(count, c.countAfter);
			ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.check).c_str()), 0);
			EXPECT_TRUE(lua_toboolean(L, -1));
			lua_pop(L, 1);
		}
		// a table without the five lists gets nothing
		int count = 0;
		w.region->GetBlocksInChunk(1, 2, 0, 15, BlockTemplate::ATT_ON_LOAD, bad, count);
		EXPECT_EQ(count, 0);
		// the world walks chunk columns (x outer, z inner) of loaded regions only
		ASSERT_EQ(luaL_dostring(L, "list = { x = {}, y = {}, z = {}, tempId = {}, data = {} }"), 0);
		lua_getglobal(L, "list");
		// The script assigned a new table to the global, and the older handle still refers to the
		// previous one.
		luabind::object fresh(luabind::from_stack(L, -1));
		lua_pop(L, 1);
		// Bounds are chunk coordinates with rows in the middle. With a last argument of 0 the
		// range 0 to 3 decides and finds both blocks. In the next call bit 2 of 0x4 lies outside
		// rows 0 to 1, yet one block is found, so mask and range are not intersected. Column 40
		// reaches beyond the 32 columns of a region.
		EXPECT_EQ(w.world.GetBlocksInRegion(Uint16x3(0, 0, 0), Uint16x3(40, 3, 40), BlockTemplate::ATT_ON_LOAD, fresh, 0), 2);
		EXPECT_EQ(w.world.GetBlocksInRegion(Uint16x3(0, 0, 0), Uint16x3(40, 1, 40), BlockTemplate::ATT_ON_LOAD, fresh, 0x4), 1);
		// A start beyond the end in x gives an empty walk.
		EXPECT_EQ(w.world.GetBlocksInRegion(Uint16x3(2, 0, 0), Uint16x3(1, 15, 40), BlockTemplate::ATT_ON_LOAD, fresh, 0), 0);
		list = bad = fresh = luabind::object();
		lua_close(L);
	}
}
