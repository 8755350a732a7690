// What entering a world does with what a save cut short left in its save folder: a whole
// journal is finished, one that is not whole (cut, damaged, or naming files outside its
// folder) is discarded, and temporary files are removed when their writer no longer runs.
// The journals are written here from the format its header comment gives.
#include "blockworld/core/BlockWorldSave.h"
#include "io/FolderHandle.h"
#include "tests/blockworld/core/WorldTestFiles.h"
#include "tests/qel/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

using namespace KelmEngine;
using namespace WorldTestFiles;
namespace fs = std::filesystem;

namespace
{
	std::string Read(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

	TEST(WorldSaveJournal, EnteringFinishesAWholeJournalAndDiscardsAnyOther)
	{
		const fs::path root = fs::temp_directory_path() / ("kelm_journal_" + std::to_string(getpid()));
		const fs::path folder = root / "blockWorld.lastsave";
		const std::string dead = std::to_string(DeadPid()), live = std::to_string(getppid());
		const std::string tempA = "a.raw." + dead + "-1.tmp", tempB = "b.raw." + dead + "-2.tmp";
		struct Case
		{
			const char* name;
			std::string journal;             // empty: none
			std::vector<std::string> temps;  // temporary files present (each holds "new")
			const char* a;                   // a.raw afterwards
			const char* b;                   // b.raw afterwards
			std::vector<std::string> remain; // files of the folder besides a.raw and b.raw afterwards
			const char* logged;
		};
		const std::string whole = SaveJournal({ { tempA, "a.raw" }, { tempB, "b.raw" } });
		const Case cases[] = {
			{ "a whole journal, nothing moved yet", whole, { tempA, tempB }, "new", "new", {}, "world save: finished the interrupted save" },
			{ "a whole journal, the first file moved", whole, { tempB }, "old", "new", {}, "(1 of 2 files were still to be moved)" },
			{ "a journal with another check value", SaveJournal({ { tempA, "a.raw" }, { tempB, "b.raw" } }, "00000000"), { tempA, tempB }, "old", "old", {}, "is not whole and is discarded" },
			{ "a journal cut before its end line", whole.substr(0, whole.rfind("end ")), { tempA, tempB }, "old", "old", {}, "is not whole and is discarded" },
			{ "a journal naming a file outside its folder", SaveJournal({ { tempA, "../outside.raw" } }), { tempA }, "old", "old", {}, "is not whole and is discarded" },
			{ "a journal naming a file that is no temporary file", SaveJournal({ { "b.raw", "a.raw" } }), {}, "old", "old", {}, "is not whole and is discarded" },
			{ "no journal: temporary files of writers gone are removed", "", { tempA, "notes.txt.tmp", "a.raw." + live + "-3.tmp" }, "old", "old",
				{ "a.raw." + live + "-3.tmp", "notes.txt.tmp" }, "world save: removed 1 temporary files" },
		};
		for (const Case& c : cases)
		{
			fs::remove_all(root);
			fs::create_directories(folder);
			Write(folder / "a.raw", "old");
			Write(folder / "b.raw", "old");
			Write(root / "outside.raw", "outside");
			if (!c.journal.empty())
				Write(folder / kWorldSaveJournalName, c.journal);
			for (const std::string& temp : c.temps)
				Write(folder / temp, "new");
			QELTest::LogCapture log;
			CFolderHandle handle;
			ASSERT_EQ(0, handle.Open(folder.string()));
			FinishInterruptedWorldSave(handle);
			EXPECT_EQ(Read(folder / "a.raw"), c.a) << c.name;
			EXPECT_EQ(Read(folder / "b.raw"), c.b) << c.name;
			EXPECT_EQ(Read(root / "outside.raw"), "outside") << c.name;
			std::set<std::string> remain;
			for (const auto& entry : fs::directory_iterator(folder))
				if (entry.path().filename() != "a.raw" && entry.path().filename() != "b.raw")
					remain.insert(entry.path().filename().string());
			EXPECT_EQ(remain, std::set<std::string>(c.remain.begin(), c.remain.end())) << c.name;
			EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
		}
		fs::remove_all(root);
	}

	// A temporary file named with this process's id is its own only when it is newer than this
	// process: an older one was left by an earlier process that had the same id (as the first
	// process of a container always has).
	TEST(WorldSaveJournal, TemporaryFilesOfThisProcessIdOlderThanThisProcessAreRemoved)
	{
		const fs::path folder = fs::temp_directory_path() / ("kelm_journal_own_" + std::to_string(getpid())) / "blockWorld.lastsave";
		fs::create_directories(folder);
		const std::string own = std::to_string(getpid());
		Write(folder / ("a.raw." + own + "-1.tmp"), "left by an earlier process with this id");
		fs::last_write_time(folder / ("a.raw." + own + "-1.tmp"), fs::file_time_type::clock::now() - std::chrono::hours(1));
		Write(folder / ("b.raw." + own + "-2.tmp"), "written by this process");
		CFolderHandle handle;
		ASSERT_EQ(0, handle.Open(folder.string()));
		FinishInterruptedWorldSave(handle);
		EXPECT_FALSE(fs::exists(folder / ("a.raw." + own + "-1.tmp")));
		EXPECT_TRUE(fs::exists(folder / ("b.raw." + own + "-2.tmp")));
		fs::remove_all(folder.parent_path());
	}

	// A save of two files lands both with no file left beside them; one that cannot write its
	// second file leaves both targets as they were and no temporary file or journal.
	TEST(WorldSaveJournal, ASaveLandsWholeOrLeavesEveryFileAsItWas)
	{
		const fs::path folder = fs::temp_directory_path() / ("kelm_journal_save_" + std::to_string(getpid())) / "blockWorld.lastsave";
		fs::create_directories(folder);
		Write(folder / "a.raw", "old");
		Write(folder / "b.raw", "old");
		CFolderHandle handle;
		ASSERT_EQ(0, handle.Open(folder.string()));
		ASSERT_TRUE(SaveWorldFilesAsOne(handle, { { "a.raw", "new a" }, { "b.raw", "new b" } }, "world file"));
		EXPECT_EQ(Read(folder / "a.raw"), "new a");
		EXPECT_EQ(Read(folder / "b.raw"), "new b");
		EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

		// the second file runs into a file-size limit after the first was written: a child
		// process saves under the limit and answers with its exit status
		const pid_t child = fork();
		if (child == 0)
		{
			signal(SIGXFSZ, SIG_IGN);
			const rlimit limit{ 4096, 4096 };
			setrlimit(RLIMIT_FSIZE, &limit);
			const bool saved = SaveWorldFilesAsOne(handle, { { "a.raw", "newer a" }, { "b.raw", std::string(8192, 'b') } }, "world file");
			_exit(saved ? 1 : 0);
		}
		int status = -1;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save under the limit did not answer false";
		EXPECT_EQ(Read(folder / "a.raw"), "new a");
		EXPECT_EQ(Read(folder / "b.raw"), "new b");
		EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "a temporary file or the journal was left";

		// a name longer than the folder can hold is refused before anything is written
		const std::string tooLong(300, 'x');
		QELTest::LogCapture log;
		EXPECT_FALSE(SaveWorldFilesAsOne(handle, { { "a.raw", "newer a" }, { tooLong, "c" } }, "world file"));
		EXPECT_TRUE(log.Contains("error: could not write " + (folder / tooLong).string() + ": File name too long\n")) << log.Text();
		EXPECT_EQ(Read(folder / "a.raw"), "new a");
		EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
		fs::remove_all(folder.parent_path());
	}
}
