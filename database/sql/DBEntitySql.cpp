// SQL texts on a database entity: whole scripts, formatted texts and the
// step-by-step statement operations over the entity's current SQL text.
#include "database/sql/ICDBManager.h"

#include "util/Logger.h"
#include "util/StringHelper.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace KelmInfoCenter
{
namespace
{
const int kFailed = (int)0x80000008;
/** Formatted SQL texts hold at most this many characters. */
const int kMaxFormattedSql = 2046;

KelmEngine::CLogger& SqlLog() { return KelmEngine::CLogger::GetSingleton(); }

/** printf into text of at most maxBytes bytes; false (text untouched) when longer or on a bad format. */
bool FormatSqlText(std::string& text, int maxBytes, const char* format, va_list args)
{
	va_list copy;
	va_copy(copy, args);
	std::string buffer((size_t)maxBytes + 2, '\0');
	const int length = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
	va_end(copy);
	if (length < 0 || length > maxBytes)
		return false;
	buffer.resize((size_t)length);
	text = std::move(buffer);
	return true;
}

void LogTooLongSql(int length)
{
	SqlLog().WriteFormated("error: a formatted SQL text of %d characters is longer than %d and is not run\n", length, kMaxFormattedSql);
}
} // namespace

bool DBEntity::FormatSql(const char* format, va_list args)
{
	va_list copy;
	va_copy(copy, args);
	const bool ok = FormatSqlText(m_sql, kMaxFormattedSql, format, copy);
	va_end(copy);
	if (!ok)
	{
		va_copy(copy, args);
		LogTooLongSql(std::vsnprintf(nullptr, 0, format, copy));
		va_end(copy);
	}
	return ok;
}

bool DBEntity::FormatSql16(const char16_t* format, va_list args)
{
	// printf has no 16-bit form: the format runs as UTF-8 and the result comes back
	// as UTF-16, whose code units are what the limit counts (one unit is at most
	// three UTF-8 bytes). The UTF-8 text and its tail are left alone.
	std::string format8;
	if (!KelmEngine::StringHelper::UTF16ToUTF8(format, format8))
	{
		SqlLog().WriteFormated("error: a formatted SQL text is not valid UTF-16 and is not run\n");
		return false;
	}
	std::string text8;
	std::u16string text;
	va_list copy;
	va_copy(copy, args);
	const bool formatted = FormatSqlText(text8, kMaxFormattedSql * 3, format8.c_str(), copy);
	va_end(copy);
	if (formatted && !KelmEngine::StringHelper::UTF8ToUTF16(text8, text))
	{
		SqlLog().WriteFormated("error: a formatted SQL text is not valid UTF-8 and is not run\n");
		return false;
	}
	if (!formatted || text.size() > (size_t)kMaxFormattedSql)
	{
		LogTooLongSql(formatted ? (int)text.size() : kMaxFormattedSql * 3);
		return false;
	}
	m_sql16 = std::move(text);
	return true;
}

bool DBEntity::RunOneStatement(int* result)
{
	const char* start = m_tail;
	sqlite3_stmt* stmt = nullptr;
	const int rc = sqlite3_prepare(m_db, m_tail, -1, &stmt, &m_tail);
	if (rc != SQLITE_OK)
		throw CICSQLException(rc, "%s", sqlite3_errmsg(m_db));
	if (!stmt)
		return m_tail != start && m_tail && *m_tail;
	*result = StepOrThrow(stmt);
	sqlite3_finalize(stmt);
	return true;
}

int DBEntity::StepOrThrow(sqlite3_stmt* stmt)
{
	const int step = sqlite3_step(stmt);
	if (step == SQLITE_ROW || step == SQLITE_DONE || step == SQLITE_BUSY)
		return step;
	// The legacy interface reports the specific error once the statement is reset.
	sqlite3_reset(stmt);
	CICSQLException error(1, "%s", sqlite3_errmsg(m_db));
	if (stmt == m_stmt)
		m_stmt = nullptr;
	sqlite3_finalize(stmt);
	throw error;
}

int DBEntity::ExecuteSqlScript(const char* sql, bool breakOnError)
{
	if (!m_opened)
		return kFailed;
	if (!sql)
		return 1;
	m_tail = sql;
	int result = 1;
	try
	{
		// The first statement runs; each further one only while a ';' follows in the
		// text, so a last statement without its ';' is not run. The last ';' is found
		// once: searching the rest of the script after each statement is quadratic.
		const char* lastSemicolon = m_tail ? std::strrchr(m_tail, ';') : nullptr;
		while (true)
		{
			const char* before = m_tail;
			result = 1;
			RunOneStatement(&result);
			if (!m_tail || m_tail == before || !lastSemicolon || m_tail > lastSemicolon)
				break;
		}
	}
	catch (const CICSQLException& e)
	{
		SqlLog().WriteFormated("%s\n", e.m_message.c_str());
		if (!breakOnError)
			SqlLog().WriteFormated("severe error: the rest of sql script are not executed, even with BreakOnError set to false.\r\n");
		return 1;
	}
	return result;
}

int DBEntity::ExecuteSqlStringFormated(const char* format, ...)
{
	if (!m_opened)
		return kFailed;
	if (!format)
		return 1;
	va_list args;
	va_start(args, format);
	const bool ok = FormatSql(format, args);
	va_end(args);
	if (!ok)
		return kFailed;
	m_tail = m_sql.c_str();
	int result = 0;
	int last = 0;
	try
	{
		do
		{
			if (!RunOneStatement(&last))
				break;
			result = last;
		} while (m_tail && sqlite3_complete(m_tail));
	}
	catch (const CICSQLException& e)
	{
		SqlLog().WriteFormated("%s\n", e.m_message.c_str());
	}
	return result;
}

bool DBEntity::prepare_sql(const char* format, ...)
{
	if (!m_opened || !format)
		return false;
	va_list args;
	va_start(args, format);
	const bool ok = FormatSql(format, args);
	va_end(args);
	if (ok)
		m_tail = m_sql.c_str();
	return ok;
}

bool DBEntity::prepare_sql(const char16_t* format, ...)
{
	if (!m_opened || !format)
		return false;
	va_list args;
	va_start(args, format);
	const bool ok = FormatSql16(format, args);
	va_end(args);
	if (ok)
		m_tail16 = m_sql16.c_str();
	return ok;
}

int DBEntity::sql_prepare(const char* format, ...)
{
	if (!m_opened || !format)
		return 0;
	va_list args;
	va_start(args, format);
	const bool ok = FormatSql(format, args);
	va_end(args);
	if (!ok)
		return 0;
	m_tail = m_sql.c_str();
	exec_sql_prepare();
	return 0;
}

sqlite3_stmt* DBEntity::exec_sql_prepare() { return PrepareCurrent(false); }

sqlite3_stmt* DBEntity::exec_sql_prepare16() { return PrepareCurrent(true); }

sqlite3_stmt* DBEntity::PrepareCurrent(bool utf16)
{
	if (!m_opened || (utf16 ? !m_tail16 : !m_tail))
		return nullptr;
	if (m_stmt)
	{
		sqlite3_finalize(m_stmt);
		m_stmt = nullptr;
	}
	int rc;
	if (utf16)
	{
		const void* tail = nullptr;
		rc = sqlite3_prepare16(m_db, m_tail16, -1, &m_stmt, &tail);
		m_tail16 = (const char16_t*)tail;
	}
	else
		rc = sqlite3_prepare(m_db, m_tail, -1, &m_stmt, &m_tail);
	if (rc != SQLITE_OK)
	{
		m_stmt = nullptr;
		throw CICSQLException(rc, "%s", sqlite3_errmsg(m_db));
	}
	return m_stmt;
}

int DBEntity::exec_sql_step(sqlite3_stmt* stmt)
{
	if (!m_opened || !m_stmt || !stmt)
		return 1;
	const int rc = StepOrThrow(stmt);
	if (rc == SQLITE_DONE)
		exec_sql_finish();
	return rc;
}

int DBEntity::exec_sql_step() { return exec_sql_step(m_stmt); }

int DBEntity::sql_step()
{
	if (!m_opened || !m_stmt)
		return 1;
	return StepOrThrow(m_stmt);
}

int DBEntity::exec_sql_finish()
{
	if (!m_stmt)
		return 1;
	const int rc = sqlite3_finalize(m_stmt);
	m_stmt = nullptr;
	return rc;
}

int DBEntity::exec_sql_finish(sqlite3_stmt* stmt)
{
	if (!stmt || !m_opened)
		return 1;
	if (stmt == m_stmt)
		m_stmt = nullptr;
	return sqlite3_finalize(stmt);
}

int DBEntity::sql_finalize() { return m_stmt ? exec_sql_finish() : 0; }

void DBEntity::exec_sql(const char* sql)
{
	if (!sql)
		return;
	m_sql = sql;
	m_tail = m_sql.c_str();
	exec_sql();
}

void DBEntity::exec_sql16(const char16_t* sql)
{
	if (!sql)
		return;
	m_sql16 = sql;
	m_tail16 = m_sql16.c_str();
	exec_sql16();
}

void DBEntity::exec_sql16()
{
	if (!m_opened || !m_tail16)
		return;
	do
	{
		sqlite3_stmt* stmt = nullptr;
		const void* tail = nullptr;
		const int rc = sqlite3_prepare16(m_db, m_tail16, -1, &stmt, &tail);
		m_tail16 = (const char16_t*)tail;
		if (rc != SQLITE_OK)
			throw CICSQLException(rc, "%s", sqlite3_errmsg(m_db));
		if (!stmt)
			break;
		StepOrThrow(stmt);
		sqlite3_finalize(stmt);
	} while (m_tail16 && sqlite3_complete16(m_tail16));
}

void DBEntity::exec_sql()
{
	if (!m_opened || !m_tail)
		return;
	int result = 0;
	do
	{
		if (!RunOneStatement(&result))
			break;
	} while (m_tail && sqlite3_complete(m_tail));
}
} // namespace KelmInfoCenter
