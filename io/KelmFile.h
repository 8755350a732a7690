#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include "io/FileHandle.h"
#include "util/StringBuilder.h"

namespace KelmEngine
{
	class CArchive;
	class CKelmFileInfo;
	class CReplacingFile;

	/** Where-mask bits of the file lookups. The default mask is 7 (disk, archives, search paths). */
	enum FileSource : uint32_t
	{
		SOURCE_DISK = 1,
		SOURCE_ARCHIVES = 2,
		SOURCE_SEARCH_PATHS = 4,
		SOURCE_RESOURCES = 8,
		SOURCE_DEFAULT = 7,
	};

	/** The engine's file object: the one road by which engine code reads and writes files.
	* Opened for reading it holds the whole file in one buffer (from the disk, the search
	* paths, the mounted archives or the embedded resources) with a read position; opened
	* for writing it holds a disk file under the writable folder, or, for the name
	* "<memory>", a growable memory buffer. A disk file opened for writing is written
	* beside its target and replaces it only when it is closed with every byte on the
	* disk (CReplacingFile); a write that failed leaves the old file as it was, and
	* close says which. A file object belongs to one thread at a time. */
	class CKelmFile
	{
	public:
		CKelmFile();
		explicit CKelmFile(const char* filename);
		/** when not found as given, the name is sought beside the relative path */
		CKelmFile(const char* filename, const char* relativePath);
		/** a file over a memory block; copied (and owned) with bCopyBuffer, else borrowed */
		CKelmFile(char* buffer, int nBufferSize, bool bCopyBuffer);
		~CKelmFile();
		CKelmFile(const CKelmFile&) = delete;
		CKelmFile& operator=(const CKelmFile&) = delete;

		// opening
		bool OpenFile(const char* filename, bool bReadyOnly = true, const char* relativePath = nullptr,
			bool bUseCompressed = false, uint32_t dwWhereToOpen = SOURCE_DEFAULT);
		/** reads the name from one given archive */
		bool OpenFile(CArchive* pArchive, const char* filename, bool bUseCompressed = false);
		/** creates (or empties) a file for writing, making its folders when asked */
		bool CreateNewFile(const char* filename, bool bAutoMakeFilePath = true);
		/** For a disk file just opened for writing: writes the bytes of the file it will
		* replace (read through the same folder) so that they are kept, the position then at
		* their end. True when there was nothing to keep; false when they could not be read
		* whole (the file is then closed without replacing anything). */
		bool KeepReplacedContent();
		/** Closes the file; a disk file written since it was opened then replaces its
		* target. False when that failed: the target keeps its old bytes and the error
		* is logged. The destructor closes the same way. */
		bool close();

		// buffer and position
		bool isEof() const { return m_bEOF; }
		char* getBuffer() const { return m_buffer; }
		uint64_t getSize();
		uint64_t getPos();
		uint64_t read(void* dest, uint64_t bytes);
		void seek(int offset);
		void seekRelative(int offset);
		void SetFilePointer(int lDistanceToMove, int dwMoveMethod);
		bool SetEndOfFile();

		// writing
		int write(const void* src, int bytes);
		int WriteString(const std::string& sText);
		int WriteString(const char* sText, int nSize = -1);
		int WriteFormated(const char*, ...) __attribute__((format(printf, 2, 3)));

		// ownership and handles
		void GiveupBufferOwnership() { m_bOwnBuffer = false; }
		void TakeBufferOwnership() { m_bOwnBuffer = true; }
		bool IsBufferOwner() const { return m_bOwnBuffer; }
		void* GetHandlePtr() const { return m_handle.GetPointer(); }
		const std::string& GetFileName() const { return m_filename; }

		// last-modified time (DOS date in the high 16 bits, time in the low 16 bits)
		uint32_t GetLastModifiedTime() const { return m_lastModifiedTime; }
		bool SetLastModifiedTime(uint32_t lastWriteTime);
		bool WriteLastModifiedTime(uint32_t lastWriteTime);
		bool GetRestoreLastModifiedTimeAfterClose() const { return m_bRestoreLastModifiedTimeAfterClose; }
		void SetRestoreLastModifiedTimeAfterClose(bool bValue) { m_bRestoreLastModifiedTimeAfterClose = bValue; }

		// compression
		bool IsCompressed() const { return m_bIsCompressed; }
		void SetIsCompressed(bool bCompressed) { m_bIsCompressed = bCompressed; }
		bool Decompress();

		// existence
		static bool DoesFileExist(const char* filename, bool bSearchZipFiles = true, bool bUseSearchPath = true);
		/** the source bit where the name was found, 0 when nowhere */
		static uint32_t DoesFileExist2(const char* filename, uint32_t dwWhereToSearch = SOURCE_DISK, std::string* pDiskFilePath = nullptr);
		static int GetDiskFilePriority();
		static void SetDiskFilePriority(int nPriority);

		// whole-file operations
		static uint32_t CRC32(const char* filename);
		static bool BackupFile(const char* filename);
		static bool UnzipMemToFile(const char* buffer, int nSize, const char* destFilename, bool bAutoMakeFilePath = true);
		bool ExtractFileToDisk(const std::string& filename, bool bReplace);
		static void SetExtractFileProperty(bool bExtractFile);
		static bool GetExtractFileProperty();

