// Record sets, statements and SQL texts on a database entity.
#include "DatabaseTestSupport.h"

#include "database/sql/ICDBManager.h"

#include <sqlite3.h>

using namespace DatabaseTest;
using namespace KelmInfoCenter;

namespace
{
// Exercises one DBEntity on sql.db, opened through CICDBManager in the fixture's folder, while the
// sqlite3 tool checks what reached the file. Two kinds of result meet here: script and step calls
// answer SQLite's codes (100 row, 101 done, 1 error), whereas Execute, DataBinding and NextRow
// answer 0 for success. A record set is bound first, then stepped or executed, and takes new
// bindings only after a reset.
class SqlOnEntity : public DatabaseFixture
{
protected:
	void SetUp() override
	{
		DatabaseFixture::SetUp();
		db = CICDBManager::OpenDBEntity("sql.db");
		ASSERT_TRUE(db && db->IsOpened());
	}
	// Reads from another process, so only committed rows appear. The SQL sits inside double quotes
	// on a shell command line and must not contain any itself.
	std::string Rows(const std::string& sql) { return Cli(dir + "sql.db", sql); }
	DBEntity* db = nullptr;
};
} // namespace

TEST_F(SqlOnEntity, RecordSetStepsBindsAndConverts)
{
	ASSERT_EQ(101, db->ExecuteSqlScript("CREATE TABLE t(id INTEGER, big INTEGER, f REAL, s TEXT);", true));
	CICRecordSet* insert = db->CreateRecordSet1("INSERT INTO t VALUES(@id, @big, @f, @s)");
	ASSERT_TRUE(insert->IsValid());
	EXPECT_EQ(0, insert->DataBinding("@id", 1));
	// 1099511627776 needs more than 32 bits, so a narrowed value would show in the rows below.
	EXPECT_EQ(0, insert->DataBinding("@big", 1LL << 40));
	EXPECT_EQ(0, insert->DataBinding("@f", 0.5));
	EXPECT_EQ(0, insert->DataBinding("@s", "one"));
	EXPECT_EQ(1, insert->DataBinding("@nope", 1));
	EXPECT_TRUE(log.Contains("unknown SQL parameter name @nope\r\n"));
	EXPECT_EQ(0, insert->Execute());
	// Values stay bound after the reset: a second run adds the same row with another id.
	EXPECT_EQ(0, insert->DataBinding(1, 2));
	// Position 1 is @id: parameters count from 1, while the columns read below count from 0.
	EXPECT_EQ(0, insert->Execute());
	EXPECT_EQ("1|1099511627776|0.5|one\n2|1099511627776|0.5|one\n", Rows("SELECT * FROM t ORDER BY id;"));

	CICRecordSet* rs = db->CreateRecordSet1("SELECT id, big, f, s FROM t ORDER BY id");
	EXPECT_EQ(0, (int)(*rs)[0]) << "no row stepped yet: the null item";
	ASSERT_EQ(0, rs->NextRow());
	EXPECT_EQ(1, (int)(*rs)[0]);
	EXPECT_EQ(1LL << 40, (long long)(*rs)[1]);
	EXPECT_DOUBLE_EQ(0.5, (double)(*rs)[2]);
	EXPECT_STREQ("one", (char*)(*rs)[3]);
	EXPECT_STREQ("s", (*rs)[3].GetNameA());
	// Another form reads the column again.
	EXPECT_DOUBLE_EQ(1.0, (double)(*rs)[0]);
	EXPECT_EQ(1, rs->DataBinding(1, 5));
	EXPECT_TRUE(log.Contains("DataBinding should be called after initializing a SQL string and before the NextRow()"));
	// The refused binding did not move the cursor, so this is the second row.
	ASSERT_EQ(0, rs->NextRow());
	EXPECT_EQ(2, (int)(*rs)[0]);
	EXPECT_EQ(CICRecordSet::SEOF, rs->NextRow());
	EXPECT_STREQ("", (char*)(*rs)[3]) << "after the end: the null item";
	// At the null item, text converts to "" but the raw pointer to null.
	EXPECT_EQ(nullptr, (void*)(*rs)[3]);

	CICRecordSet* none = db->CreateRecordSet1("SELECT id FROM t WHERE id > 99");
	EXPECT_EQ(CICRecordSet::SEOF, none->NextRow());
	EXPECT_TRUE(none->IsEOF());
}

