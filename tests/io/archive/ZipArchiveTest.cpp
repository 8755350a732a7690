/*
 * Exercises the zip writer and reader against each other, against Python's zipfile and the zip and
 * unzip tools, and against hand-built archives with false headers. Most in-memory tests go from
 * BuildZip through OpenBytes to ReadWhole, while the writer tests save to a scratch folder and
 * reopen the result. The hostile cases form a table that names the expected outcome of the open,
 * the entry to read and the log text. Python 3, zip and unzip must be on the path, since a failing
 * command fails its test.
 */
#include "io/archive/ZipArchive.h"

#include "ArchiveTestUtil.h"
#include "io/FileHandle.h"
#include "io/SearchResult.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

using namespace KelmEngine;
using namespace ArchiveTest;

namespace
{
::testing::Environment* const g_logEnv = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

// Reads an entry whole through the archive interface; nullopt-like empty flag on failure.
bool ReadWhole(CZipArchive& zip, const std::string& name, std::string& out)
{
	// Success needs the full size reported by GetFileSize to arrive, so a short read counts as
	// failure. After a failed read the output still has that size and its content means nothing;
	// after a failed open it is left as it was.
	FileHandle h;
	if (!zip.OpenFile(name.c_str(), h))
		return false;
	out.assign(zip.GetFileSize(h), '\0');
	uint32_t read = 0, time = 0;
	const bool ok = zip.ReadFile(h, out.data(), static_cast<uint32_t>(out.size()), read, time);
	zip.CloseFile(h);
	return ok && read == out.size();
}

// An archive opened over a copy of the bytes (the archive owns the copy).
std::unique_ptr<CZipArchive> OpenBytes(const std::string& bytes, bool ignoreCase = true)
{
	auto zip = std::make_unique<CZipArchive>(ignoreCase);
	auto* copy = new uint8_t[bytes.size() + 1];
	std::memcpy(copy, bytes.data(), bytes.size());
	// The size passed leaves out the spare byte of the allocation. A null result stands for a
	// refused open, which lets callers test the pointer itself.
	if (!zip->OpenMemFile(copy, static_cast<uint32_t>(bytes.size()), true))
		return nullptr;
	return zip;
}

class ZipArchiveTest : public ::testing::Test
{
protected:
	void SetUp() override { m_dir = MakeTempDir("zip"); }
	void TearDown() override { std::filesystem::remove_all(m_dir); }
	std::string m_dir;
};
}

TEST(ArchiveNameHash, MatchesPublishedValuesAndWidensHighBytesAsSigned)
{
	// These are 32-bit FNV-1a values: XOR each byte into the hash, then multiply by the prime. The
	// empty name returns the starting value 2166136261.
	EXPECT_EQ(ArchiveNameHash("abc"), 0x1A47E90Bu);
	EXPECT_EQ(ArchiveNameHashLowerCase("abc"), 0x1A47E90Bu);
	EXPECT_EQ(ArchiveNameHashLowerCase("ABC"), 0x1A47E90Bu);
	EXPECT_NE(ArchiveNameHash("ABC"), 0x1A47E90Bu);
	// The byte 0xC3 enters the XOR as 0xFFFFFFC3, not as 0x000000C3. An implementation that widens
	// it unsigned takes another path, and names outside ASCII would no longer match stored hashes.
	EXPECT_EQ(ArchiveNameHash("\xC3\xA9"), 0x3CFA68C1u);
	EXPECT_EQ(ArchiveNameHash(""), 2166136261u);
}

TEST(DosTime, ConvertsBothWays)
{
	struct tm t = {};
	t.tm_year = 2020 - 1900;
	t.tm_mon = 5;
	t.tm_mday = 15;
	t.tm_hour = 13;
	t.tm_min = 45;
	t.tm_sec = 31;
	// Minus one lets mktime decide about daylight saving, so the local time stays 13:45:31 in the
	// zone of the test machine.
	t.tm_isdst = -1;
	const time_t when = mktime(&t);
	uint16_t date = 0, time = 0;
	filetime2dosdatetime(&when, &date, &time);
	// The date packs years since 1980, month and day: 40 << 9 is 0x5000, 6 << 5 is 0xC0 and 15 is
	// 0x0F, together 0x50CF.
	EXPECT_EQ(date, 0x50CF);
	// The time packs hours, minutes and half seconds: 13 << 11 is 0x6800, 45 << 5 is 0x5A0 and 31
	// / 2 is 15, together 0x6DAF.
	EXPECT_EQ(time, 0x6DAF);
	time_t back = 0;
	dosdatetime2filetime(date, time, &back);
	// Seconds are kept in steps of two, so 31 comes back as 30.
	EXPECT_EQ(back, when - 1);
}

