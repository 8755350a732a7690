// kelm and a world folder it does not trust, or shares: links in the folder are never followed
// (not by the journal an entry finishes, the temporary files it removes, the region files it
// reads or the files a save writes), one process holds a world at a time, a temporary file is
// left over when its writer is gone even if its process id is in use again, and a damaged
// region file is kept whatever number of copies came before.
#include "tests/assets/AssetTestHelpers.h"
#include "tests/blockworld/core/WorldTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;
	using namespace WorldTestFiles;

	/** Runs the script's steps, one a frame (a frame every 10 ms), each until it returns true;
	* fails after 600 frames on one step. */
	const char* const kHelpers = R"LUA(
frames = frames or 0
local steps, step = {}, 1
function fail(code, text) log("world check failed: " .. text .. "\n"); KelmGlobal.Exit(code) end
function Steps(list) steps = list end
QEL.this(function()
    if frames == 0 then KelmGlobal.SetGameLoopInterval(0.01) end
    frames = frames + 1
    if frames > 600 then return fail(90, "step " .. step .. " never finished") end
    if steps[step] and steps[step](KelmBlockWorld.GetWorld(nil)) then step, frames = step + 1, 1 end
    if not steps[step] then KelmGlobal.Exit(0) end
end)
function Holds(w, x, y, z, id) return KelmBlockWorld.GetBlockId(w, x, y, z) == id end
function Place(w, x, y, z, id) KelmBlockWorld.SetBlockId(w, x, y, z, id); return Holds(w, x, y, z, id) end
function Writable(name) return KelmIO.GetWritablePath() .. name end
function Exists(name) return KelmIO.DoesFileExist(Writable(name), false) end
function Note(name, text)
    local file = KelmIO.open(name, "w")
    file:WriteString(text)
    if not file:close() then fail(3, "note " .. name) end
end
-- enters "worlds/w/" (regions loading on the main thread unless async), says whether it
-- did, and loads the region of block (x, y, z) with template id
function Enter(w, id, x, y, z, async)
    KelmScene.EnableScene(true)
    KelmBlockWorld.GetBlockAttributeObject(w):SetField("UseAsyncLoadWorld", async == true)
    local entered = KelmBlockWorld.EnterWorld(w, "worlds/w/")
    log("entered: " .. tostring(entered) .. ", in world: " .. tostring(KelmTerrain.IsInBlockWorld()) .. "\n")
    KelmBlockWorld.RegisterBlockTemplate(w, id, 7)
    KelmBlockWorld.LoadRegion(w, x, y, z)
    return true
end
-- the region of block (x, z) has loaded
function Loaded(x, z) return KelmTerrain.GetChunkColumnTimeStamp(x, z) >= 0 end
-- steps: what the block at (1024, 0, 1024) holds, then a block placed beside it; a save
function LookAndPlace(w)
    log("block behind the link: " .. KelmBlockWorld.GetBlockId(w, 1024, 0, 1024) .. "\n")
    return Place(w, 1030, 0, 1030, 1)
