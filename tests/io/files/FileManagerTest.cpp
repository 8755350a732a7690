/*
 * Tests how CFileManager mounts archives, resolves names across them, searches disk and archives,
 * and keeps its search paths. The manager is a process-wide singleton, so state would leak from
 * one test to the next without the fixture. Mount records each path, and FileLayerTest closes the
 * recorded archives and clears the search paths around every test. File contents are mostly read
 * back through ReadThroughManager, which goes through open, size, read and close on one handle.
 */
#include "FileTestSupport.h"

#include "io/SearchResult.h"
#include "io/archive/Archive.h"

#include <atomic>
#include <set>
#include <thread>

using namespace KelmEngine;
using namespace KelmFileTest;

namespace
{
	class FileManagerTest : public FileLayerTest
	{
	protected:
		// Returns a marker text when the open fails, so that a missing file can be told from an
		// empty one. The result is cut to the number of bytes reported as read, so a short read
		// shows up as a shorter string.
		std::string ReadThroughManager(const char* name)
		{
			CFileManager* pManager = CFileManager::GetInstance();
			FileHandle handle;
			if (!pManager->OpenFile(name, handle))
				return "<not found>";
			uint32_t size = pManager->GetFileSize(handle);
			std::string data(size, '\0');
			uint32_t read = 0, time = 0;
			pManager->ReadFile(handle, data.data(), size, read, time);
			pManager->CloseFile(handle);
			return data.substr(0, read);
		}
	};

	// A set makes comparisons independent of listing order, but it also hides duplicates. Where a
	// name must be listed only once, the count has to be checked separately.
	std::set<std::string> Items(const CSearchResult* result)
	{
		std::set<std::string> items;
		for (int i = 0; i < result->GetNumOfResult(); ++i)
			items.insert(result->GetItem(i));
		return items;
	}

	TEST_F(FileManagerTest, MountingRules)
	{
		CFileManager* pManager = CFileManager::GetInstance();
		WriteStoredZip(W("m.zip"), { { "x.txt", "x" } });
		WriteStoredZip(W("UPPER.ZIP"), { { "y.txt", "y" } });
		int before = pManager->GetArchiveCount();

		ASSERT_TRUE(Mount(W("m.zip")));
		// Mounting the same path again reports success without adding an entry, hence before + 1
		// and not before + 2.
		EXPECT_TRUE(Mount(W("m.zip")));
		EXPECT_EQ(pManager->GetArchiveCount(), before + 1);
		// This archive exists and has the same form as m.zip, yet its upper-case extension gets it
		// refused.
		EXPECT_FALSE(Mount(W("UPPER.ZIP")));
		EXPECT_FALSE(Mount(W("m.txt")));
		EXPECT_FALSE(Mount(W("missing.zip")));
		// Reported as success although the test wrote no such file, and the count below shows that
		// nothing was added.
		EXPECT_TRUE(Mount("a.z"));
		EXPECT_EQ(pManager->GetArchiveCount(), before + 1);

		EXPECT_NE(pManager->GetArchive(W("m.zip")), nullptr);
		EXPECT_EQ(pManager->GetArchive(W("other.zip")), nullptr);
		EXPECT_EQ(pManager->GetChildAttributeObject(0, 1), nullptr);
		// Valid indexes end at the count minus one, so the count itself is the first index past
		// the end.
		EXPECT_EQ(pManager->GetChildAttributeObject(pManager->GetArchiveCount(), 0), nullptr);
		EXPECT_EQ(pManager->GetChildAttributeObject(-1, 0), nullptr);

		pManager->CloseArchive(W("m.zip"));
		EXPECT_EQ(pManager->GetArchiveCount(), before);
		pManager->CloseArchive(W("never-mounted.zip"));
		EXPECT_STREQ(pManager->GetAttributeClassName(), "CFileManager");
	}