TEST_F(ZipArchiveTest, ZipWrittenByEngineIsAcceptedByPythonWithRightMethods)
{
	const std::string big(20000, 'k');
	WriteFile(m_dir + "src/disk.txt", big);
	const std::string zipPath = m_dir + "out.zip";
	std::unique_ptr<CZipWriter> writer(CZipWriter::CreateZip(zipPath.c_str(), nullptr));
	writer->ZipAddFolder("dir/");
	writer->ZipAdd("dir/disk.txt", (m_dir + "src/disk.txt").c_str());
	// Each entry holds its own name as data. The list pairs extensions that are stored as they are
	// with near misses that are deflated: upper case, no dot, and a longer spelling.
	const char* const names[] = {"a.pkg", "a.zip", "a.p3d", "a.ogg", "a.png", "a.jpg", "a.mp3", "a.PNG", "a.lua", "ajpg", "a.jpeg"};
	for (const char* n : names)
		writer->ZipAddData(n, n, std::strlen(n));
	ASSERT_EQ(writer->SaveAndClose(), CZipWriter::ZIP_OK);

	const std::string script = m_dir + "check.py";
	WriteFile(script,
		"import sys, zipfile\n"
		"z = zipfile.ZipFile(sys.argv[1])\n"
		"assert z.testzip() is None\n"
		"for i in z.infolist():\n"
		"    print(i.filename, i.compress_type, len(z.read(i.filename)))\n");
	const std::string listing = m_dir + "listing.txt";
	// An assertion that fails inside the script makes Python exit with a non-zero status, which
	// shows up here.
	ASSERT_EQ(std::system(("python3 " + script + " " + zipPath + " > " + listing).c_str()), 0);
	const std::string text = ReadFile(listing);
	// Each line of the listing reads name, method, plain size; method 0 is stored and 8 is
	// deflated.
	EXPECT_NE(text.find("dir/ 0 0"), std::string::npos);
	EXPECT_NE(text.find("dir/disk.txt 8 20000"), std::string::npos);
	for (const char* stored : {"a.pkg", "a.zip", "a.p3d", "a.ogg", "a.png", "a.jpg", "a.mp3"})
		EXPECT_NE(text.find(std::string(stored) + " 0 5"), std::string::npos) << stored;
	for (const char* deflated : {"a.PNG", "a.lua", "ajpg", "a.jpeg"})
		EXPECT_NE(text.find(std::string(deflated) + " 8"), std::string::npos) << deflated;
	EXPECT_EQ(std::system(("unzip -tq " + zipPath + " > /dev/null").c_str()), 0);

	CZipArchive zip;
	ASSERT_TRUE(zip.Open(zipPath, 1));
	std::string out;
	ASSERT_TRUE(ReadWhole(zip, "dir/disk.txt", out));
	EXPECT_EQ(out, big);
	ASSERT_TRUE(ReadWhole(zip, "a.png", out));
	EXPECT_EQ(out, "a.png");
}

// More entries than the end record's 16-bit counts hold: the writer adds ZIP64
// end records, which Python's reader and the engine's reader both follow; a
// zip that Python writes with that many entries reads back whole too.
TEST_F(ZipArchiveTest, ZipWithMoreThan65535EntriesKeepsThemAll)
{
	// A count cut to 16 bits would read 65537 - 65536 = 1, so a lost high part cannot pass
	// unnoticed.
	const int count = 65537;
	const std::string ours = m_dir + "many.zip";
	{
		CZipWriter writer;
		writer.InitNewZip(ours.c_str(), nullptr);
		for (int i = 0; i < count; ++i)
		{
			const std::string name = "f" + std::to_string(i);
			writer.ZipAddData(name.c_str(), name.data(), name.size());
		}
		ASSERT_EQ(writer.SaveAndClose(), CZipWriter::ZIP_OK);
	}
	const std::string script = m_dir + "count.py";
	WriteFile(script,
		"import sys, zipfile\n"
		"z = zipfile.ZipFile(sys.argv[1])\n"
		"names = z.namelist()\n"
		"assert z.read('f65536') == b'f65536'\n"
		"print(len(names))\n"
		"if len(sys.argv) > 2:\n"
		"    with zipfile.ZipFile(sys.argv[2], 'w') as out:\n"
		"        for n in names: out.writestr(n, n)\n");
	// The script also copies the names into a second zip written by Python, giving the reader a
	// ZIP64 file that the engine did not make.
	const std::string theirs = m_dir + "python.zip";
	const std::string listing = m_dir + "count.txt";
	ASSERT_EQ(std::system(("python3 " + script + " " + ours + " " + theirs + " > " + listing).c_str()), 0);
	EXPECT_EQ(ReadFile(listing), "65537\n");

	for (const std::string& path : {ours, theirs})
	{
		CZipArchive zip;
		ASSERT_TRUE(zip.Open(path, 1)) << path;
		EXPECT_EQ(zip.GetFileCount(), count) << path;
		std::string out;
		// The samples are the first entry and the last two, whose indices lie at and beyond the
		// 16-bit limit.
		for (const char* name : {"f0", "f65535", "f65536"})
		{
			ASSERT_TRUE(ReadWhole(zip, name, out)) << path << " " << name;
			EXPECT_EQ(out, name);
		}
	}
}

