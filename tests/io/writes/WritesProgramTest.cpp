// kelm itself writes files under a size limit and into read-only folders: every
// writer a script reaches (worlds, terrain tiles, zips, copies, script files, GUI
// layouts, model exports, screenshots, moves to another file system) keeps the
// previous file byte for byte, answers false, logs one error line and leaves no
// temporary file; with room
// again the same save lands. A world named with back slashes saves and loads,
// and a terrain tile keeps the plain mesh objects placed on it.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A file cannot grow past this size. Most second versions below are a little larger, so
// only the bytes still buffered when the file is closed fail; logs go to standard output.
constexpr rlim_t kFileSizeLimit = 4096;

std::string ReadBytes(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << text;
}

class TempFolder
{
public:
	TempFolder()
	{
		std::string tmpl = (fs::temp_directory_path() / "kelm_writes_XXXXXX").string();
		m_path = ::mkdtemp(tmpl.data());
	}
	~TempFolder()
	{
		std::error_code ec;
		fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
		fs::remove_all(m_path, ec);
	}
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;
	const fs::path& Path() const { return m_path; }

private:
	fs::path m_path;
};

/** In the child: the folder becomes read-only for this process alone (a private
 * mount namespace with a read-only bind of the folder onto itself). */
bool MakeFolderReadOnly(const std::string& folder)
{
	return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
		&& ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0
		&& ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

/** Whether this machine lets a child process see a folder read-only (needs the
 * right to make a mount namespace). */
bool ReadOnlyFoldersWork()
{
	static const bool s_works = [] {
		TempFolder folder;
		const std::string path = folder.Path().string();
		const pid_t pid = ::fork();
		if (pid == 0)
		{
			if (!MakeFolderReadOnly(path))
				::_exit(1);
			const int fd = ::open((path + "/probe").c_str(), O_WRONLY | O_CREAT, 0644);
			::_exit(fd < 0 && errno == EROFS ? 0 : 1);
		}
		int status = 0;
		return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}();
	return s_works;
}

/** What a save runs into: nothing, a file size limit, or a read-only folder. */
enum class Obstacle
{
	None,
	SizeLimit,
	ReadOnlyFolder,
};

struct KelmRun
{
	int status = -1;
	std::string output; ///< standard output and error: every log line
};

/** An application whose game loop runs a writer's script once in a coroutine (so
 * it may wait frames); the script sees `version` and calls Saved with the answer
 * of its save call. */
class WriterApp
{
public:
	KelmRun Run(const std::string& script, int version, bool window, Obstacle obstacle = Obstacle::None, const fs::path& readOnly = {})
	{
		WriteText(app.Path() / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteText(app.Path() / "script/main_loop.lua", "version = " + std::to_string(version) + R"LUA(
KelmGlobal.SetGameLoopInterval(0.01)
local function Saved(answer) log("saved: " .. tostring(answer) .. "\n") end
local function Wait(done)
    for _ = 1, 1000 do
        if done() then return end
        coroutine.yield()
    end
    error("waited a thousand frames")
end
local save = coroutine.create(function()
)LUA" + script + R"LUA(
end)
QEL.this(function()
    local ok, problem = coroutine.resume(save)
    if not ok then
        log("writer script failed: " .. tostring(problem) .. "\n")
        KelmGlobal.Exit(3)
    elseif coroutine.status(save) == "dead" then
        KelmGlobal.Exit(0)
    end
end)
)LUA");
		std::vector<std::string> args = {"writablepath=" + writable.Path().string(), "logfile=/dev/null"};
		KelmTest::ChildProcess::Environment env;
		if (window)
			env.push_back({"SDL_VIDEODRIVER", "offscreen"});
		else
			args.push_back("servermode=true");
		int out[2];
		if (::pipe2(out, O_CLOEXEC) != 0)
			return {};
		const std::string readOnlyFolder = readOnly.string();
		KelmRun run;
		{
			KelmTest::ChildProcess child(KELM_PROGRAM, app.Path().string(), args, env, {}, [&] {
				::dup2(out[1], 1);
				::dup2(out[1], 2);
				if (obstacle == Obstacle::SizeLimit)
				{
					// a write past the limit fails with EFBIG instead of ending the process
					::signal(SIGXFSZ, SIG_IGN);
					const rlimit limit{kFileSizeLimit, kFileSizeLimit};
					::setrlimit(RLIMIT_FSIZE, &limit);
				}
				if (obstacle == Obstacle::ReadOnlyFolder && ReadOnlyFoldersWork() && !MakeFolderReadOnly(readOnlyFolder))
					::_exit(125);
			});
			::close(out[1]);
			std::thread reader([&] {
				char buffer[4096];
				ssize_t n;
				while ((n = ::read(out[0], buffer, sizeof(buffer))) > 0)
					run.output.append(buffer, static_cast<size_t>(n));
			});
			run.status = child.WaitForExit(180.0);
			reader.join();
		}
		::close(out[0]);
		return run;
	}

	TempFolder app;
	TempFolder writable;
};

/** The lines that begin "error:" before the save's answer. */
std::multiset<std::string> ErrorLinesBeforeTheAnswer(const std::string& output)
{
	std::multiset<std::string> lines;
	std::istringstream in(output.substr(0, output.find("saved: ")));
	for (std::string line; std::getline(in, line);)
		if (line.rfind("error:", 0) == 0)
			lines.insert(line);
	return lines;
}

/** What the save logged as errors beyond what the same save logs when it works. */
std::vector<std::string> NewErrorLines(const KelmRun& failed, const KelmRun& working)
{
	std::multiset<std::string> extra = ErrorLinesBeforeTheAnswer(failed.output);
	for (const std::string& line : ErrorLinesBeforeTheAnswer(working.output))
	{
		auto it = extra.find(line);
		if (it != extra.end())
			extra.erase(it);
	}
	return std::vector<std::string>(extra.begin(), extra.end());
}

/** Every file below the folder, relative to it. */
std::set<std::string> FilesBelow(const fs::path& folder)
{
	std::set<std::string> files;
	for (const auto& entry : fs::recursive_directory_iterator(folder))
		if (entry.is_regular_file())
			files.insert(fs::relative(entry.path(), folder).string());
	return files;
}

ino_t InodeOf(const fs::path& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

/** One writer: the file it writes (relative to the writable folder) and the script
 * that writes it; version 1 writes the file the failing save must keep, version 2
 * a file larger than the limit. */
struct Writer
{
	const char* name;
	const char* target;
	bool window;  ///< needs a rendering window (offscreen)
	bool answers; ///< the script's call gives an answer (a field setter does not)
	const char* script;
};

// The scripts below share these pieces.
#define KELM_ENTER_WORLD(folder) \
	"KelmScene.EnableScene(true)\n" \
	"local w = KelmBlockWorld.GetWorld(nil)\n" \
	"KelmBlockWorld.EnterWorld(w, \"" folder "\")\n" \
	"KelmBlockWorld.RegisterBlockTemplate(w, 100, 7)\n" \
	"KelmBlockWorld.LoadRegion(w, 1100, 5, 1100)\n" \
	"Wait(function() KelmBlockWorld.SetBlockId(w, 1100, 5, 1100, 100) return KelmBlockWorld.GetBlockId(w, 1100, 5, 1100) == 100 end)\n"
#define KELM_TERRAIN_WORLD \
	"local config = \"worlds/e/worldconfig.txt\"\n" \
	"if not KelmIO.DoesFileExist(config, false) then config = KelmWorld.NewEmptyWorld(\"worlds/e\", 64, 2) end\n" \
	"KelmScene.CreateWorld(\"e\", 128, config)\n" \
	"KelmTerrain.GetElevation(20, 20)\n"
#define KELM_BMAX_SOURCES \
	"local b = KelmBlockWorld.GetWorld(nil)\n" \
	"KelmBlockWorld.RegisterBlockTemplate(b, 10, {attFlag = 0x45})\n" \
	"if version == 1 then\n" \
	"    local rows = {}\n" \
	"    for x = 0, 4, 2 do rows[#rows + 1] = string.format('{%d,0,0,10}', x) end\n" \
	"    for _, model in ipairs({{'one.bmax', '{{0,0,0,10}}'}, {'many.bmax', '{' .. table.concat(rows, ',') .. '}'}}) do\n" \
	"        local f = KelmIO.open(model[1], 'w')\n" \
	"        f:WriteString('<ke:blocktemplate><ke:blocks>' .. model[2] .. '</ke:blocks></ke:blocktemplate>')\n" \
	"        f:close()\n" \
	"    end\n" \
	"end\n" \
	"local source = version == 1 and 'one.bmax' or 'many.bmax'\n"

const Writer kWriters[] = {
	{"RegionFile", "worlds/island/blockWorld.lastsave/2_2.raw", false, true,
		KELM_ENTER_WORLD("worlds/island/") R"LUA(
if version == 2 then
    math.randomseed(7)
    for i = 0, 1499 do
        local x, z = 1024 + i % 100, 1024 + math.floor(i / 100)
        KelmBlockWorld.SetBlockId(w, x, 6, z, 100)
        KelmBlockWorld.SetBlockData(w, x, 6, z, math.random(1, 65535))
    end
end
Saved(KelmBlockWorld.SaveBlockWorld(w, true))
)LUA"},
	{"BlockMaterialFile", "worlds/painted/blockWorld.lastsave/blockMaterial.xml", false, true,
		KELM_ENTER_WORLD("worlds/painted/") R"LUA(
for id = 1, version == 1 and 1 or 20 do KelmAsset.CreateGetBlockMaterial(id):GetParamBlock():SetFloat("Opacity", 0.5) end
Saved(KelmBlockWorld.SaveBlockWorld(w, true))
)LUA"},
	{"TerrainHeightMap", "worlds/e/elev/0_0.raw", false, true,
		KELM_TERRAIN_WORLD R"LUA(
KelmTerrain.SetVertexElevation(32, 32, version)
Saved(KelmTerrain.SaveTerrain(true, true))
)LUA"},
	{"TerrainMask", "worlds/e/config/0_0.mask", false, true,
		KELM_TERRAIN_WORLD R"LUA(
math.randomseed(version)
for i = 1, version == 1 and 1 or 40 do
    KelmTerrain.Paint("Texture/t" .. i % 4 .. ".png", 1.5, math.random(), 1, false, 4 + math.random() * 56, 4 + math.random() * 56)
end
Saved(KelmTerrain.SaveTerrain(true, true))
)LUA"},
	{"TerrainObjects", "worlds/e/script/0_0.onload.lua", false, true,
		KELM_TERRAIN_WORLD R"LUA(
local mesh = KelmAsset.LoadStaticMesh("", "model/tri.x")
for i = 1, version == 1 and 1 or 35 do
    local object = KelmScene.CreateMeshObject("g_mesh" .. version .. "_" .. i, mesh, 1, 1, 1, 0, true, "1,0,0,0,1,0,0,0,1,0,0,0")
    object:SetPosition(i % 60 + 1, 0, version * 10)
    KelmScene.Attach(object)
end
KelmTerrain.SetContentModified(20, 20, true)
Saved(KelmTerrain.SaveTerrain(true, true))
)LUA"},
	{"Zip", "packed.zip", false, true, R"LUA(
local zip = KelmIO.CreateZip("packed.zip", "")
zip:ZipAddData("data.png", string.rep(tostring(version), version == 1 and 10 or 5000))
Saved(zip:close() == 0)
)LUA"},
	{"CopyFile", "copies/dest.txt", false, true, R"LUA(
if version == 1 then
    for name, size in pairs({["small.txt"] = 22, ["large.txt"] = 6000}) do
        local f = KelmIO.open(name, "w")
        f:WriteString(string.rep(name:sub(1, 1), size))
        f:close()
    end
end
Saved(KelmIO.CopyFile(version == 1 and "small.txt" or "large.txt", "copies/dest.txt", true))
)LUA"},
	{"ScriptFile", "notes.txt", false, true, R"LUA(
local f = KelmIO.open("notes.txt", "w")
for _ = 1, version == 1 and 1 or 800 do f:WriteString("note " .. version .. "\n") end
Saved(f:close())
)LUA"},
	{"GuiLayout", "layout.lua", false, true, R"LUA(
for i = 1, version == 1 and 1 or 60 do
    KelmUI.CreateUIObject("button", "button_" .. version .. "_" .. i, "_lt", i, i, 10, 10):AttachToRoot()
end
Saved(KelmUI.SaveLayout("layout.lua"))
)LUA"},
	{"BlocksGltf", "blocks.gltf", false, true, R"LUA(
KelmBlockWorld.RegisterBlockTemplate(KelmBlockWorld.GetWorld(nil), 300, {attFlag = 0x45})
local blocks = {}
for i = 0, version == 1 and 0 or 1 do blocks[#blocks + 1] = string.format("{%d,%d,0,300,0}", i % 20 * 2, math.floor(i / 20) * 2) end
Saved(KelmScene.BlocksExportTo_glTF("{" .. table.concat(blocks, ",") .. "}", "blocks.gltf"))
)LUA"},
	{"Stl", "model.stl", false, true, KELM_BMAX_SOURCES R"LUA(
Saved(KelmScene.BmaxExportToSTL(source, "model.stl", false))
)LUA"},
	{"KelmX", "model.x", false, false, KELM_BMAX_SOURCES R"LUA(
local model = KelmAsset.LoadKelmX(source, KelmIO.GetWritablePath() .. source)
model:LoadAsset()
Wait(function() return model:IsLoaded() end)
model:GetAttributeObject():GetChildAt(0, 0):SetField("SaveToDisk", "model.x")
Saved(nil)
)LUA"},
	{"Screenshot", "shot.jpg", true, true, R"LUA(
for _ = 1, 3 do coroutine.yield() end
Saved(KelmMovie.TakeScreenShot("shot.jpg"))
)LUA"},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class FailedWrite : public ::testing::TestWithParam<std::tuple<Writer, Obstacle>>
{
};

// The same save three times: it lands, it runs into the obstacle (and keeps what
// landed), and it lands again once the obstacle is gone.
TEST_P(FailedWrite, KeepsThePreviousFileAndSaysSo)
{
	const Writer& writer = std::get<0>(GetParam());
	const Obstacle obstacle = std::get<1>(GetParam());
	WriterApp app;
	WriteText(app.app.Path() / "model/tri.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
	const fs::path target = app.writable.Path() / writer.target;
	const fs::path folder = target.parent_path();
	if (obstacle == Obstacle::ReadOnlyFolder && !ReadOnlyFoldersWork())
	{
		if (::geteuid() == 0)
			GTEST_SKIP() << "no mount namespace for a read-only folder here, and permission bits do not stop root";
	}

	const KelmRun first = app.Run(writer.script, 1, writer.window);
	ASSERT_EQ(first.status, 0) << first.output;
	if (writer.answers)
	{
		ASSERT_NE(first.output.find("saved: true"), std::string::npos) << first.output;
	}
	ASSERT_TRUE(fs::exists(target)) << first.output;
	const std::string kept = ReadBytes(target);
	const ino_t keptInode = InodeOf(target);
	const std::set<std::string> files = FilesBelow(app.writable.Path());

	// without a mount namespace the folder's write bits stand in (they stop users other than root)
	const bool bits = obstacle == Obstacle::ReadOnlyFolder && !ReadOnlyFoldersWork();
	if (bits)
		fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
	const KelmRun failed = app.Run(writer.script, 2, writer.window, obstacle, folder);
	if (bits)
		fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
	ASSERT_EQ(failed.status, 0) << failed.output;
	const std::string afterFailure = ReadBytes(target);
	const ino_t inodeAfterFailure = InodeOf(target);
	const std::set<std::string> filesAfterFailure = FilesBelow(app.writable.Path());
	const KelmRun landed = app.Run(writer.script, 2, writer.window);
	ASSERT_EQ(landed.status, 0) << landed.output;

	// while the obstacle stood: the old bytes, a false answer, one error line naming the
	// file and the reason, no temporary file
	EXPECT_TRUE(afterFailure == kept && inodeAfterFailure == keptInode) << "the previous file changed";
	if (writer.answers)
	{
		EXPECT_NE(failed.output.find("saved: false"), std::string::npos) << failed.output;
	}
	const std::vector<std::string> errors = NewErrorLines(failed, landed);
	ASSERT_EQ(errors.size(), 1u) << failed.output;
	// in a read-only folder the first file the save writes there fails
	EXPECT_NE(errors[0].find((obstacle == Obstacle::SizeLimit ? target : folder).string()), std::string::npos) << errors[0];
	const char* reason = obstacle == Obstacle::SizeLimit ? "File too large" : bits ? "Permission denied" : "Read-only file system";
	EXPECT_NE(errors[0].find(reason), std::string::npos) << errors[0];
	EXPECT_EQ(files, filesAfterFailure) << "a file was added or left behind";

	// without the obstacle the same save replaces the file
	if (writer.answers)
	{
		EXPECT_NE(landed.output.find("saved: true"), std::string::npos) << landed.output;
	}
	EXPECT_NE(InodeOf(target), keptInode);
	EXPECT_GT(fs::file_size(target), kFileSizeLimit);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Writer, Obstacle>>& info)
{
	return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Obstacle::SizeLimit ? "UnderASizeLimit" : "InAReadOnlyFolder");
}

const Writer& WriterNamed(const std::string& name)
{
	return *std::find_if(std::begin(kWriters), std::end(kWriters), [&](const Writer& w) { return name == w.name; });
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FailedWrite, ::testing::Combine(::testing::ValuesIn(kWriters), ::testing::Values(Obstacle::SizeLimit)), CaseName);
// World saves and copies also meet a folder they may not write into.
INSTANTIATE_TEST_SUITE_P(WorldsAndCopies, FailedWrite,
	::testing::Combine(::testing::Values(WriterNamed("RegionFile"), WriterNamed("CopyFile")), ::testing::Values(Obstacle::ReadOnlyFolder)), CaseName);

// Where a file stands in the place of the folder a save needs, the save fails at
// once: one error line names the file, nothing is made.
TEST(BlockedFolders, AFileWhereTheFolderBelongsStopsTheSave)
{
	struct Case
	{
		const char* name;
		const char* blocker; ///< the file in the folder's place, relative to the writable folder
		const char* script;
	};
	const Case cases[] = {
		{"world", "worlds/blocked/blockWorld.lastsave", KELM_ENTER_WORLD("worlds/blocked/") "Saved(KelmBlockWorld.SaveBlockWorld(w, true))\n"},
		{"copy", "blocker", R"LUA(
local f = KelmIO.open("source.txt", "w")
f:WriteString("source")
f:close()
Saved(KelmIO.CopyFile("source.txt", "blocker/dest.txt", true))
)LUA"},
	};
	for (const Case& c : cases)
	{
		WriterApp app;
		WriteText(app.writable.Path() / c.blocker, "a file, not a folder");
		const KelmRun run = app.Run(c.script, 1, false);
		ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
		EXPECT_NE(run.output.find("saved: false"), std::string::npos) << c.name << "\n" << run.output;
		const std::multiset<std::string> errors = ErrorLinesBeforeTheAnswer(run.output);
		ASSERT_EQ(errors.size(), 1u) << c.name << "\n" << run.output;
		EXPECT_NE(errors.begin()->find((app.writable.Path() / c.blocker).string() + "/"), std::string::npos) << *errors.begin();
		EXPECT_NE(errors.begin()->find("Not a directory"), std::string::npos) << *errors.begin();
		EXPECT_EQ(ReadBytes(app.writable.Path() / c.blocker), "a file, not a folder") << c.name;
		for (const std::string& file : FilesBelow(app.writable.Path()))
			EXPECT_EQ(file.find(".tmp"), std::string::npos) << c.name << ": " << file;
	}
}

// A move to another file system is a copy and a removal: under a size limit the copy
// fails, the destination keeps its bytes and the source stays where it was; with room
// again the same move lands.
TEST(Moves, AcrossFileSystemsKeepTheDestinationWhenTheCopyFails)
{
	WriterApp app;
	struct stat shm, writable;
	if (::stat("/dev/shm", &shm) != 0 || ::stat(app.writable.Path().c_str(), &writable) != 0 || shm.st_dev == writable.st_dev)
		GTEST_SKIP() << "no second file system at /dev/shm";
	char folder[] = "/dev/shm/kelm_move_XXXXXX";
	ASSERT_NE(::mkdtemp(folder), nullptr);
	const std::unique_ptr<char, void (*)(char*)> removed(folder, [](char* path) {
		std::error_code ec;
		fs::remove_all(path, ec);
	});
	const fs::path source = fs::path(folder) / "large.txt";
	const fs::path dest = app.writable.Path() / "moved/dest.txt";
	const std::string bytes(6000, 'm');
	WriteText(source, bytes);
	WriteText(dest, "the previous destination");
	const std::string script = "Saved(KelmIO.MoveFile('" + source.string() + "', 'moved/dest.txt'))\n";

	const KelmRun failed = app.Run(script, 2, false, Obstacle::SizeLimit);
	ASSERT_EQ(failed.status, 0) << failed.output;
	EXPECT_NE(failed.output.find("saved: false"), std::string::npos) << failed.output;
	EXPECT_EQ(ReadBytes(dest), "the previous destination");
	EXPECT_EQ(ReadBytes(source), bytes);
	EXPECT_EQ(FilesBelow(app.writable.Path()), std::set<std::string>{"moved/dest.txt"});

	const KelmRun landed = app.Run(script, 2, false);
	ASSERT_EQ(landed.status, 0) << landed.output;
	EXPECT_NE(landed.output.find("saved: true"), std::string::npos) << landed.output;
	const std::vector<std::string> errors = NewErrorLines(failed, landed);
	ASSERT_EQ(errors.size(), 1u) << failed.output;
	EXPECT_NE(errors[0].find(dest.string()), std::string::npos) << errors[0];
	EXPECT_NE(errors[0].find("File too large"), std::string::npos) << errors[0];
	EXPECT_EQ(ReadBytes(dest), bytes);
	EXPECT_FALSE(fs::exists(source));
}

// A world folder written with back slashes is the same folder as with slashes: its
// files save there whole, and the next run loads them.
TEST(WorldFolders, ANameWithBackSlashesSavesAndLoads)
{
	WriterApp app;
	const KelmRun saved = app.Run(R"LUA(
KelmScene.EnableScene(true)
local w = KelmBlockWorld.GetWorld(nil)
KelmBlockWorld.EnterWorld(w, "worlds\\p3\\")
KelmBlockWorld.RegisterBlockTemplate(w, 100, 7)
KelmBlockWorld.LoadRegion(w, 1100, 5, 1100)
Wait(function() KelmBlockWorld.SetBlockId(w, 1100, 5, 1100, 100) return KelmBlockWorld.GetBlockId(w, 1100, 5, 1100) == 100 end)
Saved(KelmBlockWorld.SaveBlockWorld(w, true))
)LUA", 1, false);
	ASSERT_EQ(saved.status, 0) << saved.output;
	EXPECT_NE(saved.output.find("saved: true"), std::string::npos) << saved.output;
	EXPECT_TRUE(ErrorLinesBeforeTheAnswer(saved.output).empty()) << saved.output;
	const std::set<std::string> expected = {"worlds/p3/blockWorld.lastsave/2_2.raw", "worlds/p3/blockWorld.lastsave/blockMaterial.xml"};
	EXPECT_EQ(FilesBelow(app.writable.Path()), expected);

	const KelmRun loaded = app.Run(R"LUA(
KelmScene.EnableScene(true)
local w = KelmBlockWorld.GetWorld(nil)
KelmBlockWorld.EnterWorld(w, "worlds\\p3\\")
KelmBlockWorld.RegisterBlockTemplate(w, 100, 7)
KelmBlockWorld.LoadRegion(w, 1100, 5, 1100)
Wait(function() return KelmBlockWorld.GetBlockId(w, 1100, 5, 1100) == 100 end)
Saved(true)
)LUA", 2, false);
	ASSERT_EQ(loaded.status, 0) << loaded.output;
	EXPECT_NE(loaded.output.find("saved: true"), std::string::npos) << loaded.output;
}

// A tile saves the mesh objects standing on it, plain ones as well as those with
// physics, and a fresh kelm that loads the tile has them back where they were.
TEST(TerrainTiles, KeepThePlainMeshObjectsPlacedOnThem)
{
	WriterApp app;
	WriteText(app.app.Path() / "model/tri.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n");
	const KelmRun saved = app.Run(KELM_TERRAIN_WORLD R"LUA(
local mesh = KelmAsset.LoadStaticMesh("", "model/tri.x")
local plain = KelmScene.CreateMeshObject("g_plain", mesh, 1, 2, 1, 0, true, "2,0,0,0,2,0,0,0,2,0,0,0")
plain:SetPosition(20, 1, 20)
plain:SetFacing(0.5)
KelmScene.Attach(plain)
local physics = KelmScene.CreateMeshPhysicsObject("g_physics", mesh, 1, 1, 1, false, "1,0,0,0,1,0,0,0,1,0,0,0")
physics:SetPosition(22, 1, 22)
KelmScene.Attach(physics)
KelmTerrain.SetContentModified(20, 20, true)
Saved(KelmTerrain.SaveTerrain(true, true))
)LUA", 1, false);
	ASSERT_EQ(saved.status, 0) << saved.output;
	EXPECT_NE(saved.output.find("saved: true"), std::string::npos) << saved.output;

	const KelmRun loaded = app.Run(KELM_TERRAIN_WORLD R"LUA(
for _, name in ipairs({"g_plain", "g_physics"}) do
    local object = KelmScene.GetObject(name)
    if object:IsValid() then
        local x, y, z = object:GetPosition()
        log(string.format("%s at %g %g %g facing %g\n", name, x, y, z, object:GetFacing()))
    end
end
Saved(true)
)LUA", 2, false);
	ASSERT_EQ(loaded.status, 0) << loaded.output;
	for (const char* line : {"g_plain at 20 1 20 facing 0.5\n", "g_physics at 22 1 22 facing 0\n"})
		EXPECT_NE(loaded.output.find(line), std::string::npos) << line << loaded.output;
}
} // namespace
