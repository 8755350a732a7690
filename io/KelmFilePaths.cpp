// Standard folders, the writable-path check, path strings, file information and asset
// files of the file object.
#include "io/KelmFile.h"
#include "io/FileManager.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "io/KelmFileInfo.h"
#include "io/KelmFileUtils.h"
#include "io/PathResolver.h"
#include "io/SearchResult.h"
#include "io/archive/Archive.h"
#include "util/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace KelmEngine
{
	namespace
	{
		// A function-local static is built on first use, so the lock is ready for callers that run
		// during static initialisation too. It is recursive so that a service called under it may
		// come back to GetCurDirectory on the same thread without deadlock.
		std::recursive_mutex& FileMutex()
		{
			static std::recursive_mutex s_mutex;
			return s_mutex;
		}

		/** The path with '/' separators, whole: the sandbox test looks at every character. */
		std::string SlashedPath(const std::string& s)
		{
			// Works on a copy and does not cut at MAX_PATH_LENGTH, unlike ToCanonicalFilePath, so
			// callers that check a path see its full length.
			std::string out = s;
			std::replace(out.begin(), out.end(), '\\', '/');
			return out;
		}


		/** Whether the resolver's walk left the path inside the allowed folders: a missing
		* file or folder on the way is no refusal (nothing is there to reach). */
		bool Passed(int error)
		{
			return error == 0 || error == ENOENT || error == ENOTDIR;
		}

		/** A path read in sandbox mode: an absolute one must lie, as the resolver walks it, in
		* the writable, initial or development folder; a relative one is read below the
		* writable, initial, development or working folder, and from the search paths, so it
		* must stay inside the allowed folders placed below each of them (in a search path
		* only where it is there). */
		bool IsAllowedPath(const std::string& path)
		{
			// the file layer cuts paths at this length, so a longer one would be used as
			// another path than the one checked
			if (path.size() > MAX_PATH_LENGTH)
				return false;
			// Receives the place the resolver found; the checks below use just the returned error
			// code.
			BeneathLocation at;
			if (CFileUtils::IsAbsolutePath(path))
				return Passed(CPathResolver::LocateForReading(path, true, at, false));
			// The error_code overloads report failure through ec instead of throwing. When the
			// working folder cannot be read, its base becomes an empty string and the loop skips
			// it.
			std::error_code ec;
			const std::string working = std::filesystem::current_path(ec).string();
			const std::string bases[4] = { CFileUtils::GetWritablePath(), CKelmFile::GetCurDirectory(0), CFileUtils::GetDevDirectory(),
				ec ? std::string() : working };
			// A relative name is not yet tied to one folder, so one refusal under any base refuses
			// the name as a whole; passing under another base does not make up for it.
			for (const std::string& base : bases)
			{
				// An unset folder has to be skipped: joined with "/" it would turn the relative
				// name into one at the root of the disk.
				if (base.empty())
					continue;
				std::string folder = SlashedPath(base);
				if (folder.back() != '/')
					folder += '/';
				if (!Passed(CPathResolver::LocateForReading(folder + path, true, at, false)))
					return false;
			}
			for (const auto& searchPath : *CFileManager::GetInstance()->GetSearchPathList())
			{
				// The prefix is joined without adding a separator, just as GetFileInfo joins it,
				// so that the path checked is the path looked up.
				const std::filesystem::path candidate = std::filesystem::absolute(SlashedPath(searchPath.first) + path, ec);
				// symlink_status looks at the link itself and not at its target, so a link whose
				// target is missing still counts as present and goes through the resolver.
				if (!ec && std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)) &&
					!Passed(CPathResolver::LocateForReading(candidate.string(), true, at, false)))
					return false;
			}
			return true;
		}

		// Indexed by the directory type of GetCurDirectory, so the order is part of its interface:
		// type 1 is "script/", type 6 is "temp/". The 13 entries must agree with the size of
		// s_folders and with the bound tested before it is indexed.
		const char* const s_folderSuffixes[] = {
			"", "script/", "xmodels/", "model/", "shaders/", "database/", "temp/", "users/",
			"_backup/", "Screen Shots/", "plugin/", "config/", "character/",
		};
	}

	//
	// standard folders
	//

	const std::string& CKelmFile::GetCurDirectory(uint32_t dwDirectoryType)
	{
		// The results are returned by reference, so they live in statics. Each is filled while it
		// is still empty and then kept, which means that a later change of the initial folder does
		// not reach entries already built.
		static std::string s_folders[13];
		static std::string s_initialDirectory;
		static std::string s_moduleDirectory;
		static std::string s_externalStorage;
		static const std::string s_empty;

		// Types 0 to 12 are folders below the initial one, 20 is the development folder, 21 the
		// module folder and 22 the external storage; 13 to 19 give an empty string. Anything above
		// 22 is logged and treated as type 0, the initial folder itself.
		if (dwDirectoryType > 22)
		{
			CLogger::GetSingleton().WriteFormated("directory path index out of range %d\n", static_cast<int>(dwDirectoryType));
			dwDirectoryType = 0;
		}
		if (dwDirectoryType == 20)
			return CFileUtils::GetDevDirectory();

		// Taken before the cached strings are tested, because two threads could otherwise fill the
		// same string while one of them reads it.
		std::lock_guard<std::recursive_mutex> lock(FileMutex());
		if (dwDirectoryType == 21)
		{
			if (s_moduleDirectory.empty())
				s_moduleDirectory = GetFileAppServices()->GetModuleDir();
			return s_moduleDirectory;
		}
		if (dwDirectoryType == 22)
		{
			if (s_externalStorage.empty())
				s_externalStorage = CFileUtils::GetExternalStoragePath();
			return s_externalStorage;
		}
		if (dwDirectoryType >= 13)
			return s_empty;
		std::string& entry = s_folders[dwDirectoryType];
		if (entry.empty())
		{
			if (s_initialDirectory.empty())
				s_initialDirectory = CFileUtils::GetInitialDirectory();
			entry = s_initialDirectory + s_folderSuffixes[dwDirectoryType];
		}
		return entry;
	}

	const std::string& CKelmFile::GetWritablePath() { return CFileUtils::GetWritablePath(); }
	void CKelmFile::SetWritablePath(const std::string& sWritablePath) { CFileUtils::SetWritablePath(sWritablePath); }
	const std::string& CKelmFile::GetDevDirectory() { return CFileUtils::GetDevDirectory(); }
	void CKelmFile::SetDevDirectory(const std::string& sFilePath) { CFileUtils::SetDevDirectory(sFilePath); }

	bool CKelmFile::IsWritablePath(const std::string& sFilePath, bool bLogSecurityWarning)
	{
		// Outside sandbox mode every path passes, without a look at the disk or the replace map.
		if (!GetFileAppServices()->IsSandboxMode())
			return true;
		const std::string path = SlashedPath(sFilePath);
		bool bAllowed = IsAllowedPath(path);
		// the file layer opens a name the file replace map redirects at its target (once): that
		// is the file reached, so it must pass too (a target through a link may lie outside)
		std::string replaced = path;
		// ReplaceFile rewrites its argument in place. The second check is skipped when the first
		// one refused or when the name came back unchanged.
		if (bAllowed && GetFileAssetServices()->ReplaceFile(replaced) && replaced != path)
			bAllowed = IsAllowedPath(SlashedPath(replaced));
		if (!bAllowed && bLogSecurityWarning)
			CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to open a file %s which is not allowed\r\n", sFilePath.c_str());
		return bAllowed;
	}

	std::string CKelmFile::AutoFindKelmEngineRootPath(const std::string& sFile)
	{
		// Climbs from the folder of sFile towards the root until a folder with the signature file
		// is found. For "/a/b/c.txt" it tries "/a/b/", "/a/" and "/"; the parent of "/" is empty,
		// which ends the loop and gives an empty result.
		std::string folder = GetParentDirectoryFromPath(sFile, 0);
		while (!folder.empty())
		{
			CSearchResult result;
			result.InitSearch(folder, 0, 50, 0);
			CFileUtils::FindDiskFiles(result, folder, "KelmEngine.sig", 0);
			if (result.GetNumOfResult() > 0)
				return result.GetRootPath() + GetParentDirectoryFromPath(result.GetItem(0), 0);
			// The folder ends in a separator, so a count of 0 would return it unchanged and the
			// loop would not end; 1 steps over that separator to the real parent.
			folder = GetParentDirectoryFromPath(folder, 1);
		}
		return std::string();
	}

	//
	// path strings
	//

	void CKelmFile::ToCanonicalFilePath(std::string& output, const std::string& input, bool bBackSlash)
	{
		// substr makes a temporary first, so input and output may be the same string. Text beyond
		// MAX_PATH_LENGTH is dropped without a report.
		output = input.substr(0, std::min(input.size(), MAX_PATH_LENGTH));
		if (bBackSlash)
			std::replace(output.begin(), output.end(), '/', '\\');
		else
			std::replace(output.begin(), output.end(), '\\', '/');
	}

	void CKelmFile::ToCanonicalFilePath(char* output, const char* input, bool bBackSlash)
	{
		if (output == nullptr || input == nullptr)
			return;
		// Writes at most MAX_PATH_LENGTH characters and then the terminator, so the buffer needs
		// one byte more than that length. Each character is read before its own position is
		// written, which lets a caller convert a buffer in place.
		size_t i = 0;
		for (; input[i] != '\0' && i < MAX_PATH_LENGTH; ++i)
		{
			char c = input[i];
			if (bBackSlash && c == '/')
				c = '\\';
			else if (!bBackSlash && c == '\\')
				c = '/';
			output[i] = c;
		}
		output[i] = '\0';
	}

	std::string CKelmFile::GetFileName(const std::string& sFilePath)
	{
		// Both separators count. A path that ends in one gives an empty name, and a path without
		// any is returned whole.
		size_t nPos = sFilePath.find_last_of("/\\");
		return nPos == std::string::npos ? sFilePath : sFilePath.substr(nPos + 1);
	}

	std::string CKelmFile::GetFileExtension(const std::string& sFilePath)
	{
		size_t nSep = sFilePath.find_last_of("/\\");
		size_t nDot = sFilePath.find_last_of('.');
		// A dot before the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the
		// separator at 3, so there is no extension. A dot at the very end gives an empty string
		// too.
		if (nDot == std::string::npos || (nSep != std::string::npos && nDot < nSep) || nDot + 1 >= sFilePath.size())
			return std::string();
		return sFilePath.substr(nDot + 1);
	}

	std::string CKelmFile::ChangeFileExtension(const std::string& sFilePath, const std::string& sExt)
	{
		// The dot is kept and sExt goes after it, so sExt is passed without one: "a.txt" with
		// "bak" becomes "a.bak". A path without a dot comes back unchanged.
		size_t nDot = sFilePath.find_last_of('.');
		if (nDot == std::string::npos)
			return sFilePath;
		return sFilePath.substr(0, nDot + 1) + sExt;
	}

	std::string CKelmFile::GetParentDirectoryFromPath(const std::string& sFilePath, int nParentCounts)
	{
		// Scans from the end and returns the text up to and including a separator, after passing
		// nParentCounts of them. "a/b/c.txt" gives "a/b/" for 0 and "a/" for 1; too few separators
		// give an empty string. A path ending in a separator is its own parent for 0.
		int nSkipped = 0;
		for (size_t i = sFilePath.size(); i > 0; --i)
		{
			char c = sFilePath[i - 1];
			if (c == '/' || c == '\\')
			{
				if (nSkipped >= nParentCounts)
					return sFilePath.substr(0, i);
				++nSkipped;
			}
		}
		return std::string();
	}

	std::string CKelmFile::GetAbsolutePath(const std::string& sRelativePath, const std::string& sRootPath)
	{
		std::string result = sRootPath;
		if (!result.empty() && result.back() != '/' && result.back() != '\\')
			result += '/';
		if (sRelativePath.size() >= 4 && sRelativePath[0] == '.')
		{
			if (sRelativePath.compare(0, 3, "../") == 0)
			{
				size_t nPos = 0;
				// nPos moves past three matched characters at a time, so it never exceeds the
				// length, and compare accepts a position equal to it. With root "/a/b/c/",
				// "../../x.txt" climbs to "/a/b/", then "/a/", and gives "/a/x.txt". Climbing
				// beyond the top leaves an empty root, so just the rest of the name is returned.
				while (sRelativePath.compare(nPos, 3, "../") == 0)
				{
					result = GetParentDirectoryFromPath(result, 1);
					nPos += 3;
				}
				return result + sRelativePath.substr(nPos);
			}
			if (sRelativePath.compare(0, 2, "./") == 0)
				return result + sRelativePath.substr(2);
		}
		return result + sRelativePath;
	}

	std::string CKelmFile::GetRelativePath(const std::string& sAbsolutePath, const std::string& sRootPath)
	{
		// The root must be strictly shorter, which also keeps the index into sAbsolutePath in
		// range below. Equal paths return the absolute path, not an empty string.
		if (sRootPath.size() >= sAbsolutePath.size())
			return sAbsolutePath;
		for (size_t i = 0; i < sRootPath.size(); ++i)
		{
			unsigned char a = static_cast<unsigned char>(sRootPath[i]);
			unsigned char b = static_cast<unsigned char>(sAbsolutePath[i]);
			// A difference of 32 is the distance between the cases of an ASCII letter, 'A' being
			// 65 and 'a' 97, so case is ignored; the two separators match each other as well.
			// "/Root/x.txt" below "/root/" gives "x.txt".
			bool bMatch = a == b || (a > b ? a - b : b - a) == 32
				|| ((a == '/' || a == '\\') && (b == '/' || b == '\\'));
			if (!bMatch)
				return sAbsolutePath;
		}
		return sAbsolutePath.substr(sRootPath.size());
	}

	bool CKelmFile::IsFileName(const std::string& sFilePath)
	{
		return sFilePath.find_first_of("/\\") == std::string::npos;
	}

	bool CKelmFile::IsAbsolutePath(const std::string& sFilePath)
	{
		return CFileUtils::IsAbsolutePath(sFilePath);
	}

	//
	// disk operations
	//

	bool CKelmFile::MoveFile(const char* src, const char* dest) { return CFileUtils::MoveFile(src, dest); }
	bool CKelmFile::CopyFile(const char* src, const char* dest, bool bOverride) { return CFileUtils::CopyFile(src, dest, bOverride); }
	bool CKelmFile::MakeDirectoryFromFilePath(const char* filename) { return CFileUtils::MakeDirectoryFromFilePath(filename); }

	bool CKelmFile::CreateDirectory(const char* filename)
	{
		// A std::string must not be built from a null pointer, so this test has to come before
		// SlashedPath.
		if (filename == nullptr)
			return false;
		return CFileUtils::MakeDirectoryFromFilePath(SlashedPath(filename).c_str());
	}

	int CKelmFile::DeleteFile(const char* sFilePattern, bool bSecureFolderOnly)
	{
		if (sFilePattern == nullptr)
			return 0;
		return CFileUtils::DeleteFiles(sFilePattern, bSecureFolderOnly, 10);
	}

	int CKelmFile::DeleteTempFile(const char* sFilePattern)
	{
		if (sFilePattern == nullptr)
			return 0;
		// The pattern is placed below "temp/" and the secure-folder flag is fixed to true, so
		// callers cannot lift that restriction here as they can in DeleteFile.
		return CFileUtils::DeleteFiles(std::string("temp/") + sFilePattern, true, 10);
	}

	uint32_t CKelmFile::GetFileSize(const char* sFilePath) { return CFileUtils::GetFileSize(sFilePath); }

	//
	// file information and asset files
	//

	bool CKelmFile::GetFileInfo(const char* filename, CKelmFileInfo& fileInfo, uint32_t dwWhereToSearch)
	{
		if (filename == nullptr)
			return false;
		const uint32_t notArchives = ~static_cast<uint32_t>(SOURCE_ARCHIVES);
		// With a development folder set, the lookup splits in two so that loose files win over
		// archived ones, whatever the disk priority: mask 7 is tried as 5 (disk and search paths)
		// and then as 2 (archives).
		if ((dwWhereToSearch & SOURCE_ARCHIVES) && (dwWhereToSearch & notArchives) && !CFileUtils::GetDevDirectory().empty())
		{
			if (GetFileInfo(filename, fileInfo, dwWhereToSearch & notArchives))
				return true;
			// The failed pass may have stored a name in m_sFullpath, possibly one changed by the
			// replace map; the archives are then asked for that name.
			std::string name = fileInfo.m_sFullpath.empty() ? std::string(filename) : fileInfo.m_sFullpath;
			return GetFileInfo(name.c_str(), fileInfo, SOURCE_ARCHIVES);
		}
		if (dwWhereToSearch & SOURCE_SEARCH_PATHS)
		{
			// The bit is cleared before recursing, otherwise the call would enter this branch
			// again without end. The name as given is tried in the remaining sources first, then
			// below each search path in list order, on the disk alone.
			dwWhereToSearch &= ~static_cast<uint32_t>(SOURCE_SEARCH_PATHS);
			CFileManager* pManager = CFileManager::GetInstance();
			if (pManager->HasSearchPaths() && filename[0] != '\\' && filename[0] != '/')
			{
				if (dwWhereToSearch != 0 && GetFileInfo(filename, fileInfo, dwWhereToSearch))
					return true;
				std::string name = fileInfo.m_sFullpath.empty() ? std::string(filename) : fileInfo.m_sFullpath;
				auto pSearchPaths = pManager->GetSearchPathList();
				for (const auto& searchPath : *pSearchPaths)
				{
					std::string path = searchPath.first + name;
					if (GetFileInfo(path.c_str(), fileInfo, SOURCE_DISK))
						return true;
				}
				// The remaining sources were already tried above, so a miss in the search paths is
				// final.
				return false;
			}
			if (dwWhereToSearch == 0)
				return false;
		}

		std::string path = SlashedPath(filename);
		// A path already present in fileInfo is kept, and it is this stored path that the replace
		// map is asked about. It stays set when the lookup fails, which the outer calls rely on.
		if (fileInfo.m_sFullpath.empty())
			fileInfo.m_sFullpath = path;
		{
			std::string replaced = fileInfo.m_sFullpath;
			if (GetFileAssetServices()->ReplaceFile(replaced))
			{
				fileInfo.m_sFullpath = replaced;
				path = replaced;
			}
		}
		// A priority of zero or more asks the disk before the archives; a negative one leaves it
		// to the last test of this method.
		if ((dwWhereToSearch & SOURCE_DISK) && m_nDiskFilePriority >= 0 && CFileUtils::GetFileInfo(path.c_str(), fileInfo))
			return true;
		if (dwWhereToSearch & SOURCE_ARCHIVES)
		{
			CFileManager* pManager = CFileManager::GetInstance();
			FileHandle handle;
			if (pManager->OpenFile(path.c_str(), handle))
			{
				fileInfo.m_mode = CKelmFileInfo::ModeFileInZip;
				fileInfo.m_dwFileSize = pManager->GetFileSize(handle);
				if (handle.m_pArchive != nullptr)
					fileInfo.m_sFullpath = "zip://" + handle.m_pArchive->GetArchiveName() + "/" + path;
				pManager->CloseFile(handle);
				return true;
			}
		}
		if ((dwWhereToSearch & SOURCE_DISK) && m_nDiskFilePriority < 0)
			return CFileUtils::GetFileInfo(path.c_str(), fileInfo);
		return false;
	}

	bool CKelmFile::OpenAssetFile(const char* filename, bool bDownloadIfNotUpToDate, const char* relativePath)
	{
		if (filename == nullptr)
			return false;
		if (relativePath != nullptr)
		{
			// The name as given goes through the whole asset lookup, download included, before the
			// name beside relativePath is tried.
			if (OpenAssetFile(filename, bDownloadIfNotUpToDate, nullptr))
				return true;
			char path[1024];
			CFileUtils::MakeFileNameFromRelativePath(path, filename, relativePath);
			return OpenAssetFile(path, bDownloadIfNotUpToDate, nullptr);
		}
		IFileAssetServices* pAssets = GetFileAssetServices();
		// The shared pointer keeps the entry alive through the download and the opening below.
		// Without an entry the name is opened as an ordinary file.
		const std::shared_ptr<IAssetFileEntry> pEntry = pAssets->GetAssetFile(filename, true, false);
		if (pEntry == nullptr)
		{
			pAssets->LoaderLog(std::string("KelmFile.OpenAssetFile using local file:") + filename + "\n");
			return OpenFile(filename, true, nullptr, false, SOURCE_DEFAULT);
		}
		// A copy on the disk under the asked name takes precedence over the entry and is opened
		// without a download. If opening it fails, that is logged and the entry is tried next.
		if (DoesFileExist2(filename, SOURCE_DISK) != 0)
		{
			pAssets->LoaderLog(std::string("KelmFile.OpenAssetFile using disk file:") + filename + "\n");
			if (OpenFile(filename, true, nullptr, false, SOURCE_DEFAULT))
				return true;
			CLogger::GetSingleton().WriteFormated("error: failed open disk file: %s\n", filename);
		}
		if (!pEntry->DoesFileExist())
		{
			// Reached when the entry has no local file yet; a caller that forbids downloading gets
			// false here.
			if (!bDownloadIfNotUpToDate || !pEntry->SyncFile())
				return false;
		}
		// Records the asked name, unless one is already set, before the local copy is opened under
		// its own name.
		if (m_filename.empty())
			m_filename = filename;
		std::string localName = pEntry->GetLocalFileName();
		return OpenFile(localName.c_str(), true, nullptr, false, SOURCE_DEFAULT);
	}

	bool CKelmFile::DoesAssetFileExist(const char* filename)
	{
		return DoesAssetFileExist2(filename, false);
	}

	bool CKelmFile::DoesAssetFileExist2(const char* filename, bool bSearchZipFile)
	{
		if (filename == nullptr)
			return false;
		// A known entry counts as existing even when its file has not been downloaded; the entry's
		// own DoesFileExist is not asked.
		if (GetFileAssetServices()->GetAssetFile(filename, true, false) != nullptr)
			return true;
		// Gives mask 1 for the disk alone, or 1 | 2 = 3 with the archives; search paths are not
		// part of this test.
		uint32_t dwWhere = SOURCE_DISK | (bSearchZipFile ? SOURCE_ARCHIVES : 0u);
		return DoesFileExist2(filename, dwWhere) != 0;
	}
}