// An entry name too long for the headers' 16-bit length is left out with a
// warning; the other entries are written.
TEST_F(ZipArchiveTest, EntryNameLongerThanTheHeadersHoldIsLeftOut)
{
	const std::string path = m_dir + "names.zip";
	CZipWriter writer;
	writer.InitNewZip(path.c_str(), nullptr);
	// One byte over the limit, followed by a name of exactly 65535 bytes that must still be
	// accepted.
	writer.ZipAddData(std::string(65536, 'n').c_str(), "x", 1);
	writer.ZipAddData(std::string(65535, 'm').c_str(), "y", 1);
	LogCapture log;
	// The capture starts after both additions, so the warning has to come from the save. The error
	// code reports the skipped entry although a usable zip was written.
	EXPECT_EQ(writer.SaveAndClose(), CZipWriter::ZIP_ERROR_SOURCE);
	EXPECT_TRUE(log.Contains("its name is longer than 65535 bytes"));
	CZipArchive zip;
	ASSERT_TRUE(zip.Open(path, 1));
	EXPECT_EQ(zip.GetFileCount(), 1);
	const std::string check = "python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
		"assert z.testzip() is None and [len(n) for n in z.namelist()] == [65535]\" ";
	EXPECT_EQ(std::system((check + path).c_str()), 0);
}

TEST_F(ZipArchiveTest, ZipMadeByZipToolIsRead)
{
	WriteFile(m_dir + "tree/script/a.lua", "print('a')\n" + std::string(5000, '-'));
	WriteFile(m_dir + "tree/script/B.txt", "bee");
	WriteFile(m_dir + "tree/raw.bin", std::string("\0\1\2\3", 4));
	// One tree is packed twice, with default compression and with -0, so both read paths see the
	// same files.
	ASSERT_EQ(std::system(("cd " + m_dir + "tree && zip -qr ../deflated.zip . && zip -qr0 ../stored.zip .").c_str()), 0);
	for (const char* file : {"deflated.zip", "stored.zip"})
	{
		CZipArchive zip;
		ASSERT_TRUE(zip.Open(m_dir + file, 1)) << file;
		std::string out;
		ASSERT_TRUE(ReadWhole(zip, "script/a.lua", out)) << file;
		EXPECT_EQ(out, ReadFile(m_dir + "tree/script/a.lua"));
		// The archive folds letter case by default, so a lookup in another case finds B.txt.
		ASSERT_TRUE(ReadWhole(zip, "SCRIPT/b.TXT", out)) << file;
		EXPECT_EQ(out, "bee");
		ASSERT_TRUE(ReadWhole(zip, "raw.bin", out));
		EXPECT_EQ(out, std::string("\0\1\2\3", 4));
	}
}

TEST_F(ZipArchiveTest, EmptyWriterMakesEmptyZipAndMissingSourceKeepsAnEmptyEntry)
{
	const std::string empty = m_dir + "empty.zip";
	CZipWriter writer;
	writer.InitNewZip(empty.c_str(), nullptr);
	EXPECT_EQ(writer.SaveAndClose(), CZipWriter::ZIP_OK);
	// An end record without a comment is 4 + 4 * 2 + 2 * 4 + 2 = 22 bytes, and an empty zip holds
	// nothing else.
	EXPECT_EQ(std::filesystem::file_size(empty), 22u);
	CZipArchive zip;
	ASSERT_TRUE(zip.Open(empty, 1));
	EXPECT_EQ(zip.GetFileCount(), 0);
	EXPECT_FALSE(zip.DoesFileExist("a"));

	const std::string partial = m_dir + "partial.zip";
	// The same writer starts a new zip after its previous save.
	writer.InitNewZip(partial.c_str(), nullptr);
	writer.ZipAdd("missing.txt", (m_dir + "no/such/file.txt").c_str());
	writer.ZipAddData("here.txt", "x", 1);
	LogCapture log;
	EXPECT_EQ(writer.SaveAndClose(), CZipWriter::ZIP_ERROR_SOURCE);
	EXPECT_TRUE(log.Contains("warning: failed to add file:"));
	// the source that cannot be read keeps its entry, stored, without data
	CZipArchive zip2;
	ASSERT_TRUE(zip2.Open(partial, 1));
	EXPECT_EQ(zip2.GetFileCount(), 2);
	// Stopping here when the entry is absent keeps the loop below from passing without having
	// checked anything.
	ASSERT_TRUE(zip2.DoesFileExist("missing.txt"));
	EXPECT_TRUE(zip2.DoesFileExist("here.txt"));
	for (int i = 0; i < zip2.GetFileCount(); ++i)
	{
		const SZipFileEntry* e = zip2.GetEntry(i);
		ASSERT_NE(e, nullptr);
		// The entry is looked up by name, so the test does not depend on the order of the table.
		if (std::string(e->name) != "missing.txt")
			continue;
		EXPECT_EQ(e->compressionMethod, 0);
		EXPECT_EQ(e->compressedSize, 0u);
		EXPECT_EQ(e->uncompressedSize, 0u);
	}
}

