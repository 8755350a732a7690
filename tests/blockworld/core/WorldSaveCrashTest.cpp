// kelm killed (SIGKILL) while it saves a world again and again, each save changing two regions:
// the next kelm that enters the world finds it wholly as one save left it (both regions from
// the same save, never older than the last one it saw) and no temporary file or journal of the
// killed saves left in the world's folder. Then a region file with one bit flipped is refused
// and kept under another name.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	// Entering: both regions load in sync mode, the save number each region's marker block holds
	// and the count of temporary files and journals in the save folder go to "check.txt" (written
	// whole); then, when saving, every frame makes a few saves, each writing the next number into
	// both regions.
	const char* const kCrashLoop = R"LUA(
frames = frames or 0
local w, saved
local folder = KelmIO.GetWritablePath() .. "worlds/crash/blockWorld.lastsave/"
local markers = {{1100, 5, 1100}, {1600, 5, 1100}}
local function mark(k)
    for _, m in ipairs(markers) do
        KelmBlockWorld.SetBlockId(w, m[1], m[2], m[3], 100)
        KelmBlockWorld.SetBlockData(w, m[1], m[2], m[3], k)
        -- a few blocks more, so the regions' files change in size from save to save
        KelmBlockWorld.SetBlockId(w, m[1] + k % 13, m[2] + 1 + k % 7, m[3] + k % 11, k % 2 == 0 and 100 or 0)
    end
end
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        KelmGlobal.SetGameLoopInterval(0.01)
        w = KelmBlockWorld.GetWorld(nil)
        KelmScene.EnableScene(true)
        KelmBlockWorld.GetBlockAttributeObject(w):SetField("UseAsyncLoadWorld", false)
        KelmBlockWorld.EnterWorld(w, "worlds/crash/")
        KelmBlockWorld.RegisterBlockTemplate(w, 100, 7)
        local values = {}
        for i, m in ipairs(markers) do
            KelmBlockWorld.LoadRegion(w, m[1], m[2], m[3])
            values[i] = KelmBlockWorld.GetBlockData(w, m[1], m[2], m[3])
        end
        local left = 0
        local found = KelmIO.SearchFiles(folder, "*.*", "", 0, 10000, 0)
        for i = 0, found:GetNumOfResult() - 1 do
            local name = found:GetItem(i)
            if name:match("%.tmp$") or name:match("journal") then left = left + 1 end
        end
        found:Release()
        local file = KelmIO.open("check.txt", "w")
        file:WriteString(string.format("%d %d %d\n", values[1], values[2], left))
        if not file:close() then KelmGlobal.Exit(3) end
        saved = math.max(values[1], values[2])
        if not SAVING then KelmGlobal.Exit(0) end
        return
    end
    for _ = 1, 4 do
        saved = saved + 1
        mark(saved)
        if not KelmBlockWorld.SaveBlockWorld(w, true) then KelmGlobal.Exit(4) end
    end
end)
)LUA";

	class WorldSaveCrash : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_world_crash_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		void WriteLoop(bool saving) { WriteFile(m_app / "script/main_loop.lua", std::string("SAVING = ") + (saving ? "true" : "false") + "\n" + kCrashLoop); }
		std::vector<std::string> Args() const { return { "servermode=true", "writablepath=" + m_writable.string() }; }
		fs::path Check() const { return m_writable / "check.txt"; }

		/** The two regions' save numbers and the leftovers the entering kelm saw. */
		struct Seen
		{
			long a = -1, b = -1, left = -1;
		};
		Seen ReadCheck() const
		{
			Seen seen;
			std::istringstream(ReadFile(Check())) >> seen.a >> seen.b >> seen.left;
			return seen;
		}

		fs::path m_dir, m_app, m_writable;
	};

	TEST_F(WorldSaveCrash, AWorldKilledMidSaveIsWhollyOneSaveAndKeepsNoTemporaryFiles)
	{
		WriteLoop(true);
		std::mt19937 random(static_cast<unsigned>(getpid()));
		const int rounds = 50;
		long last = 0;
		for (int round = 0; round <= rounds; ++round)
		{
			fs::remove(Check());
			KelmTest::ChildProcess kelm(KELM_PROGRAM, m_app.string(), Args());
			ASSERT_TRUE(kelm.Started());
			// the world is entered (and what the last kill left checked) before saving starts
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			while (!fs::exists(Check()) && kelm.Poll() < 0 && std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			ASSERT_TRUE(fs::exists(Check())) << "round " << round << ", kelm ended with " << kelm.Poll() << "\n" << ReadFile(m_writable / "log.txt");
			const Seen seen = ReadCheck();
			EXPECT_EQ(seen.a, seen.b) << "round " << round << ": the regions come from different saves";
			EXPECT_GE(seen.a, last) << "round " << round << ": older than a save already seen";
			EXPECT_EQ(seen.left, 0) << "round " << round << ": temporary files or a journal left in the world's folder";
			last = std::max(seen.a, seen.b);
			if (round == rounds)
				break;
			// the kill lands anywhere in the saves that follow
			std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(5000, 150000)(random)));
			ASSERT_LT(kelm.Poll(), 0) << "round " << round << ": kelm stopped saving\n" << ReadFile(m_writable / "log.txt");
			kill(kelm.Pid(), SIGKILL);
			EXPECT_EQ(kelm.WaitForExit(30), 128 + SIGKILL);
		}
		EXPECT_GT(last, 0) << "no save was ever finished";

		// a last entry that only checks, then leaves normally: the folder holds the world's files only
		WriteLoop(false);
		fs::remove(Check());
		ASSERT_EQ(0, RunProgram(m_app.string(), Args())) << ReadFile(m_writable / "log.txt");
		const Seen seen = ReadCheck();
		EXPECT_EQ(seen.a, seen.b);
		EXPECT_GE(seen.a, last);
		std::vector<std::string> extra;
		for (const auto& entry : fs::directory_iterator(m_writable / "worlds/crash/blockWorld.lastsave"))
		{
			const std::string name = entry.path().filename().string();
			if (name != "blockMaterial.xml" && name != "2_2.raw" && name != "3_2.raw")
				extra.push_back(name);
		}
		EXPECT_TRUE(extra.empty()) << extra.size() << " files besides the world's, the first " << (extra.empty() ? "" : extra[0]);

		// one bit flipped in the middle of a region file: the region is refused (its blocks
		// are not read as something else), the file kept under another name and the log says which
		const fs::path region = m_writable / "worlds/crash/blockWorld.lastsave/2_2.raw";
		std::string bytes = ReadFile(region);
		ASSERT_GT(bytes.size(), 40u);
		bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x10);
		WriteFile(region, bytes);
		fs::remove(Check());
		ASSERT_EQ(0, RunProgram(m_app.string(), Args())) << ReadFile(m_writable / "log.txt");
		const Seen damaged = ReadCheck();
		EXPECT_EQ(damaged.a, 0) << "the damaged region was read";
		EXPECT_EQ(damaged.b, seen.b);
		const std::string log = ReadFile(m_writable / "log.txt");
		EXPECT_NE(log.find("error: failed to load region file"), std::string::npos) << log;
		EXPECT_NE(log.find(" is kept as " + region.string() + ".damaged-1\n"), std::string::npos) << log;
		EXPECT_EQ(ReadFile(region.string() + ".damaged-1"), bytes);
	}
}
