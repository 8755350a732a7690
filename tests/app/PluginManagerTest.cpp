/*
 * Drives the plug-in manager with a real shared library, from name lookup and loading through
 * class descriptors and activation to freeing. The manager is a singleton that keeps its entities,
 * so a name loaded in one test is already known to later ones in the same process. Tests that need
 * a separate entity therefore spell the path differently. Log checks note the position before a
 * call and search only the text added since.
 */
#include "AppTestEnvironment.h"

#include "app/ClassDescriptor.h"
#include "app/PluginManager.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace KelmEngine;

namespace
{
// Take the position before the call under test, or messages from earlier loads could satisfy the
// search. A null log becomes "", since a std::string cannot be built from a null pointer.
std::string LogSince(int pos)
{
    const char* text = CLogger::GetSingleton().GetLog(pos, -1);
    return text ? text : "";
}

/// The test plug-in's folder is a plug-in folder for these tests.
class PluginTest : public ::testing::Test
{
protected:
    // Runs before each test, so the singleton is given the same folder repeatedly. Without it the
    // test library would be refused, as libraries load only from plug-in folders.
    void SetUp() override { CPluginManager::GetInstance()->AddPluginFolder(KELM_TEST_PLUGIN_DIR); }
    CPluginManager* Manager() { return CPluginManager::GetInstance(); }
};
} // namespace

TEST_F(PluginTest, LoadsWithLibPrefixAndReadsEntryPoints)
{
    const int pos = CLogger::GetSingleton().GetPos();
    // The log checks below need this to be the first load of this name in the process, because a
    // known name returns its entity without loading again.
    DLLPlugInEntity* entity = Manager()->LoadDLL("", "KelmTestPlugin.so");
    ASSERT_NE(entity, nullptr);
    ASSERT_TRUE(entity->IsValid());
    EXPECT_EQ(entity->GetAssetType(), 11);
    EXPECT_STREQ(entity->GetLibDescription(), "kelm test plug-in");
    // The entity keeps the name as it was requested, without the "lib" prefix used to open the
    // file.
    EXPECT_STREQ(entity->GetDLLFilePath(), "KelmTestPlugin.so");
    // Three classes of which the second is missing: two descriptors, moved up.
    ASSERT_EQ(entity->GetNumberOfClasses(), 2);
    EXPECT_EQ(entity->GetClassDescriptor(0)->ClassID(), Class_ID(0x1234, 1));
    EXPECT_EQ(entity->GetClassDescriptor(1)->ClassID(), Class_ID(0x1234, 3));
    EXPECT_EQ(entity->GetClassDescriptor(2), nullptr);
    EXPECT_EQ(entity->GetClassDescriptor(-1), nullptr);
    // The init entry received the engine core, so activation works.
    EXPECT_EQ(Manager()->ActivateDLL("KelmTestPlugin.so", 2, nullptr), 20);

    const std::string log = LogSince(pos);
    // The number counts from zero, so 1 stands for the second class, the missing one.
    EXPECT_NE(log.find("the 1 th class in"), std::string::npos);
    EXPECT_NE(log.find("has a lower version number"), std::string::npos);
    EXPECT_NE(log.find("Plug-in loaded: "), std::string::npos);
}

TEST_F(PluginTest, SameFileGivesSameEntityAndKeepsFirstIdentifier)
{
    DLLPlugInEntity* first = Manager()->LoadDLL("", "KelmTestPlugin.so");
    // The first load gave no identifier, so this one can still attach "testplugin" to the entity
    // already there.
    DLLPlugInEntity* second = Manager()->LoadDLL("testplugin", "KelmTestPlugin.so");
    EXPECT_EQ(first, second);
    EXPECT_EQ(Manager()->GetEntityByID("testplugin"), first);

    // A found entity does not take an identifier that names another one...
    DLLPlugInEntity* other = Manager()->LoadDLL("", "KelmTestPlugin");
    EXPECT_NE(other, first);
    EXPECT_TRUE(other->IsValid()) << "a name without '.' is opened with .so appended";
    EXPECT_EQ(Manager()->LoadDLL("testplugin", "KelmTestPlugin"), other);
    EXPECT_EQ(Manager()->GetEntityByID("testplugin"), first);
    // ...while a new entity is registered under its identifier.
    DLLPlugInEntity* newer = Manager()->LoadDLL("testplugin", "sub/KelmTestPlugin");
    // A new entity takes the identifier over even though it named another one, so the lookup
    // result moves from first to newer.
    EXPECT_EQ(Manager()->GetEntityByID("testplugin"), newer);
}

