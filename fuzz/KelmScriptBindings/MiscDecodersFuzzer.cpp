// Feeds arbitrary bytes to the KelmMisc entries that decode outside text:
// unbase64, SimpleDecode, UTF16ToUTF8 and EncodingConvert from "HTML" (and the
// reverse conversions of what they return). Each call ends in a string or a
// script error.
#include "KelmScriptBindings/KelmScriptingMisc.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include <lua.hpp>

#include <cstdint>

namespace
{
lua_State* GetState()
{
	static lua_State* s_L = [] {
		lua_State* L = luaL_newstate();
		luaL_openlibs(L);
		luabind::open(L);
		KelmScripting::KelmMisc::Register(L);
		static const char s_chunk[] = "local bytes = ...\n"
									  "local m = KelmMisc\n"
									  "pcall(m.SimpleEncode, m.unbase64(bytes))\n"
									  "pcall(m.SimpleDecode, bytes)\n"
									  "pcall(m.UTF8ToUTF16, m.UTF16ToUTF8(bytes))\n"
									  "pcall(m.EncodingConvert, '', 'HTML', m.EncodingConvert('HTML', '', bytes))\n"
									  "pcall(m.UniSubString, bytes, 2, 40)\n"
									  "pcall(m.GetUnicodeCharNum, bytes)\n";
		luaL_loadbuffer(L, s_chunk, sizeof s_chunk - 1, "=misc_decoders");
		lua_setglobal(L, "decode_all");
		return L;
	}();
	return s_L;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	lua_State* L = GetState();
	const int top = lua_gettop(L);
	lua_getglobal(L, "decode_all");
	lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
	lua_pcall(L, 1, 0, 0);
	lua_settop(L, top);
	lua_gc(L, LUA_GCSTEP, 0);
	return 0;
}
