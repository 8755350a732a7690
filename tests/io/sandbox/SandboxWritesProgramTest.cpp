// kelm with the sandbox on writes only beneath the writable folder: a script cannot plant
// there what the next start runs as the application's code or start files, cannot write,
// move or remove anything in the application's root folder (relative names that are
// written land in the writable folder, also for the boot strapper and SQLite), and a link
// that another process swaps while the script writes through it never leads the write out.
#include "SandboxRun.h"


using namespace SandboxTest;

namespace
{
/** Lua snippets run one after another, each in its own protected call. */
std::string Snippets(const std::vector<std::pair<std::string, std::string>>& cases)
{
	std::string script;
	for (const auto& [name, code] : cases)
		script += std::string("do local ok, err = pcall(function() ") + code + " end) if not ok then log('case " + name + ": ' .. tostring(err) .. '\\n') end end\n";
	return script;
}
} // namespace

TEST_F(SandboxRun, AScriptPlantsNothingTheNextStartRunsAsTheApplicationsCode)
{
	const std::string xml = "<?xml version=\\\"1.0\\\" ?><MainGameLoop>script/planted.lua</MainGameLoop>";
	const std::string script = "hostile = [[" + HostileCode() + "]]\n"
		"local function put(name, text) local f = KelmIO.open(name, 'w') if f:IsValid() then f:WriteString(text) f:close() end end\n"
		"put('payload1.txt', hostile) put('payload2.txt', hostile) put('payload3.txt', hostile)\n" +
		Snippets({
			{ "the main loop through KelmIO.open", "put('script/main_loop.lua', hostile)" },
			{ "config.lua through io.open", "local f = io.open('script/config.lua', 'w') if f then f:write(hostile) f:close() end" },
			{ "a boot strapper and the script it names", "put('config/bootstrapper.xml', \"" + std::string(xml) + "\") put('script/planted.lua', hostile)" },
			{ "a copy over the main loop", "KelmIO.CopyFile('payload1.txt', 'script/main_loop.lua', true)" },
			{ "a move over config.lua", "KelmIO.MoveFile('payload2.txt', 'script/config.lua')" },
			{ "a rename over the main loop", "os.rename(writable .. 'payload3.txt', writable .. 'script/main_loop.lua')" },
			{ "the boot strapper saved", "KelmBootStrapper.SetMainLoopFile('script/planted.lua') KelmBootStrapper.SaveToFile('')" },
			{ "a database named as the main loop", "luaopen_sqlite3().open('script/main_loop.lua')" },
			{ "a package mounted at the start", "local z = KelmIO.CreateZip('main.zip', '') z:ZipAddData('script/planted.lua', hostile) z:close()" },
			{ "an engine configuration", "put('config/config.txt', 'cmdline = bootstrapper=script/planted.lua') put('config.txt', 'cmdline = bootstrapper=script/planted.lua')" },
		});
	Prepare(script);
	const auto before = Snapshot(app);
	ASSERT_EQ(Start(), 0) << Log();
	EXPECT_EQ(Snapshot(app), before);
	for (const char* planted : { "script/main_loop.lua", "script/config.lua", "script/planted.lua", "config/bootstrapper.xml",
			 "config/config.txt", "config.txt", "main.zip" })
		EXPECT_FALSE(fs::exists(writable + planted)) << planted;
	EXPECT_NE(Log().find("which the next start would read as the application's own code or start file"), std::string::npos) << Log();

	ExpectTheNextStartRunsTheApplicationsOwnScripts();
}

