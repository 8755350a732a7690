// The attribute table: its schema as the sqlite3 tool prints it, the
// attribute operations, statements kept per table, and table names that are
// refused before any SQL is made.
#include "DatabaseTestSupport.h"

#include "database/attribute/AttributeProvider.h"
#include "database/attribute/DataProviderManager.h"
#include "database/sql/ICDBManager.h"

using namespace DatabaseTest;
using KelmEngine::AttributeProvider;
using KelmEngine::CAttributeDbItem;

namespace
{
// Each test starts with the provider open on attr.db but with no table chosen, so the tests call
// SetTableName themselves before they touch attributes.
class AttributeTable : public DatabaseFixture
{
protected:
	void SetUp() override
	{
		DatabaseFixture::SetUp();
		path = dir + "attr.db";
		provider.SetDBEntity(path);
		// A fatal assertion in SetUp makes GoogleTest skip the test body, so the tests can use
		// GetDBEntity() without a null check.
		ASSERT_NE(nullptr, provider.GetDBEntity());
		ASSERT_TRUE(provider.GetDBEntity()->IsOpened());
	}
	void TearDown() override
	{
		// The provider is a member and is destroyed only after TearDown returns, so it has to be
		// cleaned up here, before the base fixture takes its own state down.
		provider.Cleanup();
		DatabaseFixture::TearDown();
	}
	std::string path;
	AttributeProvider provider;
};
} // namespace

TEST_F(AttributeTable, CreatesTheTableCharacterForCharacter)
{
	provider.SetTableName("attrs");
	// sqlite keeps the text of the CREATE statement, so the tabs and brackets count: a change of
	// spacing alone fails this comparison.
	EXPECT_EQ("CREATE TABLE [attrs](\t\t[Name] [nchar](30) UNIQUE NOT NULL,\t\t[Type] [int] NOT NULL DEFAULT ((0)),\t\t"
			  "[Value] [nvarchar](255) NOT NULL,\t\t[Desc] [nvarchar](512) NOT NULL,\t\t[Schematics] [nvarchar](255) NOT "
			  "NULL);\n",
		Cli(path, ".schema"));
}

TEST_F(AttributeTable, AttributeOperations)
{
	provider.SetTableName("attrs");
	CAttributeDbItem item{ "speed", 3, "1.5", "how fast", "float" };
	EXPECT_TRUE(provider.InsertAttribute(item));
	// The second insert carries a different value so that a silent overwrite would show: the read
	// below still expects 1.5, not 9.
	item.m_sValue = "9";
	EXPECT_FALSE(provider.InsertAttribute(item)) << "an existing name";
	EXPECT_TRUE(provider.DoesAttributeExists("speed"));
	EXPECT_FALSE(provider.DoesAttributeExists("nope"));

	// Only the name is filled in. It is the key of the lookup, and the other four fields come from
	// the row.
	CAttributeDbItem read{ "speed" };
	ASSERT_TRUE(provider.GetAttribute(read));
	EXPECT_EQ(3, read.m_nType);
	EXPECT_EQ("1.5", read.m_sValue);
	EXPECT_EQ("how fast", read.m_sDescription);
	EXPECT_EQ("float", read.m_sSchematics);
	// The preset text shows that a failed lookup leaves the caller's string as it was.
	std::string value = "untouched";
	EXPECT_FALSE(provider.GetAttribute("nope", value));
	EXPECT_EQ("untouched", value);

	EXPECT_TRUE(provider.UpdateAttribute("speed", "2"));
	// Updating a name that has no row adds one, with type 0 and empty description and schematics.
	// The quote and the DROP end up as plain characters of the name.
	EXPECT_TRUE(provider.UpdateAttribute("name'; DROP TABLE attrs; --", "x")) << "values are bound";
	// The updated speed row changes only its value, from 1.5 to 2; type, description and
	// schematics survive.
	EXPECT_EQ("name'; DROP TABLE attrs; --|0|x||\nspeed|3|2|how fast|float\n",
		Cli(path, "SELECT * FROM attrs ORDER BY Name;"));
	EXPECT_TRUE(provider.DeleteAttribute("speed"));
	EXPECT_TRUE(provider.DeleteAttribute("speed")) << "no row matched is still a success";
	EXPECT_FALSE(provider.DoesAttributeExists("speed"));

	// Resetting the current table empties it and leaves it usable.
	EXPECT_TRUE(provider.ResetTable("attrs"));
	// The row with the quoted name was still there before the reset, so the count really falls
	// from 1 to 0.
	EXPECT_EQ("0\n", Cli(path, "SELECT COUNT(*) FROM attrs;"));
	EXPECT_TRUE(provider.InsertAttribute("a", "1"));
}

