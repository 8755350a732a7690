/*
 * Checks the disk side of the file layer: deleting, copying, moving, finding and opening files,
 * embedded resources, file information, and the generic CKelmFileUtils. Relative names given to
 * CFileUtils resolve under the test's writable folder, or under the development folder when one is
 * set and has the file. The tests therefore build their files with W() and compare the outcome on
 * the real disk through std::filesystem or ReadFile. FileLayerTest gives each test a fresh folder
 * and resets the class-wide settings, so no test depends on another.
 */
#include "FileTestSupport.h"

#include "io/KelmFileInfo.h"
#include "io/KelmFileUtils.h"
#include "io/SearchResult.h"

#include <set>

using namespace KelmEngine;
using namespace KelmFileTest;

namespace
{
	class FileUtilsTest : public FileLayerTest {};

	// Collects names without their order, since directory listings come in no fixed order.
	// Duplicates vanish here, so tests that care about them look at the result count.
	std::set<std::string> Items(const CSearchResult& result)
	{
		std::set<std::string> items;
		for (int i = 0; i < result.GetNumOfResult(); ++i)
			items.insert(result.GetItem(i));
		return items;
	}

	TEST_F(FileUtilsTest, DeleteFilesByPatternHonoursDepth)
	{
		WriteFile(W("temp/a.tmp"), "a");
		WriteFile(W("temp/b.txt"), "b");
		WriteFile(W("temp/sub/c.tmp"), "c");
		WriteFile(W("temp/sub/deep/d.tmp"), "d");

		// Depth 0 stays in the named folder, so of the three .tmp files only a.tmp is deleted and
		// counted.
		EXPECT_EQ(CFileUtils::DeleteFiles("temp/*.tmp", true, 0), 1);
		EXPECT_FALSE(fs::exists(W("temp/a.tmp")));
		EXPECT_TRUE(fs::exists(W("temp/b.txt")));
		EXPECT_TRUE(fs::exists(W("temp/sub/c.tmp")));

		// Depth 1 reaches sub, where c.tmp is the one deletion counted. d.tmp lies two levels down
		// and survives.
		EXPECT_EQ(CFileUtils::DeleteFiles("temp/*.tmp", true, 1), 1);
		EXPECT_FALSE(fs::exists(W("temp/sub/c.tmp")));
		EXPECT_TRUE(fs::exists(W("temp/sub/deep/d.tmp")));
	}

	TEST_F(FileUtilsTest, DeleteFilesRemovesANamedFolder)
	{
		// A pattern that names a folder removes the whole tree even at depth 0, with or without
		// the closing slash. The files are written anew in each round because the round before
		// deleted them.
		for (const char* pattern : { "temp/cache/", "temp/cache" })
		{
			WriteFile(W("temp/cache/x/y.bin"), "y");
			WriteFile(W("temp/keep.txt"), "k");
			EXPECT_GT(CFileUtils::DeleteFiles(pattern, true, 0), 0) << pattern;
			EXPECT_FALSE(fs::exists(W("temp/cache"))) << pattern;
			EXPECT_TRUE(fs::exists(W("temp/keep.txt"))) << pattern;
		}
	}

	TEST_F(FileUtilsTest, DeleteFilesNeverRemovesTheWritableRoot)
	{
		WriteFile(W("precious.txt"), "p");
		WriteFile(W("dir/inner.txt"), "i");
		// Apart from the lone slash, these names all resolve to the writable folder itself or to
		// one of its parents.
		const char* patterns[] = { "", ".", "./", "/", "dir/..", "dir/../", "..", "../", "../..", "dir/../../" };
		for (const char* pattern : patterns)
		{
			// The secure flag is off and the depth is generous, so neither of them can be what
			// protects the root here.
			CFileUtils::DeleteFiles(pattern, false, 10);
			// Asserted rather than expected, because the remaining patterns prove nothing once the
			// folder is gone.
			ASSERT_TRUE(fs::is_directory(Writable())) << "pattern \"" << pattern << "\"";
			EXPECT_TRUE(fs::exists(W("precious.txt"))) << "pattern \"" << pattern << "\"";
		}
		EXPECT_EQ(CFileUtils::DeleteFiles(Writable(), false, 10), 0);
		EXPECT_TRUE(fs::exists(W("precious.txt")));

		// deleting everything inside the root still leaves the root
		CKelmFile::DeleteFile("*", true);
		EXPECT_TRUE(fs::is_directory(Writable()));
	}

