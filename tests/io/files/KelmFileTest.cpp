/*
 * Follows CKelmFile from finding a name to reading, writing, unpacking and extracting its content.
 * The tests lay out real files and small zip archives below W(), open them by name and compare the
 * content through FileText. The dev folder, search paths, mounted archives, disk priority, extract
 * switch and asset services are set outside the file objects and steer later opens, so each test
 * arranges them before it opens anything. The expectations pin which source answers first, who
 * owns the buffer and what a failed call leaves behind.
 */
#include "FileTestSupport.h"

#include "io/FileServices.h"
#include "io/KelmFileInfo.h"
#include "io/archive/ZipArchive.h"

#include <cstring>
#include <zlib.h>

using namespace KelmEngine;
using namespace KelmFileTest;

namespace
{
	class KelmFileTest : public FileLayerTest {};

	// Opens the name read-only and returns the content. A failed open gives a marker text instead
	// of an error, so a miss can be compared just like content.
	std::string OpenText(const char* name, uint32_t where = SOURCE_DEFAULT)
	{
		CKelmFile file;
		if (!file.OpenFile(name, true, nullptr, false, where))
			return "<not found>";
		return FileText(file);
	}

	TEST_F(KelmFileTest, LookupOrderDevDiskSearchPathsArchives)
	{
		// the same name in every source; each step removes the source that answered
		TempFolder dev;
		WriteFile(dev / "data/a.txt", "dev");
		WriteFile(W("data/a.txt"), "disk");
		WriteFile(W("older/data/a.txt"), "older search path");
		WriteFile(W("newer/data/a.txt"), "newer search path");
		WriteStoredZip(W("first.zip"), { { "data/a.txt", "first archive" } });
		WriteStoredZip(W("second.zip"), { { "DATA/A.TXT", "second archive" }, { "data/only2.txt", "only in second" } });

		CFileUtils::SetDevDirectory(dev.Path());
		CFileManager* pManager = CFileManager::GetInstance();
		pManager->AddSearchPath(W("older").c_str());
		// The search path added last is asked first, so "newer" must answer before "older".
		pManager->AddSearchPath(W("newer").c_str());
		ASSERT_TRUE(Mount(W("first.zip")));
		ASSERT_TRUE(Mount(W("second.zip")));

		EXPECT_EQ(OpenText("data/a.txt"), "dev");
		// An empty dev folder switches that source off, and the copy on the disk answers next.
		CFileUtils::SetDevDirectory("");
		EXPECT_EQ(OpenText("data/a.txt"), "disk");
		fs::remove(W("data/a.txt"));
		EXPECT_EQ(OpenText("data/a.txt"), "newer search path");
		pManager->RemoveSearchPath(W("newer").c_str());
		EXPECT_EQ(OpenText("data/a.txt"), "older search path");
		pManager->ClearAllSearchPath();
		// Both archives hold this name; the one mounted first answers.
		EXPECT_EQ(OpenText("data/a.txt"), "first archive");
		pManager->CloseArchive(W("first.zip"));
		// archive lookups ignore ASCII case and accept '\\'
		EXPECT_EQ(OpenText("data\\a.txt"), "second archive");
		EXPECT_EQ(OpenText("Data/Only2.TXT"), "only in second");
		// disk lookups compare bytes
		WriteFile(W("case/File.txt"), "f");
		// Holds only on a file system that itself tells upper from lower case.
		EXPECT_EQ(OpenText("case/file.txt"), "<not found>");
	}

