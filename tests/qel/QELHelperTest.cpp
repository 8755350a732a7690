/*
 * Pins the exact text QELHelper writes for Lua values and native tables, and what its readers
 * accept and build from such text. The Lua tests share a fixture that opens a new state for each
 * test, pushes the value of an expression and hands its stack slot to a writer. Round trips then
 * read the text back through Lua and through the reader and compare the two. The userdata writer
 * and the switch for direct slot reads are not tied to a Lua state, so the tests that change them
 * set them back at their end.
 */
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELLex.h"
#include "qel/runtime/QELLuaSlots.h"

#include "LogCapture.h"
#include "util/StringBuilder.h"
#include "util/StringHelper.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

using namespace QEL;

namespace
{
class LuaFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
	}
	void TearDown() override { lua_close(L); }

	/** Runs "return <expr>" and leaves the value on the stack. */
	void Push(const std::string& expr)
	{
		const std::string code = "return " + expr;
		// The assertion ends only this helper, not the test that called it. The expression must
		// therefore be valid: on an error the message stays on the stack in place of the value,
		// and the caller carries on with it.
		ASSERT_EQ(0, luaL_dostring(L, code.c_str())) << lua_tostring(L, -1);
	}
	// Writes the value from byte 0 of an empty string and pops it again, so calls leave the stack
	// level. A null name gives the bare value, while "msg" puts "msg=" in front of it.
	std::string Write(const std::string& expr, bool sort = false, const char* name = nullptr)
	{
		Push(expr);
		std::string out;
		EXPECT_TRUE(QELHelper::SerializeToSCode(name, L, -1, out, 0, nullptr, sort)) << expr;
		lua_pop(L, 1);
		return out;
	}
	// Ignores the serializer's result, unlike Write, so callers judge the text alone. With
	// emptyAsArray a table that yields no entries becomes [] instead of {}.
	std::string Json(const std::string& expr, bool emptyAsArray = false)
	{
		Push(expr);
		std::string out;
		QELHelper::SerializeToJson(L, -1, out, 0, nullptr, emptyAsArray);
		lua_pop(L, 1);
		return out;
	}
	lua_State* L = nullptr;
};

struct WriteCase
{
	const char* expr;
	const char* text;
};

// WithParamInterface adds only the parameter. LuaFixture is already a gtest Test, and
// TestWithParam would bring in a second Test base.
class SCodeWriterTest : public LuaFixture, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(SCodeWriterTest, WritesExactText)
{
	EXPECT_EQ(GetParam().text, Write(GetParam().expr));
}

// -0.0 equals the whole number 0 and loses its sign, while -0.000001 goes through the decimal form
// and keeps it as -0. In {1,print,3} the function is dropped, which leaves a hole at 2, so the 3
// needs its key written out.
INSTANTIATE_TEST_SUITE_P(Values, SCodeWriterTest,
	::testing::Values(
		// numbers: integers whole, else at most five decimals, half away from zero, no exponent
		WriteCase{"100", "100"}, WriteCase{"-7", "-7"}, WriteCase{"0.1", "0.1"}, WriteCase{"1/3", "0.33333"},
		WriteCase{"123.4567899", "123.45679"}, WriteCase{"1e-7", "0"}, WriteCase{"2.5", "2.5"},
		WriteCase{"-0.25", "-0.25"}, WriteCase{"0.9999995", "1"}, WriteCase{"9.999995", "10"},
		WriteCase{"-0.000001", "-0"}, WriteCase{"1e15", "1000000000000000"}, WriteCase{"-0.0", "0"},
		WriteCase{"0/0", "0"}, WriteCase{"1/0", "0"}, WriteCase{"0.000005", "0.00001"},
		WriteCase{"-0.000005", "-0.00001"},
		// values inside a table take the same forms
		WriteCase{"{999999999999999,-999999999999999,-1e15,2^53,-0.0,-3,0.5,'s',false}",
			"{999999999999999,-999999999999999,-1000000000000000,9007199254740992,0,-3,0.5,\"s\",false,}"},
		// strings: NUL, line breaks, quote and backslash escaped; other bytes as they are
		WriteCase{"'a\\0b'", "\"a\\000b\""}, WriteCase{"'l\\nr\\r'", "\"l\\nr\\r\""},
		WriteCase{"'q\"\\\\'", "\"q\\\"\\\\\""}, WriteCase{"'\\1\\t\\127\\128'", "\"\1\t\177\200\""},
		WriteCase{"true", "true"}, WriteCase{"false", "false"},
		// key forms
		WriteCase{"{1,2,x=true}", "{1,2,x=true,}"}, WriteCase{"{['end']=1}", "{[\"end\"]=1,}"},
		WriteCase{"{['goto']=1}", "{[\"goto\"]=1,}"}, WriteCase{"{['a b']=1}", "{[\"a b\"]=1,}"},
		WriteCase{"{_a1=1}", "{_a1=1,}"}, WriteCase{"{['1a']=1}", "{[\"1a\"]=1,}"},
		WriteCase{"{['']=1}", "{[\"\"]=1,}"}, WriteCase{"{[1.5]=1}", "{[1.5]=1,}"},
		WriteCase{"{[0]=1}", "{[0]=1,}"}, WriteCase{"{[-2]=1}", "{[-2]=1,}"}, WriteCase{"{[3]=3}", "{[3]=3,}"},
		WriteCase{"{['a\\0b']=1}", "{[\"a\\000b\"]=1,}"},
		// what cannot be written is left out
		WriteCase{"{f=print}", "{}"}, WriteCase{"{1,print,3}", "{1,[3]=3,}"},
		WriteCase{"{{}}", "{{},}"}));