TEST_F(ZipArchiveTest, UnwritableZipReturnsError)
{
	// A regular file in the place of the parent folder makes the output impossible to create.
	WriteFile(m_dir + "blocker", "file, not folder");
	CZipWriter writer;
	writer.InitNewZip((m_dir + "blocker/out.zip").c_str(), nullptr);
	writer.ZipAddData("a.txt", "a", 1);
	LogCapture log;
	EXPECT_EQ(writer.SaveAndClose(), CZipWriter::ZIP_ERROR_OPEN);
	EXPECT_TRUE(log.Contains("warning: can not open zip file"));
	// A failed open of the output also empties the writer's list of entries.
	EXPECT_EQ(writer.GetEntryCount(), 0u);
}

TEST_F(ZipArchiveTest, RewritingShorterZipCutsOldFile)
{
	const std::string path = m_dir + "z.zip";
	CZipWriter writer;
	writer.InitNewZip(path.c_str(), nullptr);
	// The .png extension means the data is stored, so the first file really exceeds 50000 bytes.
	writer.ZipAddData("big.png", std::string(50000, 'x').data(), 50000);
	ASSERT_EQ(writer.SaveAndClose(), 0);
	writer.InitNewZip(path.c_str(), nullptr);
	writer.ZipAddData("s.txt", "s", 1);
	ASSERT_EQ(writer.SaveAndClose(), 0);
	// The second zip needs 30 + 5 + 46 + 5 + 22 = 108 bytes plus one short payload, so a larger
	// file would still carry the tail of the first.
	EXPECT_LT(std::filesystem::file_size(path), 200u);
	EXPECT_EQ(std::system(("unzip -tq " + path + " > /dev/null").c_str()), 0);
}

TEST_F(ZipArchiveTest, AddDirectoryMapsDiskTreeBelowFolder)
{
	WriteFile(m_dir + "D/a.txt", "a");
	WriteFile(m_dir + "D/sub/b.txt", "b");
	const std::string path = m_dir + "maps.zip";
	CZipWriter writer;
	writer.InitNewZip(path.c_str(), nullptr);
	// The last argument of 1 takes in one level of subfolders, enough for D/sub. The folder D
	// itself does not show up in the names, since maps takes its place.
	writer.AddDirectory("maps", (m_dir + "D/*.*").c_str(), 1);
	ASSERT_EQ(writer.SaveAndClose(), 0);
	// Opened with case folding off, so the names must match exactly as written.
	CZipArchive zip(false);
	ASSERT_TRUE(zip.Open(path, 1));
	std::string out;
	EXPECT_TRUE(zip.DoesFileExist("maps/"));
	EXPECT_TRUE(zip.DoesFileExist("maps/sub/"));
	ASSERT_TRUE(ReadWhole(zip, "maps/a.txt", out));
	EXPECT_EQ(out, "a");
	ASSERT_TRUE(ReadWhole(zip, "maps/sub/b.txt", out));
	EXPECT_EQ(out, "b");
}

// Lookup rules: letter case, root folder, base folder, aliases.
class ZipLookupTest : public ZipArchiveTest
{
protected:
	std::string Bytes()
	{
		// The set holds a name with two dots, a folder entry whose case differs from that of the
		// file path Sub/x.txt, and a script one level further down. The tests below count on these
		// details.
		return BuildZip({{"script/a.lua", "A"}, {"script/sub/c.lua", "C", true}, {"script/a.b.lua", "AB"},
			{"Sub/x.txt", "X"}, {"sub/", ""}, {"b.txt", "B"}, {"ab", "short"}});
	}
};

TEST_F(ZipLookupTest, LetterCaseFollowsTheFlag)
{
	auto folded = OpenBytes(Bytes(), true);
	auto exact = OpenBytes(Bytes(), false);
	ASSERT_TRUE(folded && exact);
	EXPECT_TRUE(folded->DoesFileExist("SCRIPT/A.lua"));
	EXPECT_TRUE(folded->DoesFileExist("sub/X.TXT"));
	EXPECT_FALSE(exact->DoesFileExist("SCRIPT/A.lua"));
	EXPECT_TRUE(exact->DoesFileExist("script/a.lua"));
	// One character too few and one too many must both miss, so a lookup compares whole names, not
	// beginnings.
	EXPECT_FALSE(folded->DoesFileExist("script/a.lu"));
	EXPECT_FALSE(folded->DoesFileExist("script/a.luax"));
	// A precomputed hash from the file manager is used as given.
	const uint32_t lower = ArchiveNameHashLowerCase("script/a.lua");
	ArchiveFileFindItem item("script/a.lua", nullptr, &lower);
	FileHandle h;
	EXPECT_TRUE(folded->OpenFile(&item, h));
	EXPECT_EQ(h.m_pArchive, folded.get());
	EXPECT_EQ(folded->GetOriginalNameInArchive(h), "script/a.lua");
}

