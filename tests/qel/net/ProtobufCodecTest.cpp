/*
 * Checks the pb Lua module from C++ by running short Lua snippets and comparing the resulting
 * bytes, values and error texts. The fixture gives each test a fresh Lua state, so globals last
 * from one snippet to the next within a test but not beyond it. A last test takes the other way
 * in: a runtime loads the module when its native file is activated.
 */
#include "qel/net/ProtobufCodec.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace
{
class PbTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		QEL::luaopen_pb(L);
		lua_settop(L, 0);
		// The encoders hand their output to a callback, possibly in pieces; collect joins the
		// pieces into one string to compare.
		Run("function collect(f, ...) local t = {} f(function(s) t[#t+1] = s end, ...) return table.concat(t) end");
	}
	void TearDown() override { lua_close(L); }

	// Runs the code; returns "" on success or the error text.
	std::string Run(const std::string& code)
	{
		if (luaL_dostring(L, code.c_str()) != 0)
		{
			// Copied before the stack is cleared, since Lua may free a string it no longer
			// references.
			std::string err = lua_tostring(L, -1);
			lua_settop(L, 0);
			return err;
		}
		lua_settop(L, 0);
		return "";
	}
	std::string Str(const std::string& expr)
	{
		// Run empties the stack, so the result travels through a global; the assignment keeps only
		// the first of several values.
		EXPECT_EQ(Run("__r = " + expr), "");
		lua_getglobal(L, "__r");
		std::size_t n = 0;
		const char* s = lua_tolstring(L, -1, &n);
		// Built with the length, because encoded values such as 01 00 00 00 hold zero bytes.
		std::string r = s ? std::string(s, n) : "<nil>";
		lua_settop(L, 0);
		return r;
	}
	lua_State* L = nullptr;
};
} // namespace

TEST_F(PbTest, VarintEncodingAndDecoding)
{
	EXPECT_EQ(Str("collect(pb.varint_encoder, 0)"), std::string("\0", 1));
	// 300 is 2 * 128 + 44: the low seven bits go first with the continuation bit, 0x80 | 44 =
	// 0xAC, then 2.
	EXPECT_EQ(Str("collect(pb.varint_encoder, 300)"), "\xAC\x02");
	EXPECT_EQ(Str("collect(pb.signed_varint_encoder, -1)"), std::string(9, '\xFF') + "\x01");
	// The decoder returns the value and the position after it, here 2.
	EXPECT_EQ(Str("table.concat({pb.varint_decoder('\\172\\002', 0)}, ',')"), "300,2");
	EXPECT_EQ(Str("table.concat({pb.signed_varint_decoder(collect(pb.signed_varint_encoder, -5), 0)}, ',')"), "-5,10");
	EXPECT_EQ(Str("select(1, pb.read_tag('\\008\\001', 0))"), "\x08");
}

TEST_F(PbTest, ZigZag)
{
	EXPECT_EQ(Str("table.concat({pb.zig_zag_encode32(0), pb.zig_zag_encode32(-1), pb.zig_zag_encode32(1), pb.zig_zag_encode32(-2)}, ',')"), "0,1,2,3");
	// 4294967295 is odd, so its half, 2147483647, has all bits flipped: -2147483648.
	EXPECT_EQ(Str("table.concat({pb.zig_zag_decode32(3), pb.zig_zag_decode32(4294967295)}, ',')"), "-2,-2147483648");
	EXPECT_EQ(Str("tostring(pb.zig_zag_decode64(pb.zig_zag_encode64(-123456789)))"), "-123456789");
}

TEST_F(PbTest, FixedWidthValues)
{
	EXPECT_EQ(Str("collect(pb.struct_pack, 73, 1)"), std::string("\x01\0\0\0", 4));
	EXPECT_EQ(Str("tostring(pb.struct_unpack(73, collect(pb.struct_pack, 73, 1), 0))"), "1");
	EXPECT_EQ(Str("tostring(pb.struct_unpack(100, collect(pb.struct_pack, 100, 2.5), 0))"), "2.5");
	EXPECT_EQ(Str("tostring(pb.struct_unpack(105, collect(pb.struct_pack, 105, -7), 0))"), "-7");
}

// Every decoder checks its position and lengths against the data.
TEST_F(PbTest, DecodersRefuseDataPastTheEnd)
{
	// Varints whose last byte still has the continuation bit, positions outside the data, and
	// values cut short.
	const char* cases[] = {
		"pb.varint_decoder('\\128\\128', 0)",
		"pb.varint_decoder('', 0)",
		"pb.varint_decoder('\\001', 5)",
		"pb.varint_decoder('\\001', -1)",
		"pb.read_tag('\\255', 0)",
		"pb.struct_unpack(73, 'abc', 0)",
		"pb.struct_unpack(100, '12345678', 1)",
		"pb.struct_unpack(120, '12345678', 0)",
	};
	for (const char* c : cases)
		EXPECT_NE(Run(c), "") << c;
	EXPECT_NE(Run("pb.struct_unpack(120, '1234', 0)").find("Unknown, format"), std::string::npos);
}

TEST_F(PbTest, IOStringBounds)
{
	EXPECT_EQ(Run("b = pb.new_iostring(); b:write(string.rep('a', 65535))"), "");
	EXPECT_NE(Run("b:write('x')").find("Out of range"), std::string::npos);
	// The refused write left the length as it was.
	EXPECT_EQ(Str("tostring(#b)"), "65535");
	EXPECT_EQ(Run("b:clear(); b:write('abcd')"), "");
	EXPECT_EQ(Str("b:sub(2, 3)"), "bc");
	EXPECT_EQ(Str("tostring(b)"), "abcd");
	EXPECT_NE(Run("b:sub(3, 5)").find("Out of range"), std::string::npos);
	EXPECT_NE(Run("b:sub(0, 2)").find("Out of range"), std::string::npos);
}

#include "qel/net/QELNetworkLayer.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

// Activating the native file "protocol/pb.cpp" loads the module into the state.
TEST(PbModule, LoadedByActivatingItsNativeFile)
{
	QEL::CQELRuntime runtime;
	QEL::CQELNetworkLayer layer(&runtime);
	auto main = runtime.GetMainRuntimeState();
	EXPECT_EQ(runtime.QEL_Activate(main, "protocol/pb.cpp", "msg={}", 0), 0);
	runtime.Run();
	// The type test comes first, so a nil pb yields 0 instead of an indexing error.
	const std::string code = "pb_ok = type(pb) == 'table' and type(pb.new_iostring) == 'function' and 1 or 0";
	main->DoString(code.c_str(), (int)code.size());
	lua_State* L = main->GetLuaState();
	lua_getglobal(L, "pb_ok");
	EXPECT_EQ(lua_tonumber(L, -1), 1);
	lua_pop(L, 1);
}