end
function SaveAndSay(w) log("saved: " .. tostring(KelmBlockWorld.SaveBlockWorld(w, true)) .. "\n") return true end
)LUA";

	/** the first child of a process (-1 when it has none) */
	long FirstChildOf(pid_t pid)
	{
		long child = -1;
		std::ifstream(("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children").c_str()) >> child;
		return child;
	}

	/** waits (bounded) until the process has ended: no such process, or only its exit status left */
	bool WaitUntilGone(long pid)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (pid > 0 && std::chrono::steady_clock::now() < deadline)
		{
			std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
			const size_t close = stat.rfind(')');
			if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0))
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return pid <= 0;
	}

	/** every entry below a folder (links as links, not followed) with its bytes or link target */
	std::map<std::string, std::string> Snapshot(const fs::path& folder)
	{
		std::map<std::string, std::string> entries;
		for (const auto& entry : fs::recursive_directory_iterator(folder))
		{
			const std::string name = fs::relative(entry.path(), folder).string();
			if (entry.is_symlink())
				entries[name] = "link to " + fs::read_symlink(entry.path()).string();
			else if (entry.is_regular_file())
				entries[name] = ReadFile(entry.path());
			else
				entries[name] = "folder";
		}
		return entries;
	}

	class WorldFolderProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_world_folder_" + std::to_string(getpid()));
			fs::remove_all(m_dir);
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			m_world = m_writable / "worlds/w";
			m_lastSave = m_world / "blockWorld.lastsave";
			m_outside = m_dir / "outside";
			fs::create_directories(m_world);
			fs::create_directories(m_outside);
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		void WriteLoop(const std::string& loop) { WriteFile(m_app / "script/main_loop.lua", kHelpers + loop); }
		std::vector<std::string> Args(const std::string& extra = std::string()) const
		{
			std::vector<std::string> args = { "servermode=true", "writablepath=" + m_writable.string() };
			if (!extra.empty())
				args.push_back(extra);
			return args;
		}
		/** Runs the main loop script in server mode; the exit code. */
		int Run(const std::string& loop)
		{
			WriteLoop(loop);
			return RunProgram(m_app.string(), Args());
		}
		std::string Log() const { return ReadFile(m_writable / "log.txt"); }
		bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

		/** waits (bounded) until the file is there or the child has ended */
		bool WaitFor(const fs::path& file, KelmTest::ChildProcess& child) const
		{
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while (!fs::exists(file) && child.Poll() < 0 && std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			return fs::exists(file);
		}

		fs::path m_dir, m_app, m_writable, m_world, m_lastSave, m_outside;
	};

	// A world folder from someone else whose save folder links to another folder holding a
	// whole journal and a temporary file of a writer long gone: entering finishes nothing there
	// and removes nothing, the region files behind the link are not read, and the save refuses
	// to write into it.
	TEST_F(WorldFolderProgram, ASaveFolderThatIsALinkIsNeitherFinishedNorEmptiedNorWrittenThrough)
	{
		const std::string dead = std::to_string(DeadPid());
		WriteFile(m_outside / "2_2.raw", OneBlockRegionFile());
		WriteFile(m_outside / ("2_2.raw." + dead + "-1.tmp"), "new bytes of a save");
		WriteFile(m_outside / ("3_2.raw." + dead + "-2.tmp"), "left by a writer long gone");
		WriteFile(m_outside / "save.journal", SaveJournal({ { "2_2.raw." + dead + "-1.tmp", "2_2.raw" } }));
		fs::create_directory_symlink(m_outside, m_lastSave);
		const auto before = Snapshot(m_outside);

		ASSERT_EQ(0, Run(R"LUA(
Steps({ function(w) return Enter(w, 1, 1024, 0, 1024) end, LookAndPlace, SaveAndSay })
)LUA")) << Log();
		EXPECT_EQ(before, Snapshot(m_outside)) << "the folder behind the link changed\n" << Log();
		EXPECT_TRUE(fs::is_symlink(m_lastSave));
		EXPECT_TRUE(Logged("entered: true, in world: true\n")) << Log();
		EXPECT_TRUE(Logged("block behind the link: 0\n")) << Log();
		EXPECT_TRUE(Logged("saved: false\n")) << Log();
		EXPECT_TRUE(Logged("warning: the world's save folder " + m_world.string() + "/blockWorld.lastsave is a link: it is not followed")) << Log();
		EXPECT_TRUE(Logged("error: the world's folder " + m_world.string() + "/blockWorld.lastsave is a link or lies under one: nothing is saved into it")) << Log();
	}

	// In sandbox mode a journal the script wrote itself cannot have the engine make a file the
	// next start would run: finishing it renames nothing onto a script's name, and the bytes
	// stay where the script put them.
	TEST_F(WorldFolderProgram, AJournalInSandboxModeMakesNoScriptFile)
	{
		const std::string dead = std::to_string(DeadPid());
		WriteFile(m_lastSave / ("evil.lua." + dead + "-1.tmp"), "log('planted code ran')");
		WriteFile(m_lastSave / ("2_2.raw." + dead + "-2.tmp"), OneBlockRegionFile());
		WriteFile(m_lastSave / "save.journal",
			SaveJournal({ { "evil.lua." + dead + "-1.tmp", "evil.lua" }, { "2_2.raw." + dead + "-2.tmp", "2_2.raw" } }));
		ASSERT_EQ(0, Run(R"LUA(
KelmEngine.GetAttributeObject():SetField('SandboxMode', true)
Steps({ function(w) return Enter(w, 1, 1024, 0, 1024) end })
)LUA")) << Log();
		EXPECT_FALSE(fs::exists(m_lastSave / "evil.lua")) << Log();
		EXPECT_TRUE(Logged("security alert: some one is telling the engine to write")) << Log();
	}

	// A region file that links to a file elsewhere: it is not read (the log says so), and the
	// save puts the region's own file in the link's place, leaving the other file as it was.
	// The same holds while another process swaps the link between a file inside the folder and
	// one outside it as the script saves again and again.
	TEST_F(WorldFolderProgram, ARegionFileThatIsALinkIsNotReadAndTheSaveReplacesTheLink)
	{
		const std::string outsideBytes = OneBlockRegionFile();
		WriteFile(m_outside / "region.raw", outsideBytes);
		fs::create_directories(m_lastSave);
		fs::create_symlink(m_outside / "region.raw", m_lastSave / "2_2.raw");
		ASSERT_EQ(0, Run(R"LUA(
Steps({
    -- loaded on a loader thread, as worlds are by default
    function(w) return Enter(w, 1, 1024, 0, 1024, true) end,
    function(w) return Loaded(1024, 1024) end,
    LookAndPlace,
    SaveAndSay,
})
)LUA")) << Log();
		EXPECT_EQ(outsideBytes, ReadFile(m_outside / "region.raw")) << Log();
		EXPECT_TRUE(Logged("block behind the link: 0\n")) << Log();
		EXPECT_TRUE(Logged("error: the world file " + m_lastSave.string() + "/2_2.raw is a link or lies under one: it is not read")) << Log();
		EXPECT_TRUE(Logged("saved: true\n")) << Log();
		EXPECT_FALSE(fs::is_symlink(m_lastSave / "2_2.raw"));
		ASSERT_TRUE(fs::is_regular_file(m_lastSave / "2_2.raw"));
		EXPECT_NE(outsideBytes, ReadFile(m_lastSave / "2_2.raw"));

		// another process swaps the link in and out while the script saves 40 times
		WriteFile(m_lastSave / "inside.raw", outsideBytes);
		WriteLoop(R"LUA(
local saves = 0
Steps({
    function(w) return Enter(w, 1, 1024, 0, 1024) end,
    function(w)
        saves = saves + 1
        KelmBlockWorld.SetBlockId(w, 1030 + saves % 7, 1, 1030, saves % 2 == 0 and 1 or 0)
        if not KelmBlockWorld.SaveBlockWorld(w, true) then return fail(4, "save " .. saves) end
        return saves == 40
    end,
})
)LUA");
		std::atomic<bool> swapping{ true };
		std::thread swapper([&] {
			for (unsigned n = 0; swapping; ++n)
			{
				const fs::path fresh = m_lastSave / ("swap.link" + std::to_string(n));
				std::error_code ec;
				fs::create_symlink(n % 2 == 0 ? m_outside / "region.raw" : m_lastSave / "inside.raw", fresh, ec);
				fs::rename(fresh, m_lastSave / "2_2.raw", ec);
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		});
		const int status = RunProgram(m_app.string(), Args());
		swapping = false;
		swapper.join();
		EXPECT_EQ(0, status) << Log();
		EXPECT_EQ(outsideBytes, ReadFile(m_outside / "region.raw")) << "a save wrote through the link\n" << Log();
	}

	// Two kelm processes on one world: while the first holds it, the second is told so and
	// touches nothing in its folder, not even what looks like a save cut short; the first's
	// saves all land; once the first has left the world the second enters it.
	TEST_F(WorldFolderProgram, ASecondProcessIsRefusedAWorldAnotherHoldsAndTouchesNothingOfIt)
	{
		fs::create_directories(m_lastSave);
		WriteLoop(R"LUA(
local role = KelmEngine.GetAppCommandLineByParam("role", "")
if role == "holder" then
    local saves = 0
    Steps({
        function(w)
            Enter(w, 100, 1100, 5, 1100)
            if not KelmTerrain.IsInBlockWorld() then return fail(2, "the holder did not enter") end
            Note("entered.txt", "entered")
            return true
        end,
        function(w)
            if Exists("leave.txt") then
                KelmBlockWorld.LeaveWorld(w)
                Note("left.txt", tostring(saves))
                return true
            end
            if Exists("save.txt") then
                saves = saves + 1
                KelmBlockWorld.SetBlockId(w, 1100, 5, 1100, 100)
                KelmBlockWorld.SetBlockData(w, 1100, 5, 1100, saves)
                if not KelmBlockWorld.SaveBlockWorld(w, true) then return fail(4, "save " .. saves) end
            end
            frames = 1
            return false
        end,
    })
else
    Steps({
        function(w)
            Enter(w, 100, 1100, 5, 1100)
            if KelmTerrain.IsInBlockWorld() then log("block data: " .. KelmBlockWorld.GetBlockData(w, 1100, 5, 1100) .. "\n") end
            return true
        end,
    })
end
)LUA");
		KelmTest::ChildProcess holder(KELM_PROGRAM, m_app.string(), Args("role=holder"));
		ASSERT_TRUE(WaitFor(m_writable / "entered.txt", holder)) << Log();

		// what a save of the holder cut short would leave: a whole journal and its file
		const std::string dead = std::to_string(DeadPid());
		WriteFile(m_lastSave / ("2_2.raw." + dead + "-1.tmp"), "new bytes of a save");
		WriteFile(m_lastSave / ("3_2.raw." + dead + "-2.tmp"), "left by a writer long gone");
		WriteFile(m_lastSave / "save.journal", SaveJournal({ { "2_2.raw." + dead + "-1.tmp", "2_2.raw" } }));
		const auto before = Snapshot(m_world);
		const auto second = [&](const std::string& logName) {
			const fs::path log = m_dir / logName;
			EXPECT_EQ(0, RunProgram(m_app.string(), Args("logfile=" + log.string()))) << ReadFile(log);
			return ReadFile(log);
		};
		std::string log = second("second.log");
		EXPECT_NE(std::string::npos, log.find("entered: false, in world: false\n")) << log;
		EXPECT_NE(std::string::npos, log.find("error: the world " + m_world.string() + "/ is in use by another process: it is not entered")) << log;
		EXPECT_EQ(before, Snapshot(m_world)) << "the second process changed the world's folder";

		// the holder saves again and again while the second tries once more
		for (const auto& entry : before)
			if (entry.first.find(".tmp") != std::string::npos || entry.first.find("journal") != std::string::npos)
				fs::remove(m_world / entry.first);
		WriteFile(m_writable / "save.txt", "");
		ASSERT_TRUE(WaitFor(m_lastSave / "2_2.raw", holder)) << Log();
		log = second("again.log");
		EXPECT_NE(std::string::npos, log.find("entered: false, in world: false\n")) << log;
		WriteFile(m_writable / "leave.txt", "");
		EXPECT_EQ(0, holder.WaitForExit(60)) << "a save of the holder failed\n" << Log();
		const std::string saves = ReadFile(m_writable / "left.txt");
		ASSERT_FALSE(saves.empty());

		// the world is free: entering it now finds the holder's last save
		log = second("after.log");
		EXPECT_NE(std::string::npos, log.find("entered: true, in world: true\n")) << log;
		EXPECT_NE(std::string::npos, log.find("block data: " + saves + "\n")) << log;
	}

	// Temporary files of unfinished saves are removed on entry when their writer is gone: also
	// when a process with the writer's id runs now but started after the file was written (the
	// id was used again), and when kelm runs as the first process of its own process-id space,
	// as in a container, where its id is always 1.
	TEST_F(WorldFolderProgram, TemporaryFilesOfWritersThatAreGoneAreRemovedAlsoWhenTheirIdIsInUseAgain)
	{
		const char* const kCheck = R"LUA(
Steps({
    function(w)
        Enter(w, 100, 1100, 5, 1100)
        local left = {}
        local found = KelmIO.SearchFiles(Writable("worlds/w/blockWorld.lastsave/"), "*.tmp", "", 0, 10000, 0)
        for i = 0, found:GetNumOfResult() - 1 do left[#left + 1] = found:GetItem(i) end
        found:Release()
        table.sort(left)
        log("left: " .. table.concat(left, " ") .. "\n")
        return true
    end,
})
)LUA";
		fs::create_directories(m_lastSave);
		const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
		// a process that runs now, started after the first file was written
		KelmTest::ChildProcess live("/bin/sleep", "", { "120" });
		ASSERT_TRUE(live.Started());
		const std::string pid = std::to_string(live.Pid()), dead = std::to_string(DeadPid());
		WriteFile(m_lastSave / ("2_2.raw." + pid + "-1.tmp"), "written before the process started");
		fs::last_write_time(m_lastSave / ("2_2.raw." + pid + "-1.tmp"), anHourAgo);
		WriteFile(m_lastSave / ("3_2.raw." + pid + "-2.tmp"), "written while the process runs");
		WriteFile(m_lastSave / ("4_2.raw." + dead + "-3.tmp"), "its writer is gone");
		ASSERT_EQ(0, Run(kCheck)) << Log();
		EXPECT_TRUE(Logged("left: 3_2.raw." + pid + "-2.tmp\n")) << Log();

		// kelm as process 1: a file process 1 wrote before it was killed is not its own
		const bool namespaces = KelmTest::RunToExit("/usr/bin/unshare", "", { "--pid", "--fork", "--mount-proc", "--kill-child=SIGKILL", "/bin/true" }) == 0;
		if (!namespaces)
			GTEST_SKIP() << "no process-id namespaces here: the rule is tested above with a process whose id is in use again";
		fs::remove(m_lastSave / ("3_2.raw." + pid + "-2.tmp"));
		const auto asFirstProcess = [&](const std::vector<std::string>& args) {
			std::vector<std::string> all = { "--pid", "--fork", "--mount-proc", "--kill-child=SIGKILL", KELM_PROGRAM };
			all.insert(all.end(), args.begin(), args.end());
			return all;
		};
		WriteFile(m_lastSave / "2_2.raw.1-5.tmp", "left by a process 1 that was killed");
		fs::last_write_time(m_lastSave / "2_2.raw.1-5.tmp", anHourAgo);
		WriteLoop(kCheck);
		ASSERT_EQ(0, KelmTest::RunToExit("/usr/bin/unshare", m_app.string(), asFirstProcess(Args()))) << Log();
		EXPECT_TRUE(Logged("left: \n")) << Log();

		// killed while it saves, again and again: each entry finds nothing left by the last
		WriteLoop(R"LUA(
local saves = 0
Steps({
    function(w)
        Enter(w, 100, 1100, 5, 1100)
        local left = 0
        local found = KelmIO.SearchFiles(Writable("worlds/w/blockWorld.lastsave/"), "*.tmp", "", 0, 10000, 0)
        left = found:GetNumOfResult()
        found:Release()
        Note("check.txt", tostring(left))
        return true
    end,
    function(w)
        for _ = 1, 4 do
            saves = saves + 1
            KelmBlockWorld.SetBlockId(w, 1100 + saves % 13, 5 + saves % 7, 1100, saves % 2 == 0 and 100 or 0)
            if not KelmBlockWorld.SaveBlockWorld(w, true) then return fail(4, "save " .. saves) end
        end
        frames = 1
        return false
    end,
})
)LUA");
		std::mt19937 random(static_cast<unsigned>(getpid()));
		for (int round = 0; round < 8; ++round)
		{
			fs::remove(m_writable / "check.txt");
			KelmTest::ChildProcess kelm("/usr/bin/unshare", m_app.string(), asFirstProcess(Args()));
			ASSERT_TRUE(WaitFor(m_writable / "check.txt", kelm)) << "round " << round << "\n" << Log();
			EXPECT_EQ("0", ReadFile(m_writable / "check.txt")) << "round " << round << ": temporary files of the killed process 1 were left";
			std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(5000, 100000)(random)));
			ASSERT_LT(kelm.Poll(), 0) << "round " << round << ": kelm stopped saving\n" << Log();
			// kelm is the child of unshare, which takes it along when it is killed; the next
			// round starts once kelm is gone (and the world it held with it)
			const long first = FirstChildOf(kelm.Pid());
			ASSERT_GT(first, 0) << "round " << round << ": unshare has no child to wait for\n" << Log();
			kill(kelm.Pid(), SIGKILL);
			kelm.WaitForExit(30);
			ASSERT_TRUE(WaitUntilGone(first)) << "round " << round;
		}
		WriteLoop(kCheck);
		ASSERT_EQ(0, KelmTest::RunToExit("/usr/bin/unshare", m_app.string(), asFirstProcess(Args()))) << Log();
		EXPECT_TRUE(Logged("left: \n")) << Log();
	}

	// A damaged region file when a thousand damaged copies of it are kept already: it is kept
	// as copy 1001, every earlier copy stays as it was, and the save writes the region anew.
	TEST_F(WorldFolderProgram, ADamagedRegionFileIsKeptHoweverManyCopiesCameBefore)
	{
		fs::create_directories(m_lastSave);
		const std::string damaged = std::string("dolb\x00\x01\xff\xff\xff\xff\x00\x00\x00\x00", 14) + "damaged region";
		WriteFile(m_lastSave / "2_2.raw", damaged);
		for (int n = 1; n <= 1000; ++n)
			WriteFile(m_lastSave / ("2_2.raw.damaged-" + std::to_string(n)), "copy " + std::to_string(n));
		ASSERT_EQ(0, Run(R"LUA(
Steps({
    function(w) return Enter(w, 100, 1100, 5, 1100) end,
    function(w) return Place(w, 1100, 5, 1100, 100) end,
    SaveAndSay,
})
)LUA")) << Log();
		EXPECT_TRUE(Logged("saved: true\n")) << Log();
		const std::string copy = (m_lastSave / "2_2.raw.damaged-1001").string();
		EXPECT_TRUE(Logged("error: the damaged region file worlds/w/blockWorld.lastsave/2_2.raw is kept as " + copy + "\n")) << Log();
		EXPECT_EQ(damaged, ReadFile(copy));
		int changed = 0;
		for (int n = 1; n <= 1000; ++n)
			changed += ReadFile(m_lastSave / ("2_2.raw.damaged-" + std::to_string(n))) != "copy " + std::to_string(n) ? 1 : 0;
		EXPECT_EQ(0, changed) << "earlier copies were replaced";
		EXPECT_NE(damaged, ReadFile(m_lastSave / "2_2.raw"));
		EXPECT_FALSE(fs::exists(m_lastSave / "2_2.raw.damaged-1002"));
	}
}
