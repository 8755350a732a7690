/*
 * Exercises the global functions and the KelmGlobal and KelmScene tables by running Lua text and
 * checking results, error texts and captured log output. Entries that need the application are
 * answered by RecordingApp, which a test registers, drives from Lua and then unregisters before
 * the local object goes away. Other tests use real resources: worker threads for the shared value
 * store, a socket for the port check and the logger's file paths.
 */
#include "ScriptApiTestState.h"

#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "util/PathServices.h"
#include "util/ServiceLogger.h"
#include "util/TimeDate.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace ScriptApiTest;
using ::testing::HasSubstr;

namespace
{
class GlobalsTest : public ScriptTest
{
};

TEST_F(GlobalsTest, PrintWritesEachArgumentToTheLog)
{
	LogCapture log;
	ASSERT_EQ("", Run("print(1, nil, true)"));
	EXPECT_EQ("1\tnil\ttrue\r\n", log.Text());
	// A new capture starts empty, so the exact comparison sees just the output of the calls after
	// it.
	LogCapture empty;
	ASSERT_EQ("", Run("print()"));
	EXPECT_EQ("\r\n", empty.Text());
	// print looks up the global tostring when it is called, so the replacement takes effect and
	// its table result raises the error. This comes last because the replacement stays in the
	// state.
	EXPECT_THAT(Run("tostring = function() return {} end; print(1)"), HasSubstr("must return a string to `print'"));
}

TEST_F(GlobalsTest, FormatConvertsItsFourOptions)
{
	struct Case
	{
		const char* call;
		const char* expected;
	};
	// %d cuts toward zero, so 42.9 gives 42 and -3.7 gives -3. %f writes no padding zeros, so 2
	// stays "2", and not-a-number becomes "0". Surplus arguments are ignored. The last case takes
	// characters 140 to 150 of a 150-character result, eleven in total, to show that long strings
	// are not cut.
	const Case cases[] = {
		{"format('%d%%', 42.9)", "42%"},
		{"format('%d', -3.7)", "-3"},
		{"format('%d', 12345678901234)", "12345678901234"}, // every digit, not the 13 lowest
		{"format('%d', -9007199254740991)", "-9007199254740991"},
		{"format('%f', 2)", "2"},
		{"format('%f', 1.5)", "1.5"},
		{"format('%f', 0.05)", "0.05"},
		{"format('%f', 0/0)", "0"},
		{"format('%f', 123456789012345.5)", "123456789012345.5"}, // every digit at large magnitudes
		{"format('%f', 1e300)", "1e+300"},
		{"format('%s-%s', 'a', 12)", "a-12"},
		{"format('%d', '7', 'extra')", "7"},
		{"format('plain')", "plain"},
		{"format('%s', string.rep('y', 150)):sub(140)", "yyyyyyyyyyy"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.expected, Get<std::string>(c.call)) << c.call;
	// Widths are not supported, so the digit itself is reported as the option. A percent sign that
	// ends the text is refused as well.
	EXPECT_THAT(Run("format('%5d', 1)"), HasSubstr("invalid option '%5' to 'format'"));
	EXPECT_THAT(Run("format('50%', 1)"), HasSubstr("invalid option"));
	// The format text is argument 1, so the first missing or unfit value is reported as argument
	// 2.
	EXPECT_THAT(Run("format('%d')"), HasSubstr("bad argument #2"));
	EXPECT_THAT(Run("format('%s', {})"), HasSubstr("bad argument #2"));
}

TEST_F(GlobalsTest, ModuleOpenersAndXmlTable)
{
	EXPECT_TRUE(Get<bool>("luaopen_bit().band(6, 3) == 2"));
	// This opener is checked by its effect: pack and unpack appear in the string table. The bit
	// and lfs openers are checked through the tables they return.
	ASSERT_EQ("", Run("luaopen_lua_pack()"));
	EXPECT_TRUE(Get<bool>("type(string.pack) == 'function' and type(string.unpack) == 'function'"));
	EXPECT_TRUE(Get<bool>("type(luaopen_lfs().currentdir) == 'function'"));
	EXPECT_TRUE(Get<bool>("type(KelmXML) == 'table' and KelmXML ~= luaopen_luaxml()"));
	EXPECT_TRUE(Get<bool>("log == KelmGlobal.log and log == KelmGlobal.WriteToLogFile"));
	EXPECT_FALSE(Get<bool>("KelmAttributeObject():IsValid()"));
}

TEST_F(GlobalsTest, NamedValueStore)
{
	ASSERT_EQ("", Run("KelmGlobal.SaveObject('a', 1)"));
	EXPECT_EQ(1, Get<int>("KelmGlobal.LoadObject('a')"));
	ASSERT_EQ("", Run("KelmGlobal.SaveObject('a', 'x')"));
	EXPECT_EQ("x", Get<std::string>("KelmGlobal.LoadObject('a')"));
	// A boolean is not stored and does not disturb the old value, so 'x' is still there. Saving
	// nil removes the entry.
	ASSERT_EQ("", Run("KelmGlobal.SaveObject('a', true)"));
	EXPECT_EQ("x", Get<std::string>("KelmGlobal.LoadObject('a')"));
	ASSERT_EQ("", Run("KelmGlobal.SaveObject('a', nil)"));
	EXPECT_TRUE(Get<bool>("KelmGlobal.LoadObject('a') == nil and KelmGlobal.LoadObject(5) == nil"));
}

TEST_F(GlobalsTest, NamedValueStoreIsSharedByThreadedStates)
{
	// two states on threads of their own write and read the store at once
	const std::string worker = WriteFile("w.lua",
		"QEL.this(function() for i = 1, 2000 do KelmGlobal.SaveObject(msg.key .. (i % 7), i)"
		" KelmGlobal.LoadObject(msg.key .. (i % 5)) end KelmGlobal.SaveObject(msg.key .. 'done', 1) end)");
	// Each state gets its own name as key prefix, so the two workers share the store but not their
	// entries, which keeps the final values predictable.
	ASSERT_EQ("", Run("for _, n in ipairs({'w1', 'w2'}) do local s = QEL.CreateRuntimeState(n, 0); s:Start()"
					  " QEL.activate('(' .. n .. ')" + worker + "', {key = n}) end"));
	// The 'done' entry is written after the loop, so once it is present the other writes of that
	// worker are complete. Polling stops after 4000 tries, so a stuck worker fails the test rather
	// than blocking it.
	for (int i = 0; i < 4000 && !Get<bool>("KelmGlobal.LoadObject('w1done') ~= nil and KelmGlobal.LoadObject('w2done') ~= nil"); ++i)
		usleep(1000);
	EXPECT_TRUE(Get<bool>("KelmGlobal.LoadObject('w1done') == 1 and KelmGlobal.LoadObject('w2done') == 1"));
	// 'w16' is worker 'w1' with remainder 6. The last i up to 2000 with i % 7 == 6 is 1994, since
	// 1995 is a multiple of 7.
	EXPECT_EQ(1994, Get<int>("KelmGlobal.LoadObject('w16')"));
}

TEST_F(GlobalsTest, SmallEntries)
{
	// With 5000 evenly spread draws, missing the lowest or the highest twentieth of the range is
	// practically impossible, so the bounds below do not depend on luck.
	ASSERT_EQ("", Run("lo, hi = 1, 0; for i = 1, 5000 do local r = KelmGlobal.random(); lo = math.min(lo, r); hi = math.max(hi, r) end"));
	EXPECT_TRUE(Get<bool>("lo >= 0 and hi <= 1 and lo < 0.05 and hi > 0.95"));
	LogCapture log;
	EXPECT_FALSE(Get<bool>("KelmGlobal.WriteRegStr('r', 'k', 'n', 'v')"));
	EXPECT_TRUE(log.Contains("WriteRegStr not supported for security reasons. "));
	EXPECT_TRUE(Get<bool>("KelmGlobal.ReadRegStr('r', 'k', 'n') == nil and KelmGlobal.ReadRegDWORD('r', 'k', 'n') == 0"));
	EXPECT_TRUE(Get<bool>("KelmGlobal.GetLogger(nil):IsEnabledFor(KelmGlobal.GetLogger(''):GetLevel())"));
	EXPECT_TRUE(Get<bool>("KelmGlobal.getAccurateTime() >= 0 and KelmGlobal.timeGetTime() >= 0"));
	EXPECT_NE(Get<std::string>("KelmGlobal.GenerateUniqueID()"), Get<std::string>("KelmGlobal.GenerateUniqueID()"));
	LogCapture logged;
	ASSERT_EQ("", Run("log('one line\\n'); KelmGlobal.WriteToConsole('two\\n')"));
	// Both entries write to the same log and add no line end of their own.
	EXPECT_EQ("one line\ntwo\n", logged.Text());
}

TEST_F(GlobalsTest, PortTestSeesAListeningSocket)
{
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(fd, 0);
	// The port stays zero, which makes bind choose a free one. getsockname then reads back the
	// number, so the test cannot collide with a fixed port in use.
	sockaddr_in sa{};
	sa.sin_family = AF_INET;
	sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
	ASSERT_EQ(0, ::listen(fd, 1));
	socklen_t len = sizeof sa;
	::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
	const std::string port = std::to_string(ntohs(sa.sin_port));
	EXPECT_FALSE(Get<bool>("KelmGlobal.IsPortAvailable('127.0.0.1', " + port + ")"));
	::close(fd);
	// No connection was ever made to the socket, so closing it frees the port at once.
	EXPECT_TRUE(Get<bool>("KelmGlobal.IsPortAvailable('127.0.0.1', " + port + ")"));
	EXPECT_TRUE(Get<bool>("KelmGlobal.IsPortAvailable('::1', " + port + ")"));
	EXPECT_THAT(Run("KelmGlobal.IsPortAvailable('localhost', 1)"), HasSubstr("not an IP address"));
}

// Keeps the last call of each kind for inspection. The event methods share one string, each with
// its own form, so a later call overwrites an earlier one.
class RecordingApp : public KelmScripting::IScriptAppServices
{
public:
	void Exit(int code) override { exitCode = code; }
	double GetGameTime() override { return 2.5; }
	void SetGameLoop(const char* file) override { gameLoop = file; }
	void RegisterEvent(const std::string& key, const std::string& script) override { events = key + "=" + script; }
	void RegisterEvent(unsigned int mask, const std::string& key, const std::string& script) override
	{
		events = std::to_string(mask) + ":" + key + "=" + script;
	}
	void UnregisterEvent(const std::string& key) override { events = "-" + key; }
	void UnregisterAllEvents() override { events = "-all"; }
	// Starts at a value that no script here passes, so an Exit that never arrived is noticed.
	int exitCode = -100;
	std::string gameLoop;
	std::string events;
};

TEST_F(GlobalsTest, ApplicationEntriesGoThroughTheRegisteredServices)
{
	RecordingApp app;
	KelmScripting::SetScriptAppServices(&app);
	ASSERT_EQ("", Run("KelmGlobal.Exit(3); KelmGlobal.SetGameLoop('loop.lua'); QEL.RegisterEvent(0, 'x', 'a.lua;')"
					  "QEL.RegisterEvent(1, 'y', 'b.lua;')"));
	// The service answers 2.5 in seconds and the script entry returns milliseconds.
	EXPECT_EQ(2500.0, Get<double>("KelmGlobal.GetGameTime()"));
	KelmScripting::SetScriptAppServices(nullptr);
	EXPECT_EQ(3, app.exitCode);
	EXPECT_EQ("loop.lua", app.gameLoop);
	// Type 0 puts "_n" before the key, giving "_nx". The later call with type 1 left no record,
	// otherwise 'y' would have replaced it.
	EXPECT_EQ("_nx=a.lua;", app.events);
}

TEST_F(GlobalsTest, SceneEventEntriesReachTheEventsCentre)
{
	RecordingApp app;
	KelmScripting::SetScriptAppServices(&app);
	const std::pair<const char*, const char*> cases[] = {
		{"KelmScene.RegisterEvent('_k_a', 'key.lua;')", "_k_a=key.lua;"},
		{"KelmScene.RegisterEvent(64, '_x', ';log(1)')", "64:_x=;log(1)"},
		{"KelmScene.UnregisterEvent('_k_a')", "-_k_a"},
		{"KelmScene.UnregisterAllEvent()", "-all"},
	};
	for (const auto& [code, recorded] : cases)
	{
		EXPECT_EQ("", Run(code)) << code;
		// Compared after each call, because the next case overwrites the string.
		EXPECT_EQ(recorded, app.events) << code;
	}
	KelmScripting::SetScriptAppServices(nullptr);
}
} // namespace

namespace
{
TEST_F(GlobalsTest, ServiceLogNamesStayPlainFilesInTheLogFolder)
{
	const std::string folder = KelmEngine::GetPathServices()->GetWritablePath();
	ASSERT_EQ("", Run("KelmGlobal.GetLogger('../../kelm_escape'):log(2, 'x')"));
	// Asking for the same name natively yields the logger that the script used, so its file can be
	// read here.
	const std::string file = KelmEngine::CServiceLogger::GetLogger("../../kelm_escape")->GetLogFile();
	// Each slash becomes an underscore, so "../../kelm_escape" turns into ".._.._kelm_escape" and
	// can no longer climb out of the folder. The date and extension are then added.
	EXPECT_EQ(folder + ".._.._kelm_escape_" + KelmEngine::GetDateFormat("yyyyMMdd") + ".log", file);

	ASSERT_EQ("", Run("named = KelmGlobal.GetLogger('kelm_named'); named:SetLogFile('/tmp/../etc/kelm_x.log')"));
	// An explicit file name is flattened the same way, even an absolute one, but gets no date.
	EXPECT_EQ(folder + "_tmp_.._etc_kelm_x.log", KelmEngine::CServiceLogger::GetLogger("kelm_named")->GetLogFile());
}
} // namespace
