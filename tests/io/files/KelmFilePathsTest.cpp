/*
 * Checks the path rules of the file layer. The plain cases pass literal strings to static helpers
 * of CKelmFile and CFileUtils and compare the text that comes back. The cases with a fixture build
 * real folders below W() and check where the writable folder, the standard folders and the root
 * search end up. SandboxTest also registers its own IFileAppServices, so that IsWritablePath
 * judges a path instead of letting it pass.
 */
#include "FileTestSupport.h"

#include "io/FileServices.h"

#include <cstring>

using namespace KelmEngine;
using namespace KelmFileTest;

namespace
{
	struct PathCase
	{
		const char* input;
		const char* expected;
	};

	TEST(KelmFilePathStrings, FileNameAndExtension)
	{
		const PathCase names[] = { { "a/b/c.txt", "c.txt" }, { "a\\b\\c.txt", "c.txt" }, { "c.txt", "c.txt" }, { "a/b/", "" } };
		for (const auto& c : names)
			EXPECT_EQ(CKelmFile::GetFileName(c.input), c.expected) << c.input;

		// The extension is sought only behind the last separator, so "a.b/c" has none, and only
		// the last dot counts, so "dir/x.tar.gz" gives "gz".
		const PathCase extensions[] = { { "a.b/c", "" }, { "c.txt", "txt" }, { "c.", "" }, { "dir/x.tar.gz", "gz" }, { "noext", "" } };
		for (const auto& c : extensions)
			EXPECT_EQ(CKelmFile::GetFileExtension(c.input), c.expected) << c.input;

		// Unlike GetFileExtension, this cuts at the last dot anywhere in the string: "a.b/c" is
		// cut to "a" and becomes "a.png". Without a dot the input comes back unchanged.
		EXPECT_EQ(CKelmFile::ChangeFileExtension("a.b/c", "png"), "a.png");
		EXPECT_EQ(CKelmFile::ChangeFileExtension("abc", "png"), "abc");
		EXPECT_EQ(CKelmFile::ChangeFileExtension("x/y.dds", "png"), "x/y.png");
	}

	TEST(KelmFilePathStrings, ParentDirectory)
	{
		// Level 0 drops only what follows the last separator, and each further level drops one
		// folder more: "a\b\c.txt" at level 1 goes through "a\b\" to "a\". Running out of folders
		// gives an empty string.
		EXPECT_EQ(CKelmFile::GetParentDirectoryFromPath("a/b/c.txt", 0), "a/b/");
		EXPECT_EQ(CKelmFile::GetParentDirectoryFromPath("a/b/", 0), "a/b/");
		EXPECT_EQ(CKelmFile::GetParentDirectoryFromPath("a/b/", 1), "a/");
		EXPECT_EQ(CKelmFile::GetParentDirectoryFromPath("a\\b\\c.txt", 1), "a\\");
		EXPECT_EQ(CKelmFile::GetParentDirectoryFromPath("c.txt", 0), "");
		EXPECT_EQ(CKelmFile::GetParentDirectoryFromPath("a/b", 3), "");
	}

	TEST(KelmFilePathStrings, AbsoluteAndRelativePaths)
	{
		// Each leading "../" takes one folder off the base, with or without its closing slash:
		// "../../x" on "/a/b/c/" loses c and b. The last two rows are joined as they stand, so a
		// result may still hold dots and is no key for comparing paths.
		struct { const char* rel; const char* base; const char* expected; } cases[] = {
			{ "../x.lua", "/a/b/c", "/a/b/x.lua" },
			{ "../../x", "/a/b/c/", "/a/x" },
			{ "./x.lua", "/a", "/a/x.lua" },
			{ "x", "", "x" },
			{ "./a", "/r/", "/r/./a" },
			{ "..", "/r", "/r/.." },
		};
		for (const auto& c : cases)
			EXPECT_EQ(CKelmFile::GetAbsolutePath(c.rel, c.base), c.expected) << c.rel << " on " << c.base;

		// The base is matched without regard to ASCII case or the kind of separator. A path equal
		// to the base, or outside it, comes back whole.
		EXPECT_EQ(CKelmFile::GetRelativePath("/A/b/c.txt", "/a/B/"), "c.txt");
		EXPECT_EQ(CKelmFile::GetRelativePath("/a/b", "/a/b"), "/a/b");
		EXPECT_EQ(CKelmFile::GetRelativePath("\\a\\b\\c", "/a/b/"), "c");
		EXPECT_EQ(CKelmFile::GetRelativePath("/x/y/z", "/a/b/"), "/x/y/z");
	}

