#pragma once
// Write-ahead-log replication over the stock SQLite library.
//
// The pool opens its databases through a file-system shim that passes every
// call to the default one. Its open and delete hold every file to the sandbox
// (DatabaseSandbox.h), and it watches two things: the frames written to each
// database's log (each page is handed to the connection's page hook, with its
// number, the database size after a commit and the commit flag), and the
// checkpoints (the checkpoint hook runs once the log's pages are copied back).
//
// Injection applies pages of another database's log to a replica: frames are
// kept until their commit frame arrives, then the committed image (the
// replica's pages with the new ones laid over them, cut or grown to the
// committed size) is written to the replica through SQLite's backup, so the
// replica's own pager, log and locks carry the change.
#include <cstdint>

struct sqlite3;

namespace KelmInfoCenter
{
/** Called for every page written to the log; a non-zero answer fails the write. */
typedef int (*WalPageHook)(void* arg, const void* page, int pageSize, unsigned pageNumber, unsigned dbSizeAfterCommit,
	int isCommit);
/** Called after a checkpoint has copied the log's pages into the database. */
typedef int (*WalCheckpointHook)(void* arg, sqlite3* db);

/** Registers the shim once; returns its name for sqlite3_open_v2. */
const char* RegisterWalVfs();

/** Installs (or with a null hook removes) the connection's page hook.
 * SQLITE_ERROR when the connection was not opened through the shim. */
int WalSetPageHook(sqlite3* db, WalPageHook hook, void* arg);
int WalSetCheckpointHook(sqlite3* db, WalCheckpointHook hook, void* arg);

/** Adds one page to the replica's pending transaction; a commit frame
 * applies the transaction. Returns an SQLite result code. */
int WalInjectPage(sqlite3* db, const void* page, int pageSize, unsigned pageNumber, unsigned dbSizeAfterCommit, int isCommit);

/** Drops the connection's pending frames (the connection is closing). */
void WalForget(sqlite3* db);

/** Largest database image injection builds (bytes). */
constexpr uint64_t kMaxReplicaBytes = 256ull << 20;
} // namespace KelmInfoCenter