	TEST_F(FileUtilsTest, SecureFlagKeepsDeletesInsideTheWritableFolder)
	{
		TempFolder outside;
		WriteFile(outside / "victim.txt", "v");
		WriteFile(outside / "folder/f.txt", "f");
		// By its text, link/victim.txt lies inside the writable folder, but it resolves outside.
		// Comparing path prefixes without following the link would let the delete through.
		fs::create_directory_symlink(outside.Path(), W("link"));

		EXPECT_EQ(CFileUtils::DeleteFiles(outside / "victim.txt", true, 0), 0);
		EXPECT_EQ(CFileUtils::DeleteFiles(outside / "folder", true, 0), 0);
		// Path() ends with a slash, so parent_path() only strips that slash and filename() then
		// yields the folder's own name. The result climbs out of the writable folder and down into
		// its neighbour.
		EXPECT_EQ(CFileUtils::DeleteFiles("../" + fs::path(outside.Path()).parent_path().filename().string() + "/victim.txt", true, 0), 0);
		EXPECT_EQ(CFileUtils::DeleteFiles("link/victim.txt", true, 0), 0);
		EXPECT_EQ(CKelmFile::DeleteTempFile("../../x"), 0);
		EXPECT_TRUE(fs::exists(outside / "victim.txt"));
		EXPECT_TRUE(fs::exists(outside / "folder/f.txt"));

		// without the flag an absolute path outside is the caller's choice
		EXPECT_EQ(CFileUtils::DeleteFiles(outside / "victim.txt", false, 0), 1);
		EXPECT_FALSE(fs::exists(outside / "victim.txt"));
	}

	TEST_F(FileUtilsTest, DevelopmentFolderShadowsRelativeNames)
	{
		TempFolder dev;
		WriteFile(dev / "a.txt", "dev copy");
		// The closing slash is cut off here so that the next check shows SetDevDirectory putting
		// it back.
		CFileUtils::SetDevDirectory(dev.Path().substr(0, dev.Path().size() - 1));
		EXPECT_EQ(CFileUtils::GetDevDirectory(), dev.Path());

		std::string found;
		EXPECT_TRUE(CFileUtils::FileExist("a.txt"));
		EXPECT_TRUE(CFileUtils::FileExist2("a.txt", &found));
		EXPECT_EQ(found, dev / "a.txt");
		// The drive prefix is not dropped to reach a.txt, although that file exists in the
		// development folder.
		EXPECT_FALSE(CFileUtils::FileExist("c:a.txt"));

		WriteFile(W("a.txt"), "writable copy");
		// The name now exists in both folders. A relative name takes the development copy, while a
		// full path goes straight to the file it names.
		EXPECT_EQ(CFileUtils::GetStringFromFile("a.txt"), "dev copy");
		EXPECT_EQ(CFileUtils::GetStringFromFile(W("a.txt")), "writable copy");
	}

	TEST_F(FileUtilsTest, StringFromFileStopsAtZero)
	{
		// The length is passed because a string built from the literal alone would end at the
		// embedded zero.
		WriteFile(W("z.bin"), std::string("ab\0cd", 5));
		EXPECT_EQ(CFileUtils::GetStringFromFile("z.bin"), "ab");
		FileData data = CFileUtils::GetDataFromFile("z.bin");
		ASSERT_EQ(data.GetSize(), 5u);
		// Index 5 is one past the reported size: the buffer carries a terminating zero that
		// GetSize() does not count.
		EXPECT_EQ(data.GetBytes()[5], '\0');
		EXPECT_EQ(CFileUtils::GetStringFromFile("missing.bin"), "");
		EXPECT_EQ(CFileUtils::GetFileSize(W("z.bin").c_str()), 5u);
		// A missing file reports 0, the same as an empty one, so the size alone cannot tell
		// whether a file exists.
		EXPECT_EQ(CFileUtils::GetFileSize(W("missing.bin").c_str()), 0u);
	}

