/*
 * Checks script callbacks on an object, the messages sent with them and the quoting of Lua
 * strings. A callback's text is split at its first semicolon into file name and code, and
 * activating it passes the file and a message to the installed IScriptActivator, played here by a
 * recording fake. CScriptMessageText builds an assignment to msg and quotes strings and unusual
 * keys so that they remain data. The literal tests write a text as a Lua literal and read it back,
 * and one message is run in a real Lua state.
 */
#include "core/LuaStringLiteral.h"
#include "core/ScriptCallback.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Keeps the arguments of the last activation. The two entry points return different numbers, 0
	// and 5, so a test can tell which one answered and that the result was passed through.
	class CRecordingActivator : public IScriptActivator
	{
	public:
		int ActivateAsync(const std::string& sFile, const char* sCode, int nLength) override
		{
			Record(sFile, sCode, nLength, true);
			return 0;
		}
		int ActivateLocalNow(const std::string& sFile, const char* sCode, int nLength) override
		{
			Record(sFile, sCode, nLength, false);
			return 5;
		}
		void Record(const std::string& sFile, const char* sCode, int nLength, bool bAsync)
		{
			m_sFile = sFile;
			// Noted separately, because a null pointer and an empty string both leave m_sCode
			// empty.
			m_bNullCode = sCode == nullptr;
			m_sCode = sCode ? std::string(sCode, nLength) : std::string();
			m_nLength = nLength;
			m_bAsync = bAsync;
		}
		std::string m_sFile, m_sCode;
		bool m_bNullCode = false, m_bAsync = false;
		// Starts at -1 because 0 is a length that a real call can pass.
		int m_nLength = -1;
	};

	// The activator is shared by the whole process and has to be removed afterwards:
	// NoRuntimeMeansFailure expects -1 because none is installed.
	class ActivatorTest : public ::testing::Test
	{
	protected:
		void SetUp() override { IScriptActivator::SetActivator(&m_activator); }
		void TearDown() override { IScriptActivator::SetActivator(nullptr); }
		CRecordingActivator m_activator;
	};
}

TEST(ScriptCallbackTest, ScriptSplitsIntoFileAndCode)
{
	IObjectScriptingInterface obj;
	EXPECT_TRUE(obj.AddScriptCallback(3, "script/a.qel"));
	ASSERT_NE(nullptr, obj.GetScriptCallback(3));
	EXPECT_EQ("script/a.qel", obj.GetScriptCallback(3)->GetFileName());
	EXPECT_EQ("", obj.GetScriptCallback(3)->GetCode());

	// Only the first semicolon splits, so the code part keeps its own. Using id 3 again replaces
	// the earlier callback.
	EXPECT_TRUE(obj.AddScriptCallback(3, "script/a.qel;f();g()"));
	EXPECT_EQ("script/a.qel", obj.GetScriptCallback(3)->GetFileName());
	EXPECT_EQ("f();g()", obj.GetScriptCallback(3)->GetCode());
	EXPECT_EQ("script/a.qel;f();g()", obj.GetScriptCallback(3)->GetScriptFunc());

	// An empty script removes the callback and still reports success, so the Remove that follows
	// finds nothing and returns false.
	EXPECT_TRUE(obj.AddScriptCallback(3, ""));
	EXPECT_EQ(nullptr, obj.GetScriptCallback(3));
	EXPECT_FALSE(obj.RemoveScriptCallback(3));
}

TEST(ScriptCallbackTest, ReplacingKeepsPositionAndTick)
{
	IObjectScriptingInterface obj;
	obj.AddScriptCallback(1, "a");
	obj.AddScriptCallback(2, "b");
	obj.GetScriptCallback(1)->SetLastTick(42);
	// Taken before the replacement. The same address afterwards shows that the entry was updated
	// in place, and its tick survives with it.
	IObjectScriptingInterface::ScriptCallback* first = obj.GetScriptCallback(1);
	obj.AddScriptCallback(1, "c;x()");
	EXPECT_EQ(first, obj.GetScriptCallback(1));
	EXPECT_EQ(42u, obj.GetScriptCallback(1)->GetLastTick());
	EXPECT_EQ("c", obj.GetScriptCallback(1)->GetFileName());
}

TEST_F(ActivatorTest, ActivationsForwardFileAndMessage)
{
	IObjectScriptingInterface::ScriptCallback cb(1, "script/a.qel;code");
	// An empty message goes out as a null pointer with length 0. The callback's own code part is
	// not sent in its place.
	EXPECT_EQ(0, cb.ActivateAsync(""));
	EXPECT_TRUE(m_activator.m_bAsync);
	EXPECT_TRUE(m_activator.m_bNullCode);
	EXPECT_EQ(0, m_activator.m_nLength);
	EXPECT_EQ("script/a.qel", m_activator.m_sFile);

	EXPECT_EQ(5, cb.ActivateLocalNow("msg={};"));
	EXPECT_FALSE(m_activator.m_bAsync);
	EXPECT_EQ("msg={};", m_activator.m_sCode);
	EXPECT_EQ(7, m_activator.m_nLength);
}

