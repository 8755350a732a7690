// KelmIO path helpers and the sandbox test of written paths, from scripts.
#include "IoTestSupport.h"

#include "io/FileUtils.h"

#include <filesystem>

namespace
{
using IoTest::ScriptFixture;

class IoPathTest : public ScriptFixture
{
};

struct PathCase
{
	const char* expression;
	const char* expected;
};

TEST_F(IoPathTest, PathHelpersComputeTexts)
{
	// Level 0 of GetParentDirectoryFromPath keeps the file's own folder and each further level
	// drops one more, until the text is empty. GetFileExtension ignores a dot in a folder name,
	// while ChangeFileExtension cuts at it: 'a.b/c' becomes 'a.xml'. In GetAbsolutePath each
	// leading '../' takes one folder off the base, so '../../x.txt' on 'a/b/c/' gives 'a/x.txt'.
	// GetRelativePath matches the base without regard to case or slash kind and returns the path
	// unchanged when the base is not a prefix of it. Four backslashes in these C++ texts are one
	// in the Lua value.
	const PathCase cases[] = {
		{"KelmIO.GetParentDirectoryFromPath('a/b/c.txt', 0)", "a/b/"},
		{"KelmIO.GetParentDirectoryFromPath('a/b/c.txt', 1)", "a/"},
		{"KelmIO.GetParentDirectoryFromPath('a/b/c.txt', 2)", ""},
		{"KelmIO.GetParentDirectoryFromPath('a/b/c.txt', 5)", ""},
		{"KelmIO.GetParentDirectoryFromPath('a/b/', 0)", "a/b/"},
		{"KelmIO.GetParentDirectoryFromPath('a\\\\b\\\\c.txt', 0)", "a\\b\\"},
		{"KelmIO.GetParentDirectoryFromPath(nil, 0)", ""},
		{"KelmIO.GetFileExtension('a.b/c')", ""},
		{"KelmIO.GetFileExtension('c.')", ""},
		{"KelmIO.GetFileExtension('dir/c.txt')", "txt"},
		{"KelmIO.ChangeFileExtension('a.b/c', 'xml')", "a.xml"},
		{"KelmIO.ChangeFileExtension('c', 'xml')", "c"},
		{"KelmIO.ChangeFileExtension('dir/c.txt', 'lua')", "dir/c.lua"},
		{"KelmIO.GetAbsolutePath('../x.txt', 'a/b')", "a/x.txt"},
		{"KelmIO.GetAbsolutePath('../../x.txt', 'a/b/c/')", "a/x.txt"},
		{"KelmIO.GetAbsolutePath('./x.txt', 'a/b/')", "a/b/x.txt"},
		{"KelmIO.GetAbsolutePath('./a', 'b')", "b/./a"},
		{"KelmIO.GetAbsolutePath('x.txt', '')", "x.txt"},
		{"KelmIO.GetAbsolutePath(nil, 'a')", ""},
		{"KelmIO.GetRelativePath('C:\\\\Data\\\\x.txt', 'c:/data/')", "x.txt"},
		{"KelmIO.GetRelativePath('a/b/x.txt', 'q/')", "a/b/x.txt"},
		{"KelmIO.GetRelativePath('a/b', 'a/b/c')", "a/b"},
		{"KelmIO.GetRelativePath('a/b', nil)", ""},
		{"KelmIO.GetFileName('a/b/')", ""},
		{"KelmIO.GetFileName('abc')", "abc"},
		{"KelmIO.GetFileName('a\\\\b.txt')", "b.txt"},
		{"KelmIO.ToCanonicalFilePath('a\\\\b/c', false)", "a/b/c"},
		{"KelmIO.ToCanonicalFilePath('a\\\\b/c', true)", "a\\b\\c"},
		{"KelmIO.ConvertPathFromUTF8ToAnsci('x/y')", "x/y"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.expected, lua.Get<std::string>(c.expression)) << c.expression;
}

TEST_F(IoPathTest, CurDirectoryTable)
{
	// Index 0 gives the root, which the expected texts for 1 and 11 extend. Index 15 gives an
	// empty text, while 30 is out of range, which logs a line and falls back to the root.
	const std::string initial = lua.Get<std::string>("KelmIO.GetCurDirectory(0)");
	EXPECT_EQ(initial + "script/", lua.Get<std::string>("KelmIO.GetCurDirectory(1)"));
	EXPECT_EQ(initial + "config/", lua.Get<std::string>("KelmIO.GetCurDirectory(11)"));
	EXPECT_EQ("", lua.Get<std::string>("KelmIO.GetCurDirectory(15)"));
	MarkLog();
	EXPECT_EQ(initial, lua.Get<std::string>("KelmIO.GetCurDirectory(30)"));
	EXPECT_NE(std::string::npos, NewLog().find("directory path index out of range 30"));
	EXPECT_EQ(m_dir, lua.Get<std::string>("KelmIO.GetWritablePath()"));
}

// A relative file a script has just written lies in the writable folder, and
// the size and information entries find it there as opening it does.
TEST_F(IoPathTest, SizeAndInfoOfARelativeFileJustWritten)
{
	Run("local f = KelmIO.open('just_written.txt', 'w'); f:WriteString('abc'); f:close()");
	ASSERT_EQ("abc", ReadFile("just_written.txt"));
	Run("assert(KelmIO.GetFileSize('just_written.txt') == 3)");
	// The second argument of the last assert is its message, so a wrong path shows up in the
	// failure.
	Run("local t = {}; assert(KelmIO.GetFileInfo('just_written.txt', t)); assert(t.size == 3 and t.mode == 'file'); "
		"assert(t.fullpath == TEST_DIR..'just_written.txt', t.fullpath)");
	Run("assert(KelmIO.GetFileSize('never_written.txt') == 0 and not KelmIO.GetFileInfo('never_written.txt', {}))");
}

TEST_F(IoPathTest, WholeFileEntries)
{
	WriteFile("a.txt", "hello");
	Run("assert(KelmIO.DoesFileExist(TEST_DIR..'a.txt'))");
	Run("assert(not KelmIO.DoesFileExist(TEST_DIR..'none.txt', true))");
	Run("assert(KelmIO.GetFileSize(TEST_DIR..'a.txt') == 5)");
	// 907060870 is 0x3610A686, the CRC-32 of the five bytes 'hello'.
	Run("assert(KelmIO.CRC32(TEST_DIR..'a.txt') == 907060870)");
	Run("assert(KelmIO.CRC32(nil) == 0 and KelmIO.GetFileSize(nil) == 0)");
	Run("local t = {}; assert(KelmIO.GetFileInfo(TEST_DIR..'a.txt', t)); assert(t.size == 5 and t.mode == 'file' and t.modification > 0)");
	Run("assert(KelmIO.CopyFile(TEST_DIR..'a.txt', TEST_DIR..'b.txt', false))");
	// With false as the last argument an existing destination is not overwritten, so the same copy
	// fails the second time.
	Run("assert(not KelmIO.CopyFile(TEST_DIR..'a.txt', TEST_DIR..'b.txt', false))");
	Run("assert(KelmIO.MoveFile(TEST_DIR..'b.txt', TEST_DIR..'c.txt'))");
	Run("assert(not KelmIO.MoveFile(nil, TEST_DIR..'c.txt'))");
	Run("assert(KelmIO.BackupFile(TEST_DIR..'a.txt'))");
	EXPECT_EQ("hello", ReadFile("c.txt"));
	EXPECT_EQ("hello", ReadFile("a.txt.bak"));
	// Mixed slashes are accepted, and the missing parent x is made along with y.
	Run("assert(KelmIO.CreateDirectory(TEST_DIR..'x\\\\y/'))");
	EXPECT_TRUE(std::filesystem::is_directory(Path("x/y")));
	// The two matches are a.txt and c.txt, since b.txt was moved to c.txt; a.txt.bak does not end
	// in .txt and stays.
	Run("assert(KelmIO.DeleteFile(TEST_DIR..'*.txt') == 2)");
	EXPECT_FALSE(std::filesystem::exists(Path("a.txt")));
	EXPECT_TRUE(std::filesystem::exists(Path("a.txt.bak")));
}

TEST_F(IoPathTest, FailedMoveKeepsTheDestination)
{
	WriteFile("dest.txt", "kept");
	MarkLog();
	// The missing source has to be noticed before the destination is touched, or the text in
	// dest.txt would be lost.
	Run("assert(not KelmIO.MoveFile(TEST_DIR..'missing.txt', TEST_DIR..'dest.txt'))");
	EXPECT_EQ("kept", ReadFile("dest.txt"));
	EXPECT_NE(std::string::npos, NewLog().find("warning: cannot move")) << NewLog();
	WriteFile("src.txt", "new");
	// A move that works replaces an existing destination, unlike CopyFile with false.
	Run("assert(KelmIO.MoveFile(TEST_DIR..'src.txt', TEST_DIR..'dest.txt'))");
	EXPECT_EQ("new", ReadFile("dest.txt"));
	EXPECT_FALSE(std::filesystem::exists(Path("src.txt")));
}

TEST_F(IoPathTest, DeleteFileNeverRemovesTheWritableFolder)
{
	WriteFile("keep.txt", "x");
	// These name the folder with its final slash, without it, by way of 'sub/..', and lastly its
	// parent. Each must delete nothing and return 0.
	for (const char* pattern : {"TEST_DIR", "string.sub(TEST_DIR, 1, -2)", "TEST_DIR..'sub/..'", "TEST_DIR..'..'"})
		EXPECT_EQ(0, lua.Get<int>(std::string("KelmIO.DeleteFile(") + pattern + ")")) << pattern;
	EXPECT_TRUE(std::filesystem::exists(Path("keep.txt")));
}

// In sandbox mode every entry that writes goes through one resolving test:
// absolute paths outside the allowed folders, ".." escapes and symbolic links
// that lead out of the writable folder are all refused, on both sides of a
// copy or a move.
class IoSandboxTest : public ScriptFixture
{
protected:
	void SetUp() override
	{
		ScriptFixture::SetUp();
		// A sibling of the writable folder under /tmp, so whatever reaches it has left the
		// sandbox.
		m_outside = "/tmp/kelm_io_outside_" + std::to_string(getpid()) + "/";
		std::filesystem::create_directories(m_outside);
		std::ofstream(m_outside + "secret.txt") << "secret";
		// The link's own path lies inside the writable folder, so a test on the text alone would
		// accept 'link/new.txt'; only resolving it shows where it leads.
		std::filesystem::create_directory_symlink(m_outside, Path("link"));
		lua.Run("OUTSIDE = [[" + m_outside + "]]");
		WriteFile("mine.txt", "mine");
		// The base SetUp switches the sandbox off, so this has to come after it.
		IoTest::Services().sandbox = true;
		std::string deep;
		for (int i = 0; i < 600; ++i)
			deep += "d/";
		// The 600 levels must exist on disk, because the system walks down through each of them
		// before the '../' steps of the deep move case can climb out again.
		std::filesystem::create_directories(Path(deep));
	}
	void TearDown() override
	{
		// The base removes the writable folder first; remove_all deletes the link itself and does
		// not follow it, so the outside folder still needs its own removal.
		ScriptFixture::TearDown();
		std::filesystem::remove_all(m_outside);
	}
	std::string m_outside;
};

TEST_F(IoSandboxTest, RefusesWritesThatLeaveTheWritableFolder)
{
	// Each expression is written to be true when the sandbox lets the call through, hence '~= 0'
	// for a count of deleted files and "~= ''" for a returned path. In the last one, 700 steps up
	// from 600 levels down end at the file system's root, where further '..' steps stay put, and
	// OUTSIDE without its leading slash continues from there.
	const char* refused[] = {
		"KelmIO.open(OUTSIDE..'new.txt', 'w'):IsValid()",
		"KelmIO.open('../kelm_escape.txt', 'w'):IsValid()",
		"KelmIO.open('link/new.txt', 'w'):IsValid()",
		"KelmIO.open(TEST_DIR..'link/new.txt', 'a'):IsValid()",
		"KelmIO.open(OUTSIDE..'secret.txt', 'r'):IsValid()",
		"KelmIO.CopyFile(TEST_DIR..'mine.txt', OUTSIDE..'copy.txt', true)",
		"KelmIO.CopyFile(OUTSIDE..'secret.txt', TEST_DIR..'stolen.txt', true)",
		"KelmIO.CopyFile('link/secret.txt', 'stolen.txt', true)",
		"KelmIO.MoveFile(OUTSIDE..'secret.txt', TEST_DIR..'stolen.txt')",
		"KelmIO.CreateDirectory('link/made/')",
		"KelmIO.CreateDirectory(OUTSIDE..'made/')",
		"KelmIO.BackupFile(OUTSIDE..'secret.txt')",
		"KelmIO.CreateZip(OUTSIDE..'out.zip', ''):IsValid()",
		"KelmIO.CreateNewFile('link/new.txt')",
		"KelmIO.DeleteFile(OUTSIDE..'secret.txt') ~= 0",
		"KelmIO.DeleteFile('link/secret.txt') ~= 0",
		"KelmIO.ChangeFileExtension(OUTSIDE..'secret.txt', 'lua') ~= ''",
		// deep enough that only the whole path shows the ".." leading out
		"KelmIO.MoveFile(TEST_DIR..'mine.txt', TEST_DIR..string.rep('d/', 600)..string.rep('../', 700)..OUTSIDE:sub(2)..'escaped.txt')",
	};
	for (const char* expression : refused)
	{
		// Marked anew for each expression, so an alert logged for an earlier one cannot satisfy
		// the check.
		MarkLog();
		EXPECT_FALSE(lua.Get<bool>(expression)) << expression;
		EXPECT_NE(std::string::npos, NewLog().find("security alert")) << expression;
	}
	EXPECT_EQ("secret", std::string(std::istreambuf_iterator<char>(std::ifstream(m_outside + "secret.txt").rdbuf()), {}));
	// One entry means that secret.txt is still there and that none of the calls left a new file,
	// folder or zip beside it.
	EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(m_outside), {}));
	EXPECT_FALSE(std::filesystem::exists(Path("stolen.txt")));
	// The source of the refused move must survive as well.
	EXPECT_EQ("mine", ReadFile("mine.txt"));
}

