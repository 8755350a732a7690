/*
 * Encodes and decodes protocol-buffers primitives for Lua scripts and gives them a fixed-size byte
 * buffer to collect output in. Encoders take a Lua function as their first argument and hand it
 * the finished bytes in one call; decoders take a string with a 0-based position, and the varint
 * ones also return the position after what they read. Numbers cross the Lua boundary as
 * lua_Number, so with doubles a 64-bit value beyond 2^53 may be rounded. Bad arguments raise Lua
 * errors, which do not return to the C++ code. Loading creates the buffer's metatable before the
 * function table, since new buffers look it up by name.
 */
#include "qel/net/ProtobufCodec.h"

#include "math/NumberCast.h"
#include "qel/runtime/QELActivationFile.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace QEL
{
namespace
{
const char* const kIOStringType = "protobuf.IOString";
const std::size_t kIOStringSize = 65536;

// Lives wholly inside one Lua userdata block, so the garbage collector frees it and no finalizer
// is needed. Only the first length bytes hold data; the rest is uninitialized.
struct IOString
{
	uint64_t length;
	char bytes[kIOStringSize];
};

// The number argument at index as an integer: NaN and the infinities are
// refused (a script error), finite numbers past the range saturate.
double CheckFinite(lua_State* L, int index)
{
	const double d = luaL_checknumber(L, index);
	if (!std::isfinite(d))
		luaL_error(L, "Not a finite number");
	return d;
}

int64_t CheckInt64(lua_State* L, int index) { return KelmEngine::SaturatingCast<int64_t>(CheckFinite(L, index)); }

// Negative numbers in two's complement, as the signed form.
uint64_t CheckUInt64(lua_State* L, int index)
{
	// Minus one becomes 2^64 - 1, which EncodeVarint then writes as ten bytes.
	const double d = CheckFinite(L, index);
	return d < 0 ? (uint64_t)KelmEngine::SaturatingCast<int64_t>(d) : KelmEngine::SaturatingCast<uint64_t>(d);
}

// Writes the low seven bits first and sets the top bit on each byte but the last: 300 gives 0xAC
// 0x02. Zero still takes one byte and the largest value ten, so out needs room for ten.
int EncodeVarint(char* out, uint64_t v)
{
	int n = 0;
	while (v >= 0x80)
	{
		out[n++] = (char)((v & 0x7F) | 0x80);
		v >>= 7;
	}
	out[n++] = (char)v;
	return n;
}

// Expects the script's write function at stack index 1, which the encoders check before calling.
// An error raised by that function passes straight through to the script.
void CallWrite(lua_State* L, const char* bytes, std::size_t n)
{
	lua_pushvalue(L, 1);
	lua_pushlstring(L, bytes, n);
	lua_call(L, 1, 0);
}

// The data string and a 0-based position inside it (or at its end).
const char* CheckData(lua_State* L, int dataIndex, int posIndex, std::size_t* len, std::size_t* pos)
{
	const char* data = luaL_checklstring(L, dataIndex, len);
	const double p = luaL_checknumber(L, posIndex);
	// The negated test also refuses NaN. A position equal to the length passes, so readers must
	// check for themselves that bytes remain. The range is settled before the cast, which drops
	// any fraction.
	if (!(p >= 0) || p > (double)*len)
		luaL_error(L, "Out of range");
	*pos = (std::size_t)p;
	return data;
}

// Reads a varint at pos; raises the data error when it runs past the end.
uint64_t DecodeVarint(lua_State* L, const char* data, std::size_t len, std::size_t* pos)
{
	uint64_t v = 0;
	std::size_t i = *pos;
	int shift = 0;
	for (;;)
	{
		if (i >= len)
			luaL_error(L, "error data %s, len:%d", data + *pos, -1);
		const unsigned char b = (unsigned char)data[i++];
		// Each byte adds seven bits above the earlier ones: 0xAC 0x02 gives 44 + (2 << 7) = 300.
		v |= (uint64_t)(b & 0x7F) << (shift & 63);
		shift += 7;
		if ((b & 0x80) == 0)
			break;
	}
	*pos = i;
	return v;
}

int pb_varint_encoder(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TFUNCTION);
	char buf[16];
	const int n = EncodeVarint(buf, CheckUInt64(L, 2));
	CallWrite(L, buf, (std::size_t)n);
	return 0;
}

int pb_signed_varint_encoder(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TFUNCTION);
	char buf[16];
	const int n = EncodeVarint(buf, (uint64_t)CheckInt64(L, 2));
	CallWrite(L, buf, (std::size_t)n);
	return 0;
}

