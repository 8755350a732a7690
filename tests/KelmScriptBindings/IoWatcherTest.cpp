// A directory watcher's event reaching a script in the main runtime state.
#include "IoTestSupport.h"

#include "KelmScriptBindings/KelmFileSystemWatcher.h"
#include "io/watch/FileSystemWatcher.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <chrono>
#include <thread>

namespace
{
using IoTest::ScriptFixture;

// Callback code runs in the main runtime state, so its effects are read back as globals of that
// state.
class IoWatcherTest : public ScriptFixture
{
protected:
	/** Reads a global of the main state's Lua state as text ("" when it is not a string). */
	static std::string MainGlobal(const char* name)
	{
		// lua_isstring also accepts numbers, so a counter of 1 comes back as "1" while an unset
		// global gives "". The text is copied before the pop because Lua guarantees the pointer
		// only while the value is on the stack.
		lua_State* L = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState();
		lua_getglobal(L, name);
		std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
		lua_pop(L, 1);
		return value;
	}
};

TEST_F(IoWatcherTest, EventCodeIsAMessageTable)
{
	// The path is cut after its last slash, so dirname keeps the slash. Quotes in the name are
	// escaped to keep the generated Lua literal valid, and the callback's own code follows the
	// table.
	EXPECT_EQ("msg={type=1,dirname=\"/d/e/\",filename=\"f \\\"x\\\".txt\",};run()",
		KelmScripting::FileSystemWatcher_QELCallback::MakeEventCode("/d/e/f \"x\".txt", 1, "run()"));
}

TEST_F(IoWatcherTest, CreatedFileReachesTheMainState)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	ASSERT_NE(nullptr, runtime->GetMainRuntimeState());
	// The adjacent literals form one Lua chunk. The callback appends to WATCH_EVENTS instead of
	// assigning it, so an earlier event is not lost when another follows.
	Run("w = KelmIO.GetFileSystemWatcher('io_test_watcher'); w:AddDirectory(TEST_DIR)"
		"w:AddCallback('WATCH_EVENTS = (WATCH_EVENTS or \"\") .. msg.type .. \"|\" .. msg.dirname .. \"|\" .. msg.filename .. \";\"')"
		"w:AddCallback('WATCH_COUNT = (WATCH_COUNT or 0) + 1')");
	WriteFile("created.txt", "x");

	std::string events;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// Each pass first dispatches watcher events, then runs the runtime so that the callback code
	// can execute. The deadline ends the wait if no event arrives.
	while (events.find("created.txt") == std::string::npos && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		KelmEngine::CFileSystemWatcherService::GetInstance()->DispatchEvents();
		runtime->Run();
		events = MainGlobal("WATCH_EVENTS");
	}
	// Searching for the entry, not comparing the whole text, leaves room for other events around
	// it.
	EXPECT_NE(std::string::npos, events.find("1|" + m_dir + "|created.txt;")) << events;
	// two callbacks with their own code both run for each event
	EXPECT_NE("", MainGlobal("WATCH_COUNT"));

	Run("w:RemoveDirectory(TEST_DIR)");
	Run("w = nil; collectgarbage()");
	KelmEngine::CFileSystemWatcherService::GetInstance()->DeleteDirWatcher("io_test_watcher");
	Run("KelmIO.KelmFileSystemWatcher():AddDirectory(TEST_DIR)");
}

TEST_F(IoWatcherTest, EventsReachTheScriptInTheOrderTheyHappened)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	ASSERT_NE(nullptr, runtime->GetMainRuntimeState());
	const KelmScripting::FileSystemWatcher_QELCallback callback("ORDER = (ORDER or '') .. msg.filename .. ' '");
	// Calling the callback directly makes the order depend on this loop and not on the file
	// system. One Run must handle the three events.
	for (const char* name : {"first", "second", "third"})
	{
		KelmEngine::dir_monitor_event event;
		event.path = m_dir + name;
		event.type = 1;
		callback(event);
	}
	runtime->Run();
	EXPECT_EQ("first second third ", MainGlobal("ORDER"));
}

TEST_F(IoWatcherTest, HandleOfADeletedWatcherDoesNothing)
{
	Run("w = KelmIO.GetFileSystemWatcher('io_test_gone')");
	KelmEngine::CFileSystemWatcherService::GetInstance()->DeleteDirWatcher("io_test_gone");
	Run("w:AddDirectory(TEST_DIR); w:AddCallback('x = 1'); w:RemoveDirectory(TEST_DIR)");
}

TEST_F(IoWatcherTest, AssetCallbackText)
{
	std::string file;
	std::string code;
	// The text splits at the semicolon into file and code. Result 0 is passed on as 0, while 5
	// below becomes -1.
	ASSERT_TRUE(KelmScripting::CAssetScriptCallbackData("script/a.lua;done = 1").MakeActivation(0, file, code));
	EXPECT_EQ("script/a.lua", file);
	EXPECT_EQ("msg={res=0};done = 1", code);
	// Without a semicolon the whole text is the file, and the code is just the message table.
	ASSERT_TRUE(KelmScripting::CAssetScriptCallbackData("script/a.lua").MakeActivation(5, file, code));
	EXPECT_EQ("msg={res=-1};", code);
	EXPECT_FALSE(KelmScripting::CAssetScriptCallbackData("").MakeActivation(0, file, code));
}
} // namespace
