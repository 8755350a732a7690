#pragma once
// The process-wide pool of SQLite databases. One DBEntity per database name
// owns one connection and the record sets made on it, runs SQL texts, and
// finds the file to open: a database that exists only in a mounted archive or
// a read-only source is first copied under "temp/tempdatabase/" in the
// writable folder and opened read-only; a name found nowhere becomes a new,
// empty database under the writable folder.
//
// Entities are shared by name and counted by their holders (AddRef/Release,
// under the pool mutex); the last Release closes the connection but keeps the
// entity in its slot, so the next OpenDBEntity of the name re-opens it.
// Finalize frees every entity; GetGeneration tells holders that kept a
// pointer across it that the pointer is gone.
//
// A holder on another thread than Finalize's brackets each call that reaches
// the entity or its connection with BeginUse/EndUse: an entity in use when
// Finalize runs leaves the pool at once, and its last EndUse closes and frees
// it, so no call has the entity or the connection freed under it.
#include "database/sql/ICRecordSet.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace KelmInfoCenter
{
class DBEntity
{
public:
	DBEntity() = default;
	~DBEntity();
	DBEntity(const DBEntity&) = delete;
	DBEntity& operator=(const DBEntity&) = delete;

	/** Adds a holder (under the pool mutex). */
	void AddRef();
	/** Drops a holder; the last one closes the database. Returns the old
	 * count when others remain, else 0. */
	int Release();
	int GetRefCount() const { return m_refCount; }

	/** Finds or prepares the file for the path and opens it; IsOpened tells the outcome. */
	void OpenDB(const char* path);
	/** The UTF-16 open: one attempt on the name as it is (no writable-folder
	 * completion, no retries, the default file system). */
	void OpenDB16(const char16_t* path);
	/** Re-opens with the stored file name when closed, the way it was last opened. */
	void OpenDB();
	int CloseDB();
	void init();

	bool IsOpened() const { return m_opened; }
	sqlite3* GetDB() const { return m_db; }
	/** The pool key, in UTF-16. */
	const std::u16string& GetKey() const { return m_key; }
	void SetKey(const std::u16string& key) { m_key = key; }
	/** The name given to the last successful open. */
	const std::string& GetFileName() const { return m_fileName; }
	/** The file on disk that the last open used (a copy for archived databases). */
	const std::string& GetDiskPath() const { return m_diskPath; }
	bool IsCreateFile() const { return m_createFile; }
	void SetCreateFile(bool create) { m_createFile = create; }
	int GetOpenFlags() const { return m_openFlags; }
	long long GetLastInsertRowID();

	// record sets, owned by the entity
	CICRecordSet* CreateRecordSet();
	/** For constant SQL only: values from outside are bound, never formatted in. */
	CICRecordSet* CreateRecordSet(const char* format, ...) __attribute__((format(printf, 2, 3)));
	/** UTF-16 twin: formats as the UTF-16 prepare_sql does (at most 2,046 code units). */
	CICRecordSet* CreateRecordSet(const char16_t* format, ...);
	CICRecordSet* CreateRecordSet1(const char* sql);
	CICRecordSet* CreateRecordSet1(const char16_t* sql);
	void DeleteRecordSet(CICRecordSet* recordSet);

	// SQL texts
	/** Runs every statement of the text; the last step result, 1 after an
	 * error, 0x80000008 when not opened. */
	int ExecuteSqlScript(const char* sql, bool breakOnError);
	/** For constant SQL only: formats, then runs every statement. */
	int ExecuteSqlStringFormated(const char* format, ...) __attribute__((format(printf, 2, 3)));

	// step-by-step statements over the current SQL text (errors raise CICSQLException)
	bool prepare_sql(const char* format, ...) __attribute__((format(printf, 2, 3)));
	/** UTF-16 twin: formats into the UTF-16 SQL text. The format's conversions are
	 * printf's, so a "%s" argument is UTF-8 text; at most 2,046 code units. */
	bool prepare_sql(const char16_t* format, ...);
	int sql_prepare(const char* format, ...) __attribute__((format(printf, 2, 3)));
	sqlite3_stmt* exec_sql_prepare();
	/** UTF-16 twin of exec_sql_prepare over the UTF-16 SQL text. */
	sqlite3_stmt* exec_sql_prepare16();
	int exec_sql_step();
	int exec_sql_step(sqlite3_stmt* stmt);
	int sql_step();
	int exec_sql_finish();
	int exec_sql_finish(sqlite3_stmt* stmt);
	int sql_finalize();
	void exec_sql(const char* sql);
	void exec_sql();
	void exec_sql16(const char16_t* sql);
	void exec_sql16();
	sqlite3_stmt* GetCurrentStatement() const { return m_stmt; }

	/** The path to open for the name, copying an archived file first; empty
	 * when the name is found nowhere. */
	std::string PrepareDatabaseFile(const char* path);
	/** The copy's file name under "temp/tempdatabase/" for an archived path. */
	static std::string TempCopyName(const std::string& path);

private:
	friend class CICDBManager;
	/** Prepares and steps one statement at the tail; false when the tail holds none. */
	bool RunOneStatement(int* result);
	/** Steps once; an error finalizes the statement and raises it with the engine's message. */
	int StepOrThrow(sqlite3_stmt* stmt);
	/** Formats into the SQL text; false (logged) when too long. */
	bool FormatSql(const char* format, va_list args);
	bool FormatSql16(const char16_t* format, va_list args);
	/** Prepares the next statement of the UTF-8 or UTF-16 text into the current statement. */
	sqlite3_stmt* PrepareCurrent(bool utf16);
	void ReleaseAllRecordSets();

	sqlite3* m_db = nullptr;
	std::vector<std::pair<std::unique_ptr<CICRecordSet>, bool>> m_recordSets;
	std::u16string m_key;
	std::string m_fileName;
	std::string m_diskPath;
	bool m_opened = false;
	bool m_utf8Mode = true;
	bool m_createFile = false;
	int m_openFlags = 6;
	std::string m_sql;
	const char* m_tail = nullptr;
	std::u16string m_sql16;
	const char16_t* m_tail16 = nullptr;
	sqlite3_stmt* m_stmt = nullptr;
	int m_refCount = 0;
	// under the pool's use lock (which also orders the generation's changes)
	int m_uses = 0;
	bool m_retired = false;		 // Finalize left it to its last user
	bool m_retiredInUse = false; // its pool slot was in use then
};

class CICDBManager
{
public:
	/** The name's UTF-8 form is the key, the name itself the path. */
	static DBEntity* OpenDBEntity(const char* name);
	/** The entity of the key, opened on the path when closed; adds no reference. */
	static DBEntity* OpenDBEntity(const char* key, const char* path);
	/** UTF-16 twins: the same steps with OpenDB16 (the one-name form uses the name as key and path). */
	static DBEntity* OpenDBEntity(const char16_t* name);
	static DBEntity* OpenDBEntity(const char16_t* key, const char16_t* path);
	/** The entity in use whose key has the same code units, or null. */
	static DBEntity* GetDB(const char16_t* key);
	/** Takes a free slot or makes a new entity. */
	static DBEntity* OpenDBEntity();
	static bool CloseDBEntity(DBEntity* entity);
	/** Closes and frees every entity and empties the pool. */
	static void Finalize();
	/** Closes every entity whose key begins with the prefix, whatever holders
	 * it counts, finalizing the statements left on it, and frees its slot: for
	 * the entities of holders that are gone together (a script state that ended). */
	static void CloseEntitiesOfKeyPrefix(const std::u16string& prefix);
	static void StaticInit();

	/** Begins a call that uses the entity (from any thread) for a holder that
	 * got it in the given generation: false, and nothing begun, when Finalize
	 * has freed it since. Calls nest; each true answer needs one EndUse. */
	static bool BeginUse(DBEntity* entity, uint64_t generation);
	/** Ends a call begun by BeginUse; the last one of an entity that Finalize
	 * took out of the pool meanwhile closes and frees it. */
	static void EndUse(DBEntity* entity);

	/** Changes whenever Finalize frees entities. */
	static uint64_t GetGeneration() { return s_generation.load(std::memory_order_acquire); }
	static std::recursive_mutex& GetMutex();
	/** Whether another opened entity than the one given uses the disk file. */
	static bool IsDiskPathInUse(const std::string& diskPath, const DBEntity* except);
	/** SQLite's name of the file system the pool opens databases with. */
	static const char* GetVfsName();

private:
	/** CloseDBEntity's work on an entity whose slot is in use. */
	static void CloseHeldEntity(DBEntity* entity);

	static inline std::atomic<uint64_t> s_generation{ 1 };
};

/** Whether a database name from a script may be opened: the name, placed
 * under the writable folder when relative and resolved ("..", symlinks),
 * must pass the writable-path check (which logs the security line). */
bool IsScriptDatabasePathAllowed(const char* name);
/** The disk path such a name opens: under the writable folder when relative,
 * "..", and symlinks resolved; empty when the name is refused (logged). */
std::string ResolveScriptDatabasePath(const char* name);
} // namespace KelmInfoCenter