	TEST_F(KelmFileTest, OpeningFromOneArchiveGivesTheWholeEntry)
	{
		// Stored and deflated entries take different ways through the reader but must give the
		// same text.
		for (bool bDeflate : { false, true })
		{
			const std::string zip = W(bDeflate ? "deflated.zip" : "stored.zip");
			WriteStoredZip(zip, { { "pkg/package.qel", "searchpath=\"a\"" } }, bDeflate);
			ASSERT_TRUE(Mount(zip));
			CArchive* pArchive = CFileManager::GetInstance()->GetArchive(zip);
			ASSERT_NE(pArchive, nullptr);
			CKelmFile file;
			// The archive is given directly, so the usual lookup order plays no part.
			ASSERT_TRUE(file.OpenFile(pArchive, "pkg/package.qel", false));
			EXPECT_EQ(FileText(file), "searchpath=\"a\"") << (bDeflate ? "deflated" : "stored");
			EXPECT_FALSE(file.isEof());
			// Unmounted before the next round, so that only one of the two archives is mounted at
			// a time.
			CFileManager::GetInstance()->CloseArchive(zip);
		}
	}

	TEST_F(KelmFileTest, DiskComesBeforeArchivesWhateverThePriority)
	{
		WriteFile(W("b/c.txt"), "disk");
		WriteStoredZip(W("p.zip"), { { "b/c.txt", "zip" }, { "b/z.txt", "zip only" } }, true);
		ASSERT_TRUE(Mount(W("p.zip")));
		// The priority has no effect on opening: the disk answers for both values. The existence
		// checks at the end of this test do depend on it.
		for (int priority : { 0, -1 })
		{
			CKelmFile::SetDiskFilePriority(priority);
			EXPECT_EQ(OpenText("b/c.txt"), "disk") << priority;
		}
		CKelmFile file;
		ASSERT_TRUE(file.OpenFile("b/z.txt"));
		EXPECT_EQ(FileText(file), "zip only");
		// The time comes from the entry in the archive, in DOS format.
		EXPECT_EQ(file.GetLastModifiedTime(), StoredZipDosTime());
		EXPECT_EQ(file.GetFileName(), "b/z.txt");

		// existence: the priority orders the disk against the archives
		CKelmFile::SetDiskFilePriority(-1);
		EXPECT_EQ(CKelmFile::DoesFileExist2("b/c.txt", SOURCE_DISK | SOURCE_ARCHIVES), static_cast<uint32_t>(SOURCE_ARCHIVES));
		CKelmFile::SetDiskFilePriority(0);
		EXPECT_EQ(CKelmFile::DoesFileExist2("b/c.txt", SOURCE_DISK | SOURCE_ARCHIVES), static_cast<uint32_t>(SOURCE_DISK));
	}

	TEST_F(KelmFileTest, ExistenceCodes)
	{
		// Static, because an embedded resource is used in place and stays registered after this
		// function returns. The registered size leaves out the terminator.
		static const char res[] = "resource";
		CFileUtils::AddEmbeddedResource(":EXIST_RES", res, sizeof(res) - 1);
		WriteFile(W("sp/only_sp.txt"), "x");
		WriteStoredZip(W("e.zip"), { { "only_zip.txt", "z" } });
		ASSERT_TRUE(Mount(W("e.zip")));
		CFileManager::GetInstance()->AddSearchPath(W("sp/").c_str());

		// The result tells which source answered: 5 for a search path, 2 for an archive, 8 for a
		// resource and 0 for none.
		EXPECT_EQ(CKelmFile::DoesFileExist2("only_sp.txt", SOURCE_DEFAULT), 5u);
		EXPECT_EQ(CKelmFile::DoesFileExist2("only_zip.txt", SOURCE_DEFAULT), 2u);
		EXPECT_EQ(CKelmFile::DoesFileExist2(":EXIST_RES", SOURCE_RESOURCES), 8u);
		EXPECT_EQ(CKelmFile::DoesFileExist2("nothing.txt", SOURCE_DEFAULT | SOURCE_RESOURCES), 0u);
		EXPECT_EQ(CKelmFile::DoesFileExist2(nullptr, SOURCE_DEFAULT), 0u);
		EXPECT_FALSE(CKelmFile::DoesFileExist(nullptr));
		// The two calls differ only in the second argument, which decides whether archives are
		// asked.
		EXPECT_TRUE(CKelmFile::DoesFileExist("only_zip.txt", true, false));
		EXPECT_FALSE(CKelmFile::DoesFileExist("only_zip.txt", false, false));
		std::string diskPath;
		// The optional string receives the place where the file was really found, including the
		// search path folder.
		EXPECT_EQ(CKelmFile::DoesFileExist2("only_sp.txt", SOURCE_DISK | SOURCE_SEARCH_PATHS, &diskPath), 5u);
		EXPECT_EQ(diskPath, W("sp/only_sp.txt"));
	}

