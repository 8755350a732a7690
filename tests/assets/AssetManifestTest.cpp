// The asset manifest: its lines, keys, folder entries and switches; the
// verified cache (only checked bytes reach it, never a ".tmp"); and downloads
// from a local server, synchronous and with waiters, plain and zipped.
#include "assets/AssetEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/FileAssetServices.h"
#include "assets/manifest/AssetManifest.h"
#include "io/KelmFile.h"
#include "tests/assets/AssetTestHelpers.h"
#include "util/MD5.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace KelmEngine;
namespace fs = std::filesystem;
using KelmAssetTests::ServedFolderPeer;
using KelmAssetTests::Md5Of;

namespace
{
// Reads in binary, without any conversion. A missing file gives an empty string, so comparing with
// known bytes fails instead of throwing.
std::string Slurp(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 32 hexadecimal digits in both cases of letters, so a parser that took only one case would refuse
// the good lines. The cache path keeps the letters as they are written here.
const std::string kDigest = "0123456789abcdef0123456789ABCDEF";

TEST(AssetManifestLine, FieldsKeysAndTypes)
{
	struct Case
	{
		std::string line;
		bool accepted;
		// The key is lower case with forward slashes and without the last ".z" or ".p". Only ".z"
		// marks a compressed file, so "oak.x.p" has the key "oak.x" and is not compressed.
		std::string key;
		bool compressed;
		int type;
		// A picture of 100 bytes goes to queue 1 and one of 2000000 bytes to queue 3, while a
		// sound file of that size goes to queue 4.
		int queue;
	};
	const Case cases[] = {
		{"Texture/Sky.DDS.z," + kDigest + ",2048", true, "texture/sky.dds", true, 1, 1},
		{"models\\Tree\\oak.x.p," + kDigest + ",10", true, "models/tree/oak.x", false, 2, 1},
		{"big/photo.png," + kDigest + ",2000000", true, "big/photo.png", false, 6, 3},
		{"music/song.mp3," + kDigest + ",2000000", true, "music/song.mp3", false, 5, 4},
		{"ui/button.png," + kDigest + ",100", true, "ui/button.png", false, 3, 1},
		{"readme.txt," + kDigest + ",1,extra", false, "", false, 0, 0},   // size text must be digits only
		{"a.png," + kDigest + ",2048 ", false, "", false, 0, 0},          // trailing space
		{"a.png," + kDigest + ",0", false, "", false, 0, 0},              // size 0
		{"a.png," + kDigest + ",99999999999", false, "", false, 0, 0},    // beyond 32 bits
		{"a.png," + kDigest, false, "", false, 0, 0},                     // one comma
		{"a.png,./../../../x/" + kDigest + ",12", false, "", false, 0, 0}, // path in the digest
		{"a.png,0123456789abcdef0123456789abcdeg,12", false, "", false, 0, 0},
	};
	for (const Case& c : cases)
	{
		AssetManifestLine parsed;
		// A refused line ends its case here, as nothing else about the parsed value is checked.
		// The digest becomes part of a file name in the cache, which is why one holding slashes or
		// a letter beyond f has to be refused.
		ASSERT_EQ(c.accepted, ParseAssetManifestLine(c.line, parsed)) << c.line;
		if (!c.accepted)
			continue;
		EXPECT_EQ(c.key, parsed.key) << c.line;
		EXPECT_EQ(c.compressed, parsed.compressed) << c.line;
		// The file name in the cache is the digest with the size text straight after it, without
		// the asset's own name.
		EXPECT_EQ("temp/cache/0/" + kDigest + parsed.sizeText, parsed.cachePath) << c.line;
		AssetFileEntry entry(parsed, c.line);
		EXPECT_EQ(c.type, entry.GetFileType()) << c.line;
		EXPECT_EQ(c.queue, entry.GetRequestQueueID()) << c.line;
	}
}

TEST(AssetManifestLine, UrlsEscapeEverythingButUnreservedSlashAndComma)
{
	// The comma stays as it is because the address ends in the manifest line's own ",digest,size".
	// A space becomes %20 and a plus sign %2B.
	EXPECT_EQ("My%20Dir/a%2Bb%3F%23.png,abc,12", EncodeAssetUrlPath("My Dir/a+b?#.png,abc,12"));
	AssetEntity::SetAssetServerUrl("http://assets.example/");
	AssetManifestLine parsed;
	const std::string line = "Texture/Sky Blue.dds.z," + kDigest + ",2048";
	ASSERT_TRUE(ParseAssetManifestLine(line, parsed));
	// The address uses the line as written, with its capitals and its ".z", and not the lower-case
	// key that lookups use.
	EXPECT_EQ("http://assets.example/Texture/Sky%20Blue.dds.z," + kDigest + ",2048", AssetFileEntry(parsed, line).GetAbsoluteUrl());
	AssetEntity::SetAssetServerUrl("");
}

/** Each test runs in its own empty folder: the cache lives under "temp/cache/" there. */
class AssetManifestTest : public ::testing::Test
{
protected:
	// The manifest's cache paths are relative, so the working directory is moved into a folder
	// named after the process and the test. The old directory and writable path are saved before
	// they are changed, since both hold for the whole process.
	void SetUp() override
	{
		m_old = fs::current_path();
		m_dir = fs::temp_directory_path() / ("kelm_manifest_" + std::to_string(getpid()) + "_" +
												::testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::remove_all(m_dir);
		// Creates the test folder itself along with "served", so it must come before the working
		// directory is changed.
		fs::create_directories(m_dir / "served");
		fs::current_path(m_dir);
		m_oldWritable = CKelmFile::GetWritablePath();
		CKelmFile::SetWritablePath(m_dir.string() + "/");
		m_manifest.CleanUp();
		m_manifest.PrepareCacheFolders();
	}
	void TearDown() override
	{
		CKelmFile::SetWritablePath(m_oldWritable);
		// Leaves the folder before removing it, so the process isn't left in a directory that no
		// longer exists.
		fs::current_path(m_old);
		fs::remove_all(m_dir);
	}

	/** A served file and its manifest line. */
	std::string Serve(const std::string& name, const std::string& bytes, const std::string& listedBytes)
	{
		std::ofstream(m_dir / "served" / name, std::ios::binary) << bytes;
		// Digest and size are those of listedBytes, while the file holds bytes. Passing two
		// different texts gives a download that arrives in full and then fails its check: "good
		// bytes" listed as "good bytes!" has 10 bytes where 11 are announced.
		return name + "," + Md5Of(listedBytes) + "," + std::to_string(listedBytes.size());
	}
	// Walks all folders under temp and keeps the bare file names, so a stray file is seen wherever
	// it lies. The order is up to the file system, so a whole list is compared only where one file
	// is expected.
	std::vector<std::string> CacheFiles()
	{
		std::vector<std::string> files;
		for (auto& e : fs::recursive_directory_iterator(m_dir / "temp"))
			if (e.is_regular_file())
				files.push_back(e.path().filename().string());
		return files;
	}

	CAssetManifest m_manifest;
	fs::path m_old;
	fs::path m_dir;
	std::string m_oldWritable;
};

TEST_F(AssetManifestTest, LaterLinesWinAndFoldersAreListed)
{
	// The walk is recursive, so nested folders are counted as well. It runs before any file is
	// stored.
	EXPECT_EQ(37, (int)std::distance(fs::recursive_directory_iterator("temp"), fs::recursive_directory_iterator()));
	m_manifest.AddEntry(("Models/Tree/Oak.X," + kDigest + ",10").c_str());
	m_manifest.AddEntry(("models\\tree\\oak.x," + kDigest + ",20").c_str());
	m_manifest.AddEntry(nullptr);
	// Both lines reduce to the same key despite backslashes and capitals, and the size of 20 shows
	// that the second one replaced the first.
	EXPECT_EQ(20, m_manifest.GetFile("MODELS/TREE/OAK.X")->GetFileSize());
	EXPECT_TRUE(m_manifest.DoesFileExist("models/tree"));
	EXPECT_FALSE(m_manifest.DoesFileExist("models"));
	// One entry is the file and the other its folder "models/tree". The folder above it gets no
	// entry, so "models" is not found.
	EXPECT_EQ(2, m_manifest.GetEntryCount());

	// Switching the manifest off hides its entries without dropping them; they are needed again
	// after it is switched back on.
	m_manifest.EnableManifest(false);
	EXPECT_EQ(nullptr, m_manifest.GetFile("models/tree/oak.x"));
	m_manifest.EnableManifest(true);

	// a name present on disk is read from there when local files come first
	fs::create_directories("models/tree");
	std::ofstream("models/tree/oak.x") << "local";
	m_manifest.SetUseLocalFileFirst(true);
	EXPECT_EQ(nullptr, m_manifest.GetFile("models/tree/oak.x"));
	// With both further arguments true the entry is found although the local file is present.
	EXPECT_NE(nullptr, m_manifest.GetFile("models/tree/oak.x", true, true));
}

TEST_F(AssetManifestTest, OnlyVerifiedBytesReachTheCache)
{
	const std::string bytes = "texture bytes";
	m_manifest.AddEntry(("a.png," + Md5Of(bytes) + "," + std::to_string(bytes.size())).c_str());
	AssetFileEntryPtr entry = m_manifest.GetFile("a.png");
	ASSERT_TRUE(entry);
	EXPECT_FALSE(entry->DoesFileExist());

	// The first body has the right length of 13 but a wrong last byte, the second is one byte
	// short, and the third is correct. The order matters: the refused ones must leave the entry
	// able to accept the good one.
	struct Case
	{
		std::string body;
		bool stored;
	} cases[] = {{"texture bytez", false}, {"texture byte", false}, {bytes, true}};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.stored, entry->SaveToDisk(c.body.data(), (int)c.body.size(), true)) << c.body;
		EXPECT_EQ(c.stored ? 1 : 0, entry->GetSyncState()) << c.body;
	}
	EXPECT_EQ(bytes, Slurp(entry->GetLocalFileName()));
	// Comparing the whole list also shows that the refused bodies left nothing behind.
	EXPECT_EQ(std::vector<std::string>{Md5Of(bytes) + "13"}, CacheFiles());
	EXPECT_TRUE(entry->DoesFileExist());
}

// Server and loader are started once for all tests of the suite, while each test serves its own
// folder. The base fixture's SetUp has to run first, because it creates the folder to be served.
class AssetManifestDownloadTest : public AssetManifestTest
{
protected:
	static void SetUpTestSuite()
	{
		s_peer = new ServedFolderPeer("kelm_manifest_served");
		CAsyncLoader::GetSingleton().Start(2);
	}
	static void TearDownTestSuite()
	{
		// The loader stops before the server is deleted, so no download is still running against
		// it.
		CAsyncLoader::GetSingleton().Stop();
		delete s_peer;
		AssetEntity::SetAssetServerUrl("");
	}
	void SetUp() override
	{
		AssetManifestTest::SetUp();
		ASSERT_NE(0, s_peer->Port());
		AssetEntity::SetAssetServerUrl(s_peer->Serve(m_dir / "served").c_str());
	}
	void TearDown() override
	{
		// The folder is withdrawn from the server before the base fixture deletes it.
		s_peer->Unserve();
		AssetManifestTest::TearDown();
	}
	/** Waits (bounded) for the slot form's answer. */
	int SyncWithSlot(AssetFileEntry& entry)
	{
		std::mutex lock;
		std::condition_variable done;
		// 99 stands for "no answer yet" and is what the wait below tests for, so it must not be a
		// result the slot can deliver.
		int result = 99;
		// The mutex isn't held during this call. A slot run on this same thread would otherwise
		// lock it a second time and never return. When the request itself is refused there is
		// nothing to wait for, and -100 tells that apart from a failed download.
		if (entry.SyncFile_AsyncSlot([&](int r, AssetFileEntry*) {
				std::lock_guard<std::mutex> guard(lock);
				result = r;
				done.notify_all();
			}) < 0)
			return -100;
		std::unique_lock<std::mutex> guard(lock);
		// The condition is tested before waiting, so an answer that came in earlier isn't missed.
		done.wait_for(guard, std::chrono::seconds(20), [&] { return result != 99; });
		return result;
	}

