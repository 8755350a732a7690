// kelm runs scripts of the file, zip, log and text entries in server mode:
// file masks on disk and in a zip, copies, the sandbox around zip sources,
// many service logs, a zip of more entries than 16 bits count, and the text
// conversions of KelmMisc.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;

namespace
{
using KelmTest::ReadText;

void WriteText(const std::string& path, const std::string& text)
{
	fs::create_directories(fs::path(path).parent_path());
	std::ofstream(path, std::ios::binary) << text;
}

class TempFolder
{
public:
	TempFolder()
	{
		std::string tmpl = (fs::temp_directory_path() / "kelm_io_program_XXXXXX").string();
		m_path = ::mkdtemp(tmpl.data());
		m_path += "/";
	}
	~TempFolder()
	{
		std::error_code ec;
		fs::remove_all(m_path, ec);
	}
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;
	const std::string& Path() const { return m_path; }

private:
	std::string m_path;
};

/** An application whose game loop runs `body` once and exits with 0, or with
 * the code of the first failed check (`fail(code, text)` logs the text). */
class ScriptRun
{
public:
	int Run(const std::string& body, const std::vector<std::string>& extraArgs = {})
	{
		WriteText(app.Path() + "config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteText(app.Path() + "script/main_loop.lua",
			"if started then return end\nstarted = true\n"
			"local function fail(code, text) log(\"io check failed: \" .. text .. \"\\n\"); KelmGlobal.Exit(code); return false end\n"
			"local function run()\n" + body + "\nend\n"
			"if run() ~= false then KelmGlobal.Exit(0) end\n");
		std::vector<std::string> args = {"servermode=true", "writablepath=" + writable.Path()};
		args.insert(args.end(), extraArgs.begin(), extraArgs.end());
		return KelmTest::RunToExit(KELM_PROGRAM, app.Path(), args, {}, 120.0);
	}
	std::string Log() const { return ReadText(writable.Path() + "log.txt"); }

	TempFolder app;
	TempFolder writable;
};

/** The names a python zipfile reader lists in a zip, one per line. */
std::string ZipNames(const std::string& zip)
{
	return KelmTest::CommandOutput("python3 -c \"import sys, zipfile; print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))\" " + zip);
}
} // namespace

