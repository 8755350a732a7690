#pragma once
// Script handle of the file manager's search result (KelmIO.KelmSearchResult).
// Every search refills the one shared result, so all handles show the latest
// search. The handle does not own the result; it checks that the result it
// points at is still the live one before each use.

#include <string>

namespace KelmEngine
{
class CSearchResult;
}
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

	/** Records the result object that searches fill; handles on any other pointer are empty. */
	static void SetLiveResult(KelmEngine::CSearchResult* result);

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
} // namespace KelmScripting