	TEST_F(FileUtilsTest, OpenFileForWriteGoesUnderTheWritableFolder)
	{
		WriteFile(W("log/x.txt"), "old content");
		// Opening for writing empties an existing file even if nothing is written, as the check
		// after the close shows.
		FileHandle handle = CFileUtils::OpenFile("log/x.txt", true, true);
		ASSERT_TRUE(handle.IsValid());
		CFileUtils::CloseFile(handle);
		EXPECT_FALSE(handle.IsValid());
		EXPECT_EQ(ReadFile(W("log/x.txt")), "");

		// Missing folders are not created by an open. The calls that follow show that an invalid
		// handle is answered with false or 0.
		FileHandle bad = CFileUtils::OpenFile("no/such/folder/x.txt", true, true);
		EXPECT_FALSE(bad.IsValid());
		EXPECT_FALSE(CFileUtils::SetFilePointer(bad, 0, 0));
		EXPECT_EQ(CFileUtils::WriteBytes(bad, "x", 1), 0);

		FileHandle h2 = CFileUtils::OpenFile("y.bin", true, true);
		ASSERT_TRUE(h2.IsValid());
		EXPECT_EQ(CFileUtils::WriteBytes(h2, "hello", 5), 5);
		// 3 is not accepted as a starting point for the move, while 0 counts from the start of the
		// file. Offset 1 in "hello" followed by three bytes gives "ell", and the zeroed fourth
		// byte of buf ends the string.
		EXPECT_FALSE(CFileUtils::SetFilePointer(h2, 0, 3));
		EXPECT_TRUE(CFileUtils::SetFilePointer(h2, 1, 0));
		char buf[4] = {};
		EXPECT_EQ(CFileUtils::ReadBytes(h2, buf, 3), 3);
		EXPECT_STREQ(buf, "ell");
		CFileUtils::CloseFile(h2);
	}

	TEST_F(FileUtilsTest, EmbeddedResources)
	{
		// The resource table hands back this very pointer, and nothing here removes the entry, so
		// the arrays are static to outlive the test.
		static const char first[] = "first";
		static const char second[] = "second block";
		CFileUtils::AddEmbeddedResource(":TEST_RES", first, 5);
		// Registering the same name again replaces the first block. Lookup is case-sensitive,
		// unlike entry names in archives.
		CFileUtils::AddEmbeddedResource(":TEST_RES", second, 12);
		EXPECT_TRUE(CFileUtils::DoesResFileExist(":TEST_RES"));
		EXPECT_FALSE(CFileUtils::DoesResFileExist(":test_res"));
		FileData data = CFileUtils::GetResDataFromFile(":TEST_RES");
		// Compares addresses, not text: the data must refer to the registered block and not to a
		// copy.
		EXPECT_EQ(data.GetBytes(), second);
		EXPECT_EQ(data.GetSize(), 12u);
		// The bytes belong to a static array, so the object has to give them up before it is
		// destroyed.
		data.ReleaseOwnership();
		EXPECT_TRUE(CFileUtils::GetResDataFromFile(":NOPE").isNull());
	}