TEST_F(ZipLookupTest, RootBaseAndAlias)
{
	auto zip = OpenBytes(Bytes());
	ASSERT_TRUE(zip);
	// The part up to the last slash is kept, so the archive's own path can be passed:
	// data/pack.zip gives data/. From then on names need that beginning.
	zip->SetRootDirectory("data/pack.zip");
	EXPECT_EQ(zip->GetRootDirectory(), "data/");
	EXPECT_TRUE(zip->DoesFileExist("data/script/a.lua"));
	EXPECT_FALSE(zip->DoesFileExist("script/a.lua"));
	// Without a slash no folder is left, which clears the root again.
	zip->SetRootDirectory("nofolder");
	EXPECT_TRUE(zip->DoesFileExist("script/a.lua"));

	// A base folder may be given without its slash and in another case. It lets x.txt stand for
	// Sub/x.txt, while the handle still knows both the short and the original name.
	zip->SetBaseDirectory("SUB");
	FileHandle h;
	ASSERT_TRUE(zip->OpenFile("x.txt", h));
	EXPECT_EQ(zip->GetNameInArchive(h), "x.txt");
	EXPECT_EQ(zip->GetOriginalNameInArchive(h), "Sub/x.txt");
	// A full name from the archive still resolves while a base folder is set.
	EXPECT_TRUE(zip->DoesFileExist("sub/"));

	EXPECT_FALSE(zip->DoesFileExist("alias.txt"));
	// An alias is built in two calls, first the name being asked for, then the entry it leads to.
	zip->AddAliasFrom("alias.txt");
	zip->AddAliasTo("b.txt");
	std::string out;
	ASSERT_TRUE(ReadWhole(*zip, "alias.txt", out));
	EXPECT_EQ(out, "B");
	ASSERT_NE(zip->GetAlias("alias.txt"), nullptr);
}

TEST_F(ZipLookupTest, WildcardAndRegexSearch)
{
	auto zip = OpenBytes(Bytes());
	ASSERT_TRUE(zip);
	CSearchResult result;
	result.InitSearch("script/", 0, 100, 0);
	zip->FindFiles(result, "script/", "*.*", 0);
	std::set<std::string> items;
	for (int i = 0; i < result.GetNumOfResult(); ++i)
		items.insert(result.GetItem(i));
	// The archive has no entry of its own for script/sub/; the folder is listed because a file
	// lies below it. The pattern *.* matches it although it has no dot.
	EXPECT_EQ(items, (std::set<std::string>{"a.lua", "a.b.lua", "sub"}));

	result.InitSearch("script/", 0, 100, 0);
	zip->FindFiles(result, "script/", "*.lua", 0);
	items.clear();
	for (int i = 0; i < result.GetNumOfResult(); ++i)
		items.insert(result.GetItem(i));
	// the disk search's matcher: a star ends at the '.' after which the rest agrees
	EXPECT_EQ(items, (std::set<std::string>{"a.lua", "a.b.lua"}));

	LogCapture log;
	result.InitSearch("", 0, 100, 0);
	// A leading colon turns the rest into a regular expression. It is matched across subfolders
	// here, so script/sub/c.lua counts as the third hit.
	zip->FindFiles(result, "", ":.*\\.lua$", 0);
	EXPECT_EQ(result.GetNumOfResult(), 3);
	// Starting the search again drops the earlier three hits. A level of 1 logs a warning and
	// still returns the two scripts of the folder itself.
	result.InitSearch("script/", 1, 100, 0);
	zip->FindFiles(result, "script/", "*.lua", 1);
	EXPECT_EQ(result.GetNumOfResult(), 2);
	EXPECT_TRUE(log.Contains("only support nSubLevel=0"));
}

TEST_F(ZipArchiveTest, RawReadsAndShortNames)
{
	auto zip = OpenBytes(BuildZip({{"s.bin", "stored!"}, {"d.txt", std::string(3000, 'd'), true}}));
	ASSERT_TRUE(zip);
	FileHandle h;
	ASSERT_TRUE(zip->OpenFile("s.bin", h));
	void* buf = nullptr;
	uint32_t stored = 0, plain = 0;
	ASSERT_TRUE(zip->ReadFileRaw(h, buf, stored, plain));
	// A plain size of 0 tells the caller that the bytes are stored and need no inflating.
	EXPECT_EQ(plain, 0u);
	EXPECT_EQ(std::string(static_cast<char*>(buf), stored), "stored!");
	// ReadFileRaw hands over an array that the caller has to delete, as a char array and not
	// through the void pointer.
	delete[] static_cast<char*>(buf);
	ASSERT_TRUE(zip->OpenFile("d.txt", h));
	ASSERT_TRUE(zip->ReadFileRaw(h, buf, stored, plain));
	EXPECT_EQ(plain, 3000u);
	EXPECT_LT(stored, 3000u);
	std::string inflated(plain, '\0');
	// The raw bytes together with the two sizes are all that the static Decompress needs.
	EXPECT_TRUE(CZipArchive::Decompress(buf, stored, inflated.data(), plain));
	EXPECT_EQ(inflated, std::string(3000, 'd'));
	delete[] static_cast<char*>(buf);

	// A stored read into a larger buffer stops at the entry's end.
	ASSERT_TRUE(zip->OpenFile("s.bin", h));
	char big[64];
	uint32_t read = 0, time = 0;
	ASSERT_TRUE(zip->ReadFile(h, big, sizeof(big), read, time));
	EXPECT_EQ(read, 7u);
}

