/*
 * Serves the engine's disk access by forwarding to the platform object CKelmFileUtils, or by
 * working on POSIX descriptors that CPathResolver hands back. A relative name to be written,
 * deleted or searched first gets the writable folder in front; reads may try the development
 * folder as well. Searches walk plain paths, or open folder descriptors when the resolver is
 * confined, and both walks feed a CSearchResult through AddFound. DeleteFiles combines such a
 * search with IsPathInsideFolder, which compares fully resolved paths. The folder strings and the
 * embedded resource table are shared by the whole process. The first call to GetWritablePath or
 * SetWritablePath also hooks this layer into the lower ones.
 */
#include "io/FileUtils.h"
#include "core/TextFileWriter.h"
#include "io/KelmFile.h"
#include "io/KelmFileInfo.h"
#include "io/KelmFileUtils.h"
#include "io/PathResolver.h"
#include "io/ReplacingFile.h"
#include "io/SearchResult.h"
#include "util/Logger.h"
#include "util/PathServices.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace KelmEngine
{
	namespace
	{
		// Empty means not known yet: GetWritablePath then asks the platform. Setting it to empty
		// therefore makes the next GetWritablePath ask again.
		std::string s_writablePath;
		std::string s_devDirectory;
		// Backs the reference GetInitialDirectory returns; it is assigned anew on each call, so a
		// reference held from before shows the new value.
		std::string s_initialDirectory;

		// One embedded resource as the table keeps it: a pointer and a length, with no copy of the
		// bytes. Replacing an entry drops the old pointer without freeing it.
		struct ResourceBlock
		{
			const char* bytes;
			uint64_t size;
		};

		// Built on the first call rather than as a global, so a static initialiser in another
		// source file can already register a resource. Callers hold ResourceLock for as long as
		// they use the map or an iterator into it.
		std::map<std::string, ResourceBlock>& Resources()
		{
			static std::map<std::string, ResourceBlock> s_resources;
			return s_resources;
		}

		// Lookups take this lock shared and registration takes it exclusively. It is built on
		// first use for the same reason as the map it guards.
		std::shared_mutex& ResourceLock()
		{
			static std::shared_mutex s_lock;
			return s_lock;
		}

		// Turns back slashes into '/' and keeps at most MAX_PATH_LENGTH bytes; whatever follows is
		// dropped without an error. It does not touch '.', '..' or doubled separators.
		std::string Canonical(const std::string& s)
		{
			std::string out = s.substr(0, std::min(s.size(), MAX_PATH_LENGTH));
			std::replace(out.begin(), out.end(), '\\', '/');
			return out;
		}

		/** lets the log and other utilities find the writable folder and the absolute-path rule */
		class CFilePathServices : public IPathServices
		{
		public:
			std::string GetWritablePath() override { return CFileUtils::GetWritablePath(); }
			bool IsAbsolutePath(const std::string& path) override { return CFileUtils::IsAbsolutePath(path); }
			/** Through the resolver: in sandbox mode a log a script names is written only
			* beneath the writable folder, and never through a link that leads out. */
			FILE* OpenLogFile(const std::string& path, const char* mode) override
			{
				BeneathLocation at;
				if (CPathResolver::LocateForWriting(path, WriteTarget(), at, false) != 0)
					return nullptr;
				// A mode starting with 'w' empties the file and any other mode appends. O_RDWR
				// lets the same descriptor serve plain and '+' modes, since fdopen refuses a mode
				// the descriptor does not allow.
				const int flags = O_RDWR | O_CREAT | (mode[0] == 'w' ? O_TRUNC : O_APPEND);
				const int fd = openat(at.folder.Get(), at.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
				FILE* pFile = fd >= 0 ? fdopen(fd, mode) : nullptr;
				// When fdopen fails the descriptor still belongs to this function and has to be
				// closed here; after a success, fclose on the stream closes it.
				if (pFile == nullptr && fd >= 0)
					::close(fd);
				return pFile;
			}
			/** The application log may lie outside the writable folder (the command line's
			* "logfile"): turning the sandbox on later must not lose it when it opens again
			* (after its size bound moved it). Only beneath the writable folder could a script
			* have put a link in its way, so there it opens through the resolver. */
			FILE* OpenEngineLogFile(const std::string& path, const char* mode) override
			{
				if (CPathResolver::IsConfined() && !CPathResolver::IsInWritableFolder(path))
				{
					// The 'e' asks fopen for close-on-exec, matching the O_CLOEXEC used in
					// OpenLogFile, so a started child process does not inherit the log.
					const std::string streamMode = std::string(mode) + "e";
					return fopen(path.c_str(), streamMode.c_str());
				}
				return OpenLogFile(path, mode);
			}
		};

		/** The reflection's text files (the attribute manual, object field listings),
		* written the one way files are written; the file lands when the writer goes. */
		class CReplacingTextFileWriter : public ITextFileWriter
		{
		public:
			// Commit runs in the destructor, so its result cannot reach the caller, and the text
			// is not in place under its final name while the writer is still alive.
			~CReplacingTextFileWriter() override { m_file.Commit(); }
			bool Open(const std::string& sFileName) { return m_file.Open(sFileName, true); }
			bool Write(const void* pData, size_t nSize) override { return m_file.Write(pData, nSize); }

		private:
			CReplacingFile m_file;
		};

		// The factory handed to ITextFileWriter. An empty name or a failed open gives a null
		// pointer, so callers test the pointer before writing.
		std::unique_ptr<ITextFileWriter> CreateReplacingTextFile(const std::string& sFileName)
		{
			auto pWriter = std::make_unique<CReplacingTextFileWriter>();
			if (sFileName.empty() || !pWriter->Open(sFileName))
				return nullptr;
			return pWriter;
		}

		/** Fills the seams of the lower layers that the file layer serves. */
		void RegisterPathServices()
		{
			static CFilePathServices s_services;
			static std::once_flag s_once;
			std::call_once(s_once, [] {
				SetPathServices(&s_services);
				ITextFileWriter::SetFactory(&CreateReplacingTextFile);
			});
		}

		/** The path the system reaches for this name, one component at a time: each link is
		* followed (also one whose target does not exist yet), a '..' leaves the folder reached
		* so far. A folder that does not exist yet counts as the plain folder a write would
		* make there, so a link after "missing/.." is still followed, as the system follows it
		* once the folder is made. */
		fs::path Resolve(const std::string& path)
		{
			std::error_code ec;
			fs::path p(path);
			if (p.is_relative())
			{
				p = fs::absolute(p, ec);
				// Without a usable current folder the links cannot be looked up, so the name is
				// only tidied as text and may stay relative.
				if (ec)
					return fs::path(path).lexically_normal();
			}
			// The parts wait in a stack with the next one at the back, so a link's target can be
			// put in front of what remains by pushing it.
			const fs::path relative = p.relative_path();
			std::vector<fs::path> pending(relative.begin(), relative.end());
			std::reverse(pending.begin(), pending.end());
			fs::path result = p.root_path();
			// the system gives up on a name after 40 links (ELOOP); the rest is then taken as written
			int nLinks = 0;
			while (!pending.empty())
			{
				const fs::path part = std::move(pending.back());
				pending.pop_back();
				if (part.empty() || part == ".")
					continue;
				if (part == "..")
				{
					// The parent of the root is the root itself, so surplus '..' parts cannot
					// climb above it.
					result = result.parent_path();
					continue;
				}
				// A part that does not exist is not a symlink, so it falls through and is appended
				// as a plain name.
				fs::path next = result / part;
				if (nLinks < 40 && fs::is_symlink(fs::symlink_status(next, ec)))
				{
					const fs::path target = fs::read_symlink(next, ec);
					if (!ec)
					{
						++nLinks;
						// An absolute target starts again from its root. A relative one continues
						// from result, which is still the folder holding the link because next has
						// not been taken over.
						if (target.is_absolute())
							result = target.root_path();
						const fs::path rest = target.relative_path();
						// Pushed last part first so that the target's first part is popped next.
						// Its parts go through the same loop, so links and '..' inside a target
						// are handled too.
						for (auto it = std::make_reverse_iterator(rest.end()); it != std::make_reverse_iterator(rest.begin()); ++it)
							pending.push_back(*it);
						continue;
					}
				}
				result = std::move(next);
			}
			return result;
		}

		// Splits a path into parts that can be compared one to one. An absolute path keeps its
		// root as the first part: /a/b/ gives "/", "a", "b", the empty part after the final slash
		// being dropped.
		std::vector<std::string> Components(const fs::path& p)
		{
			std::vector<std::string> parts;
			for (const auto& c : p)
			{
				std::string s = c.string();
				if (s.empty() || s == ".")
					continue;
				parts.push_back(s);
			}
			return parts;
		}

		/** The status of what path names, looked up through the resolver (the link itself
		* when followLast is false). */
		bool StatThroughResolver(const std::string& path, bool followLast, struct stat& st)
		{
			if (!CPathResolver::IsConfined())
				return (followLast ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
			BeneathLocation at;
			if (CPathResolver::LocateForReading(path, followLast, at, false) != 0)
				return false;
			// An empty name means the path led to the folder itself, which is looked up as ".".
			// The last name is not followed here because LocateForReading has already been told
			// whether to follow it.
			return fstatat(at.folder.Get(), at.name.empty() ? "." : at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
		}

		// Second 0 gives 116444736000000000, split into high 0x019DB1DE and low 0xD53E8000. With
		// seconds held to 32 bits the sum stays positive even for the earliest date, so the
		// unsigned casts lose nothing.
		void FileTimeFromSeconds(time_t seconds, FILETIME& ft)
		{
			int64_t v = static_cast<int64_t>(static_cast<int32_t>(seconds)) * 10000000LL + 116444736000000000LL;
			ft.dwLowDateTime = static_cast<uint32_t>(static_cast<uint64_t>(v));
			ft.dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
		}

		/** Adds a folder or regular file the pattern takes ("*." and "*.*" take every folder)
		* with its size and last-write time; false when the result refused it (it is full). */
		bool AddFound(CSearchResult& result, const std::string& name, const std::string& fullPath, const struct stat& st, const std::string& sPattern)
		{
			FILETIME ft;
			FileTimeFromSeconds(st.st_mtime, ft);
			if (S_ISDIR(st.st_mode) && (sPattern == "*." || sPattern == "*.*" || StringHelper::MatchWildcard(name, sPattern)))
				return result.AddResult(fullPath, 0, 0x10, &ft, &ft, &ft);
			if (S_ISREG(st.st_mode) && StringHelper::MatchWildcard(name, sPattern))
				return result.AddResult(fullPath, static_cast<uint32_t>(st.st_size), 0x20, &ft, &ft, &ft);
			return true;
		}

		/** walks one folder; returns false when the result refused an item */
		bool FindFiles_Recursive(CSearchResult& result, const std::string& sFolder, const std::string& sPattern, int nSubLevel)
		{
			std::error_code ec;
			fs::directory_iterator it(sFolder, ec), end;
			if (ec)
				return true;
			std::string folder = sFolder;
			if (!folder.empty() && folder.back() != '/')
				folder += '/';
			for (; it != end; it.increment(ec))
			{
				if (ec)
					break;
				std::string name = it->path().filename().string();
				std::string fullPath = folder + name;
				struct stat st;
				// stat follows links, so a linked folder is walked like a real one. A link leading
				// back up cannot loop for ever, because nSubLevel falls by one at each step down.
				// Dangling links fail here and are skipped.
				if (stat(fullPath.c_str(), &st) != 0)
					continue;
				if (S_ISDIR(st.st_mode) && nSubLevel > 0)
					FindFiles_Recursive(result, fullPath, sPattern, nSubLevel - 1);
				if (!AddFound(result, name, fullPath, st, sPattern))
					return false;
			}
			return true;
		}
	}

	namespace
	{
		/** FindFiles_Recursive over an open folder (sandbox mode): entries are looked at without
		* following links; a link is taken as what it leads to only when the resolver reaches
		* that inside the allowed folders, and skipped otherwise. */
		bool FindFilesBeneath(CSearchResult& result, int folderFd, const std::string& sFolder, const std::string& sPattern, int nSubLevel)
		{
			std::string folder = sFolder;
			if (!folder.empty() && folder.back() != '/')
				folder += '/';
			std::vector<std::string> names;
			if (ListFolderNames(folderFd, names) != 0)
				return true;
			for (const std::string& name : names)
			{
				const std::string fullPath = folder + name;
				struct stat st;
				if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
					continue;
				const bool bLink = S_ISLNK(st.st_mode);
				// On success st now describes the link's target, so the folder test and AddFound
				// below treat the entry as what it leads to, under the link's own name.
				if (bLink && !StatThroughResolver(fullPath, true, st))
					continue;
				if (S_ISDIR(st.st_mode) && nSubLevel > 0)
				{
					// A link has to go through the resolver again to be opened. A plain subfolder
					// is opened relative to the folder already held, and O_NOFOLLOW makes that
					// fail if the name has become a link since it was looked at. One descriptor
					// stays open for each level of the walk.
					CFileDescriptor sub = bLink ? CPathResolver::OpenForReading(fullPath, O_RDONLY | O_DIRECTORY, false)
						: CFileDescriptor(openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
					if (sub.IsOpen())
						FindFilesBeneath(result, sub.Get(), fullPath, sPattern, nSubLevel - 1);
				}
				if (!AddFound(result, name, fullPath, st, sPattern))
					return false;
			}
			return true;
		}
	}

	// Each character is compared with the one before it in the original text, so a run of any
	// length shrinks to one: a///b becomes a/b. A '/' next to a '\\' is kept, as the two differ.
	void RemoveDoubleSlashesInString(std::string& str)
	{
		if (str.size() < 2)
			return;
		std::string out;
		out.reserve(str.size());
		out += str[0];
		for (size_t i = 1; i < str.size(); ++i)
		{
			char c = str[i];
			if ((c == '/' || c == '\\') && c == str[i - 1])
				continue;
			out += c;
		}
		str.swap(out);
	}

	void TimetToFileTime(const time_t& t, _FILETIME* pft)
	{
		if (pft != nullptr)
			FileTimeFromSeconds(t, *pft);
	}

	// The reverse of TimetToFileTime, by way of microseconds. Example: 116444736010000000 divided
	// by 10 is 11644473601000000; less the 1601 to 1970 offset that leaves 1000000, which is 1
	// second. Fractions of a second are dropped.
	time_t FileTimeToTimet(const _FILETIME& ft)
	{
		uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
		return static_cast<time_t>((v / 10 - 11644473600000000ULL) / 1000000ULL);
	}

	//
	// folders
	//

	const std::string& CFileUtils::GetWritablePath()
	{
		RegisterPathServices();
		if (s_writablePath.empty())
			s_writablePath = CKelmFileUtils::GetInstance()->GetWritablePath();
		return s_writablePath;
	}

	void CFileUtils::SetWritablePath(const std::string& sWritablePath)
	{
		RegisterPathServices();
		// This also catches a caller passing back the reference GetWritablePath returned;
		// otherwise the assignments below would alter the parameter while it is still being read.
		if (sWritablePath == s_writablePath)
			return;
		s_writablePath = sWritablePath;
		if (!sWritablePath.empty())
		{
			// The writable folder is where the sandbox lets scripts write, so its own folders
			// cannot be checked against it: they are made as the path names them (in sandbox
			// mode no script moves it, KelmEngineSettings). The path is a file path: a last
			// part without a final '/' is not made.
			const std::string path = Canonical(sWritablePath);
			const size_t sep = path.find_last_of('/');
			std::error_code ec;
			if (sep != std::string::npos && sep > 0)
				fs::create_directories(path.substr(0, sep), ec);
			// Tested separately because create_directories reports no creation when the folder is
			// already there. A failure is only logged: the new path is kept either way.
			if (sep != std::string::npos && sep > 0 && !fs::is_directory(path.substr(0, sep), ec))
				CLogger::GetSingleton().WriteFormated("warn: failed to set writable path to %s\n", sWritablePath.c_str());
		}
		// The final '/' is needed because other methods build a full path by simply appending the
		// name.
		if (!s_writablePath.empty() && sWritablePath.back() != '/' && sWritablePath.back() != '\\')
			s_writablePath += '/';
		s_writablePath = Canonical(s_writablePath);
	}

	std::string CFileUtils::GetWritableFullPathForFilename(const std::string& filename)
	{
		std::string result = IsAbsolutePath(filename) ? filename : GetWritablePath() + filename;
		RemoveDoubleSlashesInString(result);
		return result;
	}

	const std::string& CFileUtils::GetInitialDirectory()
	{
		std::string dir = Canonical(CKelmFileUtils::GetInstance()->GetInitialDirectory());
		if (!dir.empty() && dir.back() != '/')
			dir += '/';
		s_initialDirectory = dir;
		return s_initialDirectory;
	}

	const std::string& CFileUtils::GetExternalStoragePath()
	{
		return CKelmFileUtils::GetInstance()->GetExternalStoragePath();
	}

	std::string CFileUtils::GetFullPathForFilename(const std::string& filename)
	{
		return CKelmFileUtils::GetInstance()->GetFullPathForFilename(filename);
	}

	const std::string& CFileUtils::GetDevDirectory()
	{
		return s_devDirectory;
	}

	void CFileUtils::SetDevDirectory(const std::string& sFilePath)
	{
		if (sFilePath.empty())
		{
			s_devDirectory.clear();
			return;
		}
		std::string dir = sFilePath;
		// Lookups join this folder and a name with no separator of their own, so it has to end
		// with one.
		if (dir.back() != '/' && dir.back() != '\\')
			dir += '/';
		s_devDirectory = Canonical(dir);
		CLogger::GetSingleton().WriteFormated("Development directory is set to : %s\n", s_devDirectory.c_str());
	}

	// Whole parts are compared, so /data/work is not taken to lie inside /data/w, as a plain
	// prefix test would say. An empty path or folder gives false, and neither path has to exist.
	bool CFileUtils::IsPathInsideFolder(const std::string& path, const std::string& folder, bool bAllowFolderItself)
	{
		if (path.empty() || folder.empty())
			return false;
		std::vector<std::string> pathParts = Components(Resolve(path));
		std::vector<std::string> folderParts = Components(Resolve(folder));
		if (pathParts.size() < folderParts.size())
			return false;
		if (!bAllowFolderItself && pathParts.size() == folderParts.size())
			return false;
		return std::equal(folderParts.begin(), folderParts.end(), pathParts.begin());
	}

	//
	// existence and whole-file reads
	//

	bool CFileUtils::FileExistRaw(const std::string& filename)
	{
		return CKelmFileUtils::GetInstance()->Exists(filename);
	}

	bool CFileUtils::FileExist(const std::string& filename)
	{
		return FileExist2(filename, nullptr);
	}

	// The name as given is tried before the development folder. pDiskFilePath receives the name
	// that was found and is left untouched when neither is.
	bool CFileUtils::FileExist2(const std::string& filename, std::string* pDiskFilePath)
	{
		if (FileExistRaw(filename))
		{
			if (pDiskFilePath != nullptr)
				*pDiskFilePath = filename;
			return true;
		}
		const std::string& dev = GetDevDirectory();
		if (!dev.empty() && !filename.empty() && !(filename.size() > 1 && filename[1] == ':'))
		{
			std::string devPath = dev + filename;
			if (FileExistRaw(devPath))
			{
				if (pDiskFilePath != nullptr)
					*pDiskFilePath = devPath;
				return true;
			}
		}
		return false;
	}

	// A copy in the development folder hides the file of the same relative name elsewhere. When
	// there is no data there, the plain name is read as if no such folder were set.
	FileData CFileUtils::GetDataFromFile(const std::string& filename)
	{
		const std::string& dev = GetDevDirectory();
		if (!dev.empty() && !CKelmFileUtils::GetInstance()->IsAbsolutePath(filename))
		{
			FileData data = CKelmFileUtils::GetInstance()->GetDataFromFile(dev + filename);
			if (!data.isNull())
				return data;
		}
		return CKelmFileUtils::GetInstance()->GetDataFromFile(filename);
	}

	std::string CFileUtils::GetStringFromFile(const std::string& filename)
	{
		FileData data = GetDataFromFile(filename);
		if (data.isNull())
			return std::string();
		// The search for a zero byte is bounded by the data size, so text without one is returned
		// whole.
		return std::string(data.GetBytes(), strnlen(data.GetBytes(), data.GetSize()));
	}

	// Returns 0 on failure as well as for an empty file; only the log line tells the two apart.
	// Links are followed, so the size is the target's.
	uint32_t CFileUtils::GetFileSize(const char* sFilePath)
	{
		struct stat st;
		if (sFilePath == nullptr || !StatThroughResolver(sFilePath, true, st))
		{
			CLogger::GetSingleton().WriteFormated("error: failed to get file size of %s\n", sFilePath != nullptr ? sFilePath : "");
			return 0;
		}
		return static_cast<uint32_t>(st.st_size);
	}

	//
	// embedded resources
	//

	void CFileUtils::AddEmbeddedResource(const char* name, const char* buffer, uint64_t nSize)
	{
		if (name == nullptr)
			return;
		// Exclusive, because inserting or replacing must not overlap a lookup in another thread.
		std::unique_lock<std::shared_mutex> lock(ResourceLock());
		Resources()[name] = ResourceBlock{ buffer, nSize };
	}

	// The lock covers the lookup only, not later use of the bytes, so a block must outlive every
	// FileData that points to it. The const_cast merely fits the buffer's type; the bytes may lie
	// in read-only memory and must not be written through it. An unknown name gives the default
	// FileData.
	FileData CFileUtils::GetResDataFromFile(const std::string& filename)
	{
		FileData data;
		std::shared_lock<std::shared_mutex> lock(ResourceLock());
		auto it = Resources().find(filename);
		if (it != Resources().end())
			data.SetOwnBuffer(const_cast<char*>(it->second.bytes), it->second.size);
		return data;
	}

	bool CFileUtils::DoesResFileExist(const std::string& filename)
	{
		std::shared_lock<std::shared_mutex> lock(ResourceLock());
		return Resources().find(filename) != Resources().end();
	}

	//
	// disk files held open
	//

	FileHandle CFileUtils::OpenFile(const char* filename, bool bRead, bool bWrite)
	{
		FileHandle handle;
		if (filename == nullptr)
			return handle;
		std::string name = filename;
		// A name opened only for reading is passed on as given, without the writable folder.
		std::string path = (bWrite && !IsAbsolutePath(name)) ? GetWritablePath() + name : name;
		const char* mode = bRead ? (bWrite ? "w+b" : "rb") : "wb";
		// opened through the resolver, which hands back the file it checked
		CFileDescriptor fd;
		if (bRead && !bWrite)
		{
			fd = CPathResolver::OpenForReading(path, O_RDONLY);
		}
		else
		{
			BeneathLocation at;
			if (const int error = CPathResolver::LocateForWriting(path, WriteTarget(), at))
				errno = error;
			else
				fd.Reset(openat(at.folder.Get(), at.name.c_str(), (bRead ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
		}
		FILE* pFile = fd.IsOpen() ? fdopen(fd.Get(), mode) : nullptr;
		if (pFile != nullptr)
		{
			// From here the stream owns the descriptor. Without the release it would have two
			// owners and be closed twice.
			fd.Release();
			if (path != name)
				CLogger::GetSingleton().WriteFormated("open file rename %s => %s\n", name.c_str(), path.c_str());
			handle.SetFile(pFile);
		}
		else
		{
			CLogger::GetSingleton().WriteFormated("failed to open file: %s with mode %s\n", path.c_str(), mode);
		}
		return handle;
	}

	bool CFileUtils::SetFilePointer(FileHandle& fileHandle, int lDistanceToMove, int dwMoveMethod)
	{
		if (!fileHandle.IsValid())
			return false;
		int whence;
		switch (dwMoveMethod)
		{
		case 0: whence = SEEK_SET; break;
		case 1: whence = SEEK_CUR; break;
		case 2: whence = SEEK_END; break;
		default:
			CLogger::GetSingleton().WriteFormated("error: unknown SetFilePointer() move method\r\n");
			return false;
		}
		fseek(fileHandle.GetFile(), lDistanceToMove, whence);
		return true;
	}

	int CFileUtils::GetFilePosition(FileHandle& fileHandle)
	{
		if (!fileHandle.IsValid())
			return 0;
		return static_cast<int>(ftell(fileHandle.GetFile()));
	}

	// Acts as a seek: the file's length stays the same and the next read or write starts at its
	// end.
	bool CFileUtils::SetEndOfFile(FileHandle& fileHandle)
	{
		if (!fileHandle.IsValid())
			return false;
		fseek(fileHandle.GetFile(), 0, SEEK_END);
		return true;
	}

	int CFileUtils::WriteBytes(FileHandle& fileHandle, const void* src, int bytes)
	{
		if (!fileHandle.IsValid() || src == nullptr || bytes <= 0)
			return 0;
		return static_cast<int>(fwrite(src, 1, static_cast<size_t>(bytes), fileHandle.GetFile()));
	}

	// Returns the bytes actually read, which may be fewer than asked at the end of the file or on
	// an error. On a handle opened for both directions, C requires a seek or flush between a write
	// and a following read, and SetFilePointer can serve as that.
	int CFileUtils::ReadBytes(FileHandle& fileHandle, void* dest, int bytes)
	{
		if (!fileHandle.IsValid() || dest == nullptr || bytes <= 0)
			return 0;
		return static_cast<int>(fread(dest, 1, static_cast<size_t>(bytes), fileHandle.GetFile()));
	}

	bool CFileUtils::CloseFile(FileHandle& fileHandle)
	{
		if (!fileHandle.IsValid())
			return true;
		// the last buffered bytes reach the disk here: a failure is a failed write
		const bool bClosed = fclose(fileHandle.GetFile()) == 0;
		// The stream is gone even when fclose reports a failure, so the handle is cleared in both
		// cases and must not be used for a second close.
		fileHandle.SetFile(nullptr);
		return bClosed;
	}

	bool CFileUtils::WriteLastModifiedTimeToDisk(FileHandle& fileHandle, const std::string& filename, time_t lastModifiedTime)
	{
		struct timespec times[2];
		times[0].tv_sec = 0;
		// UTIME_OMIT leaves the access time as it is; only the modification time is set, to a
		// whole second.
		times[0].tv_nsec = UTIME_OMIT;
		times[1].tv_sec = lastModifiedTime;
		times[1].tv_nsec = 0;
		// an open file is the one being written (its target is replaced only at close)
		if (fileHandle.IsValid())
			return futimens(fileno(fileHandle.GetFile()), times) == 0;
		if (filename.empty())
			return false;
		CKelmFileUtils* pPlatform = CKelmFileUtils::GetInstance();
		std::string path = IsAbsolutePath(filename) ? pPlatform->GetFullPathForFilename(filename)
			: pPlatform->GetFullPathForFilename(GetWritablePath() + filename);
		WriteTarget target;
		// Setting a time only makes sense on something that exists, so the resolver is told that
		// this target will not create a file.
		target.makesFile = false;
		BeneathLocation at;
		if (CPathResolver::LocateForWriting(path, target, at) != 0)
			return false;
		// With AT_SYMLINK_NOFOLLOW, a last name that is a link gets the time itself, not the file
		// it leads to.
		return utimensat(at.folder.Get(), at.name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
	}

	//
	// copy, move, delete, folders
	//

	bool CFileUtils::CopyFile(const char* src, const char* dest, bool bOverride)
	{
		if (src == nullptr || dest == nullptr)
			return false;
		const std::string destPath = Canonical(dest);
		// Without bOverride an existing destination ends the copy before anything is opened.
		// FileExist also looks in the development folder, so a file of that relative name there
		// counts too.
		if (!bOverride && FileExist(destPath))
			return false;
		CKelmFile srcFile;
		// A source that does not open as an asset is left to the platform's own copy, which gets
		// both paths with '/' separators.
		if (!srcFile.OpenAssetFile(src, true))
			return CKelmFileUtils::GetInstance()->Copy(Canonical(src), destPath, bOverride);
		// the destination is replaced only once the whole copy is on the disk
		CKelmFile destFile;
		if (!destFile.CreateNewFile(destPath.c_str(), true))
			return false;
		const char* pData = srcFile.getBuffer();
		// A source without a buffer is treated as empty: the loop is skipped and an empty
		// destination is made.
		uint64_t nLeft = pData != nullptr ? srcFile.getSize() : 0;
		while (nLeft > 0)
		{
			// write takes an int count, so large files go in pieces of at most 1 GiB: 2.5 GiB is
			// written as 1, 1 and 0.5. A short write only ends the loop; success or failure is
			// read from close() below.
			const int nChunk = static_cast<int>(std::min<uint64_t>(nLeft, 1u << 30));
			if (destFile.write(pData, nChunk) != nChunk)
				break;
			pData += nChunk;
			nLeft -= static_cast<uint64_t>(nChunk);
		}
		// The time is passed on before close(), while destFile is still open. Zero counts as no
		// known time and is not copied.
		if (srcFile.GetLastModifiedTime() != 0)
			destFile.WriteLastModifiedTime(srcFile.GetLastModifiedTime());
		if (!destFile.close())
		{
			CLogger::GetSingleton().WriteFormated("warning: failed to copy %s to %s\n", src, dest);
			return false;
		}
		return true;
	}

	bool CFileUtils::MoveFile(const char* src, const char* dest)
	{
		if (src == nullptr || dest == nullptr)
			return false;
		return CKelmFileUtils::GetInstance()->Move(Canonical(src), Canonical(dest));
	}

	bool CFileUtils::MakeDirectoryFromFilePath(const char* filename)
	{
		if (filename == nullptr)
			return false;
		return CKelmFileUtils::GetInstance()->MakeDirectoryFromFilePath(Canonical(filename));
	}

	bool CFileUtils::DeleteFile(const char* filename)
	{
		if (filename == nullptr)
			return false;
		return CKelmFileUtils::GetInstance()->Delete(Canonical(filename));
	}

	int CFileUtils::DeleteDirectory(const char* filename)
	{
		if (filename == nullptr)
			return 0;
		return static_cast<int>(CKelmFileUtils::GetInstance()->DeleteDirectory(Canonical(filename)));
	}

	int CFileUtils::DeleteFiles(const std::string& sGivenPattern, bool bSecureFolderOnly, int nSubFolders)
	{
		// back slashes are separators here as everywhere in the file layer; the log names the pattern as given
		const std::string sFilePattern = Canonical(sGivenPattern);
		size_t nSep = sFilePattern.find_last_of('/');
		std::string sFolder = (nSep == std::string::npos) ? std::string() : sFilePattern.substr(0, nSep + 1);
		std::string sPattern = (nSep == std::string::npos) ? sFilePattern : sFilePattern.substr(nSep + 1);

		std::string sFolderFull = GetWritableFullPathForFilename(sFolder);
		std::string sWholeFull = GetWritableFullPathForFilename(sFilePattern);
		const std::string& sRoot = GetWritablePath();

		// the writable folder (or a folder holding it) is never removed
		if (IsPathInsideFolder(sRoot, sWholeFull))
		{
			CLogger::GetSingleton().WriteFormated("warning: refused to delete %s: it holds the writable folder\n", sGivenPattern.c_str());
			return 0;
		}
		if (bSecureFolderOnly && !IsPathInsideFolder(sWholeFull, sRoot, false))
		{
			CLogger::GetSingleton().WriteFormated("warning: refused to delete %s: it is outside the writable folder\n", sGivenPattern.c_str());
			return 0;
		}

		struct stat st;
		// A pattern that names an existing folder removes that folder. One with wildcards normally
		// names nothing on the disk, so the lookup fails and the search below runs.
		if (StatThroughResolver(sWholeFull, true, st) && S_ISDIR(st.st_mode))
			return DeleteDirectory(sWholeFull.c_str());

		CSearchResult result;
		result.InitSearch(sFolderFull, 0, 10000, 0);
		// The matches are collected in full before the first delete, so the folder is not changed
		// while it is being walked.
		FindDiskFiles(result, result.GetRootPath(), sPattern, nSubFolders);
		int nCount = result.GetNumOfResult();
		for (int i = 0; i < nCount; ++i)
		{
			std::string sItem = sFolderFull + result.GetItem(i);
			// Checked again for each item because the tests above saw only the pattern. A match
			// may be a link, and resolving it shows where it leads: with bSecureFolderOnly, one
			// leading out of the writable folder is left alone.
			if (IsPathInsideFolder(sRoot, sItem))
				continue;
			if (bSecureFolderOnly && !IsPathInsideFolder(sItem, sRoot, false))
				continue;
			DeleteFile(sItem.c_str());
		}
		CLogger::GetSingleton().WriteFormated("%d files removed from directory %s\n", nCount, sGivenPattern.c_str());
		return nCount;
	}

	bool CFileUtils::SaveBufferToFile(const std::string& filename, bool bReplace, const char* buffer, uint32_t nBufSize)
	{
		return CKelmFileUtils::GetInstance()->SaveBufferToFile(filename, bReplace, buffer, nBufSize);
	}

	//
	// search
	//

	void CFileUtils::FindDiskFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel)
	{
		std::string sRoot = GetWritableFullPathForFilename(sRootPath);
		if (CPathResolver::IsConfined())
		{
			// the folder and every folder below it are opened through the resolver, so a
			// link in them is listed (or walked) only where it leads inside the allowed folders
			CFileDescriptor folder = CPathResolver::OpenForReading(sRoot, O_RDONLY | O_DIRECTORY);
			if (!folder.IsOpen())
			{
				CLogger::GetSingleton().WriteFormated("directory does not exist %s \n", sRoot.c_str());
				return;
			}
			result.SetRootPath(sRoot);
			FindFilesBeneath(result, folder.Get(), sRoot, sFilePattern, nSubLevel);
			return;
		}
		std::error_code ec;
		if (!fs::is_directory(sRoot, ec))
		{
			CLogger::GetSingleton().WriteFormated("directory does not exist %s \n", sRoot.c_str());
			return;
		}
		result.SetRootPath(sRoot);
		FindFiles_Recursive(result, sRoot, sFilePattern, nSubLevel);
	}

	void CFileUtils::FindLocalFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel)
	{
		CKelmFileUtils::GetInstance()->FindLocalFiles(result, sRootPath, sFilePattern, nSubLevel);
	}

	bool CFileUtils::AddDiskSearchPath(const std::string& sFile, bool /*bHasPriority*/)
	{
		CLogger::GetSingleton().WriteFormated("warn: AddDiskSearchPath :%s not supported. ", sFile.c_str());
		return false;
	}

	//
	// information and path strings
	//

	bool _GetFileInfo_(const char* filename, CKelmFileInfo& fileInfo)
	{
		struct stat st;
		if (filename == nullptr || !StatThroughResolver(filename, false, st))
			return false;
		int mode;
		if (S_ISREG(st.st_mode)) mode = CKelmFileInfo::ModeFile;
		else if (S_ISDIR(st.st_mode)) mode = CKelmFileInfo::ModeDirectory;
		else if (S_ISLNK(st.st_mode)) mode = CKelmFileInfo::ModeLink;
		else if (S_ISSOCK(st.st_mode)) mode = CKelmFileInfo::ModeSocket;
		else if (S_ISFIFO(st.st_mode)) mode = CKelmFileInfo::ModePipe;
		else if (S_ISCHR(st.st_mode)) mode = CKelmFileInfo::ModeCharDevice;
		else if (S_ISBLK(st.st_mode)) mode = CKelmFileInfo::ModeBlockDevice;
		else mode = CKelmFileInfo::ModeOther;
		fileInfo.m_mode = mode;
		// File type and permission bits together fit in 16 bits: a regular file with permissions
		// 0644 gives 0x81A4.
		fileInfo.m_dwFileAttributes = static_cast<uint32_t>(st.st_mode & 0xFFFF);
		fileInfo.m_ftCreationTime = st.st_ctime;
		fileInfo.m_ftLastAccessTime = st.st_atime;
		fileInfo.m_ftLastWriteTime = st.st_mtime;
		fileInfo.m_dwFileSize = static_cast<uint32_t>(st.st_size);
		return true;
	}

	// The development folder is asked first, so a copy there answers for the plain name.
	bool CFileUtils::GetFileInfo(const char* filename, CKelmFileInfo& fileInfo)
	{
		if (filename == nullptr)
			return false;
		const std::string& dev = GetDevDirectory();
		if (!dev.empty())
		{
			std::string devPath = dev + filename;
			if (_GetFileInfo_(devPath.c_str(), fileInfo))
			{
				fileInfo.m_dwFileAttributes = 0;
				return true;
			}
		}
		if (!_GetFileInfo_(filename, fileInfo))
			return false;
		fileInfo.m_sFullpath = filename;
		return true;
	}

	std::string CFileUtils::GetFileName(const std::string& sFilePath)
	{
		return CKelmFile::GetFileName(sFilePath);
	}

	std::string CFileUtils::GetParentDirectoryFromPath(const std::string& path, int nParentCounts)
	{
		return CKelmFile::GetParentDirectoryFromPath(path, nParentCounts);
	}

	bool CFileUtils::IsAbsolutePath(const std::string& filename)
	{
		return CKelmFileUtils::GetInstance()->IsAbsolutePath(filename);
	}

	// Example: relativePath "ui/main.xml" with filename "a.png" gives "ui/a.png". Without a
	// separator in relativePath only filename remains, and when both are null the result is an
	// empty string.
	void CFileUtils::MakeFileNameFromRelativePath(char* output, const char* filename, const char* relativePath)
	{
		if (output == nullptr)
			return;
		size_t nOut = 0;
		size_t nLastSep = 0;
		bool bHasSep = false;
		if (relativePath != nullptr)
		{
			for (size_t i = 0; relativePath[i] != '\0' && i < MAX_PATH_LENGTH; ++i)
			{
				// The whole relative path is copied while the last separator is being looked for;
				// whatever follows that separator is then overwritten by the name or cut off by
				// the terminator.
				output[i] = relativePath[i];
				if (relativePath[i] == '/' || relativePath[i] == '\\')
				{
					nLastSep = i;
					bHasSep = true;
				}
			}
		}
		if (bHasSep)
			nOut = nLastSep + 1;
		if (filename != nullptr)
		{
			// At most MAX_PATH_LENGTH characters are stored, so the terminator lands at index 1023
			// at the latest, the last byte of the caller's buffer. A longer name is cut.
			for (size_t i = 0; filename[i] != '\0' && nOut < MAX_PATH_LENGTH; ++i)
				output[nOut++] = filename[i];
		}
		output[nOut] = '\0';
	}

	void CFileUtils::TrimString(std::string& str)
	{
		size_t nStart = str.find_first_not_of(' ');
		// An empty string or one made only of spaces has no first character to keep, so it becomes
		// empty before the end is looked for.
		if (nStart == std::string::npos)
		{
			str.clear();
			return;
		}
		size_t nEnd = str.find_last_not_of(' ');
		str = str.substr(nStart, nEnd - nStart + 1);
	}
}
