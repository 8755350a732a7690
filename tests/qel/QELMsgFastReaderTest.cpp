#include "qel/runtime/QELDecimal.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELLex.h"
#include "qel/runtime/QELLuaSlots.h"
#include "qel/runtime/QELMsgFastReader.h"
#include "qel/runtime/QELReadTables.h"
#include "qel/net/QELDispatcher.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace QEL;

namespace
{
class MsgFastReaderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
	}
	void TearDown() override { lua_close(L); }

	/** The value on top of the stack written back as sorted text (popped). */
	std::string Written()
	{
		std::string out;
		QELHelper::SerializeToSCode("msg", L, -1, out, 0, nullptr, true);
		lua_pop(L, 1);
		return out;
	}
	/** What the one-pass reader reads; "<declined>" when it leaves the text to the lexer. */
	std::string Fast(const std::string& text, bool exact)
	{
		const int top = lua_gettop(L);
		if (!ReadMsgTextFast(text.data(), text.size(), L, exact))
		{
			EXPECT_EQ(top, lua_gettop(L)) << text;
			return "<declined>";
		}
		EXPECT_EQ(top + 1, lua_gettop(L)) << text;
		return Written();
	}
	/** What the lexer-based reader reads; "<refused>" when it does not read it whole. */
	std::string Full(const std::string& text, bool exact)
	{
		const int top = lua_gettop(L);
		try
		{
			QELLex lex;
			LexState* ls = lex.SetInput(text.data(), (int)text.size());
			QELParser::next(ls);
			if (ls->token == TK_NAME && ls->t.ts == "msg")
			{
				QELParser::next(ls);
				if (QELParser::testnext(ls, '=') && DeserializePureDataBlock(ls, L, exact))
				{
					QELParser::testnext(ls, ';');
					if (ls->token == TK_EOS && !(exact && ls->notExact))
						return Written();
				}
			}
		}
		catch (const QELLexError&)
		{
		}
		lua_settop(L, top);
		return "<refused>";
	}

	lua_State* L = nullptr;
};

TEST_F(MsgFastReaderTest, ReadsWhatTheLexerReads)
{
	const std::string texts[] = {
		"msg={x=1,y=2.5,name=\"abc\",ok=true}",
		"msg = { 1, 'two', -3.25e-2, {}, {a={b={c=false}}}, nil, 7 } ;",
		"msg={[1]=1,[2.5]='x',[\"k y\"]=2,[007]=3,_a9=4}",
		"msg={\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\'\", '\\0\\65\\066\\255x', \"raw\\1byte\"}",
		"msg={12345678901234567890, 9007199254740993, 1e308, 0.1, 1E+2, 1., 0.000000000000001, 1.00000000000001, "
		"0.30000000000000004, 123456789.12345678, 3.14159}",
		"msg={[3]=1, 'a', 'b'}",
		"msg={[-1]=1,[-2147483648]=2}",
		"msg={[-1]=1,[-2147483649]=3,[-1.5]=4,[-1]=5}",
		"msg=5",
		"msg=-0",
		"msg='plain'",
		"\t\n msg\v=\f{}\r\n",
		// numerals and strings about the bounds of their shortest reading
		"msg={123456789012345, 1234567890123456, 99999999999999.5, 9999999999999.25, 0.12345678901234, 00000000000000012}",
		"msg={\"" + std::string(32, 'a') + "\", \"" + std::string(33, 'b') + "\", \"" + std::string(40, 'c') + "\\n\"}",
		"msg={a=true,b=false,c=nil,nilx=1,true_=2,falsey=3}",
	};
	for (const std::string& text : texts)
		for (bool exact : {false, true})
		{
			const std::string full = Full(text, exact);
			const std::string fast = Fast(text, exact);
			// declining is always safe: the lexer then reads the text
			if (fast != "<declined>")
			{
				EXPECT_EQ(full, fast) << text << (exact ? " (exact)" : "");
			}
		}
	// the plain forms are read in one pass, not left to the lexer
	for (int i : {0, 1, 2, 3, 4, 6})
		EXPECT_NE("<declined>", Fast(texts[i], true)) << texts[i];
}

// Strings are scanned many bytes at a time: an escape, a quote of the other
// kind or a line break at any offset of a short or long string is still seen.
TEST_F(MsgFastReaderTest, StringsWithAnEscapeAtEveryOffset)
{
	struct Piece
	{
		const char* text;
		const char* value;
	};
	const Piece pieces[] = {{"\\\"", "\""}, {"\\\\", "\\"}, {"\\n", "\n"}, {"\\r", "\r"}, {"\\65", "A"}, {"'", "'"}};
	for (const Piece& piece : pieces)
		for (int length : {0, 1, 15, 16, 17, 31, 33, 70})
			for (int at = 0; at <= length; ++at)
			{
				const std::string plain((std::size_t)length, 'x');
				const std::string text = "msg={\"" + plain.substr(0, at) + piece.text + plain.substr(at) + "\"}";
				const std::string value = plain.substr(0, at) + piece.value + plain.substr(at);
				lua_createtable(L, 1, 0);
				lua_pushlstring(L, value.data(), value.size());
				lua_rawseti(L, -2, 1);
				const std::string expected = Written();
				EXPECT_EQ(expected, Full(text, false)) << text;
				EXPECT_EQ(expected, Fast(text, false)) << text;
			}
	for (const char* lineBreak : {"\n", "\r"})
		for (int at : {0, 5, 16, 40})
		{
			std::string text = "msg={\"" + std::string(40, 'x') + "\"}";
			text.insert(6 + (std::size_t)at, lineBreak);
			EXPECT_EQ("<refused>", Full(text, false)) << at;
			EXPECT_EQ("<declined>", Fast(text, false)) << at;
		}
}

