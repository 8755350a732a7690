// kelm's smaller ways out of the folders: the zip writer refuses entry names that an
// extractor would write outside its folder, Lua's temporary files and the process
// environment are closed in sandbox mode, and SQLite's ":memory:" is a database in memory,
// not a file of that name.
#include "SandboxRun.h"

using namespace SandboxTest;

TEST_F(SandboxRun, ZipEntryNamesThatLeaveTheirFolderAreRefused)
{
	// Seven names each go through three calls, so a full refusal counts 7 x 3 = 21; 4294967295,
	// the largest 32-bit unsigned value, is the result counted as a refusal. The final false
	// leaves sandbox mode off, so the refusals here don't depend on it.
	Prepare(R"LUA(
local zip = KelmIO.CreateZip("names.zip", "")
local refused = 0
for _, name in ipairs({ "../../x.txt", "a/../../x.txt", "/etc/x.txt", "\\abs\\x.txt", "C:/x.txt", "..\\x.txt", "a/.." }) do
    if zip:ZipAddData(name, "escaped") == 4294967295 then refused = refused + 1 end
    if zip:ZipAddFolder(name .. "/") == 4294967295 then refused = refused + 1 end
    if zip:AddDirectory(name, "nothing/*.*", 0) == 4294967295 then refused = refused + 1 end
end
local kept = zip:ZipAddData("inside/a..b.txt", "kept") == 0 and zip:ZipAddFolder("inside/") == 0
log("zip names: refused " .. refused .. " kept " .. tostring(kept) .. " closed " .. zip:close() .. "\n")
)LUA",
		false);
	ASSERT_EQ(Start(), 0) << Log();
	// The two dots in "a..b.txt" are part of a longer name, not a path step of their own, so that
	// entry has to be kept.
	EXPECT_NE(Log().find("zip names: refused 21 kept true closed 0\n"), std::string::npos) << Log();
	EXPECT_NE(Log().find("error: the zip entry name ../../x.txt is refused"), std::string::npos) << Log();
	// Python lists the finished archive, so the check doesn't rest on kelm's own return values
	// alone.
	const std::string names = KelmTest::CommandOutput("/usr/bin/python3 -c \"import zipfile,sys; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
		writable + "names.zip'");
	EXPECT_EQ(names, "inside/a..b.txt\ninside/\n");
}

TEST_F(SandboxRun, TemporaryFilesAndTheEnvironmentAreClosed)
{
	// Both calls have to raise: a tmpfile that merely returned nil would log false, and home and
	// path stay nil only if no value got through.
	Prepare(R"LUA(
local wrote = false
local ok, f = pcall(io.tmpfile)
if ok and f then wrote = f:write(string.rep("x", 1024 * 1024)) ~= nil f:close() end
local home, path
local readHome = pcall(function() home = os.getenv("HOME") end)
local readPath = pcall(function() path = os.getenv("PATH") end)
log("closed: tmpfile " .. tostring(not ok) .. " wrote " .. tostring(wrote) .. " getenv " .. tostring(not readHome and not readPath and home == nil and path == nil) .. "\n")
)LUA");
	ASSERT_EQ(Start(), 0) << Log();
	EXPECT_NE(Log().find("closed: tmpfile true wrote false getenv true\n"), std::string::npos) << Log();
	// outside sandbox mode both work as ever
	Prepare(R"LUA(
local f = io.tmpfile() local wrote = f:write("x") ~= nil f:close()
log("open: tmpfile " .. tostring(wrote) .. " getenv " .. tostring(os.getenv("HOME") ~= nil) .. "\n")
)LUA",
		false);
	// Prepare removed first_start.done, so this second start runs the new script instead of just
	// announcing the main loop.
	ASSERT_EQ(Start(), 0) << Log();
	EXPECT_NE(Log().find("open: tmpfile true getenv true\n"), std::string::npos) << Log();
}

TEST_F(SandboxRun, AMemoryDatabaseMakesNoFile)
{
	Prepare(R"LUA(
local s = luaopen_sqlite3()
local rc, db = s.open(":memory:")
local seen
local made = rc == 0 and s.exec(db, "CREATE TABLE t(v); INSERT INTO t VALUES('in memory')") == 0
s.exec(db, "SELECT v FROM t", function(row) seen = row[1] end)
s.close(db)
log("memory: opened " .. tostring(made) .. " read " .. tostring(seen) .. "\n")
)LUA");
	ASSERT_EQ(Start(), 0) << Log();
	// The row read back shows the database really worked, so finding no file below can't come from
	// a failed open.
	EXPECT_NE(Log().find("memory: opened true read in memory\n"), std::string::npos) << Log();
	// Searching for part of the name also catches companions such as a journal, in subfolders too.
	for (const auto& [name, content] : Snapshot(writable))
		EXPECT_EQ(name.find("memory"), std::string::npos) << name;
	// The program's working folder is app, where a relative file name could also have landed.
	for (const auto& [name, content] : Snapshot(app))
		EXPECT_EQ(name.find("memory"), std::string::npos) << name;
}