// Returns the tag's raw bytes rather than its number; decoding serves only to find where the tag
// ends. For the bytes 08 96 01 at position 0 it returns the one byte 08 and position 1.
int pb_read_tag(lua_State* L)
{
	std::size_t len, pos;
	const char* data = CheckData(L, 1, 2, &len, &pos);
	const std::size_t start = pos;
	DecodeVarint(L, data, len, &pos);
	lua_pushlstring(L, data + start, pos - start);
	lua_pushnumber(L, (lua_Number)pos);
	return 2;
}

// The format is a character code passed as a number, such as 73 for 'I'. The packer and the
// unpacker both rely on this table, so a new format must be added here and in both of their
// switches.
int FormatWidth(lua_State* L, int format)
{
	switch (format)
	{
	case 'I': case 'i': case 'f':
		return 4;
	case 'Q': case 'q': case 'd':
		return 8;
	default:
		return luaL_error(L, "Unknown, format");
	}
}

int pb_struct_pack(lua_State* L)
{
	luaL_checktype(L, 1, LUA_TFUNCTION);
	const int format = KelmEngine::SaturatingCast<int>(luaL_checknumber(L, 2));
	// Read without the finite check so that 'f' and 'd' can carry NaN and the infinities; the
	// integer cases read the argument again through the checking helpers.
	const double value = luaL_checknumber(L, 3);
	char out[8];
	// the integer formats refuse NaN and the infinities; the float formats hold them
	switch (format)
	{
	// Keeps the low 32 bits instead of saturating at 32: -1 packs as 0xFFFFFFFF and 4294967296 as
	// 0. The bytes are copied in the machine's own order, as in the other cases.
	case 'I': { const uint32_t v = (uint32_t)(uint64_t)CheckInt64(L, 3); std::memcpy(out, &v, 4); break; }
	case 'i': { const int32_t v = (int32_t)(uint32_t)(uint64_t)CheckInt64(L, 3); std::memcpy(out, &v, 4); break; }
	case 'Q': { const uint64_t v = CheckUInt64(L, 3); std::memcpy(out, &v, 8); break; }
	case 'q': { const int64_t v = CheckInt64(L, 3); std::memcpy(out, &v, 8); break; }
	case 'f':
	{
		// a finite number past float's range is its infinity, not undefined
		const float v = std::isfinite(value) && std::fabs(value) > (double)std::numeric_limits<float>::max()
			? std::copysign(std::numeric_limits<float>::infinity(), (float)(value < 0 ? -1 : 1))
			: (float)value;
		std::memcpy(out, &v, 4);
		break;
	}
	case 'd': std::memcpy(out, &value, 8); break;
	default: return luaL_error(L, "Unknown, format");
	}
	CallWrite(L, out, (std::size_t)FormatWidth(L, format));
	return 0;
}

