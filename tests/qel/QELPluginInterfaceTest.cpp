#include "qel/runtime/QELPluginInterface.h"

#include "LogCapture.h"
#include "qel/runtime/QelOceEntry.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace QELInterface;
using namespace QELTest;

namespace
{
TEST(QELPluginInterface, WriterWritesNumbersWithFourteenDigits)
{
	const struct { double value; const char* text; } cases[] = {
		{2, "2"}, {0.1, "0.1"}, {0.5, "0.5"}, {1e15, "1e+15"}, {1.0 / 3, "0.33333333333333"}, {100, "100"},
		{1e20, "1e+20"}, {1e-7, "1e-07"}, {-3, "-3"},
	};
	for (const auto& c : cases)
	{
		CQELWriterT w;
		w.WriteValue(c.value);
		EXPECT_EQ(c.text, w.ToString()) << c.value;
	}
}

TEST(QELPluginInterface, WriterBuildsAMessage)
{
	CQELWriterT w;
	w.Append("msg=");
	w.BeginTable();
	w.WriteName("a");
	w.WriteValue(1.5);
	w.WriteName("s");
	w.WriteValue("q\"\n");
	w.WriteName("t");
	w.BeginTable();
	w.WriteValue(2.0);
	w.WriteNil();
	w.EndTable();
	w.EndTable();
	w.WriteParamDelimiter();
	EXPECT_EQ("msg={a=1.5,s=\"q\\\"\\n\",t={2,nil,},};", w.ToString());
	EXPECT_EQ("msg=nil;", CQELWriterT::GetNilMessage());
	EXPECT_EQ("msg={};", CQELWriterT::GetEmptyMessage());
}

TEST(QELPluginInterface, SerialiserFollowsTheKeyRules)
{
	QELObjectProxyT t = QELObjectProxyT::NewTable();
	t[1] = 1.25;
	t[2] = "b";
	t[4] = true;
	t["name"] = 1e15;
	t["end"] = 1;
	t[""] = 2;
	t["nested"]["x"] = 0.1;
	std::string out = "junk";
	EXPECT_TRUE(QELHelper::SerializeQELTableToString("msg", t, out, 0));
	EXPECT_EQ("msg={1.25,\"b\",[4]=true,[\"\"]=2,[\"end\"]=1,name=1e+15,nested={x=0.1,},}", out);
	out = "keep";
	EXPECT_FALSE(QELHelper::SerializeQELTableToString("msg", QELObjectProxyT(), out, 4));
	EXPECT_EQ("keep", out);
}

int FakeRegister(lua_State* L)
{
	lua_pushboolean(L, 1);
	lua_setglobal(L, "cad_registered");
	return 1;
}

TEST(QelOceEntry, StaticLoadThenStaticInitRegistersAndCalls)
{
	LogCapture log;
	EXPECT_FALSE(QelOce_StaticLoad(nullptr));
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	QelOceScripting::SetRegisterFunc(FakeRegister);
	EXPECT_TRUE(QelOce_StaticLoad(L));
	ASSERT_EQ(0, luaL_dostring(L, "QelOce.StaticInit(function() ran = cad_registered end)"));
	lua_getglobal(L, "ran");
	EXPECT_TRUE(lua_toboolean(L, -1));
	lua_pop(L, 1);
	EXPECT_TRUE(log.Contains("lua registered:1\n"));
	// a value that is not a function: the call error is logged, nothing propagates
	ASSERT_EQ(0, luaL_dostring(L, "QelOce.StaticInit('nope')"));
	EXPECT_TRUE(log.Contains(" <Runtime error>\r\n"));
	QelOceScripting::SetRegisterFunc(nullptr);
	lua_close(L);
	WriteLog("100% plain\n");
	EXPECT_TRUE(log.Contains("100% plain\n"));
}

// With the application's host registered, the core is the host's and the
// log text goes through it unchanged.
TEST(QelOceEntry, CoreAndLogComeFromTheRegisteredHost)
{
	struct Host : QelOceScripting::IModuleHost
	{
		void* GetCore() override { return this; }
		void WriteLog(const char* text) override { written += text; }
		std::string written;
	} host;
	EXPECT_EQ(nullptr, GetCoreInterface());
	QelOceScripting::SetModuleHost(&host);
	EXPECT_EQ(&host, GetCoreInterface());
	WriteLog("50% done");
	EXPECT_EQ("50% done", host.written);
	QelOceScripting::SetModuleHost(nullptr);
	EXPECT_EQ(nullptr, GetCoreInterface());
}
} // namespace