	TEST(KelmFilePathStrings, CanonicalFormsAndHelpers)
	{
		std::string out;
		CKelmFile::ToCanonicalFilePath(out, "a\\b\\c");
		EXPECT_EQ(out, "a/b/c");
		CKelmFile::ToCanonicalFilePath(out, "a/b/c", true);
		EXPECT_EQ(out, "a\\b\\c");
		// The string overload has the same limit as a 1024 byte buffer: 1023 characters and the
		// terminator.
		CKelmFile::ToCanonicalFilePath(out, std::string(2000, 'x'));
		EXPECT_EQ(out.size(), 1023u);

		char buf[1024] = "unchanged";
		// A null source leaves the destination as it was.
		CKelmFile::ToCanonicalFilePath(buf, nullptr);
		EXPECT_STREQ(buf, "unchanged");
		CKelmFile::ToCanonicalFilePath(buf, "x\\y");
		EXPECT_STREQ(buf, "x/y");

		// A run of equal separators shrinks to one, however long it is, and keeps its kind: three
		// slashes become one slash, two backslashes one backslash.
		std::string s = "a//b\\\\c///d";
		RemoveDoubleSlashesInString(s);
		EXPECT_EQ(s, "a/b\\c/d");

		EXPECT_TRUE(CKelmFile::IsFileName("abc"));
		EXPECT_TRUE(CKelmFile::IsFileName(""));
		EXPECT_FALSE(CKelmFile::IsFileName("a/b"));

		CFileUtils::MakeFileNameFromRelativePath(buf, "x.txt", "dir/sub/file.lua");
		EXPECT_STREQ(buf, "dir/sub/x.txt");
		CFileUtils::MakeFileNameFromRelativePath(buf, "x.txt", "file.lua");
		EXPECT_STREQ(buf, "x.txt");
		// A null name still yields the folder part of the third argument.
		CFileUtils::MakeFileNameFromRelativePath(buf, nullptr, "dir/file.lua");
		EXPECT_STREQ(buf, "dir/");
		std::string longName(1500, 'n');
		// The 4 characters of "dir/" and 1500 of the name are cut to 1023, so the terminator still
		// fits in buf.
		CFileUtils::MakeFileNameFromRelativePath(buf, longName.c_str(), "dir/file.lua");
		EXPECT_EQ(strlen(buf), 1023u);

		std::string t = "  a b  ";
		CFileUtils::TrimString(t);
		EXPECT_EQ(t, "a b");
		// Only blanks are trimmed; tabs at the ends stay.
		t = "\ta\t";
		CFileUtils::TrimString(t);
		EXPECT_EQ(t, "\ta\t");
	}

	TEST(KelmFilePathStrings, DesktopAbsolutePathRule)
	{
		EXPECT_TRUE(CKelmFile::IsAbsolutePath("/a"));
		EXPECT_TRUE(CKelmFile::IsAbsolutePath("\\a"));
		EXPECT_FALSE(CKelmFile::IsAbsolutePath("a/b"));
		EXPECT_FALSE(CKelmFile::IsAbsolutePath(""));
	}

	class WritableFolderTest : public FileLayerTest {};

	TEST_F(WritableFolderTest, SetWritablePathIsCanonicalAndMakesTheFolder)
	{
		std::string target = W("sub\\w");
		CFileUtils::SetWritablePath(target);
		EXPECT_EQ(CFileUtils::GetWritablePath(), W("sub/w/"));
		// the last part of a path without a final separator is taken as a file name
		EXPECT_TRUE(fs::is_directory(W("sub")));
		// With a final separator the last part counts as a folder too, so "made" itself is
		// created.
		CFileUtils::SetWritablePath(W("made/"));
		EXPECT_TRUE(fs::is_directory(W("made")));
		EXPECT_EQ(CKelmFile::GetWritablePath(), W("made/"));
	}

	TEST_F(WritableFolderTest, FullPathForFilename)
	{
		// A relative name is joined to the writable folder and its double slashes shrink; an
		// absolute name is returned without the folder.
		EXPECT_EQ(CFileUtils::GetWritableFullPathForFilename("a//b"), W("a/b"));
		EXPECT_EQ(CFileUtils::GetWritableFullPathForFilename("/abs/x"), "/abs/x");
	}

	TEST_F(WritableFolderTest, StandardFolders)
	{
		const std::string& initial = CKelmFile::GetCurDirectory(0);
		ASSERT_FALSE(initial.empty());
		EXPECT_EQ(initial.back(), '/');
		EXPECT_EQ(CKelmFile::GetCurDirectory(6), initial + "temp/");
		EXPECT_EQ(CKelmFile::GetCurDirectory(9), initial + "Screen Shots/");
		EXPECT_EQ(CKelmFile::GetCurDirectory(15), "");
		EXPECT_EQ(CKelmFile::GetCurDirectory(23), initial);
		// The folder is set without a closing slash and read back with one.
		CKelmFile::SetDevDirectory(W("dev"));
		EXPECT_EQ(CKelmFile::GetCurDirectory(20), W("dev/"));
		EXPECT_FALSE(CKelmFile::GetCurDirectory(21).empty());
	}