// The table and value forms of LoadTableFromString and LoadObjectFromString
// read in one pass what the lexer's reader reads, and make the same tables:
// the order `next` goes in too, which depends on how each table is made.
TEST_F(MsgFastReaderTest, TableFormsReadAsTheLexerReadsThem)
{
	// a string key collected and made again may hash otherwise: no collection,
	// so that both readers meet the same key objects
	lua_gc(L, LUA_GCSTOP, 0);
	// each value written back with its tables' keys in the order next gives them
	ASSERT_EQ(0, luaL_dostring(L, R"(
		local function sig(v)
			if type(v) ~= 'table' then return tostring(v) end
			local out = {}
			for k, x in next, v do out[#out + 1] = tostring(k) .. '=' .. sig(x) end
			return '{' .. table.concat(out, ',') .. '}'
		end
		return sig)"));
	const int sig = luaL_ref(L, LUA_REGISTRYINDEX);
	const auto layout = [&](bool read) {
		if (!read)
			return std::string("<not read>");
		lua_rawgeti(L, LUA_REGISTRYINDEX, sig);
		lua_insert(L, -2);
		lua_call(L, 1, 1);
		std::string out = lua_tostring(L, -1);
		lua_pop(L, 1);
		return out;
	};
	const auto byLexer = [&](const std::string& text, bool tableOnly) {
		QELLex lex;
		LexState* ls = lex.SetInput(text.data(), (int)text.size());
		QELParser::next(ls);
		if ((tableOnly && ls->token != '{') || !DeserializePureDataBlock(ls, L))
			return false;
		QELParser::testnext(ls, ';');
		if (ls->token == TK_EOS)
			return true;
		lua_pop(L, 1);
		return false;
	};
	std::string wide = "{";
	for (int i = 1; i <= 40; ++i)
		wide += "k" + std::to_string(i) + "=" + std::to_string(i) + ",'p" + std::to_string(i) + "',";
	wide += "}";
	std::string list = "{";
	for (int i = 1; i <= 40; ++i)
		list += "{id=" + std::to_string(i) + ",name=\"n" + std::to_string(i % 3) + "\",tags={'a','b\\n'}},";
	list += "}";
	const std::string texts[] = {"{}", "{};", " { } ", "{1,2,3}", "{1,2,3,}", "{[1]=5,6}", "{6,[1]=5}", "{a=1,b=2,a=3}",
		"{x=1,y=2.5,name=\"abc\",ok=true}", "{a=nil,b=1,c=nil,d=2,e=3,f=4,g=5}", "{'x',a=1,'y',[3]='z',b={}}",
		"{[-1]=1,[-2147483648]=2,[2.5]=3,['k y']=4,[\"\"]=5}", "{a={b={c={d={}}}},e={1,{2,{3}}}}", wide, list,
		"{x=1} ; \n", "'s'", "-12.5", "nil", "true"};
	for (const std::string& text : texts)
		for (bool tableOnly : {true, false})
		{
			const int top = lua_gettop(L);
			const std::string lexer = layout(byLexer(text, tableOnly));
			const std::string fast = layout(ReadTableTextFast(text.data(), text.size(), L, tableOnly));
			EXPECT_EQ(top, lua_gettop(L)) << text;
			EXPECT_EQ(lexer, fast) << text << (tableOnly ? " (table)" : " (value)");
			// the plain forms are read in one pass, not left to the lexer
			if (lexer != "<not read>")
			{
				EXPECT_NE("<not read>", fast) << text;
			}
		}
	// a comment is left to the lexer, which makes the same tables
	for (const std::string& text : {wide, list, std::string("{a=nil,b=1,c=nil,d=2,e=3,f=4,g=5}")})
	{
		const std::string commented = "--c\n" + text;
		EXPECT_FALSE(ReadTableTextFast(commented.data(), commented.size(), L, true));
		EXPECT_EQ(layout(byLexer(text, true)), layout(byLexer(commented, true)));
		EXPECT_EQ(layout(ReadTableTextFast(text.data(), text.size(), L, true)), layout(byLexer(commented, true)));
	}
	// lists of records at several levels, where a record is mostly made of
	// the same kinds of field as the one before it and sometimes of others:
	// as many fields of another kind, one more, one less, a nil, a repeated key
	const std::string fields[] = {"a=1", "b='x'", "c=nil", "'p'", "[5]=2", "d={1,2}", "e={f=1,g=nil,'q'}", "7", "nil",
		"[\"k y\"]=3", "a=2", "[1]=9", "h={{i=1},{i=2,j=3},{i=4}}", "[2.5]=false",
		"s='b\\n'", "'c\\\"'", "t=\"\\65\\066\"", "'\\65\\067'", "[\"\\\\\"]='\\\\'"};
	std::mt19937 random(91);
	const auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
	// records of one size whose integer keys meet positional values
	std::vector<std::string> lists = {"{{'p',[2]=9},{'p',[1]=9}}", "{{a=1,[3]=2,'x'},{b=1,[2]=2,'y'},{[2]='z',c=1,[1]=2}}"};
	for (int l = 0; l < 300; ++l)
	{
		std::vector<int> kinds;
		std::string text = "{";
		const int records = 1 + pick(12);
		for (int r = 0; r < records; ++r)
		{
			const int change = pick(10);
			if (r == 0 || change == 0)
			{
				kinds.clear();
				for (int n = pick(7); n > 0; --n)
					kinds.push_back(pick((int)std::size(fields)));
			}
			else if (change == 1 && !kinds.empty())
				kinds[(std::size_t)pick((int)kinds.size())] = pick((int)std::size(fields));
			else if (change == 2)
				kinds.push_back(pick((int)std::size(fields)));
			else if (change == 3 && !kinds.empty())
				kinds.pop_back();
			text += "{";
			for (int k : kinds)
				text += fields[k] + ",";
			text += pick(4) == 0 ? "sub={" + std::string(r % 2 ? "1,2" : "1") + "}}," : "},";
		}
		lists.push_back(text + "}");
	}
	for (const std::string& text : lists)
	{
		const int top = lua_gettop(L);
		const std::string lexer = layout(byLexer(text, true));
		EXPECT_EQ(lexer, layout(ReadTableTextFast(text.data(), text.size(), L, true))) << text;
		EXPECT_EQ(top, lua_gettop(L)) << text;
		EXPECT_NE("<not read>", lexer) << text;
		// in the message form, and where integer keys beside positional values
		// are refused
		for (bool exact : {false, true})
		{
			const std::string message = "msg=" + text;
			const std::string fast = Fast(message, exact);
			if (fast != "<declined>")
			{
				EXPECT_EQ(Full(message, exact), fast) << message << (exact ? " (exact)" : "");
			}
		}
	}
	luaL_unref(L, LUA_REGISTRYINDEX, sig);
}

// The lexer counts the lines it reads and refuses a text of too many; the
// one-pass reader leaves such a text to it.
TEST_F(MsgFastReaderTest, TooManyLinesAreLeftToTheLexer)
{
	const std::string most = "{" + std::string(QELLex::MaxLines - 1, '\n') + "1}";
	const std::string tooMany = "{" + std::string(QELLex::MaxLines, '\n') + "1}";
	EXPECT_TRUE(QELHelper::StringToLuaObject(most.data(), (int)most.size(), L));
	EXPECT_FALSE(ReadTableTextFast(tooMany.data(), tooMany.size(), L, true));
	EXPECT_FALSE(QELHelper::StringToLuaObject(tooMany.data(), (int)tooMany.size(), L));
	lua_settop(L, 0);
}

TEST_F(MsgFastReaderTest, LeavesOtherFormsToTheLexer)
{
	const std::string texts[] = {"# line\nmsg={}", "msg={1 2}", "msg={1;2}", "msg={[[long]]}", "msg={a=[==[x]==]}",
		"msg={0x10}", "msg={.5}", "msg={1..2}", "msg={'\\x41'}", "msg={'\\z  a'}", "msg={'a\\\nb'}", "msg={[-1.5]=2}",
		"msg={- 1}", "msg={a=1} x", "msg={a=1}--c", "msg={--c\n}", "msg={true=1}", "msg={end=1}", "msg={f=g}",
		"msg={'\\256'}", "msg={'open}", "msg={1e999}", "msgx={}", "msg", "msg={", "msg={a==1}", "x={}", ""};
	for (const std::string& text : texts)
		for (bool exact : {false, true})
			EXPECT_EQ("<declined>", Fast(text, exact)) << text;
}

TEST_F(MsgFastReaderTest, ReservedWordsAreNoKeysAndTheirNeighboursAre)
{
	// the reader rules most names out by their length and first letter: every
	// reserved word must still reach the full test, and names next to one
	// (longer, capitalised, other first letter) read as keys
	const char* const words[] = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
		"local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
	for (const char* word : words)
	{
		const std::string w = word;
		EXPECT_EQ("<declined>", Fast("msg={" + w + "=1}", true)) << w;
		for (const std::string& name : {w + "_", "_" + w.substr(1), std::string(1, (char)(w[0] - 32)) + w.substr(1)})
		{
			const std::string text = "msg={" + name + "=1}";
			EXPECT_NE("<declined>", Fast(text, true)) << text;
			EXPECT_EQ(Full(text, true), Fast(text, true)) << text;
		}
	}
}

TEST_F(MsgFastReaderTest, NestingLimitMatchesTheLexer)
{
	const auto nested = [](int n) { return "msg=" + std::string(n, '{') + std::string(n, '}'); };
	EXPECT_NE("<declined>", Fast(nested(QELParser::MaxNestLevel), false));
	EXPECT_EQ("<declined>", Fast(nested(QELParser::MaxNestLevel + 1), false));
	EXPECT_EQ("<refused>", Full(nested(QELParser::MaxNestLevel + 1), false));
}

// On a stack with too little room left to hold a table's first fields
// together, the reader makes each table at once and sets every field
// straight into it: a table of many fields reads whole.
TEST_F(MsgFastReaderTest, ATableReadOnANearlyFullStackKeepsEveryField)
{
	const int n = 3 * SPendingFields::kMax;
	std::string named = "{", list = "{", keyed = "{";
	for (int i = 1; i <= n; ++i)
	{
		named += "a" + std::to_string(i) + "=" + std::to_string(i) + ",";
		list += std::to_string(i) + ",";
		keyed += "[\"a" + std::to_string(i) + "\"]=" + std::to_string(i) + ",";
	}
	for (const std::string& text : {named + "}", list + "}", keyed + "}"})
	{
		// the stack as full as it gets while a table's held fields still fit
		while (lua_checkstack(L, SPendingFields::kStackRoom + 1))
			lua_pushboolean(L, 1);
		const int top = lua_gettop(L);
		ASSERT_TRUE(ReadTableTextFast(text.data(), text.size(), L, true)) << text;
		ASSERT_EQ(top + 1, lua_gettop(L)) << text;
		for (int i = 1; i <= n; ++i)
		{
			if (text == list + "}")
				lua_rawgeti(L, -1, i);
			else
				lua_getfield(L, -1, ("a" + std::to_string(i)).c_str());
			EXPECT_EQ(i, (int)lua_tonumber(L, -1)) << text << " field " << i;
			lua_pop(L, 1);
		}
		lua_settop(L, 0);
	}
}

TEST_F(MsgFastReaderTest, ReadsTheWritersOutputBack)
{
	ASSERT_EQ(0, luaL_dostring(L, "return {items = {{id = 1, name = 'a\\0b\\n\"q\"', x = -0.1, tags = {'x'}}}, "
								  "[5] = true, [-2] = 'neg', ['not a name'] = 1.5e300, e = {}}"));
	const std::string text = Written();
	EXPECT_EQ(Full(text, true), Fast(text, true)) << text;
}
// Tables of name keys may be made by a learnt constructor instead of key by
// key: the key order of next and pairs, # and the order after further keys
// are added and removed must stay what the reader without constructors gives.
class MsgShapeTest : public MsgFastReaderTest
{
protected:
	void SetUp() override
	{
		MsgFastReaderTest::SetUp();
		// A table places a string key by the string object's identity, which a
		// string collected and made again changes: no collection, so that both
		// readers meet the same key objects.
		lua_gc(L, LUA_GCSTOP, 0);
		// keys in next order (nested tables inline) and, for each name of the
		// text that is a key, the key after it; then the same after adding and
		// removing keys, and after setting each name. A name whose value is nil
		// is only said to be absent: whether next still accepts it depends on
		// whether its node outlived the table's last resize, which the reader
		// does not promise (it changes with the state's string hashing)
		ASSERT_EQ(0, luaL_dostring(L, R"(
			local function sig(t, names, out)
				out[#out + 1] = '{#' .. #t
				for k, v in next, t do
					out[#out + 1] = tostring(k) .. '=' .. (type(v) == 'table' and '' or tostring(v))
					if type(v) == 'table' then sig(v, names, out) end
				end
				for _, name in ipairs(names) do
					if rawget(t, name) == nil then
						out[#out + 1] = name .. '-'
					else
						out[#out + 1] = name .. '>' .. tostring(next(t, name))
					end
				end
				out[#out + 1] = '}'
			end
			return function(t, names)
				local out = {}
				sig(t, names, out)
				for i = 1, 40 do
					t['p' .. i] = i
					if i % 7 == 0 then for k in pairs(t) do t[k] = nil break end end
				end
				sig(t, names, out)
				for _, name in ipairs(names) do t[name] = 'late' end
				sig(t, names, out)
				return table.concat(out, ' ')
			end)"));
		m_signature = luaL_ref(L, LUA_REGISTRYINDEX);
	}

	/** The layout of what the reader reads, with or without constructors. */
	std::string Layout(const std::string& text, CMsgShapeCache* shapes)
	{
		if (!ReadMsgTextFast(text.data(), text.size(), L, true, shapes))
			return "<declined>";
		if (!lua_istable(L, -1))
			return Written();
		return Signature(text);
	}

	/** With pushes by slot and through the API: a form learnt from base (the
	 * first read learns the shape, the second keeps its text's form) reads
	 * variant, twice, and then base again as the reader without forms does. */
	void ExpectReadAsWithoutForms(const std::string& base, const std::string& variant)
	{
		for (bool bySlot : {true, false})
		{
			LuaSlots::AllowDirectPushes(bySlot);
			CMsgShapeCache shapes;
			for (int i = 0; i < 2; ++i)
				EXPECT_EQ(Layout(base, nullptr), Layout(base, &shapes)) << base;
			for (int i = 0; i < 2; ++i)
				EXPECT_EQ(Layout(variant, nullptr), Layout(variant, &shapes)) << variant << (bySlot ? " by slot" : "");
			EXPECT_EQ(Layout(base, nullptr), Layout(base, &shapes)) << "after " << variant << (bySlot ? " by slot" : "");
			EXPECT_EQ(0, lua_gettop(L));
		}
		LuaSlots::AllowDirectPushes(true);
	}

	/** The layout of the table on top (popped), as to the names of `text`. */
	std::string Signature(const std::string& text)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, m_signature);
		lua_insert(L, -2);
		lua_newtable(L);
		int count = 0;
		for (std::size_t i = 0; i < text.size();)
		{
			std::size_t j = i;
			while (j < text.size() && (std::isalnum((unsigned char)text[j]) || text[j] == '_'))
				++j;
			if (j > i && !std::isdigit((unsigned char)text[i]))
			{
				lua_pushlstring(L, text.data() + i, j - i);
				lua_rawseti(L, -2, ++count);
			}
			i = j > i ? j : i + 1;
		}
		if (lua_pcall(L, 2, 1, 0) != 0)
		{
			const std::string error = lua_tostring(L, -1);
			lua_pop(L, 1);
			return error;
		}
		std::string out = lua_tostring(L, -1);
		lua_pop(L, 1);
		return out;
	}

	void ExpectSameLayouts(const std::vector<std::string>& texts)
	{
		CMsgShapeCache shapes;
		// the first read of a shape learns it, the later ones use what was learnt
		for (int round = 0; round < 3; ++round)
			for (const std::string& text : texts)
				EXPECT_EQ(Layout(text, nullptr), Layout(text, &shapes)) << text << " round " << round;
		EXPECT_EQ(0, lua_gettop(L));
		shapes.Reset();
	}

	int m_signature = 0;
};

TEST_F(MsgShapeTest, TablesLaidOutAsKeyByKey)
{
	ExpectSameLayouts({
		"msg={x=1,y=2.5,name=\"abc\",ok=true}",
		"msg={a=1}",
		"msg={a=1,b=2}",
		"msg={b=1,a=2}",
		"msg={a=1,b=2,c=3}",
		"msg={a=1,b=nil,c=3,d=4}",
		"msg={a=1,b=2,c=3,d=nil}",
		"msg={a=nil,b=nil,c=nil}",
		"msg={a=1,b=2,a=3,c=4}",
		"msg={a=1,a=2,a=3}",
		"msg={a=1,b=2,c=3,[1]=4,'x'}",
		"msg={'x','y',a=1,b=2,c=3}",
		"msg={a=1,b=2,c=3,['d']=4,e=5}",
		"msg={a=1,b=2,c=3,true,d=5}",
		"msg={a=1,b={c=2,d={e=3,f=4,g=5},h=6},i={1,2,3},j='k'}",
		"msg={a={b=nil},c=2,d=3}",
		"msg={k1=1,k2=2,k3=3,k4=4,k5=5,k6=6,k7=7,k8=8,k9=9,k10=10,k11=11,k12=12,k13=13,k14=14,k15=15,k16=16}",
		"msg={k1=1,k2=2,k3=3,k4=4,k5=5,k6=6,k7=7,k8=8,k9=9,k10=10,k11=11,k12=12,k13=13,k14=14,k15=15,k16=16,k17=17}",
		"msg={k1=1,k2=2,k3=3,k4=4,k5=5,k6=6,k7=7,k8=8,k9=9,k10=10,k11=11,k12=12,k13=13,k14=14,k15=15,k16=16,k17=17,"
		"k18=18,k19=19,k20=20,k21=21,k22=22,k23=23,k24=24,k25=25,k26=26,k27=27,k28=28,k29=29,k30=30,k31=31,k32=32,k33=33}",
		"msg={ab=1,ba=2,aab=3,bba=4}",
		"msg = { x = 1 , y = 2 , z = 3 , } ;",
	});
}

TEST_F(MsgShapeTest, ManyShapesLaidOutAsKeyByKey)
{
	// enough shapes to fill every slot, meet in slots and be replaced
	std::mt19937 random(12345);
	std::vector<std::string> texts;
	for (int i = 0; i < 400; ++i)
	{
		const int n = 1 + (int)(random() % 20);
		std::string text = "msg={";
		for (int k = 0; k < n; ++k)
		{
			std::string name(1, (char)('a' + random() % 26));
			for (int len = (int)(random() % 6); len > 0; --len)
				name += (char)('a' + random() % 26);
			text += name + "=" + std::to_string(k) + ",";
		}
		texts.push_back(text + "}");
	}
	ExpectSameLayouts(texts);
}

// A key set to nil keeps the node it takes until the table grows: a table
// with nil fields made by a constructor must keep and drop the same keys.
TEST_F(MsgShapeTest, NilFieldsLaidOutAsKeyByKey)
{
	const auto fields = [](int n, uint32_t nils, const char* prefix) {
		std::string text;
		for (int k = 0; k < n; ++k)
			text += prefix + std::to_string(k) + ((nils >> k) & 1 ? "=nil," : "=" + std::to_string(k) + ",");
		return text;
	};
	std::vector<std::string> texts;
	for (int n : {1, 2, 3, 4, 5, 6, 7, 9, 16, 17})
		for (const char* prefix : {"k", "field_"})
		{
			// one nil in every position, two in every pair of positions, all nil
			for (int at = 0; at < n; ++at)
				texts.push_back("msg={" + fields(n, 1u << at, prefix) + "}");
			for (int at = 0; at < n && n <= 9; ++at)
				for (int other = at + 1; other < n; ++other)
					texts.push_back("msg={" + fields(n, 1u << at | 1u << other, prefix) + "}");
			texts.push_back("msg={" + fields(n, (1u << n) - 1, prefix) + "}");
			texts.push_back("msg={" + fields(n, 0x5555u & ((1u << n) - 1), prefix) + "}");
			// other fields after the named run
			texts.push_back("msg={" + fields(n, 1u, prefix) + "'x',[9]=2}");
		}
	for (const char* text : {
			 // a repeated key, nil before or after
			 "msg={a=1,b=2,c=nil,a=nil}",
			 "msg={a=nil,b=2,c=3,a=4}",
			 "msg={a=nil,b=nil,a=nil,c=nil}",
			 "msg={nid=5,x=1,name='small',isUDP=nil,tid='t',nid=nil}",
			 "msg={x=1,nid=nil,y=2,z=3,w=4,nid=7}",
			 "msg={a=1,a=nil,a=nil}",
			 // nested tables with nil fields
			 "msg={a={b=nil,c=1,d=nil},e=nil,f={g=1,h=nil,i=2,j=3,k=nil},l=4}",
			 "msg={a=nil,b=nil,c=nil,d=nil,e=nil,f=nil,g=nil,h=nil}",
		 })
		texts.push_back(text);
	ExpectSameLayouts(texts);
}

// Messages from the network end with the sender fields, those that do not
// apply written as nil.
TEST_F(MsgShapeTest, SenderFieldsLaidOutAsKeyByKey)
{
	std::vector<std::string> texts;
	for (const char* body : {"", "x=1,", "x=1,name=\"small\",", "x=1,name=\"small\",id=3,", "a=1,b=2,c=3,d=4,",
			 "pos={x=1,y=2,z=nil},hp=7,name='n',state=nil,", "nid=\"peer\",tid=1,isUDP=false,", "isUDP=nil,",
			 "k1=1,k2=2,k3=3,k4=4,k5=5,k6=6,k7=7,k8=8,k9=9,k10=10,k11=11,k12=12,k13=13,"})
		for (bool accepted : {false, true})
			for (bool udp : {false, true})
				texts.push_back(std::string("msg={") + body + QELSenderPart("~7", accepted, udp));
	ExpectSameLayouts(texts);
}

TEST_F(MsgShapeTest, ManyShapesWithNilsLaidOutAsKeyByKey)
{
	// nil values and now and then a repeated key, in shapes enough to fill
	// every slot, meet in slots and be replaced
	std::mt19937 random(4321);
	std::vector<std::string> texts;
	for (int i = 0; i < 400; ++i)
	{
		const int n = 1 + (int)(random() % 18);
		std::vector<std::string> names;
		std::string text = "msg={";
		for (int k = 0; k < n; ++k)
		{
			std::string name(1, (char)('a' + random() % 26));
			for (int len = (int)(random() % 4); len > 0; --len)
				name += (char)('a' + random() % 26);
			if (!names.empty() && random() % 12 == 0)
				name = names[random() % names.size()];
			names.push_back(name);
			text += name + (random() % 3 == 0 ? "=nil," : "=" + std::to_string(k) + ",");
		}
		texts.push_back(text + "}");
	}
	ExpectSameLayouts(texts);
}

// A hook sees every Lua function run (and a preemptive file's hook yields):
// with one set, no constructor runs.
TEST_F(MsgShapeTest, NoConstructorRunsUnderAHook)
{
	static CMsgShapeCache shapes;
	const std::string text = "msg={x=1,y=2.5,name=\"abc\",ok=true}";
	const std::string expected = Layout(text, nullptr);
	EXPECT_EQ(expected, Layout(text, &shapes)); // learnt
	EXPECT_EQ(expected, Layout(text, &shapes)); // its text's form kept
	lua_sethook(L, [](lua_State* L, lua_Debug*) { luaL_error(L, "hooked"); }, LUA_MASKCOUNT, 1);
	lua_pushcfunction(L, [](lua_State* L) -> int {
		const std::string text = "msg={x=1,y=2.5,name=\"abc\",ok=true}";
		lua_pushboolean(L, ReadMsgTextFast(text.data(), text.size(), L, true, &shapes));
		return 2;
	});
	ASSERT_EQ(0, lua_pcall(L, 0, 2, 0)) << lua_tostring(L, -1);
	EXPECT_TRUE(lua_toboolean(L, -1));
	lua_pop(L, 1);
	lua_sethook(L, nullptr, 0, 0);
	EXPECT_EQ(expected, Signature(text));
	shapes.Reset();
}

// A message laid out as one read before is read by the kept form of that
// text: the bytes around its values compared, the values read (and pushed by
// their slots or through the API). A text that departs from the form
// anywhere is read as the reader without forms reads it.
TEST_F(MsgShapeTest, TextsNearAKeptFormReadAsWithoutIt)
{
	const std::string base = "msg={x=1,y=2.5,name=\"abc\",ok=true}";
	const char* const variants[] = {
		// other values in the same bytes around them
		"msg={x=-3,y=1e300,name=\"a\\\"b\\n\\065\",ok=false}",
		"msg={x=\"s\",y=true,name=5,ok=-0}",
		"msg={x=0.1,y=2,name='single',ok=nil}",
		"msg={x=nil,y=nil,name=nil,ok=nil}",
		"msg={x=12345678901234567890,y=.5,name=\"\",ok=true}",
		"msg={x=123456789012345,y=1234567890123456,name=\"abcdefghijklmnopqrstuvwxyz0123456\",ok=nil}",
		"msg={x=0.00000000000001,y=1.5e3,name=\"abcdefghijklmnopqrstuvwxyz0123456789\\t\",ok=false}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true};",
		"msg={x=1,y=2.5,name=\"abc\",ok=true} ; \n",
		// values the reader does not take, or takes as a table
		"msg={x={1},y=2.5,name=\"abc\",ok=true}",
		"msg={x={},y=2.5,name=\"abc\",ok={ok=1,x=2,y=3}}",
		"msg={x=1a,y=2.5,name=\"abc\",ok=true}",
		"msg={x=1.,y=2.5,name=\"abc\",ok=true}",
		"msg={x=1..2,y=2.5,name=\"abc\",ok=true}",
		"msg={x=,y=2.5,name=\"abc\",ok=true}",
		"msg={x=1,y=2.5,name=\"a\nb\",ok=true}",
		"msg={x=1,y=2.5,name=[[abc]],ok=true}",
		"msg={x=1,y=2.5,name=\"abc\",ok=truex}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true--c\n}",
		"msg={x=1,y=2.5,name=\"abc\",ok=end}",
		"msg={x=1,y=2.5,name=\"abc\",ok=x}",
		// other bytes around the values
		"msg={x=1,y=2.5,nam=\"abc\",ok=true}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true,z=1}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true,}",
		"msg={x=1,y=2.5,name=\"abc\"}",
		"msg={x=1, y=2.5,name=\"abc\",ok=true}",
		"msg={x= 1,y=2.5,name=\"abc\",ok=true}",
		"msg={x=1 ,y=2.5,name=\"abc\",ok=true}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true,[1]=2}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true,'list'}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true}x",
		"msg={x=1,y=2.5,name=\"abc\",ok=true}}",
		"msg={x=1,y=2.5,name=\"abc\",ok=true};;",
		// cut short
		"msg={x=1,y=2.5,name=\"abc\",ok=true",
		"msg={x=1,y=2.5,name=\"abc\",ok=tru",
		"msg={x=1,y=2",
		"msg={x=",
		"msg={x",
	};
	ASSERT_TRUE(LuaSlots::DirectPushesUsable()); // with the LuaJIT the engine links
	for (const char* variant : variants)
		ExpectReadAsWithoutForms(base, variant);
}

// A kept form compares its nil values as part of the bytes around them: a
// text with anything else there, or with nil where the form has a value, is
// read as the reader without forms reads it; so is a text whose bytes after a
// value match the form's only in part (a short run near the text's end too).
TEST_F(MsgShapeTest, TextsNearAFormWithNilsReadAsWithoutIt)
{
	const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
		// nil first, two in a row, nil last: the sender fields' layout
		{"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil}",
			{"msg={a=nil,x=2,name=\"other\"\n,isUDP=nil,nid=nil,tid=\"~2\",z=nil}",
				"msg={a=1,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=false,nid=nil,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nilx,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil ,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil2}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=\"nil\"}",
				"msg={a=nil,x=nil,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=nil\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=nil,z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil};",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=ni",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",z=nil}}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\"}",
				"msg={a=nil,x=1,name=\"small\",isUDP=nil,nid=nil,tid=\"~1\",z=nil}",
				"msg={a=nil,x=1,name=\"small\"\n,isUDP=nil,nid=nil,tid=\"~1\",y=nil}"}},
		// short runs between the values, the last one at the text's end
		{"msg={a=1,b=2,c=3}",
			{"msg={a=4,b=5,c=6}", "msg={a=1,b=2,c=3]", "msg={a=1,b=2,d=3}", "msg={a=1,b=2,c=3} ", "msg={a=1,b=2,c=3}x",
				"msg={a=1,b=2,c=3}abcdefgh", "msg={a=1,c=2,b=3}", "msg={a=1,b=2,c=3", "msg={a=1,b=2,c=", "msg={a=1,b=2,c"}},
		// runs longer than a word, and a nil inside one
		{"msg={alpha_beta=1,gamma_delta_epsilon=nil,zeta_eta_theta=2,iota=3}",
			{"msg={alpha_beta=7,gamma_delta_epsilon=nil,zeta_eta_theta=8,iota=9}",
				"msg={alpha_beta=1,gamma_delta_epsilon=nil,zeta_eta_thetA=2,iota=3}",
				"msg={alpha_beta=1,gamma_delta_epsiloN=nil,zeta_eta_theta=2,iota=3}",
				"msg={alpha_beta=1,gamma_delta_epsilon=nul,zeta_eta_theta=2,iota=3}",
				"msg={alpha_beta=1,gamma_delta_epsilon=true,zeta_eta_theta=2,iota=3}"}},
	};
	for (const auto& [base, variants] : cases)
		for (const std::string& variant : variants)
			ExpectReadAsWithoutForms(base, variant);
}

// A string value whose bytes begin as the one the kept form had there last
// is read to its own end: longer, with an escape or a line break right after
// the kept bytes, cut short there, or past the longest plain string; and with
// one other byte in place of the closing quote, before the bytes the form
// has after the value.
TEST_F(MsgShapeTest, StringsThatBeginAsTheLastOneReadAsWithoutAForm)
{
	const std::string longest(30, 'k');
	const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
		{"small", {"smaller", "small\\\"x", "small\\\\", "small\\n", "small\n", "small\\065", "smal", "", "small'"}},
		{"", {"a", "\\\"", "\\n", "\n"}},
		{longest, {longest + "k", longest + "kk", longest + "kkk", longest + "\\\"", longest.substr(1)}},
	};
	for (const auto& [kept, variants] : cases)
		for (const std::string& variant : variants)
		{
			const std::string base = "msg={x=1,name=\"" + kept + "\",isUDP=nil,nid=\"n\"}";
			const std::string text = "msg={x=1,name=\"" + variant + "\",isUDP=nil,nid=\"n\"}";
			const std::string cut = "msg={x=1,name=\"" + kept;
			CMsgShapeCache shapes;
			// learnt, its form kept, its string kept
			for (int i = 0; i < 3; ++i)
				EXPECT_EQ(Layout(base, nullptr), Layout(base, &shapes));
			EXPECT_EQ(Layout(text, nullptr), Layout(text, &shapes)) << text;
			EXPECT_EQ(Layout(base, nullptr), Layout(base, &shapes)) << "after " << text;
			EXPECT_EQ(Layout(cut, nullptr), Layout(cut, &shapes)) << cut;
			for (const char* glue : {"x", "\\", "\n", "'", " "})
			{
				const std::string glued = "msg={x=1,name=\"" + kept + glue + ",isUDP=nil,nid=\"n\"}";
				EXPECT_EQ(Layout(glued, nullptr), Layout(glued, &shapes)) << glued;
				EXPECT_EQ(Layout(base, nullptr), Layout(base, &shapes)) << "after " << glued;
			}
			EXPECT_EQ(0, lua_gettop(L));
			shapes.Reset();
		}
}

// A message table with a table among its values has no kept form: a text cut
// short inside the inner table, or with other bytes there, is read (or left to
// the lexer) as without the shapes, also after the message was read before.
TEST_F(MsgShapeTest, MessagesWithTablesKeepNoForm)
{
	const char* const bases[] = {"msg={a=1,b=2,c={x=1}}", "msg={a=1,c={x=1,y={z=2}},b=2}", "msg={c={1,2},a=1,b=2}"};
	const char* const variants[] = {"msg={a=1,b=2,c={x=5}", "msg={a=1,b=2,c={x=5}};", "msg={a=1,c={x=1,y={z=5}},b=2",
		"msg={a=1,c={x=1,y={z=5},b=2}", "msg={c={1,5},a=1,b=2", "msg={c={1,5}a=1,b=2}", "msg={a=1,b=2,c={x=5}}}"};
	for (const char* base : bases)
		for (const char* variant : variants)
		{
			CMsgShapeCache shapes;
			for (int i = 0; i < 3; ++i)
				EXPECT_EQ(Layout(base, nullptr), Layout(base, &shapes)) << base;
			EXPECT_EQ(Layout(variant, nullptr), Layout(variant, &shapes)) << variant << " after " << base;
			EXPECT_EQ(0, lua_gettop(L));
			shapes.Reset();
		}
}

// A shape that takes over a slot replaces the constructor there: the forms
// kept for the shape that lost it must not call the new one.
TEST_F(MsgShapeTest, AFormGoesWithTheShapeThatLosesItsSlot)
{
	const std::string_view first[] = {"x", "y", "z"};
	std::string rival;
	for (int i = 0; rival.empty() && i < 26 * 26 * 8; ++i)
	{
		// names of other lengths, first and last letters
		const std::string name = (char)('a' + i % 26) + std::string((std::size_t)(i / 676), '_') + (char)('a' + i / 26 % 26);
		const std::string_view keys[] = {name, "y", "z"};
		if (name != "x" && CMsgShapeCache::SlotFor(keys, 3, 0) == CMsgShapeCache::SlotFor(first, 3, 0))
			rival = name;
	}
	ASSERT_FALSE(rival.empty());
	const std::string a = "msg={x=1,y=2,z=3}";
	const std::string b = "msg={" + rival + "=1,y=2,z=3}";
	CMsgShapeCache shapes;
	for (int i = 0; i < 2; ++i)
		EXPECT_EQ(Layout(a, nullptr), Layout(a, &shapes));
	// enough misses for the rival to take the slot, then its form kept
	for (int i = 0; i < 40; ++i)
		EXPECT_EQ(Layout(b, nullptr), Layout(b, &shapes)) << i;
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(Layout(a, nullptr), Layout(a, &shapes)) << i;
	EXPECT_EQ(Layout(b, nullptr), Layout(b, &shapes));
	shapes.Reset();
}
} // namespace

namespace
{
// The strings of a stream of texts of one kept layout, whose string values
// stay, change, come back and change length (up to the longest the layout
// keeps and past it), are read as they are in each text, across collections
// and after the cache is reset for another Lua state; pushed by their slots
// and through the API.
TEST_F(MsgFastReaderTest, KeptLayoutsReadEachTextsOwnStrings)
{
	const std::string longest(CFormValueStrings::kMaxLength, 'k');
	const std::string past = longest.substr(1) + "pq";
	const std::vector<std::pair<std::string, std::string>> values = {{"small", "~1"}, {"small", "~1"}, {"small", "~1"},
		{"other", "~1"}, {"small", "~1"}, {"small", "~2"}, {"", "~2"}, {"", "~2"}, {longest, "~2"}, {longest, longest},
		{longest, longest}, {past, longest}, {past, past}, {past, past}, {"small", "~1"}, {"smal", "~1"}, {"small", "~1"}};
	CMsgShapeCache shapes;
	for (int round = 0; round < 4; ++round)
	{
		LuaSlots::AllowDirectPushes(round < 2);
		lua_State* other = round % 2 == 0 ? L : luaL_newstate();
		for (std::size_t i = 0; i < values.size(); ++i)
		{
			const std::string text =
				"msg={x=1,name=\"" + values[i].first + "\"\n,isUDP=nil,tid=\"" + values[i].second + "\",nid=nil}";
			ASSERT_TRUE(ReadMsgTextFast(text.data(), text.size(), other, false, &shapes)) << text;
			ASSERT_TRUE(lua_istable(other, -1)) << text;
			lua_getfield(other, -1, "name");
			lua_getfield(other, -2, "tid");
			EXPECT_EQ(values[i].first, std::string(lua_tostring(other, -2), lua_objlen(other, -2))) << text << " round " << round;
			EXPECT_EQ(values[i].second, std::string(lua_tostring(other, -1), lua_objlen(other, -1))) << text << " round " << round;
			lua_settop(other, 0);
			if (i % 4 == 3)
				lua_gc(other, LUA_GCCOLLECT, 0);
		}
		// the state goes: what the cache holds of it is forgotten
		shapes.Reset();
		if (other != L)
			lua_close(other);
	}
	LuaSlots::AllowDirectPushes(true);
}
} // namespace

namespace
{
/** The bits of a double, to compare conversions exactly. */
uint64_t BitsOf(double v)
{
	uint64_t bits;
	std::memcpy(&bits, &v, sizeof bits);
	return bits;
}

// Numerals of 16 to 19 digits without an exponent are converted without
// strtod: every one must give strtod's double, the printed doubles of every
// magnitude (17 digits), 19-digit numerals with the point anywhere, and the
// halfway and carry cases.
TEST(DecimalToDoubleTest, GivesWhatStrtodGives)
{
	const auto check = [](uint64_t mantissa, int fraction) {
		std::string text = std::to_string(mantissa);
		if (fraction > 0)
		{
			if ((int)text.size() <= fraction)
				text.insert(0, (size_t)(fraction - (int)text.size() + 1), '0');
			text.insert(text.size() - (size_t)fraction, ".");
		}
		const double expected = std::strtod(text.c_str(), nullptr);
		EXPECT_EQ(BitsOf(expected), BitsOf(DecimalToDouble(mantissa, fraction))) << text;
	};
	struct Case { uint64_t mantissa; int fraction; };
	const Case cases[] = {
		// 2^53 + 1 and 2^53 + 3 with a zero after the point: ties, to even
		{90071992547409930ull, 1}, {90071992547409950ull, 1}, {9007199254740993ull, 0},
		// the largest mantissas, and a carry into the next power of two
		{9999999999999999999ull, 0}, {9999999999999999999ull, 19}, {9999999999999999999ull, 3}, {18446744073709551ull, 2},
		{33333333333333331ull, 17}, {30000000000000004ull, 17}, {10000000000000001ull, 16}, {1ull, 19}, {0ull, 19},
		{9007199254740992ull, 5}, {9007199254740993ull, 5},
	};
	for (const Case& c : cases)
		check(c.mantissa, c.fraction);
	std::mt19937_64 random(91);
	// doubles printed with 17 digits, as the writers print them
	for (int i = 0; i < 100000; ++i)
	{
		const double v = std::ldexp((double)(random() >> 11), (int)(random() % 80) - 90);
		char text[40];
		std::snprintf(text, sizeof text, "%.17g", v);
		const char* point = std::strchr(text, '.');
		if (!point || std::strchr(text, 'e'))
			continue;
		std::string digits(text, (size_t)(point - text));
		digits += point + 1;
		if (digits.size() > 19)
			continue;
		check(std::stoull(digits), (int)std::strlen(point + 1));
	}
	// 16 to 19 random digits, the point anywhere
	for (int i = 0; i < 100000; ++i)
	{
		const int n = 16 + (int)(random() % 4);
		uint64_t low = 1;
		for (int d = 1; d < n; ++d)
			low *= 10;
		const uint64_t mantissa = low + random() % (low * 9);
		check(mantissa, (int)(random() % 20));
	}
}

// The reader takes such numerals itself, and gives what the lexer gives.
TEST_F(MsgFastReaderTest, LongNumeralsReadAsTheLexerReadsThem)
{
	const std::string text =
		"msg={-0.33333333333333331, 0.30000000000000004, 1234567890.123456789, 9007199254740993.0, 9999999999999999999, "
		"0.0000000000000001234, 1.00000000000000022, x=-2.5000000000000004}";
	for (bool exact : {false, true})
	{
		const std::string fast = Fast(text, exact);
		EXPECT_NE("<declined>", fast);
		EXPECT_EQ(Full(text, exact), fast) << (exact ? " (exact)" : "");
	}
	// a numeral the shortcut does not take is still read
	for (const char* other : {"msg={12345678901234567890.5}", "msg={1.5e-20}", "msg={1.}", "msg={0.00000000000000000001}"})
		EXPECT_EQ(Full(other, true), Fast(other, true)) << other;
	ASSERT_TRUE(QELHelper::MsgStringToLuaObjectExact("msg={y=-0.33333333333333331}", 28, L));
	lua_getglobal(L, "msg");
	lua_getfield(L, -1, "y");
	EXPECT_EQ(BitsOf(-1.0 / 3.0), BitsOf(lua_tonumber(L, -1)));
	lua_pop(L, 2);
}
} // namespace
