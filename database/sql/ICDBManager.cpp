/*
 * Keeps the process's SQLite connections in a list of reusable slots and finds, extracts or
 * creates the file each one opens. An open by name looks up the UTF-16 key, takes a free slot when
 * there is no match, settles the disk path and opens it through the pool's file system. The
 * recursive pool mutex covers slots, reference counts and opening, while a small spin lock covers
 * use counts and the generation. References decide when a connection closes; uses decide when an
 * entity that Finalize dropped may be freed. Record sets belong to their entity and are recycled,
 * not freed, between queries.
 */
#include "database/sql/ICDBManager.h"

#include "database/sql/DatabaseSandbox.h"
#include "database/sql/WalReplication.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace KelmInfoCenter
{
namespace
{
using Guard = std::lock_guard<std::recursive_mutex>;

// Owns the entity through a raw pointer. A free slot keeps its entity, old key included, for the
// next taker, so lookups by key must test inUse first.
struct PoolSlot
{
	DBEntity* entity;
	bool inUse;
};

std::vector<PoolSlot>& Pool()
{
	static std::vector<PoolSlot> s_pool;
	return s_pool;
}

KelmEngine::CLogger& Log() { return KelmEngine::CLogger::GetSingleton(); }

/// The lock of the entities' use counts: held only for a compare and a count
/// (and by Finalize for one pass over the pool, without any file work), on
/// the path of every statement step, so a spin lock rather than a mutex.
class UseLock
{
public:
	// The inner loop only reads, so waiting threads do not fight over the cache line, and the
	// exchange is tried again once the lock looks free. It is not recursive: a thread that takes
	// it twice spins forever.
	void lock()
	{
		while (m_locked.exchange(true, std::memory_order_acquire))
			while (m_locked.load(std::memory_order_relaxed))
				std::this_thread::yield();
	}
	void unlock() { m_locked.store(false, std::memory_order_release); }

private:
	std::atomic<bool> m_locked{ false };
};

// Where both locks are needed, the pool mutex comes first, as in Finalize; nothing here takes the
// mutex while holding this one.
UseLock g_useLock;

const char* const kTempDatabaseFolder = "temp/tempdatabase/";
/** the name SQLite gives a database that lives in memory only */
const char* const kMemoryDatabase = ":memory:";
} // namespace

// ---------------------------------------------------------------------------
// pool

std::recursive_mutex& CICDBManager::GetMutex()
{
	// Recursive because guarded methods call each other: OpenDBEntity holds it while GetDB, OpenDB
	// and IsDiskPathInUse lock it again.
	static std::recursive_mutex s_mutex;
	return s_mutex;
}

const char* CICDBManager::GetVfsName() { return RegisterWalVfs(); }

DBEntity* CICDBManager::OpenDBEntity(const char* name)
{
	if (!name)
		return nullptr;
	// The key is the name in UTF-8 (the conversion's buffer is shared: copied first).
	const std::string key = KelmEngine::StringHelper::AnsiToUTF8(name);
	return OpenDBEntity(key.c_str(), name);
}

// An entity that is already open is returned as it is and the path is ignored. A failed open still
// returns the entity, so callers must ask IsOpened.
DBEntity* CICDBManager::OpenDBEntity(const char* key, const char* path)
{
	Guard guard(GetMutex());
	if (!key || !path)
		return nullptr;
	std::u16string key16;
	KelmEngine::StringHelper::UTF8ToUTF16(key, key16);
	DBEntity* entity = GetDB(key16.c_str());
	if (entity && entity->IsOpened())
		return entity;
	if (!entity)
		entity = OpenDBEntity();
	// A recycled slot still carries its former key, so the key is set before the open.
	entity->SetKey(key16);
	entity->OpenDB(path);
	return entity;
}

DBEntity* CICDBManager::OpenDBEntity(const char16_t* name) { return OpenDBEntity(name, name); }

// Shares its keys with the UTF-8 form: an entity opened by either is found by both, in the mode it
// was opened with.
DBEntity* CICDBManager::OpenDBEntity(const char16_t* key, const char16_t* path)
{
	Guard guard(GetMutex());
	if (!key || !path)
		return nullptr;
	DBEntity* entity = GetDB(key);
	if (entity && entity->IsOpened())
		return entity;
	if (!entity)
		entity = OpenDBEntity();
	entity->SetKey(key);
	entity->OpenDB16(path);
	return entity;
}

DBEntity* CICDBManager::GetDB(const char16_t* key)
{
	Guard guard(GetMutex());
	if (!key)
		return nullptr;
	for (const PoolSlot& slot : Pool())
		if (slot.inUse && slot.entity->GetKey() == key)
			return slot.entity;
	return nullptr;
}

DBEntity* CICDBManager::OpenDBEntity()
{
	Guard guard(GetMutex());
	for (PoolSlot& slot : Pool())
	{
		if (!slot.inUse)
		{
			slot.inUse = true;
			return slot.entity;
		}
	}
	// The vector may move its slots when it grows, but entities are allocated separately, so
	// pointers handed out earlier stay good.
	Pool().push_back({ new DBEntity(), true });
	return Pool().back().entity;
}

// True means only that the pointer was not null: an entity outside the pool or in a free slot
// changes nothing.
bool CICDBManager::CloseDBEntity(DBEntity* entity)
{
	if (!entity)
		return false;
	Guard guard(GetMutex());
	for (PoolSlot& slot : Pool())
	{
		if (slot.entity != entity)
			continue;
		if (slot.inUse)
		{
			CloseHeldEntity(entity);
			slot.inUse = false;
		}
		break;
	}
	return true;
}

// Takes no lock itself: the caller holds the pool mutex or is the last user of a retired entity. A
// count of 2 drops to 1 and the connection stays open; 1 or 0 closes it. The count drops first so
// that CloseDB does not warn about the reference just given up.
void CICDBManager::CloseHeldEntity(DBEntity* entity)
{
	const int count = entity->m_refCount;
	if (count > 0)
		--entity->m_refCount;
	if (count <= 1)
	{
		entity->ReleaseAllRecordSets();
		entity->CloseDB();
	}
}

void CICDBManager::Finalize()
{
	Guard guard(GetMutex());
	std::vector<PoolSlot> idle;
	{
		// One lock covers the new generation and the reading of use counts. A BeginUse therefore
		// either came before and is counted here, or comes after and fails on the generation.
		std::lock_guard<UseLock> lock(g_useLock);
		// From here no holder begins a use of these entities; those in use
		// now are their users' to close and free.
		s_generation.fetch_add(1, std::memory_order_acq_rel);
		for (const PoolSlot& slot : Pool())
		{
			if (slot.entity->m_uses > 0)
			{
				slot.entity->m_retired = true;
				// The slot is about to vanish, so EndUse learns from this flag whether the entity
				// still has to be closed as a held one.
				slot.entity->m_retiredInUse = slot.inUse;
			}
			else
				idle.push_back(slot);
		}
	}
	Pool().clear();
	// Closing does file work, so it runs after the spin lock is released; otherwise threads
	// stepping statements would spin through it.
	for (const PoolSlot& slot : idle)
	{
		if (slot.inUse)
			CloseHeldEntity(slot.entity);
		// With several references left, CloseHeldEntity keeps the connection open and the
		// destructor lets it go.
		delete slot.entity;
	}
}

bool CICDBManager::BeginUse(DBEntity* entity, uint64_t generation)
{
	if (!entity)
		return false;
	std::lock_guard<UseLock> lock(g_useLock);
	// Tested before the entity is touched, because a pointer from an older generation may already
	// be freed. A relaxed load is enough, since the generation changes only under this lock.
	if (generation != s_generation.load(std::memory_order_relaxed))
		return false;
	++entity->m_uses;
	return true;
}

void CICDBManager::EndUse(DBEntity* entity)
{
	{
		std::lock_guard<UseLock> lock(g_useLock);
		// Two nested uses go from 2 to 1 and return here. The last one goes on only when Finalize
		// has retired the entity; otherwise the pool still owns it.
		if (--entity->m_uses > 0 || !entity->m_retired)
			return;
	}
	// Out of the pool: nobody else reaches it now.
	if (entity->m_retiredInUse)
		CloseHeldEntity(entity);
	delete entity;
}

void CICDBManager::CloseEntitiesOfKeyPrefix(const std::u16string& prefix)
{
	// An empty prefix would match every key and close the whole pool.
	if (prefix.empty())
		return;
	Guard guard(GetMutex());
	for (PoolSlot& slot : Pool())
	{
		DBEntity* entity = slot.entity;
		if (!slot.inUse || entity->GetKey().compare(0, prefix.size(), prefix) != 0)
			continue;
		// Nobody is left to finalize the statements: they go first, or the
		// connection would stay open, busy, for good.
		entity->ReleaseAllRecordSets();
		if (entity->m_stmt)
		{
			sqlite3_finalize(entity->m_stmt);
			entity->m_stmt = nullptr;
		}
		// Asks for the first remaining statement each time, since finalizing one makes it useless
		// as a starting point for the next.
		if (entity->m_db)
			while (sqlite3_stmt* stmt = sqlite3_next_stmt(entity->m_db, nullptr))
				sqlite3_finalize(stmt);
		// Cleared before CloseDB, which would otherwise warn about active references.
		entity->m_refCount = 0;
		entity->CloseDB();
		if (entity->m_db)
		{
			// still busy with a backup the state had open: the connection goes
			// when that is finished, and the slot does not keep it
			WalForget(entity->m_db);
			sqlite3_close_v2(entity->m_db);
			entity->m_db = nullptr;
		}
		slot.inUse = false;
	}
}

void CICDBManager::StaticInit()
{
	Guard guard(GetMutex());
	Pool().clear();
}

bool CICDBManager::IsDiskPathInUse(const std::string& diskPath, const DBEntity* except)
{
	Guard guard(GetMutex());
	for (const PoolSlot& slot : Pool())
		if (slot.entity != except && slot.entity->IsOpened() && slot.entity->GetDiskPath() == diskPath)
			return true;
	return false;
}

std::string ResolveScriptDatabasePath(const char* name)
{
	if (!name || !*name)
		return std::string();
	// a database that lives in memory only, as SQLite names it
	if (std::strcmp(name, kMemoryDatabase) == 0)
		return name;
	namespace fs = std::filesystem;
	std::string path = name;
	if (!KelmEngine::CFileUtils::IsAbsolutePath(path))
		path = KelmEngine::CFileUtils::GetWritablePath() + path;
	std::error_code ec;
	// Resolves the part of the path that exists and tidies the rest, so a database not yet created
	// works too. The writable-path test must come after it: under "/w/", the name "a/../../x.db"
	// becomes "/x.db", and that is what gets tested.
	const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
	if (!ec)
		path = resolved.string();
	if (!KelmEngine::CKelmFile::IsWritablePath(path))
		return std::string();
	return path;
}

bool IsScriptDatabasePathAllowed(const char* name)
{
	return !ResolveScriptDatabasePath(name).empty();
}

// ---------------------------------------------------------------------------
// entity: life and files

DBEntity::~DBEntity()
{
	// Members are destroyed only after this body, so without this loop the record sets would
	// outlive the closing of their connection.
	for (auto& slot : m_recordSets)
		slot.first.reset();
	// A connection that was busy when it was closed (statements the scripts
	// still hold) goes when its last statement is finalized.
	if (m_db)
	{
		WalForget(m_db);
		sqlite3_close_v2(m_db);
		m_db = nullptr;
	}
}

void DBEntity::AddRef()
{
	Guard guard(CICDBManager::GetMutex());
	++m_refCount;
}

// Returns the count before the drop: 3 returns 3 and leaves 2. A count of 1 or 0 closes the
// database and returns 0, while the stored file name lets OpenDB() open it again.
int DBEntity::Release()
{
	Guard guard(CICDBManager::GetMutex());
	const int old = m_refCount;
	if (old > 0)
		--m_refCount;
	if (old > 1)
		return old;
	ReleaseAllRecordSets();
	CloseDB();
	return 0;
}

void DBEntity::ReleaseAllRecordSets()
{
	for (auto& slot : m_recordSets)
	{
		slot.first->Release();
		slot.second = false;
	}
}

void DBEntity::init()
{
	m_key.clear();
	m_opened = false;
	m_utf8Mode = true;
	m_db = nullptr;
	m_recordSets.clear();
}

// Flattens a path to one file name: "db/a1.db" gives "db_ax.db", because '1' is 49, 49 % 26 is 23,
// and 'a' + 23 is 'x'.
std::string DBEntity::TempCopyName(const std::string& path)
{
	std::string name = path;
	for (char& c : name)
	{
		// Unsigned, because a UTF-8 byte above 127 could be negative as a char and its remainder
		// would land below 'a'.
		const unsigned char b = (unsigned char)c;
		if (c == '/' || c == ':' || c == '\\')
			c = '_';
		else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || c == '.')
			continue;
		else
			c = (char)('a' + b % 26);
	}
	return name;
}

