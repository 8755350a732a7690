// The engine program with the database layer: the configuration script runs
// at start-up before audio starts (a bad line is logged and start-up goes
// on), a script reads its values back through Config, and scripts open
// databases with luaopen_sqlite3, directly, through a required wrapper and in
// the module's round-trip script.
#include "DatabaseTestSupport.h"
#include "tests/KelmChildProcess.h"

using namespace DatabaseTest;

namespace
{
/** Runs the program in the folder and waits (bounded) for it to end; its exit status. */
int RunProgram(const std::string& folder, const std::vector<std::string>& args)
{
	return KelmTest::RunToExit(KELM_PROGRAM, folder, args);
}

class DatabaseProgram : public DatabaseFixture
{
};
} // namespace

TEST_F(DatabaseProgram, ConfigurationScriptAndSqliteModuleThroughKelm)
{
	const std::string app = dir + "app/";
	const std::string writable = dir + "writable";
	std::filesystem::create_directories(writable);
	WriteFile(app + "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	WriteFile(app + "script/config.lua", "Config.SetIntValue(\"k\",10);\n"
										 "Config.AppendIntValue(\"k\",11);\n"
										 "Config.SetTextValue(\"greeting\",\"hi \\\"there\\\"\");\n"
										 "log(\"config script ran\\n\");\n"
										 "Config.NoSuchCall(\"bad\");\n");
	WriteFile(app + "script/dbwrap.lua", "local s, codes = luaopen_sqlite3()\nreturn {s = s, codes = codes}\n");
	WriteFile(app + "script/main_loop.lua", R"LUA(
local function activate()
	local ok, second = Config.GetIntValueEx("k", 1)
	log(string.format("config read %s %d %s\n", tostring(ok), second, Config.GetTextValue("greeting")))
	local s = luaopen_sqlite3()
	local rc, db = s.open("program.db")
	s.exec(db, "CREATE TABLE IF NOT EXISTS t(v); INSERT INTO t VALUES('direct')")
	package.path = "script/?.lua;" .. package.path
	local wrap = require("dbwrap")
	local rc2, db2 = wrap.s.open("program.db")
	local _, stmt = wrap.s.prepare(db2, "INSERT INTO t VALUES(?)")
	wrap.s.bind(stmt, 1, "wrapped")
	log("wrapper step " .. wrap.s.step(stmt) .. " done=" .. wrap.codes.DONE .. "\n")
	wrap.s.finalize(stmt)
	wrap.s.close(db2)
	s.close(db)
	sqlite3, codes, types = luaopen_sqlite3()
	local done, err = pcall(dofile, "script/module_roundtrip.lua")
	log("module roundtrip " .. (done and "ok" or tostring(err)) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
	std::filesystem::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/database/scripts/module_roundtrip.lua",
		app + "script/module_roundtrip.lua");
	const int status = RunProgram(app, { "servermode=true", "writablepath=" + writable });
	ASSERT_EQ(0, status);
	const std::string text = ReadFile(writable + "/log.txt");
	const size_t config = text.find("config script ran");
	const size_t audio = text.find("Audio engine init fail!(audio engine plugin)");
	ASSERT_NE(std::string::npos, config) << text;
	ASSERT_NE(std::string::npos, audio) << text;
	EXPECT_LT(config, audio);
	EXPECT_NE(std::string::npos, text.find("NoSuchCall")) << "the bad line is logged";
	EXPECT_NE(std::string::npos, text.find("config read true 11 hi \"there\"")) << text;
	EXPECT_NE(std::string::npos, text.find("wrapper step 101 done=101")) << text;
	EXPECT_EQ("direct\nwrapped\n", Cli(writable + "/program.db", "SELECT v FROM t;"));
	EXPECT_NE(std::string::npos, text.find("module roundtrip ok")) << text;
	const std::string rows = "1|n1|1.5\n2|n2|2.5\n3|n3|3.5\n4|n4|4.5\n5|n5|5.5\n";
	EXPECT_EQ(rows, Cli(writable + "/module.db", "SELECT * FROM t ORDER BY id;"));
	EXPECT_EQ(rows, Cli(writable + "/module_backup.db", "SELECT * FROM t ORDER BY id;"));
	EXPECT_EQ("ok\n", Cli(writable + "/module_backup.db", "PRAGMA integrity_check;"));
}

// Free SQL from a script through the world's data provider: the first statement
// and each one a ';' follows are run; a failing statement stops the text with the
// engine's message and the line that the rest is not run.
TEST_F(DatabaseProgram, DataProviderScriptsRunStatementsASemicolonFollows)
{
	const std::string app = dir + "app/";
	const std::string writable = dir + "writable";
	std::filesystem::create_directories(writable);
	WriteFile(app + "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	const std::string db = writable + "/world.db";
	WriteFile(app + "script/main_loop.lua", R"LUA(
QEL.this(function()
	KelmWorld.SetAttributeProvider(")LUA" + db + R"LUA(")
	local p = KelmWorld.GetAttributeProvider()
	log("sql: " .. tostring(p:ExecSQL("CREATE TABLE a(x); INSERT INTO a VALUES(1); INSERT INTO a VALUES(2)")) .. "\n")
	log("sql: " .. tostring(p:ExecSQL("INSERT INTO a VALUES(3); INSERT INTO nope VALUES(4); INSERT INTO a VALUES(5);")) .. "\n")
	KelmGlobal.Exit(0)
end)
)LUA");
	ASSERT_EQ(0, RunProgram(app, { "servermode=true", "writablepath=" + writable }));
	const std::string text = ReadFile(writable + "/log.txt");
	ASSERT_NE(std::string::npos, text.find("sql: true\n")) << text;
	EXPECT_NE(text.find("sql: true\n"), text.rfind("sql: true\n")) << "both texts reached the database";
	EXPECT_NE(std::string::npos, text.find("no such table: nope")) << text;
	EXPECT_NE(std::string::npos, text.find("severe error: the rest of sql script are not executed, even with BreakOnError set to false.\r\n")) << text;
	EXPECT_EQ("1\n3\n", Cli(db, "SELECT x FROM a ORDER BY x;"));
}