TEST_F(ZipArchiveTest, CommentsPrefixAndMemoryHelpers)
{
	RawZipOptions small;
	small.comment = "hello";
	auto a = OpenBytes(BuildZip({{"f", "1"}}, small));
	ASSERT_TRUE(a);
	EXPECT_TRUE(a->DoesFileExist("f"));

	RawZipOptions huge;
	// This length still fits the 16-bit field, but the end record now starts 65532 + 22 = 65554
	// bytes before the end of the file, and the open is expected to fail.
	huge.comment = std::string(65532, 'c');
	EXPECT_FALSE(OpenBytes(BuildZip({{"f", "1"}}, huge)));

	RawZipOptions prefixed;
	// The directory is recorded at 30 + 1 + 1 = 32 but lies at byte 132, and the entry's header is
	// recorded at 0 but lies at 100.
	prefixed.prefix = std::string(100, 'p');
	const std::string withPrefix = BuildZip({{"f", "1"}}, prefixed);
	// Local offsets are taken as stored, so only the directory is found.
	EXPECT_FALSE(OpenBytes(withPrefix));

	const std::string plain = BuildZip({{"first.xml", "<x/>", true}});
	EXPECT_TRUE(IsZipData(plain.data(), plain.size()));
	// 21 bytes is one short of the smallest possible end record.
	EXPECT_FALSE(IsZipData(plain.data(), 21));
	const std::string commented = BuildZip({{"f", "1"}}, small);
	// The quick check is stricter than a real open: an archive built the same way was opened above
	// despite its comment.
	EXPECT_FALSE(IsZipData(commented.data(), commented.size()));
	std::string name, data;
	EXPECT_NE(GetFirstFileInfo(plain.data(), plain.size(), &name), nullptr);
	EXPECT_EQ(name, "first.xml");
	ASSERT_TRUE(GetFirstFileData(plain.data(), plain.size(), data));
	EXPECT_EQ(data, "<x/>");

	std::string s = "A\\B/c.TXT";
	MakeValidFileName(s);
	EXPECT_EQ(s, "a/b/c.txt");
}

TEST(ArchiveIdentity, IsArchiveIgnoresExtensionAndSeparators)
{
	CZipArchive zip;
	// The open has to fail, yet name and number are kept, and the identity checks below work on
	// them.
	zip.Open("/no/such/dir/pack.zip", 3);
	EXPECT_EQ(zip.GetArchiveName(), "/no/such/dir/pack.zip");
	EXPECT_EQ(zip.GetArchiveNumber(), 3);
	EXPECT_FALSE(zip.IsOpened());
	EXPECT_TRUE(zip.IsArchive("/no/such/dir/pack.pkg"));
	EXPECT_TRUE(zip.IsArchive("\\no\\such\\dir\\pack.zip"));
	EXPECT_FALSE(zip.IsArchive("/no/such/dir/pick.zip"));
	// A shorter extension does not match, so the name is compared with more care than simply
	// cutting it at the dot.
	EXPECT_FALSE(zip.IsArchive("/no/such/dir/pack.zi"));
	EXPECT_EQ(zip.GetArchiveType(), 2);
	EXPECT_STREQ(zip.GetAttributeClassName(), "CZipArchive");
}

// Hostile archives: each is refused at open or at read, with a log line, and
// nothing crashes or reads outside its buffers.
struct HostileCase
{
	// Free text; the name generator at the end of the table turns it into a valid test name.
	const char* label;
	// A function, so that the bytes are built while the test runs and not when the table is set
	// up.
	std::function<std::string()> make;
	bool opens;          ///< the archive itself opens
	// Null skips the read, which suits archives that must not open.
	const char* entry;   ///< the entry whose read must fail (when it opens)
	// Null means that no particular message is required.
	const char* logText; ///< expected in the log
};

class HostileZipTest : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileZipTest, IsRefusedWithLogLine)
{
	const HostileCase& c = GetParam();
	// Refused entry names are reported during the open, so the capture has to start before it.
	LogCapture log;
	auto zip = std::make_unique<CZipArchive>();
	const std::string bytes = c.make();
	auto* copy = new uint8_t[bytes.size() + 1];
	std::memcpy(copy, bytes.data(), bytes.size());
	const bool opened = zip->OpenMemFile(copy, static_cast<uint32_t>(bytes.size()), true);
	EXPECT_EQ(opened, c.opens) << c.label;
	if (opened && c.entry)
	{
		std::string out;
		FileHandle h;
		// An entry dropped at open cannot be found here, which is accepted; the log text then
		// proves the refusal.
		if (zip->OpenFile(c.entry, h))
		{
			// At most 1 MiB is allocated, however large the claimed size; the claim of 0xFFFFFFF0
			// would otherwise ask for almost 4 GiB.
			std::vector<char> buf(std::min<uint32_t>(zip->GetFileSize(h), 1u << 20) + 1);
			uint32_t read = 0, time = 0;
			EXPECT_FALSE(zip->ReadFile(h, buf.data(), static_cast<uint32_t>(buf.size() - 1), read, time)) << c.label;
		}
	}
	if (c.logText)
	{
		EXPECT_TRUE(log.Contains(c.logText)) << c.label << "\n" << log.Text();
	}
}