// The written text is read by peers and kept in files, so every byte is fixed:
// this table pins the text of each value kind and each writer path, through
// both buffer kinds and with a name after kept bytes. Unsorted cases keep at
// most one string key in a hash part: LuaJIT seeds string hashes per state,
// so the order of several string keys differs between states.
TEST_F(LuaFixture, WrittenTextIsPinned)
{
	// One expression with its exact text. The name prefix is not part of the text; the loop below
	// adds it for the second write.
	struct Case
	{
		// Sorted output puts string keys first in byte order, then number keys ascending. A key
		// such as 1.5 between 1 and 2 does not end the run of bare values:
		// {3,2,1,nil,5,[1.5]=1,s='x'} gives s, 3, [1.5]=1, then 2 and 1 still without keys, then
		// [5]=5.
		bool sort;
		// Held in a raw string, so that escapes such as \0 or \n are resolved by Lua and not by
		// the C++ compiler.
		const char* expr;
		// Decimals show the double that is really stored: near 1e13 neighbouring doubles lie 1/512
		// apart, so 1e13+0.123456 is held as 63/512 above 1e13 and written as .12305. 1e20 still
		// comes out in plain digits and 1e21 as 1e+21.
		const char* text;
	};
	// Values go without a key only while the keys run 1, 2, 3 without a gap; after a hole each one
	// carries its key. A table is left out only where it lies inside itself. In the self-referring
	// case the first entry of a is t, which is still being written, so the 2 behind it becomes
	// [2]=2 and b ends up empty. The table u is merely used three times and is written three
	// times.
	const Case cases[] = {
		{false, R"q({})q",
			"{}"},
		{false, R"q({1,2,3})q",
			"{1,2,3,}"},
		{true, R"q({a={b={c={1,{}},d='x'}},e={}})q",
			"{a={b={c={1,{},},d=\"x\",},},e={},}"},
		{false, R"q({1,nil,3})q",
			"{1,[3]=3,}"},
		{false, R"q({nil,2,3})q",
			"{[2]=2,[3]=3,}"},
		{false, R"q({1,2,nil,4,nil,nil,7})q",
			"{1,2,[4]=4,[7]=7,}"},
		{false, R"q({[1]=1,[2]=2,[4]=4})q",
			"{1,2,[4]=4,}"},
		{false, R"q({[2]=2,[1]=1,[3]=3})q",
			"{1,2,3,}"},
		{false, R"q({1,2,x={3}})q",
			"{1,2,x={3,},}"},
		{false, R"q({1,2,[3]=3,[5]=5})q",
			"{1,2,3,[5]=5,}"},
		{false, R"q({[1.5]=1,[-0.5]=2,[2^53]=3,[2^63]=4,[1e300]=5,[-1e300]=6,[1/0]=7,[-1/0]=8,[1e-300]=9})q",
			"{[9007199254740992]=3,[1.5]=1,[9223372036854775808]=4,[0]=7,[1e+300]=5,[-0.5]=2,[0]=8,[-1e+300]=6,[0]=9,}"},
		{true, R"q({['and']=1,['nil']=2,['true']=3,['goto']=4,['while']=5,['return']=6,['function']=7,['local']=8,['until']=9})q",
			"{[\"and\"]=1,[\"function\"]=7,[\"goto\"]=4,[\"local\"]=8,[\"nil\"]=2,[\"return\"]=6,[\"true\"]=3,[\"until\"]=9,[\"while\"]=5,}"},
		{true, R"q({['a-b']=1,['9']=2,['a.b']=3,['\xc3\xa9']=4,['q"k']=5,['b\\s']=6,['n\nl']=7,['_']=8,['A_z9']=9,['\t']=10})q",
			"{[\"\011\"]=10,[\"9\"]=2,A_z9=9,_=8,[\"a-b\"]=1,[\"a.b\"]=3,[\"b\\\\s\"]=6,[\"n\\nl\"]=7,[\"q\\\"k\"]=5,[\"\303\251\"]=4,}"},
		{false, R"q('\0\1\2\3\4\5\6\7\8\9\10\11\12\13\14\15\16\17\18\19\20\21\22\23\24\25\26\27\28\29\30\31\127')q",
			"\"\\000\001\002\003\004\005\006\007\010\011\\n\013\014\\r\016\017\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\177\""},
		{false, R"q('"\\"\\\\""')q",
			"\"\\\"\\\\\\\"\\\\\\\\\\\"\\\"\""},
		{false, R"q('\128\129\200\255 plain ascii ~!@#$%^&*()_+{}[]|:;<>,.?/`')q",
			"\"\200\201\310\377 plain ascii ~!@#$%^&*()_+{}[]|:;<>,.?/`\""},
		{true, R"q({s='',t='""',u='\\',v='\0',w='a\0',x='\0a',y='\n\r\n\r',z=string.rep('ab"', 40)})q",
			"{s=\"\",t=\"\\\"\\\"\",u=\"\\\\\",v=\"\\000\",w=\"a\\000\",x=\"\\000a\",y=\"\\n\\r\\n\\r\",z=\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"ab\\\"\",}"},
		{false, R"q({0,1,-1,9,10,99,100,12345,-12345,2147483647,-2147483648,4294967296,-4294967296})q",
			"{0,1,-1,9,10,99,100,12345,-12345,2147483647,-2147483648,4294967296,-4294967296,}"},
		{false, R"q({999999999999999,1e15,-1e15,1e15+1,1e16,2^53,2^53+2,-2^53-2,2^60,2^62+2^61,2^63,-2^63,2^64,-2^64})q",
			"{999999999999999,1000000000000000,-1000000000000000,1000000000000001,10000000000000000,9007199254740992,9007199254740994,-9007199254740994,1152921504606846976,6917529027641081856,9223372036854775808,-9223372036854775808,18446744073709551616,-18446744073709551616,}"},
		{false, R"q({1e17,1e18,9.2233720368547758e18,1e19,1e20,1e21,-1e21,1e22,123456789012345678901234567890,1e100,1e300,-1e300,1.7976931348623157e308})q",
			"{100000000000000000,1000000000000000000,9223372036854775808,10000000000000000000,100000000000000000000,1e+21,-1e+21,1e+22,1.2345678901234568e+29,1e+100,1e+300,-1e+300,1.7976931348623157e+308,}"},
		{false, R"q({1e-300,-1e-300,4.9e-324,1e-5,1e-6,5e-6,4.9e-6,5.1e-6,-5e-6,1e-7,-1e-7,0.00001,0.000015,0.000025})q",
			"{0,0,0,0.00001,0,0.00001,0,0.00001,-0.00001,0,0,0.00001,0.00002,0.00003,}"},
		{false, R"q({0.5,-0.5,0.1,0.2,0.3,1/3,-1/3,2/3,0.125,0.0625,3.14159265358979,-2.718281828459045,123.456,99.999995,99.999994})q",
			"{0.5,-0.5,0.1,0.2,0.3,0.33333,-0.33333,0.66667,0.125,0.0625,3.14159,-2.71828,123.456,100,99.99999,}"},
		{false, R"q({1e15+0.5,-1e15-0.5,4503599627370495.5,-4503599627370495.5,2^52+0.5,1e14+0.25,1e13+0.123456,123456789.123456,-987654321.987654,1e10/3})q",
			"{1000000000000000.5,-1000000000000000.5,4503599627370495.5,-4503599627370495.5,4503599627370496,100000000000000.25,10000000000000.12305,123456789.12346,-987654321.98765,3333333333.33333,}"},
		{false, R"q({-0.0,0/0,-(0/0),1/0,-1/0,{-0.0},{[1]=-0.0}})q",
			"{0,0,0,0,0,{0,},{0,},}"},
		{true, R"q({true,false,t=true,f=false})q",
			"{f=false,t=true,true,false,}"},
		{true, R"q({f=print,co=coroutine.create(print),u=io.stdout,1,2})q",
			"{u=\"\",1,2,}"},
		{false, R"q({1,print,3,4})q",
			"{1,[3]=3,[4]=4,}"},
		{false, R"q({print,2,3})q",
			"{[2]=2,[3]=3,}"},
		{false, R"q({1,2,{x=print},4})q",
			"{1,2,{},4,}"},
		{true, R"q({a={1,2,3},b={x=1,y={z=2}},c={{},{{}},{{{}}}}})q",
			"{a={1,2,3,},b={x=1,y={z=2,},},c={{},{{},},{{{},},},},}"},
		{false, R"q(12345)q",
			"12345"},
		{false, R"q(-0.75)q",
			"-0.75"},
		{false, R"q(1e300)q",
			"1e+300"},
		{false, R"q('str')q",
			"\"str\""},
		{false, R"q(true)q",
			"true"},
		{false, R"q(false)q",
			"false"},
		{false, R"q(io.stdout)q",
			"\"\""},
		{true, R"q({b=1,a=2,c={z=1,y={2,1},x=3},[10]=1,[2]=2,[1]=1,[-1]=0,[0.5]=0,['end']=1,['a b']=2,B=3})q",
			"{B=3,a=2,[\"a b\"]=2,b=1,c={x=3,y={2,1,},z=1,},[\"end\"]=1,[-1]=0,[0.5]=0,1,2,[10]=1,}"},
		{true, R"q({3,2,1,nil,5,[1.5]=1,s='x'})q",
			"{s=\"x\",3,[1.5]=1,2,1,[5]=5,}"},
		{true, R"q({['b']=1,['ab']=2,['a']=3,['']=4,['a\0']=5,['\0']=6})q",
			"{[\"\"]=4,[\"\\000\"]=6,a=3,[\"a\\000\"]=5,ab=2,b=1,}"},
		{false, R"q((function() local t = {1} t.a = {t, 2, b = {t}} t[2] = t return t end)())q",
			"{1,a={[2]=2,b={},},}"},
		{true, R"q((function() local t = {1} t.a = {t, 2, b = {t}} t[2] = t return t end)())q",
			"{a={b={},[2]=2,},1,}"},
		{false, R"q((function() local u = {x = 1} return {u, u, k = u} end)())q",
			"{{x=1,},{x=1,},k={x=1,},}"},
	};
	for (const Case& c : cases)
	{
		Push(c.expr);
		// The writer pushes keys and values while it walks a table and must take them all off
		// again, so the height is compared after both writes.
		const int top = lua_gettop(L);
		std::string plain;
		EXPECT_TRUE(QELHelper::SerializeToSCode(nullptr, L, -1, plain, 0, nullptr, c.sort)) << c.expr;
		EXPECT_EQ(c.text, plain) << c.expr;
		KelmEngine::StringBuilder named("keep");
		// Position 4 is the length of "keep": the writer retains that many bytes and puts the name
		// and value after them.
		EXPECT_TRUE(QELHelper::SerializeToSCode("msg", L, -1, named, 4, nullptr, c.sort)) << c.expr;
		EXPECT_EQ("keepmsg=" + std::string(c.text), named.ToString()) << c.expr;
		EXPECT_EQ(top, lua_gettop(L)) << c.expr;
		lua_pop(L, 1);
	}
}

