#include "qel/runtime/QELJsonReader.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

using namespace QEL;

namespace
{
class JsonReaderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
	}
	void TearDown() override { lua_close(L); }

	/** Reads text into the global table t (made fresh unless it exists). */
	bool Read(const std::string& text, std::string& error)
	{
		lua_getglobal(L, "t");
		if (!lua_istable(L, -1))
		{
			lua_pop(L, 1);
			lua_newtable(L);
			lua_pushvalue(L, -1);
			lua_setglobal(L, "t");
		}
		const int top = lua_gettop(L);
		const bool ok = ReadJsonIntoTable(L, -1, text, error);
		EXPECT_EQ(top, lua_gettop(L)) << text;
		lua_pop(L, 1);
		return ok;
	}
	bool Check(const std::string& expr)
	{
		const std::string code = "return " + expr;
		if (luaL_dostring(L, code.c_str()) != 0)
			return false;
		const bool v = lua_toboolean(L, -1);
		lua_pop(L, 1);
		return v;
	}
	void Reset() { luaL_dostring(L, "t = nil"); }

	lua_State* L = nullptr;
};

TEST_F(JsonReaderTest, ReadsValuesIntoLuaTables)
{
	struct Case
	{
		std::string json;
		const char* check;
	};
	const Case cases[] = {
		{"[1,null,\"a\",true,false]", "t[1] == 1 and t[2] == nil and t[3] == 'a' and t[4] == true and t[5] == false and t[6] == nil"},
		{"{\"a\":{\"b\":[[],{}]},\"z\":null}", "type(t.a.b[1]) == 'table' and next(t.a.b[2]) == nil and t.z == nil"},
		{"[-0, 0.5, -12.25e2, 1E+2, 9007199254740993, 123456789012345678901234567890, 1e-5]",
			"t[1] == 0 and t[2] == 0.5 and t[3] == -1225 and t[4] == 100 and t[5] == 9007199254740992 and "
			"t[6] == 1.2345678901234568e29 and t[7] == 0.00001"},
		{"[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"\\u00e9\\u20AC\", \"\\ud83d\\ude00\", \"\\udc00\", \"x\\u0000y\"]",
			"t[1] == '\"\\\\/\\b\\f\\n\\r\\t' and t[2] == '\\195\\169\\226\\130\\172' and t[3] == '\\240\\159\\152\\128' "
			"and t[4] == '\\237\\176\\128' and t[5] == 'x\\0y'"},
		// member names keep every byte; numeric-looking names stay strings
		{" {\"a\\u0000b\":1, \"10\":2}\n", "t['a\\0b'] == 1 and t['10'] == 2 and t[10] == nil"},
		// a later member of the same name wins, a null one too, also when one
		// of the names is written with an escape
		{"{\"a\":1,\"a\":2,\"b\":{\"c\":1,\"c\":null}}", "t.a == 2 and t.b.c == nil"},
		{"{\"a\":1,\"\\u0061\":2,\"b\":{\"\\u0063\":1,\"c\":3},\"d\":[{\"x\":1,\"y\":2,\"x\":null}]}",
			"t.a == 2 and t.b.c == 3 and t.d[1].x == nil and t.d[1].y == 2"},
		// escaped strings that come again, among others of nearly the same bytes
		{"[\"a\\nb\",\"a\\nb\",\"a\\nb\",\"a\\nc\",\"a\\nc\",\"\\u0041\\\"\",\"\\u0041\\\"\",\"\\u0041\\\"\",\"x\\\\\",\"x\\\\\","
		 "\"x\\\\\",{\"k\\n\":1},{\"k\\n\":2},{\"k\\t\":3,\"k\\n\":4},\"ab\\nxb\",\"ab\\nxb\",\"ac\\nxb\"]",
			"t[1] == 'a\\nb' and t[2] == t[1] and t[3] == t[1] and t[4] == 'a\\nc' and t[5] == t[4] and "
			"t[6] == 'A\"' and t[8] == t[6] and t[9] == 'x\\\\' and t[11] == t[9] and t[12]['k\\n'] == 1 and "
			"t[13]['k\\n'] == 2 and t[14]['k\\t'] == 3 and t[14]['k\\n'] == 4 and t[16] == 'ab\\nxb' and t[17] == 'ac\\nxb'"},
		{"\xEF\xBB\xBF[7]", "t[1] == 7"},
		{"[[[[[[[[[[\"deep\"]]]]]]]]]]", "t[1][1][1][1][1][1][1][1][1][1] == 'deep'"},
	};
	for (const Case& c : cases)
	{
		Reset();
		std::string error;
		ASSERT_TRUE(Read(c.json, error)) << c.json << ": " << error;
		EXPECT_TRUE(Check(c.check)) << c.json;
	}
}