namespace
{
std::string Truncated(size_t keep)
{
	std::string z = BuildZip({{"a.txt", std::string(500, 'a'), true}, {"b.txt", "bbb"}});
	// The whole image is at least 197 bytes, so keeping 100 removes the end record, which takes up
	// the last 22.
	return z.substr(0, std::min(keep, z.size()));
}
std::string CutMiddle()
{
	std::string z = BuildZip({{"a.txt", std::string(500, 'a'), true}, {"b.txt", "bbb"}});
	// Removes ten bytes from the last directory record, starting 20 bytes before the end record.
	// The end record survives, but its offset and size no longer fit what stands in front of it.
	z.erase(z.size() - 22 - 20, 10);
	return z;
}
std::string Bomb()
{
	// One MiB of zeros that claims to inflate to 16 bytes.
	RawEntry e{"bomb.bin", std::string(1 << 20, '\0'), true};
	e.plainSize = 16;
	return BuildZip({e});
}
std::string BigClaim()
{
	RawEntry e{"huge.bin", std::string(100, '\0'), true};
	// The field is a signed 64-bit integer, so this value stays positive and is not taken for the
	// -1 that means the true size.
	e.plainSize = 0xFFFFFFF0u;
	return BuildZip({e});
}
}

INSTANTIATE_TEST_SUITE_P(Archives, HostileZipTest,
	::testing::Values(
		HostileCase{"truncated end record", [] { return Truncated(100); }, false, nullptr, nullptr},
		HostileCase{"cut inside central directory", CutMiddle, false, nullptr, nullptr},
		HostileCase{"stored size past the file", [] {
			RawEntry e{"a.txt", "abc"};
			// The complete file has 30 + 5 + 3 + 46 + 5 + 22 = 111 bytes. Both sizes carry the
			// same lie, so the refusal cannot come from a mismatch between them.
			e.storedSize = 100000;
			e.plainSize = 100000;
			return BuildZip({e}); }, false, nullptr, nullptr},
		HostileCase{"local offset past the file", [] {
			RawEntry e{"a.txt", "abc"};
			e.localOffset = 0x7FFFFFF0;
			return BuildZip({e}); }, false, nullptr, nullptr},
		HostileCase{"directory past the end record", [] {
			RawZipOptions o;
			// The real directory starts at byte 38; 65536 lies far behind the end of the 111-byte
			// file.
			o.cdOffset = 0x10000;
			return BuildZip({{"a.txt", "abc"}}, o); }, false, nullptr, nullptr},
		HostileCase{"more entries announced than present", [] {
			RawZipOptions o;
			// Fits the 16-bit count, while the directory holds a single record of 46 + 5 = 51
			// bytes.
			o.entryCount = 60000;
			return BuildZip({{"a.txt", "abc"}}, o); }, false, nullptr, nullptr},
		HostileCase{"deflated larger than declared", Bomb, true, "bomb.bin", "has corrupt data or a wrong size"},
		HostileCase{"declared size above the cap", BigClaim, true, "huge.bin", "is too large"},
		HostileCase{"declared size beyond any deflate ratio", [] {
			RawEntry e{"claim.bin", std::string(100, 'q'), true};
			// Deflate expands by at most about 1032 to 1, so even 100 bytes could yield some
			// 103,200, far from the 52,428,800 claimed. The expected message differs from that of
			// the size cap, so the claim must pass the cap first.
			e.plainSize = 50u << 20;
			return BuildZip({e}); }, true, "claim.bin", "has corrupt data or a wrong size"},
		HostileCase{"bad CRC stored", [] {
			RawEntry e{"a.txt", "abc"};
			e.crc = 1234;
			return BuildZip({e}); }, true, "a.txt", "fails its CRC-32 check"},
		HostileCase{"bad CRC deflated", [] {
			RawEntry e{"a.txt", std::string(100, 'z'), true};
			// Sizes and deflate data are correct, so the inflated result is complete and the
			// checksum alone gives the damage away.
			e.crc = 1234;
			return BuildZip({e}); }, true, "a.txt", "fails its CRC-32 check"},
		HostileCase{"garbage deflate data", [] {
			RawEntry e{"a.txt", "\xff\xff\xff\xff not deflate"};
			// The deflate flag stays off, so the text is written raw under method 8. Its first
			// byte 0xFF announces block type 3, which deflate reserves, so inflating stops at
			// once.
			e.method = 8;
			e.plainSize = 50;
			return BuildZip({e}); }, true, "a.txt", "has corrupt data or a wrong size"},
		HostileCase{"stored sizes disagree", [] {
			RawEntry e{"a.txt", "abcdef"};
			// The header says 6 stored bytes and 3 plain ones, which cannot both hold for data
			// without compression.
			e.plainSize = 3;
			return BuildZip({e}); }, true, "a.txt", "inconsistent sizes"},
		HostileCase{"unsupported method", [] {
			RawEntry e{"a.txt", "abc"};
			// Neither 0 nor 8. The data is left as it is, since the entry is refused for its
			// method.
			e.method = 12;
			return BuildZip({e}); }, true, "a.txt", "unsupported compression method"},
		HostileCase{"parent folder name", [] { return BuildZip({{"../evil.txt", "x"}, {"ok.txt", "y"}}); }, true, "../evil.txt", "would land outside its folder"},
		HostileCase{"nested parent folder name", [] { return BuildZip({{"a/../../evil.txt", "x"}}); }, true, "a/../../evil.txt", "would land outside its folder"},
		HostileCase{"absolute name", [] { return BuildZip({{"/etc/evil", "x"}}); }, true, "/etc/evil", "would land outside its folder"},
		HostileCase{"backslash parent name", [] { return BuildZip({{"..\\evil", "x"}}); }, true, "..\\evil", "would land outside its folder"},
		HostileCase{"drive name", [] { return BuildZip({{"C:evil", "x"}}); }, true, "C:evil", "would land outside its folder"}),
	[](const ::testing::TestParamInfo<HostileCase>& info) {
		std::string n = info.param.label;
		// Test names allow no blanks, so bad CRC stored becomes bad_CRC_stored. The cast is needed
		// because isalnum is undefined for negative char values.
		std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
		return n;
	});

