/*
 * Keeps the search folders as an immutable list behind a shared pointer. Adding and removing bring
 * the folder to one spelling, build a changed copy and swap the pointer under the mutex; a reader
 * holds the mutex just long enough to copy the pointer, then walks its list without a lock.
 */
#include "io/SearchPathManager.h"
#include "io/FileUtils.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** canonical with '/', at most 1,023 characters, ending with '/'; empty when nothing is left */
		std::string CanonicalFolder(const char* sFile)
		{
			// Entries are compared as exact strings, so "data\maps" and "data/maps/" must both
			// become "data/maps/". Upper and lower case stay distinct.
			std::string path(sFile, strnlen(sFile, 1023));
			std::replace(path.begin(), path.end(), '\\', '/');
			if (!path.empty() && path.back() != '/')
				path += '/';
			return path;
		}
	}

	bool ISearchPathManager::AddSearchPath(const char* sFile, int nPriority)
	{
		if (sFile == nullptr)
			return false;
		std::string path = CanonicalFolder(sFile);
		if (path.empty())
			return false;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			for (const auto& entry : *m_searchpaths)
			{
				// A known folder keeps its old place and priority; to move it to the front, remove
				// it first.
				if (entry.first == path)
					return true;
			}
			auto pNew = std::make_shared<SearchPathList>();
			pNew->reserve(m_searchpaths->size() + 1);
			// The new entry goes in before the old ones, which makes it the first one searched.
			pNew->emplace_back(path, nPriority);
			pNew->insert(pNew->end(), m_searchpaths->begin(), m_searchpaths->end());
			m_searchpaths = std::move(pNew);
		}
		CLogger::GetSingleton().WriteFormated("search path: %s\n", path.c_str());
		return true;
	}

	bool ISearchPathManager::RemoveSearchPath(const char* sFile)
	{
		if (sFile == nullptr)
			return false;
		std::string path = CanonicalFolder(sFile);
		if (path.empty())
			return false;
		std::lock_guard<std::mutex> lock(m_mutex);
		auto it = std::find_if(m_searchpaths->begin(), m_searchpaths->end(), [&](const SearchPath& e) { return e.first == path; });
		if (it == m_searchpaths->end())
			return false;
		auto pNew = std::make_shared<SearchPathList>(*m_searchpaths);
		// The iterator belongs to the old list, so its offset is carried over to the copy.
		pNew->erase(pNew->begin() + (it - m_searchpaths->begin()));
		m_searchpaths = std::move(pNew);
		return true;
	}

	bool ISearchPathManager::ClearAllSearchPath()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_searchpaths = std::make_shared<const SearchPathList>();
		return true;
	}

	bool ISearchPathManager::AddDiskSearchPath(const std::string& sFile, bool bHasPriority)
	{
		return CFileUtils::AddDiskSearchPath(sFile, bHasPriority);
	}

	bool ISearchPathManager::HasSearchPaths() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return !m_searchpaths->empty();
	}

	std::shared_ptr<const ISearchPathManager::SearchPathList> ISearchPathManager::GetSearchPathList() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_searchpaths;
	}
}
