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
const char s_chunk[] = "local bytes = ...\n"
					   "local m = KelmMisc\n"
					   "pcall(m.SimpleEncode, m.unbase64(bytes))\n"
					   "pcall(m.SimpleDecode, bytes)\n"
					   "pcall(m.UTF8ToUTF16, m.UTF16ToUTF8(bytes))\n"
					   "pcall(m.EncodingConvert, '', 'HTML', m.EncodingConvert('HTML', '', bytes))\n"
					   "pcall(m.UniSubString, bytes, 2, 40)\n"
					   "pcall(m.GetUnicodeCharNum, bytes)\n";
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// a state per input: the bound functions go with it
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	luabind::open(L);
	KelmScripting::KelmMisc::Register(L);
	if (luaL_loadbuffer(L, s_chunk, sizeof s_chunk - 1, "=misc_decoders") == 0)
	{
		lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
		lua_pcall(L, 1, 0, 0);
	}
	lua_close(L);
	return 0;
}
