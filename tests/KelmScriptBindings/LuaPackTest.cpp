/*
 * Checks string.pack and string.unpack from the Lua side: C++ hands Lua source to a fresh state,
 * which runs it and returns an error text or a value. Packed bytes are compared as hex text,
 * because they may hold zeros and unprintable characters. Unpacking is checked through its result
 * list, where the position after the last byte read comes first and the values follow.
 */
#include "KelmScriptBindings/LuaPack.h"

#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LuaPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The opener is exposed as a Lua global so that the next chunk can call it and check that
        // it leaves no results behind.
        lua_register(lua.L, "luaopen_lua_pack", &luaopen_lua_pack);
        ASSERT_EQ(lua.Run("assert(select('#', luaopen_lua_pack()) == 0)"), "");
        // The parentheses around gsub drop its second result, the substitution count, so hex
        // yields exactly one string.
        ASSERT_EQ(lua.Run(R"(
            function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
        )"),
                  "");
    }

    std::string Hex(const std::string& packCall) { return lua.Get<std::string>("hex(" + packCall + ")"); }

    LuaTestState lua;
};

TEST_F(LuaPackTest, PackWritesTheDocumentedLayouts)
{
    // Byte order holds until the next mark, so '>H<H' writes 0x1234 as 1234 and then 3412. Strings
    // differ by prefix: 'p' puts one length byte first, 'P' two, 'a' eight, while 'z' appends a
    // zero and 'A' adds nothing.
    struct Case {
        const char* call;
        const char* hex;
    } cases[] = {
        {"string.pack('<i', 0x01020304)", "04030201"},
        {"string.pack('>i', 0x01020304)", "01020304"},
        {"string.pack('>H<H', 0x1234, 0x1234)", "12343412"},
        {"string.pack('b3', 1, 2, 255)", "0102ff"},
        {"string.pack('c', -1)", "ff"},
        {"string.pack('<h', -2)", "feff"},
        {"string.pack('z', 'ab')", "616200"},
        {"string.pack('p', 'ab')", "026162"},
        {"string.pack('>P', 'ab')", "00026162"},
        {"string.pack('<a', 'ab')", "02000000000000006162"},
        {"string.pack('A', 'a\\0b')", "610062"},
        {"string.pack('<f', 1.5)", "0000c03f"},
        {"string.pack('>d', 1)", "3ff0000000000000"},
        {"string.pack('<L', 1)", "0100000000000000"},
        {"string.pack('< I', 7)", "07000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.call), c.hex) << c.call;
}

TEST_F(LuaPackTest, RoundTrips)
{
    // 4000000000, 65000 and 200 exceed the signed range of their widths, so a signed read would
    // return them negative. 'A' stores no length, hence the explicit 'A4' when reading 'tail'
    // back.
    EXPECT_EQ(lua.Run(R"(
        local s = string.pack('>iIhHbcfdnlLzpPaA', -5, 4000000000, -300, 65000, 200, -100, 0.25, 1e100, -2.5,
                              -7, 123456789, 'zero', 'byte', 'word', 'size', 'tail')
        local r = { string.unpack(s, '>iIhHbcfdnlLzpPaA4') }
        local expected = { #s + 1, -5, 4000000000, -300, 65000, 200, -100, 0.25, 1e100, -2.5, -7, 123456789,
                           'zero', 'byte', 'word', 'size', 'tail' }
        assert(#r == #expected, #r)
        for i = 1, #expected do assert(r[i] == expected[i], i .. ': ' .. tostring(r[i])) end
    )"),
              "");
}

TEST_F(LuaPackTest, UnpackReturnsNextPositionFirstAndHonoursInit)
{
    EXPECT_EQ(lua.Run("local p, a, b = string.unpack('\\1\\2\\3', 'bb'); assert(p == 3 and a == 1 and b == 2)"), "");
    EXPECT_EQ(lua.Run("local p, a = string.unpack('\\1\\2\\3', 'b', 3); assert(p == 4 and a == 3)"), "");
    EXPECT_EQ(lua.Run("local p, a = string.unpack('abc', 'A2'); assert(p == 3 and a == 'ab')"), "");
    EXPECT_EQ(lua.Run("local p, a = string.unpack('abc', 'A0'); assert(p == 1 and a == '')"), "");
    // The second 'z' ends at the end of the data without a zero byte, so the position is 6, the
    // length 5 plus one.
    EXPECT_EQ(lua.Run("local p, a, b = string.unpack('ab\\0cd', 'zz'); assert(p == 6 and a == 'ab' and b == 'cd')"),
              "");
}

TEST_F(LuaPackTest, ShortDataStopsWithoutReadingPastTheString)
{
    // Reading stops at the first item that doesn't fit, keeping earlier values: 'bA9b' on 'abc'
    // yields one value and position 2, and the last 'b' is not tried. A start of 10 is clamped to
    // 4, just past the end, and -5 to 1.
    struct Case {
        const char* call;
        int values;
        int position;
    } cases[] = {
        {"string.unpack('\\1\\2\\3', '<i')", 0, 1},
        {"string.unpack('\\1\\2', 'bbbb')", 2, 3},
        {"string.unpack('\\5ab', 'p')", 0, 1},
        {"string.unpack('\\0\\9ab', '>P')", 0, 1},
        {"string.unpack('\\1\\0\\0\\0\\0\\0\\0', '<a')", 0, 1},
        {"string.unpack('abc', 'A5')", 0, 1},
        {"string.unpack('abc', 'bA9b')", 1, 2},
        {"string.unpack('', 'z')", 0, 1},
        {"string.unpack('abc', 'b', 10)", 0, 4},
        {"string.unpack('abc', 'b', -5)", 1, 2},
        {"string.unpack('\\1\\2\\3\\4\\5\\6\\7', 'd')", 0, 1},
    };
    for (const Case& c : cases) {
        const std::string code = std::string("local r = {") + c.call + "}; return #r - 1, r[1]";
        // Run discards the chunk's results, so this proves only that short data raises no error.
        ASSERT_EQ(lua.Run(code), "") << c.call;
        EXPECT_EQ(lua.Get<int>(std::string("select('#', ") + c.call + ") - 1"), c.values) << c.call;
        // The parentheses cut the result list to its first value, the position.
        EXPECT_EQ(lua.Get<int>(std::string("(") + c.call + ")"), c.position) << c.call;
    }
}

TEST_F(LuaPackTest, ManyValuesGrowTheStackOrFailCleanly)
{
    EXPECT_EQ(lua.Run("local s = string.rep('\\1', 5000); assert(select('#', string.unpack(s, 'b5000')) == 5001)"), "");
    // The count must fail as a Lua error that pcall can catch, not overrun the stack.
    EXPECT_NE(lua.Run("string.unpack(string.rep('\\1', 100000), 'b100000')").find("too many results"),
              std::string::npos);
}

TEST_F(LuaPackTest, BadInputRaisesErrors)
{
    EXPECT_NE(lua.Run("string.pack('x', 1)").find("bad format letter 'x'"), std::string::npos);
    EXPECT_NE(lua.Run("string.unpack('a', 'x')").find("bad format letter 'x'"), std::string::npos);
    EXPECT_NE(lua.Run("string.pack('p', string.rep('a', 256))").find("too long"), std::string::npos);
    EXPECT_NE(lua.Run("string.pack('i')"), "");
    EXPECT_NE(lua.Run("string.pack('i', 'x')"), "");
    // 255 is the largest length one byte can hold: 255 characters plus the prefix make 256.
    EXPECT_EQ(lua.Run("assert(#string.pack('p', string.rep('a', 255)) == 256)"), "");
}

} // namespace
