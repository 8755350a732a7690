// Feeds arbitrary bytes to the XML reader that scripts use on files and texts
// (zip data included): the parse must end in a table or a script error.
#include "KelmScriptBindings/KelmScriptingXML.h"

#include "fuzz/FuzzLuaState.h"

#include <lua.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	lua_State* L = KelmFuzz::SharedLuaState();
	const int top = lua_gettop(L);
	lua_pushcfunction(L, &KelmScripting::KelmXML::LuaXML_ParseString);
	lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
	lua_pcall(L, 1, 1, 0);
	lua_settop(L, top);
	lua_gc(L, LUA_GCSTEP, 0);
	return 0;
}