namespace
{
/** Writes io.stdout as <out>, refuses io.stderr and does not know other userdata. */
int TestUserdataWriter(lua_State* L, int index, std::string& out)
{
	lua_getglobal(L, "io");
	// Three pushes come before the comparison, so index has to be an absolute stack index; a
	// relative one would point at another slot by then. After them -2 is stdout and -1 is stderr.
	lua_getfield(L, -1, "stdout");
	lua_getfield(L, -2, "stderr");
	const int result = lua_rawequal(L, index, -2) ? 1 : lua_rawequal(L, index, -1) ? -1 : 0;
	lua_pop(L, 3);
	// The text is set only for a positive result. 1 means written, -1 refused and 0 unknown, and
	// the caller treats the last two differently.
	if (result > 0)
		out = "<out>";
	return result;
}
} // namespace

TEST_F(LuaFixture, UserdataWrittenByRegisteredWriter)
{
	QELHelper::SetUserdataMessageWriter(&TestUserdataWriter);
	// The refused stderr is left out like a function, which leaves a hole at 2, so the next value
	// needs the key [3]. The unknown newproxy value falls back to an empty string instead.
	EXPECT_EQ("{1,[3]=\"\",a=<out>,}", Write("{1,io.stderr,newproxy(),a=io.stdout}"));
	EXPECT_EQ("<out>", Write("io.stdout"));
	Push("io.stderr");
	std::string out = "k";
	// A refusal at the top level fails the whole write, and the buffer must be back at its first
	// byte without any trace of the name.
	EXPECT_FALSE(QELHelper::SerializeToSCode("msg", L, -1, out, 1));
	EXPECT_EQ("k", out);
	lua_pop(L, 1);
	// The registration would otherwise outlast this test and change the userdata text that later
	// tests expect.
	QELHelper::SetUserdataMessageWriter(nullptr);
}