	TEST_F(FileUtilsTest, FindDiskFilesWithMasks)
	{
		WriteFile(W("find/a.txt"), "a");
		WriteFile(W("find/b.lua"), "bb");
		WriteFile(W("find/noext"), "n");
		WriteFile(W("find/sub/c.txt"), "c");

		CSearchResult result;
		result.InitSearch("find/", 0, 50, 0);
		// The mask "*." lists folders only, so the file noext is left out although it has no
		// extension.
		CFileUtils::FindDiskFiles(result, "find/", "*.", 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "sub" }));
		ASSERT_EQ(result.GetNumOfResult(), 1);
		EXPECT_TRUE(result.GetItemData(0)->IsDirectory());
		EXPECT_EQ(result.GetRootPath(), W("find/"));

		result.InitSearch("find/", 0, 50, 0);
		// Here the mask asks for a dot in file names, which drops noext, yet the folder sub is
		// still listed.
		CFileUtils::FindDiskFiles(result, "find/", "*.*", 0);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "a.txt", "b.lua", "sub" }));

		// InitSearch also clears the previous result, so it has to come before each search. Names
		// found in subfolders keep their path relative to the search root, as in sub/c.txt.
		result.InitSearch("find/", 1, 50, 0);
		CFileUtils::FindDiskFiles(result, "find/", "*.txt", 1);
		EXPECT_EQ(Items(result), (std::set<std::string>{ "a.txt", "sub/c.txt" }));
		for (int i = 0; i < result.GetNumOfResult(); ++i)
		{
			const CFileFindData* item = result.GetItemData(i);
			EXPECT_EQ(item->m_dwFileAttributes, 0x20u);
			EXPECT_NE(item->m_ftLastWriteTime.dwHighDateTime, 0u);
		}

		// Four entries lie directly in find, and the limit of 2 cuts the list short.
		result.InitSearch("find/", 0, 2, 0);
		CFileUtils::FindDiskFiles(result, "find/", "*", 0);
		EXPECT_EQ(result.GetNumOfResult(), 2);

		result.InitSearch("nowhere/", 0, 50, 0);
		CFileUtils::FindDiskFiles(result, "nowhere/", "*.*", 0);
		EXPECT_EQ(result.GetNumOfResult(), 0);
	}

	TEST_F(FileUtilsTest, CopyAndMove)
	{
		WriteFile(W("src.txt"), "source");
		WriteFile(W("dst.txt"), "destination");
		EXPECT_FALSE(CFileUtils::CopyFile("src.txt", "dst.txt", false));
		EXPECT_EQ(ReadFile(W("dst.txt")), "destination");
		EXPECT_TRUE(CFileUtils::CopyFile("src.txt", "dst.txt", true));
		EXPECT_EQ(ReadFile(W("dst.txt")), "source");
		// Unlike OpenFile, a copy creates the missing folders of its destination.
		EXPECT_TRUE(CFileUtils::CopyFile("src.txt", "new/dir/copy.txt", false));
		EXPECT_EQ(ReadFile(W("new/dir/copy.txt")), "source");
		// a copy that fails leaves the destination as it was
		EXPECT_FALSE(CFileUtils::CopyFile("missing.txt", "dst.txt", true));
		EXPECT_EQ(ReadFile(W("dst.txt")), "source");
		// new is the folder made by the copy above, so this tries to copy a folder over a file and
		// has to leave the file untouched.
		EXPECT_FALSE(CFileUtils::CopyFile("new", "dst.txt", true));
		EXPECT_EQ(ReadFile(W("dst.txt")), "source");
		// and a file copied onto itself keeps its bytes
		EXPECT_TRUE(CFileUtils::CopyFile("dst.txt", "dst.txt", true));
		EXPECT_EQ(ReadFile(W("dst.txt")), "source");
		// Successful and failed copies alike must leave no file with .copy- in its name in the
		// writable folder.
		for (const auto& entry : fs::directory_iterator(W("")))
			EXPECT_EQ(entry.path().filename().string().find(".copy-"), std::string::npos) << entry.path();

		EXPECT_TRUE(CFileUtils::MoveFile("src.txt", "moved.txt"));
		EXPECT_FALSE(fs::exists(W("src.txt")));
		EXPECT_EQ(ReadFile(W("moved.txt")), "source");
		// moving a file onto itself keeps it
		EXPECT_TRUE(CFileUtils::MoveFile("moved.txt", "moved.txt"));
		EXPECT_EQ(ReadFile(W("moved.txt")), "source");
	}

	// Back slashes separate folders in names given to the disk operations too.
	TEST_F(FileUtilsTest, DiskOperationsReadBackSlashesAsSlashes)
	{
		WriteFile(W("w/p3/a.txt"), "a");
		EXPECT_TRUE(CFileUtils::CopyFile("w\\p3\\a.txt", "w\\p3\\b.txt", false));
		EXPECT_TRUE(CFileUtils::MoveFile("w\\p3\\b.txt", "w\\p3\\c.txt"));
		EXPECT_EQ(ReadFile(W("w/p3/c.txt")), "a");
		// b.txt was moved to c.txt, so a.txt and c.txt are the two files left to match.
		EXPECT_EQ(CFileUtils::DeleteFiles("w\\p3\\*.txt", true, 0), 2);
		WriteFile(W("w/p3/sub/d.txt"), "d");
		EXPECT_GT(CFileUtils::DeleteFiles("w\\p3\\", true, 0), 0);
		EXPECT_FALSE(fs::exists(W("w/p3")));
		// On POSIX a back slash is an ordinary character in a file name. A name used without
		// conversion would create an entry containing it, which this walk would find.
		for (const auto& entry : fs::recursive_directory_iterator(W("")))
			EXPECT_EQ(entry.path().string().find('\\'), std::string::npos) << entry.path();
	}

	TEST_F(FileUtilsTest, GenericPlatformInterface)
	{
		CKelmFileUtils generic;
		// A drive letter or another prefix with a colon makes a path absolute, just as a leading
		// slash does.
		EXPECT_TRUE(generic.IsAbsolutePath("C:/x"));
		EXPECT_TRUE(generic.IsAbsolutePath("zip:a"));
		EXPECT_TRUE(generic.IsAbsolutePath("/a"));
		EXPECT_FALSE(generic.IsAbsolutePath("a/b"));

		WriteFile(W("g/src"), "s");
		WriteFile(W("g/dst"), "d");
		EXPECT_FALSE(generic.Copy(W("g/src"), W("g/dst"), false));
		EXPECT_EQ(ReadFile(W("g/dst")), "d");
		EXPECT_TRUE(generic.Copy(W("g/src"), W("g/dst"), true));
		EXPECT_EQ(ReadFile(W("g/dst")), "s");
		EXPECT_FALSE(generic.Copy(W("g/none"), W("g/dst"), true));
		EXPECT_EQ(ReadFile(W("g/dst")), "s");
		EXPECT_TRUE(generic.Copy(W("g/dst"), W("g/dst"), true));
		EXPECT_EQ(ReadFile(W("g/dst")), "s");
		// The target is an existing folder, so the copy fails. The count of 2 below, src and dst,
		// shows that nothing was left behind in it.
		EXPECT_FALSE(generic.Copy(W("g/src"), W("g"), true));
		EXPECT_TRUE(fs::is_directory(W("g")));
		EXPECT_EQ(std::distance(fs::directory_iterator(W("g")), fs::directory_iterator()), 2);

		// Creates the folders up to the last slash and leaves the final part alone, since it names
		// a file.
		EXPECT_TRUE(generic.MakeDirectoryFromFilePath(W("m/a/b/c.txt")));
		EXPECT_TRUE(fs::is_directory(W("m/a/b")));
		EXPECT_FALSE(fs::exists(W("m/a/b/c.txt")));

		EXPECT_TRUE(generic.SaveBufferToFile(W("s/f.bin"), false, "abc", 3));
		// With false an existing file is not overwritten, so the first content stays. The first
		// call also had to create the folder s.
		EXPECT_FALSE(generic.SaveBufferToFile(W("s/f.bin"), false, "xyz", 3));
		EXPECT_EQ(ReadFile(W("s/f.bin")), "abc");
		// The count includes the folder itself: f.bin and s make 2.
		EXPECT_EQ(generic.DeleteDirectory(W("s")), 2u);
		EXPECT_TRUE(generic.GetExternalStoragePath().empty());
	}

	TEST_F(FileUtilsTest, FileInformation)
	{
		WriteFile(W("info/f.txt"), "12345");
		CKelmFileInfo info;
		ASSERT_TRUE(CFileUtils::GetFileInfo(W("info/f.txt").c_str(), info));
		EXPECT_EQ(info.m_mode, CKelmFileInfo::ModeFile);
		EXPECT_EQ(info.m_dwFileSize, 5u);
		EXPECT_EQ(info.m_sFullpath, W("info/f.txt"));
		EXPECT_NE(info.m_dwFileAttributes, 0u);
		EXPECT_GT(info.m_ftLastWriteTime, 0);

		CKelmFileInfo dirInfo;
		ASSERT_TRUE(CFileUtils::GetFileInfo(W("info").c_str(), dirInfo));
		EXPECT_EQ(dirInfo.m_mode, CKelmFileInfo::ModeDirectory);
		CKelmFileInfo missing;
		EXPECT_FALSE(CFileUtils::GetFileInfo(W("nothing").c_str(), missing));

		FILETIME ft;
		time_t zero = 0;
		TimetToFileTime(zero, &ft);
		// FILETIME splits a 64-bit count of 100 ns steps since 1601 into two halves. Time zero of
		// time_t is 1970, which is 11644473600 seconds later, and times 10,000,000 steps per
		// second this gives the value below.
		uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
		EXPECT_EQ(v, 116444736000000000ULL);
		EXPECT_EQ(FileTimeToTimet(ft), 0);
	}
}
