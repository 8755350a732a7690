#include "ScriptApiTestState.h"

#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "io/FileServices.h"
#include "qel/runtime/QELHelper.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <thread>

using namespace ScriptApiTest;
using ::testing::HasSubstr;

namespace
{
class QELNamespaceTest : public ScriptTest
{
};

TEST_F(QELNamespaceTest, ActivateReturnsRouterResults)
{
	const std::string file = WriteFile("a.lua", "QEL.this(function() got = msg.x end)");
	// accepted: the file is loaded on its first activation and gets the message
	EXPECT_EQ(0, Get<int>("QEL.activate('" + file + "', {x = 7})"));
	for (int i = 0; i < 3 && Get<int>("got or 0") != 7; ++i)
		runtime->Run();
	EXPECT_EQ(7, Get<int>("got"));
	// a named state that does not exist
	EXPECT_EQ(-1, Get<int>("QEL.activate('(nosuchstate)" + file + "', {x = 1})"));
	// a full queue of a state that nobody drains
	ASSERT_EQ("", Run("small = QEL.CreateRuntimeState('small', 1); small:SetMsgQueueSize(1)"));
	EXPECT_EQ(0, Get<int>("QEL.activate('(small)b.lua', 'msg={y=2}')"));
	EXPECT_EQ(3, Get<int>("QEL.activate('(small)b.lua', 'msg={y=3}')"));
}

TEST_F(QELNamespaceTest, ActivateSendsTableTextOrTextAsGiven)
{
	ASSERT_EQ("", Run("s = QEL.CreateRuntimeState('target', 1)"
					  "QEL.activate('(target)f.lua', {x = 1})"
					  "QEL.activate('(target)f.lua', 'msg={y=2}')"
					  "QEL.activate('(target)f.lua')"));
	EXPECT_EQ(3, Get<int>("s:GetCurrentQueueSize()"));
	EXPECT_EQ(Get<std::string>("QEL.SerializeToSCode('msg', {x = 1})"), Get<std::string>("s:PeekMessage(0, {code = true}).code"));
	EXPECT_EQ("msg={y=2}", Get<std::string>("s:PeekMessage(1, {code = true}).code"));
	EXPECT_EQ("", Get<std::string>("s:PeekMessage(2, {code = true}).code"));
	EXPECT_EQ("f.lua", Get<std::string>("s:PeekMessage(2, {filename = true}).filename"));
}

TEST_F(QELNamespaceTest, TableTextRoundTrips)
{
	ASSERT_EQ("", Run("t = {a = 1, b = 'x\\n\"q', c = {true, false, 2.5}, [10] = 'ten'}"
					  "text = QEL.SerializeToSCode('msg', t)"
					  "back = QEL.LoadTableFromString(QEL.SerializeToSCode(nil, t))"));
	EXPECT_EQ(0, Get<std::string>("text").rfind("msg=", 0));
	EXPECT_TRUE(Get<bool>("back.a == 1 and back.b == 'x\\n\"q' and back.c[1] == true and back.c[2] == false"));
	EXPECT_TRUE(Get<bool>("back.c[3] == 2.5 and back[10] == 'ten'"));
	EXPECT_TRUE(Get<bool>("QEL.SerializeToSCode('', 5) == '5'"));
	// sorted keys give one fixed text
	EXPECT_EQ("{a=1,b=2,c=3,}", Get<std::string>("QEL.SerializeToSCode(nil, {c = 3, a = 1, b = 2}, true)"));
	// non-text and non-table text read as nil; any value form reads back
	EXPECT_TRUE(Get<bool>("QEL.LoadTableFromString(5) == nil and QEL.LoadTableFromString('12') == nil"));
	EXPECT_EQ(12, Get<int>("QEL.LoadObjectFromString('12')"));
	EXPECT_TRUE(Get<bool>("QEL.IsPureTable('{a=1}') and not QEL.IsPureTable('os.exit()')"));
	EXPECT_TRUE(Get<bool>("QEL.IsSCodePureData('msg={a=1}') and QEL.IsPureData('\"x\"')"));
	EXPECT_FALSE(Get<bool>("QEL.IsPureData(nil)"));
	// every byte counts: a NUL does not end the text
	EXPECT_FALSE(Get<bool>("QEL.IsPureData('{1}\\0os.exit()') or QEL.IsPureTable('{1}\\0x()')"));
	EXPECT_FALSE(Get<bool>("QEL.IsSCodePureData('msg={}\\0 os.exit()')"));
	EXPECT_TRUE(Get<bool>("QEL.IsPureData('\"a\\0b\"')"));
}

// LoadTableFromString of one text is read without the binding; every other
// call still reaches the bound function: the same results and the same errors.
TEST_F(QELNamespaceTest, LoadTableFromStringCalledAnyWayAnswersAsTheBoundFunction)
{
	ASSERT_EQ("", Run("bound = select(2, debug.getupvalue(QEL.LoadTableFromString, 1))"));
	ASSERT_TRUE(Get<bool>("type(bound) == 'function' and bound ~= QEL.LoadTableFromString"));
	struct SCase
	{
		const char* args;
		bool fails;
	};
	for (const SCase& c : {SCase{"", true}, SCase{"'{1}', 2", true}, SCase{"nil", false}, SCase{"5", false},
			 SCase{"{}", false}, SCase{"'{a=1,b={2}}'", false}, SCase{"'{a=1'", false}, SCase{"'x()'", false}})
	{
		const std::string args = *c.args ? std::string(", ") + c.args : std::string();
		const std::string both =
			"local a = {pcall(QEL.LoadTableFromString" + args + ")} local b = {pcall(bound" + args + ")} return a, b";
		ASSERT_EQ("", Run("ours, theirs = (function() " + both + " end)()")) << c.args;
		EXPECT_EQ(!c.fails, Get<bool>("ours[1]")) << c.args;
		EXPECT_TRUE(Get<bool>("ours[1] == theirs[1] and #ours == #theirs")) << c.args;
		if (c.fails)
			EXPECT_EQ(Get<std::string>("theirs[2]"), Get<std::string>("ours[2]")) << c.args;
		else
			EXPECT_EQ(Get<std::string>("QEL.SerializeToSCode(nil, theirs[2], true)"),
				Get<std::string>("QEL.SerializeToSCode(nil, ours[2], true)"))
				<< c.args;
	}
	EXPECT_TRUE(Get<bool>("QEL.LoadTableFromString('{a=1,b={2}}').b[1] == 2"));
	EXPECT_TRUE(Get<bool>("QEL.LoadTableFromString('{a=1') == nil"));
}

// The state learns the shapes of the tables its scripts read and, for a text
// of flat fields, the text's layout: a text read again, or one laid out alike
// with other values, reads as the first reading did, the order pairs goes in
// too, and as the lexer's reader reads it (the same text after a comment).
TEST_F(QELNamespaceTest, LoadTableFromStringReadsATextAgainAsTheFirstTime)
{
	ASSERT_EQ("", Run(R"(
		collectgarbage('stop')
		local function sig(v)
			if type(v) ~= 'table' then return tostring(v) end
			local out = {}
			for k, x in pairs(v) do out[#out + 1] = tostring(k) .. '=' .. sig(x) end
			return '{' .. table.concat(out, ',') .. '}'
		end
		local texts = {
			'{x=1,y=2.5,name="abc",ok=true}',
			'{x=-3,y=1e300,name="a\\"b\\n",ok=false}',
			'{x=nil,y=nil,name=nil,ok=nil}',
			'{x={1},y=2.5,name="abc",ok=true}',
			'{a=nil,b=1,c=nil,d=2,e=3,f=4,g=5}',
			'{items={{id=1,name="a",x=0.25,tags={"a","b"}},{id=2,name="b",x=0.5,tags={"a","b"}}},title="t"}',
		}
		-- shapes of many keys, whose tables are laid out in many ways
		local seed = 7
		local function letter()
			seed = (seed * 1103515245 + 12345) % 2147483648
			return string.char(97 + seed % 26)
		end
		for shape = 1, 30 do
			local fields = {}
			for i = 1, 5 + shape % 12 do fields[i] = 'k' .. letter() .. letter() .. (letter() < 'm' and letter() or '') .. i .. '=' .. i end
			texts[#texts + 1] = '{' .. table.concat(fields, ',') .. '}'
		end
		mismatches = {}
		for _, text in ipairs(texts) do
			local first = sig(QEL.LoadTableFromString(text))
			local lexer = sig(QEL.LoadTableFromString('--c\n' .. text))
			if lexer ~= first then mismatches[#mismatches + 1] = text .. ' by the lexer: ' .. lexer .. ' ~= ' .. first end
			for i = 1, 4 do
				local again = sig(QEL.LoadTableFromString(text))
				if again ~= first then mismatches[#mismatches + 1] = text .. ' read ' .. i .. ': ' .. again .. ' ~= ' .. first end
			end
		end
		mismatches = table.concat(mismatches, '\n')
		collectgarbage('restart'))"));
	EXPECT_EQ("", Get<std::string>("mismatches"));
}

TEST_F(QELNamespaceTest, StrictArgumentTypesRaiseErrorsNamingTheFunction)
{
	EXPECT_THAT(Run("QEL.IsPureTable(5)"), HasSubstr("QEL.IsPureTable"));
	EXPECT_THAT(Run("QEL.SetDefaultChannel('1')"), HasSubstr("QEL.SetDefaultChannel"));
	EXPECT_THAT(Run("QEL.AddPublicFile(1, 2)"), HasSubstr("QEL.AddPublicFile"));
	// no argument fits none of the four forms of activate: all are listed
	const std::string error = Run("QEL.activate()");
	EXPECT_THAT(error, HasSubstr("QEL.activate"));
	EXPECT_THAT(error, HasSubstr("(value, value, number, number, number)"));
	EXPECT_THAT(error, HasSubstr("(value)"));
}

TEST_F(QELNamespaceTest, ChannelsStartEmptyUntilReset)
{
	ASSERT_EQ("", Run("p, t = QEL.GetChannelProperty(3)"));
	EXPECT_EQ(0, Get<int>("p"));
	EXPECT_EQ(0, Get<int>("t"));
	ASSERT_EQ("", Run("QEL.SetChannelProperty(1, 1, 1); QEL.ResetChannelProperties()"
					  "p3, t3 = QEL.GetChannelProperty(3); p15, t15 = QEL.GetChannelProperty(15)"
					  "p16, t16 = QEL.GetChannelProperty(16); p1, t1 = QEL.GetChannelProperty(1)"));
	EXPECT_TRUE(Get<bool>("p3 == 1 and t3 == 3 and p15 == 2 and t15 == 4 and p16 == 0 and t16 == 0"));
	EXPECT_TRUE(Get<bool>("p1 == 2 and t1 == 1"));
	ASSERT_EQ("", Run("QEL.SetDefaultChannel(5)"));
	EXPECT_EQ(5, Get<int>("QEL.GetDefaultChannel()"));
}

TEST_F(QELNamespaceTest, CallLoadAndDoStringRunInTheCallingState)
{
	const std::string lib = WriteFile("lib.lua", "loaded = (loaded or 0) + 1; return {answer = 42}");
	const std::string act = WriteFile("act.lua", "QEL.this(function() seen = msg.v end)");
	EXPECT_EQ(42, Get<int>("QEL.load('" + lib + "').answer"));
	EXPECT_EQ(1, Get<int>("loaded"));
	ASSERT_EQ("", Run("QEL.load('" + lib + "')"));
	EXPECT_EQ(1, Get<int>("loaded")); // cached
	ASSERT_EQ("", Run("QEL.load('" + lib + "', true)"));
	EXPECT_EQ(2, Get<int>("loaded"));
	// call runs at once, in this state, whatever state or nid the address names
	ASSERT_EQ("", Run("QEL.call('(worker)nid:" + act + "', {v = 'now'})"));
	EXPECT_EQ("now", Get<std::string>("seen"));
	EXPECT_EQ(3, Get<int>("QEL.DoString('return 1 + 2')"));
	EXPECT_TRUE(Get<bool>("QEL.load('" + dir + "/missing.lua') == false"));
	EXPECT_EQ("", Run("QEL.DoString(12)"));
}

TEST_F(QELNamespaceTest, ThisWithOptionsBindsTheNamedFile)
{
	ASSERT_EQ("", Run("QEL.this(function() named = msg.n end, {name = 'named.lua', MsgQueueSize = 10, clear = false})"));
	ASSERT_EQ("", Run("QEL.call('named.lua', {n = 5})"));
	EXPECT_EQ(5, Get<int>("named"));
	QEL::CNeuronFileState* file = main->GetNeuronFileState("named.lua", false);
	ASSERT_NE(nullptr, file);
	EXPECT_EQ(10, file->GetMaxQueueSize());
}

TEST_F(QELNamespaceTest, TimersNeedANumberIdAndTextCallback)
{
	EXPECT_FALSE(Get<bool>("QEL.SetTimer(1, 1.0, 5)"));
	EXPECT_EQ(0, main->GetTimerCount());
	ASSERT_EQ("", Run("QEL.SetTimer('1', 1.0, 'a.lua;')")); // id 0: no timer
	EXPECT_EQ(0, main->GetTimerCount());
	ASSERT_EQ("", Run("QEL.SetTimer(1, 1.0, 'a.lua;'); QEL.SetTimer(2, 1.0, 'a.lua;'); QEL.ChangeTimer(1, 10, 20)"));
	EXPECT_EQ(2, main->GetTimerCount());
	ASSERT_EQ("", Run("QEL.KillTimer(nil)")); // id 0: every timer of the state
	EXPECT_EQ(0, main->GetTimerCount());
}

TEST_F(QELNamespaceTest, RegistrationGivesExactNames)
{
	EXPECT_TRUE(Get<bool>("type(QEL.export) == 'function' and type(QEL.filename) == 'function'"));
	EXPECT_TRUE(Get<bool>("QEL.EnableNetwork == nil and type(QEL.EnableNetWork) == 'function'"));
	EXPECT_TRUE(Get<bool>("type(KelmNetwork.EnableNetwork) == 'function' and KelmNetwork.IsNetworkLayerRunning() == false"));
	EXPECT_FALSE(Get<bool>("QEL.KelmQELRuntimeState():IsValid()"));
	EXPECT_EQ("main", Get<std::string>("__rts__:GetName()"));
	EXPECT_TRUE(Get<bool>("QEL.GetRuntimeState(''):GetName() == 'main'"));
	ASSERT_EQ("", Run("t = {}; QEL.GetLuaState('', t); u = QEL.GetLuaState('nosuchstate', {keep = 1})"));
	EXPECT_TRUE(Get<bool>("t.value > 0 and t.low >= 0 and t.high >= 0 and u.value == nil and u.keep == 1"));
}

/** Turns the file layer's sandbox on for its lifetime. */
class SandboxOn : public KelmEngine::IFileAppServices
{
public:
	SandboxOn() : m_previous(KelmEngine::GetFileAppServices()) { KelmEngine::SetFileAppServices(this); }
	~SandboxOn() override { KelmEngine::SetFileAppServices(m_previous); }
	std::string GetModuleDir() override { return "/tmp/"; }
	bool IsSandboxMode() override { return true; }
	void AddToSingletonReleasePool(KelmEngine::CRefCounted*) override {}

private:
	KelmEngine::IFileAppServices* m_previous;
};

// A raw Lua state reaches past every check of the script API: a sandboxed
// script gets its table back as it gave it, for every state name.
TEST_F(QELNamespaceTest, GetLuaStateGivesNoAddressInSandboxMode)
{
	SandboxOn sandbox;
	ASSERT_EQ("", Run("t = QEL.GetLuaState('', {keep = 1}); m = QEL.GetLuaState('main', {})"));
	EXPECT_TRUE(Get<bool>("t.value == nil and t.high == nil and t.low == nil and t.keep == 1 and m.value == nil"));
}

TEST_F(QELNamespaceTest, ExportAndFilenameSeeTheLoadingFile)
{
	const std::string mod = WriteFile("mod.lua", "name_seen = QEL.filename(); QEL.export({v = 3})");
	ASSERT_EQ("", Run("m = QEL.load('" + mod + "')"));
	EXPECT_EQ(mod, Get<std::string>("name_seen"));
	EXPECT_EQ(3, Get<int>("m.v"));
}

// The native forms that engine code uses on the main state run there at once
// on the thread that processes it; from any other thread they queue their
// code and activation, which that thread runs next.
TEST(QELNativeForms, FromAnotherThreadTheyAreQueuedToTheMainState)
{
	KelmScripting::RegisterScriptApis();
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	QEL::CQELRuntimeState_ptr main = runtime->GetMainRuntimeState();
	ASSERT_TRUE(main);
	const std::string act = "/tmp/kelm_api_" + std::to_string(::getpid()) + "_native_act.lua";
	std::ofstream(act) << "QEL.this(function() native_seen = msg.v end)";
	const int queued = main->GetCurrentQueueSize();
	std::thread other([&] {
		KelmScripting::CQEL::DoString_("native_ran = (native_ran or 0) + 1");
		KelmScripting::CQEL::call_(act.c_str(), "msg={v = 5}");
	});
	other.join();
	EXPECT_EQ(queued + 2, main->GetCurrentQueueSize());
	runtime->Run();
	lua_State* L = main->GetLuaState();
	ASSERT_EQ(0, luaL_dostring(L, "return native_ran, native_seen"));
	EXPECT_EQ(1, lua_tointeger(L, -2));
	EXPECT_EQ(5, lua_tointeger(L, -1));
	lua_pop(L, 2);
	// here, on the thread that hosts the main state, they run at once
	KelmScripting::CQEL::DoString_("native_ran = native_ran + 1");
	ASSERT_EQ(0, luaL_dostring(L, "return native_ran"));
	EXPECT_EQ(2, lua_tointeger(L, -1));
	lua_pop(L, 1);
	std::remove(act.c_str());
}
} // namespace