	TEST_F(KelmFileTest, SearchPathKeepsTheRequestedName)
	{
		WriteFile(W("dev/x.txt"), "found");
		CFileManager::GetInstance()->AddSearchPath(W("dev/").c_str());
		CKelmFile file;
		ASSERT_TRUE(file.OpenFile("x.txt"));
		EXPECT_EQ(FileText(file), "found");
		// The file keeps the name it was asked for, not the path below dev/ where it was found.
		EXPECT_EQ(file.GetFileName(), "x.txt");
		// an absolute name is not sought in the search paths
		EXPECT_EQ(OpenText("/x.txt"), "<not found>");
	}

	TEST_F(KelmFileTest, RelativePathFindsTheFileBesideIt)
	{
		WriteFile(W("scripts/lib/util.lua"), "lib");
		// The second argument names a file whose folder is searched: "util.lua" beside
		// "scripts/lib/main.lua" is "scripts/lib/util.lua". main.lua is never written, so it need
		// not exist.
		CKelmFile file("util.lua", "scripts/lib/main.lua");
		EXPECT_FALSE(file.isEof());
		EXPECT_EQ(FileText(file), "lib");
	}

	TEST_F(KelmFileTest, ReopeningKeepsTheFirstNameAndReadsTheNewFile)
	{
		WriteFile(W("first.txt"), "first");
		WriteFile(W("second.txt"), "second");
		CKelmFile file;
		ASSERT_TRUE(file.OpenFile("first.txt"));
		// Opened again without a close in between: the content is replaced, but the name stays
		// that of the first open. Code that reuses an object can't take GetFileName as the name of
		// the current content.
		ASSERT_TRUE(file.OpenFile("second.txt"));
		EXPECT_EQ(FileText(file), "second");
		EXPECT_EQ(file.GetFileName(), "first.txt");
		CKelmFile memory;
		ASSERT_TRUE(memory.OpenFile("<memory>", false));
		memory.WriteString("m");
		// A memory file can turn into a disk file; the "m" written before does not show up in the
		// new content.
		EXPECT_TRUE(memory.OpenFile("second.txt"));
		EXPECT_EQ(FileText(memory), "second");
	}

	TEST_F(KelmFileTest, EmbeddedResourcesAreBorrowed)
	{
		static const char fx[] = "technique T {}";
		CFileUtils::AddEmbeddedResource(":IDR_FX_TEST", fx, sizeof(fx) - 1);
		CKelmFile file;
		ASSERT_TRUE(file.OpenFile(":IDR_FX_TEST"));
		// The same pointer means that no copy was made. The resource must therefore outlive the
		// file, and close must not free it, which the check after close confirms.
		EXPECT_EQ(file.getBuffer(), fx);
		EXPECT_FALSE(file.IsBufferOwner());
		EXPECT_EQ(FileText(file), "technique T {}");
		file.close();
		EXPECT_STREQ(fx, "technique T {}");
		EXPECT_EQ(OpenText(":IDR_FX_MISSING"), "<not found>");
	}

	TEST_F(KelmFileTest, FolderNamesAndLongNames)
	{
		fs::create_directories(W("folder"));
		// A folder name, an empty name and a null name all end as a failed open.
		EXPECT_EQ(OpenText("folder/"), "<not found>");
		EXPECT_EQ(OpenText(""), "<not found>");
		EXPECT_EQ(OpenText(nullptr), "<not found>");

		std::string longName(1100, 'a');
		CKelmFile file;
		// The open fails, but the name is kept, cut from 1100 to 1023 characters.
		EXPECT_FALSE(file.OpenFile(longName.c_str()));
		EXPECT_EQ(file.GetFileName().size(), 1023u);
	}

