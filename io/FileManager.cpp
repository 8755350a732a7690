/*
 * Looks names up in a list of mounted archives and passes file operations on to the archive that
 * answered. OpenFile asks the archives in turn under the read lock and fills a handle; the later
 * calls on that handle go straight to its archive without the lock. Mounting and closing change
 * the list under the write lock. Searches combine the disk finders of CFileUtils with the
 * archives' own FindFiles, all adding to one result.
 */
#include "io/FileManager.h"
#include "io/BlockReadWriteLock.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "io/SearchResult.h"
#include "io/archive/Archive.h"
#include "io/archive/ZipArchive.h"

#include <cstring>
#include <mutex>
#include <type_traits>

namespace KelmEngine
{
	namespace
	{
		/** size of the lookup buffer: longer names are refused */
		const size_t MAX_LOOKUP_NAME = 1024;

		/** The current instance; cleared when the release pool that owns it frees it,
		 * so that the next GetInstance makes a new one instead of returning freed memory. */
		std::mutex g_instanceLock;
		CFileManager* g_pInstance = nullptr;

		IAttributeFields* AsAttributeObject(CArchive* pArchive)
		{
			if constexpr (std::is_base_of_v<IAttributeFields, CArchive>)
				return static_cast<IAttributeFields*>(pArchive);
			else
				return nullptr;
		}
	}

	CFileManager::CFileManager()
		: m_pLock(new BlockReadWriteLock())
	{
	}

	CFileManager::~CFileManager()
	{
		{
			// The instance pointer is cleared before the archives go, so GetInstance cannot hand
			// out an object that is being torn down.
			std::lock_guard<std::mutex> guard(g_instanceLock);
			if (g_pInstance == this)
				g_pInstance = nullptr;
		}
		m_pLock->BeginWrite();
		for (CArchive* pArchive : m_archivers)
		{
			pArchive->Close();
			delete pArchive;
		}
		m_archivers.clear();
		m_pLock->EndWrite();
	}

	CFileManager* CFileManager::GetInstance()
	{
		// Held until the new object is in the pool, so two threads cannot make two instances. The
		// pool must not call GetInstance from that call, as this mutex cannot be taken twice by
		// one thread.
		std::lock_guard<std::mutex> guard(g_instanceLock);
		if (g_pInstance == nullptr)
		{
			g_pInstance = new CFileManager();
			GetFileAppServices()->AddToSingletonReleasePool(g_pInstance);
		}
		return g_pInstance;
	}

