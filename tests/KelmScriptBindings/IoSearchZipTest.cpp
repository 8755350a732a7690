// Search results and the zip writer, from scripts.
#include "IoTestSupport.h"

#include "KelmScriptBindings/KelmSearchResult.h"
#include "io/SearchResult.h"
#include "io/archive/ZipArchive.h"

#include <filesystem>

namespace
{
using IoTest::ScriptFixture;

class IoSearchTest : public ScriptFixture
{
protected:
	void SetUp() override
	{
		ScriptFixture::SetUp();
		// The counts in the tests below rest on these files: two .txt and one .lua at the top, and
		// one more .txt a level down.
		WriteFile("a.txt", "aaa");
		WriteFile("b.txt", "bb");
		WriteFile("c.lua", "c");
		WriteFile("sub/d.txt", "d");
	}
};

TEST_F(IoSearchTest, MasksLevelsAndLimits)
{
	struct Case
	{
		const char* call;
		int count;
	};
	// The number after the third text is how many folder levels to go down: 0 finds a.txt and
	// b.txt, 1 adds sub/d.txt. The next two are the most results to keep and how many matches to
	// skip first, so 3 matches with 2 skipped leave 1.
	const Case cases[] = {
		{"KelmIO.SearchFiles(TEST_DIR, '*.txt', '', 0)", 2},
		{"KelmIO.SearchFiles(TEST_DIR, '*.txt', '', 1)", 3},
		{"KelmIO.SearchFiles(TEST_DIR, '*.lua', '', 0)", 1},
		{"KelmIO.SearchFiles(TEST_DIR, '*.*', '', 0, 2, 0)", 2},
		{"KelmIO.SearchFiles(TEST_DIR, '*.txt', '', 1, 5000, 2)", 1},
		{"KelmIO.SearchFiles(TEST_DIR, '*.png', '', 1)", 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.count, lua.Get<int>(std::string(c.call) + ":GetNumOfResult()")) << c.call;

	// The names are gathered as table keys, so the order of the results does not matter. An index
	// past the end gives an empty text.
	Run("local r = KelmIO.SearchFiles(TEST_DIR, '*.txt', '', 1); local names = {}\n"
		"for i = 0, r:GetNumOfResult() - 1 do names[r:GetItem(i)] = true end\n"
		"assert(names['a.txt'] and names['b.txt'] and names['sub/d.txt'])\n"
		"assert(r:GetItem(99) == '' and r:GetRootPath() == TEST_DIR)");
}

TEST_F(IoSearchTest, NilTextsGiveAnEmptyHandle)
{
	for (const char* call : {"KelmIO.SearchFiles(TEST_DIR, nil, '', 0)", "KelmIO.SearchFiles(nil, '*.*', '', 0)",
			 "KelmIO.SearchFiles(TEST_DIR, '*.*', nil, 0, 10, 0)", "KelmIO.KelmSearchResult()"})
	{
		Run(std::string("local r = ") + call + "; assert(not r:IsValid() and r:GetNumOfResult() == 0 and r:GetRootPath() == ''"
			" and not r:AddResult('x') and r:GetItem(0) == '')");
	}
}

TEST_F(IoSearchTest, HandlesShowTheLatestSearch)
{
	// Both handles are Lua globals, so they outlive their chunk and can be compared after the
	// second search.
	Run("first = KelmIO.SearchFiles(TEST_DIR, '*.txt', '', 0); assert(first:GetNumOfResult() == 2)");
	Run("second = KelmIO.SearchFiles(TEST_DIR, '*.lua', '', 0)");
	// There is one live result, which the second search refilled, so the older handle now shows
	// c.lua.
	Run("assert(first:GetNumOfResult() == 1 and first:GetItem(0) == 'c.lua')");
	// a pointer that is not the live result gives an empty handle
	KelmEngine::CSearchResult stale;
	EXPECT_FALSE(KelmScripting::KelmSearchResult(&stale).IsValid());
}

TEST_F(IoSearchTest, ItemDataAndAddResult)
{
	Run("r = KelmIO.SearchFiles(TEST_DIR, 'a.txt', '', 0)");
	Run("local t = {}; assert(r:GetItemData(0, t) == t); assert(t.filename == 'a.txt' and t.filesize == 3)"
		"assert(type(t.fileattr) == 'number' and t.writedate:match('^%d+%-%d+%-%d+%-%d+%-%d+$'))");
	// An index equal to the count is already out of range: the table comes back with nothing added
	// or removed.
	Run("local t = {keep = 1}; assert(r:GetItemData(r:GetNumOfResult(), t) == t and t.keep == 1 and t.filename == nil)");
	// Adding the same path twice succeeds both times but stores it once, so the count goes from 1
	// to 2.
	Run("assert(r:AddResult(TEST_DIR..'extra.txt')); assert(r:AddResult(TEST_DIR..'extra.txt')); assert(r:GetNumOfResult() == 2)");
	Run("assert(r:GetItem(1) == 'extra.txt')");
	// No such file is on disk, so the added item has size 0 and the date text that stands for a
	// file time of 0.
	Run("local t = {}; r:GetItemData(1, t); assert(t.createdate == '2000-01-01-00-00' and t.filesize == 0)");
	Run("r:Release(); assert(r:GetNumOfResult() == 0 and r:GetRootPath() == '')");
	EXPECT_EQ("2000-01-01-00-00", KelmScripting::KelmSearchResult::FileTimeToDateText(0));
}

TEST_F(IoSearchTest, AddResultStopsAtTheLimit)
{
	Run("r = KelmIO.SearchFiles(TEST_DIR, '*.txt', '', 0, 2, 0); assert(r:GetNumOfResult() == 2)");
	// The search kept 2 results, its limit, so even a new name is refused.
	Run("assert(not r:AddResult(TEST_DIR..'more.txt'))");
}

class IoZipTest : public ScriptFixture
{
protected:
	/** The entry's bytes read back from the written zip; "<missing>" when absent. */
	std::string ReadEntry(const std::string& zip, const std::string& name)
	{
		KelmEngine::CZipArchive archive;
		if (!archive.OpenZipFile(Path(zip)))
			return "<no zip>";
		// Declared after the archive, so it is destroyed before the archive it was opened from.
		KelmEngine::CKelmFile file;
		if (!file.OpenFile(&archive, name.c_str()) || file.getBuffer() == nullptr)
			return "<missing>";
		// The size is passed along so that zero bytes in the entry do not cut the text short.
		return std::string(file.getBuffer(), static_cast<size_t>(file.getSize()));
	}
};

TEST_F(IoZipTest, WrittenFromAScriptAndReadBack)
{
	WriteFile("src/one.txt", "one");
	WriteFile("src/deep/two.txt", "two");
	// In the raw string the \0 escapes reach Lua as written, which makes the data five bytes long.
	Run(R"(
		z = KelmIO.CreateZip(TEST_DIR..'out.zip', '')
		assert(z:IsValid())
		assert(z:ZipAddData('data.bin', 'x\0y\0z') == 0)
		assert(z:ZipAdd('copy.txt', TEST_DIR..'src/one.txt') == 0)
		assert(z:ZipAddFolder('folder/') == 0)
		assert(z:AddDirectory('tree/', TEST_DIR..'src/*.txt', 1) == 0))");
	// The adding calls only collect entries; the zip appears on disk at close.
	EXPECT_FALSE(std::filesystem::exists(Path("out.zip")));
	Run("assert(z:close() == 0)");
	ASSERT_TRUE(std::filesystem::exists(Path("out.zip")));
	// Without the length 5 the string would end at the first zero byte.
	EXPECT_EQ(std::string("x\0y\0z", 5), ReadEntry("out.zip", "data.bin"));
	EXPECT_EQ("one", ReadEntry("out.zip", "copy.txt"));
	EXPECT_EQ("two", ReadEntry("out.zip", "tree/deep/two.txt"));

	// 4294967295 is -1 as an unsigned 32-bit number, the failure result. The first close emptied
	// the handle, so later calls on it fail.
	Run("assert(z:close() == 4294967295 and z:ZipAdd('a', 'b') == 4294967295 and not z:IsValid())");
	Run("assert(KelmIO.KelmZipWriter():ZipAddFolder('x/') == 4294967295)");
}

TEST_F(IoZipTest, UnclosedWriterIsWrittenWhenCollected)
{
	// The do block ends the scope of z, so nothing refers to the writer when the collector runs
	// and its finalizer writes the zip.
	Run("do local z = KelmIO.CreateZip(TEST_DIR..'lost.zip', ''); z:ZipAddData('a.txt', 'kept') end collectgarbage(); collectgarbage()");
	EXPECT_EQ("kept", ReadEntry("lost.zip", "a.txt"));
}
} // namespace

namespace
{
class IoZipEdgeTest : public IoZipTest
{
protected:
	// Joins two bytes with the low one first, as zip files store numbers: 50 4B reads as 0x4B50.
	// The byte at + 1 must exist.
	static uint16_t Get16(const std::string& bytes, size_t at)
	{
		return (uint16_t)((unsigned char)bytes[at] | ((unsigned char)bytes[at + 1] << 8));
	}
};

TEST_F(IoZipEdgeTest, EmptyWriterClosedWritesAnEmptyZip)
{
	Run("assert(KelmIO.CreateZip(TEST_DIR..'none.zip', ''):close() == 0)");
	Run("do local z = KelmIO.CreateZip(TEST_DIR..'dropped.zip', '') end collectgarbage(); collectgarbage()");
	for (const char* name : {"none.zip", "dropped.zip"})
	{
		ASSERT_TRUE(std::filesystem::exists(Path(name))) << name;
		const std::string bytes = ReadFile(name);
		// A zip without entries is just the end record of the central directory, 22 bytes with no
		// comment. Its signature 50 4B 05 06 reads as 0x4B50 and 0x0605.
		ASSERT_EQ(22u, bytes.size()) << name;
		EXPECT_EQ(0x4B50u, Get16(bytes, 0));
		EXPECT_EQ(0x0605u, Get16(bytes, 2));
		KelmEngine::CZipArchive zip;
		ASSERT_TRUE(zip.Open(Path(name), 1)) << name;
		EXPECT_EQ(0, zip.GetFileCount());
	}
}

TEST_F(IoZipEdgeTest, EmptyDiskFilesAreWrittenAndRelativeNamesGetTheirDate)
{
	WriteFile("empty.txt", "");
	WriteFile("rel.txt", "relative text, deflated");
	// The relative disk name has to be found in the writable folder, both for its bytes and for
	// its date, and the empty file must still get an entry.
	Run(R"(
		local z = KelmIO.CreateZip(TEST_DIR..'edge.zip', '')
		z:ZipAdd('rel.txt', 'rel.txt')
		z:ZipAdd('empty.txt', TEST_DIR..'empty.txt')
		assert(z:close() == 0))");
	KelmEngine::CZipArchive zip;
	ASSERT_TRUE(zip.Open(Path("edge.zip"), 1));
	EXPECT_EQ(2, zip.GetFileCount());
	EXPECT_TRUE(zip.DoesFileExist("empty.txt"));
	EXPECT_EQ("relative text, deflated", ReadEntry("edge.zip", "rel.txt"));
	const std::string bytes = ReadFile("edge.zip");
	// The fixed part of a local file header is 30 bytes, so offsets 8 (method) and 12 (date) lie
	// within it.
	ASSERT_GT(bytes.size(), 30u);
	EXPECT_EQ(8, Get16(bytes, 8));     // the first entry is deflated
	EXPECT_NE(0, Get16(bytes, 12));    // and carries the file's date
}
} // namespace