// The current file of the older entries closes with true only when an open put a file
// there: after a refused open it holds nothing, and closing nothing is no success.
TEST_F(IoSandboxTest, TheCurrentFileClosesWithTrueOnlyAfterAnOpenThatWorked)
{
	struct Case
	{
		const char* open;
		// What the first CloseFile after the open has to return.
		bool closed;
	};
	const Case cases[] = {
		{"KelmIO.OpenFileWrite(OUTSIDE..'w.txt')", false},
		{"KelmIO.OpenFileWrite('link/w.txt')", false},
		{"KelmIO.OpenFile(OUTSIDE..'secret.txt')", false},
		{"KelmIO.CreateNewFile(OUTSIDE..'w.txt')", false},
		{"KelmIO.OpenFile(TEST_DIR..'missing.txt')", false},
		{"KelmIO.OpenFileWrite(TEST_DIR..'w.txt')", true},
		{"KelmIO.OpenFile(TEST_DIR..'mine.txt')", true},
	};
	for (const Case& c : cases)
	{
		// The open and the close run in one function called on the spot, because Get takes a
		// single expression; the open's own result is dropped and only that of CloseFile comes
		// back.
		EXPECT_EQ(c.closed, lua.Get<bool>(std::string("(function() ") + c.open + " return KelmIO.CloseFile() end)()")) << c.open;
		// closed once: a second close finds nothing
		EXPECT_FALSE(lua.Get<bool>("KelmIO.CloseFile()")) << c.open;
	}
	// Covers the link case too, since link/w.txt would land in this folder.
	EXPECT_FALSE(std::filesystem::exists(m_outside + "w.txt"));
}