	TEST_F(FileManagerTest, FirstMountedArchiveAnswers)
	{
		WriteStoredZip(W("one.zip"), { { "same.txt", "one" }, { "dir/Mixed.TXT", "mixed" } });
		WriteStoredZip(W("two.zip"), { { "same.txt", "two" } });
		ASSERT_TRUE(Mount(W("one.zip")));
		ASSERT_TRUE(Mount(W("two.zip")));
		EXPECT_EQ(ReadThroughManager("same.txt"), "one");
		// The entry is stored as dir/Mixed.TXT, so lookup has to ignore case and treat a back
		// slash as a slash.
		EXPECT_EQ(ReadThroughManager("dir\\mixed.txt"), "mixed");
		EXPECT_TRUE(CFileManager::GetInstance()->DoesFileExist("DIR/MIXED.TXT"));
		EXPECT_FALSE(CFileManager::GetInstance()->DoesFileExist(nullptr));
		// Gives back the spelling stored in the archive. A name found nowhere comes back as it was
		// passed in.
		EXPECT_EQ(CFileManager::GetInstance()->GetFileOriginalName("dir/mixed.txt"), "dir/Mixed.TXT");
		EXPECT_EQ(CFileManager::GetInstance()->GetFileOriginalName("nothere.txt"), "nothere.txt");
		// Closing the first archive uncovers the entry of the same name in the second one.
		CFileManager::GetInstance()->CloseArchive(W("one.zip"));
		EXPECT_EQ(ReadThroughManager("same.txt"), "two");
	}

	TEST_F(FileManagerTest, OverlongNamesAreRefused)
	{
		// 1023 characters is the longest name tried that still opens, and 1024 the shortest that
		// is refused. The much longer ones check that the refusal holds far beyond the limit.
		std::string longName(1023, 'a');
		WriteStoredZip(W("long.zip"), { { longName, "fits" } });
		ASSERT_TRUE(Mount(W("long.zip")));
		EXPECT_EQ(ReadThroughManager(longName.c_str()), "fits");
		for (size_t length : { 1024u, 1025u, 4096u, 100000u })
		{
			std::string tooLong(length, 'a');
			FileHandle handle;
			EXPECT_FALSE(CFileManager::GetInstance()->OpenFile(tooLong.c_str(), handle)) << length;
			EXPECT_EQ(handle.m_pArchive, nullptr);
		}
	}

	TEST_F(FileManagerTest, RootDirectoryOfAnArchive)
	{
		WriteStoredZip(W("data/pack.zip"), { { "script/a.lua", "a" } });
		// With true, entries are found under the archive's own folder: script/a.lua in
		// data/pack.zip answers to data/script/a.lua below the writable folder, and no longer to
		// its bare name.
		ASSERT_TRUE(CFileManager::GetInstance()->OpenArchive(W("data/pack.zip"), true));
		// The archive was opened without Mount, so its path is recorded by hand. Otherwise
		// ResetLayer would leave it mounted for later tests.
		m_mounted.push_back(W("data/pack.zip"));
		EXPECT_EQ(ReadThroughManager((W("data/script/a.lua")).c_str()), "a");
		EXPECT_EQ(ReadThroughManager("script/a.lua"), "<not found>");
	}

