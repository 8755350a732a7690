#include "database/sql/DatabaseSandbox.h"

#include "database/sql/WalReplication.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "io/PathResolver.h"
#include "util/Logger.h"

#include <sqlite3.h>

#include <cctype>
#include <mutex>
#include <sys/stat.h>
#include <vector>
#include <cstring>
#include <strings.h>

namespace KelmInfoCenter
{
namespace
{
bool IsSandboxMode() { return KelmEngine::GetFileAppServices()->IsSandboxMode(); }

int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

/** Whether a URI file name chooses a file system other than the pool's. Its
 * options are read as SQLite reads them: they follow the first '?' (a decoded
 * one does not count), '&' separates them and the first '=' a name from its
 * value, "%HH" is that byte and "%00" drops the rest of the part it is in,
 * '#' ends everything. A name that does not begin with "file:" is a plain
 * path, which the file system itself checks. */
bool NamesAnotherFileSystem(const char* name)
{
	if (strncasecmp(name, "file:", 5) != 0)
		return false;
	enum { Path, Option, Value } part = Path;
	std::string option, value;
	bool other = false;
	auto finish = [&] {
		if (part != Path && strcasecmp(option.c_str(), "vfs") == 0 && value != RegisterWalVfs())
			other = true;
		option.clear();
		value.clear();
	};
	for (const char* p = name + 5; *p != '\0' && *p != '#'; ++p)
	{
		char c = *p;
		if (c == '%' && std::isxdigit((unsigned char)p[1]) && std::isxdigit((unsigned char)p[2]))
		{
			c = (char)(HexValue(p[1]) * 16 + HexValue(p[2]));
			p += 2;
			if (c == '\0')
			{
				while (p[1] != '\0' && p[1] != '#' && !(part == Path && p[1] == '?') &&
					!(part == Option && (p[1] == '=' || p[1] == '&')) && !(part == Value && p[1] == '&'))
					++p;
				continue;
			}
		}
		else if (part == Path && c == '?')
		{
			part = Option;
			continue;
		}
		else if (part == Option && c == '=')
		{
			part = Value;
			continue;
		}
		else if (c == '&' && part != Path)
		{
			finish();
			part = Option;
			continue;
		}
		if (part == Option)
			option += c;
		else if (part == Value)
			value += c;
	}
	finish();
	return other;
}

void LogRefusedFile(const char* name)
{
	KelmEngine::CLogger::GetSingleton().WriteFormated(
		"security alert: some one is telling the engine to open a file %s which is not allowed\r\n", name);
}

int EngineAuthorizer(void*, int action, const char* arg1, const char* arg2, const char*, const char*)
{
	return AuthorizeSandboxed(action, arg1, arg2);
}
} // namespace

namespace
{
/** The folders database files were reached in, held open for the process: a name made from
 * one must keep naming that folder while SQLite opens journals and logs beside its file. */
struct HeldFolder
{
	dev_t device;
	ino_t inode;
	int fd;
};
std::mutex g_heldMutex;
std::vector<HeldFolder> g_held;
/** folders scripts' databases lie in are few; more are refused, not held */
constexpr size_t kMaxHeldFolders = 64;

const char kDescriptorPrefix[] = "/proc/self/fd/";

/** The descriptor of a held folder for this open folder (held from now on when new); -1 when
 * too many are held. */
int HoldFolder(KelmEngine::CFileDescriptor folder)
{
	struct stat st;
	if (fstat(folder.Get(), &st) != 0)
		return -1;
	std::lock_guard<std::mutex> lock(g_heldMutex);
	for (const HeldFolder& held : g_held)
	{
		if (held.device == st.st_dev && held.inode == st.st_ino)
			return held.fd;
	}
	if (g_held.size() >= kMaxHeldFolders)
		return -1;
	g_held.push_back(HeldFolder{ st.st_dev, st.st_ino, folder.Release() });
	return g_held.back().fd;
}
} // namespace

bool IsHeldFolderName(const char* name)
{
	if (name == nullptr || std::strncmp(name, kDescriptorPrefix, sizeof(kDescriptorPrefix) - 1) != 0)
		return false;
	const char* p = name + sizeof(kDescriptorPrefix) - 1;
	int fd = 0;
	if (!std::isdigit((unsigned char)*p))
		return false;
	for (; std::isdigit((unsigned char)*p) && fd < 1000000; ++p)
		fd = fd * 10 + (*p - '0');
	// one file name in the held folder, nothing more
	if (*p != '/' || p[1] == '\0' || std::strchr(p + 1, '/') != nullptr || std::strcmp(p + 1, "..") == 0 || std::strcmp(p + 1, ".") == 0)
		return false;
	std::lock_guard<std::mutex> lock(g_heldMutex);
	for (const HeldFolder& held : g_held)
	{
		if (held.fd == fd)
			return true;
	}
	return false;
}

DatabaseName DatabaseFileName(const char* name, std::string& full)
{
	if (name == nullptr)
		return DatabaseName::AsGiven;
	if (!IsSandboxMode())
	{
		// a relative name is the writable folder's, as every relative name the engine writes
		if (name[0] == '\0' || KelmEngine::CFileUtils::IsAbsolutePath(name))
			return DatabaseName::AsGiven;
		full = KelmEngine::CFileUtils::GetWritablePath() + name;
		return DatabaseName::Rewritten;
	}
	if (IsHeldFolderName(name))
	{
		full = name;
		return DatabaseName::Final;
	}
	KelmEngine::BeneathLocation at;
	KelmEngine::WriteTarget target;
	if (KelmEngine::CPathResolver::LocateForWriting(name, target, at) != 0)
		return DatabaseName::Refused;
	const int folder = HoldFolder(std::move(at.folder));
	if (folder < 0)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated(
			"security alert: databases in too many folders, %s is not opened in sandbox mode\r\n", name);
		return DatabaseName::Refused;
	}
	full = KelmEngine::CPathResolver::DescriptorPath(folder) + "/" + at.name;
	return DatabaseName::Final;
}