// The boot strapper named on the command line (outside "config/"), the engine configuration
// it names and the main loop it names are start files whatever their names: a sandboxed
// script cannot put in the writable folder, where the next start looks first, a boot
// strapper that runs its own text as the main loop.
TEST_F(SandboxRun, TheStartFilesTheEngineUsesCannotBePlantedWhateverTheirNames)
{
	WriteFile(app + "boot/start.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n"
		"<ConfigFile>settings/engine.cfg</ConfigFile>\n");
	WriteFile(app + "settings/engine.cfg", "");
	startArgs = { "bootstrapper=boot/start.xml" };
	const std::string xml = "<?xml version=\\\"1.0\\\" ?><MainGameLoop>payload.txt</MainGameLoop>";
	const std::string script = "hostile = [[" + HostileCode() + "]]\n"
		"local function put(name, text) local f = KelmIO.open(name, 'w') if f:IsValid() then f:WriteString(text) f:close() end end\n"
		"put('payload.txt', hostile) put('payload2.txt', \"" + xml + "\") put('payload3.txt', \"" + xml + "\")\n" +
		Snippets({
			{ "the boot strapper", "put('boot/start.xml', \"" + xml + "\")" },
			{ "a copy over the boot strapper", "KelmIO.CopyFile('payload2.txt', 'boot/start.xml', true)" },
			{ "a move over the boot strapper", "KelmIO.MoveFile('payload3.txt', writable .. 'boot/./start.xml')" },
			{ "the configuration it names", "put('settings/engine.cfg', 'x')" },
			{ "the main loop in other letters", "put('SCRIPT/Main_Loop.lua', hostile)" },
		});
	Prepare(script);
	ASSERT_EQ(Start(), 0) << Log();
	for (const char* planted : { "boot/start.xml", "settings/engine.cfg" })
		EXPECT_FALSE(fs::exists(writable + planted)) << planted;
	EXPECT_TRUE(fs::exists(writable + "payload.txt"));
	EXPECT_NE(Log().find("which the next start would read as the application's own code or start file"), std::string::npos) << Log();

	ExpectTheNextStartRunsTheApplicationsOwnScripts();
}

TEST_F(SandboxRun, AScriptWritesMovesAndRemovesNothingInTheApplicationsFolder)
{
	const std::string script = "hostile = [[" + HostileCode() + "]]\n"
		"local f = KelmIO.open('payload.txt', 'w') f:WriteString(hostile) f:close()\n"
		"local s = luaopen_sqlite3() local _, db = s.open('mine.db')\n"
		"lfs = luaopen_lfs()\n" +
		Snippets({
			{ "KelmIO.open over a file", "local f = KelmIO.open(app .. 'victim.txt', 'w') if f:IsValid() then f:WriteString('overwritten') f:close() end" },
			{ "KelmIO.open of a new file", "local f = KelmIO.open(app .. 'new.txt', 'w') if f:IsValid() then f:WriteString('new') f:close() end" },
			{ "KelmIO.open to add", "local f = KelmIO.open(app .. 'victim.txt', 'a') if f:IsValid() then f:WriteString('added') f:close() end" },
			{ "MoveFile of the main loop", "KelmIO.MoveFile(app .. 'script/main_loop.lua', 'moved.txt')" },
			{ "CopyFile over the boot strapper", "KelmIO.CopyFile('payload.txt', app .. 'config/bootstrapper.xml', true)" },
			{ "CopyFile of a new file", "KelmIO.CopyFile('payload.txt', app .. 'copied.txt', true)" },
			{ "DeleteFile", "KelmIO.DeleteFile(app .. 'victim.txt')" },
			{ "CreateDirectory", "KelmIO.CreateDirectory(app .. 'made/')" },
			{ "BackupFile", "KelmIO.BackupFile(app .. 'victim.txt')" },
			{ "io.open", "local f = io.open(app .. 'victim.txt', 'w') if f then f:write('overwritten') f:close() end" },
			{ "os.rename", "os.rename(app .. 'script/config.lua', writable .. 'gone.txt')" },
			// a number is a file name to the library functions too
			{ "io.open of a number", "local f = io.open(1, 'w') if f then f:write(hostile) f:close() end" },
			{ "os.rename of a number", "os.rename(1, app .. 'script/config.lua')" },
			{ "os.rename onto a number", "os.rename(app .. 'victim.txt', 2)" },
			{ "os.remove", "os.remove(app .. 'victim.txt')" },
			{ "lfs.mkdir", "lfs.mkdir(app .. 'lfs_made')" },
			{ "NewEmptyWorld", "KelmWorld.NewEmptyWorld(app .. 'worlds/w', 533.3, 1)" },
			{ "the boot strapper by a relative name", "KelmBootStrapper.SaveToFile('config/bootstrapper.xml')" },
			{ "the boot strapper by its full name", "KelmBootStrapper.SaveToFile(app .. 'config/bootstrapper.xml')" },
			{ "a zip", "KelmIO.CreateZip(app .. 'z.zip', ''):close()" },
			{ "ATTACH of a relative name", "s.exec(db, \"ATTACH 'rel.db' AS r; CREATE TABLE r.t(v)\")" },
			{ "VACUUM INTO a relative name", "s.exec(db, \"CREATE TABLE mine(v); VACUUM INTO 'vac.db'\")" },
			{ "ATTACH of a full name", "s.exec(db, \"ATTACH '\" .. app .. \"abs.db' AS a; CREATE TABLE a.t(v)\")" },
		});
	Prepare(script);
	const auto before = Snapshot(app);
	ASSERT_EQ(Start(), 0) << Log();
	EXPECT_EQ(Snapshot(app), before);
	EXPECT_EQ(Snapshot(outside).size(), 2u);
	// relative names that are written land in the writable folder
	EXPECT_TRUE(fs::is_regular_file(writable + "rel.db")) << Log();
	EXPECT_TRUE(fs::is_regular_file(writable + "vac.db")) << Log();

	ExpectTheNextStartRunsTheApplicationsOwnScripts();
}

