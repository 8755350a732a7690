/*
 * Copies database changes from one SQLite connection to another by way of the write-ahead log. On
 * the sending side a VFS layered over the default one forwards file operations, checks names
 * against the sandbox, and passes each recognized page written to a log to the hook stored in its
 * database file. On the receiving side WalInjectPage gathers pages per connection until a commit,
 * then builds the whole new database image and writes it with a backup. RegisterWalVfs has to run
 * before a database is opened under the returned name, and the hooks can be set only on such a
 * connection. Open database files and pending pages are shared maps, each with its own mutex.
 */
#include "database/sql/WalReplication.h"

#include "database/sql/DatabaseSandbox.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace KelmInfoCenter
{
namespace
{
const char* const kVfsName = "kelm-wal";
const int kWalHeaderSize = 32;
const int kFrameHeaderSize = 24;
/** Room for the name the shim gives a temporary file: SQLite's own limit, with
 * the four zero bytes before it and the two after it that SQLite looks for
 * around a file name. */
const int kMaxTempName = 512;

uint32_t ReadBE32(const unsigned char* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// The mask test accepts powers of two only: 4096 & 4095 is 0, while 1536 & 1535 is 1024.
bool IsValidPageSize(int size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

/** A file of the shim: the real file object follows it in the same block. */
struct ShimFile
{
	// Must stay the first member: SQLite holds a pointer to this part, and Shim casts it back to
	// the whole struct.
	sqlite3_file base;
	sqlite3_file* real;
	bool isMain;
	bool isWal;
	const char* name;
	ShimFile* mainFile; // the database file of a log
	int pageSize;       // of a log, read from its header
	WalPageHook pageHook;
	void* pageArg;
	WalCheckpointHook checkpointHook;
	void* checkpointArg;
	sqlite3* checkpointDb;
	char tempName[4 + kMaxTempName + 2]; // the file keeps the name it was opened with
};

sqlite3_vfs g_shim;
sqlite3_vfs* g_real = nullptr;
// One table for each method version from 1 to 3, so that a file offers SQLite no later methods
// than the real file has. The table addresses also identify shim files in MainFileOf.
sqlite3_io_methods g_methods[3];

/** Open database files by the name pointer SQLite gave them, so that a log
 * (whose name SQLite derives from the database's) finds its database. */
std::mutex g_filesMutex;
std::map<const char*, ShimFile*> g_mainFiles;

ShimFile* Shim(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Shim(f)->real; }

int ShimClose(sqlite3_file* f)
{
	ShimFile* s = Shim(f);
	if (s->isMain && s->name)
	{
		std::lock_guard<std::mutex> lock(g_filesMutex);
		auto it = g_mainFiles.find(s->name);
		// Removes only this file's own entry; one that another open stored under the same pointer
		// stays.
		if (it != g_mainFiles.end() && it->second == s)
			g_mainFiles.erase(it);
	}
	return s->real->pMethods ? s->real->pMethods->xClose(s->real) : SQLITE_OK;
}

int ShimRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) { return Real(f)->pMethods->xRead(Real(f), buf, amt, off); }

/** Hands the page just written to a log to its database's page hook. */
int SeeLogWrite(ShimFile* s, const void* buf, int amt, sqlite3_int64 off)
{
	sqlite3_file* real = s->real;
	if (off == 0 && amt >= kWalHeaderSize)
	{
		s->pageSize = (int)ReadBE32((const unsigned char*)buf + 8);
		return SQLITE_OK;
	}
	ShimFile* main = s->mainFile;
	if (!main || !main->pageHook || off < kWalHeaderSize)
		return SQLITE_OK;
	// The log header is written when a log starts, so for a log that already had one when it was
	// opened, the page size is read back from the file.
	if (s->pageSize == 0)
	{
		unsigned char header[kWalHeaderSize];
		if (real->pMethods->xRead(real, header, kWalHeaderSize, 0) == SQLITE_OK)
			s->pageSize = (int)ReadBE32(header + 8);
	}
	if (!IsValidPageSize(s->pageSize) || amt != s->pageSize)
		return SQLITE_OK;
	// Only a write that starts right behind a frame header is a page. With 4096-byte pages a frame
	// takes 4120 bytes, so the second page lies at 32 + 4120 + 24 = 4176, and (4176 - 32) % 4120
	// is 24.
	const sqlite3_int64 frameSize = kFrameHeaderSize + s->pageSize;
	if ((off - kWalHeaderSize) % frameSize != kFrameHeaderSize)
		return SQLITE_OK;
	// The frame's header is written just before its page.
	unsigned char frame[kFrameHeaderSize];
	if (real->pMethods->xRead(real, frame, kFrameHeaderSize, off - kFrameHeaderSize) != SQLITE_OK)
		return SQLITE_OK;
	const unsigned pageNumber = ReadBE32(frame);
	// This field is zero except in the last frame of a transaction, where it gives the database
	// size in pages. It therefore doubles as the commit mark.
	const unsigned dbSize = ReadBE32(frame + 4);
	// The hook runs inside SQLite's own write, and a non-zero answer makes that write fail for
	// SQLite.
	if (main->pageHook(main->pageArg, buf, amt, pageNumber, dbSize, dbSize != 0 ? 1 : 0) != 0)
		return SQLITE_IOERR_WRITE;
	return SQLITE_OK;
}

int ShimWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off)
{
	ShimFile* s = Shim(f);
	// The real write comes first, so the hook hears only of pages that the log has accepted.
	const int rc = s->real->pMethods->xWrite(s->real, buf, amt, off);
	if (rc != SQLITE_OK || !s->isWal)
		return rc;
	return SeeLogWrite(s, buf, amt, off);
}

int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int ShimSync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int ShimLock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int ShimUnlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int ShimCheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }

int ShimFileControl(sqlite3_file* f, int op, void* arg)
{
	ShimFile* s = Shim(f);
	// SQLite sends this to the database file while the checkpoint is still under way, after the
	// pages have been copied from the log.
	if (op == SQLITE_FCNTL_CKPT_DONE && s->checkpointHook)
		s->checkpointHook(s->checkpointArg, s->checkpointDb);
	return s->real->pMethods->xFileControl(s->real, op, arg);
}

int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
	return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShimShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShimShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int ShimFetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out) { return Real(f)->pMethods->xFetch(Real(f), off, amt, out); }
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), off, p); }

int ShimOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
	ShimFile* s = Shim(f);
	std::memset(s, 0, sizeof(ShimFile));
	s->real = reinterpret_cast<sqlite3_file*>(s + 1);
	// Every file passes the sandbox test by the path SQLite made; a temporary
	// file, which SQLite names in a folder of its own choice, is named here in
	// sandbox mode so that it passes the same test.
	if (!name)
	{
		std::string temp;
		if (!SandboxTemporaryFileName(temp) || temp.size() > (size_t)kMaxTempName)
			return SQLITE_CANTOPEN;
		// An empty name leaves name null, and the real VFS then chooses one itself.
		if (!temp.empty())
		{
			// The memset above has already supplied the zero bytes around the name, and the size
			// check leaves at least two of them behind it.
			std::memcpy(s->tempName + 4, temp.c_str(), temp.size());
			name = s->tempName + 4;
		}
	}
	if (name && !IsDatabaseFileAllowed(name))
		return SQLITE_CANTOPEN;
	const int rc = g_real->xOpen(g_real, name, s->real, flags, outFlags);
	// SQLite closes a file after a failed open only if its pMethods is set. Leaving ours null
	// here, and setting it below even when rc is an error, mirrors the real file.
	if (!s->real->pMethods)
		return rc;
	const int version = s->real->pMethods->iVersion;
	s->base.pMethods = &g_methods[version >= 3 ? 2 : version == 2 ? 1 : 0];
	if (rc != SQLITE_OK || !name)
		return rc;
	std::lock_guard<std::mutex> lock(g_filesMutex);
	if (flags & SQLITE_OPEN_MAIN_DB)
	{
		s->isMain = true;
		s->name = name;
		g_mainFiles[name] = s;
	}
	else if (flags & SQLITE_OPEN_WAL)
	{
		s->isWal = true;
		// The map compares pointers, not text. The plain pointer kept in mainFile stays usable
		// because SQLite closes a log before its database. Without a match it is null, and
		// SeeLogWrite reports no pages.
		auto it = g_mainFiles.find(sqlite3_filename_database(name));
		s->mainFile = it == g_mainFiles.end() ? nullptr : it->second;
	}
	return rc;
}

int ShimDelete(sqlite3_vfs*, const char* name, int syncDir)
{
	if (!IsDatabaseFileAllowed(name))
		return SQLITE_IOERR_DELETE;
	return g_real->xDelete(g_real, name, syncDir);
}
int ShimAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
// A final name is copied as it is and must fit with its terminating zero. A rewritten name still
// goes through the real VFS to become a full path, as does a name left as given.
int ShimFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
	std::string full;
	switch (DatabaseFileName(name, full))
	{
	case DatabaseName::Refused:
		return SQLITE_CANTOPEN;
	case DatabaseName::Final:
		if (full.size() + 1 > (size_t)n)
			return SQLITE_CANTOPEN;
		std::memcpy(out, full.c_str(), full.size() + 1);
		return SQLITE_OK;
	case DatabaseName::Rewritten:
		return g_real->xFullPathname(g_real, full.c_str(), n, out);
	case DatabaseName::AsGiven:
		break;
	}
	return g_real->xFullPathname(g_real, name, n, out);
}
void* ShimDlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void ShimDlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*ShimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return g_real->xDlSym(g_real, handle, symbol); }
void ShimDlClose(sqlite3_vfs*, void* handle) { g_real->xDlClose(g_real, handle); }
int ShimRandomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int ShimSleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int ShimCurrentTime(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }
int ShimGetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0; }
int ShimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_real->xCurrentTimeInt64(g_real, out); }

