#include "qel/runtime/QELStateMemAllocator.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>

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
} // namespace
