// KelmBlockWorld and KelmTerrain's block entries run from scripts of a real runtime
// state on a client block world of the test's own: calls that go wrong, handles of
// dropped worlds, other threads, the model-info tables of several scripting states,
// and what template registration leaves on the template.
#include "scriptapi/scene/KelmScriptingBlockWorld.h"
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "KelmScriptBindings/luabind/open.hpp"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorldManager.h"
#include "blockworld/render/BlockWorldClient.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"

#include <memory>
#include <thread>

using namespace KelmEngine;

// These C entry points are declared here by hand. C linkage carries no parameter types, so a
// declaration that drifts from the definition would still link and pass wrong arguments; keep the
// two in step.
extern "C" uint16_t KelmBlockWorld_GetBlockId(void* world, uint16_t x, uint16_t y, uint16_t z);
extern "C" void KelmBlockWorld_SetBlockId(void* world, uint16_t x, uint16_t y, uint16_t z, uint32_t templateId);
extern "C" int32_t KelmBlockWorld_GetFirstBlock(void* world, uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength);

namespace
{
// Used as both the x and the z block coordinate. The scripts below spell the same place as the
// literal 1000, so a new value has to be carried into their text as well.
const int C = 1000;

// Gives each test a fresh client world and leaves its handle in the script global w. ScriptTest
// supplies the state L and the Run and Get helpers, so scripts can run only once its SetUp is
// done.
class KelmBlockWorldScriptTest : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterSceneScriptApi();
		world = std::make_unique<BlockWorldClient>();
		world->SetUseAsyncLoadWorld(false);
		world->GetWorldInfo().ResetWorldName("kelm_test_no_world");
		// EnterWorld takes a position in world units, so the block coordinates are multiplied by
		// the block size. The region made next covers the blocks that the tests place around
		// (1000, 10, 1000).
		world->EnterWorld("", C * BlockConfig::g_blockSize, 10.f, C * BlockConfig::g_blockSize);
		world->CreateGetRegion(C, 10, C);
		ScriptTest::SetUp();
		// Asking for the world with nil yields the client world created above: the first test
		// writes block 5 through w and reads it back through the native pointer. A failure here
		// keeps the test body from running.
		ASSERT_EQ(Run("w = KelmBlockWorld.GetWorld(nil)"), "");
	}
	void TearDown() override
	{
		// Teardown reverses SetUp: the scripting state is finished while the world still exists,
		// and the world is left before it is destroyed.
		ScriptTest::TearDown();
		// Only the first test creates this world. Removing it here as well covers an assertion
		// that ends that test early; in the other tests no world of this name was made, so the
		// call must accept an unknown name.
		CBlockWorldManager::GetSingleton()->RemoveBlockWorld("kelm_side");
		world->LeaveWorld();
		world.reset();
	}

	std::unique_ptr<BlockWorldClient> world;
};