TEST_F(PluginTest, LookupIgnoresCaseAndSeparatorsButActivateConvertsNothing)
{
    DLLPlugInEntity* entity = Manager()->LoadDLL("", "sub\\KelmTestPlugin.so");
    EXPECT_EQ(Manager()->GetPluginEntity("SUB/kelmtestplugin.so"), entity);
    EXPECT_EQ(Manager()->GetPluginEntity("sub\\KelmTestPlugin.so"), entity);
    // The name is stored with its separators converted, so the very text used for loading does not
    // match here and gives the same code as a library never loaded. The cast is needed because
    // 0x80000008 does not fit a signed int.
    EXPECT_EQ(Manager()->ActivateDLL("sub\\KelmTestPlugin.so", 1, nullptr), (int)0x80000008);
    EXPECT_EQ(Manager()->ActivateDLL("never-loaded.so", 1, nullptr), (int)0x80000008);
}

TEST_F(PluginTest, MissingLibraryLeavesAnInvalidEntityThatIsNotRetried)
{
    const int pos = CLogger::GetSingleton().GetPos();
    DLLPlugInEntity* entity = Manager()->LoadDLL("", "NoSuchPlugin.so");
    // A failed load still returns an entity, so callers have to test IsValid() and not just the
    // pointer.
    EXPECT_FALSE(entity->IsValid());
    EXPECT_EQ(entity->GetClassDescriptor(0), nullptr);
    EXPECT_EQ(entity->Activate(1, nullptr), (int)0x80000008);
    EXPECT_NE(LogSince(pos).find("Failed loading plug-in: libNoSuchPlugin.so"), std::string::npos);
    EXPECT_EQ(Manager()->LoadDLL("", "NoSuchPlugin.so"), entity);
}

TEST_F(PluginTest, ShortNamesGetNoPrefix)
{
    const int pos = CLogger::GetSingleton().GetPos();
    Manager()->LoadDLL("", "ab.so");
    const std::string log = LogSince(pos);
    // "ab.so" is tried exactly as given, whereas NoSuchPlugin.so above turned into
    // libNoSuchPlugin.so.
    EXPECT_NE(log.find("LoadLibrary( ab.so )"), std::string::npos);
}

TEST_F(PluginTest, LibrariesOutsideThePluginFoldersAreRefused)
{
    // A copy of the plug-in in a folder that is not a plug-in folder.
    const std::string dir = AppTest::MakeTempDir("outside_plugins");
    // copy_file throws when it cannot copy, so the plain absolute name below is not refused merely
    // because the file is absent.
    std::filesystem::copy_file(std::string(KELM_TEST_PLUGIN_DIR) + "/libKelmTestPlugin.so",
                               dir + "libKelmTestPlugin.so");
    DLLPlugInEntity* entity = Manager()->LoadDLL("", dir + "KelmTestPlugin.so");
    // "lib" goes in front of the whole absolute text, so try the plain absolute name as well.
    DLLPlugInEntity* direct = Manager()->LoadDLL("", dir + "libKelmTestPlugin.so");
    EXPECT_FALSE(entity->IsValid());
    EXPECT_FALSE(direct->IsValid());
}

TEST_F(PluginTest, FreedLibraryRefusesWork)
{
    // The absolute path gives this test its own entity, so freeing it does not invalidate the one
    // other tests reach as KelmTestPlugin.so.
    DLLPlugInEntity* entity = Manager()->LoadDLL("", std::string(KELM_TEST_PLUGIN_DIR) + "/libKelmTestPlugin.so");
    ASSERT_TRUE(entity->IsValid());
    entity->FreeLibrary();
    EXPECT_FALSE(entity->IsValid());
    EXPECT_EQ(entity->GetClassDescriptor(0), nullptr);
    EXPECT_EQ(entity->Activate(2, nullptr), (int)0x80000008);
}

TEST_F(PluginTest, FolderLoadCountsTheLibrariesFound)
{
    const std::string dir = AppTest::MakeTempDir("plugin_folder");
    std::filesystem::copy_file(std::string(KELM_TEST_PLUGIN_DIR) + "/libKelmTestPlugin.so", dir + "one.so");
    AppTest::WriteFile(dir + "notes.txt", "x");
    Manager()->AddPluginFolder(dir);
    // Only the folder part of the argument counts: "anything" does not exist and is cut off. The
    // text file is not counted, which leaves one.
    EXPECT_EQ(Manager()->LoadAllDLLinDirectory(dir + "anything"), 1);
    EXPECT_NE(Manager()->GetPluginEntity(dir + "one.so"), nullptr);
    EXPECT_EQ(Manager()->LoadAllDLLinDirectory("/nonexistent/folder/x"), 0);
}
