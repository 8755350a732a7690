#pragma once
// Script handle of a search result (KelmIO.KelmSearchResult). Each script
// state keeps one result, which every search of that state refills, so all
// handles of a state show its latest search; states on other threads search
// into their own. The handle does not own the result; it checks that the
// result it points at still lives before each use.

#include "io/SearchResult.h"

#include <string>
namespace luabind
{
class object;
}

namespace KelmScripting
{
class KelmSearchResult
{
public:
	KelmSearchResult() = default;
	explicit KelmSearchResult(KelmEngine::CSearchResult* result);

	/** A search result that handles may show: counted live from construction to destruction
	 * (handles on any other pointer are empty). */
	class Owned;

	bool IsValid() const;
	std::string GetRootPath() const;
	int GetNumOfResult() const;
	std::string GetItem(int index) const;
	luabind::object GetItemData(int index, const luabind::object& out) const;
	bool AddResult(const char* fileName);
	void Release();

	/** "%d-%d-%d-%d-%d" local time of a 100-ns count since 1601; "2000-01-01-00-00" for 0. */
	static std::string FileTimeToDateText(unsigned long long fileTime);

private:
	KelmEngine::CSearchResult* Get() const;
	KelmEngine::CSearchResult* m_result = nullptr;
};

/** The result a script state searches into. */
class KelmSearchResult::Owned : public KelmEngine::CSearchResult
{
public:
	Owned();
	~Owned();
	Owned(const Owned&) = delete;
	Owned& operator=(const Owned&) = delete;
};
} // namespace KelmScripting