TEST_F(SqlOnEntity, ExecuteOnAConstraintViolationFailsAndResets)
{
	ASSERT_EQ(101, db->ExecuteSqlScript("CREATE TABLE u(name TEXT UNIQUE);", true));
	CICRecordSet* insert = db->CreateRecordSet1("INSERT INTO u VALUES(@name)");
	insert->DataBinding("@name", "dup");
	EXPECT_EQ(0, insert->Execute());
	EXPECT_EQ(1, insert->Execute());
	EXPECT_TRUE(log.Contains("UNIQUE constraint failed: u.name"));
	// Reset: bindings are allowed again and a new value goes in.
	EXPECT_EQ(0, insert->DataBinding("@name", "other"));
	// SQLite refuses to bind on a stepped statement until it is reset, so the failed Execute must
	// have reset it.
	EXPECT_EQ(0, insert->Execute());
	EXPECT_EQ("dup\nother\n", Rows("SELECT name FROM u ORDER BY name;"));
}

TEST_F(SqlOnEntity, ScriptsRunTheFirstStatementAndEachOneASemicolonFollows)
{
	struct Case
	{
		const char* script;
		bool breakOnError;
		int result;
		const char* rows;
	};
	// After the first statement, the remaining text runs only while it still holds a ';', even a
	// quoted one. In the fourth case the quoted ';' belongs to the first statement and the rest
	// has none, so 2 is not inserted; in the fifth the ';' inside the second statement is enough
	// to run it.
	const Case cases[] = {
		{ "INSERT INTO s VALUES(1); INSERT INTO s VALUES(2)", true, 101, "1\n" },
		{ "INSERT INTO s VALUES(1); INSERT INTO s VALUES(2);", true, 101, "1\n2\n" },
		{ "INSERT INTO s VALUES(1)", true, 101, "1\n" },
		{ "INSERT INTO s VALUES(';'); INSERT INTO s VALUES(2)", true, 101, ";\n" },
		{ "INSERT INTO s VALUES(1); INSERT INTO s VALUES(';')", true, 101, "1\n;\n" },
		{ "INSERT INTO s VALUES(1); SELECT * FROM s; INSERT INTO s VALUES(2);", true, 101, "1\n2\n" },
		{ "INSERT INTO s VALUES(1); INSERT INTO nope VALUES(2); INSERT INTO s VALUES(3);", true, 1, "1\n" },
		{ "INSERT INTO s VALUES(1); INSERT INTO nope VALUES(2); INSERT INTO s VALUES(3);", false, 1, "1\n" },
		{ "  ; ", true, 1, "" },
	};
	for (const Case& c : cases)
	{
		ASSERT_EQ(101, db->ExecuteSqlScript("DROP TABLE IF EXISTS s; CREATE TABLE s(v);", true));
		// Captures from here on, so a message logged by an earlier case cannot satisfy this one.
		LogCapture caseLog;
		EXPECT_EQ(c.result, db->ExecuteSqlScript(c.script, c.breakOnError)) << c.script;
		EXPECT_EQ(c.rows, Rows("SELECT v FROM s ORDER BY v;")) << c.script;
		// Among these cases, only the one that fails with breakOnError false expects the message;
		// the same script with true stops just as early but without it.
		EXPECT_EQ(c.result == 1 && !c.breakOnError && c.rows[0],
			caseLog.Contains("severe error: the rest of sql script are not executed"))
			<< c.script;
	}
	EXPECT_TRUE(log.Contains("no such table: nope"));
}

