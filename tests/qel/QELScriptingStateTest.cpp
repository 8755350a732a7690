#include "qel/runtime/QELScriptingState.h"
#include "qel/runtime/QELLuaSlots.h"

#include "LogCapture.h"
#include "TestScriptApi.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>

using KelmScripting::CQELScriptingState;
using namespace QELTest;

namespace
{
class ScriptingStateTest : public ::testing::Test
{
protected:
	double Num(const char* name)
	{
		lua_State* L = s.GetLuaState();
		lua_getglobal(L, name);
		double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
		lua_pop(L, 1);
		return v;
	}
	/** Gives the current Lua state of st the global QEL_this(f), which binds f
	 * as the activation function of the file being loaded. */
	static void GiveQELThis(CQELScriptingState& st)
	{
		lua_State* L = st.GetLuaState();
		lua_pushlightuserdata(L, &st);
		lua_pushcclosure(L, [](lua_State* L) -> int {
			static_cast<CQELScriptingState*>(lua_touserdata(L, lua_upvalueindex(1)))->BindFileActivateFunc(L, 1, "");
			return 0;
		}, 1);
		lua_setglobal(L, "QEL_this");
	}
	/** A message from outside as the runtime activates a file with a name
	 * key: in one call by the text's kept layout, or else by ActivateFile. */
	int ActivateByLayoutOrFile(const std::string& f, const char* text, KelmScripting::SFileNameKey& key)
	{
		const int result = s.ActivateFromOutsideByForm(f, text, 0, key);
		return result >= 0 ? result : s.ActivateFile(f, text, 0, true, &key);
	}
	CQELScriptingState s{true};
	TempDir dir;
};

TEST_F(ScriptingStateTest, DoStringResults)
{
	EXPECT_EQ(42, s.DoString("return 42", 0));
	EXPECT_EQ(42, s.GetLastReturnValue());
	EXPECT_EQ(0, s.DoString("return 1, 2", 0));
	EXPECT_EQ(0, s.DoString("return 'x'", 0));
	EXPECT_EQ(0, s.DoString(nullptr, 0));
	EXPECT_EQ(0, lua_gettop(s.GetLuaState()));

	LogCapture log;
	std::string code = "return 7 " + std::string(4095 - 9, ' ');
	ASSERT_EQ(4095u, code.size());
	EXPECT_EQ(7, s.DoString(code.c_str(), 0));
	code.push_back(' ');
	EXPECT_EQ(0, s.DoString(code.c_str(), 0));
	EXPECT_TRUE(log.Contains("warning: sCode exceed the length limit of 4096"));
	EXPECT_EQ(7, s.DoString(code.c_str(), (int)code.size()));
}

TEST_F(ScriptingStateTest, ErrorsGoToCallbackOrLog)
{
	LogCapture log;
	EXPECT_EQ(0, s.DoString("error('boom')", 0));
	EXPECT_TRUE(log.Contains("boom <Runtime error>\r\n"));
	EXPECT_TRUE(log.Contains("Error in sCode:error('boom')"));
	s.DoString("function __qel_error_callback(t) last_error = t end", 0);
	s.DoString("x = = 1", 0);
	lua_State* L = s.GetLuaState();
	lua_getglobal(L, "last_error");
	ASSERT_TRUE(lua_isstring(L, -1));
	EXPECT_NE(std::string::npos, std::string(lua_tostring(L, -1)).find("<Syntax error>"));
	lua_pop(L, 1);
}

TEST_F(ScriptingStateTest, LoadFileOnceAndStatuses)
{
	const std::string a = dir.Write("a.lua", "\xEF\xBB\xBF loads = (loads or 0) + 1; return {v=5}, 2");
	EXPECT_TRUE(s.LoadFile(a, false, nullptr, true));
	EXPECT_EQ(2, s.GetFileLoadStatus(a));
	const std::string twin = a.substr(0, a.size() - 3) + "qel";
	EXPECT_EQ(2, s.GetFileLoadStatus(twin));
	EXPECT_TRUE(s.LoadFile(twin, false, nullptr, true));
	EXPECT_EQ(1, Num("loads"));
	// module pushed when results are wanted
	lua_State* L = s.GetLuaState();
	EXPECT_TRUE(s.LoadFile(a, false, nullptr, false));
	lua_getfield(L, -1, "v");
	EXPECT_EQ(5, lua_tonumber(L, -1));
	lua_settop(L, 0);

	LogCapture log;
	const std::string missing = dir.Path() + "/missing.lua";
	EXPECT_FALSE(s.LoadFile(missing, false, nullptr, true));
	EXPECT_EQ(CQELScriptingState::FileStatus_NotFound, s.GetFileLoadStatus(missing));
	// the log names the last place looked at: the compiled copy under bin/
	EXPECT_TRUE(log.Contains("warning: script file bin/" + missing.substr(0, missing.size() - 3) + "o not found"));
	dir.Write("missing.lua", "found_later = 1");
	EXPECT_FALSE(s.LoadFile(missing, false, nullptr, true));
	EXPECT_TRUE(s.LoadFile(missing, true, nullptr, true));
	EXPECT_EQ(1, Num("found_later"));

	const std::string bad = dir.Write("bad.lua", "error('x')");
	EXPECT_TRUE(s.LoadFile(bad, false, nullptr, true));
	EXPECT_EQ(CQELScriptingState::FileStatus_Loading, s.GetFileLoadStatus(bad));
	EXPECT_TRUE(s.LoadFile(bad, false, nullptr, false));
	EXPECT_TRUE(lua_istable(L, -1));
	EXPECT_EQ(CQELScriptingState::FileStatus_Placeholder, s.GetFileLoadStatus(bad));
	lua_settop(L, 0);
	EXPECT_TRUE(s.LoadFile("", false, nullptr, true));
}

TEST_F(ScriptingStateTest, ActivateFileCallsBoundFunction)
{
	lua_State* L = s.GetLuaState();
	lua_register(L, "QEL_this", [](lua_State* L) -> int {
		lua_getfield(L, LUA_REGISTRYINDEX, "test_state");
		auto* st = (CQELScriptingState*)lua_touserdata(L, -1);
		lua_pop(L, 1);
		st->BindFileActivateFunc(L, 1, "");
		return 0;
	});
	lua_pushlightuserdata(L, &s);
	lua_setfield(L, LUA_REGISTRYINDEX, "test_state");
	const std::string f = dir.Write("f.lua", "calls = 0 QEL_this(function() calls = calls + 1; last = msg and msg.x; if msg and msg.fail then error('bad') end return 3 end)");
	ASSERT_TRUE(s.LoadFile(f, false, nullptr, true));
	EXPECT_EQ(0, s.ActivateFile(f, "msg={x=1}", 0));
	EXPECT_EQ(1, Num("calls"));
	EXPECT_EQ(1, Num("last"));
	EXPECT_EQ(3, s.GetLastReturnValue());
	EXPECT_EQ(6, s.ActivateFile(f, "msg={fail=true}", 0));
	EXPECT_EQ(2, Num("calls"));
	// message text that fails: the function is not called with the old msg
	EXPECT_EQ(6, s.ActivateFile(f, "msg={x=", 0));
	EXPECT_EQ(2, Num("calls"));
	// precompiled chunks are refused as message text
	s.DoString("bc = string.dump(function() hacked = true end)", 0);
	lua_getglobal(L, "bc");
	size_t n = 0;
	const char* bc = lua_tolstring(L, -1, &n);
	const std::string bytecode(bc, n);
	lua_pop(L, 1);
	EXPECT_EQ(6, s.ActivateFile(f, bytecode.data(), (int)bytecode.size()));
	EXPECT_EQ(0, Num("hacked"));
	// text from outside is data only
	EXPECT_EQ(0, s.ActivateFile(f, "msg={x=9}", 0, true));
	EXPECT_EQ(9, Num("last"));
	EXPECT_EQ(6, s.ActivateFile(f, "msg={x=1}; hacked=1", 0, true));
	EXPECT_EQ(0, Num("hacked"));
	EXPECT_EQ(3, Num("calls"));

	LogCapture log;
	EXPECT_EQ(0, s.ActivateFile("nobody.lua", "msg=nil;", 0));
	EXPECT_TRUE(log.Contains("warning: no activate function found for nobody.lua"));
	s.DoString("__act = nil", 0);
	EXPECT_EQ(0, s.ActivateFile(f, "msg=nil;", 0));
	CQELScriptingState none(false);
	EXPECT_EQ(7, none.ActivateFile(f, "msg=nil;", 0));
	EXPECT_FALSE(none.LoadFile(f));
}

// An activation finds __act and the file's function anew each time: a script
// that replaces either between messages, a globals table that only supplies
// __act through its metamethod, and a Lua state made anew or adopted are all
// seen by the next message, and the stack is left as it was.
TEST_F(ScriptingStateTest, ActivationFollowsTheCurrentActivateTable)
{
	const std::string f = dir.Write("which.lua", "QEL_this(function() which = 'bound' end)");
	lua_State* adopted = luaL_newstate();
	luaL_openlibs(adopted);
	auto load = [&] {
		GiveQELThis(s);
		ASSERT_TRUE(s.LoadFile(f, false, nullptr, true));
	};
	struct Case
	{
		const char* what;
		std::function<void()> change;
		const char* expected; // the value of which after the next activation
	} cases[] = {
		{"as bound", [] {}, "bound"},
		{"function rebound", [&] { s.DoString(("__act['" + f + "'] = function() which = 'rebound' end").c_str(), 0); }, "rebound"},
		{"__act replaced", [&] { s.DoString(("__act = {['" + f + "'] = function() which = 'new table' end}").c_str(), 0); }, "new table"},
		{"__act from the globals' metatable",
			[&] {
				s.DoString(("local t = {['" + f + "'] = function() which = 'metatable' end} __act = nil "
							"setmetatable(_G, {__index = function(_, k) if k == '__act' then return t end end})")
							   .c_str(),
					0);
			},
			"metatable"},
		{"__act raw again", [&] { s.DoString(("__act = {['" + f + "'] = function() which = 'raw' end}").c_str(), 0); }, "raw"},
		{"__act removed", [&] { s.DoString("setmetatable(_G, nil) __act = nil", 0); }, "none"},
		{"state made anew", [&] { s.CreateSetState(nullptr); load(); }, "bound"},
		{"state adopted", [&] { s.CreateSetState(adopted); load(); }, "bound"},
	};
	load();
	for (const Case& c : cases)
	{
		c.change();
		lua_State* L = s.GetLuaState();
		s.DoString("which = 'none'", 0);
		EXPECT_EQ(0, s.ActivateFile(f, "msg={x=1}", 0)) << c.what;
		lua_getglobal(L, "which");
		EXPECT_STREQ(c.expected, lua_tostring(L, -1)) << c.what;
		lua_pop(L, 1);
		EXPECT_EQ(0, lua_gettop(L)) << c.what;
	}
	s.CreateSetState(nullptr);
	lua_close(adopted);
}

// The stack is left as it was whatever the function returns or raises, with
// and without a traceback handler; its one number result is kept.
TEST_F(ScriptingStateTest, ActivationResultsLeaveTheStackAsItWas)
{
	const std::string f = dir.Write("ret.lua", "QEL_this(function() if msg.fail then error('bad') end if msg.s then return msg.r, msg.s end return msg.r end)");
	GiveQELThis(s);
	ASSERT_TRUE(s.LoadFile(f, false, nullptr, true));
	lua_State* L = s.GetLuaState();
	struct Case
	{
		const char* text;
		int result;
		int lastReturn; // -1: unchanged
	} cases[] = {
		{"msg={r=4}", 0, 4},
		{"msg={r=4,s=5}", 0, -1},
		{"msg={r='x'}", 0, -1},
		{"msg={fail=true}", 6, -1},
	};
	for (int level : {0, 1})
	{
		s.SetDebugTraceLevel(level);
		for (const Case& c : cases)
		{
			LogCapture log;
			s.SetLastReturnValue(-7);
			lua_pushinteger(L, 99); // a value of the caller's below
			EXPECT_EQ(c.result, s.ActivateFile(f, c.text, 0)) << c.text << " level " << level;
			EXPECT_EQ(c.lastReturn < 0 ? -7 : c.lastReturn, s.GetLastReturnValue()) << c.text << " level " << level;
			ASSERT_EQ(1, lua_gettop(L)) << c.text << " level " << level;
			EXPECT_EQ(99, lua_tointeger(L, 1));
			lua_settop(L, 0);
			EXPECT_EQ(c.result != 0, log.Contains("bad")) << c.text << " level " << level;
		}
	}
}

// The names every activation uses must reach the Lua state the scripting
// state has now: its first, one made anew, and one it adopted; msg is set as
// an assignment to a global is (through the globals' metamethods).
TEST_F(ScriptingStateTest, ActivationSetsMsgInEveryLuaStateItHas)
{
	const std::string f = dir.Write("g.lua", "QEL_this(function() got = msg.x end)");
	auto prepare = [&](CQELScriptingState& st) {
		GiveQELThis(st);
		st.DoString("got = 0 setmetatable(_G, {__newindex = function(t, k, v) rawset(t, k, v) "
					"rawset(t, 'assigned', (rawget(t, 'assigned') or '') .. k .. ';') end})",
			0);
		ASSERT_TRUE(st.LoadFile(f, false, nullptr, true));
	};
	lua_State* adopted = luaL_newstate();
	luaL_openlibs(adopted);
	struct Case
	{
		const char* what;
		std::function<void()> make;
	} cases[] = {
		{"first", [] {}},
		{"made anew", [&] { s.CreateSetState(nullptr); }},
		{"adopted", [&] { s.CreateSetState(adopted); }},
	};
	for (const Case& c : cases)
	{
		c.make();
		prepare(s);
		// a table read key by key, and one of a shape the state learns, then
		// keeps the text form of, then reads by that form
		for (const char* text : {"msg={x=5}", "msg={x=5,y=1,z=2}"})
			for (int round = 0; round < 3; ++round)
			{
				s.DoString("msg = nil got = 0 rawset(_G, 'assigned', '')", 0);
				EXPECT_EQ(0, s.ActivateFile(f, text, 0)) << c.what << " " << text << " round " << round;
				EXPECT_EQ(5, Num("got")) << c.what << " " << text << " round " << round;
				lua_State* L = s.GetLuaState();
				lua_getglobal(L, "assigned");
				EXPECT_STREQ("msg;", lua_tostring(L, -1)) << c.what << " " << text << " round " << round;
				lua_settop(L, 0);
			}
	}
	s.CreateSetState(nullptr);
	lua_close(adopted);
}

// Files activated in turn each reach their own function with the whole
// message (a table of several keys, which the state learns to make at once),
// also once the Lua state is made anew and nothing kept for the old one holds.
TEST_F(ScriptingStateTest, FilesActivatedInTurnGetTheirOwnMessages)
{
	const std::string files[2] = {
		dir.Write("a.lua", "QEL_this(function() got = 'a' .. msg.x .. msg.y .. msg.name .. tostring(msg.ok) .. #msg.list end)"),
		dir.Write("b.lua", "QEL_this(function() got = 'b' .. msg.x .. msg.y .. msg.name .. tostring(msg.ok) .. #msg.list end)"),
	};
	for (const char* state : {"first", "made anew"})
	{
		if (std::string(state) != "first")
			s.CreateSetState(nullptr);
		GiveQELThis(s);
		lua_State* L = s.GetLuaState();
		for (const std::string& f : files)
			ASSERT_TRUE(s.LoadFile(f, false, nullptr, true)) << state;
		for (int round = 0; round < 3; ++round)
			for (int i = 0; i < 2; ++i)
			{
				EXPECT_EQ(0, s.ActivateFile(files[i], "msg={x=1,y=2.5,name=\"abc\",ok=true,list={1,2,3}}", 0));
				lua_getglobal(L, "got");
				EXPECT_STREQ(i == 0 ? "a12.5abctrue3" : "b12.5abctrue3", lua_tostring(L, -1)) << state << " " << round;
				lua_pop(L, 1);
			}
	}
}

// A message from outside of a layout the state keeps is read, and its file's
// function looked up and called, in one call into the Lua state: each case
// must do what the plain steps do (a message without a file name key takes
// them), with and without a traceback handler, for the messages before the
// layout is kept and after: the function found anew each time (rebound,
// __act replaced or from the globals' metamethod, a script's own rawget and
// type), its one number result kept, its error reported alike, a file
// without a function warned about, no table no call, msg set in every case,
// and the stack left as it was; the kept layout's values pushed by their
// slots and through the API.
TEST_F(ScriptingStateTest, MessagesFromOutsideOfAKeptLayoutActivateAsThePlainStepsDo)
{
	const std::string f = dir.Write("out.lua", "QEL_this(function() which = 'bound' .. msg.x .. msg.name end)");
	GiveQELThis(s);
	ASSERT_TRUE(s.LoadFile(f, false, nullptr, true));
	lua_State* L = s.GetLuaState();
	const std::string entry = "__act['" + f + "']";
	s.DoString(("bound = " + entry).c_str(), 0);
	const std::string reset = "setmetatable(_G, nil) debug.sethook() __act = {['" + f + "'] = bound} ";
	struct Case
	{
		const char* what;
		std::string change;
		const char* which; // after the activation; nullptr: only the same as by the plain steps
		int result;
		int lastReturn; // -1: unchanged
		bool warned; // no activate function found
	} cases[] = {
		{"as bound", "", "bound1n", 0, -1, false},
		{"returns a number", entry + " = function() which = 'number' return msg.x + 1 end", "number", 0, 2, false},
		{"returns two values", entry + " = function() which = 'two' return 1, 2 end", "two", 0, -1, false},
		{"returns a string", entry + " = function() which = 'string' return 'x' end", "string", 0, -1, false},
		{"raises", entry + " = function() which = 'raised' error('bad news') end", "raised", 6, -1, false},
		{"raises a table", entry + " = function() which = 'table' error({}) end", "table", 6, -1, false},
		{"raises at its caller's level", entry + " = function() which = 'level' error('up here', 2) end", "level", 6, -1, false},
		{"a traceback of its own", entry + " = function() which = debug.traceback('here') end", nullptr, 0, -1, false},
		{"what it knows of its caller and its name",
			entry + " = function() which = tostring(debug.getinfo(2, 'S') ~= nil) .. tostring(debug.getinfo(1, 'n').name) end",
			nullptr, 0, -1, false},
		{"a native function", entry + " = print", "none", 0, -1, false},
		{"__act replaced", "__act = {['" + f + "'] = function() which = 'new table' end}", "new table", 0, -1, false},
		{"__act from the globals' metatable",
			"local t = {['" + f + "'] = function() which = 'metatable' end} __act = nil "
			"setmetatable(_G, {__index = function(_, k) if k == '__act' then return t end end})",
			"metatable", 0, -1, false},
		{"__act of the metatable a table without the file", "__act = nil setmetatable(_G, {__index = function() return {} end})",
			"none", 0, -1, true},
		{"a count hook", "debug.sethook(function() end, '', 1000)", "bound1n", 0, -1, false},
		{"no function for the file", "__act = {}", "none", 0, -1, true},
		{"the file's entry no function", entry + " = 5", "none", 0, -1, true},
		{"__act no table", "__act = 5", "none", 0, -1, false},
		{"__act removed", "__act = nil", "none", 0, -1, false},
		{"the script's own rawget and type",
			"local real = bound rawget = function() return function() which = 'fake' end end "
			"type = function() return 'function' end",
			"bound1n", 0, -1, false},
	};
	const char* text = "msg={x=1,name=\"n\",ok=true}";
	for (int mode = 0; mode < 4; ++mode)
	{
		const int level = mode % 2;
		const bool bySlot = mode < 2;
		QEL::LuaSlots::AllowDirectPushes(bySlot);
		s.SetDebugTraceLevel(level);
		for (const Case& c : cases)
		{
			std::string logged[2], which[2];
			KelmScripting::SFileNameKey key; // made by the first activation, then used
			for (int round = 0; round < 4; ++round)
				for (int kept = 0; kept < 2; ++kept)
				{
					// the same changes before each activation, so that a function that
					// replaces itself is looked up anew too
					s.DoString((reset + c.change).c_str(), 0);
					s.DoString("which = 'none' msg = nil", 0);
					const std::string at = std::string(c.what) + " level " + std::to_string(level) + " round " + std::to_string(round) + (kept ? " by the kept layout" : " by the plain steps") + (bySlot ? " pushed by slot" : "");
					// a line of its own first: the log folds a line that repeats the last one
					KelmEngine::CLogger::GetSingleton().WriteFormated("%s\n", at.c_str());
					LogCapture log;
					s.SetLastReturnValue(-7);
					lua_pushinteger(L, 99); // a value of the caller's below
					EXPECT_EQ(c.result, kept ? ActivateByLayoutOrFile(f, text, key) : s.ActivateFile(f, text, 0, true)) << at;
					EXPECT_EQ(c.lastReturn < 0 ? -7 : c.lastReturn, s.GetLastReturnValue()) << at;
					ASSERT_EQ(1, lua_gettop(L)) << at;
					EXPECT_EQ(99, lua_tointeger(L, 1)) << at;
					lua_settop(L, 0);
					s.DoString("debug.sethook() got = msg.x .. msg.name .. tostring(msg.ok)", 0);
					lua_getglobal(L, "which");
					which[kept] = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
					if (c.which != nullptr)
						EXPECT_EQ(c.which, which[kept]) << at;
					else
						EXPECT_NE("none", which[kept]) << at; // the function ran
					lua_getglobal(L, "got");
					EXPECT_STREQ("1ntrue", lua_tostring(L, -1)) << at;
					lua_settop(L, 0);
					const std::string t = log.Text();
					EXPECT_EQ(c.warned, t.find("warning: no activate function found for " + f + "\n") != std::string::npos) << at;
					EXPECT_EQ(c.result != 0, t.find("<Runtime error>") != std::string::npos) << at << "\n" << t;
					logged[kept] = t;
					if (kept)
					{
						EXPECT_EQ(logged[0], logged[1]) << at;
						EXPECT_EQ(which[0], which[1]) << at;
					}
				}
		}
	}
	QEL::LuaSlots::AllowDirectPushes(true);
	s.DoString("setmetatable(_G, nil)", 0);
}

// A function that rebinds its file between messages from outside is followed
// from the next message on, by the plain steps and by the kept layout alike.
TEST_F(ScriptingStateTest, MessagesFromOutsideFollowAFunctionThatRebindsItsFile)
{
	const std::string f = dir.Write("turns.lua", "calls = '' local a, b a = function() calls = calls .. 'a' .. msg.i __act[FILE] = b end "
												 "b = function() calls = calls .. 'b' .. msg.i __act[FILE] = a end QEL_this(a)");
	s.DoString(("FILE = '" + f + "'").c_str(), 0);
	GiveQELThis(s);
	ASSERT_TRUE(s.LoadFile(f, false, nullptr, true));
	KelmScripting::SFileNameKey key;
	for (int i = 1; i <= 8; ++i)
	{
		const std::string text = "msg={i=" + std::to_string(i) + ",name=\"n\",ok=true}";
		EXPECT_EQ(0, ActivateByLayoutOrFile(f, text.c_str(), key)) << i;
	}
	lua_State* L = s.GetLuaState();
	lua_getglobal(L, "calls");
	EXPECT_STREQ("a1b2a3b4a5b6a7b8", lua_tostring(L, -1));
	lua_settop(L, 0);
}

// A small heap that makes garbage fast waits for about a megabyte more before
// its next collector cycle, not for twice its size; a large heap keeps the
// default pause; a pause that a script sets itself stays.
TEST_F(ScriptingStateTest, TheCollectorPauseFollowsTheHeapAndAScriptsOwnPauseStays)
{
	// the pause the last full cycle left, read back without changing it
	const char* pauseAfterCycle = "collectgarbage('collect') local p = collectgarbage('setpause', 0) collectgarbage('setpause', p) return p";
	const char* garbage = "local peak = 0 for i = 1, 300000 do g = {x = i} "
						  "if i % 100 == 0 then peak = math.max(peak, collectgarbage('count')) end end return peak";
	const int peakKB = s.DoString(garbage, 0);
	EXPECT_GT(peakKB, 0);
	EXPECT_LT(peakKB, 2048) << "the heap grows without a bound";
	EXPECT_GT(s.DoString(pauseAfterCycle, 0), 400);

	// some MB live: the default
	EXPECT_EQ(0, s.DoString("big = {} for i = 1, 100000 do big[i] = {i} end", 0));
	EXPECT_EQ(200, s.DoString(pauseAfterCycle, 0));
	EXPECT_EQ(0, s.DoString("big = nil", 0));
	EXPECT_GT(s.DoString(pauseAfterCycle, 0), 400);

	EXPECT_EQ(0, s.DoString("collectgarbage('setpause', 150)", 0));
	s.DoString(garbage, 0);
	EXPECT_EQ(150, s.DoString(pauseAfterCycle, 0));
	EXPECT_EQ(150, s.DoString(pauseAfterCycle, 0));

	// a new Lua state is paced again, and closing the old one ran its finalizers safely
	ASSERT_TRUE(s.CreateSetState(nullptr));
	s.DoString(garbage, 0);
	EXPECT_GT(s.DoString(pauseAfterCycle, 0), 400);
}

TEST_F(ScriptingStateTest, ExportKeepsModule)
{
	lua_State* L = s.GetLuaState();
	lua_pushlightuserdata(L, &s);
	lua_setfield(L, LUA_REGISTRYINDEX, "test_state");
	lua_register(L, "export", [](lua_State* L) -> int {
		lua_getfield(L, LUA_REGISTRYINDEX, "test_state");
		auto* st = (CQELScriptingState*)lua_touserdata(L, -1);
		lua_pop(L, 1);
		return st->QEL_export(L);
	});
	const std::string m = dir.Write("m.lua", "export({name='m'})");
	ASSERT_TRUE(s.LoadFile(m, false, nullptr, false));
	lua_getfield(L, -1, "name");
	EXPECT_STREQ("m", lua_tostring(L, -1));
	lua_settop(L, 0);
	EXPECT_EQ(1, s.GetFileLoadStatus(m));
	EXPECT_EQ("x/y", CQELScriptingState::GetModuleKey("x/y.lua"));
	EXPECT_EQ("x.lua", s.GetModuleFilePath("x.lua", nullptr));
	EXPECT_EQ("nowhere.mod", s.GetModuleFilePath("nowhere.mod", nullptr));
}
} // namespace