		// text and binary readers
		int GetNextLine(char* output, int nBufferSize);
		int SkipString(const char* sStr);
		int SkipEqualMark();
		int SkipCurrentLine();
		int SkipComment();
		bool GetNextAttribute(const char* sName, std::string& output);
		bool GetNextAttribute(const char* sName, float& output);
		bool GetNextAttribute(const char* sName, int& output);
		bool GetNextAttribute(const char* sName, double& output);
		bool GetNextAttribute(const char* sName, bool& output);
		bool GetNextAttribute(const char* sName);
		void synchBits();
		uint32_t readUBits(int numBits);
		int32_t readSBits(int numBits);
		uint32_t ReadDWORD_LE();
		uint16_t ReadWORD_LE();
		uint32_t ReadEncodedUInt();
		int WriteEncodedUInt(uint32_t value);

		// information and asset files
		static bool GetFileInfo(const char* filename, CKelmFileInfo& fileInfo, uint32_t dwWhereToSearch = SOURCE_DEFAULT);
		bool OpenAssetFile(const char* filename, bool bDownloadIfNotUpToDate = true, const char* relativePath = nullptr);
		static bool DoesAssetFileExist(const char* filename);
		static bool DoesAssetFileExist2(const char* filename, bool bSearchZipFile = false);

		// standard folders, writable and development folders
		static const std::string& GetCurDirectory(uint32_t dwDirectoryType);
		static const std::string& GetWritablePath();
		static void SetWritablePath(const std::string& sWritablePath);
		static const std::string& GetDevDirectory();
		static void SetDevDirectory(const std::string& sFilePath);
		/** the sandbox test of a path that a script wants to open or write */
		static bool IsWritablePath(const std::string& sFilePath, bool bLogSecurityWarning = true);
		static std::string AutoFindKelmEngineRootPath(const std::string& sFile);

		// path strings
		static void ToCanonicalFilePath(std::string& output, const std::string& input, bool bBackSlash = false);
		/** writes into a buffer of at least 1,024 bytes; nothing for a null input */
		static void ToCanonicalFilePath(char* output, const char* input, bool bBackSlash = false);
		static std::string GetFileName(const std::string& sFilePath);
		static std::string GetFileExtension(const std::string& sFilePath);
		static std::string ChangeFileExtension(const std::string& sFilePath, const std::string& sExt);
		static std::string GetParentDirectoryFromPath(const std::string& sFilePath, int nParentCounts = 0);
		static std::string GetAbsolutePath(const std::string& sRelativePath, const std::string& sRootPath);
		static std::string GetRelativePath(const std::string& sAbsolutePath, const std::string& sRootPath);
		static bool IsFileName(const std::string& sFilePath);
		static bool IsAbsolutePath(const std::string& sFilePath);

		// disk operations
		static bool MoveFile(const char* src, const char* dest);
		static bool CopyFile(const char* src, const char* dest, bool bOverride);
		static bool MakeDirectoryFromFilePath(const char* filename);
		static bool CreateDirectory(const char* filename);
		static int DeleteFile(const char* sFilePattern, bool bSecureFolderOnly = true);
		static int DeleteTempFile(const char* sFilePattern);
		static uint32_t GetFileSize(const char* sFilePath);

		/** class-wide settings (scripts of any thread set the disk priority while files are found) */
		static std::atomic<int> m_nDiskFilePriority;
		static bool m_bExtractFileToDisk;
		static std::string m_strExtractRootPath;

	private:
		bool OpenFileDirect(const char* filename, bool bReadyOnly, const char* relativePath, bool bUseCompressed, uint32_t dwWhereToOpen);
		bool ReadFromArchiveHandle(FileHandle& handle, bool bUseCompressed, bool bKeepTime);
		bool ReadReplacedContent();
		uint32_t ReadByte();
		/** Moves past the attribute name, its "=" and the rest of the line when the
		* next line names sName, copying the value text; otherwise leaves the cursor. */
		bool ReadAttributeNumberText(const char* sName, char* text, size_t nTextSize);

		FileHandle m_handle;
		/** the disk file open for writing, beside its target until close */
		std::unique_ptr<CReplacingFile> m_pWriting;
		bool m_bEOF = true;
		bool m_bOwnBuffer = true;
		bool m_bDiskFileOpened = false;
		bool m_bIsCompressed = false;
		bool m_bMemoryFile = false;
		char* m_buffer = nullptr;
		uint64_t m_curPos = 0;
		/** Where GetNextLine last stopped inside a line for want of room: a piece
		* read from there continues that line and is never a comment line. */
		uint64_t m_lineCutAt = UINT64_MAX;
		uint64_t m_size = 0;
		uint64_t m_uncompressed_size = 0;
		std::string m_filename;
		uint32_t m_curBits = 0;
		uint32_t m_nBitPos = 0;
		uint32_t m_lastModifiedTime = 0;
		bool m_bRestoreLastModifiedTimeAfterClose = false;
	};

	/** the string builder of a memory file (the handle's file field; meaningless for other files) */
	StringBuilder* ToStringBuilder(CKelmFile* pFile);
}