TEST_F(SqlOnEntity, FormattedSqlAndStatementSteps)
{
	ASSERT_EQ(101, db->ExecuteSqlStringFormated("CREATE TABLE %s(v);", "f"));
	EXPECT_EQ(101, db->ExecuteSqlStringFormated("INSERT INTO f VALUES(%d); INSERT INTO f VALUES(%d);", 1, 2));
	EXPECT_EQ("1\n2\n", Rows("SELECT v FROM f;"));

	// Longer than 2,046 characters: refused, nothing runs (no cut text).
	const std::string longText(2100, ' ');
	// 24 characters of SQL plus 2,100 blanks exceed the limit. The INSERT is complete before the
	// blanks, so running a cut text would have added 3.
	EXPECT_EQ((int)0x80000008, db->ExecuteSqlStringFormated("INSERT INTO f VALUES(3);%s", longText.c_str()));
	EXPECT_EQ(nullptr, db->CreateRecordSet("SELECT v FROM f%s", longText.c_str()));
	EXPECT_TRUE(log.Contains("is longer than 2046 and is not run"));
	EXPECT_EQ("1\n2\n", Rows("SELECT v FROM f;"));

	ASSERT_EQ(0, db->sql_prepare("SELECT v FROM f ORDER BY v"));
	EXPECT_EQ(100, db->exec_sql_step());
	EXPECT_EQ(100, db->exec_sql_step());
	EXPECT_EQ(101, db->exec_sql_step());
	// Reaching the end already dropped the statement, which is why the finish below has nothing
	// left to do and answers 1.
	EXPECT_EQ(nullptr, db->GetCurrentStatement());
	EXPECT_EQ(1, db->exec_sql_finish());
	// Unlike ExecuteSqlScript, which returns the error code, exec_sql throws.
	EXPECT_THROW(db->exec_sql("INSERT INTO missing VALUES(1);"), CICSQLException);

	db->CloseDB();
	EXPECT_EQ((int)0x80000008, db->ExecuteSqlScript("SELECT 1;", true));
}

TEST_F(SqlOnEntity, Utf16StatementsFromAFormat)
{
	ASSERT_EQ(101, db->ExecuteSqlScript("CREATE TABLE w(v TEXT);", true));
	// The format is UTF-16 but its %s argument is UTF-8 and gets converted. Both statements are
	// stored as one text, and each exec_sql_prepare16 takes the next.
	ASSERT_TRUE(db->prepare_sql(u"INSERT INTO w VALUES('%s %d'); INSERT INTO w VALUES('\u00e9t\u00e9');", "caf\xc3\xa9", 7));
	ASSERT_NE(nullptr, db->exec_sql_prepare16());
	EXPECT_EQ(101, db->exec_sql_step());
	ASSERT_NE(nullptr, db->exec_sql_prepare16()) << "the second statement follows at the tail";
	EXPECT_EQ(101, db->exec_sql_step());
	EXPECT_EQ("caf\xc3\xa9 7\n\xc3\xa9t\xc3\xa9\n", Rows("SELECT v FROM w ORDER BY rowid"));

	// a record set from a UTF-16 format
	CICRecordSet* rs = db->CreateRecordSet(u"SELECT v FROM w WHERE v = '%s %d'", "caf\xc3\xa9", 7);
	ASSERT_NE(nullptr, rs);
	ASSERT_TRUE(rs->IsValid());
	ASSERT_EQ(0, rs->NextRow());
	EXPECT_STREQ("caf\xc3\xa9 7", (char*)(*rs)[0]);
	db->DeleteRecordSet(rs);
	// The cast picks the UTF-16 overload.
	EXPECT_EQ(nullptr, db->CreateRecordSet(static_cast<const char16_t*>(nullptr)));

	// the limit counts UTF-16 code units: 1,500 two-byte letters pass
	std::string letters;
	for (int i = 0; i < 1500; ++i)
		letters += "\xc3\xa9";
	// The letters take 3,000 bytes in UTF-8 but 1,500 code units, so a limit counted in bytes
	// would refuse them.
	ASSERT_TRUE(db->prepare_sql(u"SELECT length('%s')", letters.c_str()));
	ASSERT_NE(nullptr, db->exec_sql_prepare16());
	ASSERT_EQ(100, db->sql_step());
	EXPECT_EQ(1500, sqlite3_column_int(db->GetCurrentStatement(), 0));
	// The step stopped on a row, so the statement is still open.
	db->exec_sql_finish();

	// too long in code units: refused
	const std::string longText(2100, 'x');
	EXPECT_FALSE(db->prepare_sql(u"SELECT '%s'", longText.c_str()));
	EXPECT_TRUE(log.Contains("is longer than 2046 and is not run"));
	EXPECT_FALSE(db->prepare_sql(static_cast<const char16_t*>(nullptr)));
	// prepare_sql only formats the text, so the unknown column is noticed when the statement is
	// prepared below.
	ASSERT_TRUE(db->prepare_sql(u"SELECT nope FROM w"));
	EXPECT_THROW(db->exec_sql_prepare16(), CICSQLException);
}
