/*
 * Hashes entry names, gives the archive interface its base behaviour and converts between DOS and
 * C library times. The two name hashes share HashStep, so they agree on a name without capitals.
 * GetFileTime reads a path's time and passes it through filetime2dosdatetime.
 */
#include "io/archive/Archive.h"

#include <boost/filesystem.hpp>

namespace KelmEngine
{
namespace
{
constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// The byte 0xE9 enters the XOR as 0xFFFFFFE9; widening it as unsigned would change the hash of
// non-ASCII names.
inline uint32_t HashStep(uint32_t hash, char c)
{
	// Widen as a signed byte: bytes >= 0x80 contribute with the upper bits set.
	hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
	return hash * kFnvPrime;
}
}

// A null name hashes like an empty one, to the start value.
uint32_t ArchiveNameHash(const char* name)
{
	uint32_t hash = kFnvOffset;
	if (name)
		for (; *name; ++name)
			hash = HashStep(hash, *name);
	return hash;
}

uint32_t ArchiveNameHashLowerCase(const char* name)
{
	uint32_t hash = kFnvOffset;
	if (name)
	{
		for (; *name; ++name)
		{
			char c = *name;
			if (c >= 'A' && c <= 'Z')
				c = static_cast<char>(c - 'A' + 'a');
			hash = HashStep(hash, c);
		}
	}
	return hash;
}

CArchive::CArchive() = default;
CArchive::~CArchive() = default;

const std::string& CArchive::GetIdentifier() { return m_filename; }
const char* CArchive::GetAttributeClassName() { return "CArchive"; }
int CArchive::GetArchiveType() { return 0; }

// The last four characters are not compared, so data.zip also answers to data.pkg.
bool CArchive::IsArchive(const std::string& name)
{
	if (name.size() != m_filename.size() || name.size() < 4)
		return false;
	if (name.size() == 4)
		return true;
	const size_t n = name.size() - 4;
	for (size_t i = 0; i < n; ++i)
	{
		const char a = m_filename[i];
		if (a == '/' || a == '\\')
			continue;
		if (a != name[i])
			return false;
	}
	return true;
}

// Only records the name and number; m_bOpened is left for the derived class to set.
bool CArchive::Open(const std::string& archivePath, int nArchiveNum)
{
	m_filename = archivePath;
	m_nArchiveNumber = nArchiveNum;
	return true;
}

void CArchive::Close() {}

bool CArchive::ReadFileRaw(FileHandle&, void*&, uint32_t&, uint32_t&) { return false; }
void CArchive::SetRootDirectory(const std::string&) {}
void CArchive::SetBaseDirectory(const char*) {}
void CArchive::FindFiles(CSearchResult&, const std::string&, const std::string&, int) {}
bool CArchive::IsIgnoreCase() { return false; }

void dosdatetime2filetime(uint16_t dosDate, uint16_t dosTime, time_t* pTime)
{
	if (!pTime)
		return;
	struct tm t = {};
	// The date 0x5A21 gives 45 here, so tm_year is 125 (2025); its month field 1 becomes tm_mon 0
	// and its day is 1.
	t.tm_year = ((dosDate >> 9) & 0x7F) + 1980 - 1900;
	t.tm_mon = ((dosDate >> 5) & 0x0F) - 1;
	t.tm_mday = dosDate & 0x1F;
	t.tm_hour = (dosTime >> 11) & 0x1F;
	t.tm_min = (dosTime >> 5) & 0x3F;
	t.tm_sec = (dosTime & 0x1F) * 2;
	// Let the C library decide whether daylight saving applies on that day.
	t.tm_isdst = -1;
	*pTime = mktime(&t);
}

void standardtime2osfiletime(time_t standardTime, time_t* pOut)
{
	if (pOut)
		*pOut = standardTime;
}

// Either output may be null. When the time cannot be converted, both keep their values.
void filetime2dosdatetime(const time_t* pTime, uint16_t* pDosDate, uint16_t* pDosTime)
{
	if (!pTime)
		return;
	struct tm t = {};
	if (!localtime_r(pTime, &t))
		return;
	const int year = t.tm_year + 1900;
	if (pDosDate)
		*pDosDate = static_cast<uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
	// Seconds are kept in steps of two: 37 is stored as 18 and comes back as 36.
	if (pDosTime)
		*pDosTime = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

bool GetFileTime(const char* path, uint16_t* pDosDate, uint16_t* pDosTime)
{
	if (!path)
		return false;
	// The error_code overloads turn a missing or unreadable path into false instead of an
	// exception.
	boost::system::error_code ec;
	const boost::filesystem::path p(path);
	const auto st = boost::filesystem::status(p, ec);
	if (ec || !boost::filesystem::exists(st))
		return false;
	const time_t t = boost::filesystem::last_write_time(p, ec);
	if (ec || t == static_cast<time_t>(-1))
		return false;
	filetime2dosdatetime(&t, pDosDate, pDosTime);
	return true;
}
}
