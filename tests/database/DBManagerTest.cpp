// The database pool and its files: new names, archived databases copied and
// opened read-only, sharing by key, re-opening after the last release, and
// copy names that collide.
#include "DatabaseTestSupport.h"

#include "database/sql/ICDBManager.h"
#include "io/FileManager.h"

#include <zlib.h>

using namespace DatabaseTest;
using namespace KelmInfoCenter;

namespace
{
/** Writes a zip holding the given files (stored, no compression) with Python's zipfile. */
void MakeZip(const std::string& zip, const std::vector<std::pair<std::string, std::string>>& entries)
{
	std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
	for (const auto& [name, source] : entries)
		script += "z.write('" + source + "', '" + name + "')\n";
	script += "z.close()\n";
	const std::string file = zip + ".py";
	WriteFile(file, script);
	Shell("/usr/bin/python3 " + file + " " + zip);
}

class DBPool : public DatabaseFixture
{
};
} // namespace

TEST_F(DBPool, NewNameBecomesAnEmptyWritableDatabaseAfterOneAttempt)
{
	DBEntity* entity = CICDBManager::OpenDBEntity("fresh/new.db");
	ASSERT_NE(nullptr, entity);
	EXPECT_TRUE(entity->IsOpened());
	EXPECT_TRUE(entity->IsCreateFile());
	EXPECT_TRUE(std::filesystem::exists(dir + "fresh/new.db"));
	EXPECT_TRUE(log.Contains("try create database file fresh/new.db\n"));
	EXPECT_FALSE(log.Contains("can not open database"));

	// One key twice is one entity; the second open does not look at the path.
	EXPECT_EQ(entity, CICDBManager::OpenDBEntity("fresh/new.db", "other.db"));
	EXPECT_FALSE(std::filesystem::exists(dir + "other.db"));

	// The last release closes it; the key re-opens the same entity.
	entity->AddRef();
	EXPECT_EQ(0, entity->Release());
	EXPECT_FALSE(entity->IsOpened());
	EXPECT_TRUE(log.Contains("sql db closed: fresh/new.db"));
	EXPECT_EQ(entity, CICDBManager::OpenDBEntity("fresh/new.db"));
	EXPECT_TRUE(entity->IsOpened());
}

TEST_F(DBPool, ArchivedDatabaseIsCopiedAndOpenedReadOnly)
{
	const std::string source = dir + "src.db";
	Cli(source, "CREATE TABLE t(v); INSERT INTO t VALUES(1),(2);");
	const std::string zip = dir + "pack.zip";
	MakeZip(zip, { { "Database/characters1.db", source }, { "Database/charactersx.db", source } });
	std::filesystem::remove(source);
	ASSERT_TRUE(KelmEngine::CFileManager::GetInstance()->OpenArchive(zip, false));

	DBEntity* entity = CICDBManager::OpenDBEntity("Database/characters1.db");
	ASSERT_TRUE(entity && entity->IsOpened());
	const std::string copy = dir + "temp/tempdatabase/Database_charactersx.db";
	EXPECT_EQ(copy, entity->GetDiskPath());
	EXPECT_TRUE(log.Contains("database: Database/characters1.db is set to read-only mode"));
	EXPECT_EQ(1, entity->GetOpenFlags());

	// Byte-equal to the archived file; the engine cannot write to it.
	const std::string extracted = dir + "extracted.db";
	Shell("cd " + dir + " && unzip -p pack.zip Database/characters1.db > extracted.db");
	EXPECT_EQ(ReadFile(extracted), ReadFile(copy));
	EXPECT_NE(101, entity->ExecuteSqlScript("INSERT INTO t VALUES(3);", true));
	EXPECT_EQ("1\n2\n", Cli(copy, "SELECT v FROM t ORDER BY v;"));

	// "1" and "x" map to one copy name: the second archived database gets its own file.
	DBEntity* other = CICDBManager::OpenDBEntity("Database/charactersx.db");
	ASSERT_TRUE(other && other->IsOpened());
	EXPECT_NE(entity->GetDiskPath(), other->GetDiskPath());
	EXPECT_EQ("1\n2\n", Cli(copy, "SELECT v FROM t ORDER BY v;"));

	KelmEngine::CFileManager::GetInstance()->CloseArchive(zip);
}

TEST_F(DBPool, CopyNamesMapEveryOtherByteToALetter)
{
	EXPECT_EQ("Database_characters.db", DBEntity::TempCopyName("Database/characters.db"));
	EXPECT_EQ("a_b_c_x.db", DBEntity::TempCopyName("a:b\\c/1.db"));
	EXPECT_EQ(std::string(1, (char)('a' + 0xe9 % 26)), DBEntity::TempCopyName("\xe9"));
}

TEST_F(DBPool, RecordSetSlotsAreReusedBeforeNewOnesAreMade)
{
	DBEntity* entity = CICDBManager::OpenDBEntity("slots.db");
	ASSERT_TRUE(entity->IsOpened());
	ASSERT_EQ(101, entity->ExecuteSqlScript("CREATE TABLE t(v); INSERT INTO t VALUES(1);", true));
	CICRecordSet* first = entity->CreateRecordSet1("SELECT v FROM t");
	ASSERT_EQ(0, first->NextRow());
	CICRecordSet* second = entity->CreateRecordSet1("SELECT v FROM t");
	EXPECT_NE(first, second);
	entity->DeleteRecordSet(first);
	EXPECT_EQ(first, entity->CreateRecordSet1("SELECT v FROM t"));
}

TEST_F(DBPool, Utf16OpenUsesTheNameAsGivenAndReopensTheSameWay)
{
	const std::u16string name = u"" + std::u16string(dir.begin(), dir.end()) + u"wide\u00e9.db";
	DBEntity* entity = CICDBManager::OpenDBEntity(name.c_str());
	ASSERT_TRUE(entity && entity->IsOpened());
	EXPECT_TRUE(entity->IsCreateFile());
	entity->exec_sql16(u"CREATE TABLE w(v); INSERT INTO w VALUES('\u00e9');");
	const std::string file = dir + "wide\xc3\xa9.db";
	EXPECT_EQ("\xc3\xa9\n", Cli(file, "SELECT v FROM w;"));
	EXPECT_EQ(entity, CICDBManager::OpenDBEntity(name.c_str()));
	// The pool keys are UTF-16: the UTF-8 name finds the same entity.
	EXPECT_EQ(entity, CICDBManager::GetDB(name.c_str()));
	EXPECT_EQ(entity, CICDBManager::OpenDBEntity((dir + "wide\xc3\xa9.db").c_str()));
	EXPECT_EQ(nullptr, CICDBManager::GetDB(u"wide\u00e9.db"));
	entity->CloseDB();
	entity->OpenDB();
	EXPECT_TRUE(entity->IsOpened());
	EXPECT_EQ(101, entity->ExecuteSqlScript("INSERT INTO w VALUES(2);", true));
	EXPECT_EQ("2\n\xc3\xa9\n", Cli(file, "SELECT v FROM w ORDER BY v;"));
}