int pb_struct_unpack(lua_State* L)
{
	const int format = KelmEngine::SaturatingCast<int>(luaL_checknumber(L, 1));
	const int width = FormatWidth(L, format);
	std::size_t len, pos;
	const char* data = CheckData(L, 2, 3, &len, &pos);
	// CheckData vouches only for the start. With 6 bytes of data, position 3 and width 4, the end
	// would be 7, so the read is refused.
	if (pos + (std::size_t)width > len)
		return luaL_error(L, "Out of range");
	const char* p = data + pos;
	switch (format)
	{
	case 'I': { uint32_t v; std::memcpy(&v, p, 4); lua_pushnumber(L, v); break; }
	case 'i': { int32_t v; std::memcpy(&v, p, 4); lua_pushinteger(L, v); break; }
	case 'Q': { uint64_t v; std::memcpy(&v, p, 8); lua_pushnumber(L, (lua_Number)v); break; }
	case 'q': { int64_t v; std::memcpy(&v, p, 8); lua_pushnumber(L, (lua_Number)v); break; }
	case 'f': { float v; std::memcpy(&v, p, 4); lua_pushnumber(L, v); break; }
	// Only 'd' arrives here, because FormatWidth has already refused unknown formats. A format
	// added there without its own case would be read as an eight-byte double.
	default: { double v; std::memcpy(&v, p, 8); lua_pushnumber(L, v); break; }
	}
	return 1;
}

int pb_varint_decoder(lua_State* L)
{
	std::size_t len, pos;
	const char* data = CheckData(L, 1, 2, &len, &pos);
	const uint64_t v = DecodeVarint(L, data, len, &pos);
	lua_pushnumber(L, (lua_Number)v);
	lua_pushnumber(L, (lua_Number)pos);
	return 2;
}

// Differs from the unsigned decoder only in the cast: ten bytes holding 2^64 - 1 come back as -1.
int pb_signed_varint_decoder(lua_State* L)
{
	std::size_t len, pos;
	const char* data = CheckData(L, 1, 2, &len, &pos);
	const uint64_t v = DecodeVarint(L, data, len, &pos);
	lua_pushnumber(L, (lua_Number)(int64_t)v);
	lua_pushnumber(L, (lua_Number)pos);
	return 2;
}

int pb_zig_zag_decode32(lua_State* L)
{
	const uint32_t n = (uint32_t)(uint64_t)CheckInt64(L, 1);
	// The low bit holds the sign: subtracting it from zero gives a mask of all zeros or all ones.
	// For 3 this is 1 ^ 0xFFFFFFFF, which is -2.
	const int32_t v = (int32_t)((n >> 1) ^ (0u - (n & 1u)));
	lua_pushnumber(L, v);
	return 1;
}

int pb_zig_zag_encode32(lua_State* L)
{
	const int32_t n = (int32_t)(uint32_t)(uint64_t)CheckInt64(L, 1);
	// The right shift spreads the sign over all bits, while the left shift is done unsigned to
	// avoid shifting a negative value. For -2 this is 0xFFFFFFFC ^ 0xFFFFFFFF = 3.
	const uint32_t v = ((uint32_t)n << 1) ^ (uint32_t)(n >> 31);
	lua_pushnumber(L, v);
	return 1;
}

int pb_zig_zag_decode64(lua_State* L)
{
	const uint64_t n = CheckUInt64(L, 1);
	const int64_t v = (int64_t)((n >> 1) ^ (0ull - (n & 1ull)));
	lua_pushnumber(L, (lua_Number)v);
	return 1;
}

int pb_zig_zag_encode64(lua_State* L)
{
	const int64_t n = CheckInt64(L, 1);
	const uint64_t v = ((uint64_t)n << 1) ^ (uint64_t)(n >> 63);
	// Pushed as signed, so results from 2^63 up reach the script as negative numbers. CheckUInt64
	// turns those back into the same bit pattern in the varint encoder and in zig_zag_decode64.
	lua_pushnumber(L, (lua_Number)(int64_t)v);
	return 1;
}

int pb_new_iostring(lua_State* L)
{
	IOString* s = (IOString*)lua_newuserdata(L, sizeof(IOString));
	s->length = 0;
	luaL_getmetatable(L, kIOStringType);
	lua_setmetatable(L, -2);
	return 1;
}

IOString* CheckIOString(lua_State* L) { return (IOString*)luaL_checkudata(L, 1, kIOStringType); }

int io_write(lua_State* L)
{
	IOString* s = CheckIOString(L);
	std::size_t n;
	const char* bytes = luaL_checklstring(L, 2, &n);
	// A write that would bring the length to 65536 is refused, so the content is at most 65535
	// bytes. The test comes before the copy, and a refused write leaves the buffer unchanged.
	if (s->length + n >= kIOStringSize)
		return luaL_error(L, "Out of range");
	std::memcpy(s->bytes + s->length, bytes, n);
	s->length += n;
	return 0;
}

