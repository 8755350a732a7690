#include "qel/runtime/QELLex.h"

#include <gtest/gtest.h>

#include <string>

using namespace QEL;

namespace
{
struct CheckCase
{
	const char* text;
	bool pureData;
};

class PureDataTest : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(PureDataTest, IsPureData)
{
	const CheckCase& c = GetParam();
	EXPECT_EQ(c.pureData, QELParser::IsPureData(c.text, 0)) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, PureDataTest,
	::testing::Values(CheckCase{"1", true}, CheckCase{"-5", true}, CheckCase{"true", true}, CheckCase{"'x'", true},
		CheckCase{"{a=1, [2]='b', {3}, nil}", true}, CheckCase{"{x=-1, [-2]=3, -4}", true}, CheckCase{"{1 2}", true},
		CheckCase{"a", false}, CheckCase{"{a=b}", false}, CheckCase{"{f()}", false}, CheckCase{"{1;2}", false},
		CheckCase{"1 2", false}, CheckCase{"{[1]=1", false}, CheckCase{"{['']=1}", false},
		CheckCase{"{[[a]]}", true}, CheckCase{"{[==[a]]b]==]}", true},
		// LuaJIT long brackets do not nest: this ends at the first ]] and the
		// rest would be code
		CheckCase{"{[[ [[ ]], os.exit() ]]}", false},
		CheckCase{"{1, --[[ [[ ]] os.exit() ]]\n 2}", false},
		CheckCase{"{1, --[==[ comment ]==] 2}", true},
		CheckCase{"{[=x]=1}", false}));

TEST(QELParserTest, TableAndMessageChecks)
{
	EXPECT_FALSE(QELParser::IsPureTable("1", 0));
	EXPECT_TRUE(QELParser::IsPureTable("{}", 0));
	EXPECT_TRUE(QELParser::IsMsgData("msg={a=1};", 0));
	EXPECT_TRUE(QELParser::IsMsgData("msg=nil", 0));
	EXPECT_FALSE(QELParser::IsMsgData("msg = f()", 0));
	EXPECT_FALSE(QELParser::IsMsgData("x={}", 0));
	EXPECT_FALSE(QELParser::IsMsgData("msg={}; x=1", 0));
}

// Typical message texts, and texts close to them that are not pure data or
// that need the lexer's full reading (comments, long brackets, escapes).
INSTANTIATE_TEST_SUITE_P(MessageTexts, PureDataTest,
	::testing::Values(CheckCase{"{x=1,name=\"small\"\n,isUDP=nil,tid=\"~1\",nid=nil}", true},
		CheckCase{"{s=\"a\\\"b\\\\c\\n\\r\\t\\065\\255\"}", true}, CheckCase{"{s=\"\\256\"}", false},
		CheckCase{"{s='it''s'}", true}, CheckCase{"{s='a\"b'}", true}, CheckCase{"{s=\"a\nb\"}", false},
		CheckCase{"{s=\"a\\\nb\"}", true}, CheckCase{"{s=\"open}", false}, CheckCase{"{s=\"\\q\"}", true},
		CheckCase{"{1.5, 2., -0.25, - 3, 1e3, 2E-2}", true}, CheckCase{"{0x10}", false}, CheckCase{"{1..2}", false}, CheckCase{"{--1}", false},
		CheckCase{"{1, -- note\n 2}", true}, CheckCase{"{1,-x}", false}, CheckCase{"{a.b=1}", false},
		CheckCase{"{['k']=1, [\"\"]=2}", false}, CheckCase{"{[ 'k' ] = 1, [-2]=2, [3.5]=3}", true},
		CheckCase{"{[x]=1}", false}, CheckCase{"{end=1}", false}, CheckCase{"{nil, true, false, nil_=1, _=2}", true},
		CheckCase{"{a==1}", false}, CheckCase{"{a=1,,b=2}", false}, CheckCase{"{{{}},{},}", true},
		CheckCase{"{1} ;", true}, CheckCase{"{1};;", false}, CheckCase{"{\xc3\xa9=1}", false},
		CheckCase{"{s=\"\xc3\xa9\"}", true}, CheckCase{"{}}", false}, CheckCase{"{", false}, CheckCase{"", false}));

TEST(QELParserTest, MessagePrefix)
{
	struct Case
	{
		std::string text;
		bool msg;
	};
	const Case cases[] = {{"msg={x=1}", true}, {" msg = { } ; ", true}, {"msgx={}", false}, {"msg=={}", false},
		{"msg={}=1", false}, {"MSG={}", false}, {"msg=\"s\"", true}, {"msg=-1", true}, {"msg=", false}};
	for (const Case& c : cases)
		EXPECT_EQ(c.msg, QELParser::IsMsgData(c.text.c_str(), (int)c.text.size())) << c.text;
	// a text given with its length may hold more than the checked part
	const std::string text = "msg={}garbage";
	EXPECT_TRUE(QELParser::IsMsgData(text.c_str(), 6));
	EXPECT_FALSE(QELParser::IsMsgData(text.c_str(), (int)text.size()));
}

// The sender fields that end a message table are read once per thread while
// they stay the same: the answer is always that of reading the whole text.
TEST(QELParserTest, FieldsEndingAMessageAreCheckedWithTheWhole)
{
	const std::string bodies[] = {"x=1,name=\"small\"", "", "x=1,", "x=1}", "x=1}, y=os.exit()", "x={", "x=1 -- note",
		"s=\"open", "x=1;", "{1},{2}", "[1]=2", "x=1" + std::string(32763, '\n')};
	const std::string fieldSets[] = {"isUDP=nil,tid=\"~1\",nid=nil}", "isUDP=nil,nid=\"peer\",tid=nil}", "tid=f()}",
		"isUDP=nil,\ntid=1}", "}", "tid=1", ""};
	for (int round = 0; round < 2; ++round)
		for (const std::string& fields : fieldSets)
			for (const std::string& body : bodies)
				for (const char* separator : {"\n,", ""})
				{
					const std::string head = "msg={" + body + separator;
					const std::string text = head + fields;
					EXPECT_EQ(QELParser::IsMsgData(text.c_str(), (int)text.size()),
						QELParser::IsMsgDataEndingWithFields(text.c_str(), (int)text.size(), (int)head.size()))
						<< text.substr(0, 80);
				}
	const std::string text = "msg={x=1\n,isUDP=nil,tid=\"~1\",nid=nil}";
	EXPECT_TRUE(QELParser::IsMsgDataEndingWithFields(text.c_str(), (int)text.size(), 10));
	// fields that do not start where a field may start are read as part of the whole
	EXPECT_TRUE(QELParser::IsMsgDataEndingWithFields(text.c_str(), (int)text.size(), 12));
	EXPECT_FALSE(QELParser::IsMsgDataEndingWithFields(text.c_str(), (int)text.size(), (int)text.size() + 1));
	EXPECT_FALSE(QELParser::IsMsgDataEndingWithFields(nullptr, 0, 0));
}

// A message head laid out as the last one checked (the same bytes around
// its values) is read by that layout: whatever stands in place of the values,
// and whatever bytes differ around them, the answer is that of reading the
// whole text, also after a text of another layout came between.
TEST(QELParserTest, HeadsNearACheckedLayoutAreCheckedWithTheWhole)
{
	const std::string fields = "isUDP=nil,tid=\"~1\",nid=nil}";
	const std::string bases[] = {"x=1,name=\"small\"", "a=true,b=nil,c=-2.5,d=\"\"", "1,2,k=3", ""};
	const std::string values[] = {"1", "-3", "1.5", "1.", ".5", "1.2.3", "1e5", "0x10", "1a", "-", "--1", "- 1", "-x",
		"\"s\"", "\"a\\\"b\"", "\"a\nb\"", "'single'", "\"\"", "\"" + std::string(70, 'l') + "\"", std::string(40, '7'),
		"nil", "true", "false", "truex", "nil_", "end", "x", "{1}", "{}", "", "f()", "\"open", "[[long]]"};
	const std::string others[] = {"x=1,name=\"small\",z=2", "x=1,nam=\"small\"", "x=1 ,name=\"small\"", "x= 1,name=\"small\"",
		"x=1,name=\"small\"}", "x=1,name=\"small\" -- c", "x=1,end=\"small\"", "x==1,name=\"small\"", "x=1,,name=2",
		"x=1;name=2", "x=1,name=\"small\"" + std::string(40000, '\n')};
	const auto check = [&](const std::string& body, const std::string& what) {
		for (const char* separator : {"\n,", ","})
		{
			const std::string head = "msg={" + body + separator;
			const std::string text = head + fields;
			EXPECT_EQ(QELParser::IsMsgData(text.c_str(), (int)text.size()),
				QELParser::IsMsgDataEndingWithFields(text.c_str(), (int)text.size(), (int)head.size()))
				<< what << ": " << text.substr(0, 80);
		}
	};
	for (const std::string& base : bases)
	{
		// the value after each '=' of the base replaced by each of values
		std::vector<std::size_t> starts;
		for (std::size_t i = 0; i < base.size(); ++i)
			if (base[i] == '=')
				starts.push_back(i + 1);
		for (const std::size_t start : starts)
		{
			std::size_t end = start;
			while (end < base.size() && base[end] != ',')
				++end;
			for (const std::string& value : values)
			{
				check(base, "base");
				check(base.substr(0, start) + value + base.substr(end), "value " + value + " in " + base);
			}
		}
		for (const std::string& other : others)
		{
			check(base, "base");
			check(other, "other after " + base);
			check(base, "base after " + other);
		}
	}
}

TEST(QELParserTest, LineLimit)
{
	// the lexer limits the lines of one text; a long data text is still data
	const std::string fewLines = "{" + std::string(1000, '\n') + "1}";
	const std::string tooMany = "{" + std::string(70000, '\n') + "1}";
	EXPECT_TRUE(QELParser::IsPureData(fewLines.c_str(), (int)fewLines.size()));
	EXPECT_FALSE(QELParser::IsPureData(tooMany.c_str(), (int)tooMany.size()));
}

TEST(QELParserTest, NestingLimit)
{
	const std::string ok = std::string(200, '{') + std::string(200, '}');
	const std::string deep = std::string(201, '{') + std::string(201, '}');
	EXPECT_TRUE(QELParser::IsPureData(ok.c_str(), (int)ok.size()));
	EXPECT_FALSE(QELParser::IsPureData(deep.c_str(), (int)deep.size()));
}

TEST(QELParserTest, IsIdentifier)
{
	EXPECT_TRUE(QELParser::IsIdentifier("_a1", 3));
	EXPECT_FALSE(QELParser::IsIdentifier("1a", 2));
	EXPECT_FALSE(QELParser::IsIdentifier("a-b", 3));
	EXPECT_FALSE(QELParser::IsIdentifier("", 0));
	EXPECT_FALSE(QELParser::IsIdentifier("\xc3\xa9", 2));
}

/** Lexes the first token of text; returns its code and fills value. */
int FirstToken(const std::string& text, SemInfo& value, std::string* error = nullptr)
{
	QELLex lex;
	LexState* ls = lex.SetInput(text.data(), (int)text.size());
	try
	{
		return QELLex::luaX_lex(ls, &value);
	}
	catch (const QELLexError& e)
	{
		if (error)
			*error = e.what();
		return -1;
	}
}

TEST(QELLexTest, StringsAndEscapes)
{
	SemInfo v;
	EXPECT_EQ(TK_STRING, FirstToken("'\\65'", v));
	EXPECT_EQ("A", v.ts);
	EXPECT_EQ(TK_STRING, FirstToken("\"a\\000b\\n\\\"\"", v));
	EXPECT_EQ(std::string("a\0b\n\"", 5), v.ts);
	std::string err;
	EXPECT_EQ(-1, FirstToken("'\\256'", v, &err));
	EXPECT_NE(std::string::npos, err.find("escape sequence too large")) << err;
	EXPECT_EQ(-1, FirstToken("'abc", v, &err));
	EXPECT_NE(std::string::npos, err.find("unfinished string")) << err;
	EXPECT_EQ(-1, FirstToken("'ab\ncd'", v, &err));
	EXPECT_NE(std::string::npos, err.find("unfinished string")) << err;
}

TEST(QELLexTest, LongStringsFollowLuaJIT)
{
	SemInfo v;
	EXPECT_EQ(TK_STRING, FirstToken("[[\nline]]", v));
	EXPECT_EQ("line", v.ts);
	EXPECT_EQ(TK_STRING, FirstToken("[==[a]]b]=]c]==]", v));
	EXPECT_EQ("a]]b]=]c", v.ts);
	// no nesting: the string ends at the first closing bracket of its level
	EXPECT_EQ(TK_STRING, FirstToken("[[a[[b]]c]]", v));
	EXPECT_EQ("a[[b", v.ts);
	std::string err;
	EXPECT_EQ(-1, FirstToken("[==[abc]]", v, &err));
	EXPECT_NE(std::string::npos, err.find("unfinished long string")) << err;
}

TEST(QELLexTest, CommentsNumbersAndErrors)
{
	SemInfo v;
	EXPECT_EQ(TK_NUMBER, FirstToken("--[[ long\ncomment ]] 1", v));
	EXPECT_EQ(1, v.r);
	EXPECT_EQ(TK_NUMBER, FirstToken("-- line\n2", v));
	EXPECT_EQ(2, v.r);
	EXPECT_EQ(TK_NUMBER, FirstToken(".5", v));
	EXPECT_EQ(0.5, v.r);
	EXPECT_EQ(TK_NUMBER, FirstToken("1.5e3", v));
	EXPECT_EQ(1500, v.r);
	std::string err;
	EXPECT_EQ(-1, FirstToken("1..2", v, &err));
	EXPECT_NE(std::string::npos, err.find("ambiguous syntax (decimal point x string concatenation)")) << err;
	EXPECT_EQ(-1, FirstToken(std::string("\0", 1), v, &err));
	EXPECT_NE(std::string::npos, err.find("invalid control char near `char(0)'")) << err;
	EXPECT_EQ(TK_TRUE, FirstToken("true", v));
	EXPECT_EQ(TK_NAME, FirstToken("goto", v));
}

TEST(QELLexTest, FirstLineHashSkippedButCounted)
{
	QELLex lex;
	const std::string text = "#!shebang\n'x";
	LexState* ls = lex.SetInput(text.c_str(), 0);
	SemInfo v;
	try
	{
		QELLex::luaX_lex(ls, &v);
		FAIL() << "expected an error";
	}
	catch (const QELLexError& e)
	{
		EXPECT_EQ(0, std::string(e.what()).rfind("2: unfinished string", 0)) << e.what();
	}
}
} // namespace
