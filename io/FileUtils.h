#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include "io/FileData.h"
#include "io/FileHandle.h"

struct _FILETIME;

namespace KelmEngine
{
	class CSearchResult;
	class CKelmFileInfo;

	/** longest path the file layer builds */
	constexpr size_t MAX_PATH_LENGTH = 1023;

	/** The engine's disk layer (static members only): whole-file reads that honour the
	* development folder, open disk files for the file object's write mode, copy, move,
	* delete, folder making, disk searches, file information, and the table of embedded
	* resources (blocks of memory that open like files under names beginning with ':').
	* Relative names that are written, deleted or searched lie under the writable folder. */
	class CFileUtils
	{
	public:
		// writable, initial and development folders
		/** the writable folder, ending with '/'; filled from the platform when empty */
		static const std::string& GetWritablePath();
		static void SetWritablePath(const std::string& sWritablePath);
		/** an absolute name as it is, else the writable folder followed by it; doubled separators removed */
		static std::string GetWritableFullPathForFilename(const std::string& filename);
		static const std::string& GetInitialDirectory();
		static const std::string& GetExternalStoragePath();
		static std::string GetFullPathForFilename(const std::string& filename);
		static const std::string& GetDevDirectory();
		/** empty clears; otherwise '/' appended when missing and separators made '/' */
		static void SetDevDirectory(const std::string& sFilePath);

		/** true when the resolved path is the folder itself or lies inside it; both are
		* resolved ('.', '..', symlinks) and compared whole component by component */
		static bool IsPathInsideFolder(const std::string& path, const std::string& folder, bool bAllowFolderItself = true);

		// existence and whole-file reads
		static bool FileExistRaw(const std::string& filename);
		/** also tries the development folder for names whose second character is not ':' */
		static bool FileExist(const std::string& filename);
		static bool FileExist2(const std::string& filename, std::string* pDiskFilePath = nullptr);
		/** the whole file (development folder first for relative names); size+1 bytes, the last one zero */
		static FileData GetDataFromFile(const std::string& filename);
		/** the file's text up to its first zero byte */
		static std::string GetStringFromFile(const std::string& filename);
		static uint32_t GetFileSize(const char* sFilePath);

		// embedded resources
		/** registers or replaces a block under the name; the caller keeps the bytes alive */
		static void AddEmbeddedResource(const char* name, const char* buffer, uint64_t nSize);
		/** the registered block, borrowed: the receiver calls ReleaseOwnership before the FileData dies */
		static FileData GetResDataFromFile(const std::string& filename);
		static bool DoesResFileExist(const std::string& filename);

		// disk files held open
		/** with write true a relative name lies under the writable folder; modes "w+b", "rb", "wb" */
		static FileHandle OpenFile(const char* filename, bool bRead = true, bool bWrite = false);
		/** whence 0 from the start, 1 from the current position, 2 from the end */
		static bool SetFilePointer(FileHandle& fileHandle, int lDistanceToMove, int dwMoveMethod);
		static int GetFilePosition(FileHandle& fileHandle);
		/** moves to the end of the file (does not cut it) */
		static bool SetEndOfFile(FileHandle& fileHandle);
		static int WriteBytes(FileHandle& fileHandle, const void* src, int bytes);
		static int ReadBytes(FileHandle& fileHandle, void* dest, int bytes);
		/** false when the close failed (the last buffered bytes could not be written) */
		static bool CloseFile(FileHandle& fileHandle);
		/** sets the modification time (seconds since 1970) of the open file, or without one
		* of the file the name denotes */
		static bool WriteLastModifiedTimeToDisk(FileHandle& fileHandle, const std::string& filename, time_t lastModifiedTime);

		// copy, move, delete, folders
		static bool CopyFile(const char* src, const char* dest, bool bOverride);
		static bool MoveFile(const char* src, const char* dest);
		static bool MakeDirectoryFromFilePath(const char* filename);
		static bool DeleteFile(const char* filename);
		static int DeleteDirectory(const char* filename);
		/** deletes files matching the pattern (or the folder the pattern names). With bSecureFolderOnly
		* only targets inside the writable folder are touched; the writable folder itself is never removed. */
		static int DeleteFiles(const std::string& sFilePattern, bool bSecureFolderOnly = true, int nSubFolders = 0);
		static bool SaveBufferToFile(const std::string& filename, bool bReplace, const char* buffer, uint32_t nBufSize);

		// search
		static void FindDiskFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel);
		static void FindLocalFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel);
		static bool AddDiskSearchPath(const std::string& sFile, bool bHasPriority = false);

		// information and path strings
		static bool GetFileInfo(const char* filename, CKelmFileInfo& fileInfo);
		static std::string GetFileName(const std::string& sFilePath);
		static std::string GetParentDirectoryFromPath(const std::string& path, int nParentCounts = 0);
		static bool IsAbsolutePath(const std::string& filename);
		/** the relative path's folder part followed by the name, into a buffer of 1,024 bytes */
		static void MakeFileNameFromRelativePath(char* output, const char* filename, const char* relativePath);
		/** removes ' ' (only that character) from both ends */
		static void TrimString(std::string& str);
	};

	/** removes every '/' or '\\' that repeats the character before it */
	void RemoveDoubleSlashesInString(std::string& str);

	/** seconds since 1970, taken as a signed 32-bit value, to 100-ns units since 1601 */
	void TimetToFileTime(const time_t& t, _FILETIME* pft);
	time_t FileTimeToTimet(const _FILETIME& ft);
}