	TEST_F(KelmFileTest, MemoryFile)
	{
		CKelmFile file;
		// This special name, opened for writing, gives a buffer that grows with each write and has
		// no file on the disk.
		ASSERT_TRUE(file.OpenFile("<memory>", false));
		EXPECT_TRUE(file.isEof());
		EXPECT_EQ(file.write("abc", 3), 3);
		EXPECT_EQ(file.getSize(), 3u);
		EXPECT_EQ(FileText(file), "abc");
		file.SetFilePointer(1, 0);
		// A write inside the content overwrites in place and does not insert, so "abc" becomes
		// "aZc".
		file.write("Z", 1);
		EXPECT_EQ(FileText(file), "aZc");
		file.SetFilePointer(2, 0);
		// The content is cut at the current position, here from "aZc" to "aZ", although the call
		// returns false for a memory file. The return value can't be used to tell whether the cut
		// took place.
		EXPECT_FALSE(file.SetEndOfFile());
		EXPECT_EQ(FileText(file), "aZ");
		EXPECT_NE(ToStringBuilder(&file), nullptr);
		// With 2 as the second argument the offset counts from the end, so the next writes append.
		file.SetFilePointer(0, 2);
		EXPECT_EQ(file.WriteString("!"), 1);
		EXPECT_EQ(file.WriteFormated("%d-%s", 7, "x"), 3);
		EXPECT_EQ(FileText(file), "aZ!7-x");
		EXPECT_EQ(file.WriteString(nullptr), 0);
		// a position before the start is refused instead of writing outside the buffer
		file.SetFilePointer(-100, 0);
		EXPECT_EQ(file.write("q", 1), 0);
		file.close();
		// After close there is no buffer to write to, and the call reports 0 bytes.
		EXPECT_EQ(file.write("late", 4), 0);
	}

	TEST_F(KelmFileTest, ReadAndSeekOnABuffer)
	{
		char data[] = "0123456789AB";
		// With false the file works on the caller's array, which must live as long as the file
		// does.
		CKelmFile file(data, 12, false);
		EXPECT_FALSE(file.isEof());
		file.seek(8);
		char out[16] = {};
		// Only 4 of the 10 bytes asked for are left after position 8. The position still moves by
		// 10, to 18, so it can't serve as a count of bytes read.
		EXPECT_EQ(file.read(out, 10), 4u);
		EXPECT_STREQ(out, "89AB");
		EXPECT_TRUE(file.isEof());
		EXPECT_EQ(file.getPos(), 18u);
		EXPECT_EQ(file.read(out, 1), 0u);

		file.seek(0);
		EXPECT_FALSE(file.isEof());
		// Offset 11 is the last byte and not yet the end; one step further is.
		file.seekRelative(11);
		EXPECT_FALSE(file.isEof());
		file.seekRelative(1);
		EXPECT_TRUE(file.isEof());
		// A position before the start also counts as the end.
		file.seek(-1);
		EXPECT_TRUE(file.isEof());

		CKelmFile copy(data, 12, true);
		EXPECT_NE(copy.getBuffer(), data);
		// A copy gets a zero behind its last byte, so it can be used as a C string; a borrowed
		// buffer gives no such promise.
		EXPECT_EQ(copy.getBuffer()[12], '\0');
		CKelmFile empty(nullptr, 0, true);
		EXPECT_TRUE(empty.isEof());
	}

	TEST_F(KelmFileTest, CreateNewFileEmptiesAnExistingFile)
	{
		WriteFile(W("out/existing.txt"), "previous content");
		{
			// The inner block closes the file through its destructor before the content is read
			// back from the disk.
			CKelmFile file;
			ASSERT_TRUE(file.CreateNewFile("out/existing.txt"));
			EXPECT_EQ(file.getPos(), 0u);
			// Size 0 shows that the old content is gone at once, not just overwritten from the
			// start.
			EXPECT_EQ(file.getSize(), 0u);
			EXPECT_EQ(file.WriteString("new"), 3);
			EXPECT_EQ(file.getSize(), 3u);
		}
		EXPECT_EQ(ReadFile(W("out/existing.txt")), "new");
		CKelmFile deep;
		// With true, the missing folders a, b and c are made first.
		ASSERT_TRUE(deep.CreateNewFile("a/b/c/d.txt", true));
		deep.close();
		EXPECT_TRUE(fs::exists(W("a/b/c/d.txt")));
	}