// Each table entry is a script expression that must either raise an error or give a result whose
// text is compared. Two handles stand for no world: side, whose world has been removed, and other,
// which never was a world.
TEST_F(KelmBlockWorldScriptTest, BadCallsRaiseScriptErrorsOrGiveNullWorldResults)
{
	// The template is given as a plain number instead of a table. The block placed next at x =
	// 1000 is the one that the FindFirstBlock cases look for from their start at x = 1001.
	ASSERT_EQ(Run("KelmBlockWorld.RegisterBlockTemplate(w, 5, 1)"), "");
	ASSERT_EQ(Run("KelmBlockWorld.SetBlockId(w, 1000, 10, 1000, 5)"), "");
	// a world the manager drops, and light user-data of something else
	ASSERT_EQ(Run("side = KelmBlockWorld.GetWorld('kelm_side'); KelmBlockWorld.RegisterBlockTemplate(side, 5, 1)"), "");
	// The script global side keeps the old address after this call, so the cases that use it show
	// that a handle is checked on use and not just when it is fetched.
	CBlockWorldManager::GetSingleton()->RemoveBlockWorld("kelm_side");
	// The address is real and not null, and it reaches the script as light user-data. The argument
	// type therefore matches an overload, and only a look-up of the address among the known worlds
	// can turn it down.
	int unrelated = 0;
	lua_pushlightuserdata(L, &unrelated);
	lua_setglobal(L, "other");

	struct Case
	{
		// Must be an expression and not a statement, because it is placed inside tostring().
		const char* code;
		const char* expect; // the script's result, or the text the error holds
		// True searches the error text for expect; false demands an error-free run and an exact
		// match of the result.
		bool error;
	};
	// For example, side 4 from x = 1001 finds the block at x = 1000 after one step, even with a
	// length of 2^31, while side 0 with the same length meets nothing and gives -1. Where an entry
	// takes a result table, passing something else, such as 'text', 7 or false, returns that value
	// unchanged.
	const Case cases[] = {
		{"KelmBlockWorld.GetBlockId(42, 1, 2, 3)", "No matching overload", true},
		{"KelmBlockWorld.GetBlockId('w', 1, 2, 3)", "No matching overload", true},
		{"KelmBlockWorld.GetBlockId(w, 1000, 10, 1000)", "5", false},
		{"KelmBlockWorld.GetBlockId(side, 1000, 10, 1000)", "0", false},
		{"KelmBlockWorld.GetBlockId(other, 1000, 10, 1000)", "0", false},
		{"KelmBlockWorld.FindFirstBlock(side, 1, 2, 3, 4, 10, 1, -1)", "-1", false},
		// a side that is no direction never leaves the world: refused before any step, as is
		// a length that is no number of blocks; a length past the world's edge ends there
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 6, 2^31, 1, -1)", "-1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 65535, 2^32, 1, -1)", "-1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, -1, 10, 0, -1)", "-1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 0/0, 10, 0, -1)", "-1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 4, math.huge, 0, -1)", "-1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 4, 0/0, 0, -1)", "-1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 4, 2^31, 0, -1)", "1", false},
		{"KelmBlockWorld.FindFirstBlock(w, 1001, 10, 1000, 0, 2^31, 1, -1)", "-1", false},
		{"KelmBlockWorld.GetFirstBlock(other, 1, 2, 3, 5, 4, 10)", "-1", false},
		{"KelmBlockWorld.RegisterBlockTemplate(side, 6, 1)", "false", false},
		{"KelmBlockWorld.GetTemplatePhysicsProperty(other, 5)", "", false},
		{"KelmBlockWorld.Pick(side, 0, 0, 0, 0, 0, 1, 50, {}, 1).length", "10050", false},
		{"KelmBlockWorld.GetBlocksInRegion(other, 0, 0, 0, 1, 1, 1, 1, {}).count", "0", false},
		{"next(KelmBlockWorld.GetVisibleChunkRegion(side, {})) == nil", "true", false},
		{"KelmBlockWorld.Pick(w, 0, 0, 0, 0, 0, 1, 50, 'text', 1)", "text", false},
		{"KelmBlockWorld.GetVisibleChunkRegion(w, 7)", "7", false},
		{"KelmBlockWorld.RegisterBlockTemplate(w, 7, true)", "true", false},
		{"KelmTerrain.Pick(0, 0, 0, 0, 0, 1, 50, false, 1)", "false", false},
		{"KelmTerrain.ApplyMapChunkData(4000, 4000, 1, 'chunkV1', 'out')", "out", false},
		{"KelmTerrain.GetMapChunkData(4000, 4000, false, 1)", "", false},
		{"KelmBlockWorld.SetBlockId(w)", "No matching overload", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.code);
		// tostring turns numbers, booleans and nil into comparable text. It raises an error when
		// it gets no argument at all, so an entry that returns nothing would fail here too.
		const std::string result = Run(std::string("r = tostring(") + c.code + ")");
		if (c.error)
			EXPECT_NE(result.find(c.expect), std::string::npos) << result;
		else
		{
			// Has to be fatal: r is a global that still holds the previous case's result, which
			// must not be compared after a failed run.
			ASSERT_EQ(result, "");
			EXPECT_EQ(Get<std::string>("r"), c.expect);
		}
	}
	// the C entry points treat a dropped world's address, and any other, as no world
	lua_getglobal(L, "side");
	// Only the address is taken from the stack. It stays usable as a plain value after the pop,
	// but it must not be dereferenced, since its world is gone.
	void* dropped = lua_touserdata(L, -1);
	lua_pop(L, 1);
	// The casts give the list one element type; a mix of int*, void* and nullptr would not deduce.
	for (void* address : {dropped, static_cast<void*>(&unrelated), static_cast<void*>(nullptr)})
	{
		// Writes at y = 11, a cell left empty above, so a write that wrongly landed in the live
		// world shows up in the check after the loop. The read uses y = 10, where the live world
		// holds 5, so 0 proves that no fallback to that world took place.
		KelmBlockWorld_SetBlockId(address, C, 11, C, 5);
		EXPECT_EQ(KelmBlockWorld_GetBlockId(address, C, 10, C), 0);
		EXPECT_EQ(KelmBlockWorld_GetFirstBlock(address, C, 0, C, 5, 4, 20), -1);
	}
	EXPECT_EQ(world->GetBlockTemplateIdByIdx(C, 11, C), 0);
	// The cast comes before the conversion to void*, because a base class subobject may lie at
	// another address than the whole object and void* can no longer adjust for that.
	EXPECT_EQ(KelmBlockWorld_GetBlockId(static_cast<CBlockWorld*>(world.get()), C, 10, C), 5);
	// a boolean description registers with the defaults
	BlockTemplate* t = world->GetBlockTemplate(7);
	ASSERT_NE(t, nullptr);
	EXPECT_EQ(t->GetAttFlag(), 0u);
	EXPECT_EQ(t->GetCategoryID(), 0);
}