	TEST_F(FileManagerTest, SearchFilesWithMasksAndLimits)
	{
		CFileManager* pManager = CFileManager::GetInstance();
		WriteFile(W("s/disk1.lua"), "1");
		WriteFile(W("s/disk2.lua"), "2");
		WriteFile(W("s/readme.txt"), "r");
		WriteStoredZip(W("s1.zip"), { { "s/zip1.lua", "z" }, { "s/disk1.lua", "dup" } });
		ASSERT_TRUE(Mount(W("s1.zip")));

		EXPECT_EQ(pManager->SearchFiles("s/", "", "", 0, 50, 0)->GetNumOfResult(), 0);

		// An empty third argument keeps the search on disk, so zip1.lua is not listed although its
		// archive is mounted.
		CSearchResult* result = pManager->SearchFiles("s/", "*.lua", "", 0, 50, 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "disk1.lua", "disk2.lua" }));

		// A *.zip mask searches archives only: disk2.lua drops out, while disk1.lua stays because
		// the archive holds an entry of that name.
		result = pManager->SearchFiles("s/", "*.lua", "*.zip", 0, 50, 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "zip1.lua", "disk1.lua" }));

		// disk and archives: the name in both is listed once
		result = pManager->SearchFiles("s/", "*.lua", "*.*", 0, 50, 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "disk1.lua", "disk2.lua", "zip1.lua" }));
		// The set above would hide a repeated name, so this count is what proves that disk1.lua
		// was merged.
		EXPECT_EQ(result->GetFoundCount(), 3);

		result = pManager->SearchFiles("s/", "*.lua", "*.*", 0, 2, 0);
		EXPECT_EQ(result->GetNumOfResult(), 2);
		// Three names match and the first two are skipped, which leaves 3 - 2 = 1.
		result = pManager->SearchFiles("s/", "*.lua", "*.*", 0, 50, 2);
		EXPECT_EQ(result->GetNumOfResult(), 1);

		result = pManager->SearchFiles("s/", "*.lua", W("s1.zip"), 0, 50, 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "zip1.lua", "disk1.lua" }));

		// a zip on disk that is not mounted is opened for the search only
		WriteStoredZip(W("loose.zip"), { { "s/loose.lua", "l" } });
		int before = pManager->GetArchiveCount();
		result = pManager->SearchFiles("s/", "*.lua", W("loose.zip"), 0, 50, 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "loose.lua" }));
		EXPECT_EQ(pManager->GetArchiveCount(), before);

		// every call reuses the one result object
		EXPECT_EQ(pManager->SearchFiles("s/", "*.txt", "", 0, 50, 0), result);
	}

	TEST_F(FileManagerTest, SearchPaths)
	{
		CFileManager* pManager = CFileManager::GetInstance();
		EXPECT_FALSE(pManager->AddSearchPath(nullptr));
		EXPECT_FALSE(pManager->AddSearchPath(""));
		EXPECT_TRUE(pManager->AddSearchPath("a\\b", 0));
		// Both spellings become a/b/, so this call finds the path already present. It reports
		// success but keeps the first entry with its value 0, not 5.
		EXPECT_TRUE(pManager->AddSearchPath("a/b/", 5));
		EXPECT_TRUE(pManager->AddSearchPath("c", 0));
		auto list = pManager->GetSearchPathList();
		ASSERT_EQ(list->size(), 2u);
		// The path added last comes first in the list.
		EXPECT_EQ((*list)[0].first, "c/");
		EXPECT_EQ((*list)[1].first, "a/b/");
		EXPECT_EQ((*list)[1].second, 0);
		EXPECT_TRUE(pManager->RemoveSearchPath("a/b"));
		EXPECT_FALSE(pManager->RemoveSearchPath("a/b"));
		EXPECT_FALSE(pManager->RemoveSearchPath(nullptr));
		EXPECT_EQ(pManager->GetSearchPathList()->size(), 1u);
		// the snapshot taken before stays whole
		EXPECT_EQ(list->size(), 2u);
		EXPECT_TRUE(pManager->ClearAllSearchPath());
		EXPECT_FALSE(pManager->HasSearchPaths());
		EXPECT_FALSE(pManager->AddDiskSearchPath("x"));
	}

	TEST_F(FileManagerTest, LookupsWhileMounting)
	{
		WriteStoredZip(W("base.zip"), { { "base.txt", "base" } });
		ASSERT_TRUE(Mount(W("base.zip")));
		for (int i = 0; i < 8; ++i)
			WriteStoredZip(W("extra" + std::to_string(i) + ".zip"), { { "e" + std::to_string(i) + ".txt", "e" } });
		std::atomic<bool> stop{ false };
		std::atomic<int> failures{ 0 };
		std::thread reader([&] {
			while (!stop)
			{
				CKelmFile file;
				// The source is limited to archives, and base.zip stays mounted throughout, so
				// every lookup must succeed whatever the main thread is mounting or closing.
				if (!file.OpenFile("base.txt", true, nullptr, false, SOURCE_ARCHIVES) || FileText(file) != "base")
					++failures;
			}
		});
		for (int i = 0; i < 8; ++i)
			Mount(W("extra" + std::to_string(i) + ".zip"));
		// The paths stay in m_mounted, so ResetLayer closes them once more at the end. Closing a
		// path that is not mounted has to be harmless.
		for (int i = 0; i < 8; ++i)
			CFileManager::GetInstance()->CloseArchive(W("extra" + std::to_string(i) + ".zip"));
		stop = true;
		reader.join();
		EXPECT_EQ(failures, 0);
	}

	TEST_F(FileManagerTest, LoadFile)
	{
		WriteFile(W("load.txt"), "loaded");
		CKelmFile file;
		EXPECT_TRUE(CFileManager::GetInstance()->LoadFile(&file, "load.txt"));
		EXPECT_EQ(FileText(file), "loaded");
		EXPECT_FALSE(CFileManager::GetInstance()->LoadFile(nullptr, "load.txt"));
	}
}