	TEST_F(KelmFileTest, LastModifiedTimeIsKeptAfterClose)
	{
		const uint32_t dosTime = StoredZipDosTime();
		{
			CKelmFile file;
			ASSERT_TRUE(file.CreateNewFile("timed.txt"));
			// The time is set before the write on purpose: writing gives the file a new time, so
			// the wanted one has to be put back when the file closes.
			EXPECT_TRUE(file.WriteLastModifiedTime(dosTime));
			file.WriteString("written after the time was set");
		}
		time_t expected = 0;
		// The date sits in the high 16 bits and the time in the low 16 bits.
		dosdatetime2filetime(static_cast<uint16_t>(dosTime >> 16), static_cast<uint16_t>(dosTime & 0xFFFF), &expected);
		CKelmFileInfo info;
		ASSERT_TRUE(CFileUtils::GetFileInfo(W("timed.txt").c_str(), info));
		EXPECT_EQ(info.m_ftLastWriteTime, expected);

		CKelmFile file;
		EXPECT_TRUE(file.SetLastModifiedTime(5));
		// Setting the value that is already there reports false, as nothing changes.
		EXPECT_FALSE(file.SetLastModifiedTime(5));
	}

	TEST_F(KelmFileTest, CompressedReadAndDecompress)
	{
		// The long run makes the deflated form clearly smaller than the text, and "tail" shows
		// whether the end arrives too.
		std::string text(2000, 'k');
		text += "tail";
		CKelmFile plain(text.data(), static_cast<int>(text.size()), false);
		// Unpacking a buffer that is not compressed succeeds and leaves it alone, so callers need
		// not check first.
		EXPECT_TRUE(plain.Decompress());
		EXPECT_FALSE(plain.IsCompressed());
		EXPECT_EQ(plain.getSize(), text.size());

		WriteStoredZip(W("deflated.zip"), { { "d.txt", text } }, true);
		WriteStoredZip(W("stored.zip"), { { "s.txt", "stored bytes" } });
		ASSERT_TRUE(Mount(W("deflated.zip")));
		ASSERT_TRUE(Mount(W("stored.zip")));

		EXPECT_EQ(OpenText("d.txt"), text);

		CKelmFile raw;
		// The last argument asks for the bytes as they lie in the archive. The file then stays
		// compressed until Decompress replaces its buffer; the plain open above unpacks by itself.
		ASSERT_TRUE(raw.OpenFile("d.txt", true, nullptr, true));
		EXPECT_TRUE(raw.IsCompressed());
		EXPECT_LT(raw.getSize(), text.size());
		ASSERT_TRUE(raw.Decompress());
		EXPECT_FALSE(raw.IsCompressed());
		EXPECT_EQ(FileText(raw), text);
		// The unpacked buffer also has a zero behind its last byte.
		EXPECT_EQ(raw.getBuffer()[text.size()], '\0');

		CKelmFile storedRaw;
		ASSERT_TRUE(storedRaw.OpenFile("s.txt", true, nullptr, true));
		// A stored entry has no compressed form, so even a raw open gives the plain bytes.
		EXPECT_FALSE(storedRaw.IsCompressed());
		EXPECT_EQ(FileText(storedRaw), "stored bytes");
		EXPECT_TRUE(storedRaw.Decompress());

		// a corrupt compressed buffer is reported, not handed out as data
		CKelmFile corrupt;
		ASSERT_TRUE(corrupt.OpenFile("d.txt", true, nullptr, true));
		// Bytes of 0xFF are no valid deflate stream: the block type bits 11 are reserved, so
		// decoding fails at the first block.
		memset(corrupt.getBuffer(), 0xFF, static_cast<size_t>(corrupt.getSize()));
		EXPECT_FALSE(corrupt.Decompress());
	}