// The worker runs scripts on the same state as the main thread. That works because the main thread
// waits in join and does not touch the state or the errors list meanwhile.
TEST_F(KelmBlockWorldScriptTest, EntriesOffTheMainThreadRaiseTheMainThreadError)
{
	std::vector<std::string> errors;
	std::thread worker([&] {
		for (const char* code : {"KelmBlockWorld.GetWorld(nil)", "KelmBlockWorld.GetBlockId(w, 1, 2, 3)", "KelmTerrain.GetBlockTemplateByIdx(1, 2, 3)",
				 "KelmTerrain.GetElevation(1, 2)", "KelmBlockWorld.GetBlockModelInfo(1, 0, 0)"})
			errors.push_back(Run(code));
	});
	worker.join();
	const char* expected[] = {"KelmBlockWorld.GetWorld: main thread only", "KelmBlockWorld.GetBlockId: main thread only",
		"KelmTerrain.GetBlockTemplateByIdx: main thread only", "KelmTerrain.GetElevation: main thread only",
		"KelmBlockWorld.GetBlockModelInfo: main thread only"};
	// Fatal, because the loop below indexes both arrays by position.
	ASSERT_EQ(errors.size(), 5u);
	for (size_t i = 0; i < errors.size(); ++i)
		EXPECT_NE(errors[i].find(expected[i]), std::string::npos) << errors[i];
	// The refused calls leave the state usable: the same call that failed on the worker succeeds
	// here.
	EXPECT_EQ(Run("KelmBlockWorld.GetBlockId(w, 1, 2, 3)"), "");
}

