// The scripts' SQLite module in the engine's runtime: statements, rows,
// callbacks, user functions and collations, online backup, log replication,
// names refused by the writable-path check, and handles whose database the
// pool has already freed.
#include "DatabaseTestSupport.h"

#include "io/FileServices.h"

using namespace DatabaseTest;

namespace
{
// Runs Lua chunks against the SQLite module and checks from C++ what they left behind. SetUp keeps
// the module's tables in Lua globals, because each chunk has its own locals and only globals carry
// handles and counters to the next one. Run reports a chunk's error text, Eval reads a global
// back, and the sqlite3 tool reads the database files from outside. The runtime's main state is
// reused within a process, so globals also outlive the test that set them.
class SqliteModule : public ScriptFixture
{
protected:
	void SetUp() override
	{
		// Run needs L, which the base class sets here.
		ScriptFixture::SetUp();
		ASSERT_EQ("", Run("sqlite3, codes, types, actions = luaopen_sqlite3()"));
	}
};

} // namespace

TEST_F(SqliteModule, StatementsRowsAndCallbacks)
{
	ASSERT_EQ("", Run(ReadFile(std::string(KELM_SOURCE_DIR) + "/tests/database/scripts/module_roundtrip.lua")));
	const std::string expected = "1|n1|1.5\n2|n2|2.5\n3|n3|3.5\n4|n4|4.5\n5|n5|5.5\n";
	// Five rows, each made of id, "n" plus id, and id + 0.5, in the tool's "|" separated output.
	EXPECT_EQ(expected, Cli(dir + "module.db", "SELECT * FROM t ORDER BY id;"));
	EXPECT_EQ(expected, Cli(dir + "module_backup.db", "SELECT * FROM t ORDER BY id;"));
	EXPECT_EQ("ok\n", Cli(dir + "module_backup.db", "PRAGMA integrity_check;"));
}

TEST_F(SqliteModule, ArgumentErrors)
{
	struct Case
	{
		const char* code;
		// Matched as a substring, since Lua puts position and argument details around the message.
		const char* error;
	};
	const Case cases[] = {
		{ "sqlite3.step(42)", "userdata expected" },
		{ "sqlite3.busy_handler(db, 5)", "nil, none or function" },
		{ "sqlite3.bind(stmt, 1, {})", "nil, boolean, number or string expected" },
		{ "sqlite3.step(db)", "statement handle expected" },
		{ "sqlite3.exec(stmt, 'SELECT 1')", "database handle expected" },
	};
	// Only _ is local; db and stmt stay global so that the one-line chunks below can reach them.
	ASSERT_EQ("", Run("local _; _, db = sqlite3.open('args.db'); _, stmt = sqlite3.prepare(db, 'SELECT ?')"));
	for (const Case& c : cases)
	{
		const std::string error = Run(c.code);
		EXPECT_NE(std::string::npos, error.find(c.error)) << c.code << ": " << error;
	}
	// The statement goes first, as it belongs to the connection.
	Run("sqlite3.finalize(stmt); sqlite3.close(db)");
}