// Long text: values and keys of thousands of bytes, and left-out pairs whose
// key was already long written, must come out whole and cut cleanly.
TEST_F(LuaFixture, LongTextWrittenWholeAndCutCleanly)
{
	const std::string expr = "{string.rep('a', 3000), string.rep('b\"', 1500), {[string.rep('k', 5000)] = print}, "
							 "{[string.rep('j', 100)] = print, 7}, string.rep('c', 5000), print, 9, "
							 "string.rep('\\0\\n\\r\\\\\"x', 60)}";
	std::string quotes;
	for (int i = 0; i < 1500; ++i)
		quotes += "b\\\"";
	std::string escapes;
	for (int i = 0; i < 60; ++i)
		escapes += "\\000\\n\\r\\\\\\\"x";
	// The two tables whose long key belongs to a function come out as {} and {7,}, so text already
	// produced for the key has to be taken back. The function at index 6 makes the 9 and the last
	// string carry the keys [7] and [8].
	const std::string text = "{\"" + std::string(3000, 'a') + "\",\"" + quotes + "\",{},{7,},\"" +
		std::string(5000, 'c') + "\",[7]=9,[8]=\"" + escapes + "\",}";
	EXPECT_EQ(text, Write(expr));
	Push(expr);
	KelmEngine::StringBuilder named("keep");
	EXPECT_TRUE(QELHelper::SerializeToSCode("msg", L, -1, named, 4));
	EXPECT_EQ("keepmsg=" + text, named.ToString());
	lua_pop(L, 1);
}

// Every reserved word (and goto) as a key is bracketed; names that only come
// close to one stay bare.
TEST_F(LuaFixture, ReservedWordKeysBracketedNearMissesBare)
{
	const char* reserved[] = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
		"in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
	for (const char* w : reserved)
	{
		// goto may be missing from IsReservedWord, yet the writer has to bracket it all the same.
		EXPECT_TRUE(IsReservedWord(w) || std::string(w) == "goto") << w;
		EXPECT_EQ("{[\"" + std::string(w) + "\"]=1,}", Write("{['" + std::string(w) + "']=1}")) << w;
	}
	// Holds words cut short, words with a letter too many, other letter cases and names that begin
	// like no reserved word, so a check by first letters or length alone would be caught.
	const char* bare[] = {"an", "andd", "breaks", "d", "doo", "els", "elseiff", "ends", "fals", "fo", "func", "got",
		"gotos", "i", "ifs", "inn", "locals", "ni", "nott", "o", "orr", "repeats", "retur", "the", "truee", "unti",
		"whiles", "And", "IF", "zz", "abcdefghi"};
	for (const char* w : bare)
		EXPECT_EQ("{" + std::string(w) + "=1,}", Write("{" + std::string(w) + "=1}")) << w;
}

TEST_F(LuaFixture, NilOrFunctionLeavesBufferAtPosition)
{
	std::string out = "keep";
	lua_pushnil(L);
	EXPECT_FALSE(QELHelper::SerializeToSCode("msg", L, -1, out, 4));
	EXPECT_EQ("keep", out);
	lua_pushcfunction(L, luaopen_base);
	// A failed write still cuts the buffer to the position it was given: with 2, "keep" shrinks to
	// "ke", whereas position 4 above kept the whole word.
	EXPECT_FALSE(QELHelper::SerializeToSCode("msg", L, -1, out, 2));
	EXPECT_EQ("ke", out);
	lua_pop(L, 2);
	EXPECT_EQ("msg={a=1,}", Write("{a=1}", false, "msg"));
}

TEST_F(LuaFixture, CyclesLeftOutRepeatsWritten)
{
	ASSERT_EQ(0, luaL_dostring(L, "t={1}; t.self=t; u={x=1}; v={u,u}"));
	EXPECT_EQ("{1,}", Write("t"));
	EXPECT_EQ("{{x=1,},{x=1,},}", Write("v"));
}

TEST_F(LuaFixture, SortedOrder)
{
	// After 10 and 20 the next bare value would belong to key 3, so key 10 is written out. Sorting
	// also reaches into nested tables, as the next case shows.
	EXPECT_EQ("{x=true,10,20,[10]=5,}", Write("{10,20,x=true,[10]=5}", true));
	EXPECT_EQ("{a=1,b={c=1,d=2,},}", Write("{b={d=2,c=1},a=1}", true));
}

TEST_F(LuaFixture, WriterNestingLimitIs200)
{
	// nest(n) returns the outermost of n tables, each holding the next at index 1.
	ASSERT_EQ(0, luaL_dostring(L, "function nest(n) local t = {} local r = t for i=2,n do local c = {} t[1] = c t = c end return r end"));
	const std::string ok = Write("nest(200)");
	// The innermost table is empty and closes with a plain brace. Each of the 199 around it has
	// one entry, so it closes with a comma and a brace.
	std::string expected = std::string(200, '{') + "}";
	for (int i = 0; i < 199; ++i)
		expected += ",}";
	EXPECT_EQ(expected, ok);
	// The reader has to accept the deepest text the writer can produce, so the two limits must
	// change together.
	EXPECT_TRUE(QELHelper::IsPureData(ok.c_str(), (int)ok.size()));
	// the table at depth 201 is left out, so the text still reads back
	const std::string deep = Write("nest(201)");
	EXPECT_EQ(ok, deep);
}

TEST_F(LuaFixture, StringBuilderBufferMatchesString)
{
	Push("{1,'a\\0',x={y=2.5}}");
	std::string s;
	KelmEngine::StringBuilder b;
	ASSERT_TRUE(QELHelper::SerializeToSCode("msg", L, -1, s));
	ASSERT_TRUE(QELHelper::SerializeToSCode("msg", L, -1, b));
	EXPECT_EQ(s, b.ToString());
	lua_pop(L, 1);
}