TEST_F(KelmBlockWorldScriptTest, ModelInfoTablesBelongToTheirScriptingState)
{
	// The two templates differ only in their model, so differing vertex sums show which one a
	// table was built from. The ids and data are chosen to collide under a key of id * 10000 +
	// data: 1 * 10000 + 10000 and 2 * 10000 + 0 are both 20000.
	ASSERT_EQ(Run("assert(KelmBlockWorld.RegisterBlockTemplate(w, 1, {attFlag = 0x41}))"
				  "assert(KelmBlockWorld.RegisterBlockTemplate(w, 2, {attFlag = 0x41, modelName = 'slab_top'}))"),
		"");
	// the same table per (id, data), also after the models change; no alias of 1/10000 and 2/0
	EXPECT_EQ(Run(R"LUA(
local function sumY(info)
    local s = 0
    for _, v in ipairs(info.m_Vertices) do s = s + v.position.y end
    return s
end
local a = KelmBlockWorld.GetBlockModelInfo(1, 10000, 0)
local b = KelmBlockWorld.GetBlockModelInfo(2, 0, 0)
assert(a ~= b, "aliased keys")
assert(#a.m_Vertices > 0 and sumY(a) ~= sumY(b), "the two models differ")
KelmBlockWorld.RegisterBlockTemplate(w, 1, {IsUpdating = true, modelName = 'slab_top'})
assert(KelmBlockWorld.GetBlockModelInfo(1, 10000, 0) == a, "cached")
assert(KelmBlockWorld.GetBlockModelInfo(999, 0, 0) == nil)
first = a
)LUA"),
		"");

	// another scripting state builds its own table; closing it leaves this state's cache whole
	lua_State* other = luaL_newstate();
	// The second state is set up by hand: the standard libraries provide assert, and luabind has
	// to be opened before a namespace can be registered. It has no global w, which
	// GetBlockModelInfo does not need.
	luaL_openlibs(other);
	luabind::open(other);
	KelmScripting::KelmBlockWorld::RegisterNamespace(other);
	// Both calls must return one table within this state. luaL_dostring gives 0 on success;
	// otherwise the error text is on top of the stack and is printed with the failure.
	ASSERT_EQ(luaL_dostring(other, "t = KelmBlockWorld.GetBlockModelInfo(1, 10000, 0); assert(t == KelmBlockWorld.GetBlockModelInfo(1, 10000, 0)); "
								   "assert(t.m_nFaceCount > 0)"),
		0)
		<< lua_tostring(other, -1);
	lua_close(other);
	// first is a global and so outlives the chunk that set it, unlike the locals a and b.
	EXPECT_EQ(Run("assert(KelmBlockWorld.GetBlockModelInfo(1, 10000, 0) == first)"), "");
}

TEST_F(KelmBlockWorldScriptTest, RegistrationFillsTextureSlotsAndUpdatesRefreshOnlyOnChange)
{
	// Only texture2 is given, so slots 0 and 1 have to be filled with empty names for 'two.png' to
	// land at index 2.
	ASSERT_EQ(Run("assert(KelmTerrain.RegisterBlockTemplate(3, {attFlag = 1, categoryID = 4, texture2 = 'two.png', torchLightValue = 9, speedReduction = 0.5, "
				  "tile = 2, mapcolor = '255 0 0', associated_blockid = 8, ProvidePower = true}))"),
		"");
	// This pointer is read again after the updates below, so a registration with IsUpdating has to
	// change the existing template and not replace it.
	BlockTemplate* t = world->GetBlockTemplate(3);
	ASSERT_NE(t, nullptr);
	const std::vector<std::string>& names = t->GetTextureFileNames();
	ASSERT_GE(names.size(), 3u);
	EXPECT_EQ(names[0], "");
	EXPECT_EQ(names[1], "");
	EXPECT_EQ(names[2], "two.png");
	EXPECT_EQ(t->GetCategoryID(), 4);
	EXPECT_EQ(t->GetTorchLight(), 9);
	EXPECT_FLOAT_EQ(t->GetSpeedReductionPercent(), 0.5f);
	EXPECT_TRUE(t->isProvidePower());
	EXPECT_TRUE(t->IsAssociatedBlockID(8));

	// hiding refreshes the chunks that hold the template once; the same update again changes nothing
	world->SetBlockTemplateIdByIdx(C, 10, C, 3);
	// Integer division gives the region index: 1000 / 512 = 1 on both axes.
	BlockRegion* region = world->GetRegion(C / 512, C / 512);
	ASSERT_NE(region, nullptr);
	auto dirty = [&] { return world->GetChunk(C, 10, C, false)->IsDirty(); };
	// Placing the block may itself have marked the chunk, so the flag is cleared to let the next
	// check see the effect of the update alone.
	world->GetChunk(C, 10, C, false)->SetDirty(false);
	ASSERT_EQ(Run("assert(KelmTerrain.RegisterBlockTemplate(3, {IsUpdating = true, isVisible = false}))"), "");
	EXPECT_TRUE(t->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE));
	EXPECT_TRUE(dirty());
	world->GetChunk(C, 10, C, false)->SetDirty(false);
	ASSERT_EQ(Run("assert(KelmTerrain.RegisterBlockTemplate(3, {IsUpdating = true, isVisible = false}))"), "");
	EXPECT_FALSE(dirty());
	// ids 2000 and up are registered again over an existing template
	ASSERT_EQ(Run("assert(KelmTerrain.RegisterBlockTemplate(2500, 1)); assert(KelmTerrain.RegisterBlockTemplate(2500, {attFlag = 3}))"), "");
	EXPECT_EQ(world->GetBlockTemplate(2500)->GetAttFlag(), 3u);
}

