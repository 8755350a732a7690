#pragma once
// The sandbox around the files SQLite opens for the engine and its scripts.
//
// Every connection of the pool (and the database assets) opens its files
// through the pool's file system (WalReplication.h), whose open and delete ask
// IsDatabaseFileAllowed: the main database, journals, logs, an attached
// database and the target of VACUUM INTO alike, by the full path SQLite made,
// through the file layer's one sandbox test (CKelmFile::IsWritablePath, links
// resolved). A temporary file SQLite asks for without a name gets one in the
// writable folder's "temp/" in sandbox mode, where the same test holds it.
//
// What a file system cannot see is refused by the engine's authorizer, which
// every such connection carries (and which the scripts' own authorizer runs
// after): in sandbox mode, an ATTACH (VACUUM INTO is one) whose file name is
// not a literal or is a URI naming another file system, a new folder for
// temporary files, and the SQL functions that reach native code
// (fts3_tokenizer, load_extension).
#include <string>

struct sqlite3;

namespace KelmInfoCenter
{
/** What DatabaseFileName made of a name. */
enum class DatabaseName
{
	/** SQLite resolves the name as given */
	AsGiven,
	/** SQLite resolves the name made */
	Rewritten,
	/** the name made is SQLite's full name as it is */
	Final,
	/** the sandbox refuses the file (logged) */
	Refused,
};

/** The name SQLite opens a database file by (the pool's file system asks it for every
 * full name). Outside sandbox mode a relative name is made the writable folder's, as every
 * relative name the engine writes, and SQLite resolves it. In sandbox mode the path resolver
 * reaches the file's folder beneath the writable folder once (links resolved one folder at a
 * time within it) and the folder is held open for the process; the name becomes
 * "/proc/self/fd/N/<file>", so that SQLite, which opens the last component without following
 * a link, and the journals and logs it puts beside the file open exactly in that folder. */
DatabaseName DatabaseFileName(const char* name, std::string& full);

/** Whether a name is one DatabaseFileName made (or one SQLite made beside it). */
bool IsHeldFolderName(const char* name);

/** Whether SQLite may open or delete the file of this full path: always
 * outside sandbox mode; in it, when the file layer's sandbox test passes (it
 * logs the security line when it refuses). */
bool IsDatabaseFileAllowed(const char* path);

/** The name for a temporary file SQLite asks for without one. In sandbox
 * mode a fresh name in the writable folder's "temp/" (made when missing), or
 * false when that folder cannot be made; outside it true and an empty name
 * (SQLite names its temporary files itself). */
bool SandboxTemporaryFileName(std::string& name);

/** The engine's verdict on an authorizer action: SQLITE_OK, or SQLITE_DENY
 * (logged) for what the file system cannot hold in sandbox mode. */
int AuthorizeSandboxed(int action, const char* arg1, const char* arg2);

/** Puts the engine's authorizer alone on a connection. */
void InstallSandboxAuthorizer(sqlite3* db);
} // namespace KelmInfoCenter