	int CFileManager::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		return ISearchPathManager::InstallFields(pClass, bOverride);
	}

	int CFileManager::GetChildAttributeObjectCount(int /*nColumnIndex*/)
	{
		Scoped_ReadLock lock(*m_pLock);
		return static_cast<int>(m_archivers.size());
	}

	IAttributeFields* CFileManager::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		// The archives are the rows of column 0; there is no other column.
		if (nColumnIndex != 0 || nRowIndex < 0)
			return nullptr;
		Scoped_ReadLock lock(*m_pLock);
		if (nRowIndex >= static_cast<int>(m_archivers.size()))
			return nullptr;
		auto it = m_archivers.begin();
		std::advance(it, nRowIndex);
		return AsAttributeObject(*it);
	}

	IAttributeFields* CFileManager::GetChildAttributeObject(const char* sName)
	{
		if (sName == nullptr)
			return nullptr;
		return AsAttributeObject(GetArchive(sName));
	}

	//
	// mounting
	//

	bool CFileManager::OpenArchiveEx(const std::string& path, const std::string& sRootDir)
	{
		{
			// The read lock ends with this block: BeginWrite below would otherwise wait for this
			// thread's own read.
			Scoped_ReadLock lock(*m_pLock);
			for (CArchive* pArchive : m_archivers)
			{
				if (pArchive->GetArchiveName() == path)
					return true;
			}
		}
		// a path too short to carry a name and an extension mounts nothing
		if (path.size() < 5)
			return true;
		// The shortest path to get here has five characters, such as "a.zip". The ending is
		// compared as written, so an upper-case one is refused.
		std::string ext = path.substr(path.size() - 3);
		if (ext != "zip" && ext != "pkg" && ext != "p3d")
			return false;
		CZipArchive* pArchive = new CZipArchive();
		// The number goes up even when Open fails, so a failed mount leaves a gap. Mounted
		// archives count from 1; SearchFiles uses 0 for its temporary one.
		++m_nArchiveNum;
		if (!pArchive->Open(path, m_nArchiveNum))
		{
			delete pArchive;
			return false;
		}
		// Set before the archive joins the list, so that no lookup meets it without its root.
		if (!sRootDir.empty())
			pArchive->SetRootDirectory(sRootDir);
		m_pLock->BeginWrite();
		m_archivers.push_back(pArchive);
		m_pLock->EndWrite();
		return true;
	}

	bool CFileManager::OpenArchive(const std::string& path, bool bUseRelativePath)
	{
		// With the flag set, the archive's own path serves as the root directory; otherwise the
		// root is empty and OpenArchiveEx leaves it unset.
		return OpenArchiveEx(path, bUseRelativePath ? path : std::string());
	}

	void CFileManager::CloseArchive(const std::string& path)
	{
		// Waits until running lookups have left the list. Handles opened from this archive keep a
		// bare pointer to it, so they must be closed before this call.
		m_pLock->BeginWrite();
		for (auto it = m_archivers.begin(); it != m_archivers.end(); ++it)
		{
			if ((*it)->GetArchiveName() == path)
			{
				(*it)->Close();
				delete *it;
				// erase makes the iterator invalid, so the loop has to end here.
				m_archivers.erase(it);
				break;
			}
		}
		m_pLock->EndWrite();
	}

	CArchive* CFileManager::GetArchive(const std::string& path)
	{
		// The lock covers the search only; the returned pointer is good until the archive is
		// closed.
		Scoped_ReadLock lock(*m_pLock);
		for (CArchive* pArchive : m_archivers)
		{
			if (pArchive->IsArchive(path))
				return pArchive;
		}
		return nullptr;
	}

	int CFileManager::GetArchiveCount()
	{
		return GetChildAttributeObjectCount(0);
	}

	//
	// files inside the archives
	//

	bool CFileManager::OpenFile(const char* filename, FileHandle& handle)
	{
		if (filename == nullptr)
			return false;
		char name[MAX_LOOKUP_NAME];
		size_t i = 0;
		for (; filename[i] != '\0'; ++i)
		{
			// names that do not fit the lookup buffer are not in any archive
			if (i + 1 >= MAX_LOOKUP_NAME)
				return false;
			// Archives are asked with forward slashes only: "ui\a.png" is sought as "ui/a.png".
			// Names of up to 1023 characters fit, with one place left for the final zero.
			name[i] = (filename[i] == '\\') ? '/' : filename[i];
		}
		name[i] = '\0';
		// Worked out once here and passed to each archive with the name.
		uint32_t nLowerCaseHash = ArchiveNameHashLowerCase(name);
		ArchiveFileFindItem item(name, nullptr, &nLowerCaseHash);

		// Taken after the name is ready, to keep the hold short. An archive must not call back
		// into a method that takes this lock, since a nested read can deadlock behind a waiting
		// writer.
		Scoped_ReadLock lock(*m_pLock);
		for (CArchive* pArchive : m_archivers)
		{
			if (pArchive->OpenFile(&item, handle))
				return true;
		}
		return false;
	}

	bool CFileManager::DoesFileExist(const char* filename)
	{
		if (filename == nullptr)
			return false;
		FileHandle handle;
		// Existence is tested by really opening the entry, so it has to be closed again below.
		bool bFound = OpenFile(filename, handle);
		if (bFound && handle.m_pArchive != nullptr)
			handle.m_pArchive->CloseFile(handle);
		return bFound;
	}

	bool CFileManager::CloseFile(FileHandle& handle)
	{
		return handle.m_pArchive != nullptr && handle.m_pArchive->CloseFile(handle);
	}

	uint32_t CFileManager::GetFileSize(FileHandle& handle)
	{
		// A result of 0 can also mean that the handle belongs to no archive.
		return handle.m_pArchive != nullptr ? handle.m_pArchive->GetFileSize(handle) : 0;
	}

	bool CFileManager::ReadFile(FileHandle& handle, void* lpBuffer, uint32_t nNumberOfBytesToRead, uint32_t& lpNumberOfBytesRead, uint32_t& lastWriteTime)
	{
		if (handle.m_pArchive == nullptr)
			return false;
		return handle.m_pArchive->ReadFile(handle, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lastWriteTime);
	}

	bool CFileManager::ReadFileRaw(FileHandle& handle, void*& lpBuffer, uint32_t& nSize, uint32_t& nUncompressedFileSize)
	{
		if (handle.m_pArchive == nullptr)
			return false;
		return handle.m_pArchive->ReadFileRaw(handle, lpBuffer, nSize, nUncompressedFileSize);
	}

	std::string CFileManager::GetFileOriginalName(const char* filename)
	{
		if (filename == nullptr)
			return std::string();
		// The request itself is the answer when no archive has the file.
		std::string result = filename;
		FileHandle handle;
		if (OpenFile(filename, handle) && handle.m_pArchive != nullptr)
		{
			CArchive* pArchive = handle.m_pArchive;
			std::string nameInArchive = pArchive->GetNameInArchive(handle);
			if (!nameInArchive.empty())
			{
				// The stored spelling replaces the tail of the request: for "ui/icons/a.png" with
				// the stored name "icons/a.png" and the original "Icons/A.png", the 11 characters
				// from position 3 are replaced, giving "ui/Icons/A.png".
				std::string original = pArchive->GetOriginalNameInArchive(handle);
				// a name reached through an alias may be longer than the one asked for: keep the request then
				if (nameInArchive.size() <= result.size())
					result.replace(result.size() - nameInArchive.size(), nameInArchive.size(), original);
			}
			pArchive->CloseFile(handle);
		}
		return result;
	}

	//
	// searches
	//

	void CFileManager::FindDiskFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel)
	{
		CFileUtils::FindDiskFiles(result, sRootPath, sFilePattern, nSubLevel);
	}

	void CFileManager::FindLocalFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel)
	{
		CFileUtils::FindLocalFiles(result, sRootPath, sFilePattern, nSubLevel);
	}

	CSearchResult* CFileManager::SearchFiles(const std::string& sRootPath, const std::string& sFilePattern, const std::string& sZipArchive,
		int nSubLevel, int nMaxFilesNum, int nFrom)
	{
		static CSearchResult s_result;
		SearchFiles(s_result, sRootPath, sFilePattern, sZipArchive, nSubLevel, nMaxFilesNum, nFrom);
		return &s_result;
	}

	void CFileManager::SearchFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern,
		const std::string& sZipArchive, int nSubLevel, int nMaxFilesNum, int nFrom)
	{
		// Comes before the pattern check, so that an empty pattern still leaves the result set up
		// for this search.
		result.InitSearch(sRootPath, nSubLevel, nMaxFilesNum, nFrom);
		if (sFilePattern.empty())
			return;
		if (sZipArchive.empty())
		{
			CFileUtils::FindDiskFiles(result, result.GetRootPath(), sFilePattern, nSubLevel);
			CFileUtils::FindLocalFiles(result, sRootPath, sFilePattern, nSubLevel);
			return;
		}
		if (sZipArchive == "*.zip" || sZipArchive == "*.*")
		{
			if (sZipArchive == "*.*")
				CFileUtils::FindDiskFiles(result, result.GetRootPath(), sFilePattern, nSubLevel);
			// archive names are made relative to the root path as given, so that a file
			// found both on disk and in an archive is listed once
			std::string diskRoot = result.GetRootPath();
			result.SetRootPath(sRootPath);
			{
				Scoped_ReadLock lock(*m_pLock);
				for (CArchive* pArchive : m_archivers)
					pArchive->FindFiles(result, sRootPath, sFilePattern, nSubLevel);
			}
			// The caller gets the result back with the root that InitSearch gave it.
			result.SetRootPath(diskRoot);
			return;
		}
		{
			// A mounted archive is preferred, and is matched by its exact name.
			Scoped_ReadLock lock(*m_pLock);
			for (CArchive* pArchive : m_archivers)
			{
				if (pArchive->GetArchiveName() == sZipArchive)
				{
					pArchive->FindFiles(result, sRootPath, sFilePattern, nSubLevel);
					return;
				}
			}
		}
		if (CKelmFile::DoesFileExist(sZipArchive.c_str(), false, false) && CKelmFile::GetFileExtension(sZipArchive) == "zip")
		{
			// Opened for this search alone and never added to m_archivers, so it needs no lock.
			// Only the "zip" extension gets this far; a package file must be mounted first.
			CZipArchive archive;
			if (archive.Open(sZipArchive, 0))
				archive.FindFiles(result, sRootPath, sFilePattern, nSubLevel);
		}
	}

	bool CFileManager::LoadFile(CKelmFile* pFile, const char* filename)
	{
		if (pFile == nullptr)
			return false;
		// The file object does the lookup by its own rules, not through OpenFile of this class.
		return pFile->OpenFile(filename, true, nullptr, false, SOURCE_DEFAULT);
	}
}