void FillMethods()
{
	for (int i = 0; i < 3; ++i)
	{
		sqlite3_io_methods& m = g_methods[i];
		m.iVersion = i + 1;
		m.xClose = ShimClose;
		m.xRead = ShimRead;
		m.xWrite = ShimWrite;
		m.xTruncate = ShimTruncate;
		m.xSync = ShimSync;
		m.xFileSize = ShimFileSize;
		m.xLock = ShimLock;
		m.xUnlock = ShimUnlock;
		m.xCheckReservedLock = ShimCheckReservedLock;
		m.xFileControl = ShimFileControl;
		m.xSectorSize = ShimSectorSize;
		m.xDeviceCharacteristics = ShimDeviceCharacteristics;
		if (i >= 1)
		{
			m.xShmMap = ShimShmMap;
			m.xShmLock = ShimShmLock;
			m.xShmBarrier = ShimShmBarrier;
			m.xShmUnmap = ShimShmUnmap;
		}
		if (i >= 2)
		{
			m.xFetch = ShimFetch;
			m.xUnfetch = ShimUnfetch;
		}
	}
}

ShimFile* MainFileOf(sqlite3* db)
{
	sqlite3_file* file = nullptr;
	if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file)
		return nullptr;
	// A file opened through another VFS has a different layout, so the cast is made only when the
	// method table is one of ours.
	for (const sqlite3_io_methods& m : g_methods)
		if (file->pMethods == &m)
			return Shim(file);
	return nullptr;
}

/** Frames injected into one replica and not yet committed. */
struct PendingFrames
{
	int pageSize = 0;
	uint64_t bytes = 0;
	std::map<unsigned, std::string> pages;
};

std::mutex g_pendingMutex;
std::map<sqlite3*, PendingFrames> g_pending;

/** Writes the committed image into the replica through SQLite's backup. */
int ApplyImage(sqlite3* db, std::string& image)
{
	// An in-memory copy cannot be in log mode: the header's format bytes say
	// rollback; the backup sets the replica's own mode back.
	if (image.size() >= 100)
		image[18] = image[19] = 1;
	sqlite3* scratch = nullptr;
	int rc = sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
	if (rc == SQLITE_OK)
	{
		// The buffer must come from SQLite's allocator, because FREEONCLOSE hands it over. SQLite
		// frees it even when sqlite3_deserialize fails, so there is no free here.
		unsigned char* buffer = (unsigned char*)sqlite3_malloc64(image.size());
		if (!buffer)
			rc = SQLITE_NOMEM;
		else
		{
			std::memcpy(buffer, image.data(), image.size());
			rc = sqlite3_deserialize(scratch, "main", buffer, (sqlite3_int64)image.size(), (sqlite3_int64)image.size(),
				SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
		}
	}
	if (rc == SQLITE_OK)
	{
		sqlite3_backup* backup = sqlite3_backup_init(db, "main", scratch, "main");
		if (!backup)
			rc = sqlite3_errcode(db);
		else
		{
			// Copies all pages in one step. Its code is kept because sqlite3_backup_finish returns
			// SQLITE_OK after a step that was merely busy or locked.
			const int step = sqlite3_backup_step(backup, -1);
			rc = sqlite3_backup_finish(backup);
			if (rc == SQLITE_OK && step != SQLITE_DONE)
				rc = step;
		}
	}
	sqlite3_close(scratch);
	return rc == SQLITE_OK || rc == SQLITE_DONE ? SQLITE_OK : rc;
}
} // namespace

const char* RegisterWalVfs()
{
	static std::once_flag s_once;
	std::call_once(s_once, [] {
		g_real = sqlite3_vfs_find(nullptr);
		FillMethods();
		g_shim.iVersion = 2;
		// SQLite allocates this many bytes per file, which leaves room for the real file object
		// that ShimOpen places right behind the ShimFile.
		g_shim.szOsFile = (int)sizeof(ShimFile) + g_real->szOsFile;
		g_shim.mxPathname = g_real->mxPathname;
		g_shim.zName = kVfsName;
		g_shim.xOpen = ShimOpen;
		g_shim.xDelete = ShimDelete;
		g_shim.xAccess = ShimAccess;
		g_shim.xFullPathname = ShimFullPathname;
		g_shim.xDlOpen = ShimDlOpen;
		g_shim.xDlError = ShimDlError;
		g_shim.xDlSym = ShimDlSym;
		g_shim.xDlClose = ShimDlClose;
		g_shim.xRandomness = ShimRandomness;
		g_shim.xSleep = ShimSleep;
		g_shim.xCurrentTime = ShimCurrentTime;
		g_shim.xGetLastError = ShimGetLastError;
		g_shim.xCurrentTimeInt64 = ShimCurrentTimeInt64;
		// The zero keeps the default VFS in place, so only connections that name this one use it.
		sqlite3_vfs_register(&g_shim, 0);
	});
	return kVfsName;
}