	TEST_F(KelmFileTest, ExtractionRefusesNamesLeavingTheExtractFolder)
	{
		WriteFile(W("in/ok.txt"), "ok");
		WriteStoredZip(W("slip.zip"), { { "../escaped.txt", "evil" }, { "fine/inner.txt", "inner" } });
		ASSERT_TRUE(Mount(W("slip.zip")));
		// While this is on, a file that is opened is also copied to _EXTRACT in the writable
		// folder, under the name it was opened by.
		CKelmFile::SetExtractFileProperty(true);
		EXPECT_EQ(OpenText("in/ok.txt"), "ok");
		EXPECT_EQ(OpenText("fine/inner.txt"), "inner");
		// The result is ignored: only what appears on the disk matters here.
		OpenText("../escaped.txt");
		// The switch is not bound to one file object, so it is turned off again before the next
		// opens.
		CKelmFile::SetExtractFileProperty(false);

		EXPECT_EQ(ReadFile(W("_EXTRACT/in/ok.txt")), "ok");
		EXPECT_EQ(ReadFile(W("_EXTRACT/fine/inner.txt")), "inner");
		EXPECT_FALSE(fs::exists(W("escaped.txt")));
		EXPECT_FALSE(fs::exists(W("_EXTRACT/../escaped.txt")));
		// The writable folder ends with a slash: the first parent_path only drops that slash, and
		// the second goes up one folder.
		EXPECT_FALSE(fs::exists(fs::path(Writable()).parent_path().parent_path() / "escaped.txt"));
	}

	TEST_F(KelmFileTest, WholeFileOperations)
	{
		WriteFile(W("crc.txt"), "123456789");
		// 0xCBF43926 is the standard CRC-32 check value for "123456789". A missing file gives 0,
		// which is also the CRC-32 of empty data, so 0 alone does not prove that a file is
		// missing.
		EXPECT_EQ(CKelmFile::CRC32("crc.txt"), 0xCBF43926u);
		EXPECT_EQ(CKelmFile::CRC32("missing.txt"), 0u);

		EXPECT_TRUE(CKelmFile::BackupFile("crc.txt"));
		EXPECT_EQ(ReadFile(W("crc.txt.bak")), "123456789");
		EXPECT_FALSE(CKelmFile::BackupFile("missing.txt"));

		// The empty entry comes first and is passed over. The first entry with content is written
		// under the given target name, not under its own, and an archive with only empty entries
		// makes the call fail.
		WriteStoredZip(W("dl.zip"), { { "empty.txt", "" }, { "second.txt", "payload" } });
		std::string zip = ReadFile(W("dl.zip"));
		EXPECT_TRUE(CKelmFile::UnzipMemToFile(zip.data(), static_cast<int>(zip.size()), "cache/asset.bin"));
		EXPECT_EQ(ReadFile(W("cache/asset.bin")), "payload");
		WriteStoredZip(W("none.zip"), { { "empty.txt", "" } });
		std::string none = ReadFile(W("none.zip"));
		EXPECT_FALSE(CKelmFile::UnzipMemToFile(none.data(), static_cast<int>(none.size()), "cache/none.bin"));
	}