// A user function reads its own arguments only: an index outside them, or the argument
// array kept after the call, raises an error instead of reading past the array.
TEST_F(SqliteModule, AUserFunctionReadsOnlyItsOwnArguments)
{
	// probe gets one argument, so index 0 is the only valid one and yields 7. Index 1 is just past
	// the end, 2^31 does not fit a signed 32-bit integer, 2^40 cut to 32 bits would become 0 and
	// look valid, and 0/0 is NaN. Each pcall keeps the query running, and the results are asserted
	// after it.
	ASSERT_EQ("", Run(R"LUA(
local s = sqlite3
local _, db = s.open("fn.db")
local refused = {}
assert(s.create_function(db, "probe", 1, function(ctx, n, values)
	for _, i in ipairs({ 1, -1, 2^31, 2^40, 0/0 }) do
		local ok, e = pcall(s.value_number, values, i)
		refused[#refused + 1] = not ok and e:find("no argument of the running function") ~= nil
	end
	kept = values
	s.result_number(ctx, s.value_number(values, 0))
end) == 0)
local _, f = s.prepare(db, "SELECT probe(7)")
assert(s.step(f) == codes.ROW)
assert(s.column(f, 0) == 7)
s.finalize(f)
assert(#refused == 5)
for i, r in ipairs(refused) do assert(r, "index case " .. i) end
local ok, e = pcall(s.value_number, kept, 0)
assert(not ok and e:find("no argument of the running function"), "the array after the call")
s.close(db)
)LUA"));
}

TEST_F(SqliteModule, PagesFromTheLogHookMakeAReplica)
{
	// Both files are in WAL mode before the hook is set, so the hook sees only the schema and row
	// changes. Each page of the primary goes straight into the replica, with a non-zero commit
	// marking the end of a transaction. Deleting every third of 300 rows leaves 200.
	ASSERT_EQ("", Run(R"LUA(
		local s = sqlite3
		local _, a = s.open("primary.db")
		local _, b = s.open("replica.db")
		assert(s.exec(a, "PRAGMA journal_mode=WAL") == 0)
		assert(s.exec(b, "PRAGMA journal_mode=WAL") == 0)
		frames, commits, checkpoints = 0, 0, 0
		local failures = {}
		s.wal_page_hook(a, function(page, number, size, commit)
			frames = frames + 1
			if commit ~= 0 then commits = commits + 1 end
			local rc = s.wal_inject_page(b, page, number, size, commit)
			if rc ~= 0 then failures[#failures + 1] = rc end
			return 0
		end)
		s.wal_checkpoint_hook(a, function() checkpoints = checkpoints + 1 end)
		assert(s.exec(a, "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT); CREATE INDEX tv ON t(v)") == 0)
		assert(s.exec(a, "BEGIN") == 0)
		for i = 1, 300 do
			assert(s.exec(a, "INSERT INTO t(v) VALUES(printf('%0200d', " .. i .. "))") == 0)
		end
		assert(s.exec(a, "COMMIT") == 0)
		assert(s.exec(a, "DELETE FROM t WHERE id % 3 = 0") == 0)
		assert(s.wal_checkpoint(a, "main") == 0)
		assert(#failures == 0, "inject failed " .. tostring(failures[1]))
		replica_rows = 0
		s.exec(b, "SELECT COUNT(*) FROM t", function(values) replica_rows = tonumber(values[1]) end)
		s.close(a)
		s.close(b)
	)LUA"));
	// 300 values of 200 characters are 60,000 bytes, about 15 pages of 4,096 bytes for the table
	// alone.
	EXPECT_GT(std::stoi(Eval("frames")), 10);
	EXPECT_EQ("4", Eval("commits")) << "two statements of one exec, one transaction, one delete";
	EXPECT_EQ("1", Eval("checkpoints"));
	EXPECT_EQ("200", Eval("replica_rows"));
	const std::string dumpA = Cli(dir + "primary.db", ".dump");
	EXPECT_NE(std::string::npos, dumpA.find("CREATE INDEX tv ON t(v);"));
	EXPECT_EQ(dumpA, Cli(dir + "replica.db", ".dump"));
	// The dump is read from the tables, so damage in the index tv would show only here.
	EXPECT_EQ("ok\n", Cli(dir + "replica.db", "PRAGMA integrity_check;"));
}

TEST_F(SqliteModule, NamesOutsideTheWritableFolderOpenNothing)
{
	KelmEngine::IFileAppServices* old = KelmEngine::GetFileAppServices();
	SandboxServices sandbox(old);
	KelmEngine::SetFileAppServices(&sandbox);
	std::filesystem::create_directories(dir + "inside");
	std::filesystem::create_symlink("/tmp", dir + "inside/out");
	const std::string outside = "/tmp/kelm_db_outside_" + std::to_string(::getpid()) + ".db";
	ASSERT_EQ("", Run("results = {}\n"
					  "for i, name in ipairs({'" + outside + "', '../escape.db', 'inside/out/x.db', 'inside/ok.db'}) do\n"
					  "  local rc, db = sqlite3.open(name)\n"
					  "  results[i] = rc .. ':' .. tostring(db ~= nil)\n"
					  "  if db then sqlite3.close(db) end\n"
					  "end\n"));
	KelmEngine::SetFileAppServices(old);
	// The fourth name lies inside the folder and opens, which shows that the sandbox does not
	// simply refuse everything.
	EXPECT_EQ("1:false 1:false 1:false 0:true", Eval("table.concat(results, ' ')"));
	EXPECT_FALSE(std::filesystem::exists(outside));
	EXPECT_TRUE(log.Contains("security alert: some one is telling the engine to open a file"));
}

TEST_F(SqliteModule, HandlesOfAFinalizedPoolAnswerMisuse)
{
	ASSERT_EQ("", Run("local _; _, gone = sqlite3.open('gone.db'); sqlite3.exec(gone, 'CREATE TABLE t(v)')\n"
					  "_, gonestmt = sqlite3.prepare(gone, 'SELECT * FROM t')"));
	// Frees the database while Lua still holds both handles; TearDown calls this again, so a
	// second shutdown has to work too.
	KelmInfoCenter::ShutdownDatabaseServices();
	// 21 is SQLITE_MISUSE. Closing a dead handle answers 0 instead, as does finalizing below, so a
	// script's own clean-up sees no error.
	EXPECT_EQ("21 21 21 21 0", Eval("table.concat({sqlite3.exec(gone, 'SELECT 1'), sqlite3.errcode(gone), "
									"sqlite3.step(gonestmt), sqlite3.bind(gonestmt, 1, 1), sqlite3.close(gone)}, ' ')"));
	EXPECT_EQ("0", Eval("sqlite3.finalize(gonestmt)"));
}