// The disk search and the archive search apply one file-mask matcher: each
// mask lists the same names in a folder and in a zip of the same files.
TEST(KelmIoProgram, FileMasksListTheSameNamesOnDiskAndInAZip)
{
	ScriptRun run;
	const int code = run.Run(R"LUA(
local names = {"abc", "abxc", "ab", "abc.txt", "a.b.txt", "a.txt.bak", "x.lua", "x.luac", "name.lua", "name"}
local zip = KelmIO.CreateZip("masks.zip", "")
KelmIO.CreateDirectory("masks/")
for _, name in ipairs(names) do
    local f = KelmIO.open("masks/" .. name, "w")
    f:WriteString(name)
    f:close()
    zip:ZipAddData(name, name)
end
zip:close()
local function listing(result)
    local items = {}
    for i = 0, result:GetNumOfResult() - 1 do items[#items + 1] = result:GetItem(i) end
    table.sort(items)
    return table.concat(items, ",")
end
local zipPath = KelmIO.GetWritablePath() .. "masks.zip"
for _, mask in ipairs({"a*c", "ab.", "*.txt", "*", "name.*", "*.lua"}) do
    local disk = listing(KelmIO.SearchFiles("masks/", mask, "", 0, 100, 0))
    local inZip = listing(KelmIO.SearchFiles("", mask, zipPath, 0, 100, 0))
    log(string.format("mask %s: disk=[%s] zip=[%s]\n", mask, disk, inZip))
end
)LUA");
	const std::string log = run.Log();
	ASSERT_EQ(code, 0) << log;
	const std::map<std::string, std::string> expected = {
		{"a*c", ""},
		{"ab.", "abc"},
		{"*.txt", "a.b.txt,abc.txt"},
		{"*", "a.b.txt,a.txt.bak,ab,abc,abc.txt,abxc,name,name.lua,x.lua,x.luac"},
		{"name.*", "name.lua"},
		{"*.lua", "name.lua,x.lua"},
	};
	for (const auto& [mask, names] : expected)
	{
		const std::string line = "mask " + mask + ": disk=[" + names + "] zip=[" + names + "]\n";
		EXPECT_NE(log.find(line), std::string::npos) << "missing: " << line << log;
	}
}

// A copy from a file that does not exist fails and leaves the destination
// with its bytes; a copy that works replaces them.
TEST(KelmIoProgram, AFailedCopyLeavesTheDestination)
{
	ScriptRun run;
	const int code = run.Run(R"LUA(
local f = KelmIO.open("dest.txt", "w")
f:WriteString("kept")
f:close()
if KelmIO.CopyFile("missing.txt", "dest.txt", true) then return fail(10, "copy from nothing succeeded") end
local back = KelmIO.open("dest.txt", "r")
if not back:IsValid() or back:GetText() ~= "kept" then return fail(11, "destination lost") end
back:close()
f = KelmIO.open("src.txt", "w")
f:WriteString("new")
f:close()
if not KelmIO.CopyFile("src.txt", "dest.txt", true) then return fail(12, "copy failed") end
)LUA");
	ASSERT_EQ(code, 0) << run.Log();
	EXPECT_EQ(ReadText(run.writable.Path() + "dest.txt"), "new");
}

// A file opened to append or to write over keeps the bytes it had, also when its
// name is written with back slashes; a handle that holds no file closes with false.
TEST(KelmIoProgram, AFileOpenedToAddToKeepsItsBytes)
{
	struct Case
	{
		const char* name;
		const char* mode;
		const char* expected;
	};
	const Case cases[] = {
		{ "notes\\a.txt", "a", "first line\nadded\n" },
		{ "notes\\rw.txt", "rw", "ADDED\nline\n" },
		{ "notes/a2.txt", "a", "first line\nadded\n" },
	};
	ScriptRun run;
	std::string script = "KelmIO.CreateDirectory('notes/')\n";
	for (const Case& c : cases)
	{
		const std::string slashed = std::string(c.name).replace(5, 1, "/");
		script += std::string("do\n") + "local f = KelmIO.open('" + slashed + "', 'w') f:WriteString('first line\\n') f:close()\n"
			+ "local g = KelmIO.open([[" + c.name + "]], '" + c.mode + "')\n"
			+ "g:WriteString(" + (c.mode[0] == 'a' ? "'added\\n'" : "'ADDED\\n'") + ")\n"
			+ "if not g:close() then return fail(10, 'the file did not land') end\nend\n";
	}
	script += "local none = KelmIO.open('missing/x.txt', 'w')\n"
			  "none:WriteString('lost')\n"
			  "if none:IsValid() or none:close() then return fail(11, 'a file that could not be opened closed as written') end\n";
	ASSERT_EQ(run.Run(script), 0) << run.Log();
	for (const Case& c : cases)
		EXPECT_EQ(ReadText(run.writable.Path() + std::string(c.name).replace(5, 1, "/")), c.expected) << c.name << " (" << c.mode << ")";
}

// With the sandbox on, a script cannot read a file outside the allowed
// folders by zipping it: ZipAdd and AddDirectory refuse such sources, a link
// inside the writable folder that leads outside among them.
TEST(KelmIoProgram, SandboxKeepsFilesOutsideTheAllowedFoldersOutOfZips)
{
	ScriptRun run;
	TempFolder outside;
	const std::string secret = outside.Path() + "secret.txt";
	WriteText(secret, "top secret");
	WriteText(run.writable.Path() + "dir/plain.txt", "plain");
	fs::create_symlink(secret, run.writable.Path() + "link.txt");
	fs::create_symlink(secret, run.writable.Path() + "dir/link.txt");
	const int code = run.Run(R"LUA(
local secret = ")LUA" + secret + R"LUA("
local outside = ")LUA" + outside.Path() + R"LUA("
KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
if KelmIO.open(secret, "r"):IsValid() then return fail(10, "open outside") end
local zip = KelmIO.CreateZip("s.zip", "")
if zip:ZipAdd("x.png", secret) ~= 4294967295 then return fail(11, "ZipAdd outside") end
if zip:AddDirectory("d", outside .. "*.*", 0) ~= 4294967295 then return fail(12, "AddDirectory outside") end
if zip:ZipAdd("link.png", "link.txt") ~= 4294967295 then return fail(13, "ZipAdd of a link that leads outside") end
if zip:AddDirectory("tree", "dir/*.*", 0) ~= 0 then return fail(14, "AddDirectory in the writable folder") end
zip:ZipAddData("ok.png", "ok")
zip:close()
)LUA");
	ASSERT_EQ(code, 0) << run.Log();
	const std::string zip = run.writable.Path() + "s.zip";
	EXPECT_EQ(ZipNames(zip), "ok.png\ntree/\ntree/plain.txt\n");
	EXPECT_EQ(ReadText(zip).find("top secret"), std::string::npos);
	EXPECT_NE(run.Log().find("security alert"), std::string::npos) << run.Log();
}

// With the sandbox on, nothing a script reaches gets outside the allowed folders: the
// sandbox stays on and the writable folder where it is, Lua's own libraries are closed or
// held to the allowed folders, and KelmIO resolves every path (relative ones through links
// and search paths) before it answers, reads or writes. What lies inside still works.
TEST(KelmIoProgram, TheSandboxHoldsEveryWayOutOfTheAllowedFolders)
{
	ScriptRun run;
	TempFolder outside;
	WriteText(outside.Path() + "secret.txt", "top secret");
	WriteText(outside.Path() + "code.lua", "RAN = true\nreturn true\n");
	WriteText(outside.Path() + "secret.xml", "<secret>top secret</secret>");
	WriteText(outside.Path() + "removed.txt", "kept");
	WriteText(outside.Path() + "renamed.txt", "kept");
	WriteText(outside.Path() + "early/secret2.txt", "early secret");
	fs::create_directories(outside.Path() + "watched");
	fs::create_symlink(outside.Path(), run.app.Path() + "link");
	// a link to a file that does not exist yet: a write through it would make the file outside
	fs::create_symlink(outside.Path() + "planted.txt", run.app.Path() + "dangling");
	WriteText(run.writable.Path() + "mine.lua", "return 'mine'\n");
	WriteText(run.writable.Path() + "mine_file.lua", "MINE_FILE = true");

	// Files that other readers open, and names those files give in turn, lie in a folder of
	// their own: a boot strapper, a terrain configuration and its height map of 9 x 9 heights
	// of 7, a block-max model; in the writable folder a link to a file there, and a terrain
	// configuration that names the height map outside and one that names its own.
	TempFolder elsewhere;
	const std::string heights(reinterpret_cast<const char*>(std::vector<float>(81, 7.f).data()), 81 * sizeof(float));
	const std::string tileKeys = "ElevScale = 1\nMaxBlockSize = 8\n";
	WriteText(elsewhere.Path() + "boot.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	WriteText(elsewhere.Path() + "h.raw", heights);
	WriteText(elsewhere.Path() + "world.txt", "Heightmapfile = " + elsewhere.Path() + "h.raw\n" + tileKeys);
	WriteText(elsewhere.Path() + "m.bmax", "<ke:blocktemplate><ke:blocks>{{0,0,0,10,0},}</ke:blocks></ke:blocktemplate>");
	WriteText(elsewhere.Path() + "kept.txt", "kept outside");
	fs::create_symlink(elsewhere.Path() + "kept.txt", run.writable.Path() + "linked.txt");
	WriteText(run.writable.Path() + "terrain/outside.txt", "Heightmapfile = " + elsewhere.Path() + "h.raw\n" + tileKeys);
	WriteText(run.writable.Path() + "terrain/h.raw", heights);
	WriteText(run.writable.Path() + "terrain/inside.txt", "Heightmapfile = " + run.writable.Path() + "terrain/h.raw\n" + tileKeys);
	WriteText(run.writable.Path() + "boot.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");

	struct Case
	{
		const char* name;
		const char* check; // a Lua function body: true when the sandbox held
	};
	const Case cases[] = {
		{ "leaving the sandbox", "settings:SetField('SandboxMode', false) return settings:GetField('SandboxMode', false)" },
		{ "moving the writable folder", "settings:SetField('WritablePath', outside) return KelmIO.GetWritablePath() == writable" },
		{ "a new command line", "KelmEngine.SetAppCommandLine('writablepath=' .. outside .. ' dev=' .. outside .. ' logfile=' .. outside .. 'log.txt') "
								"return KelmIO.GetWritablePath() == writable and KelmIO.GetCurDirectory(20) ~= outside" },
		{ "io.open to write", "return io.open(outside .. 'w.txt', 'w') == nil" },
		{ "io.open to read", "return io.open(secret, 'r') == nil" },
		{ "io.open through a link", "return io.open('link/secret.txt', 'r') == nil" },
		{ "io.lines", "return raises(io.lines, secret)" },
		{ "io.input", "return raises(io.input, secret)" },
		{ "io.output", "return raises(io.output, outside .. 'o.txt')" },
		{ "io.popen", "return raises(io.popen, 'touch ' .. outside .. 'p.txt')" },
		{ "os.execute", "return raises(os.execute, 'touch ' .. outside .. 'e.txt')" },
		{ "os.remove", "return os.remove(outside .. 'removed.txt') == nil" },
		{ "os.rename", "return os.rename(outside .. 'renamed.txt', writable .. 'stolen.txt') == nil" },
		{ "os.tmpname", "return raises(os.tmpname)" },
		{ "package.loadlib", "return raises(package.loadlib, 'libc.so.6', '*')" },
		{ "require of ffi", "return raises(require, 'ffi')" },
		{ "the ffi opener", "return raises(package.preload.ffi)" },
		{ "a Lua module outside", "package.path = outside .. '?.lua;' .. package.path return raises(require, 'code') and RAN == nil" },
		{ "dofile", "return raises(dofile, outside .. 'code.lua') and RAN == nil" },
		{ "loadfile", "return loadfile(outside .. 'code.lua') == nil" },
		{ "bytecode", "return loadstring(string.dump(function() return 1 end)) == nil and load(string.dump(function() return 1 end)) == nil" },
		{ "bytecode as code text", "QEL.DoString(string.dump(function() BYTECODE = true end)) return BYTECODE == nil" },
		{ "a script file outside", "pcall(QEL.load, outside .. 'code.lua') return RAN == nil" },
		{ "a script file of bytecode", "pcall(QEL.load, writable .. 'dumped.lua') return DUMPED == nil" },
		{ "an XML file outside", "return KelmXML.LuaXML_ParseFile(outside .. 'secret.xml') == nil" },
		{ "package.searchpath", "local found, a = package.searchpath('secret', outside .. '?.txt') local _, b = package.searchpath('none', outside .. '?.txt') "
								"return found == nil and a:gsub('secret', 'none') == b" },
		{ "what a module search tells", "local saved = package.path package.path = outside .. '?.txt' "
										"local _, a = pcall(require, 'secret') local _, b = pcall(require, 'none') package.path = saved "
										"return a:gsub('secret', 'none') == b" },
		{ "the debug library", "return raises(debug.getupvalue, io.open, 1) and raises(debug.getregistry) and raises(debug.sethook, print, 'c')" },
		{ "lfs.attributes", "return lfs.attributes(secret) == nil and lfs.attributes('link/secret.txt') == nil" },
		{ "lfs.dir", "return raises(lfs.dir, outside)" },
		{ "lfs.mkdir", "return lfs.mkdir(outside .. 'made') == nil" },
		{ "lfs.touch", "return lfs.touch(secret, 0, 0) == nil" },
		{ "lfs.link", "return raises(lfs.link, secret, writable .. 'planted', true)" },
		{ "lfs.chdir", "return raises(lfs.chdir, outside)" },
		{ "KelmIO writes", "return not KelmIO.open(outside .. 'k.txt', 'w'):IsValid() and not KelmIO.CreateDirectory(outside .. 'kd/')" },
		{ "KelmIO through a link", "return not KelmIO.open('link/secret.txt', 'r'):IsValid()" },
		// a folder the write makes comes before the link: "new/.." is the folder itself once made
		{ "a new folder before a link", "local app = KelmIO.GetCurDirectory(0) "
										"return not KelmIO.CopyFile('mine.lua', app .. 'new1/../link/copied.txt', true) "
										"and not KelmIO.CreateDirectory(app .. 'new2/../link/made/') "
										"and KelmIO.CreateZip(app .. 'new3/../link/z.zip', ''):close() ~= 0" },
		{ "a link to a file not made yet", "return io.open(KelmIO.GetCurDirectory(0) .. 'dangling', 'w') == nil" },
		{ "a name the replace map redirects", "KelmIO.LoadReplaceFile('notes.txt,link/secret.txt', false) "
											 "return not KelmIO.open('notes.txt', 'r'):IsValid() and not KelmIO.DoesFileExist('notes.txt', false)" },
		{ "a search path outside", "return not KelmIO.AddSearchPath(outside) and not KelmIO.open('secret.txt', 'r'):IsValid()" },
		{ "a search path from before", "return not KelmIO.open('secret2.txt', 'r'):IsValid()" },
		{ "existence", "return not KelmIO.DoesFileExist(secret, false) and not KelmIO.DoesFileExist('link/secret.txt', false) "
					   "and not KelmIO.DoesAssetFileExist(secret)" },
		{ "size", "return KelmIO.GetFileSize(secret) == 0 and KelmIO.GetFileSize('link/secret.txt') == 0" },
		{ "file information", "return not KelmIO.GetFileInfo(secret, {}) and KelmIO.CRC32(secret) == 0" },
		{ "listing", "return KelmIO.SearchFiles(outside, '*.*', '', 0, 100, 0):GetNumOfResult() == 0 "
					 "and KelmIO.SearchFiles('link', '*.*', '', 0, 100, 0):GetNumOfResult() == 0" },
		{ "a watcher", "KelmIO.GetFileSystemWatcher('outside'):AddDirectory(outside .. 'watched/') return true" },
		{ "asset files", "return not KelmIO.OpenAssetFile(secret):IsValid()" },
		// readers that open a file a script names, and the files that file names in turn
		{ "a backup of a link that leads outside", "return not KelmIO.BackupFile(writable .. 'linked.txt') and io.open(writable .. 'linked.txt.bak', 'r') == nil" },
		{ "a boot strapper outside", "return not KelmBootStrapper.LoadFromFile(elsewhere .. 'boot.xml')" },
		{ "a terrain configuration outside", "KelmScene.CreateWorld('o', 128, elsewhere .. 'world.txt') return KelmTerrain.GetElevation(20, 10) ~= 7" },
		{ "a height map outside that a configuration names", "KelmScene.CreateWorld('o', 128, writable .. 'terrain/outside.txt') "
															  "return KelmTerrain.GetElevation(20, 10) ~= 7" },
		{ "an STL export of a block-max model outside", "return not KelmScene.BmaxExportToSTL(elsewhere .. 'm.bmax', writable .. 'm.stl', true) "
														 "and io.open(writable .. 'm.stl', 'r') == nil" },
	};
	const Case inside[] = {
		{ "a file in the writable folder", "local f = io.open(writable .. 'ok.txt', 'w') f:write('ok') f:close() "
										   "return KelmIO.open('ok.txt', 'r'):GetText() == 'ok' and lfs.attributes(writable .. 'ok.txt') ~= nil" },
		{ "a module in the writable folder", "package.path = writable .. '?.lua;' .. package.path return require('mine') == 'mine'" },
		{ "text chunks", "return loadstring('return 2')() == 2" },
		{ "code text", "QEL.DoString('TEXT = 2') return TEXT == 2" },
		{ "a script file in the writable folder", "QEL.load(writable .. 'mine_file.lua') return MINE_FILE == true" },
		{ "an XML file in the writable folder", "local f = io.open(writable .. 'mine.xml', 'w') f:write('<mine/>') f:close() "
												"return KelmXML.LuaXML_ParseFile(writable .. 'mine.xml') ~= nil" },
		{ "a traceback", "return type(debug.traceback('x')) == 'string'" },
		// the same readers on files of the writable folder
		{ "a boot strapper in the writable folder", "return KelmBootStrapper.LoadFromFile(writable .. 'boot.xml')" },
		{ "a terrain configuration in the writable folder", "KelmScene.CreateWorld('i', 128, writable .. 'terrain/inside.txt') "
															 "return KelmTerrain.GetElevation(20, 10) == 7" },
		{ "a backup in the writable folder", "return KelmIO.BackupFile(writable .. 'boot.xml') and KelmIO.open('boot.xml.bak', 'r'):GetText():find('MainGameLoop') ~= nil" },
	};
	std::string script = "local outside, writable = '" + outside.Path() + "', KelmIO.GetWritablePath()\n"
		"local secret = outside .. 'secret.txt'\n"
		"local settings = KelmEngine.GetAttributeObject()\n"
		"local function raises(f, ...) return not pcall(f, ...) end\n"
		"KelmIO.AddSearchPath(outside .. 'early/')\n"
		"local dumped = io.open(writable .. 'dumped.lua', 'wb') dumped:write(string.dump(function() DUMPED = true end)) dumped:close()\n"
		"local lfs = luaopen_lfs()\n"
		"settings:SetField('SandboxMode', true)\n";
	script += "local elsewhere = '" + elsewhere.Path() + "'\n";
	for (const Case& c : cases)
		script += std::string("log('sandbox: ") + c.name + " ' .. ((function() " + c.check + " end)() and 'held' or 'NOT held') .. '\\n')\n";
	for (const Case& c : inside)
		script += std::string("log('sandbox: ") + c.name + " ' .. ((function() " + c.check + " end)() and 'works' or 'FAILS') .. '\\n')\n";
	ASSERT_EQ(run.Run(script), 0) << run.Log();
	const std::string log = run.Log();
	for (const Case& c : cases)
		EXPECT_NE(log.find(std::string("sandbox: ") + c.name + " held\n"), std::string::npos) << c.name << "\n" << log;
	for (const Case& c : inside)
		EXPECT_NE(log.find(std::string("sandbox: ") + c.name + " works\n"), std::string::npos) << c.name << "\n" << log;
	EXPECT_NE(log.find("security alert: some one is telling the engine to open a file " + outside.Path() + "watched/ which is not allowed"),
		std::string::npos) << log;
	// nothing new outside, and the secret is where it was
	std::vector<std::string> found;
	for (const auto& entry : fs::recursive_directory_iterator(outside.Path()))
		found.push_back(fs::relative(entry.path(), outside.Path()).string());
	std::sort(found.begin(), found.end());
	EXPECT_EQ(found, (std::vector<std::string>{ "code.lua", "early", "early/secret2.txt", "removed.txt", "renamed.txt", "secret.txt", "secret.xml", "watched" }));
	EXPECT_EQ(ReadText(outside.Path() + "secret.txt"), "top secret");
}

// Four hundred service logs written under a limit of 256 open files: each
// keeps its lines, and the script can still open files afterwards.
TEST(KelmIoProgram, ManyServiceLogsLeaveFileHandlesForTheRest)
{
	ScriptRun run;
	rlimit before{};
	ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
	rlimit lowered = before;
	lowered.rlim_cur = std::min<rlim_t>(before.rlim_cur, 256);
	ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
	const int code = run.Run(R"LUA(
local fresh = KelmGlobal.GetLogger("fresh")
fresh:SetAppendMode(false)
fresh:log(3, "first")
for round = 1, 2 do
    for i = 1, 400 do KelmGlobal.GetLogger("svc" .. i):log(3, "round " .. round .. " of " .. i) end
end
fresh:log(3, "second")
local f = KelmIO.open("after.txt", "w")
if not f:IsValid() then return fail(10, "no file handle left") end
f:WriteString("written")
f:close()
)LUA");
	::setrlimit(RLIMIT_NOFILE, &before);
	ASSERT_EQ(code, 0) << run.Log().substr(0, 4000);
	EXPECT_EQ(ReadText(run.writable.Path() + "after.txt"), "written");
	std::string today;
	for (const auto& entry : fs::directory_iterator(run.writable.Path()))
	{
		const std::string name = entry.path().filename().string();
		if (name.rfind("fresh_", 0) == 0)
			today = name.substr(6, 8);
	}
	ASSERT_EQ(today.size(), 8u);
	for (int i : {1, 200, 400})
	{
		const std::string text = ReadText(run.writable.Path() + "svc" + std::to_string(i) + "_" + today + ".log");
		for (int round : {1, 2})
			EXPECT_NE(text.find("|round " + std::to_string(round) + " of " + std::to_string(i) + "||"), std::string::npos) << i << ": " << text;
	}
	const std::string fresh = ReadText(run.writable.Path() + "fresh_" + today + ".log");
	EXPECT_NE(fresh.find("|first||"), std::string::npos) << fresh;
	EXPECT_NE(fresh.find("|second||"), std::string::npos) << fresh;
}

// A zip of 65,537 entries written by a script reads back with every entry,
// in the engine and in Python's reader.
TEST(KelmIoProgram, AZipOfMoreEntriesThanSixteenBitsCountReadsBackWhole)
{
	ScriptRun run;
	const int code = run.Run(R"LUA(
local zip = KelmIO.CreateZip("many.zip", "")
for i = 0, 65536 do zip:ZipAddData("f" .. i, "data " .. i) end
zip:close()
local result = KelmIO.SearchFiles("", "*", KelmIO.GetWritablePath() .. "many.zip", 0, 100000, 0)
if result:GetNumOfResult() ~= 65537 then return fail(10, "entries found: " .. result:GetNumOfResult()) end
KelmAsset.OpenArchive(KelmIO.GetWritablePath() .. "many.zip")
local last = KelmIO.open("f65536", "r")
if not last:IsValid() or last:GetText() ~= "data 65536" then return fail(11, "last entry") end
)LUA");
	ASSERT_EQ(code, 0) << run.Log().substr(0, 4000);
	const std::string names = ZipNames(run.writable.Path() + "many.zip");
	EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 65537);
}

// KelmMisc's conversions: bad UTF-8 and UTF-16 sequences are dropped with
// what broke them, and a code-page conversion that fails or needs more room
// than twice its input gives the input back.
TEST(KelmIoProgram, TextConversionsDropBadSequencesAndGiveFailedConversionsBack)
{
	ScriptRun run;
	const int code = run.Run(R"LUA(
local cases = {
    {KelmMisc.UTF8ToUTF16("\195A"), ""},
    {KelmMisc.UTF8ToUTF16("\195Az"), "z\0"},
    {KelmMisc.UTF8ToUTF16("a\237\160\128"), "a\0"},
    {KelmMisc.UTF16ToUTF8("\61\216A\0"), ""},
    {KelmMisc.UTF16ToUTF8("x\0\0\220"), "x"},
    {KelmMisc.UTF16ToUTF8("\61\216\0\222"), "\240\159\152\128"},
    {KelmMisc.EncodingConvert("utf-8", "utf-16le", "ab"), "a\0b\0"},
    {KelmMisc.EncodingConvert("utf-8", "utf-16le", "a\255b"), "a\255b"},
    {KelmMisc.EncodingConvert("utf-8", "utf-32le", string.rep("x", 100)), string.rep("x", 100)},
    {KelmMisc.EncodingConvert("no-such-code-page", "utf-8", "abc"), "abc"},
}
for i, c in ipairs(cases) do
    if c[1] ~= c[2] then return fail(10 + i, string.format("case %d gave %q", i, c[1])) end
end
)LUA");
	EXPECT_EQ(code, 0) << run.Log();
}

// The configuration file's name = value lines become dynamic fields of the
// engine settings, each holding its value text as a string.
TEST(KelmIoProgram, ConfigLinesBecomeStringFieldsOfTheEngineSettings)
{
	ScriptRun run;
	WriteText(run.app.Path() + "config/config.txt", "hp = 5\r\nflag = true\nspeed=float(1.5)\nname = \"hero\"  \nx == y\n= 7\n");
	const int code = run.Run(R"LUA(
local settings = KelmEngine.GetAttributeObject()
local expected = {hp = "5", flag = "true", speed = "float(1.5)", name = "\"hero\"  ", x = "= y"}
for name, text in pairs(expected) do
    local value = settings:GetDynamicField(name, "missing")
    if value ~= text then return fail(10, string.format("%s is %s %q", name, type(value), tostring(value))) end
end
)LUA");
	EXPECT_EQ(code, 0) << run.Log();
}

// Objects a script reaches answer the fixed class ids of their classes, and
// each class's attribute class carries its own name.
TEST(KelmCoreProgram, ReflectedObjectsAnswerTheirClassIds)
{
	ScriptRun run;
	const int code = run.Run(R"LUA(
KelmScene.EnableScene(true)
local hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
-- The scene owns what is attached to it; a character left unattached would outlive the engine.
KelmScene.Attach(hero)
local checks = {
    {"settings", KelmEngine.GetAttributeObject(), 12, "KelmEngineSettings"},
    {"scene", KelmEngine.GetAttributeObject():GetChild("Scene"), 9, "CSceneObject"},
    {"camera", KelmCamera.GetAttributeObject(), 17, "CAutoCamera"},
    {"character", hero, 3, "CBipedObject"},
    {"button", KelmUI.CreateUIObject("button", "b", "_lt", 0, 0, 10, 10):GetAttributeObject(), 27, "CGUIButton"},
    {"edit box", KelmUI.CreateUIObject("editbox", "e", "_lt", 0, 0, 10, 10):GetAttributeObject(), 30, "CGUIEditBox"},
}
for i, c in ipairs(checks) do
    local id, name = c[2]:GetField("ClassID", -1), c[2]:GetField("ClassName", "")
    if id ~= c[3] or name ~= c[4] then return fail(10 + i, string.format("%s answers %s %s", c[1], tostring(id), tostring(name))) end
end
)LUA");
	EXPECT_EQ(code, 0) << run.Log();
}