std::string DBEntity::PrepareDatabaseFile(const char* path)
{
	using KelmEngine::CKelmFile;
	// Reset on every call, since an earlier open may have left the read-only flag on this entity.
	m_openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
	const std::string writable = CKelmFile::GetWritablePath();
	std::string diskPath = CKelmFile::IsAbsolutePath(path) ? std::string(path) : writable + path;
	// A file already on disk wins over an archived one. Archived copies go to another folder, so
	// this test does not find them and they are extracted again at each open.
	if (CKelmFile::DoesFileExist(diskPath.c_str(), false, false))
		return diskPath;

	const uint32_t source = CKelmFile::DoesFileExist2(path, KelmEngine::SOURCE_DEFAULT);
	if (source & KelmEngine::SOURCE_ARCHIVES)
	{
		// Two archived names can map to one copy name ("1" and "x" both give
		// 'x'): a copy that another open entity uses is never overwritten.
		const std::string base = writable + kTempDatabaseFolder + TempCopyName(path);
		diskPath = base;
		// Tries the plain name, then "-2", "-3" and so on. TempCopyName turns '-' into a letter,
		// so a numbered name cannot equal another path's plain one.
		for (int n = 2; CICDBManager::IsDiskPathInUse(diskPath, this); ++n)
			diskPath = base + "-" + std::to_string(n);
	}

	CKelmFile asset;
	if (!asset.OpenAssetFile(path) || asset.getBuffer() == nullptr)
	{
		Log().WriteFormated("database file %s not exist \r\n", path);
		// The empty result tells OpenDB and OpenDB16 that there is no source and a new database is
		// to be created.
		return std::string();
	}
	if (!CKelmFile::MakeDirectoryFromFilePath(diskPath.c_str()))
		Log().WriteFormated("error: failed creating directory for database file %s in archive to %s \r\n", path, diskPath.c_str());
	// the file layer logs why the copy could not be made or written
	CKelmFile copy;
	if (copy.CreateNewFile(diskPath.c_str()))
	{
		m_openFlags = SQLITE_OPEN_READONLY;
		Log().WriteFormated("database: %s is set to read-only mode\r\n", path);
		copy.write(asset.getBuffer(), (int)asset.getSize());
		if (copy.close())
			return diskPath;
	}
	Log().WriteFormated("warning: failed extracting database file %s to %s \r\n", path, diskPath.c_str());
	return diskPath;
}

