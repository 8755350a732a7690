#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#ifndef _FILETIME_DEFINED
#define _FILETIME_DEFINED
/** Windows-style file time: 100-nanosecond units since 1601-01-01, low half first. */
typedef struct _FILETIME
{
	uint32_t dwLowDateTime;
	uint32_t dwHighDateTime;
} FILETIME;
#endif

namespace KelmEngine
{
	/** One file or folder found by a search; the name is relative to the result's root path. */
	class CFileFindData
	{
	public:
		CFileFindData(const std::string& name, uint32_t size, uint32_t attributes = 0,
			const FILETIME* lastWriteTime = nullptr, const FILETIME* creationTime = nullptr, const FILETIME* lastAccessTime = nullptr);

		/** bit 4 (0x10) of the attributes */
		bool IsDirectory() const { return (m_dwFileAttributes & 0x10) != 0; }

		std::string m_sFileName;
		uint32_t m_dwFileAttributes = 0;
		FILETIME m_ftCreationTime = { 0, 0 };
		FILETIME m_ftLastAccessTime = { 0, 0 };
		FILETIME m_ftLastWriteTime = { 0, 0 };
		uint32_t m_dwFileSize = 0;
	};

	/** The result of a file search: a root path, the found items and the paging rule
	* (skip, maximum, sub-folder depth). A name offered twice is kept once (the first
	* offer wins); AddResult returns false once the result is full, so finders can stop. */
	class CSearchResult
	{
	public:
		CSearchResult() = default;
		~CSearchResult() { Release(); }

		/** starts a search: stores the numbers and the root path and clears everything found */
		void InitSearch(const std::string& sRootPath, int nSubLevel = 0, int nMaxFilesNum = 50, int nFrom = 0);
		/** clears the root path, the items and the seen names; the object stays usable */
		void Release();

		void SetRootPath(const std::string& sRoot) { m_rootPath = sRoot; }
		const std::string& GetRootPath() const { return m_rootPath; }

		int GetNumOfResult() const { return static_cast<int>(m_results.size()); }
		/** the item's name; an empty string outside the range */
		const std::string& GetItem(int nIndex) const;
		/** the item, or null outside the range; valid until the next change */
		const CFileFindData* GetItemData(int nIndex) const;

		bool AddResult(const CFileFindData& data);
		/** makes the name relative to the root path first */
		bool AddResult(const std::string& sFilename, uint32_t dwFileSize = 0, uint32_t dwFileAttributes = 0,
			const FILETIME* lastWriteTime = nullptr, const FILETIME* creationTime = nullptr, const FILETIME* lastAccessTime = nullptr);

		int GetSubLevel() const { return m_nSubLevel; }
		int GetMaxFileNum() const { return m_nMaxNumFiles; }
		int GetFrom() const { return m_nFrom; }
		int GetFoundCount() const { return m_nFileNumFound; }

	private:
		std::string m_rootPath;
		std::vector<CFileFindData> m_results;
		std::set<std::string> m_seen;
		int m_nSubLevel = 0;
		int m_nMaxNumFiles = 50;
		int m_nFrom = 0;
		int m_nFileNumFound = 0;
	};
}