TEST(HostileZip, OpenFailureOnDiskIsLogged)
{
	// A plain TEST has no fixture to clean up, so the folder is removed at the end of the body.
	const std::string dir = MakeTempDir("hostile");
	WriteFile(dir + "bad.zip", Truncated(100));
	LogCapture log;
	CZipArchive zip;
	EXPECT_FALSE(zip.Open(dir + "bad.zip", 1));
	EXPECT_TRUE(log.Contains("Warning: can not read archive:"));
	EXPECT_EQ(zip.GetFileCount(), 0);
	std::filesystem::remove_all(dir);
}

TEST(HostileZip, RefusedNameIsDroppedButOthersRemain)
{
	auto zip = OpenBytes(BuildZip({{"../evil.txt", "x"}, {"ok.txt", "y"}}));
	ASSERT_TRUE(zip);
	// Of the two entries in the directory, the refused one does not count, and its neighbour stays
	// readable.
	EXPECT_EQ(zip->GetFileCount(), 1);
	EXPECT_FALSE(zip->DoesFileExist("../evil.txt"));
	std::string out;
	ASSERT_TRUE(ReadWhole(*zip, "ok.txt", out));
	EXPECT_EQ(out, "y");
}

TEST(HostileZip, CapIsASetting)
{
	// The cap is static and shared by all archives in the process, so the old value is saved here
	// and put back for the tests that follow.
	const uint32_t old = CZipArchive::GetMaxEntrySize();
	CZipArchive::SetMaxEntrySize(1000);
	auto zip = OpenBytes(BuildZip({{"big.txt", std::string(5000, 'b'), true}}));
	ASSERT_TRUE(zip);
	std::string out;
	LogCapture log;
	EXPECT_FALSE(ReadWhole(*zip, "big.txt", out));
	EXPECT_TRUE(log.Contains("is too large"));
	CZipArchive::SetMaxEntrySize(old);
	// The same open archive now yields the entry, which shows that the cap applies when reading
	// and not when opening.
	EXPECT_TRUE(ReadWhole(*zip, "big.txt", out));
}

TEST_F(ZipArchiveTest, ReflectedFieldsWorkOnTheArchive)
{
	auto zip = OpenBytes(BuildZip({{"Dir/A.txt", "a"}, {"b.txt", "b"}}));
	ASSERT_TRUE(zip);
	CAttributeClass* cls = zip->GetAttributeClass();
	ASSERT_NE(cls, nullptr);
	int count = 0;
	ASSERT_NE(cls->GetField("FileCount"), nullptr);
	cls->GetField("FileCount")->Get(zip.get(), &count);
	EXPECT_EQ(count, 2);
	bool ignoreCase = false;
	cls->GetField("IsIgnoreCase")->Get(zip.get(), &ignoreCase);
	EXPECT_TRUE(ignoreCase);
	// The setter behaves like SetRootDirectory and cuts the value after the last slash, so reading
	// it back gives root/.
	cls->GetField("RootDirectory")->Set<const char*>(zip.get(), "root/x.zip");
	const char* root = nullptr;
	cls->GetField("RootDirectory")->Get(zip.get(), &root);
	EXPECT_STREQ(root, "root/");
	cls->GetField("SetBaseDirectory")->Set<const char*>(zip.get(), "dir");
	EXPECT_TRUE(zip->DoesFileExist("root/a.txt"));
	const std::string pkg = m_dir + "fields.pkg";
	cls->GetField("GeneratePkgFileV2")->Set<const char*>(zip.get(), pkg.c_str());
	CZipArchive reopened;
	ASSERT_TRUE(reopened.Open(pkg, 1));
	// The reopened archive has no base folder set by the test, yet it finds a.txt without Dir/ in
	// front.
	EXPECT_TRUE(reopened.DoesFileExist("a.txt"));
	// These fields are checked for presence alone; calling them is left to the direct tests of the
	// same functions.
	for (const char* name : {"AddAliasFrom", "AddAliasTo", "GeneratePkgFileV1", "ClassName"})
		EXPECT_NE(cls->GetField(name), nullptr) << name;
}
