#include "qel/runtime/QELLuaSlots.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

namespace QEL::LuaSlots
{
namespace
{
/** Whether the value at the absolute index reads the same from its slot as
 * through the API. An object's address is compared before anything behind it
 * is read. */
bool SameAsApi(lua_State* L, int index)
{
	const int count = lua_gettop(L);
	const uint64_t v = Slot(Top(L), count - index + 1);
	const int type = lua_type(L, index);
	const int direct = TypeOf(v);
	switch (type)
	{
	case LUA_TNUMBER:
	{
		const double n = lua_tonumber(L, index);
		const double d = NumberOf(v);
		return direct == LUA_TNUMBER && std::memcmp(&n, &d, sizeof n) == 0;
	}
	case LUA_TBOOLEAN:
		return direct == LUA_TBOOLEAN && BooleanOf(v) == (lua_toboolean(L, index) != 0);
	case LUA_TTABLE:
		return direct == LUA_TTABLE && ObjectOf(v) == lua_topointer(L, index);
	case LUA_TSTRING:
	{
		if (direct != LUA_TSTRING || ObjectOf(v) != lua_topointer(L, index))
			return false;
		std::size_t length = 0;
		const char* bytes = lua_tolstring(L, index, &length);
		if (bytes != static_cast<const char*>(ObjectOf(v)) + StringBytesOffset)
			return false;
		std::size_t read = 0;
		return StringOf(v, read) == bytes && read == length;
	}
	default:
		return direct == LUA_TNONE;
	}
}

int NoOp(lua_State*) { return 0; }

/** Pushes one value of every kind the writer meets and compares each, then
 * the keys and values lua_next leaves of a table with an array part and a
 * hash part. */
bool Check(lua_State* L)
{
	// the top must move by one slot per value pushed before any slot is read
	const unsigned char* const empty = Top(L);
	for (int k = 1; k <= 3; ++k)
	{
		lua_pushnil(L);
		if (Top(L) != empty + k * SlotSize)
			return false;
	}
	lua_settop(L, 0);
	if (Top(L) != empty)
		return false;

	const double numbers[] = {0.0, -0.0, 1.5, -1.5, 7, -1e300, 1e-310, std::numeric_limits<double>::infinity(),
		-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 4503599627370496.0};
	for (double n : numbers)
		lua_pushnumber(L, n);
	lua_pushinteger(L, 42);
	lua_pushboolean(L, 0);
	lua_pushboolean(L, 1);
	const std::string longer(300, 'x');
	const std::string zeros("a\0b\0", 4);
	for (const std::string* s : {&longer, &zeros})
		lua_pushlstring(L, s->data(), s->size());
	for (const char* s : {"", "a", "hello", "a key of more than sixteen bytes"})
		lua_pushstring(L, s);
	lua_createtable(L, 2, 2);
	lua_pushcfunction(L, NoOp);
	lua_pushlightuserdata(L, L);
	lua_newuserdata(L, 8);
	lua_newthread(L);
	lua_pushnil(L);
	for (int i = 1; i <= lua_gettop(L); ++i)
		if (!SameAsApi(L, i))
			return false;
	lua_settop(L, 0);

	if (luaL_dostring(L, "return {10, 'twenty', true, x = 'ex', [2.5] = false, name = {}, [100] = 1}") != 0 ||
		!lua_istable(L, 1))
		return false;
	int pairs = 0;
	lua_pushnil(L);
	while (lua_next(L, 1) != 0)
	{
		if (!SameAsApi(L, 2) || !SameAsApi(L, 3))
			return false;
		lua_pop(L, 1);
		++pairs;
	}
	if (pairs != 7)
		return false;

	// a coroutine's stack is read the same way
	lua_State* thread = lua_newthread(L);
	lua_pushstring(thread, "in a coroutine");
	lua_pushnumber(thread, 2.5);
	lua_pushvalue(L, 1);
	lua_xmove(L, thread, 1);
	for (int i = 1; i <= 3; ++i)
		if (!SameAsApi(thread, i))
			return false;
	return true;
}

struct SDecision
{
	bool layoutMatches;
	std::atomic<bool> allowed;
};

SDecision& Decision()
{
	static SDecision decision = [] {
		bool matches = false;
		if (lua_State* L = luaL_newstate())
		{
			matches = Check(L);
			lua_close(L);
		}
		return SDecision{matches, {matches}};
	}();
	return decision;
}
} // namespace

bool DirectReadsUsable() { return Decision().allowed.load(std::memory_order_relaxed); }

void AllowDirectReads(bool allow)
{
	SDecision& d = Decision();
	d.allowed.store(allow && d.layoutMatches, std::memory_order_relaxed);
}
} // namespace QEL::LuaSlots