bool IsDatabaseFileAllowed(const char* path)
{
	return path != nullptr && (IsHeldFolderName(path) || KelmEngine::CKelmFile::IsWritablePath(path, true));
}

bool SandboxTemporaryFileName(std::string& name)
{
	name.clear();
	if (!IsSandboxMode())
		return true;
	unsigned char bytes[12];
	sqlite3_randomness((int)sizeof bytes, bytes);
	std::string file = "temp/sqlite-";
	static const char digits[] = "0123456789abcdef";
	for (unsigned char b : bytes)
	{
		file += digits[b >> 4];
		file += digits[b & 15];
	}
	const std::string path = KelmEngine::CFileUtils::GetWritableFullPathForFilename(file + ".tmp");
	if (!KelmEngine::CKelmFile::MakeDirectoryFromFilePath(path.c_str()))
		return false;
	// named through the folder the resolver reached, as every database file in sandbox mode
	return DatabaseFileName(path.c_str(), name) == DatabaseName::Final;
}

int AuthorizeSandboxed(int action, const char* arg1, const char* arg2)
{
	if (action != SQLITE_ATTACH && action != SQLITE_PRAGMA && action != SQLITE_FUNCTION)
		return SQLITE_OK;
	if (!IsSandboxMode())
		return SQLITE_OK;
	if (action == SQLITE_FUNCTION)
	{
		// fts3_tokenizer answers the native address of a tokenizer and takes one
		// (from a bound blob even where it is switched off) to call into;
		// load_extension loads native code
		if (arg2 != nullptr && (strcasecmp(arg2, "fts3_tokenizer") == 0 || strcasecmp(arg2, "load_extension") == 0))
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated(
				"security alert: the SQL function %s is not allowed in sandbox mode\r\n", arg2);
			return SQLITE_DENY;
		}
		return SQLITE_OK;
	}
	if (action == SQLITE_ATTACH)
	{
		// A name SQLite computes at run time could be a URI that picks another
		// file system, which the pool's never sees: only literals are attached.
		if (arg1 == nullptr)
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated(
				"security alert: a database to attach is named by an expression, not allowed in sandbox mode\r\n");
			return SQLITE_DENY;
		}
		if (NamesAnotherFileSystem(arg1))
		{
			LogRefusedFile(arg1);
			return SQLITE_DENY;
		}
		return SQLITE_OK;
	}
	// SQLite's folder for temporary files is one for the whole process
	if (arg1 != nullptr && arg2 != nullptr &&
		(strcasecmp(arg1, "temp_store_directory") == 0 || strcasecmp(arg1, "data_store_directory") == 0))
	{
		LogRefusedFile(arg2);
		return SQLITE_DENY;
	}
	return SQLITE_OK;
}

void InstallSandboxAuthorizer(sqlite3* db)
{
	if (db)
		sqlite3_set_authorizer(db, &EngineAuthorizer, nullptr);
}
} // namespace KelmInfoCenter
