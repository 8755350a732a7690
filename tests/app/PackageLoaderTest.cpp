/*
 * Exercises package loading against real folders and archives written for each test, from parsing
 * a description to mounting and queueing start scripts. The package tests call the loader and then
 * check three results: the returned flag, the main file text, and what can be read through the
 * file system afterwards. The boot-strapper, the development folder and the mounted archives are
 * process-wide, so one test can affect the next. The fixture resets the first two, and unique
 * entry names keep the mounts apart.
 */
#include "AppTestEnvironment.h"

#include "app/AppStartup.h"
#include "app/BootStrapper.h"
#include "app/CommandLineParams.h"
#include "app/PackageLoader.h"
#include "app/QELPackageConfig.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
// Stands in for the application's start-up host: it only records the files it is handed, in call
// order, so a test can compare the whole sequence without running a script.
class QueueHost : public IStartupHost
{
public:
    void LoadFileInMainState(const std::string& file) override { queued.push_back(file); }
    std::vector<std::string> queued;
};

/// A token that makes archive entry names unique in this process, since
/// mounted archives stay mounted.
std::string Unique(const char* stem)
{
    // One counter serves every stem, so a number is not reused between stems: "marker" and then
    // "relpkg" would give marker0 and relpkg1.
    static std::atomic<int> s_n{0};
    return std::string(stem) + std::to_string(s_n++);
}

/// The text of a file read through every source, or "" when it cannot be read.
std::string ReadThroughFileSystem(const std::string& name)
{
    CKelmFile file;
    // A file that is already at its end after opening also gives "", so an empty file looks the
    // same as an absent one. Entries probed by these tests therefore need some text in them.
    if (!file.OpenFile(name.c_str()) || file.isEof() || !file.getBuffer())
        return "";
    return std::string(file.getBuffer(), (size_t)file.getSize());
}

class PackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CBootStrapper::GetSingleton()->LoadDefault();
        CKelmFile::SetDevDirectory("");
    }
    // Resetting again afterwards keeps a boot-strapper name or development folder from leaking
    // into tests that do not use this fixture.
    void TearDown() override { SetUp(); }

    CCommandLineParams params;
    QueueHost host;
    // Must stay below params and host: members are built in declaration order, and the loader is
    // constructed from both.
    CPackageLoader loader{params, host};
};

TEST(QELPackageConfig, ParsesTheKnownKeys)
{
    CBootStrapper::GetSingleton()->LoadDefault();
    CQELPackageConfig cfg;
    // The unknown key and the closing semicolon are part of the test, since neither may stop the
    // known keys from being read.
    const std::string text = "{searchpath=false, main=\"script/main.lua\", bootstrapper=\"script/loop.lua\", other=1};";
    cfg.open(text.c_str(), (int)text.size());
    EXPECT_TRUE(cfg.IsOpened());
    EXPECT_FALSE(cfg.IsSearchPath());
    EXPECT_EQ(cfg.GetMainFile(), "script/main.lua");
    EXPECT_EQ(cfg.GetBootstrapper(), "script/loop.lua");
    EXPECT_EQ(CBootStrapper::GetSingleton()->GetMainLoopFile(), "script/loop.lua");

    // A second description naming a boot-strapper has no effect.
    CQELPackageConfig second;
    const std::string text2 = "{bootstrapper=\"script/other.lua\"}";
    second.open(text2.c_str(), (int)text2.size());
    // The refused name is not kept in the second object either, so the getter shows what took
    // effect and not what the text said.
    EXPECT_EQ(second.GetBootstrapper(), "");
    EXPECT_EQ(CBootStrapper::GetSingleton()->GetMainLoopFile(), "script/loop.lua");
    // There is no fixture here, so the test clears the shared boot-strapper itself. Left set,
    // script/loop.lua would make later descriptions lose their own boot-strapper name.
    CBootStrapper::GetSingleton()->LoadDefault();
}

TEST(QELPackageConfig, NotATableStillCountsAsOpened)
{
    CQELPackageConfig cfg;
    const std::string text = "return os.exit()";
    cfg.open(text.c_str(), (int)text.size());
    // IsOpened() says that a description was taken in, not that it parsed. Text that is no table
    // leaves the defaults: search path on and no main file.
    EXPECT_TRUE(cfg.IsOpened());
    EXPECT_TRUE(cfg.IsSearchPath());
    EXPECT_EQ(cfg.GetMainFile(), "");
}