// The hook is stored in the connection's database file, so it also serves logs opened later and
// ends when that file closes. A null hook removes it.
int WalSetPageHook(sqlite3* db, WalPageHook hook, void* arg)
{
	ShimFile* main = MainFileOf(db);
	if (!main)
		return SQLITE_ERROR;
	main->pageHook = hook;
	main->pageArg = hook ? arg : nullptr;
	return SQLITE_OK;
}

int WalSetCheckpointHook(sqlite3* db, WalCheckpointHook hook, void* arg)
{
	ShimFile* main = MainFileOf(db);
	if (!main)
		return SQLITE_ERROR;
	main->checkpointHook = hook;
	main->checkpointArg = hook ? arg : nullptr;
	main->checkpointDb = db;
	return SQLITE_OK;
}

// Pages before the commit are only stored, and the replica changes when a call with isCommit
// arrives. Products are computed in 64 bits so that a large page number cannot wrap past the
// limit.
int WalInjectPage(sqlite3* db, const void* page, int pageSize, unsigned pageNumber, unsigned dbSizeAfterCommit, int isCommit)
{
	if (!db || !page || !IsValidPageSize(pageSize) || pageNumber == 0 ||
		(uint64_t)pageNumber * (uint64_t)pageSize > kMaxReplicaBytes)
		return SQLITE_MISUSE;
	if (isCommit && (dbSizeAfterCommit == 0 || (uint64_t)dbSizeAfterCommit * (uint64_t)pageSize > kMaxReplicaBytes))
		return SQLITE_MISUSE;

	PendingFrames frames;
	{
		std::lock_guard<std::mutex> lock(g_pendingMutex);
		PendingFrames& pending = g_pending[db];
		if (pending.pageSize != 0 && pending.pageSize != pageSize)
			return SQLITE_MISMATCH;
		pending.pageSize = pageSize;
		std::string& slot = pending.pages[pageNumber];
		// A page sent twice in one transaction replaces its earlier content and is counted once.
		if (slot.empty())
			pending.bytes += (uint64_t)pageSize;
		if (pending.bytes > kMaxReplicaBytes)
		{
			g_pending.erase(db);
			return SQLITE_FULL;
		}
		slot.assign((const char*)page, (size_t)pageSize);
		if (!isCommit)
			return SQLITE_OK;
		// Moving the pages out lets the lock go before the slow rebuild. They are gone from the
		// map whatever the result, so after an error the transaction has to be sent again.
		frames = std::move(pending);
		g_pending.erase(db);
	}

	sqlite3_int64 currentSize = 0;
	unsigned char* current = sqlite3_serialize(db, "main", &currentSize, 0);
	std::string image;
	if (current && currentSize > 0)
	{
		const int currentPageSize = currentSize >= 100 ? (current[16] << 8 | current[17]) : 0;
		// The header holds the page size in two bytes, where 65536 does not fit and is written as
		// 1.
		const int effective = currentPageSize == 1 ? 65536 : currentPageSize;
		if (effective != pageSize)
		{
			sqlite3_free(current);
			return SQLITE_MISMATCH;
		}
		image.assign((const char*)current, (size_t)std::min<sqlite3_int64>(currentSize, (sqlite3_int64)kMaxReplicaBytes));
	}
	sqlite3_free(current);
	// Cuts or extends the old content to the committed size, with new space zeroed: 10 pages of
	// 4096 bytes give 40960.
	image.resize((size_t)dbSizeAfterCommit * (size_t)pageSize, '\0');
	for (const auto& [number, data] : frames.pages)
		if (number <= dbSizeAfterCommit)
			std::memcpy(&image[(size_t)(number - 1) * (size_t)pageSize], data.data(), (size_t)pageSize);
	return ApplyImage(db, image);
}

// Pending pages are keyed by the connection's address, so without this call a later connection at
// the same address would inherit them.
void WalForget(sqlite3* db)
{
	std::lock_guard<std::mutex> lock(g_pendingMutex);
	g_pending.erase(db);
}
} // namespace KelmInfoCenter
