#pragma once
// Prepared statements and the record sets that step through query results.
// A record set belongs to the database entity that made it (DBEntity) and is
// used from one thread at a time. SQL errors never leave these classes: they
// are logged with the engine's message and reported by result.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace KelmInfoCenter
{
/// An SQL error inside the database layer; caught and logged within it.
class CICSQLException
{
public:
	/** Formats the message (at most 1,023 characters). Engine messages go in
	 * as the argument of "%s", never as the format. */
	CICSQLException(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
	int m_code;
	std::string m_message;
};

/// One statement with parameter binding and execution of statements that
/// return no rows.
class CSQLStatement
{
public:
	CSQLStatement() = default;
	virtual ~CSQLStatement();
	CSQLStatement(const CSQLStatement&) = delete;
	CSQLStatement& operator=(const CSQLStatement&) = delete;

	/** Steps once and resets. 1 when not valid or the step failed, else 0. */
	int Execute();
	/** Rewinds the statement; bound values stay bound. SEOF when not valid. */
	int Reset();

	// Binding, before the first row only. Texts and blobs are not copied: they
	// must stay valid until the statement has run. Returns the SQLite result.
	int DataBinding(const char* name, const char* value);
	int DataBinding(int index, const char* value);
	int DataBinding(const char* name, const char16_t* value);
	int DataBinding(int index, const char16_t* value);
	int DataBinding(const char* name, double value);
	int DataBinding(int index, double value);
	int DataBinding(const char* name, int value);
	int DataBinding(int index, int value);
	int DataBinding(const char* name, long long value);
	int DataBinding(int index, long long value);
	int DataBindingNull(const char* name);
	int DataBindingNull(int index);
	int DataBinding(const char* name, const void* value, int size);
	int DataBinding(int index, const void* value, int size);

	void SetConnection(sqlite3* db) { m_db = db; }
	bool IsValid() const { return m_valid; }
	bool IsEOF() const { return m_eof; }
	sqlite3_stmt* GetStatement() const { return m_stmt; }

protected:
	/** The parameter index of the name, logging the unknown-name line (with the given ending). */
	int ParamIndex(const char* name, const char* lineEnd);
	bool CanBind();
	template <class Bind>
	int BindByName(const char* name, const char* lineEnd, Bind bind);

	sqlite3_stmt* m_stmt = nullptr;
	sqlite3* m_db = nullptr;
	bool m_valid = false;
	bool m_eof = true;
	bool m_beforeFirstRow = true;
};

/// One column of the current row, converted on first use and kept until the
/// record set moves on. Reading it in another form reads the column again.
class CICRecordSetItem
{
public:
	CICRecordSetItem(int column, sqlite3_stmt* stmt);
	CICRecordSetItem(const CICRecordSetItem&) = delete;
	CICRecordSetItem& operator=(const CICRecordSetItem& other);

	enum Kind
	{
		None = 0,
		Int = 1,
		Double = 2,
		Int64 = 3,
		Text = 4,
		Text16 = 5,
		Blob = 6,
	};

	operator char*();
	operator char16_t*();
	operator void*();
	operator int();
	operator unsigned int();
	operator bool();
	operator long long();
	operator double();
	operator float();
	/** Bytes of a text or blob, code units of a UTF-16 text. */
	int GetLength() const { return m_length; }
	const char* GetNameA();
	const char16_t* GetName();

	CICRecordSetItem& operator=(const bool& value);
	CICRecordSetItem& operator=(const int& value);
	CICRecordSetItem& operator=(const long long& value);
	CICRecordSetItem& operator=(const double& value);
	CICRecordSetItem& operator=(const float& value);
	CICRecordSetItem& operator=(const char* value);
	CICRecordSetItem& operator=(const char16_t* value);
	void SetBlob(const void* data, int size);
	void CleanOldData();

private:
	/** True when the value must be (re)read from the column to answer this kind. */
	bool NeedsRead(Kind kind) const { return m_column >= 0 && m_stmt && (m_needsFetch || m_kind != kind); }
	void Assigned(Kind kind);
	/** The cached integer, 64-bit integer or double as T; 0 for other kinds. */
	template <class T>
	T Number() const;

	int m_column;
	sqlite3_stmt* m_stmt;
	bool m_needsFetch;
	Kind m_kind = None;
	std::string m_name;
	std::u16string m_name16;
	bool m_hasName = false;
	bool m_hasName16 = false;
	int m_length = 0;
	int m_int = 0;
	long long m_int64 = 0;
	double m_double = 0;
	std::string m_text;
	std::u16string m_text16;
	std::vector<unsigned char> m_blob;
};

/// A query's rows, one at a time.
class CICRecordSet : public CSQLStatement
{
public:
	static constexpr int SEOF = -1;

	CICRecordSet() = default;
	~CICRecordSet() override;

	void Initialize(const char* sql);
	void Initialize(const char16_t* sql);
	void Initialize(sqlite3_stmt* stmt);
	/** 0 for a row, SEOF at the end, 1 on an error, else the step's code. */
	int NextRow();
	/** The column of the current row; a null item (0, "", null) when there is none. */
	CICRecordSetItem& operator[](int column);
	const char* GetColumnName(int column);
	const char16_t* GetColumnName16(int column);
	long long GetLastInsertRowID();
	int GetColumnCount() const { return m_columnCount; }
	/** Finalizes the statement and frees the items; safe to repeat. */
	void Release();

private:
	void FreeItems();
	/** Prepares with the given call and takes the statement, or logs the failure. */
	template <class Prepare>
	void InitializeWith(Prepare prepare);

	std::vector<std::unique_ptr<CICRecordSetItem>> m_items;
	std::unique_ptr<CICRecordSetItem> m_nullItem;
	bool m_rowidFirst = false;
	int m_columnCount = 0;
};
} // namespace KelmInfoCenter