TEST(QELPackageConfig, NamesMustStayInsideThePackage)
{
    CBootStrapper::GetSingleton()->LoadDefault();
    CQELPackageConfig cfg;
    const std::string text = "{main=\"../../etc/evil.lua\", bootstrapper=\"/abs/loop.lua\"}";
    cfg.open(text.c_str(), (int)text.size());
    EXPECT_EQ(cfg.GetMainFile(), "");
    EXPECT_TRUE(CBootStrapper::GetSingleton()->IsEmpty());

    // Steps up are fine while they stay within the package: "./a/../b.lua" goes down one and up
    // one, but "a/../../b" ends one folder above. Absolute names are refused in slash,
    // double-backslash and drive-letter form. Empty text counts as inside.
    struct Case
    {
        const char* path;
        bool inside;
    } cases[] = {
        {"script/main.lua", true}, {"./a/../b.lua", true}, {"(gl)script/x.lua", true}, {"a/../../b", false},
        {"..", false}, {"/etc/passwd", false}, {"\\\\server\\x", false}, {"c:/x.lua", false}, {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQELPackageConfig::IsPathInsidePackage(c.path), c.inside) << c.path;
}

TEST_F(PackageTest, FolderWithoutDescriptionBecomesASearchPath)
{
    const std::string dir = AppTest::MakeTempDir("plainpkg");
    const std::string marker = Unique("marker") + ".txt";
    AppTest::WriteFile(dir + marker, "from package");
    // The preset text shows that success without a main file clears the output. Loads that fail,
    // or that name an archive file directly, leave it alone, as later tests check.
    std::string mainFile = "untouched";
    EXPECT_TRUE(loader.LoadQELPackage(dir, &mainFile));
    EXPECT_EQ(mainFile, "");
    EXPECT_EQ(ReadThroughFileSystem(marker), "from package");
}

TEST_F(PackageTest, MainFileUnderTheGivenPathOrTheFoundFolder)
{
    // Relative to the root folder (the working folder of this process).
    const std::string rel = Unique("relpkg");
    AppTest::WriteFile(AppTest::Root() + rel + "/package.qel", "{searchpath=false, main=\"start.lua\"}");
    std::string mainFile;
    EXPECT_TRUE(loader.LoadQELPackage(rel + "/", &mainFile));
    // A plain path is kept as the caller wrote it, while the "./" form below is looked up and
    // yields the full path of the folder where it was found.
    EXPECT_EQ(mainFile, rel + "/start.lua");

    mainFile.clear();
    EXPECT_TRUE(loader.LoadQELPackage("./" + rel + "/", &mainFile));
    EXPECT_EQ(mainFile, AppTest::Root() + rel + "/start.lua");
}

TEST_F(PackageTest, DevelopmentFolderIsSearchedFirst)
{
    const std::string name = Unique("devpkg");
    const std::string dev = AppTest::MakeTempDir("dev");
    // Both places hold a package of the same name, so the main file that comes back tells which
    // folder won.
    AppTest::WriteFile(dev + name + "/package.qel", "{searchpath=false, main=\"dev.lua\"}");
    AppTest::WriteFile(AppTest::Root() + name + "/package.qel", "{searchpath=false, main=\"root.lua\"}");
    CKelmFile::SetDevDirectory(dev);
    std::string mainFile;
    EXPECT_TRUE(loader.LoadQELPackage("./" + name + "/", &mainFile));
    EXPECT_EQ(mainFile, dev + name + "/dev.lua");
}

TEST_F(PackageTest, ParentLookupFromTheModuleFolder)
{
    const std::string name = Unique("parentpkg");
    const std::string top = AppTest::MakeTempDir("tree");
    AppTest::WriteFile(top + name + "/package.qel", "{searchpath=false, main=\"m.lua\"}");
    // Four levels down finds it (the module folder and up to four parents).
    loader.SetModuleDir(top + "a/b/c/d/");
    std::string mainFile;
    EXPECT_TRUE(loader.LoadQELPackage("./" + name + "/", &mainFile));
    EXPECT_EQ(mainFile, top + name + "/m.lua");

    // Five levels down is too deep.
    loader.SetModuleDir(top + "a/b/c/d/e/");
    EXPECT_FALSE(loader.LoadQELPackage("./" + name + "/", &mainFile));

    // Disabled with any value but "false", even an empty one.
    loader.SetModuleDir(top + "a/");
    // One level down is well within reach, so only this parameter can make the lookup fail.
    params.SetAppCommandLine("disable-parent-package-lookup=\"\"");
    EXPECT_FALSE(loader.LoadQELPackage("./" + name + "/", &mainFile));
}

TEST_F(PackageTest, ZipPackageWithItsDescriptionInATopFolder)
{
    const std::string dir = AppTest::MakeTempDir("zips");
    const std::string entry = Unique("zipdata") + ".txt";
    AppTest::WriteZip(dir + "game.zip", {{"game/package.qel", "{main=\"g.lua\"}"}, {"game/" + entry, "zipped"}});
    std::string mainFile;
    // No folder "game/" exists on disk; the request is met by game.zip beside it, the closing
    // slash giving way to ".zip".
    EXPECT_TRUE(loader.LoadQELPackage(dir + "game/", &mainFile));
    // Unlike a folder package, the main file comes back without a folder in front, because it is
    // reached through the mounted archive.
    EXPECT_EQ(mainFile, "g.lua");
    // The top folder is stripped from the entry names.
    EXPECT_EQ(ReadThroughFileSystem(entry), "zipped");
}

TEST_F(PackageTest, ZipWithoutDescriptionStaysMountedButIsNoPackage)
{
    const std::string dir = AppTest::MakeTempDir("nodesc");
    const std::string entry = Unique("loose") + ".txt";
    AppTest::WriteZip(dir + "bare.zip", {{entry, "loose"}});
    std::string mainFile = "untouched";
    // False here means "no package", not "nothing changed": the archive is mounted before its
    // missing description is noticed, and it stays so.
    EXPECT_FALSE(loader.LoadQELPackage(dir + "bare/", &mainFile));
    EXPECT_EQ(mainFile, "untouched");
    EXPECT_NE(CFileManager::GetInstance()->GetArchive(dir + "bare.zip"), nullptr);
}

TEST_F(PackageTest, ArchiveFileByName)
{
    const std::string dir = AppTest::MakeTempDir("byname");
    const std::string entry = Unique("named") + ".txt";
    AppTest::WriteZip(dir + "extra.zip", {{entry, "named"}});
    std::string mainFile = "untouched";
    // Naming the archive file itself asks only for a mount, so no description is needed, in
    // contrast to the "bare/" form above.
    EXPECT_TRUE(loader.LoadQELPackage(dir + "extra.zip", &mainFile));
    EXPECT_EQ(mainFile, "untouched");
    EXPECT_EQ(ReadThroughFileSystem(entry), "named");
    EXPECT_FALSE(loader.LoadQELPackage(dir + "missing.zip", &mainFile));
}

TEST_F(PackageTest, ArchivesOfAFolderMountGreatestNameFirst)
{
    const std::string dir = AppTest::MakeTempDir("mainpkgs");
    const std::string probe = Unique("which") + ".txt";
    const std::string only64 = Unique("only64") + ".txt";
    AppTest::WritePkg(dir + "main.pkg", {{probe, "main.pkg"}});
    AppTest::WritePkg(dir + "main_full.pkg", {{probe, "main_full.pkg"}});
    AppTest::WritePkg(dir + "main_64bits.pkg", {{probe, "main_64bits.pkg"}, {only64, "64"}});
    const std::string only32 = Unique("only32") + ".txt";
    // The private entry proves that this archive is left out. The shared probe could not, because
    // main_full.pkg answers it either way.
    AppTest::WritePkg(dir + "main_32bits.pkg", {{probe, "main_32bits.pkg"}, {only32, "32"}});

    // By character value '_' sorts above '.', and 'f' above '6', so the descending order is
    // main_full.pkg, main_64bits.pkg, main.pkg.
    CPackageLoader::LoadPackagesInFolder(dir);

    CFileManager* fm = CFileManager::GetInstance();
    EXPECT_NE(fm->GetArchive(dir + "main_full.pkg"), nullptr);
    EXPECT_NE(fm->GetArchive(dir + "main_64bits.pkg"), nullptr);
    EXPECT_NE(fm->GetArchive(dir + "main.pkg"), nullptr);
    EXPECT_EQ(fm->GetArchive(dir + "main_32bits.pkg"), nullptr);
    // Archives answer in mount order: main_full.pkg was mounted first.
    EXPECT_EQ(ReadThroughFileSystem(probe), "main_full.pkg");
    EXPECT_EQ(ReadThroughFileSystem(only64), "64");
    EXPECT_EQ(ReadThroughFileSystem(only32), "");
}

TEST_F(PackageTest, UnreadableArchiveIsLoggedAndSkipped)
{
    const std::string dir = AppTest::MakeTempDir("badpkgs");
    AppTest::WriteFile(dir + "main_bad.pkg", "not an archive");
    ::testing::internal::CaptureStdout();
    // The printed line is the evidence here, so output is captured around this call alone.
    CPackageLoader::LoadPackagesInFolder(dir);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("failed loading package: " + dir + "main_bad.pkg\n"), std::string::npos) << out;
}