// The writer reads each key and value from its stack slot where the check of
// the VM's layout allowed it (it does with the LuaJIT the engine links), and
// through the API otherwise: both give the same text, byte for byte, for
// generated tables of every key and value kind, nested, with shared and
// cyclic tables, userdata with and without a writer, in both orders and both
// buffer kinds.
TEST_F(LuaFixture, SlotReadsWriteWhatTheApiReadsWrite)
{
	// Without this check both passes below could go through the API, and their agreement would
	// prove nothing.
	ASSERT_TRUE(LuaSlots::DirectReadsUsable());
	// Builds a random value that depends only on the seed. Below depth 3 the draw is limited to
	// the first six kinds, which hold no tables, and that ends the recursion. The test key == key
	// drops NaN, which Lua does not accept as a table key. Setting a random index to nil makes
	// holes in the list part, t.self makes a cycle, and the shared table can turn up in several
	// places without being one.
	ASSERT_EQ(0, luaL_dostring(L, R"(
		local r
		local words = {'a', 'end', 'goto', 'x1', '_', 'with space', '1a', '', 'a\0b', 'q"\\',
			'line\nbreak', 'name', string.rep('k', 17), string.rep('z', 300)}
		local function number()
			local k = r(9)
			if k == 1 then return r(-1000, 1000) end
			if k == 2 then return r() * 1e6 - 5e5 end
			if k == 3 then return ({0/0, 1/0, -1/0, -0.0, 2^53, 1e300, 1e-300, 0.5})[r(8)] end
			return r(1, 12)
		end
		local function value(depth, shared)
			local k = r(depth > 3 and 6 or 9)
			if k == 1 then return number() end
			if k == 2 then return words[r(#words)] end
			if k == 3 then return r(2) == 1 end
			if k == 4 then return ({print, io.stdout, newproxy(), coroutine.create(print)})[r(4)] end
			if k == 5 then return string.rep('v\r', r(0, 200)) end
			if k == 6 then return number() end
			if k == 7 then return shared end
			local t = {}
			for i = 1, r(0, 8) do t[i] = value(depth + 1, shared) end
			for _ = 1, r(0, 8) do
				local kk = r(4)
				local key = kk == 1 and words[r(#words)] or kk == 2 and number() or kk == 3 and (r(2) == 1) or {}
				if key == key then t[key] = value(depth + 1, shared) end
			end
			if r(6) == 1 then t[r(1, 10)] = nil end
			if r(10) == 1 then t.self = t end
			return t
		end
		function generate(seed)
			math.randomseed(seed)
			r = math.random
			local shared = {1, 'shared', s = true}
			return value(0, shared)
		end)")) << lua_tostring(L, -1);
	// the text of the table on top, read one way
	auto write = [&](int seed, bool sort, bool direct) {
		// The switch is set on each call, so no call depends on the mode the previous one left
		// behind.
		LuaSlots::AllowDirectReads(direct);
		std::string text;
		KelmEngine::StringBuilder built("kept");
		const bool written = QELHelper::SerializeToSCode("msg", L, -1, text, 0, nullptr, sort);
		EXPECT_EQ(written, QELHelper::SerializeToSCode(nullptr, L, -1, built, 4, nullptr, sort));
		// Both cuts remove four bytes, "msg=" from the string and "kept" from the builder, leaving
		// just the value. After a failed write the builder must hold nothing behind "kept".
		EXPECT_EQ(written ? text.substr(4) : std::string(), built.ToString().substr(4)) << "seed " << seed;
		// A marker stands for failure, so that a failed write in one mode cannot match an empty
		// text in the other.
		return written ? text : "<not written>";
	};
	for (bool withWriter : {false, true})
	{
		QELHelper::SetUserdataMessageWriter(withWriter ? &TestUserdataWriter : nullptr);
		for (int seed = 1; seed <= 300; ++seed)
		{
			lua_getglobal(L, "generate");
			lua_pushinteger(L, seed);
			ASSERT_EQ(0, lua_pcall(L, 1, 1, 0)) << lua_tostring(L, -1);
			// The table stays on the stack for all four passes. Unsorted output follows Lua's own
			// traversal, so the two modes can be compared only on the very same table.
			for (bool sort : {false, true})
			{
				const std::string api = write(seed, sort, false);
				EXPECT_EQ(api, write(seed, sort, true)) << "seed " << seed << (sort ? ", sorted" : "");
			}
			lua_pop(L, 1);
		}
	}
	QELHelper::SetUserdataMessageWriter(nullptr);
	// Direct reads are switched on again for the tests that follow, and the next line confirms
	// that they are in use.
	LuaSlots::AllowDirectReads(true);
	EXPECT_TRUE(LuaSlots::DirectReadsUsable());
}

// Number text: integers below 1e15 whole, everything else exactly as
// StringHelper::fast_dtoa writes it with five decimals. The sweep walks the
// rounding edges of the sixth decimal, both signs, the boundary where the
// scaled value leaves 2^53, and random magnitudes from 1e-9 to 1e17.
TEST(QELNumberTextTest, MatchesWholeDigitsAndFixedPointText)
{
	auto expected = [](double v) {
		// The range check comes first because casting a double that int64_t cannot hold is
		// undefined. NaN fails both comparisons and never reaches the cast. -0.0 passes and
		// becomes "0", since an integer zero has no sign.
		if (v > -1e15 && v < 1e15 && (double)(int64_t)v == v)
			return std::to_string((int64_t)v);
		char tmp[40];
		const int n = KelmEngine::StringHelper::fast_dtoa(v, tmp, 40, 5, 10);
		// A result without any characters stands for "0".
		return n > 0 ? std::string(tmp, (std::size_t)n) : std::string("0");
	};
	auto check = [&](double v) {
		std::string out;
		QELHelper::AppendNumber(out, v);
		// A fatal assertion leaves only this lambda, so the sweep goes on after a mismatch. The
		// value is shown in hex because neighbouring doubles could look the same in decimal.
		ASSERT_EQ(expected(v), out) << std::hexfloat << v;
	};
	// 5e-6 is half a unit of the fifth decimal, so added to a multiple of 0.00001 it lands on a
	// rounding edge. The values beside it fall just short of the edge or just past it.
	const double nudges[] = {0, 5e-6, -5e-6, 4.999999e-6, 5.000001e-6, 1e-7, -1e-7, 0.5, 0.25, 1.0 / 3};
	// The step of 7 gives 85715 values of i; with ten nudges and three forms that is about 2.5
	// million checks.
	for (int i = -300000; i <= 300000; i += 7)
		for (double d : nudges)
		{
			check(i / 100000.0 + d);
			check(i / 7.0 + d);
			check(i * 0.25 + d);
		}
	// 9007199254.740992 times a million is 2^53, beyond which a double no longer holds every whole
	// number. 1e15 - 0.5 sits right below the limit for whole digits.
	const double edges[] = {9007199254.740992, 9007199254.5, 9007199253.99999, 1e10 + 0.5, 4503599627.3704955,
		0.000005, 0.0000049999999, 0.0000150000001, 99999.999995, 999999.9999949, 1e14 + 0.5, 1e15 - 0.5, 0.1, 0.7};
	// Each edge is also tried one representable double to either side, where a rounding mistake
	// would show first.
	for (double e : edges)
		for (double v : {e, -e, std::nextafter(e, 0.0), std::nextafter(e, 1e300), -std::nextafter(e, 0.0)})
			check(v);
	// The fixed seed repeats the same values on each run, so a failure can be reproduced.
	std::mt19937_64 rng(20261218);
	std::uniform_real_distribution<double> exponent(-9, 17);
	for (int i = 0; i < 200000; ++i)
	{
		const double v = std::pow(10.0, exponent(rng)) * ((rng() & 1) ? -1 : 1);
		check(v);
		// Rounds to five decimals, adds half a unit and steps one double towards zero. For
		// 1.23456789 that is 1.23457, then 1.234575, then the double just below it, right beside
		// the edge.
		check(std::nextafter(std::round(v * 1e5) / 1e5 + 5e-6, 0.0));
	}
}

/** Writes a value, then reads it back through Lua itself and through the
 * non-executing reader, and writes both again (sorted) to compare. */
class RoundTripTest : public LuaFixture, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(RoundTripTest, ReadsBackWhatWasWritten)
{
	// Written sorted, because a table rebuilt from text may be traversed in another order than the
	// original, and the texts are compared as a whole.
	const std::string written = Write(GetParam(), true, "msg");
	// Has to hold before going on, since the text is run as Lua code right after this.
	ASSERT_TRUE(QELParser::IsMsgData(written.c_str(), (int)written.size())) << written;
	// through Lua
	ASSERT_EQ(0, luaL_dostring(L, written.c_str()));
	lua_getglobal(L, "msg");
	std::string viaLua;
	QELHelper::SerializeToSCode("msg", L, -1, viaLua, 0, nullptr, true);
	lua_pop(L, 1);
	// through the reader
	lua_pushnil(L);
	// Clears the value the Lua run left behind; otherwise a reader that stored nothing would still
	// seem to succeed.
	lua_setglobal(L, "msg");
	ASSERT_TRUE(QELHelper::MsgStringToLuaObject(written.c_str(), (int)written.size(), L));
	lua_getglobal(L, "msg");
	std::string viaReader;
	QELHelper::SerializeToSCode("msg", L, -1, viaReader, 0, nullptr, true);
	lua_pop(L, 1);
	EXPECT_EQ(written, viaLua);
	EXPECT_EQ(written, viaReader);
}

INSTANTIATE_TEST_SUITE_P(Values, RoundTripTest,
	::testing::Values("{1,2,3}", "{a='x\\0y\\n\"\\\\z\\1\\31\\255', b={c=true,d=false}, [-3]=4, [2.5]=1}",
		"{['end']='e', ['a b']={}, [0]=0}", "-12.5", "'text'", "{[1]={[1]={[1]={}}}}", "{x=0.33333,y=-0.5}"));

// ---------------------------------------------------------------------------
// readers

TEST_F(LuaFixture, StringToLuaObjectForms)
{
	struct Case { const char* text; bool ok; };
	// The reader is looser than Lua in that it takes {1 2 3} without commas, but it wants a table
	// and nothing after it except a semicolon. Length 0 makes it read up to the terminating NUL.
	const Case cases[] = {{"{}", true}, {"{};", true}, {"{} x", false}, {"{1,2,3}", true}, {"{1 2 3}", true},
		{"{1,2,3,}", true}, {"1", false}, {"{a=f()}", false}};
	for (const Case& c : cases)
	{
		const int top = lua_gettop(L);
		EXPECT_EQ(c.ok, QELHelper::StringToLuaObject(c.text, 0, L)) << c.text;
		lua_settop(L, top);
	}
	// When a position and a written key collide, the later entry wins: 6 here, and 5 in the
	// reversed text below.
	ASSERT_TRUE(QELHelper::StringToLuaObject("{[1]=5,6}", 0, L));
	lua_rawgeti(L, -1, 1);
	EXPECT_EQ(6, lua_tonumber(L, -1));
	lua_settop(L, 0);
	ASSERT_TRUE(QELHelper::StringToLuaObject("{6,[1]=5}", 0, L));
	lua_rawgeti(L, -1, 1);
	EXPECT_EQ(5, lua_tonumber(L, -1));
	lua_settop(L, 0);
	ASSERT_TRUE(QELHelper::StringToLuaObject("{[-1.5]=1,[1.5]=2,['']=3}", 0, L));
	// The reader also leaves its result in the global __tmp, which lets Lua itself look up the
	// keys. -1.5 is found under -1, while 1.5 keeps its fraction.
	EXPECT_EQ(0, luaL_dostring(L, "assert(__tmp[-1] == 1 and __tmp[1.5] == 2 and __tmp[''] == 3)"));
	lua_settop(L, 0);
	// This entry point takes single values as well as tables, again with an optional semicolon.
	ASSERT_TRUE(QELHelper::StringToAnyObject("'s';", 0, L));
	EXPECT_STREQ("s", lua_tostring(L, -1));
	lua_settop(L, 0);
}

TEST_F(LuaFixture, MessageFormNeverRunsCode)
{
	EXPECT_TRUE(QELHelper::MsgStringToLuaObject("msg=nil;", 0, L));
	lua_getglobal(L, "msg");
	EXPECT_TRUE(lua_isnil(L, -1));
	lua_pop(L, 1);
	EXPECT_TRUE(QELHelper::MsgStringToLuaObject("msg = {a=1}", 0, L));
	// The name has to be exactly msg; a longer name that starts with it is refused.
	EXPECT_FALSE(QELHelper::MsgStringToLuaObject("msgs={}", 0, L));
	EXPECT_FALSE(QELHelper::MsgStringToLuaObject("msg={x=os.exit()}", 0, L));
	// The first closing bracket pair ends the long string, so the os.exit() after it would be a
	// real call for Lua. If the reader ran any of this, the test process would end here.
	EXPECT_FALSE(QELHelper::MsgStringToLuaObject("msg={[[ [[ ]], os.exit() ]]}", 0, L));
	// The message form delivers its value in the global msg, so neither success nor failure may
	// leave anything on the stack.
	EXPECT_EQ(0, lua_gettop(L));
}

// The fast path for local messages reads text without running it only when
// Lua would read the very same value; anything else must be left to Lua.
TEST_F(LuaFixture, ExactMessageReaderAgreesWithLua)
{
	// Gives the reference result by really running the text. It returns false if Lua cannot
	// compile or run it, and empties the stack on each way out.
	auto readByLua = [&](const std::string& text, std::string& out) {
		lua_pushnil(L);
		lua_setglobal(L, "msg");
		if (luaL_loadbuffer(L, text.data(), text.size(), "=msg") != 0 || lua_pcall(L, 0, 0, 0) != 0)
		{
			lua_settop(L, 0);
			return false;
		}
		lua_getglobal(L, "msg");
		out.clear();
		QELHelper::SerializeToSCode("msg", L, lua_gettop(L), out, 0, nullptr, true);
		lua_settop(L, 0);
		return true;
	};
	// fast tells whether the exact reader must take the text itself. False does not mean that Lua
	// rejects it: {1;2} is valid Lua and is still passed on.
	struct Case { const char* text; bool fast; };
	// Written keys are fine as long as no position meets them. In {[10]=1,2} the 2 goes to key 1,
	// but in {[2]=5,6,7} the 7 lands on key 2, which is already taken, so that text is left to
	// Lua.
	const Case cases[] = {
		{"msg={a=1,b={2,3},c=\"x\"}", true}, {"msg=nil;", true}, {"msg = {[-1.5]=2, [\"k\"]=-3,}", true},
		{"msg={1,2,3,}", true}, {"msg={[10]=1,2}", true}, {"msg={x=1}; ", true},
		// table text that Lua does not read, or reads otherwise
		{"msg={1 2}", false}, {"msg={a=1 b=2}", false}, {"msg={[1 2}", false}, {"msg={[\"k\" 5}", false},
		{"msg={6,[1]=5}", false}, {"msg={[1]=5,6}", false}, {"msg={[2]=5,6,7}", false},
		{"msg={\"\\x41\"}", false}, {"msg=\"\\q\"", false}, {"msg=1.2.3", false}, {"msg={1;2}", false},
	};
	for (const Case& c : cases)
	{
		const std::string text = c.text;
		std::string byLua;
		const bool luaReads = readByLua(text, byLua);
		// Removes what the Lua run stored, so the comparison below can only see what the exact
		// reader put there.
		lua_pushnil(L);
		lua_setglobal(L, "msg");
		const bool fast = QELHelper::MsgStringToLuaObjectExact(text.data(), (int)text.size(), L);
		EXPECT_EQ(c.fast, fast) << text;
		EXPECT_EQ(0, lua_gettop(L)) << text;
		if (!fast)
			continue;
		// Text the fast path accepts must be readable by Lua too, or the two ways of handling a
		// message would differ.
		ASSERT_TRUE(luaReads) << text;
		lua_getglobal(L, "msg");
		std::string byReader;
		QELHelper::SerializeToSCode("msg", L, lua_gettop(L), byReader, 0, nullptr, true);
		lua_settop(L, 0);
		EXPECT_EQ(byLua, byReader) << text;
	}
}

TEST_F(LuaFixture, TooDeepTextFailsWithOneLogLine)
{
	QELTest::LogCapture log;
	// One level more than the 200 the reader allows, the same limit the writer keeps.
	const std::string deep = std::string(201, '{') + std::string(201, '}');
	EXPECT_FALSE(QELHelper::StringToLuaObject(deep.c_str(), (int)deep.size(), L));
	EXPECT_EQ(0, lua_gettop(L));
	const std::string text = log.Text();
	EXPECT_NE(std::string::npos, text.find("too many syntax levels")) << text;
	EXPECT_NE(std::string::npos, text.find("in QELHelper::StringToLuaObject()")) << text;
	// Exactly 200 levels still pass, so the limit itself is inside the allowed range.
	const std::string ok = std::string(200, '{') + std::string(200, '}');
	EXPECT_TRUE(QELHelper::StringToLuaObject(ok.c_str(), (int)ok.size(), L));
}

TEST(QELTableReaderTest, NativeTables)
{
	QELObjectProxy t = QELHelper::StringToQELTable("{[1.5]=1,[-2.5]=2,a='x',3}", 0);
	ASSERT_EQ(QELObjectType_Table, t.GetType());
	EXPECT_EQ(3.0, (double)t[1]); // positional 3 replaces [1.5] truncated to 1
	EXPECT_EQ(2.0, (double)t[-2]);
	EXPECT_TRUE(t["a"] == "x");
	EXPECT_EQ(QELObjectType_Nil, QELHelper::StringToQELTable("{['']=1}", 0).GetType());
	// A failed read is reported as a Nil object, here because of the text left over after the
	// table.
	EXPECT_EQ(QELObjectType_Nil, QELHelper::StringToQELTable("{a=1} b", 0).GetType());
	QELObjectProxy m = QELHelper::MsgStringToQELTable("msg={type='log',text=\"hi\"};", 0);
	EXPECT_TRUE(m["type"] == "log");
	EXPECT_EQ(QELObjectType_Nil, QELHelper::MsgStringToQELTable("msg=f()", 0).GetType());
}

TEST(QELTableWriterTest, NativeTableText)
{
	// Keys are set out of order to show that the writer orders them. Unlike the sorted Lua writer
	// it puts number keys first, then string keys by name, so a comes before b although b was set
	// earlier.
	QELObjectProxy t;
	t["b"] = "x";
	t["a"] = 1.5;
	t[1] = true;
	t[2] = 2.0;
	t[4] = 4.0;
	t["end"] = 1.0;
	// Indexing a field that does not exist yet creates the nested table, so pos needs no separate
	// setup.
	t["pos"][1] = 1.0;
	std::string out;
	ASSERT_TRUE(QELHelper::QELTableToString("msg", t, out));
	EXPECT_EQ("msg={true,2,[4]=4,a=1.5,b=\"x\",[\"end\"]=1,pos={1,},}", out);
	QELObjectProxy back = QELHelper::MsgStringToQELTable(out.c_str(), (int)out.size());
	std::string again;
	QELHelper::QELTableToString("msg", back, again);
	EXPECT_EQ(out, again);
	// An object that was never assigned is Nil, not a table, so the write fails and the kept byte
	// stays alone.
	QELObjectProxy nil;
	std::string keep = "k";
	EXPECT_FALSE(QELHelper::QELTableToString("msg", nil, keep, 1));
	EXPECT_EQ("k", keep);
}

// ---------------------------------------------------------------------------
// JSON

TEST_F(LuaFixture, JsonText)
{
	EXPECT_EQ("{}", Json("{}"));
	EXPECT_EQ("[]", Json("{}", true));
	EXPECT_EQ("[1,2,3]", Json("{1,2,3}"));
	EXPECT_EQ("{\"a\":\"x\"}", Json("{a='x'}"));
	EXPECT_EQ("\"\\t\\\"\\u0001\\u000c/\"", Json("'\\t\"\\1\\12/'"));
	EXPECT_EQ("0.33333", Json("1/3"));
	EXPECT_EQ("null", Json("nil"));
	// A function cannot be written and ends the array at that point, so the 3 behind it is lost,
	// whereas the table text would keep it as [3]=3.
	EXPECT_EQ("[1]", Json("{1,print,3}"));
	EXPECT_EQ("{\"2\":5}", Json("{[2]=5}"));
	// The first key decides: 1 makes an array, which ends at its first hole
	// and skips named keys; any other key makes an object.
	const struct { const char* lua; const char* json; } forms[] = {
		{"{1,2,x=true}", "[1,2]"},
		{"{1,[3]=3}", "[1]"},
		{"{1,2,nil,4}", "[1,2]"},
		{"{print}", "[]"},
		{"{x=print}", "{}"},
		{"{[1.5]=1}", "{\"1.5\":1}"},
		{"{x={1,[3]=3,y=2}}", "{\"x\":[1]}"},
		{"{[true]=1}", "{}"},
	};
	for (const auto& f : forms)
		EXPECT_EQ(f.json, Json(f.lua)) << f.lua;
	// A boolean key cannot be written, so the table counts as empty and follows the emptyAsArray
	// choice.
	EXPECT_EQ("[]", Json("{[true]=1}", true));
	// keys keep all their bytes
	EXPECT_EQ("{\"a\\u0000b\":1}", Json("{['a\\0b']=1}"));
	// The second entry is the table itself; it is left out, and the array ends there.
	ASSERT_EQ(0, luaL_dostring(L, "c={1}; c[2]=c"));
	EXPECT_EQ("[1]", Json("c"));
}

TEST_F(LuaFixture, Conversions)
{
	Push("'true'");
	Push("'yes'");
	Push("'5'");
	EXPECT_TRUE(QELHelper::LuaObjectToBool(L, -3, false));
	EXPECT_FALSE(QELHelper::LuaObjectToBool(L, -2, false));
	// A string of digits is not converted to a number here, so the default 7 comes back.
	EXPECT_EQ(7, QELHelper::LuaObjectToInt(L, -1, 7));
	lua_settop(L, 0);
	Push("'255 0 0'");
	Push("'#00ff0080'");
	Push("4278190335");
	// Colours come out as alpha, red, green, blue from the high byte down. '255 0 0' names no
	// alpha and gets 0xFF. The # form has alpha last, so the 80 of '#00ff0080' moves to the front.
	// 4278190335 is 0xFF0000FF and is taken as it stands.
	EXPECT_EQ(0xFFFF0000u, QELHelper::LuaObjectToColor(L, -3, 0));
	EXPECT_EQ(0x8000FF00u, QELHelper::LuaObjectToColor(L, -2, 0));
	EXPECT_EQ(0xFF0000FFu, QELHelper::LuaObjectToColor(L, -1, 0));
	lua_settop(L, 0);
	// numbers no integer holds give the default
	Push("-1");
	Push("1e300");
	Push("0/0");
	// -1 is a whole number, so its low 32 bits are used and give 0xFFFFFFFF instead of the
	// default.
	EXPECT_EQ(0xFFFFFFFFu, QELHelper::LuaObjectToColor(L, -3, 7));
	EXPECT_EQ(7u, QELHelper::LuaObjectToColor(L, -2, 7));
	EXPECT_EQ(7u, QELHelper::LuaObjectToColor(L, -1, 7));
	lua_settop(L, 0);
	Push("{a=1,{b='c'},f=print}");
	QELObjectProxy out;
	// A function inside the table does not fail the conversion; its field is simply absent from
	// the result.
	ASSERT_TRUE(QELHelper::LuaObjectToQELObject(L, -1, out));
	EXPECT_EQ(1.0, (double)out["a"]);
	EXPECT_TRUE(out[1]["b"] == "c");
	EXPECT_EQ(QELObjectType_Nil, out.GetField("f").GetType());
	lua_settop(L, 0);

	std::string head, tail;
	// Only the first separator splits, so later ones stay in the tail. Without one the whole text
	// becomes the head, and the tail must be emptied because it still holds "b;c" from the call
	// before.
	QELHelper::DevideString("a;b;c", head, tail);
	EXPECT_EQ("a", head);
	EXPECT_EQ("b;c", tail);
	QELHelper::DevideString("abc", head, tail);
	EXPECT_EQ("abc", head);
	EXPECT_EQ("", tail);
	EXPECT_TRUE(QELHelper::CanEncodeStringInDoubleBrackets("", 0));
	// The closing brackets inside the text would end a double-bracketed string too early.
	EXPECT_FALSE(QELHelper::CanEncodeStringInDoubleBrackets("a]]b", 4));
	// The length is passed explicitly because the text holds a NUL, where a search for the
	// terminator would stop after one byte.
	EXPECT_FALSE(QELHelper::CanEncodeStringInDoubleBrackets("a\0b", 3));
}
} // namespace
