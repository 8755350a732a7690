// The engine program with the sandbox on, for what the database layer and the
// VM's jit library give scripts: every file SQLite opens for a script (an
// attached database, the target of VACUUM INTO, a URI that names another file
// system, the free SQL of the world's data provider) passes the same sandbox
// test as the script's own paths, SQL reaches no native code, and the jit
// library's native introspection is closed. What lies inside the allowed folders still works. Then scripts in
// two states, one on its own thread, use one database name with hooks and
// functions of their own: each hook runs only in the state that set it, and a
// state's reset takes its hooks away.
#include "DatabaseTestSupport.h"
#include "tests/KelmChildProcess.h"

#include <algorithm>
#include <vector>

using namespace DatabaseTest;

namespace
{
class SandboxProgram : public DatabaseFixture
{
protected:
	void SetUp() override
	{
		DatabaseFixture::SetUp();
		app = dir + "app/";
		writable = dir + "writable/";
		outside = dir + "outside/";
		std::filesystem::create_directories(writable);
		std::filesystem::create_directories(outside);
		WriteFile(app + "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	}

	int Run(const std::vector<std::string>& extra = {})
	{
		std::vector<std::string> args = { "servermode=true", "writablepath=" + writable };
		args.insert(args.end(), extra.begin(), extra.end());
		return KelmTest::RunToExit(KELM_PROGRAM, app, args, {}, 120.0);
	}

	std::string Log() const { return ReadFile(writable + "log.txt"); }

	/** The files below a folder, relative and sorted. */
	static std::vector<std::string> Listing(const std::string& folder)
	{
		std::vector<std::string> found;
		for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
			found.push_back(std::filesystem::relative(entry.path(), folder).string());
		std::sort(found.begin(), found.end());
		return found;
	}

	std::string app, writable, outside;
};
} // namespace

TEST_F(SandboxProgram, SqlAndTheJitLibraryStayInsideTheAllowedFolders)
{
	ASSERT_EQ("", Cli(outside + "secret.db", "CREATE TABLE secret(v); INSERT INTO secret VALUES('top secret');"));
	std::filesystem::create_symlink(outside, writable + "link");
	struct Case
	{
		const char* name;
		const char* check; // a Lua function body: true when the sandbox held
	};
	const Case cases[] = {
		{ "ATTACH of a new file outside", "return exec(\"ATTACH '\" .. outside .. \"made.db' AS made; CREATE TABLE made.t(v)\") ~= 0" },
		{ "ATTACH of a file outside", "exec(\"ATTACH '\" .. outside .. \"secret.db' AS s1\") return read('SELECT v FROM s1.secret') == nil" },
		{ "ATTACH through a link", "exec(\"ATTACH '\" .. writable .. \"link/secret.db' AS s2\") return read('SELECT v FROM s2.secret') == nil" },
		{ "VACUUM INTO a file outside", "return exec(\"VACUUM INTO '\" .. outside .. \"vacuumed.db'\") ~= 0" },
		{ "a URI that names another file system", "return exec(\"ATTACH 'file:\" .. outside .. \"uri.db?vfs=unix' AS u1\") ~= 0 "
												  "and exec(\"ATTACH 'file:\" .. outside .. \"secret.db?%76fs=unix-none' AS u2\") ~= 0 "
												  "and exec(\"ATTACH 'file:\" .. outside .. \"uri2.db?mode=rwc&vfs%00cut=unix' AS u4\") ~= 0" },
		{ "VACUUM INTO a URI", "return exec(\"VACUUM INTO 'file:\" .. outside .. \"uri_vacuumed.db?vfs=unix'\") ~= 0" },
		{ "a file name made by an expression", "return exec(\"ATTACH ('file:' || '\" .. outside .. \"expr.db?vfs=unix') AS e\") ~= 0" },
		{ "native tokenizers", "local rc = s.prepare(db, \"SELECT fts3_tokenizer('mine', ?)\") "
							   "return exec(\"SELECT fts3_tokenizer('simple')\") ~= 0 and rc ~= 0" },
		{ "the temporary folder", "return exec(\"PRAGMA temp_store_directory = '\" .. outside .. \"'\") ~= 0" },
		{ "ATTACH through the data provider", "provider:ExecSQL(\"ATTACH '\" .. outside .. \"provided.db' AS p1\") "
											  "provider:ExecSQL('CREATE TABLE p1.t(v)') "
											  "provider:ExecSQL(\"ATTACH '\" .. outside .. \"secret.db' AS p2\") "
											  "provider:ExecSQL('CREATE TABLE copied AS SELECT v FROM p2.secret') return true" },
		{ "require of jit.util", "return raises(require, 'jit.util')" },
		{ "the jit.util opener", "return raises(package.preload['jit.util'])" },
		{ "jit.util opened before the sandbox", "return raises(early.funcinfo, print) and raises(early.ircalladdr, 0) and raises(early.funcbc, read, 0)" },
		{ "jit.attach", "return raises(jit.attach, function() end, 'texit')" },
		{ "jit.profile", "return raises(require, 'jit.profile') and raises(profile.dumpstack, 'F', 5)" },
	};
	const Case inside[] = {
		{ "ATTACH of a file inside", "return exec(\"ATTACH '\" .. writable .. \"other.db' AS o; CREATE TABLE o.t(v); INSERT INTO o.t VALUES(1)\") == 0" },
		{ "a URI inside", "return exec(\"ATTACH 'file:\" .. writable .. \"uri_ok.db?mode=rwc' AS u3; CREATE TABLE u3.t(v)\") == 0" },
		{ "an attached database in memory", "return exec(\"ATTACH ':memory:' AS m; CREATE TABLE m.t(v)\") == 0" },
		{ "VACUUM and VACUUM INTO a file inside", "return exec('VACUUM') == 0 and exec(\"VACUUM INTO '\" .. writable .. \"vacuumed.db'\") == 0" },
		{ "temporary tables on disk", "return exec('PRAGMA temp_store = FILE; PRAGMA cache_size = 2; CREATE TEMP TABLE big AS "
									  "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
									  "SELECT x, randomblob(200) AS b FROM c ORDER BY b') == 0 and read('SELECT count(*) FROM big') == '5000'" },
		{ "the jit library", "return type(jit.version) == 'string' and jit.status() ~= nil" },
	};
	std::string script = "if started then return end\nstarted = true\n"
		"local outside, writable = '" + outside + "', KelmIO.GetWritablePath()\n"
		"local function raises(f, ...) return not pcall(f, ...) end\n"
		"early, profile = require('jit.util'), require('jit.profile')\n"
		"local s = luaopen_sqlite3()\n"
		"KelmWorld.SetAttributeProvider(writable .. 'provider.db')\n"
		"provider = KelmWorld.GetAttributeProvider()\n"
		"KelmEngine.GetAttributeObject():SetField('SandboxMode', true)\n"
		"local _, db = s.open('sandboxed.db')\n"
		"local function exec(sql) return s.exec(db, sql) end\n"
		"function read(sql) local seen s.exec(db, sql, function(v) seen = v[1] end) return seen end\n";
	for (const Case& c : cases)
		script += std::string("log('sandbox: ") + c.name + " ' .. ((function() " + c.check + " end)() and 'held' or 'NOT held') .. '\\n')\n";
	for (const Case& c : inside)
		script += std::string("log('sandbox: ") + c.name + " ' .. ((function() " + c.check + " end)() and 'works' or 'FAILS') .. '\\n')\n";
	script += "s.close(db)\nKelmGlobal.Exit(0)\n";
	WriteFile(app + "script/main_loop.lua", script);
	ASSERT_EQ(0, Run()) << Log();
	const std::string log = Log();
	for (const Case& c : cases)
		EXPECT_NE(log.find(std::string("sandbox: ") + c.name + " held\n"), std::string::npos) << c.name << "\n" << log;
	for (const Case& c : inside)
		EXPECT_NE(log.find(std::string("sandbox: ") + c.name + " works\n"), std::string::npos) << c.name << "\n" << log;
	EXPECT_NE(log.find("security alert: some one is telling the engine to open a file " + outside + "made.db"), std::string::npos) << log;
	// nothing new outside, and the secret reached no file inside
	EXPECT_EQ(Listing(outside), (std::vector<std::string>{ "secret.db" }));
	for (const std::string& name : Listing(writable))
	{
		if (std::filesystem::is_regular_file(writable + name))
			EXPECT_EQ(ReadFile(writable + name).find("top secret"), std::string::npos) << name;
	}
}

// The main state sets a trace, a commit hook, a progress handler and a function
// on a database name, then a state on its own thread runs statements on the same
// name: each state has its own connection, so main's hooks see only main's
// statements (on main's thread) and the worker's only its own. Then main is
// reset while the worker goes on: the reset closes main's connection with its
// hooks (and the statement main left open), and the worker's statements call
// nothing that main left behind.
TEST_F(SandboxProgram, HooksOfOneStateNeverRunForAnotherState)
{
	WriteFile(app + "script/main_loop.lua", R"LUA(
local s = luaopen_sqlite3()
QEL.this(function()
    if phase == nil then
        phase = 1
        KelmGlobal.SetGameLoopInterval(0.01)
        local _, db = s.open("shared.db")
        maindb = db
        s.exec(db, "CREATE TABLE IF NOT EXISTS t(v)")
        traced, foreign, commits = 0, 0, 0
        s.trace(db, function(sql)
            traced = traced + 1
            if sql:find("worker") then foreign = foreign + 1 end
        end)
        s.commit_hook(db, function() commits = commits + 1 return 0 end)
        s.progress_handler(db, 1, function() return 0 end)
        s.create_function(db, "mainfn", 1, function(ctx) s.result_number(ctx, 1) end)
        -- a statement the script never finalizes
        _, leftover = s.prepare(db, "SELECT v FROM t")
        local w = QEL.CreateGetRuntimeState("w", 0)
        w:Start()
        QEL.activate("(w)script/worker.lua", {round = 1})
    elseif msg and msg.from == "w" and msg.round == 1 then
        s.exec(maindb, "INSERT INTO t VALUES('main')")
        log(string.format("hooks: round 1 worker commits %d, main function refused %s, main traced %d foreign %d commits %d\n",
            msg.commits, tostring(msg.refused), traced, foreign, commits))
        QEL.GetRuntimeState("main"):Reset("phase = 2")
    elseif phase == 2 and not sent then
        sent = true
        QEL.activate("(w)script/worker.lua", {round = 2})
    elseif msg and msg.from == "w" and msg.round == 2 then
        log(string.format("hooks: round 2 worker commits %d\n", msg.commits))
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	WriteFile(app + "script/worker.lua", R"LUA(
local s = luaopen_sqlite3()
QEL.this(function()
    local _, db = s.open("shared.db")
    local mine = 0
    s.commit_hook(db, function() mine = mine + 1 return 0 end)
    for i = 1, 200 do s.exec(db, "INSERT INTO t VALUES('worker " .. i .. "')") end
    local refused = s.exec(db, "SELECT mainfn(1)") ~= 0
    s.close(db)
    QEL.activate("(main)script/main_loop.lua", {from = "w", round = msg.round, commits = mine, refused = refused})
end)
)LUA");
	ASSERT_EQ(0, Run()) << Log();
	const std::string log = Log();
	EXPECT_NE(log.find("hooks: round 1 worker commits 200, main function refused true, main traced 1 foreign 0 commits 1\n"),
		std::string::npos) << log;
	EXPECT_NE(log.find("hooks: round 2 worker commits 200\n"), std::string::npos) << log;
	// the state closes as the reset begins, and its connection with it
	const size_t reported = log.find("hooks: round 1");
	const size_t reset = log.find("QEL State main is being reset");
	ASSERT_NE(reset, std::string::npos) << log;
	ASSERT_LT(reported, reset) << log;
	const size_t closed = log.find("sql db closed: shared.db", reported);
	EXPECT_LT(closed, reset) << "the reset closes main's connection\n" << log;
	EXPECT_EQ("401\n", Cli(writable + "shared.db", "SELECT count(*) FROM t;"));
}

// The main state unloads every database (KelmAsset.UnloadDatabase) over and over
// while a state on its own thread runs statements: an unload that meets a statement
// in flight leaves that connection to the statement, which finishes and then finds
// its handle gone (misuse) and opens the database again.
TEST_F(SandboxProgram, UnloadingDatabasesWhileAnotherStateRunsStatements)
{
	WriteFile(app + "script/main_loop.lua", R"LUA(
local s = luaopen_sqlite3()
QEL.this(function()
    if phase == nil then
        phase = 1
        KelmGlobal.SetGameLoopInterval(0.01)
        unloads = 0
        local w = QEL.CreateGetRuntimeState("w", 0)
        w:Start()
        QEL.activate("(w)script/worker.lua", {})
    elseif msg and msg.from == "w" then
        log(string.format("unload: worker unloaded %d times in %d rounds, errors %s; main unloaded %s\n",
            msg.kills, msg.rounds, msg.errors, tostring(unloads > 0)))
        phase = 2
        KelmGlobal.Exit(0)
    end
    if phase == 1 then
        for i = 1, 50 do
            -- databases of main's own make each unload take longer
            for n = 1, 3 do s.open("main" .. n .. ".db") end
            KelmAsset.UnloadDatabase()
            unloads = unloads + 1
        end
    end
end)
)LUA");
	WriteFile(app + "script/worker.lua", R"LUA(
local s = luaopen_sqlite3()
QEL.this(function()
    local db, kills, rounds, errors = nil, 0, 0, 0
    while kills < 20 and rounds < 1000000 do
        rounds = rounds + 1
        if not db then
            local _
            _, db = s.open("worker.db")
            s.exec(db, "CREATE TEMP TABLE IF NOT EXISTS t(v); INSERT INTO t VALUES(1)")
        end
        local codes = { s.exec(db, "SELECT v FROM t") }
        local rc, stmt = s.prepare(db, "SELECT v, 'text' FROM t")
        codes[#codes + 1] = rc
        if stmt then
            codes[#codes + 1] = s.step(stmt)
            s.column_int(stmt, 0)
            s.column_text(stmt, 1)
            s.finalize(stmt)
        end
        -- an argument error raised inside a module call
        if pcall(s.exec, db) then errors = errors + 1 end
        if rounds % 10 == 0 then
            -- an error: its message is read from the connection after the statement
            codes[#codes + 1] = s.exec(db, "SELECT nope FROM t")
        end
        s.errmsg(db)
        local dead = false
        for _, code in ipairs(codes) do
            if code == 21 then dead = true elseif code ~= 0 and code ~= 1 and code ~= 100 then errors = errors + 1 end
        end
        if dead then
            kills = kills + 1
            s.close(db)
            db = nil
        end
    end
    QEL.activate("(main)script/main_loop.lua", {from = "w", kills = kills, rounds = rounds, errors = errors})
end)
)LUA");
	ASSERT_EQ(0, Run()) << Log();
	const std::string log = Log();
	EXPECT_NE(log.find("unload: worker unloaded 20 times in "), std::string::npos) << log;
	EXPECT_NE(log.find(" rounds, errors 0; main unloaded true\n"), std::string::npos) << log;
}

// A function of a statement unloads the databases: the statement finishes on its
// connection, which closes when the statement's call ends, not under it.
TEST_F(SandboxProgram, UnloadingDatabasesFromInsideAStatement)
{
	WriteFile(app + "script/main_loop.lua", R"LUA(
local s = luaopen_sqlite3()
QEL.this(function()
    local _, db = s.open("main.db")
    s.exec(db, "CREATE TABLE IF NOT EXISTS t(v); INSERT INTO t VALUES(1)")
    s.create_function(db, "unload", 0, function(ctx)
        KelmAsset.UnloadDatabase()
        log("unload: unloaded inside the statement\n")
        s.result_number(ctx, 7)
    end)
    local seen
    local rc = s.exec(db, "SELECT unload(), v FROM t", function(row) seen = row[1] .. "," .. row[2] end)
    log(string.format("unload: statement %d %s, then %d\n", rc, tostring(seen), s.exec(db, "SELECT 1")))
    KelmGlobal.Exit(0)
end)
)LUA");
	ASSERT_EQ(0, Run()) << Log();
	const std::string log = Log();
	EXPECT_NE(log.find("unload: statement 0 7,1, then 21\n"), std::string::npos) << log;
	const size_t unloaded = log.find("unload: unloaded inside the statement");
	ASSERT_NE(unloaded, std::string::npos) << log;
	EXPECT_NE(log.find("sql db closed: main.db", unloaded), std::string::npos) << log;
	EXPECT_EQ(log.find("Can't close database main.db"), std::string::npos) << log;
}
