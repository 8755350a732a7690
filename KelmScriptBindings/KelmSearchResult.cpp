// The script handle of a script state's search result.
#include "KelmScriptBindings/KelmSearchResult.h"

#include "KelmScriptBindings/luabind/luabind.hpp"
#include "io/SearchResult.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

using KelmEngine::CSearchResult;

namespace KelmScripting
{
namespace
{
/** The results of the script states that live now. */
struct LiveResults
{
	// Guards the set, as script states on different threads add, remove and look up results.
	std::mutex mutex;
	std::set<const CSearchResult*> results;
};

LiveResults& Live()
{
	// Built on first use, and C++ makes that initialization thread-safe, so no start-up order has
	// to be kept.
	static LiveResults s_live;
	return s_live;
}
} // namespace

KelmSearchResult::Owned::Owned()
{
	std::lock_guard<std::mutex> lock(Live().mutex);
	Live().results.insert(this);
}

KelmSearchResult::Owned::~Owned()
{
	// Runs before the base class is destroyed, so the address leaves the set while the object is
	// still whole.
	std::lock_guard<std::mutex> lock(Live().mutex);
	Live().results.erase(this);
}

KelmSearchResult::KelmSearchResult(CSearchResult* result) : m_result(result) {}

CSearchResult* KelmSearchResult::Get() const
{
	if (m_result == nullptr)
		return nullptr;
	// Only the address is looked up and m_result is not dereferenced, so a handle may outlast its
	// result: it then reads as empty, with 0 items and empty strings.
	std::lock_guard<std::mutex> lock(Live().mutex);
	return Live().results.count(m_result) ? m_result : nullptr;
}

bool KelmSearchResult::IsValid() const
{
	return Get() != nullptr;
}

std::string KelmSearchResult::GetRootPath() const
{
	CSearchResult* result = Get();
	return result ? result->GetRootPath() : std::string();
}

int KelmSearchResult::GetNumOfResult() const
{
	CSearchResult* result = Get();
	return result ? result->GetNumOfResult() : 0;
}

std::string KelmSearchResult::GetItem(int index) const
{
	CSearchResult* result = Get();
	return result ? result->GetItem(index) : std::string();
}

std::string KelmSearchResult::FileTimeToDateText(unsigned long long fileTime)
{
	// 100-ns intervals between 1601-01-01 and 1970-01-01
	const unsigned long long epochOffset = 116444736000000000ULL;
	// Also catches times before 1970, for which the unsigned subtraction below would wrap to a
	// huge value.
	if (fileTime == 0 || fileTime < epochOffset)
		return "2000-01-01-00-00";
	// Ten million 100-ns intervals make one second: 116444736010000000 leaves 10000000 and gives
	// second 1.
	const time_t seconds = static_cast<time_t>((fileTime - epochOffset) / 10000000ULL);
	struct tm local = {};
	if (localtime_r(&seconds, &local) == nullptr)
		return "2000-01-01-00-00";
	char text[64];
	// Fields are not padded, so 5 March 2024, 07:09 reads "2024-3-5-7-9".
	std::snprintf(text, sizeof(text), "%d-%d-%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
		local.tm_hour, local.tm_min);
	return text;
}

luabind::object KelmSearchResult::GetItemData(int index, const luabind::object& out) const
{
	CSearchResult* result = Get();
	const KelmEngine::CFileFindData* item = result ? result->GetItemData(index) : nullptr;
	// With no such item, or an out that is not a table, the argument comes back unchanged;
	// otherwise the same table is filled and returned.
	if (item == nullptr || out.type() != LUA_TTABLE)
		return out;
	auto toCount = [](const FILETIME& ft) {
		// The high half must be widened before the shift, since shifting a 32-bit value by 32 is
		// undefined. High 1 and low 2 give 4294967298.
		return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
	};
	out["filename"] = item->m_sFileName;
	out["filesize"] = static_cast<int32_t>(item->m_dwFileSize);
	out["fileattr"] = static_cast<int32_t>(item->m_dwFileAttributes);
	out["createdate"] = FileTimeToDateText(toCount(item->m_ftCreationTime));
	out["writedate"] = FileTimeToDateText(toCount(item->m_ftLastWriteTime));
	out["accessdate"] = FileTimeToDateText(toCount(item->m_ftLastAccessTime));
	return out;
}

bool KelmSearchResult::AddResult(const char* fileName)
{
	CSearchResult* result = Get();
	if (result == nullptr || fileName == nullptr)
		return false;
	return result->AddResult(std::string(fileName));
}

void KelmSearchResult::Release()
{
	// A handle whose result is gone does nothing here.
	if (CSearchResult* result = Get())
		result->Release();
}
} // namespace KelmScripting
