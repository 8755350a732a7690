// Database assets: one connection per entity opened on demand, reopened after
// closing, refused outside the writable folder, and the manager that keeps
// them by key and file name through its load, unload and clean-up passes.
#include "database/asset/DatabaseEntity.h"
#include "tests/database/DatabaseTestSupport.h"

#include <sqlite3.h>

using namespace KelmEngine;

namespace
{
using DatabaseAsset = DatabaseTest::DatabaseFixture;

// Drives one DatabaseEntity, then the manager, against real files in the fixture's folder. An
// entity is given a file name, opened on the first OpenDB and closed by CloseDB or Cleanup, with
// IsOpened showing where it stands. The second test replaces the global file services for a while
// and has to put them back. The third works on the manager singleton, so its first lookup relies
// on no earlier test having left the key "chars" behind.
TEST_F(DatabaseAsset, OpensOnceAndReopensAfterClosing)
{
	DatabaseEntity entity("db");
	// SQLite creates a missing database file but not the folder above it.
	std::filesystem::create_directories(dir + "Database");
	entity.SetDBFile("Database/Assets.db");
	EXPECT_EQ(AssetEntity::database, entity.GetAssetType());
	EXPECT_FALSE(entity.IsOpened());
	entity.CloseDB(); // closed: nothing happens

	sqlite3* first = entity.OpenDB();
	ASSERT_NE(nullptr, first);
	EXPECT_EQ(first, entity.OpenDB()) << "an open connection is answered again";
	ASSERT_EQ(SQLITE_OK, sqlite3_exec(first, "CREATE TABLE t(v); INSERT INTO t VALUES(42);", nullptr, nullptr, nullptr));
	EXPECT_EQ("42\n", DatabaseTest::Cli(dir + "Database/Assets.db", "SELECT v FROM t")) << "relative names live in the writable folder";

	entity.CloseDB();
	EXPECT_FALSE(entity.IsOpened());
	sqlite3* again = entity.OpenDB();
	ASSERT_NE(nullptr, again);
	sqlite3_stmt* stmt = nullptr;
	// Preparing fails if the reopened connection sits on a new, empty file, because t would not
	// exist there.
	ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(again, "SELECT v FROM t", -1, &stmt, nullptr));
	ASSERT_EQ(SQLITE_ROW, sqlite3_step(stmt));
	EXPECT_EQ(42, sqlite3_column_int(stmt, 0));
	// An unfinalized statement makes sqlite3_close answer SQLITE_BUSY, so it goes before Cleanup.
	sqlite3_finalize(stmt);
	entity.Cleanup();
	EXPECT_FALSE(entity.IsOpened());
}

TEST_F(DatabaseAsset, FilesThatCannotBeOpenedAreRetried)
{
	struct Case
	{
		const char* file;
		bool opens;
	};
	KelmEngine::IFileAppServices* oldServices = KelmEngine::GetFileAppServices();
	DatabaseTest::SandboxServices sandbox(oldServices);
	KelmEngine::SetFileAppServices(&sandbox);
	const std::string outside = "/tmp/kelm_asset_outside_" + std::to_string(::getpid()) + ".db";
	std::filesystem::create_directories(dir + "temp");
	// The name temp/out/escape.db looks as if it lies inside the folder, but it resolves to
	// /tmp/escape.db; only a check that follows links can refuse it.
	std::filesystem::create_symlink("/tmp", dir + "temp/out");
	const Case cases[] = {
		{"../outside.db", false},
		{outside.c_str(), false},
		{"temp/out/escape.db", false},
		{"", false},
		{"temp/x.db", true},
	};
	for (const Case& c : cases)
	{
		DatabaseEntity entity("k");
		entity.SetDBFile(c.file);
		EXPECT_EQ(c.opens, entity.OpenDB() != nullptr) << c.file;
		if (!c.opens)
		{
			EXPECT_NE(std::string::npos, log.Text().find("failed open file ")) << c.file;
		}
	}
	// The sandbox object is a local, so the global pointer must stop referring to it before the
	// test returns.
	KelmEngine::SetFileAppServices(oldServices);
	EXPECT_TRUE(log.Contains("security alert: "));
	// The test folder lies directly under /tmp, so "../outside.db" would have ended up here.
	EXPECT_FALSE(std::filesystem::exists("/tmp/outside.db"));
	EXPECT_FALSE(std::filesystem::exists(outside));
	EXPECT_FALSE(std::filesystem::exists("/tmp/escape.db"));

	// a folder in the way fails; once it is gone the next call opens the file
	std::filesystem::create_directories(dir + "busy.db");
	DatabaseEntity entity("busy");
	entity.SetDBFile("busy.db");
	EXPECT_EQ(nullptr, entity.OpenDB());
	std::filesystem::remove(dir + "busy.db");
	// The same entity is asked again, so a failed open must not be remembered.
	EXPECT_NE(nullptr, entity.OpenDB());
}

TEST_F(DatabaseAsset, ManagerFindsCreatesLoadsAndCleansUp)
{
	DatabaseAssetManager& manager = DatabaseAssetManager::GetInstance();
	EXPECT_STREQ("DatabaseManager", manager.GetAttributeClassName());
	EXPECT_EQ(nullptr, manager.FindDatabase("chars"));

	DatabaseEntity* chars = manager.CreateDatabase("chars", "Database\\Chars.db");
	ASSERT_NE(nullptr, chars);
	EXPECT_EQ("Database/Chars.db", chars->GetDBFile()) << "stored with forward slashes";
	EXPECT_EQ(chars, manager.FindDatabase("chars"));
	// The file comparison ignores case and the new key is added to the existing entity, so both
	// keys now lead to it.
	EXPECT_EQ(chars, manager.CreateDatabase("other", "database/chars.db")) << "one file, one asset";
	EXPECT_EQ(chars, manager.FindDatabase("other"));
	EXPECT_FALSE(chars->IsOpened()) << "creating opens nothing";

	manager.LoadAssets();
	EXPECT_TRUE(chars->IsInitialized());
	manager.UnloadAssets();
	EXPECT_FALSE(chars->IsInitialized());
	EXPECT_EQ(chars, manager.FindDatabase("chars")) << "unloaded assets stay";

	std::filesystem::create_directories(dir + "Database");
	chars->addref(); // another holder keeps the asset and its connection past the clean-up
	ASSERT_NE(nullptr, chars->OpenDB());
	manager.Cleanup();
	EXPECT_EQ(nullptr, manager.FindDatabase("chars"));
	EXPECT_TRUE(chars->IsOpened()) << "the other holder's reference keeps it";
	// Gives back the reference taken above; chars must not be used after this.
	chars->Release();
}
} // namespace
