#include "qel/runtime/QELLuaSlots.h"

#include <atomic>
#include <cstring>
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

/** Whether each value of `values` slots below the top (the API's pushes,
 * of every kind) pushed again by its slot is the same value: one slot more,
 * raw-equal, of the same type and read the same from its slot. */
bool SamePushed(lua_State* L, int values)
{
	const int count = lua_gettop(L);
	if (!lua_checkstack(L, 2))
		return false;
	for (int i = count - values + 1; i <= count; ++i)
	{
		PushSlot(L, Slot(Top(L), count - i + 1));
		const bool same = lua_gettop(L) == count + 1 && lua_type(L, -1) == lua_type(L, i) &&
						  (lua_isnil(L, i) || lua_rawequal(L, i, -1)) && SameAsApi(L, count + 1);
		lua_settop(L, count);
		if (!same)
			return false;
	}
	return true;
}

int Concat(lua_State* L)
{
	lua_concat(L, lua_gettop(L));
	return 1;
}

/** The slot of the value at the absolute index. */
uint64_t SlotAt(lua_State* L, int index) { return Slot(Top(L), lua_gettop(L) - index + 1); }

/** After the reads pass: values pushed by their slots are the API's, as
 * arguments of a call too and after a full collection (the objects kept
 * alive by their first copies). */
bool CheckPushes(lua_State* L)
{
	lua_settop(L, 0);
	lua_pushnil(L);
	if (Slot(Top(L), 1) != NilSlot)
		return false;
	const double numbers[] = {0.0, -0.0, 1.5, -1.5, 7, -1e300, 1e-310, std::numeric_limits<double>::infinity(), 4503599627370496.0};
	for (double n : numbers)
		lua_pushnumber(L, n);
	lua_pushboolean(L, 0);
	lua_pushboolean(L, 1);
	for (const char* s : {"", "a", "a key of more than sixteen bytes", "hello"})
		lua_pushstring(L, s);
	const int hello = lua_gettop(L);
	lua_createtable(L, 2, 2);
	const int table = lua_gettop(L);
	lua_pushcfunction(L, NoOp);
	lua_pushcfunction(L, Concat);
	const int concat = lua_gettop(L);
	if (luaL_loadstring(L, "return ...") != 0)
		return false;
	lua_pushlightuserdata(L, L);
	lua_newuserdata(L, 8);
	lua_newthread(L);
	if (!SamePushed(L, lua_gettop(L)))
		return false;
	// numbers by their slots, not read from a stack
	if (!lua_checkstack(L, 8))
		return false;
	for (double n : numbers)
	{
		PushSlot(L, NumberSlot(n));
		const double d = lua_tonumber(L, -1);
		const bool same = lua_type(L, -1) == LUA_TNUMBER && std::memcmp(&d, &n, sizeof d) == 0;
		lua_pop(L, 1);
		if (!same)
			return false;
	}
	// a call of a function and arguments pushed by their slots
	const int top = lua_gettop(L);
	PushSlot(L, SlotAt(L, concat));
	PushSlot(L, SlotAt(L, hello));
	PushSlot(L, NumberSlot(7));
	PushSlot(L, SlotAt(L, hello - 1));
	if (lua_pcall(L, 3, 1, 0) != 0 || lua_type(L, -1) != LUA_TSTRING ||
		std::string(lua_tostring(L, -1)) != "hello7a key of more than sixteen bytes")
		return false;
	lua_settop(L, top);
	// a full collection sees pushed slots as the objects they are
	for (int i : {hello, hello - 1, table, concat})
		PushSlot(L, SlotAt(L, i));
	lua_gc(L, LUA_GCCOLLECT, 0);
	if (!SamePushed(L, 4))
		return false;
	// a coroutine's stack takes pushes the same way
	lua_State* thread = lua_newthread(L);
	lua_pushstring(thread, "in a coroutine");
	lua_pushnumber(thread, 2.5);
	lua_pushvalue(L, table);
	lua_xmove(L, thread, 1);
	return SamePushed(thread, 3);
}

struct SDecision
{
	bool layoutMatches;
	bool pushesMatch;
	std::atomic<bool> allowed;
	std::atomic<bool> pushesAllowed;
};

SDecision& Decision()
{
	static SDecision decision = [] {
		bool matches = false, pushes = false;
		if (lua_State* L = luaL_newstate())
		{
			matches = Check(L);
			pushes = matches && CheckPushes(L);
			lua_close(L);
		}
		return SDecision{matches, pushes, {matches}, {pushes}};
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

bool DirectPushesUsable() { return Decision().pushesAllowed.load(std::memory_order_relaxed); }

void AllowDirectPushes(bool allow)
{
	SDecision& d = Decision();
	d.pushesAllowed.store(allow && d.pushesMatch, std::memory_order_relaxed);
}

uint64_t TopSlot(lua_State* L) { return Decision().pushesMatch ? Slot(Top(L), 1) : 0; }
} // namespace QEL::LuaSlots