TEST(ScriptCallbackTest, NoRuntimeMeansFailure)
{
	IObjectScriptingInterface::ScriptCallback cb(1, "a");
	EXPECT_EQ(-1, cb.ActivateAsync("msg={};"));
	EXPECT_EQ(-1, cb.ActivateLocalNow(""));
}

TEST(ScriptMessageTextTest, ValuesCannotBecomeCode)
{
	// The file name tries to close the string and the table and then run a call. Its quote must
	// come out escaped, so that all of it stays one string value.
	std::string text = CScriptMessageText()
		.Add("filename", "evil\"};os.exit();--")
		.Add("x", 3)
		.Add("ok", true)
		.Add("odd key", 0.5)
		.Finish("f()");
	EXPECT_EQ("msg={filename=\"evil\\\"};os.exit();--\",x=3,ok=true,[\"odd key\"]=0.5};f()", text);
	EXPECT_EQ("msg={};", CScriptMessageText().Finish());
}

TEST(ScriptMessageTextTest, KeysThatAreNotLuaNamesAreQuotedAndLoad)
{
	// Reserved words, a leading digit, a hyphen, the empty string and non-ASCII bytes need the
	// bracket form, while ok_1 can stand bare. Each key's value is its index, so ok_1 gets 9.
	const std::vector<std::string> keys = {"end", "nil", "and", "goto", "function", "9lives", "a-b", "", "\xe4\xbd\xa0", "ok_1"};
	CScriptMessageText message;
	for (size_t i = 0; i < keys.size(); ++i)
		message.Add(keys[i], (int)i);
	const std::string text = message.Finish();
	EXPECT_NE(std::string::npos, text.find("[\"end\"]=0")) << text;
	EXPECT_NE(std::string::npos, text.find(",ok_1=9")) << text;

	lua_State* L = luaL_newstate();
	ASSERT_EQ(0, luaL_dostring(L, text.c_str())) << lua_tostring(L, -1) << "\n" << text;
	lua_getglobal(L, "msg");
	for (size_t i = 0; i < keys.size(); ++i)
	{
		// Pushes the field above the table. The pop at the end of the pass brings the table back
		// to -1 for the next key.
		lua_getfield(L, -1, keys[i].c_str());
		EXPECT_EQ((lua_Number)i, lua_tonumber(L, -1)) << keys[i];
		lua_pop(L, 1);
	}
	lua_close(L);
}

struct LiteralCase
{
	std::string text;
	std::string literal;
};

class LuaStringLiteralTest : public ::testing::TestWithParam<LiteralCase>
{
};

TEST_P(LuaStringLiteralTest, EscapesAndReadsBack)
{
	EXPECT_EQ(GetParam().literal, ToLuaStringLiteral(GetParam().text));
	std::string back;
	size_t nUsed = 0;
	// The extra text shows that reading stops at the closing quote and that nUsed covers the
	// literal alone.
	ASSERT_TRUE(ReadLuaStringLiteral(GetParam().literal + "rest", back, &nUsed));
	EXPECT_EQ(GetParam().text, back);
	EXPECT_EQ(GetParam().literal.size(), nUsed);
}

// The zero byte is written with three digits because a digit follows it: a shorter escape would
// swallow the 1 and give another byte. Its text is built with an explicit length, or the zero
// would end it. UTF-8 bytes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Texts, LuaStringLiteralTest,
	::testing::Values(
		LiteralCase{"", "\"\""},
		LiteralCase{"plain", "\"plain\""},
		LiteralCase{"q\"b\\", "\"q\\\"b\\\\\""},
		LiteralCase{"a\nb\rc", "\"a\\nb\\rc\""},
		LiteralCase{std::string("n\0" "1", 3), "\"n\\0001\""},
		LiteralCase{"\t\x7f", "\"\\009\\127\""},
		LiteralCase{"\xe4\xbd\xa0", "\"\xe4\xbd\xa0\""}));

TEST(LuaStringLiteralReadTest, RejectsBrokenLiterals)
{
	std::string out;
	// In turn: no text, no quote, no closing quote, a raw line break, an unknown escape and a
	// decimal byte number above 255.
	for (const char* bad : {"", "abc", "\"open", "\"a\nb\"", "\"\\q\"", "\"\\300\""})
		EXPECT_FALSE(ReadLuaStringLiteral(bad, out)) << bad;
	EXPECT_TRUE(ReadLuaStringLiteral("'single'", out));
	EXPECT_EQ("single", out);
}