	static ServedFolderPeer* s_peer;
};
ServedFolderPeer* AssetManifestDownloadTest::s_peer = nullptr;

TEST_F(AssetManifestDownloadTest, SynchronousDownloadsAreCheckedAndTriedTwice)
{
	struct Case
	{
		std::string name, served, listed;
		bool ok;
		int state;
	} cases[] = {
		{"good.png", "good bytes", "good bytes", true, 1},
		{"badmd5.png", "good bytes", "other byte", false, 3},
		{"badsize.png", "good bytes", "good bytes!", false, 3},
	};
	for (const Case& c : cases)
		m_manifest.AddEntry(Serve(c.name, c.served, c.listed).c_str());
	m_manifest.AddEntry(("missing.png," + kDigest + ",5").c_str());
	for (const Case& c : cases)
	{
		AssetFileEntryPtr entry = m_manifest.GetFile(c.name);
		EXPECT_EQ(c.ok, entry->SyncFile()) << c.name;
		EXPECT_EQ(c.state, entry->GetSyncState()) << c.name;
		// One call to SyncFile makes both tries itself: a good file counts one download and a bad
		// one counts two.
		EXPECT_EQ(c.ok ? 1 : 2, entry->GetDownloadCount()) << c.name;
	}
	AssetFileEntryPtr missing = m_manifest.GetFile("missing.png");
	EXPECT_FALSE(missing->SyncFile());
	EXPECT_EQ(3, missing->GetSyncState());
	EXPECT_TRUE(missing->HasReachedMaxRetryCount());
	EXPECT_FALSE(missing->SyncFile()) << "a third call gives up at once";
	// The count is still 2, so the further call did not go to the server again.
	EXPECT_EQ(2, missing->GetDownloadCount());
	// 1 means the file is ready, -1 that it failed, and 0 that the manifest doesn't list it.
	EXPECT_EQ(1, m_manifest.CheckSyncFile("good.png"));
	EXPECT_EQ(-1, m_manifest.CheckSyncFile("missing.png"));
	EXPECT_EQ(0, m_manifest.CheckSyncFile("unlisted.png"));
	EXPECT_EQ(std::vector<std::string>{Md5Of("good bytes") + "10"}, CacheFiles());
}

TEST_F(AssetManifestDownloadTest, DownloadsWithWaitersAndZippedCopies)
{
	m_manifest.AddEntry(Serve("plain.txt", "plain text", "plain text").c_str());
	// a ".z" copy: the listed digest and size are the archive's
	const fs::path zip = m_dir / "served" / "packed.txt.z";
	const std::string cmd = "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
							"z.writestr('packed.txt','unpacked text'); z.close()\" " +
							zip.string();
	ASSERT_EQ(0, std::system(cmd.c_str()));
	// The archive holds the time it was made, so its bytes differ from run to run and the digest
	// has to be worked out here.
	const std::string zipped = Slurp(zip);
	m_manifest.AddEntry(("packed.txt.z," + Md5Of(zipped) + "," + std::to_string(zipped.size())).c_str());
	m_manifest.AddEntry(("gone.txt," + kDigest + ",5").c_str());

	AssetFileEntryPtr plain = m_manifest.GetFile("plain.txt");
	EXPECT_EQ(0, SyncWithSlot(*plain));
	EXPECT_EQ("plain text", Slurp(plain->GetLocalFileName()));
	EXPECT_EQ(0, SyncWithSlot(*plain)) << "a ready entry answers at once";
	// Still one download after two requests; the second was answered from the cache.
	EXPECT_EQ(1, plain->GetDownloadCount());

	AssetFileEntryPtr packed = m_manifest.GetFile("packed.txt");
	ASSERT_TRUE(packed && packed->IsCompressed());
	EXPECT_EQ(0, SyncWithSlot(*packed));
	// The check is made on the archive's bytes, but what the entry's local file holds is the
	// unpacked text.
	EXPECT_EQ("unpacked text", Slurp(packed->GetLocalFileName()));

	AssetFileEntryPtr gone = m_manifest.GetFile("gone.txt");
	EXPECT_EQ(-1, SyncWithSlot(*gone)) << "a 404 is not retried";
	EXPECT_FALSE(gone->IsDownloading());
	for (const std::string& file : CacheFiles())
		EXPECT_EQ(std::string::npos, file.find(".tmp")) << file;
}

TEST_F(AssetManifestDownloadTest, ClearedEntriesFinishTheirDownload)
{
	m_manifest.AddEntry(Serve("late.txt", "late bytes", "late bytes").c_str());
	// A raw pointer on purpose: the test holds no share of the entry, so after CleanUp only the
	// download keeps it alive. From then on the entry is used only through the slot's own
	// argument.
	AssetFileEntry* entry = m_manifest.GetFile("late.txt").get();
	std::mutex lock;
	std::condition_variable done;
	int result = 99;
	ASSERT_TRUE(entry->SyncFile_AsyncSlot([&](int r, AssetFileEntry* e) {
		std::lock_guard<std::mutex> guard(lock);
		// -50 marks an answer that came while the file was not in the cache, so it can't pass for
		// success.
		result = e->DoesFileExist() ? r : -50;
		done.notify_all();
	}) >= 0);
	m_manifest.CleanUp(); // the running download holds the entry
	std::unique_lock<std::mutex> guard(lock);
	done.wait_for(guard, std::chrono::seconds(20), [&] { return result != 99; });
	EXPECT_EQ(0, result);
}

// A file opened as an asset file downloads through the manifest on the
// opening thread; a manifest cleared on another thread meanwhile leaves the
// opener with its own share of the entry.
TEST_F(AssetManifestDownloadTest, AnOpenerKeepsItsEntryWhileAnotherThreadClearsTheManifest)
{
	// OpenAssetFile is given no manifest, so this test fills the shared one and not the fixture's
	// own.
	CAssetManifest& manifest = CAssetManifest::GetSingleton();
	manifest.CleanUp();
	manifest.PrepareCacheFolders();
	manifest.AddEntry(Serve("held.txt", "held bytes", "held bytes").c_str());
	const fs::path hold = m_dir / "served" / "held.txt.hold";
	const fs::path asked = m_dir / "served" / "held.txt.asked";
	// The hold file must exist before the opener starts, so that the download stays unfinished
	// until the manifest has been cleared.
	std::ofstream(hold) << "";
	RegisterFileAssetServices();
	bool opened = false;
	std::string text;
	std::thread opener([&] {
		CKelmFile file;
		opened = file.OpenAssetFile("held.txt", true);
		if (opened && file.getBuffer())
			text.assign(file.getBuffer(), (size_t)file.getSize());
	});
	// Waits for the sign that the request has arrived, at most 2000 times 10 milliseconds, about
	// 20 seconds.
	for (int i = 0; i < 2000 && !fs::exists(asked); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	// EXPECT lets the test go on after a failure: the hold still has to be removed and the thread
	// joined, because destroying a thread that can be joined ends the program.
	EXPECT_TRUE(fs::exists(asked)) << "the download reached the server";
	// The opener is in the middle of its download here. The hold is removed only afterwards, so
	// the download finishes with the manifest already empty.
	manifest.CleanUp();
	fs::remove(hold);
	// opened and text are written by the other thread without a lock, so they may be read only
	// after the join. The services also stay registered until then.
	opener.join();
	UnregisterFileAssetServices();
	EXPECT_TRUE(opened);
	EXPECT_EQ("held bytes", text);
}
} // namespace
