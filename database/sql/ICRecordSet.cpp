/*
 * Runs SQL on a SQLite connection through prepared statements and hands out result rows as items
 * that convert their column on first use. A caller sets the connection, initializes a SQL string,
 * binds values, and then calls Execute for a statement without rows, or NextRow followed by the
 * index operator. The flags m_valid, m_eof and m_beforeFirstRow carry the state between these
 * calls and decide which of them may act. Errors are logged and returned as codes.
 */
#include "database/sql/ICRecordSet.h"

#include "math/NumberCast.h"
#include "util/Logger.h"

#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KelmInfoCenter
{
namespace
{
void LogEngineMessage(sqlite3* db)
{
	KelmEngine::CLogger::GetSingleton().WriteFormated("%s\n", db ? sqlite3_errmsg(db) : "no database connection");
}

const char* const kBindOrder = "DataBinding should be called after initializing a SQL string and before the NextRow()";
const char* const kTextLineEnd = "\r\n";
const char* const kBlobLineEnd = ", ";
} // namespace

CICSQLException::CICSQLException(int code, const char* format, ...) : m_code(code)
{
	char buffer[1024];
	va_list args;
	va_start(args, format);
	std::vsnprintf(buffer, sizeof buffer, format, args);
	va_end(args);
	m_message = buffer;
}

// ---------------------------------------------------------------------------
// statements

CSQLStatement::~CSQLStatement()
{
	if (m_stmt)
		sqlite3_finalize(m_stmt);
}

// Takes a single step, so no rows are delivered. The closing Reset sets m_beforeFirstRow again,
// which lets the caller bind new values and run the same statement repeatedly.
int CSQLStatement::Execute()
{
	if (!m_valid)
		return 1;
	const int rc = sqlite3_step(m_stmt);
	const bool failed = rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_BUSY && rc != SQLITE_MISUSE;
	if (failed)
	{
		// The legacy interface reports the specific error once the statement is reset.
		sqlite3_reset(m_stmt);
		LogEngineMessage(m_db);
	}
	Reset();
	return failed ? 1 : 0;
}

// Clearing m_eof lets NextRow step from the start again. The result of sqlite3_reset repeats the
// error of the last step, if there was one; it does not mean that the rewind failed.
int CSQLStatement::Reset()
{
	m_beforeFirstRow = true;
	if (!m_valid)
	{
		m_eof = true;
		return -1;
	}
	const int rc = sqlite3_reset(m_stmt);
	m_eof = false;
	return rc;
}

// Also guards m_stmt, which may be null while m_valid is false. Once a row has been stepped,
// SQLite refuses new values until Reset.
bool CSQLStatement::CanBind()
{
	if (m_valid && m_beforeFirstRow)
		return true;
	KelmEngine::CLogger::GetSingleton().WriteFormated("%s\n", kBindOrder);
	return false;
}

int CSQLStatement::ParamIndex(const char* name, const char* lineEnd)
{
	// SQLite numbers parameters from 1 and answers 0 for a name it does not find, so 0 also serves
	// for a null name.
	const int index = name ? sqlite3_bind_parameter_index(m_stmt, name) : 0;
	if (index <= 0)
		KelmEngine::CLogger::GetSingleton().WriteFormated("unknown SQL parameter name %s%s", name ? name : "", lineEnd);
	return index;
}

// Checks the state, resolves the name to an index, then binds at that index. CanBind comes first
// because the name lookup already needs a usable statement. The callable runs before this returns,
// so the lambdas may capture by reference.
template <class Bind>
int CSQLStatement::BindByName(const char* name, const char* lineEnd, Bind bind)
{
	if (!CanBind())
		return 1;
	const int index = ParamIndex(name, lineEnd);
	return index <= 0 ? 1 : bind(index);
}

int CSQLStatement::DataBinding(int index, const char* value)
{
	return CanBind() ? sqlite3_bind_text(m_stmt, index, value, -1, SQLITE_STATIC) : 1;
}
int CSQLStatement::DataBinding(int index, const char16_t* value)
{
	return CanBind() ? sqlite3_bind_text16(m_stmt, index, value, -1, SQLITE_STATIC) : 1;
}
int CSQLStatement::DataBinding(int index, double value) { return CanBind() ? sqlite3_bind_double(m_stmt, index, value) : 1; }
int CSQLStatement::DataBinding(int index, int value) { return CanBind() ? sqlite3_bind_int(m_stmt, index, value) : 1; }
int CSQLStatement::DataBinding(int index, long long value) { return CanBind() ? sqlite3_bind_int64(m_stmt, index, value) : 1; }
int CSQLStatement::DataBindingNull(int index) { return CanBind() ? sqlite3_bind_null(m_stmt, index) : 1; }
int CSQLStatement::DataBinding(int index, const void* value, int size)
{
	return CanBind() ? sqlite3_bind_blob(m_stmt, index, value, size, SQLITE_STATIC) : 1;
}

int CSQLStatement::DataBinding(const char* name, const char* value)
{
	return BindByName(name, kTextLineEnd, [&](int i) { return sqlite3_bind_text(m_stmt, i, value, -1, SQLITE_STATIC); });
}
int CSQLStatement::DataBinding(const char* name, const char16_t* value)
{
	return BindByName(name, kTextLineEnd, [&](int i) { return sqlite3_bind_text16(m_stmt, i, value, -1, SQLITE_STATIC); });
}
int CSQLStatement::DataBinding(const char* name, double value)
{
	return BindByName(name, kTextLineEnd, [&](int i) { return sqlite3_bind_double(m_stmt, i, value); });
}
int CSQLStatement::DataBinding(const char* name, int value)
{
	return BindByName(name, kTextLineEnd, [&](int i) { return sqlite3_bind_int(m_stmt, i, value); });
}
int CSQLStatement::DataBinding(const char* name, long long value)
{
	return BindByName(name, kTextLineEnd, [&](int i) { return sqlite3_bind_int64(m_stmt, i, value); });
}
int CSQLStatement::DataBindingNull(const char* name)
{
	return BindByName(name, kBlobLineEnd, [&](int i) { return sqlite3_bind_null(m_stmt, i); });
}
int CSQLStatement::DataBinding(const char* name, const void* value, int size)
{
	return BindByName(name, kBlobLineEnd, [&](int i) { return sqlite3_bind_blob(m_stmt, i, value, size, SQLITE_STATIC); });
}

// ---------------------------------------------------------------------------
// items

CICRecordSetItem::CICRecordSetItem(int column, sqlite3_stmt* stmt) : m_column(column), m_stmt(stmt), m_needsFetch(column >= 0) {}

// The pointer leads into the item's own buffer and lasts until the item changes or NextRow frees
// it. An assigned value of another kind is not converted: after assigning 5, the text is empty.
CICRecordSetItem::operator char*()
{
	if (NeedsRead(Text))
	{
		const unsigned char* text = sqlite3_column_text(m_stmt, m_column);
		// Asked after the text call, because that call may convert the column to UTF-8 and the
		// count must be that of the converted form.
		m_length = sqlite3_column_bytes(m_stmt, m_column);
		m_text.assign(text ? (const char*)text : "", text ? (size_t)m_length : 0);
		m_kind = Text;
		m_needsFetch = false;
	}
	if (m_kind != Text)
		m_text.clear();
	return m_text.data();
}

CICRecordSetItem::operator char16_t*()
{
	if (NeedsRead(Text16))
	{
		const char16_t* text = (const char16_t*)sqlite3_column_text16(m_stmt, m_column);
		// SQLite counts bytes here and m_length counts code units: 10 bytes are 5 units.
		m_length = sqlite3_column_bytes16(m_stmt, m_column) / 2;
		m_text16.assign(text ? text : u"", text ? (size_t)m_length : 0);
		m_kind = Text16;
		m_needsFetch = false;
	}
	if (m_kind != Text16)
		m_text16.clear();
	return m_text16.data();
}

CICRecordSetItem::operator void*()
{
	if (NeedsRead(Blob))
	{
		const void* data = sqlite3_column_blob(m_stmt, m_column);
		m_length = sqlite3_column_bytes(m_stmt, m_column);
		if (data && m_length > 0)
			m_blob.assign((const unsigned char*)data, (const unsigned char*)data + m_length);
		else
			m_blob.clear();
		m_kind = Blob;
		m_needsFetch = false;
	}
	// An empty blob and SQL NULL both come back as a null pointer.
	return m_kind == Blob && !m_blob.empty() ? m_blob.data() : nullptr;
}

// For a column the caller has just fetched the matching kind, so the other cases serve assigned
// items. Assigned text is not parsed: after assigning the text 42, reading an int gives 0.
template <class T>
T CICRecordSetItem::Number() const
{
	switch (m_kind)
	{
	case Int: return (T)m_int;
	case Int64: return (T)m_int64;
	case Double:
		// A plain cast of a double outside the integer type's range is undefined behaviour, so
		// integral targets go through SaturatingCast.
		if constexpr (std::is_integral_v<T>)
			return KelmEngine::SaturatingCast<T>(m_double);
		else
			return (T)m_double;
	default: return 0;
	}
}

CICRecordSetItem::operator int()
{
	if (NeedsRead(Int))
	{
		m_int = sqlite3_column_int(m_stmt, m_column);
		m_kind = Int;
		m_needsFetch = false;
	}
	return Number<int>();
}

// Going through int keeps the low 32 bits: a column holding 3000000000 is read as -1294967296, and
// the cast turns that back into 3000000000.
CICRecordSetItem::operator unsigned int() { return (unsigned int)operator int(); }
CICRecordSetItem::operator bool() { return operator int() != 0; }

CICRecordSetItem::operator long long()
{
	if (NeedsRead(Int64))
	{
		m_int64 = sqlite3_column_int64(m_stmt, m_column);
		m_kind = Int64;
		m_needsFetch = false;
	}
	return Number<long long>();
}

CICRecordSetItem::operator double()
{
	if (NeedsRead(Double))
	{
		m_double = sqlite3_column_double(m_stmt, m_column);
		m_kind = Double;
		m_needsFetch = false;
	}
	return Number<double>();
}

CICRecordSetItem::operator float() { return (float)operator double(); }

const char* CICRecordSetItem::GetNameA()
{
	if (!m_hasName && m_column >= 0 && m_stmt)
	{
		const char* name = sqlite3_column_name(m_stmt, m_column);
		m_name = name ? name : "";
		m_hasName = true;
	}
	return m_name.c_str();
}

const char16_t* CICRecordSetItem::GetName()
{
	if (!m_hasName16 && m_column >= 0 && m_stmt)
	{
		const char16_t* name = (const char16_t*)sqlite3_column_name16(m_stmt, m_column);
		m_name16 = name ? name : u"";
		m_hasName16 = true;
	}
	return m_name16.c_str();
}

// With the kind back at None, NeedsRead is true for an item that still has its statement, so the
// next read fetches the column again.
void CICRecordSetItem::CleanOldData()
{
	m_text.clear();
	m_text16.clear();
	m_blob.clear();
	m_kind = None;
	m_length = 0;
}

void CICRecordSetItem::Assigned(Kind kind)
{
	CleanOldData();
	m_kind = kind;
	m_needsFetch = false;
	// An assigned value is the item's value from now on: no column read replaces it.
	m_column = m_column >= 0 ? m_column : -1;
	// NeedsRead tests this pointer, so clearing it is what cuts the item off from its column.
	m_stmt = nullptr;
}

CICRecordSetItem& CICRecordSetItem::operator=(const bool& value)
{
	Assigned(Int);
	m_int = value ? 1 : 0;
	return *this;
}
CICRecordSetItem& CICRecordSetItem::operator=(const int& value)
{
	Assigned(Int);
	m_int = value;
	return *this;
}
CICRecordSetItem& CICRecordSetItem::operator=(const long long& value)
{
	Assigned(Int64);
	m_int64 = value;
	return *this;
}
CICRecordSetItem& CICRecordSetItem::operator=(const double& value)
{
	Assigned(Double);
	m_double = value;
	return *this;
}
CICRecordSetItem& CICRecordSetItem::operator=(const float& value) { return operator=((double)value); }
CICRecordSetItem& CICRecordSetItem::operator=(const char* value)
{
	Assigned(Text);
	m_text = value ? value : "";
	m_length = (int)m_text.size();
	return *this;
}
CICRecordSetItem& CICRecordSetItem::operator=(const char16_t* value)
{
	Assigned(Text16);
	m_text16 = value ? value : u"";
	m_length = (int)m_text16.size();
	return *this;
}
void CICRecordSetItem::SetBlob(const void* data, int size)
{
	Assigned(Blob);
	if (data && size > 0)
		m_blob.assign((const unsigned char*)data, (const unsigned char*)data + size);
	m_length = size > 0 ? size : 0;
}

// Copies the cached value together with the link to the column. The statement is shared, not
// owned, so a copy not yet fetched reads whatever row the statement is on at its first use. Names
// are dropped and looked up again on demand.
CICRecordSetItem& CICRecordSetItem::operator=(const CICRecordSetItem& other)
{
	if (this == &other)
		return *this;
	m_column = other.m_column;
	m_stmt = other.m_stmt;
	m_needsFetch = other.m_needsFetch;
	m_kind = other.m_kind;
	m_length = other.m_length;
	m_int = other.m_int;
	m_int64 = other.m_int64;
	m_double = other.m_double;
	m_text = other.m_text;
	m_text16 = other.m_text16;
	m_blob = other.m_blob;
	m_name.clear();
	m_name16.clear();
	m_hasName = m_hasName16 = false;
	return *this;
}

// ---------------------------------------------------------------------------
// record sets

CICRecordSet::~CICRecordSet() { Release(); }

// SQLite reports success with a null statement for empty SQL or a lone comment, so both conditions
// are tested. The message is logged before later calls on the connection can replace it. A failure
// releases the previous statement too, and NextRow then answers SEOF.
template <class Prepare>
void CICRecordSet::InitializeWith(Prepare prepare)
{
	sqlite3_stmt* stmt = nullptr;
	if (prepare(&stmt) != SQLITE_OK || !stmt)
	{
		LogEngineMessage(m_db);
		if (stmt)
			sqlite3_finalize(stmt);
		Release();
		return;
	}
	Initialize(stmt);
}

void CICRecordSet::Initialize(const char* sql)
{
	if (sql && m_db)
		InitializeWith([&](sqlite3_stmt** stmt) { return sqlite3_prepare(m_db, sql, -1, stmt, nullptr); });
}

void CICRecordSet::Initialize(const char16_t* sql)
{
	if (sql && m_db)
		InitializeWith([&](sqlite3_stmt** stmt) { return sqlite3_prepare16(m_db, sql, -1, stmt, nullptr); });
}

// Takes ownership of the statement, which Release finalizes. Item slots stay null until operator[]
// asks for a column. A statement without columns, such as an INSERT, starts at the end: NextRow
// returns SEOF without stepping it, while Execute looks only at m_valid and runs it.
void CICRecordSet::Initialize(sqlite3_stmt* stmt)
{
	if (!stmt || !m_db)
		return;
	Release();
	m_stmt = stmt;
	m_columnCount = sqlite3_column_count(stmt);
	m_beforeFirstRow = true;
	m_valid = true;
	if (m_columnCount > 0)
	{
		m_items.clear();
		m_items.resize(m_columnCount);
		const char* first = sqlite3_column_name(stmt, 0);
		m_rowidFirst = first && std::strcmp(first, "rowid") == 0;
		m_eof = false;
	}
	else
		m_eof = true;
}

// Keeps the slots but destroys the items, so references and text pointers taken from the previous
// row end here.
void CICRecordSet::FreeItems()
{
	for (auto& item : m_items)
		item.reset();
}

int CICRecordSet::NextRow()
{
	if (m_eof || !m_valid)
	{
		m_eof = true;
		return SEOF;
	}
	const int rc = sqlite3_step(m_stmt);
	switch (rc)
	{
	case SQLITE_ROW:
		FreeItems();
		m_beforeFirstRow = false;
		return 0;
	case SQLITE_DONE:
		m_eof = true;
		m_beforeFirstRow = false;
		return SEOF;
	case SQLITE_BUSY:
	case SQLITE_MISUSE:
		m_beforeFirstRow = false;
		return rc;
	default:
		// The reset precedes the log for the reason given in Execute. Clearing m_valid makes later
		// calls return SEOF until a new Initialize succeeds.
		sqlite3_reset(m_stmt);
		LogEngineMessage(m_db);
		m_valid = false;
		return 1;
	}
}

CICRecordSetItem& CICRecordSet::operator[](int column)
{
	if (!m_valid || column < 0 || column >= m_columnCount || m_eof || m_beforeFirstRow)
	{
		if (!m_nullItem)
			m_nullItem = std::make_unique<CICRecordSetItem>(-1, nullptr);
		return *m_nullItem;
	}
	if (!m_items[column])
		m_items[column] = std::make_unique<CICRecordSetItem>(column, m_stmt);
	return *m_items[column];
}

const char* CICRecordSet::GetColumnName(int column) { return m_valid ? sqlite3_column_name(m_stmt, column) : nullptr; }
const char16_t* CICRecordSet::GetColumnName16(int column)
{
	return m_valid ? (const char16_t*)sqlite3_column_name16(m_stmt, column) : nullptr;
}
long long CICRecordSet::GetLastInsertRowID() { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

// Clearing m_stmt keeps the base destructor from finalizing the statement a second time. m_db
// stays, so the set can be initialized again.
void CICRecordSet::Release()
{
	if (m_stmt)
	{
		sqlite3_finalize(m_stmt);
		m_stmt = nullptr;
	}
	m_nullItem.reset();
	FreeItems();
	m_valid = false;
}
} // namespace KelmInfoCenter
