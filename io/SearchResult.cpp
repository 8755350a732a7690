/*
 * Collects what file finders offer, one page at a time. InitSearch sets the page and clears
 * earlier finds; each AddResult then drops repeated names, counts the new ones and stores those
 * inside the page. The sub-folder depth is only stored here, for the finders to read.
 */
#include "io/SearchResult.h"
#include "io/KelmFile.h"

namespace KelmEngine
{
	namespace
	{
		FILETIME TimeOrZero(const FILETIME* t)
		{
			return t != nullptr ? *t : FILETIME{ 0, 0 };
		}
	}

	CFileFindData::CFileFindData(const std::string& name, uint32_t size, uint32_t attributes,
		const FILETIME* lastWriteTime, const FILETIME* creationTime, const FILETIME* lastAccessTime)
		: m_sFileName(name), m_dwFileAttributes(attributes),
		m_ftCreationTime(TimeOrZero(creationTime)), m_ftLastAccessTime(TimeOrZero(lastAccessTime)),
		m_ftLastWriteTime(TimeOrZero(lastWriteTime)), m_dwFileSize(size)
	{
	}

	void CSearchResult::InitSearch(const std::string& sRootPath, int nSubLevel, int nMaxFilesNum, int nFrom)
	{
		m_rootPath = sRootPath;
		m_results.clear();
		m_seen.clear();
		m_nFileNumFound = 0;
		m_nSubLevel = nSubLevel;
		m_nMaxNumFiles = nMaxFilesNum;
		m_nFrom = nFrom;
	}

	void CSearchResult::Release()
	{
		m_rootPath.clear();
		m_results.clear();
		m_seen.clear();
		m_nFileNumFound = 0;
	}

	const std::string& CSearchResult::GetItem(int nIndex) const
	{
		// Static, because the caller gets a reference that must outlive the call.
		static const std::string s_empty;
		if (nIndex < 0 || nIndex >= GetNumOfResult())
			return s_empty;
		return m_results[nIndex].m_sFileName;
	}

	const CFileFindData* CSearchResult::GetItemData(int nIndex) const
	{
		if (nIndex < 0 || nIndex >= GetNumOfResult())
			return nullptr;
		return &m_results[nIndex];
	}

	bool CSearchResult::AddResult(const CFileFindData& data)
	{
		// A repeat returns true and is not counted, so it neither uses up the page nor stops a
		// finder.
		if (!m_seen.insert(data.m_sFileName).second)
			return true;
		int nBefore = m_nFileNumFound++;
		// With skip 10 and maximum 50, new names 0 to 9 are passed over, 10 to 59 are stored and
		// number 60 returns false. The count includes skipped and refused names, so it can exceed
		// the number of stored items.
		if (nBefore < m_nFrom)
			return true;
		// compare in 64 bits: skip plus maximum may pass the 32-bit range
		if (static_cast<int64_t>(nBefore) >= static_cast<int64_t>(m_nFrom) + m_nMaxNumFiles)
			return false;
		m_results.push_back(data);
		return true;
	}

	bool CSearchResult::AddResult(const std::string& sFilename, uint32_t dwFileSize, uint32_t dwFileAttributes,
		const FILETIME* lastWriteTime, const FILETIME* creationTime, const FILETIME* lastAccessTime)
	{
		return AddResult(CFileFindData(CKelmFile::GetRelativePath(sFilename, m_rootPath), dwFileSize, dwFileAttributes,
			lastWriteTime, creationTime, lastAccessTime));
	}
}