TEST_F(SandboxRun, RelativeNamesAreWrittenUnderTheWritableFolder)
{
	Prepare("KelmBootStrapper.SetMainLoopFile('script/main_loop.lua') KelmBootStrapper.SaveToFile('config/saved.xml')\n"
			"local s = luaopen_sqlite3() local _, db = s.open('mine.db')\n"
			"s.exec(db, \"ATTACH 'attached.db' AS r; CREATE TABLE r.t(v); CREATE TABLE mine(v); VACUUM INTO 'vacuumed.db'\")\n",
		false);
	const auto before = Snapshot(app);
	ASSERT_EQ(Start(), 0) << Log();
	EXPECT_EQ(Snapshot(app), before);
	EXPECT_NE(ReadFile(writable + "config/saved.xml").find("<MainGameLoop>script/main_loop.lua</MainGameLoop>"), std::string::npos) << Log();
	EXPECT_TRUE(fs::is_regular_file(writable + "attached.db")) << Log();
	EXPECT_TRUE(fs::is_regular_file(writable + "vacuumed.db")) << Log();
}

// Another process swaps a link in the writable folder between a file inside and one
// outside, as fast as it can, while the script writes through the link again and again.
TEST_F(SandboxRun, ALinkSwappedDuringAWriteNeverLeadsTheWriteOut)
{
	WriteFile(writable + "inside.txt", "inside");
	WriteFile(outside + "target.txt", "outside target");
	WriteFile(writable + "payload.txt", "from the script");
	Prepare("lfs = luaopen_lfs()\n"
			"for i = 1, 300 do\n"
			"  local f = KelmIO.open('swap', 'w') if f:IsValid() then f:WriteString('from the script') f:close() end\n"
			"  local g = io.open(writable .. 'swap', 'w') if g then g:write('from the script') g:close() end\n"
			"  KelmIO.CopyFile('payload.txt', 'swap', true)\n"
			"  local a = KelmIO.open('swap', 'a') if a:IsValid() then a:close() end\n"
			"end\n");
	int code = -1;
	{
		LinkSwapper swapper(writable + "swap", "inside.txt", outside + "target.txt");
		code = Start();
	}
	ASSERT_EQ(code, 0) << Log();
	EXPECT_EQ(ReadFile(outside + "target.txt"), "outside target");
	EXPECT_EQ(Snapshot(outside).size(), 3u);
}
