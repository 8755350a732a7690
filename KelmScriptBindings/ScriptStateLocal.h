#pragma once
// An object that belongs to one Lua state (and its coroutines): made on first
// use, kept in the state's registry under a key of its own and destroyed when
// the state closes. What older entries keep "for the scripts" (the current
// file, the file search's result) lives here, so that each runtime state,
// whatever thread runs it, has its own and no state sees another's.
#include "KelmScriptBindings/luabind/lua_include.hpp"

#include <new>

namespace KelmScripting
{
template <class T>
T& ScriptStateLocal(lua_State* L, const char* key)
{
	static_assert(alignof(T) <= 8, "a Lua userdata is aligned to 8 bytes");
	lua_getfield(L, LUA_REGISTRYINDEX, key);
	if (void* held = lua_touserdata(L, -1))
	{
		lua_pop(L, 1);
		return *static_cast<T*>(held);
	}
	lua_pop(L, 1);
	T* object = new (lua_newuserdata(L, sizeof(T))) T();
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, [](lua_State* S) -> int {
		static_cast<T*>(lua_touserdata(S, 1))->~T();
		return 0;
	});
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_setfield(L, LUA_REGISTRYINDEX, key);
	return *object;
}
} // namespace KelmScripting