TEST_F(KelmBlockWorldScriptTest, RegionQueriesClampTheirChunkBoxes)
{
	struct Case
	{
		const char* code;
		const char* expect;
	};
	// These queries work near the origin, outside the region that SetUp creates around 1000, so a
	// second region is needed.
	world->CreateGetRegion(3, 1, 3);
	// The blocks lie in chunk column (0, 0), one at y = 1 in section 0 and one at y = 40 in
	// section 2 (40 / 16 = 2), so a query can tell them apart by height.
	ASSERT_EQ(Run("KelmTerrain.RegisterBlockTemplate(9, 1); KelmTerrain.SetBlockTemplateByIdx(3, 1, 3, 9); KelmTerrain.SetBlockTemplateByIdx(3, 40, 3, 9)"), "");
	// The box is given in chunks, with 16 rows to a section. For y = -4 the mask 4 has only bit 2
	// set, which selects rows 32 to 47 and so finds the block at 40 but not the one at 1.
	const Case cases[] = {
		// start (-3, 0, -1), end (70, 20, 70): clamped to (0, 0, 0) .. (70, 15, 70), both blocks
		{"KelmTerrain.GetBlocksInRegion(-3, 0, -1, 70, 20, 70, 1, {}).count", "2"},
		// equal y of -4: sections by mask 4, only section 2
		{"KelmTerrain.GetBlocksInRegion(0, -4, 0, 0, -4, 0, 1, {}).y[1]", "40"},
		// equal y of 0: row 0 only
		{"KelmTerrain.GetBlocksInRegion(0, 0, 0, 0, 0, 0, 1, {}).y[1]", "1"},
		{"KelmTerrain.GetBlocksInRegion(0, 0, 0, 0, 0, 0, 1, {tempId = 'x'}).tempId[1]", "9"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.code);
		ASSERT_EQ(Run(std::string("r = tostring(") + c.code + ")"), "");
		EXPECT_EQ(Get<std::string>("r"), c.expect);
	}
	// an active box of d chunks placed to start at chunk -2: the start clamped to 0, the end at d - 3
	const int d = world->GetActiveChunkDim();
	// This is the middle of chunk d / 2 - 2, so that a box reaching d / 2 chunks back starts at
	// -2. With d = 32 that is chunk 14, block 14 * 16 + 8 = 232, and the box runs from -2 to 29,
	// which is d - 3.
	const float center = ((d / 2 - 2) * 16 + 8) * BlockConfig::g_blockSize;
	world->OnViewCenterMove(center, 10.f, center);
	world->UpdateActiveChunk();
	// Checks the precondition: without a negative start, the clamping below would not be
	// exercised.
	ASSERT_EQ(world->GetMinActiveChunkId().x, -2);
	EXPECT_EQ(Run("local r = KelmTerrain.GetActiveRegion({}); assert(r.minX == 0 and r.minZ == 0 and r.minY == 0 and r.maxX == " + std::to_string(d - 3) +
				  " and r.maxZ == r.maxX and r.maxY == 15)"),
		"");
}
} // namespace

namespace
{
TEST_F(KelmBlockWorldScriptTest, SelectionGroupsFollowBothNamespaces)
{
	// Fetches the group anew on each call, so the counts reflect the latest script.
	auto count = [&](int group) { return world->GetSelectedBlocks(group)->GetBlocks().size(); };
	// Each namespace adds one block to each group: y = 10 and 13 go to group 0, which is used when
	// no group is named, and y = 11 and 12 go to group 3.
	ASSERT_EQ(Run("KelmBlockWorld.SelectBlock(w, 1000, 10, 1000, true); KelmBlockWorld.SelectBlock1(w, 1000, 11, 1000, true, 3);"
				  "KelmTerrain.SelectBlock(1000, 12, 1000, true, 3); KelmTerrain.SelectBlock(1000, 13, 1000, true)"),
		"");
	EXPECT_EQ(count(0), 2u);
	EXPECT_EQ(count(3), 2u);
	// The removals cross over: KelmBlockWorld deselects y = 13, which KelmTerrain had selected, so
	// both namespaces must share the same groups. Blocks y = 10 and y = 11 remain.
	ASSERT_EQ(Run("KelmTerrain.SelectBlock(1000, 12, 1000, false, 3); KelmBlockWorld.SelectBlock(w, 1000, 13, 1000, false)"), "");
	EXPECT_EQ(count(0), 1u);
	EXPECT_EQ(count(3), 1u);
	// no group: -1, which empties group 0 (and 1) but not 3
	ASSERT_EQ(Run("KelmTerrain.DeselectAllBlock()"), "");
	EXPECT_EQ(count(0), 0u);
	EXPECT_EQ(count(3), 1u);
	ASSERT_EQ(Run("KelmBlockWorld.DeselectAllBlock1(w, 3)"), "");
	EXPECT_EQ(count(3), 0u);
}
} // namespace