TEST_F(AttributeTable, FailedStatementStaysCachedUntilReleased)
{
	provider.SetTableName("attrs");
	// The table is dropped through the database entity, so the provider still has attrs as its
	// current table and does not learn of the change.
	provider.GetDBEntity()->ExecuteSqlScript("DROP TABLE attrs;", true);
	EXPECT_FALSE(provider.InsertAttribute("a", "1"));
	// The table exists again after this call, yet the next insert still fails. Only
	// ReleaseStoredProcedures lets the insert be prepared afresh against the new table.
	provider.CreateTableIfNotExists();
	EXPECT_FALSE(provider.InsertAttribute("a", "1")) << "the failed statement is kept";
	provider.ReleaseStoredProcedures();
	EXPECT_TRUE(provider.InsertAttribute("a", "1"));
}

TEST_F(AttributeTable, SameDatabaseKeepsTheTableAnotherClearsIt)
{
	provider.SetTableName("attrs");
	provider.SetDBEntity(path);
	EXPECT_EQ("attrs", provider.GetTableName());
	// A different path drops the table name as well, so inserts fail until SetTableName is called
	// again.
	provider.SetDBEntity(dir + "other.db");
	EXPECT_EQ("", provider.GetTableName());
	EXPECT_FALSE(provider.InsertAttribute("a", "1"));
}

TEST_F(AttributeTable, FinalizedPoolLeavesTheProviderWithoutADatabase)
{
	provider.SetTableName("attrs");
	ASSERT_TRUE(provider.InsertAttribute("a", "1"));
	// The pool is finalized while the provider still refers to one of its databases; from here on
	// the provider must answer null and false.
	KelmInfoCenter::CICDBManager::Finalize();
	EXPECT_EQ(nullptr, provider.GetDBEntity());
	EXPECT_FALSE(provider.InsertAttribute("b", "2"));
	provider.SetDBEntity(path);
	// Choosing a table that already exists keeps its rows: the value read next was written before
	// the pool was finalized.
	provider.SetTableName("attrs");
	std::string value;
	EXPECT_TRUE(provider.GetAttribute("a", value));
	EXPECT_EQ("1", value);
}

TEST_F(AttributeTable, RefusedTableNamesMakeNoSql)
{
	provider.SetTableName("attrs");
	const std::string tablesBefore = Cli(path, ".tables");
	// One name per rule: a closing bracket that would end the quoted name, spaces, a leading
	// digit, an empty name, a hyphen, and 65 characters, one more than the longest accepted length
	// checked below.
	const std::string refused[] = { "x]; DROP TABLE attrs; --", "attrs WHERE 1=1", "1abc", "", "a-b",
		std::string(65, 'a') };
	for (const std::string& text : refused)
	{
		const char* name = text.c_str();
		provider.SetTableName(name);
		// A refused name leaves the earlier table selected instead of clearing the selection.
		EXPECT_EQ("attrs", provider.GetTableName()) << name;
		EXPECT_FALSE(provider.ResetTable(name)) << name;
		EXPECT_EQ(tablesBefore, Cli(path, ".tables")) << name;
	}
	EXPECT_TRUE(log.Contains("error: table name x]; DROP TABLE attrs; -- is refused"));
	EXPECT_TRUE(AttributeProvider::IsValidTableName("_T2"));
	EXPECT_TRUE(AttributeProvider::IsValidTableName(std::string(64, 'a').c_str()));
}

namespace
{
class DataProviders : public DatabaseFixture
{
protected:
	void TearDown() override
	{
		// The manager is a singleton that outlives the test, so its providers are dropped here,
		// before the base fixture is torn down.
		KelmEngine::CDataProviderManager::GetSingleton()->Cleanup();
		DatabaseFixture::TearDown();
	}
	KelmEngine::CDataProviderManager& manager() { return *KelmEngine::CDataProviderManager::GetSingleton(); }
};
} // namespace

TEST_F(DataProviders, DefaultAttributeDatabaseIsMadeOnce)
{
	manager().Cleanup();
	AttributeProvider* provider = manager().GetAttributeProvider();
	ASSERT_NE(nullptr, provider->GetDBEntity());
	EXPECT_TRUE(provider->GetDBEntity()->IsOpened());
	EXPECT_TRUE(std::filesystem::exists(dir + "temp/attribute.db"));
	// The second call returns the same object, and the count of one log line confirms that no
	// second database was made.
	EXPECT_EQ(provider, manager().GetAttributeProvider());
	EXPECT_EQ(1, CountOf(log.Text(), "temp attribute database is created at temp/attribute.db\r\n"));
	EXPECT_EQ(nullptr, manager().GetNpcDB());
	manager().SetNpcDB("npc.db");
	EXPECT_EQ(nullptr, manager().GetNpcDB());
}

TEST_F(DataProviders, ScriptNamedDatabaseIsUsedWhenAllowed)
{
	manager().Cleanup();
	// The path is set before the first GetAttributeProvider call, so the default temp database is
	// never made, as the last two checks confirm.
	manager().SetAttributeProvider(dir + "world.db");
	AttributeProvider* provider = manager().GetAttributeProvider();
	ASSERT_NE(nullptr, provider->GetDBEntity());
	EXPECT_EQ(dir + "world.db", provider->GetDBEntity()->GetFileName());
	EXPECT_FALSE(std::filesystem::exists(dir + "temp/attribute.db"));
	EXPECT_FALSE(log.Contains("temp attribute database is created"));
}