TEST_F(PackageTest, LoadPackagesMountsMainAndCommandLinePackagesInOrder)
{
    const std::string a = AppTest::MakeTempDir("lpA");
    const std::string b = AppTest::MakeTempDir("lpB");
    AppTest::WriteFile(a + "package.qel", "{searchpath=false, main=\"a.lua\"}");
    AppTest::WriteFile(b + "package.qel", "{searchpath=false, main=\"b.lua\"}");
    // The value is a list split at semicolons, quoted as one parameter.
    params.SetAppCommandLine(("loadpackage=\"" + a + ";" + b + "\"").c_str());
    loader.LoadPackages();
    // Comparing the whole vector fixes both order and count, so one extra queued script fails the
    // test.
    EXPECT_EQ(host.queued, (std::vector<std::string>{a + "a.lua", b + "b.lua"}));
    // Without a packages folder, the root folder stands in for it.
    EXPECT_EQ(loader.GetPackagesDir(), CKelmFile::GetCurDirectory(0));
}

TEST_F(PackageTest, FindEngineDirectoryUsesTheExecutable)
{
    EXPECT_TRUE(loader.FindKelmEngineDirectory());
    EXPECT_FALSE(loader.GetModuleDir().empty());
    // The closing slash matters because names are appended directly; the folders passed to
    // SetModuleDir() above have the same form.
    EXPECT_EQ(loader.GetModuleDir().back(), '/');
}
} // namespace
