// Runs the "pb" decoders over arbitrary data at every position; errors are
// script errors, never crashes or reads past the data.
#include "qel/net/ProtobufCodec.h"

#include <lua.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static lua_State* L = [] {
		lua_State* s = luaL_newstate();
		luaL_openlibs(s);
		QEL::luaopen_pb(s);
		lua_settop(s, 0);
		luaL_dostring(s,
			"function __fuzz(d)\n"
			"  local b = pb.new_iostring()\n"
			"  for pos = 0, #d do\n"
			"    pcall(pb.varint_decoder, d, pos)\n"
			"    pcall(pb.signed_varint_decoder, d, pos)\n"
			"    pcall(pb.read_tag, d, pos)\n"
			"    for _, f in ipairs({73, 105, 81, 113, 102, 100}) do pcall(pb.struct_unpack, f, d, pos) end\n"
			"    pcall(b.write, b, d)\n"
			"    pcall(b.sub, b, pos, #d)\n"
			"  end\n"
			"  pcall(pb.zig_zag_decode32, #d) pcall(pb.zig_zag_decode64, #d)\n"
			"end\n");
		lua_settop(s, 0);
		return s;
	}();
	if (size > 4096)
		return 0;
	lua_getglobal(L, "__fuzz");
	lua_pushlstring(L, (const char*)data, size);
	lua_pcall(L, 1, 0, 0);
	lua_settop(L, 0);
	return 0;
}
