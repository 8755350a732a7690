/*
 * Turns a path into an open folder and a name in it, or into an open descriptor, and decides in
 * sandbox mode which paths are allowed. There the path is made absolute, against the writable
 * folder for writes and the working folder for reads; LocateInRoots then matches its text to a
 * root and LocateBeneath walks the rest. The text match only picks the root, while the walk keeps
 * the path inside it. Outside sandbox mode LocatePlain or a plain open takes over. Names gathered
 * by AddStartFile under a mutex are compared with the place a write reached, not with the path
 * asked for.
 */
#include "io/PathResolver.h"

#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** A folder paths may lie in: as the engine holds it and as the system resolves it,
		* both with '/' separators and without a final '/'. */
		struct Root
		{
			std::string path;
			// Empty when realpath fails, for example for a folder that does not exist; matching
			// then uses path alone.
			std::string real;
		};

		/** '\\' made '/', repeated '/' made one. */
		std::string Normalized(const std::string& path)
		{
			std::string out;
			out.reserve(path.size());
			for (char c : path)
			{
				if (c == '\\')
					c = '/';
				// Looks at the character last written, after a backslash was changed, so mixed
				// runs of both separators shrink to one '/' as well.
				if (c == '/' && !out.empty() && out.back() == '/')
					continue;
				out += c;
			}
			return out;
		}

		// A lone "/" is kept, since removing it would turn the root folder into an empty path.
		std::string WithoutFinalSlash(std::string path)
		{
			while (path.size() > 1 && path.back() == '/')
				path.pop_back();
			return path;
		}

		Root MakeRoot(const std::string& folder)
		{
			Root root;
			root.path = WithoutFinalSlash(Normalized(folder));
			if (char* real = realpath(root.path.c_str(), nullptr))
			{
				root.real = real;
				free(real);
			}
			return root;
		}

		/** The part of full beneath the folder written as prefix; false when full lies elsewhere. */
		bool StripPrefix(const std::string& full, const std::string& prefix, std::string& rest)
		{
			// An empty prefix would compare equal to the start of every path.
			if (prefix.empty())
				return false;
			// "/" already ends in the separator that the tests below look for after the prefix.
			if (prefix == "/")
			{
				rest = full.substr(1);
				return true;
			}
			if (full.compare(0, prefix.size(), prefix) != 0)
				return false;
			// The next character must be a separator, so "/data/world2/a" does not lie beneath
			// "/data/world".
			if (full.size() > prefix.size() && full[prefix.size()] != '/')
				return false;
			rest = full.size() > prefix.size() ? full.substr(prefix.size() + 1) : std::string();
			return true;
		}

		// Compares text only: with the root "/w", "/w/../etc" matches and leaves "../etc", which
		// the walk then refuses with EXDEV.
		bool BeneathRoot(const std::string& full, const Root& root, std::string& rest)
		{
			return StripPrefix(full, root.path, rest) || (!root.real.empty() && StripPrefix(full, root.real, rest));
		}

		// The order matters, as LocateInRoots tries the roots in turn. The list is built anew on
		// each call, so a changed folder is picked up.
		std::vector<Root> ReadRoots()
		{
			std::vector<Root> roots;
			roots.push_back(MakeRoot(CFileUtils::GetWritablePath()));
			roots.push_back(MakeRoot(CKelmFile::GetCurDirectory(0)));
			const std::string& dev = CFileUtils::GetDevDirectory();
			if (!dev.empty())
				roots.push_back(MakeRoot(dev));
			return roots;
		}

		/** Walks full (absolute, normalized) beneath the first of the roots it lies in
		* whose walk does not lead out; EACCES when none holds it. */
		int LocateInRoots(const std::string& full, const std::vector<Root>& roots, BeneathOptions options, BeneathLocation& out)
		{
			int result = EACCES;
			for (const Root& root : roots)
			{
				std::string rest;
				if (root.path.empty() || !BeneathRoot(full, root, rest))
					continue;
				CFileDescriptor folder(::open(root.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
				if (!folder.IsOpen())
				{
					result = errno;
					continue;
				}
				options.folderPath = root.real.empty() ? root.path : root.real;
				const int error = LocateBeneath(folder.Get(), rest, options, out);
				// Roots can be nested, so a path that leads out of one may still lie in the next.
				// Other results, success and ENOENT included, end the search. EXDEV is not stored:
				// a path that leads out of each root it matches ends as EACCES.
				if (error != EXDEV)
					return error;
			}
			return result;
		}

		/** The working folder followed by a relative path, as the system takes it. */
		std::string Absolute(const std::string& path)
		{
			if (!path.empty() && path[0] == '/')
				return path;
			char cwd[PATH_MAX];
			if (getcwd(cwd, sizeof(cwd)) == nullptr)
				return std::string();
			return std::string(cwd) + "/" + path;
		}

		/** Outside sandbox mode: the folder and the name as the system resolves them. */
		int LocatePlain(const std::string& full, bool followLast, bool makeFolders, BeneathLocation& out)
		{
			out = BeneathLocation();
			// "folder/" names the folder, as a walk beneath a folder takes it
			std::string target = WithoutFinalSlash(full);
			struct stat st;
			// Only a link as the last component needs resolving here, as the system follows links
			// in the folders before it when the folder is opened. If realpath fails, as for a link
			// to nothing, target stays the link itself.
			if (followLast && lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
			{
				if (char* resolved = realpath(target.c_str(), nullptr))
				{
					target = resolved;
					free(resolved);
				}
			}
			const size_t slash = target.rfind('/');
			// "/a/b.txt" gives the folder "/a" and the name "b.txt", "/b" gives "/" and "b", and
			// "b" gives "." and "b". For "/" the name comes out empty.
			const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
			if (makeFolders && folder != "." && folder != "/")
			{
				std::error_code ec;
				// The error is not read here: if the folder is still missing, the open below
				// reports it.
				std::filesystem::create_directories(folder, ec);
			}
			out.folder.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
			if (!out.folder.IsOpen())
				return errno;
			out.name = slash == std::string::npos ? target : target.substr(slash + 1);
			out.reached = target;
			return 0;
		}

		std::string Lower(std::string text)
		{
			for (char& c : text)
				c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
			return text;
		}

		/** A relative path with '.' and '..' components folded ('/' separators, no final '/');
		* false when it climbs above its start. */
		bool Folded(const std::string& path, std::string& out)
		{
			// Works as a stack: "a/./b/../c/" pushes a and b, pops b, pushes c and gives "a/c";
			// "a/../../b" finds the stack empty at the second ".." and fails.
			std::vector<std::string> parts;
			for (size_t at = 0; at <= path.size();)
			{
				const size_t end = std::min(path.find('/', at), path.size());
				const std::string part = path.substr(at, end - at);
				if (part == "..")
				{
					if (parts.empty())
						return false;
					parts.pop_back();
				}
				else if (!part.empty() && part != ".")
					parts.push_back(part);
				at = end + 1;
			}
			out.clear();
			for (const std::string& part : parts)
				out += (out.empty() ? "" : "/") + part;
			return true;
		}

		/** The names AddStartFile registered, as given. */
		std::mutex s_startFilesMutex;
		// Read and changed only under s_startFilesMutex.
		std::vector<std::string> s_startFiles;

		bool EndsWith(const std::string& text, const char* suffix)
		{
			const size_t n = std::char_traits<char>::length(suffix);
			// The length is tested first because the unsigned subtraction would wrap for a text
			// shorter than the suffix.
			return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
		}
	}

	bool CPathResolver::IsConfined()
	{
		return GetFileAppServices()->IsSandboxMode();
	}

	std::string CPathResolver::WrittenPath(const std::string& path)
	{
		std::string name = path;
		std::replace(name.begin(), name.end(), '\\', '/');
		// The relative name is appended without a separator, so the writable path has to bring its
		// own final '/'.
		return CFileUtils::IsAbsolutePath(name) ? name : CFileUtils::GetWritablePath() + name;
	}

	bool CPathResolver::IsInWritableFolder(const std::string& path)
	{
		std::string rest;
		return BeneathRoot(Normalized(WrittenPath(path)), MakeRoot(CFileUtils::GetWritablePath()), rest);
	}

	void CPathResolver::LogRefused(const std::string& path)
	{
		CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to open a file %s which is not allowed\r\n", path.c_str());
	}

	int CPathResolver::LocateForWriting(const std::string& path, const WriteTarget& target, BeneathLocation& out, bool log)
	{
		out = BeneathLocation();
		// System calls stop at the first NUL, so the name checked and the name opened would
		// differ.
		if (path.find('\0') != std::string::npos)
			return EINVAL;
		const std::string full = Normalized(WrittenPath(path));
		if (!IsConfined())
		{
			const int error = LocatePlain(full, target.followLast, target.makeFolders, out);
			if (error == 0 && out.name.empty())
				return EISDIR;
			return error;
		}
		BeneathOptions options;
		options.links = BeneathLinks::FollowInside;
		options.makeFolders = target.makeFolders;
		options.followLast = target.followLast;
		// The writable folder is the only root for writes; the other folders ReadRoots lists can
		// only be read.
		const int error = LocateInRoots(full, { MakeRoot(CFileUtils::GetWritablePath()) }, options, out);
		if (error == EACCES)
		{
			if (log)
				LogRefused(path);
			return EACCES;
		}
		if (error != 0)
			return error;
		// out.folder stays open with this error: OpenFolder relies on it to open the writable
		// folder itself.
		if (out.name.empty())
			return EISDIR;
		// Tests the reached path, after links were resolved, so a link "notes.txt" that leads to
		// "main.lua" is refused too. Moves and removals can skip the test by clearing makesFile.
		if (target.makesFile && IsStartFile(out.reached))
		{
			if (log)
				CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to write %s, which the next start would read as the application's own code or start file, in sandbox mode, which is not allowed\r\n", path.c_str());
			return EACCES;
		}
		return 0;
	}

	int CPathResolver::LocateForReading(const std::string& path, bool followLast, BeneathLocation& out, bool log)
	{
		out = BeneathLocation();
		if (path.find('\0') != std::string::npos)
			return EINVAL;
		std::string name = path;
		std::replace(name.begin(), name.end(), '\\', '/');
		if (!IsConfined())
			return LocatePlain(name, followLast, false, out);
		const std::string full = Normalized(Absolute(name));
		BeneathOptions options;
		options.links = BeneathLinks::FollowInside;
		options.followLast = followLast;
		const int error = LocateInRoots(full, ReadRoots(), options, out);
		if (error == EACCES && log)
			LogRefused(path);
		return error;
	}

	CFileDescriptor CPathResolver::OpenForReading(const std::string& path, int flags, bool log)
	{
		if (path.find('\0') != std::string::npos)
		{
			errno = EINVAL;
			return CFileDescriptor();
		}
		if (!IsConfined())
		{
			std::string name = path;
			std::replace(name.begin(), name.end(), '\\', '/');
			return CFileDescriptor(::open(name.c_str(), flags | O_CLOEXEC));
		}
		BeneathLocation at;
		// O_NOFOLLOW in the caller's flags asks for the link itself, so the walk must not resolve
		// the last component either.
		if (const int error = LocateForReading(path, (flags & O_NOFOLLOW) == 0, at, log))
		{
			errno = error;
			return CFileDescriptor();
		}
		const char* name = at.name.empty() ? "." : at.name.c_str();
		// The walk has already followed a last link where that was wanted, so O_NOFOLLOW keeps one
		// put there since from being followed. An empty name means the walk ended on the root,
		// opened as ".".
		return CFileDescriptor(::openat(at.folder.Get(), name, flags | O_NOFOLLOW | O_CLOEXEC));
	}

	CFileDescriptor CPathResolver::OpenFolder(const std::string& path, FolderAccess access, bool log, std::string* reached)
	{
		if (reached != nullptr)
			reached->clear();
		const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
		if (access == FolderAccess::Read)
			return OpenForReading(path, flags, log);
		WriteTarget target;
		target.makeFolders = access == FolderAccess::Create;
		// The target is a folder, so the start file test does not apply.
		target.makesFile = false;
		BeneathLocation at;
		const int error = LocateForWriting(path, target, at, log);
		// the path names the folder its walk started from (the writable folder itself)
		if (error == EISDIR && at.folder.IsOpen())
			return CFileDescriptor(::openat(at.folder.Get(), ".", flags));
		if (error != 0)
		{
			errno = error;
			return CFileDescriptor();
		}
		// Set before the open, so it can hold a path even when the returned descriptor is closed.
		if (reached != nullptr)
			*reached = at.reached;
		CFileDescriptor folder(::openat(at.folder.Get(), at.name.c_str(), flags | O_NOFOLLOW));
		if (!folder.IsOpen() && errno == ENOENT && target.makeFolders)
		{
			// makeFolders covers only the folders leading to the last component, so that one is
			// made here. EEXIST means another process made it first; the second open then takes
			// it, but still fails on a link or a plain file.
			if (::mkdirat(at.folder.Get(), at.name.c_str(), 0777) != 0 && errno != EEXIST)
				return CFileDescriptor();
			folder.Reset(::openat(at.folder.Get(), at.name.c_str(), flags | O_NOFOLLOW));
		}
		return folder;
	}

	bool CPathResolver::IsStartFile(const std::string& reached)
	{
		const std::string path = Lower(WithoutFinalSlash(Normalized(reached)));
		const size_t slash = path.find('/');
		// Without a '/', the whole path is the first component, so "config" itself counts as well
		// as "Config/a/b.txt".
		const std::string first = path.substr(0, slash);
		if (first == "config")
			return true;
		const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
		// Holds only at the top: "main_1.pkg" counts, "mods/main_1.pkg" does not.
		if (slash == std::string::npos &&
			(name == "config.txt" || (name.compare(0, 4, "main") == 0 && (EndsWith(name, ".zip") || EndsWith(name, ".pkg")))))
			return true;
		for (const char* code : { ".lua", ".qel", ".npl", ".o" })
		{
			if (EndsWith(name, code))
				return true;
		}
		std::string folded;
		if (!Folded(path, folded) || folded.empty())
			return false;
		// A copy is taken so the lock is not held during the path work below, which asks the
		// system to resolve the writable folder.
		std::vector<std::string> named;
		{
			std::lock_guard<std::mutex> lock(s_startFilesMutex);
			named = s_startFiles;
		}
		const Root writable = MakeRoot(CFileUtils::GetWritablePath());
		for (const std::string& each : named)
		{
			// where the next start finds the name in the writable folder
			std::string inside = Normalized(each);
			if (CFileUtils::IsAbsolutePath(inside))
			{
				std::string rest;
				if (!BeneathRoot(inside, writable, rest))
					continue;
				inside = rest;
			}
			std::string start;
			// Both sides are lower case and folded: with the writable folder "/w", the registered
			// "/w/Boot/./Start.xml" becomes "boot/start.xml" and matches a write that reached
			// "boot/Start.xml". A name that climbs above the folder matches nothing.
			if (Folded(Lower(inside), start) && start == folded)
				return true;
		}
		return false;
	}

	// The name is stored unresolved, and IsStartFile places it in the writable folder current at
	// that time. Empty names, names with a NUL and repeats are dropped.
	void CPathResolver::AddStartFile(const std::string& name)
	{
		if (name.empty() || name.find('\0') != std::string::npos)
			return;
		std::lock_guard<std::mutex> lock(s_startFilesMutex);
		if (std::find(s_startFiles.begin(), s_startFiles.end(), name) == s_startFiles.end())
			s_startFiles.push_back(name);
	}

	std::string CPathResolver::DescriptorPath(int fd)
	{
		// The name holds only while fd stays open; once closed, the number may be given to another
		// file.
		return "/proc/self/fd/" + std::to_string(fd);
	}
}
