/*
 * Checks the JSON and compression functions of the QEL table, mostly by round trips through Lua.
 * Both kinds report failure by a false result rather than a Lua error. FromJson fills a table that
 * the caller supplies, while Compress and Decompress read their options from a table and add the
 * result to it.
 */
#include "ScriptApiTestState.h"

#include <gmock/gmock.h>

using namespace ScriptApiTest;

namespace
{
class JsonCompressionTest : public ScriptTest
{
};

TEST_F(JsonCompressionTest, FromJsonFillsTheGivenTable)
{
	// The table is added to, not cleared: keep survives. A null leaves its place empty without
	// shifting the rest, so 'a' is at index 3.
	ASSERT_EQ("", Run("t = {keep = 'x'}; ok = QEL.FromJson('[1,null,\"a\"]', t)"));
	EXPECT_TRUE(Get<bool>("ok and t[1] == 1 and t[2] == nil and t[3] == 'a' and t.keep == 'x'"));
	ASSERT_EQ("", Run("n = {}; ok = QEL.FromJson('{\"a\":{\"b\":[true]},\"s\":\"\\\\u00e9\",\"z\":null}', n)"));
	EXPECT_TRUE(Get<bool>("ok and n.a.b[1] == true and n.s == '\\195\\169' and n.z == nil"));
	// a member name is a key with every byte, and white space around the value is fine
	ASSERT_EQ("", Run("k = {}; ok = QEL.FromJson(' {\"a\\\\u0000b\":1, \"10\":2}\\n', k)"));
	EXPECT_TRUE(Get<bool>("ok and k['a\\0b'] == 1 and k.a == nil and k['10'] == 2 and k[10] == nil"));
}

TEST_F(JsonCompressionTest, FromJsonRefusesNonContainersCommentsAndEmptyText)
{
	struct Case
	{
		// A std::string because one case holds a zero byte: "[1]", the zero and "[2]" make the
		// seven bytes given as its length.
		std::string text;
		// Whether the parse warning is expected; empty text is refused silently.
		bool logs;
	};
	// JSON as RFC 8259 has it: no comments, nothing after the value
	const Case cases[] = {{"5", true}, {"\"s\"", true}, {"[1, /* c */ 2]", true}, {"", false}, {"{\"a\":", true},
		{"[1] // c", true}, {"[1] /* c */", true}, {"[1] x", true}, {"{} {}", true}, {std::string("[1]\0[2]", 7), true},
		{"[1,]", true}, {"{'a':1}", true}};
	for (const Case& c : cases)
	{
		LogCapture log;
		// The function is called through the C API so that the text needs no quoting and keeps its
		// zero byte. After the call the stack holds the result above the QEL table, hence the pop
		// of two.
		lua_getglobal(L, "QEL");
		lua_getfield(L, -1, "FromJson");
		lua_pushlstring(L, c.text.data(), c.text.size());
		lua_newtable(L);
		ASSERT_EQ(0, lua_pcall(L, 2, 1, 0)) << c.text;
		EXPECT_FALSE(lua_toboolean(L, -1)) << c.text;
		lua_pop(L, 2);
		EXPECT_EQ(c.logs, log.Contains("warning: QEL.FromJson cannot parse input string.")) << c.text;
	}
}

TEST_F(JsonCompressionTest, ToJsonWritesValuesAndEmptyTables)
{
	// An empty table could be a list or an object; it is written as an object unless the second
	// argument is true.
	EXPECT_EQ("{}", Get<std::string>("QEL.ToJson({})"));
	EXPECT_EQ("[]", Get<std::string>("QEL.ToJson({}, true)"));
	EXPECT_EQ("", Get<std::string>("QEL.ToJson(print)"));
	// a list with named keys beside it is an array; a hole ends it
	EXPECT_EQ("[1,2]", Get<std::string>("QEL.ToJson({1, 2, x = 1})"));
	// t has 1 at index 1 and 3 at index 3, so the array stops before the hole.
	EXPECT_EQ("{\"list\":[1]}", Get<std::string>("QEL.ToJson({list = (function() local t = {1}; t[3] = 3; return t end)()})"));
	ASSERT_EQ("", Run("back = {}; QEL.FromJson(QEL.ToJson({a = {1, 2, 'x'}, b = true, c = 'q\"'}), back)"));
	EXPECT_TRUE(Get<bool>("back.a[1] == 1 and back.a[3] == 'x' and back.b == true and back.c == 'q\"'"));
}

TEST_F(JsonCompressionTest, CompressionRoundTripsInEveryFormat)
{
	struct Case
	{
		const char* setup;
		const char* header; // Lua test of the first bytes of the result
	};
	// 0x78 starts a usual zlib stream and 0x1f 0x8b a gzip one. Negative windowBits mean raw
	// deflate without a header, so Decompress must be given the same setting.
	const Case cases[] = {
		{"method = 'zlib'", "r:byte(1) == 0x78"},
		{"method = 'gzip'", "r:byte(1) == 0x1f and r:byte(2) == 0x8b"},
		{"method = 'zlib', windowBits = -15", "r:byte(1) ~= 0x78"},
		{"method = 'gzip', level = 9", "r:byte(1) == 0x1f"},
	};
	for (const Case& c : cases)
	{
		// The data is 4003 bytes with a zero in each repeat, which would expose any cut at a zero
		// byte, and repetitive enough that the result must be smaller.
		const std::string code = std::string("data = string.rep('abc\\0', 1000) .. 'end'; c = {") + c.setup +
			", content = data}; okc = QEL.Compress(c); r = c.result; d = {" + c.setup +
			", content = r}; okd = QEL.Decompress(d)";
		ASSERT_EQ("", Run(code)) << c.setup;
		EXPECT_TRUE(Get<bool>("okc and okd and #r < #data")) << c.setup;
		EXPECT_TRUE(Get<bool>(c.header)) << c.setup;
		EXPECT_TRUE(Get<bool>("d.result == data")) << c.setup;
	}
}

TEST_F(JsonCompressionTest, CompressionRefusesBadInput)
{
	EXPECT_FALSE(Get<bool>("QEL.Compress({method = 'zlib', content = ''})"));
	EXPECT_FALSE(Get<bool>("QEL.Compress({method = 'deflate', content = 'abc'})"));
	EXPECT_FALSE(Get<bool>("QEL.Compress({method = 'zlib', content = 5})"));
	EXPECT_FALSE(Get<bool>("QEL.Compress('zlib')"));
	LogCapture log;
	// sub(1, -6) drops the last five bytes, so the stream ends too early. The failed call must
	// leave the earlier result in place.
	ASSERT_EQ("", Run("c = {method = 'zlib', content = string.rep('x', 100)}; QEL.Compress(c)"
					  "d = {method = 'zlib', content = c.result:sub(1, -6), result = 'old'}; ok = QEL.Decompress(d)"));
	EXPECT_TRUE(Get<bool>("ok == false and d.result == 'old'"));
	EXPECT_TRUE(log.Contains("an error occurred that was not EOF"));
	EXPECT_FALSE(Get<bool>("QEL.Decompress({method = 'zlib', content = ''})"));
}
} // namespace