	/** turns the sandbox on for one test */
	class SandboxServices : public IFileAppServices
	{
	public:
		std::string GetModuleDir() override { return "/"; }
		bool IsSandboxMode() override { return true; }
		void AddToSingletonReleasePool(CRefCounted*) override {}
	};

	// Runs a test in sandbox mode, with a second temporary folder that lies outside the writable
	// one.
	class SandboxTest : public FileLayerTest
	{
	protected:
		void SetUp() override
		{
			FileLayerTest::SetUp();
			SetFileAppServices(&m_services);
			m_outside = std::make_unique<TempFolder>();
		}
		void TearDown() override
		{
			// The registered pointer refers to a member of this fixture, so it is withdrawn before
			// the fixture is destroyed; later tests would otherwise reach a dead object.
			SetFileAppServices(nullptr);
			m_outside.reset();
			FileLayerTest::TearDown();
		}
		SandboxServices m_services;
		std::unique_ptr<TempFolder> m_outside;
	};

	TEST_F(SandboxTest, AllowedPaths)
	{
		// The folder must exist so that "a/../x" steps through a real folder; it ends at x, still
		// inside the writable folder.
		fs::create_directories(W("a"));
		const std::string allowed[] = {
			"temp/x",
			"a/b/c.txt",
			W("x"),
			W("a/../x"),
			W("a/./b"),
			CKelmFile::GetCurDirectory(0) + "script/x.lua",
		};
		for (const auto& path : allowed)
			EXPECT_TRUE(CKelmFile::IsWritablePath(path, false)) << path;
	}

	TEST_F(SandboxTest, HostilePathsAreRefused)
	{
		// a folder beside the writable one whose name starts with the same characters
		std::string writable = Writable();
		// The closing slash is dropped before the suffix is added, so "/t/w/" gives "/t/w_evil/x".
		// A prefix test that ignored the separator would accept it.
		std::string sibling = writable.substr(0, writable.size() - 1) + "_evil/x";
		fs::create_directories(W("link_parent"));
		// The link lies inside the writable folder but leads out of it, so comparing the text of
		// the path is not enough to refuse "escape/secret.txt". That file is never created: the
		// refusal must not depend on its existence.
		fs::create_directory_symlink(m_outside->Path(), W("escape"));
		const std::string hostile[] = {
			"/etc/x",
			"\\etc\\passwd",
			W("../x"),
			W("a/../../x"),
			W("..\\..\\x"),
			sibling,
			W("escape/secret.txt"),
			"../x",
			"a/../../x",
			"../../../../etc/passwd",
			"escape/secret.txt/../../../x",
		};
		for (const auto& path : hostile)
			EXPECT_FALSE(CKelmFile::IsWritablePath(path, false)) << path;
	}

	// The second argument must not change the verdict, so the same path is refused with both
	// values.
	TEST_F(SandboxTest, RefusalIsLoggedOnlyWhenAsked)
	{
		EXPECT_FALSE(CKelmFile::IsWritablePath("/etc/x", true));
		EXPECT_FALSE(CKelmFile::IsWritablePath("/etc/x", false));
	}

	// This fixture registers no SandboxServices, so two paths refused above are accepted here.
	TEST_F(WritableFolderTest, WithoutSandboxEveryPathPasses)
	{
		EXPECT_TRUE(CKelmFile::IsWritablePath("/etc/x", false));
		EXPECT_TRUE(CKelmFile::IsWritablePath("../x", false));
	}

	TEST_F(WritableFolderTest, AutoFindRootPath)
	{
		WriteFile(W("root/KelmEngine.sig"), "sig");
		WriteFile(W("root/sub/deeper/x.txt"), "x");
		// The search climbs from the file through its parents until a folder holds KelmEngine.sig,
		// here from deeper over sub to root.
		EXPECT_EQ(CKelmFile::AutoFindKelmEngineRootPath(W("root/sub/deeper/x.txt")), W("root/"));
		// No signature file is written here, so the climb ends with an empty result. This also
		// relies on no parent of the temporary folder holding one.
		TempFolder none;
		WriteFile(none / "a/b.txt", "b");
		EXPECT_EQ(CKelmFile::AutoFindKelmEngineRootPath(none / "a/b.txt"), "");
		EXPECT_EQ(CKelmFile::AutoFindKelmEngineRootPath("b.txt"), "");
	}
}