// Takes 1-based, inclusive bounds like Lua's string.sub, but does not clip them or accept negative
// ones. With "abcdef", 2 and 4 give "bcd"; on an empty buffer every range is an error.
int io_sub(lua_State* L)
{
	IOString* s = CheckIOString(L);
	const double i = luaL_checknumber(L, 2);
	const double j = luaL_checknumber(L, 3);
	// written so that NaN fails each test: no bound is taken from it
	if (!(i >= 1 && j >= i && j <= (double)s->length))
		return luaL_error(L, "Out of range");
	const std::size_t first = (std::size_t)i;
	const std::size_t last = (std::size_t)j;
	lua_pushlstring(L, s->bytes + first - 1, last - first + 1);
	return 1;
}

int io_clear(lua_State* L)
{
	// The old bytes stay in place but can no longer be reached, and the next write starts over
	// them.
	CheckIOString(L)->length = 0;
	return 0;
}

int io_len(lua_State* L)
{
	lua_pushnumber(L, (lua_Number)CheckIOString(L)->length);
	return 1;
}

int io_tostring(lua_State* L)
{
	IOString* s = CheckIOString(L);
	lua_pushlstring(L, s->bytes, (std::size_t)s->length);
	return 1;
}

const luaL_Reg kPbFunctions[] = {
	{"varint_encoder", pb_varint_encoder},
	{"signed_varint_encoder", pb_signed_varint_encoder},
	{"read_tag", pb_read_tag},
	{"struct_pack", pb_struct_pack},
	{"struct_unpack", pb_struct_unpack},
	{"varint_decoder", pb_varint_decoder},
	{"signed_varint_decoder", pb_signed_varint_decoder},
	{"zig_zag_decode32", pb_zig_zag_decode32},
	{"zig_zag_encode32", pb_zig_zag_encode32},
	{"zig_zag_decode64", pb_zig_zag_decode64},
	{"zig_zag_encode64", pb_zig_zag_encode64},
	{"new_iostring", pb_new_iostring},
	{nullptr, nullptr},
};

const luaL_Reg kIOStringMethods[] = {
	{"write", io_write},
	{"sub", io_sub},
	{"clear", io_clear},
	{"__len", io_len},
	{"__tostring", io_tostring},
	{nullptr, nullptr},
};

} // namespace

int luaopen_pb(lua_State* L)
{
	if (luaL_newmetatable(L, kIOStringType))
	{
		// The metatable serves as its own __index, so one table supplies both the named methods
		// and the __len and __tostring hooks.
		lua_pushvalue(L, -1);
		lua_setfield(L, -2, "__index");
		luaL_register(L, nullptr, kIOStringMethods);
	}
	// luaL_newmetatable leaves the table on the stack whether or not it already existed, so this
	// pop balances both cases and loading twice is harmless to the stack.
	lua_pop(L, 1);
	luaL_register(L, "pb", kPbFunctions);
	return 1;
}

int QEL_activate_protocol_pb_cpp(IQELRuntimeState* state)
{
	CQELRuntimeState* s = static_cast<CQELRuntimeState*>(state);
	// A static_cast of null stays null, so testing after the cast is enough. The cast does no
	// runtime check: the state must really be a CQELRuntimeState.
	if (s == nullptr || s->GetLuaState() == nullptr)
		return 0;
	luaopen_pb(s->GetLuaState());
	// Drops the module table that luaopen_pb returns on the stack; the global pb keeps it alive.
	lua_pop(s->GetLuaState(), 1);
	KelmEngine::CLogger::GetSingleton().WriteFormated("protocol buffer lib loaded\n");
	return 0;
}

void RegisterProtobufModule()
{
	QEL_C_Func_ActivationFile::RegisterNativeFunction("QEL_activate_protocol_pb_cpp", QEL_activate_protocol_pb_cpp);
}
} // namespace QEL
