#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include "io/FileHandle.h"
#include "io/SearchPathManager.h"

namespace KelmEngine
{
	class CArchive;
	class CKelmFile;
	class CSearchResult;
	class BlockReadWriteLock;

	/** The process-wide list of mounted archives (zip and package files), asked in mount
	* order: an archive mounted earlier hides a file of the same name in one mounted later.
	* It also holds the search paths and runs file searches over the disk and the archives.
	* Any thread may look files up; the archive list is guarded by a read/write lock. */
	class CFileManager : public ISearchPathManager
	{
	public:
		CFileManager();
		~CFileManager() override;
		CFileManager(const CFileManager&) = delete;
		CFileManager& operator=(const CFileManager&) = delete;

		/** made on first use and handed to the application's singleton release pool */
		static CFileManager* GetInstance();

		ATTRIBUTE_DEFINE_CLASS(CFileManager);
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		// mounting
		/** mounts a ".zip", ".pkg" or ".p3d" archive; names inside are sought under sRootDir when it is not empty */
		bool OpenArchiveEx(const std::string& path, const std::string& sRootDir);
		bool OpenArchive(const std::string& path, bool bUseRelativePath = false);
		void CloseArchive(const std::string& path);
		/** the first mounted archive whose IsArchive(name) holds, or null */
		CArchive* GetArchive(const std::string& path);
		int GetArchiveCount();

		// files inside the archives
		bool OpenFile(const char* filename, FileHandle& handle);
		bool DoesFileExist(const char* filename);
		bool CloseFile(FileHandle& handle);
		uint32_t GetFileSize(FileHandle& handle);
		bool ReadFile(FileHandle& handle, void* lpBuffer, uint32_t nNumberOfBytesToRead, uint32_t& lpNumberOfBytesRead, uint32_t& lastWriteTime);
		/** the entry's bytes as stored; the caller frees the buffer with array delete */
		bool ReadFileRaw(FileHandle& handle, void*& lpBuffer, uint32_t& nSize, uint32_t& nUncompressedFileSize);
		/** the name with the archive's own spelling of the part stored in it */
		std::string GetFileOriginalName(const char* filename);

		// searches
		void FindDiskFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel);
		void FindLocalFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel);
		/** sZipArchive: "" disk only, "*.zip" every archive, "*.*" disk and every archive, else one archive.
		* The result is one shared object: callers must not overlap. */
		CSearchResult* SearchFiles(const std::string& sRootPath, const std::string& sFilePattern, const std::string& sZipArchive,
			int nSubLevel = 0, int nMaxFilesNum = 50, int nFrom = 0);
		/** The same search into a result of the caller's (threads that search at once each keep their own). */
		void SearchFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern,
			const std::string& sZipArchive, int nSubLevel = 0, int nMaxFilesNum = 50, int nFrom = 0);

		bool LoadFile(CKelmFile* pFile, const char* filename);

	private:
		std::list<CArchive*> m_archivers;
		int m_nArchiveNum = 0;
		std::unique_ptr<BlockReadWriteLock> m_pLock;
	};
}