// Strings are scanned a short run byte by byte and then many bytes a step: an
// escape, the closing quote or a line break at any offset of a short or long
// string is still seen, in names and in values.
TEST_F(JsonReaderTest, StringsWithAnEscapeAtEveryOffset)
{
	struct Piece
	{
		const char* json;
		const char* value;
	};
	const Piece pieces[] = {{"\\\"", "\""}, {"\\\\", "\\"}, {"\\n", "\n"}, {"\\u0041", "A"}, {"\n", "\n"}, {"'", "'"}, {"", ""}};
	for (const Piece& piece : pieces)
		for (int length : {0, 1, 23, 24, 25, 47, 63, 64, 65, 100})
			for (int at = 0; at <= length; ++at)
			{
				const std::string plain((std::size_t)length, 'x');
				const std::string text = plain.substr(0, at) + piece.json + plain.substr(at);
				const std::string value = plain.substr(0, at) + piece.value + plain.substr(at);
				Reset();
				std::string error;
				ASSERT_TRUE(Read("{\"" + text + "\":[\"" + text + "\"]}", error)) << text << ": " << error;
				lua_getglobal(L, "t");
				lua_pushlstring(L, value.data(), value.size());
				lua_rawget(L, -2);
				ASSERT_TRUE(lua_istable(L, -1)) << text;
				lua_rawgeti(L, -1, 1);
				size_t n = 0;
				const char* s = lua_tolstring(L, -1, &n);
				EXPECT_EQ(value, std::string(s ? s : "", n)) << text;
				lua_pop(L, 3);
			}
}

TEST_F(JsonReaderTest, RefusesWhatIsNotJsonAndLeavesTheTableAlone)
{
	const std::string cases[] = {"", "5", "\"s\"", "null", "[1, /* c */ 2]", "{\"a\":", "[1] x", "{} {}", "[1,]",
		"{\"a\":1,}", "{'a':1}", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[+1]", "[1e999]", "[tru]", "[nul]",
		"[\"abc]", "[\"\\x\"]", "[\"\\u12\"]", "[\"\\ud83d\"]", "[\"\\ud83d\\u0041\"]", "{1:2}", "{\"a\" 1}",
		"[1 2]", "[}", "{]", std::string("[1]\0[2]", 7), std::string("[\"a\0\"]", 6)};
	for (const std::string& text : cases)
	{
		ASSERT_EQ(0, luaL_dostring(L, "t = {keep = 'x'}"));
		std::string error;
		EXPECT_FALSE(Read(text, error)) << text;
		EXPECT_FALSE(error.empty()) << text;
		// nothing of what was read before the fault reaches the table
		EXPECT_TRUE(Check("t.keep == 'x' and next(t, 'keep') == nil and next(t) == 'keep'")) << text;
	}
	ASSERT_EQ(0, luaL_dostring(L, "t = {keep = 'x'}"));
	std::string error;
	ASSERT_TRUE(Read("{\"keep\":null,\"a\":1,\"a\":null,\"b\":[]}", error)) << error;
	EXPECT_TRUE(Check("t.keep == 'x' and t.a == nil and type(t.b) == 'table'"));
}

TEST_F(JsonReaderTest, BoundsTheNesting)
{
	std::string error;
	const std::string ok = std::string(MaxJsonNesting, '[') + std::string(MaxJsonNesting, ']');
	EXPECT_TRUE(Read(ok, error)) << error;
	Reset();
	const std::string deep = std::string(MaxJsonNesting + 1, '[') + std::string(MaxJsonNesting + 1, ']');
	EXPECT_FALSE(Read(deep, error));
	EXPECT_NE(std::string::npos, error.find("nesting")) << error;
	// an unclosed deep text fails without growing without bound
	EXPECT_FALSE(Read(std::string(1 << 20, '['), error));
}
// Objects inside objects, each holding its members' names while the inner
// ones are read: far more names held at once than a read keeps at hand, and
// a name repeated at each level (the last value wins).
TEST_F(JsonReaderTest, ReadsObjectsNestedWhileTheirNamesAreHeld)
{
	for (int levels : {2, 8, 40})
	{
		std::string text;
		for (int d = 0; d < levels; ++d)
		{
			text += "{";
			for (int k = 0; k < 12; ++k)
				text += "\"k" + std::to_string(k) + "\":" + std::to_string(d * 100 + k) + ",";
			text += "\"k0\":" + std::to_string(-d) + ",\"in\":";
		}
		text += "[]";
		text += std::string((std::size_t)levels, '}');
		Reset();
		std::string error;
		ASSERT_TRUE(Read(text, error)) << levels << ": " << error;
		const std::string check = "local t, n = t, 0 for d = 0, " + std::to_string(levels - 1) +
			" do if t.k0 ~= -d or t.k11 ~= d * 100 + 11 or t.k5 ~= d * 100 + 5 then return false end "
			"local c = 0 for _ in pairs(t) do c = c + 1 end if c ~= 13 then return false end t = t['in'] end "
			"return type(t) == 'table' and next(t) == nil";
		EXPECT_TRUE(Check("(function() " + check + " end)()")) << levels;
	}
}
} // namespace

namespace
{
// Numbers of 16 to 19 digits are read to the double the others are read to.
TEST_F(JsonReaderTest, LongNumbersReadExactly)
{
	std::string error;
	ASSERT_TRUE(Read("{\"a\":-0.33333333333333331,\"b\":0.30000000000000004,\"c\":9007199254740993.0,\"d\":1234567890.123456789}", error))
		<< error;
	EXPECT_TRUE(Check("t.a == -1/3 and t.b == 0.1 + 0.2 and t.c == 2^53 and t.d == tonumber('1234567890.123456789')"));
}
} // namespace
