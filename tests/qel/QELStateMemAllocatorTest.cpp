#include "qel/runtime/QELStateMemAllocator.h"

#include "LogCapture.h"
#include "qel/runtime/QELScriptingState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace QEL;

namespace
{
TEST(QELStateMemAllocatorTest, SizeClasses)
{
	const std::pair<size_t, int> cases[] = {{1, 4}, {32, 4}, {33, 5}, {64, 5}, {65, 6}, {128, 6}, {129, 7}, {256, 7}, {257, 8}};
	for (auto& c : cases)
		EXPECT_EQ(c.second, CQELStateMemAllocator::SizeClass(c.first)) << c.first;
}

TEST(QELStateMemAllocatorTest, ResizeKeepsBytes)
{
	CQELStateMemAllocator a;
	char* p = (char*)a.reallocate(nullptr, 0, 40);
	std::memset(p, 'x', 40);
	EXPECT_EQ(p, a.reallocate(p, 40, 60));
	char* q = (char*)a.reallocate(p, 40, 70);
	ASSERT_NE(nullptr, q);
	EXPECT_EQ(0, std::memcmp(q, std::string(40, 'x').data(), 40));
	char* big = (char*)a.reallocate(nullptr, 0, 300);
	std::memset(big, 'y', 300);
	char* small = (char*)a.reallocate(big, 300, 100);
	EXPECT_EQ(0, std::memcmp(small, std::string(100, 'y').data(), 100));
	EXPECT_EQ(nullptr, a.reallocate(nullptr, 0, 0));
	a.deallocate(small, 100);
	a.deallocate(q, 70);
}

TEST(QELStateMemAllocatorTest, RunsALuaState)
{
	CQELStateMemAllocator a;
	lua_State* L = lua_newstate(qel_mem_alloc, &a);
	if (L == nullptr)
		GTEST_SKIP() << "this LuaJIT build does not accept a custom allocator";
	luaL_openlibs(L);
	EXPECT_EQ(0, luaL_dostring(L, "local t = {} for i=1,10000 do t[i] = tostring(i) .. 'x' end assert(#t == 10000)"));
	lua_close(L);
}
TEST(QELStateMemAllocatorTest, PrivateSpaceResizesAndGivesEverythingBack)
{
	QELTest::LogCapture log;
	{
		CQELPrivateSpace space;
		EXPECT_EQ(nullptr, space.reallocate(nullptr, 0, 0));
		char* p = (char*)space.reallocate(nullptr, 0, 40);
		ASSERT_NE(nullptr, p);
		std::memset(p, 'x', 40);
		char* q = (char*)space.reallocate(p, 40, 5000);
		ASSERT_NE(nullptr, q);
		EXPECT_EQ(0, std::memcmp(q, std::string(40, 'x').data(), 40));
		char* r = (char*)space.reallocate(q, 5000, 10);
		EXPECT_EQ(0, std::memcmp(r, "xxxxxxxxxx", 10));
		EXPECT_GT(space.GetFootprint(), 0u);
		// a block still handed out goes back with the space
		(void)r;
	}
	EXPECT_TRUE(log.Contains("\t\tQEL thread local memory allocator released "));
	EXPECT_FALSE(log.Contains("released 0 bytes"));
}

// Every block the space hands out is aligned as malloc's are, whatever its
// size: the pools serve some sizes from blocks of a size that is no multiple
// of that alignment.
TEST(QELStateMemAllocatorTest, PrivateSpaceBlocksAreAlignedForAnyValue)
{
	QELTest::LogCapture log;
	CQELPrivateSpace space;
	std::vector<std::pair<void*, std::size_t>> blocks;
	for (std::size_t size = 1; size <= 300; ++size)
		for (int copy = 0; copy < 3; ++copy)
		{
			void* p = space.reallocate(nullptr, 0, size);
			ASSERT_NE(nullptr, p);
			EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t)) << size;
			blocks.emplace_back(p, size);
		}
	// a resize to a size of another pool is aligned too
	void* p = space.reallocate(blocks[0].first, blocks[0].second, 20);
	EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t));
	blocks[0] = {p, 20};
	for (auto& [block, size] : blocks)
		space.deallocate(block, size);
}

// A scripting state runs its Lua state on the allocator its kind names, and
// keeps that allocator across a new Lua state; kind 2 reports what its space
// gave back when the scripting state goes.
TEST(QELStateMemAllocatorTest, ScriptingStatesRunOnTheChosenAllocator)
{
	for (int kind : {1, 2})
	{
		QELTest::LogCapture log;
		{
			KelmScripting::CQELScriptingState state(false);
			state.SetAllocatorKind(kind);
			ASSERT_TRUE(state.CreateSetState(nullptr)) << kind;
			void* ud = nullptr;
			const lua_Alloc f = lua_getallocf(state.GetLuaState(), &ud);
			EXPECT_EQ(kind == 1 ? (lua_Alloc)qel_mem_alloc : (lua_Alloc)qel_mem_dl_alloc, f) << kind;
			const char* code = "local t = {} for i = 1, 20000 do t[i] = {tostring(i)} end n = #t";
			EXPECT_EQ(0, state.DoString(code, 0));
			ASSERT_TRUE(state.CreateSetState(nullptr)) << kind; // a new Lua state on the same allocator
			void* again = nullptr;
			lua_getallocf(state.GetLuaState(), &again);
			EXPECT_EQ(ud, again) << kind;
			EXPECT_EQ(0, state.DoString(code, 0));
		}
		EXPECT_EQ(kind == 2, log.Contains("QEL thread local memory allocator released ")) << kind;
	}
}
} // namespace
