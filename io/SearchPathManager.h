#pragma once
#include <string>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include "core/IAttributeFields.h"

namespace KelmEngine
{
	/** The search paths: folders in which a relative name is also sought on disk when it is
	* not found as given. The most recently added path is searched first; the priority is
	* stored with the path and does not change the order. The list is changed on the main
	* thread; lookups on other threads read copies of it (GetSearchPathList). */
	class ISearchPathManager : public IAttributeFields
	{
	public:
		/** (path ending in '/', priority) */
		typedef std::pair<std::string, int> SearchPath;
		typedef std::vector<SearchPath> SearchPathList;

		ATTRIBUTE_DEFINE_CLASS(ISearchPathManager);

		/** canonical with '/', ending with '/'; a known path changes nothing and returns true */
		bool AddSearchPath(const char* sFile, int nPriority = 0);
		bool RemoveSearchPath(const char* sFile);
		bool ClearAllSearchPath();
		/** not supported: logs and returns false */
		bool AddDiskSearchPath(const std::string& sFile, bool bHasPriority = false);

		bool HasSearchPaths() const;
		/** a snapshot of the list, front (most recent) first; never null */
		std::shared_ptr<const SearchPathList> GetSearchPathList() const;

	private:
		/** replaced whole on every change, so readers keep a consistent snapshot */
		std::shared_ptr<const SearchPathList> m_searchpaths = std::make_shared<const SearchPathList>();
		mutable std::mutex m_mutex;
	};
}
