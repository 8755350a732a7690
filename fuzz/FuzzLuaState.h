#pragma once
// The one Lua state (with the standard libraries) that a fuzz target's runs share.

#include <lua.hpp>

namespace KelmFuzz
{
	inline lua_State* SharedLuaState()
	{
		static lua_State* s_L = [] {
			lua_State* L = luaL_newstate();
			luaL_openlibs(L);
			return L;
		}();
		return s_L;
	}
}