TEST_F(IoSandboxTest, MoveLogsWhichSideWasRefused)
{
	MarkLog();
	// The source is allowed here and the destination is not, so the log says 'to'; the next move
	// swaps the sides and must say 'from'. NewLog moves the mark on, so the second search sees
	// only the second move's text.
	Run("assert(not KelmIO.MoveFile(TEST_DIR..'mine.txt', OUTSIDE..'x.txt'))");
	EXPECT_NE(std::string::npos, NewLog().find("move a file to " + m_outside + "x.txt"));
	Run("assert(not KelmIO.MoveFile(OUTSIDE..'secret.txt', TEST_DIR..'x.txt'))");
	EXPECT_NE(std::string::npos, NewLog().find("move a file from " + m_outside + "secret.txt"));
}

TEST_F(IoSandboxTest, AcceptsPathsInsideTheWritableFolder)
{
	Run("local f = KelmIO.open('new.txt', 'w'); assert(f:IsValid()); f:WriteString('ok'); f:close()");
	// An absolute path is accepted as long as it lies in the writable folder: the place decides,
	// not the form of the name.
	Run("local f = KelmIO.open(TEST_DIR..'abs.txt', 'w'); assert(f:IsValid()); f:close()");
	Run("assert(KelmIO.CopyFile(TEST_DIR..'mine.txt', TEST_DIR..'copy.txt', true))");
	Run("assert(KelmIO.CreateDirectory('made/deeper/'))");
	EXPECT_EQ("ok", ReadFile("new.txt"));
	EXPECT_EQ("mine", ReadFile("copy.txt"));
	EXPECT_TRUE(std::filesystem::is_directory(Path("made/deeper")));
}
} // namespace