void DBEntity::OpenDB(const char* path)
{
	if (!path)
		return;
	Guard guard(CICDBManager::GetMutex());
	m_createFile = false;
	m_openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
	// ":memory:" is a database in memory, no file of that name
	const bool inMemory = std::strcmp(path, kMemoryDatabase) == 0;
	std::string diskPath = inMemory ? std::string(path) : PrepareDatabaseFile(path);
	if (diskPath.empty())
	{
		diskPath = path;
		// SQLite's create flag makes the file but not its folders.
		KelmEngine::CKelmFile::MakeDirectoryFromFilePath(KelmEngine::CFileUtils::GetWritableFullPathForFilename(diskPath).c_str());
		Log().WriteFormated("try create database file %s\n", diskPath.c_str());
		m_createFile = true;
	}
	const std::string fullPath = inMemory ? diskPath : KelmEngine::CFileUtils::GetWritableFullPathForFilename(diskPath);
	// A file that should exist gets three tries with 500 ms between them, so a failing open takes
	// at least a second, with the pool mutex held. A new file gets one try.
	const int attempts = m_createFile ? 1 : 3;
	for (int attempt = 1; attempt <= attempts; ++attempt)
	{
		sqlite3* db = nullptr;
		const int rc = sqlite3_open_v2(fullPath.c_str(), &db, m_openFlags, CICDBManager::GetVfsName());
		if (rc == SQLITE_OK)
		{
			// Installed before the entity publishes the connection, so SQL run through the entity
			// finds it in place.
			InstallSandboxAuthorizer(db);
			m_db = db;
			m_fileName = path;
			m_diskPath = diskPath;
			m_stmt = nullptr;
			m_opened = true;
			m_utf8Mode = true;
			Log().WriteFormated("database:%s (%s) opened\n", m_fileName.c_str(), fullPath == m_fileName ? "" : fullPath.c_str());
			return;
		}
		// A failed open usually still yields a handle, which holds the message and must be closed
		// after reading it. It is null only when memory ran out, and closing null does nothing.
		Log().WriteFormated("warn: can not open database %d times: %s, because %s\r\n", attempt, path,
			db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
		sqlite3_close(db);
		if (attempt == attempts)
		{
			Log().WriteFormated("warn: can not open database: %s\r\n", path);
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
	}
}

void DBEntity::OpenDB16(const char16_t* path)
{
	if (!path)
		return;
	Guard guard(CICDBManager::GetMutex());
	std::string fileName;
	KelmEngine::StringHelper::UTF16ToUTF8(path, fileName);
	m_createFile = false;
	std::string diskPath = PrepareDatabaseFile(fileName.c_str());
	if (diskPath.empty())
	{
		diskPath = fileName;
		m_createFile = true;
	}
	// through the pool's file system, as every database file (UTF-16 text in it all the same)
	sqlite3* db = nullptr;
	const std::string fullPath = KelmEngine::CFileUtils::GetWritableFullPathForFilename(diskPath);
	if (sqlite3_open_v2(fullPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, CICDBManager::GetVfsName()) != SQLITE_OK ||
		(m_createFile && sqlite3_exec(db, "PRAGMA encoding = 'UTF-16'", nullptr, nullptr, nullptr) != SQLITE_OK))
	{
		Log().WriteFormated("error: Can not open database: %s\r\n", fileName.c_str());
		Log().WriteFormated("Error message is: %s\r\n", db ? sqlite3_errmsg(db) : "out of memory");
		sqlite3_close(db);
		return;
	}
	InstallSandboxAuthorizer(db);
	m_db = db;
	m_fileName = fileName;
	m_diskPath = diskPath;
	m_stmt = nullptr;
	m_opened = true;
	// Remembered so that OpenDB() re-opens through this UTF-16 path.
	m_utf8Mode = false;
	Log().WriteFormated("database:%s (%s) opened\n", m_fileName.c_str(), diskPath == m_fileName ? "" : diskPath.c_str());
}

void DBEntity::OpenDB()
{
	if (m_opened || m_fileName.empty())
		return;
	// A copy, because the open assigns m_fileName while still reading its argument. An entity that
	// was never opened has no name and is left alone.
	const std::string name = m_fileName;
	if (m_utf8Mode)
		OpenDB(name.c_str());
	else
	{
		std::u16string name16;
		KelmEngine::StringHelper::UTF8ToUTF16(name, name16);
		OpenDB16(name16.c_str());
	}
}

int DBEntity::CloseDB()
{
	if (m_refCount > 0)
		Log().WriteFormated("warning: sql db %s is closed with %d active references\n", m_fileName.c_str(), m_refCount);
	if (m_opened && m_db)
	{
		if (m_stmt)
		{
			sqlite3_finalize(m_stmt);
			m_stmt = nullptr;
		}
		sqlite3* db = m_db;
		// Must come before the close, after which the handle is no longer valid.
		WalForget(db);
		// A busy connection stays in m_db although m_opened becomes false; the destructor or
		// CloseEntitiesOfKeyPrefix lets it go later. The method returns 0 either way.
		if (sqlite3_close(db) == SQLITE_BUSY)
			Log().WriteFormated("warning: Can't close database %s because it is busy. \r\nThis is usually caused by unclosed "
								"database object in the scripts.\r\n",
				m_fileName.c_str());
		else
		{
			m_db = nullptr;
			Log().WriteFormated("sql db closed: %s\n", m_fileName.c_str());
		}
	}
	m_stmt = nullptr;
	m_opened = false;
	return 0;
}

long long DBEntity::GetLastInsertRowID() { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

// ---------------------------------------------------------------------------
// entity: record sets

CICRecordSet* DBEntity::CreateRecordSet()
{
	// Free sets are used first. The connection is set each time because the entity may have been
	// re-opened since the set was last used.
	for (auto& slot : m_recordSets)
	{
		if (!slot.second)
		{
			slot.second = true;
			slot.first->SetConnection(m_db);
			return slot.first.get();
		}
	}
	// Next come sets still marked as held but invalid or read to the end. A caller must therefore
	// not rely on a finished set once another is created.
	for (auto& slot : m_recordSets)
	{
		if (!slot.first->IsValid() || slot.first->IsEOF())
		{
			slot.first->Release();
			slot.first->SetConnection(m_db);
			return slot.first.get();
		}
	}
	m_recordSets.emplace_back(std::make_unique<CICRecordSet>(), true);
	m_recordSets.back().first->SetConnection(m_db);
	return m_recordSets.back().first.get();
}

CICRecordSet* DBEntity::CreateRecordSet(const char* format, ...)
{
	if (!format)
		return nullptr;
	va_list args;
	va_start(args, format);
	const bool ok = FormatSql(format, args);
	va_end(args);
	if (!ok)
		return nullptr;
	// Points into m_sql's own buffer, so changing m_sql makes it stale.
	m_tail = m_sql.c_str();
	// The set is returned whatever became of the SQL; null means only a missing format or a failed
	// formatting.
	CICRecordSet* recordSet = CreateRecordSet();
	recordSet->Initialize(m_sql.c_str());
	return recordSet;
}

CICRecordSet* DBEntity::CreateRecordSet(const char16_t* format, ...)
{
	if (!format)
		return nullptr;
	va_list args;
	va_start(args, format);
	const bool ok = FormatSql16(format, args);
	va_end(args);
	if (!ok)
		return nullptr;
	m_tail16 = m_sql16.c_str();
	CICRecordSet* recordSet = CreateRecordSet();
	recordSet->Initialize(m_sql16.c_str());
	return recordSet;
}

CICRecordSet* DBEntity::CreateRecordSet1(const char* sql)
{
	if (!sql)
		return nullptr;
	// Borrows the caller's text without copying it, so the text must live as long as the tail is
	// read.
	m_tail = sql;
	CICRecordSet* recordSet = CreateRecordSet();
	recordSet->Initialize(sql);
	return recordSet;
}

CICRecordSet* DBEntity::CreateRecordSet1(const char16_t* sql)
{
	if (!sql)
		return nullptr;
	CICRecordSet* recordSet = CreateRecordSet();
	recordSet->Initialize(sql);
	return recordSet;
}

void DBEntity::DeleteRecordSet(CICRecordSet* recordSet)
{
	for (auto& slot : m_recordSets)
	{
		// The pointer is compared before it is used, so a set of another entity, or one already
		// given back, is ignored. The object stays in its slot for reuse.
		if (slot.first.get() == recordSet && slot.second)
		{
			recordSet->Release();
			slot.second = false;
			return;
		}
	}
}
} // namespace KelmInfoCenter