	TEST_F(KelmFileTest, FileInfoAcrossSources)
	{
		WriteStoredZip(W("a.zip"), { { "b/c.txt", "abc" } });
		ASSERT_TRUE(Mount(W("a.zip")));
		CKelmFileInfo info;
		ASSERT_TRUE(CKelmFile::GetFileInfo("b/c.txt", info, SOURCE_DEFAULT));
		EXPECT_EQ(info.m_mode, CKelmFileInfo::ModeFileInZip);
		EXPECT_EQ(info.m_dwFileSize, 3u);
		EXPECT_EQ(info.m_sFullpath, "zip://" + W("a.zip") + "/b/c.txt");
		// The entry's time is not reported here, whereas GetLastModifiedTime on an opened archive
		// file does give it.
		EXPECT_EQ(info.m_ftLastWriteTime, 0);

		TempFolder dev;
		WriteFile(dev / "b/c.txt", "dev copy");
		CFileUtils::SetDevDirectory(dev.Path());
		CKelmFileInfo devInfo;
		// The dev copy hides the archive entry of the same name. Its full path comes back as the
		// requested name with forward slashes, not as the place on the disk.
		ASSERT_TRUE(CKelmFile::GetFileInfo("b\\c.txt", devInfo, SOURCE_DISK | SOURCE_ARCHIVES));
		EXPECT_EQ(devInfo.m_mode, CKelmFileInfo::ModeFile);
		EXPECT_EQ(devInfo.m_dwFileAttributes, 0u);
		EXPECT_EQ(devInfo.m_sFullpath, "b/c.txt");
		// dev ends with this function, so the setting is cleared before it could point to a folder
		// that is gone.
		CFileUtils::SetDevDirectory("");

		CKelmFileInfo missing;
		EXPECT_FALSE(CKelmFile::GetFileInfo("nothing/here.txt", missing, SOURCE_DEFAULT));
	}

	/** a manifest with one listed file whose cache copy may be missing */
	class TestAssets : public IFileAssetServices, public IAssetFileEntry
	{
	public:
		// Changes the name in place and returns true if it did; the open then goes on with the new
		// name.
		bool ReplaceFile(std::string& filename) override
		{
			if (filename == "old.txt")
			{
				filename = "new.txt";
				return true;
			}
			return false;
		}
		// An owning pointer would delete the fixture on release, although it lives on the stack of
		// the test.
		std::shared_ptr<IAssetFileEntry> GetAssetFile(const std::string& filename, bool, bool) override
		{
			// the fixture is its own entry; the share does not own it
			return filename == "listed.txt" ? std::shared_ptr<IAssetFileEntry>(std::shared_ptr<IAssetFileEntry>(), this) : nullptr;
		}
		void LoaderLog(const std::string& text) override { log += text; }
		const std::string& GetLocalFileName() override { return localName; }
		bool DoesFileExist() override { return cached; }
		// Counts the attempt and fails, so a test can tell whether a download was tried.
		bool SyncFile() override
		{
			++downloads;
			return false;
		}

		std::string log;
		std::string localName = "temp/cache/x/abcdef";
		bool cached = false;
		int downloads = 0;
	};

	TEST_F(KelmFileTest, AssetFilesAndTheReplaceMap)
	{
		TestAssets assets;
		// The pointer refers to a local object and has to be withdrawn at the end of this test,
		// before assets is destroyed.
		SetFileAssetServices(&assets);
		WriteFile(W("new.txt"), "replacement");
		WriteFile(W("plain.txt"), "plain");

		// old.txt is never written, so this content can only come through the replace map.
		EXPECT_EQ(OpenText("old.txt"), "replacement");

		CKelmFile plain;
		// plain.txt is not in the manifest, so the local file is used and the log says so.
		EXPECT_TRUE(plain.OpenAssetFile("plain.txt", true));
		EXPECT_NE(assets.log.find("KelmFile.OpenAssetFile using local file:plain.txt\n"), std::string::npos);

		CKelmFile listed;
		// The file is listed but not cached, and false forbids the download: the open fails
		// without a call to SyncFile.
		EXPECT_FALSE(listed.OpenAssetFile("listed.txt", false));
		EXPECT_EQ(assets.downloads, 0);

		WriteFile(W(assets.localName), "cached");
		assets.cached = true;
		CKelmFile cached;
		// The content comes from the cache file, while the object keeps the name "listed.txt" that
		// it was asked for.
		EXPECT_TRUE(cached.OpenAssetFile("listed.txt", false));
		EXPECT_EQ(FileText(cached), "cached");
		EXPECT_EQ(cached.GetFileName(), "listed.txt");
		EXPECT_TRUE(CKelmFile::DoesAssetFileExist("listed.txt"));
		SetFileAssetServices(nullptr);
	}
}
