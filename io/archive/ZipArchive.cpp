/*
 * Opens zip and package archives, finds entries by name hash and hands out their data. Open picks
 * a reader, which fills m_entries, keeps the names in m_nameBlock and lists pointers to the
 * entries in m_FileList. ReBuild sorts that list by hash before a lookup, and OpenFile stores the
 * position found in the FileHandle, from which the read methods get the entry back. A position
 * holds only until the list is sorted anew, so SetBaseDirectory belongs before OpenFile. The free
 * functions near the end work on archive bytes in memory without a CZipArchive object.
 */
#include "io/archive/ZipArchive.h"

#include "io/FileData.h"
#include "io/FileHandle.h"
#include "io/FileUtils.h"
#include "io/PathSafety.h"
#include "io/KelmFile.h"
#include "io/KelmFileUtils.h"
#include "io/ReadFile.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "io/SearchResult.h"
#include "util/ByteReaders.h"
#include "util/Logger.h"
#include "util/RegexSearch.h"
#include "util/StringHelper.h"
#include "util/mutex.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace KelmEngine
{
namespace
{
// Signatures as read in little-endian order: 0x04034B50 stands in the file as 'P', 'K', 3, 4.
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kMaxLookupName = 1024;

// The limit is 512 MiB unless changed, and holds for every archive in the process. It is atomic
// because one thread may set it while others read entries.
std::atomic<uint32_t> g_maxEntrySize{512u * 1024u * 1024u};

// The pending source of AddAliasFrom, shared by every archive.
std::string g_pendingAliasFrom;


// Folds only 'A' to 'Z', exactly as ArchiveNameHashLowerCase does. A locale-dependent version
// could change other bytes, and names would then no longer match their hashes.
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

CLogger& Log() { return CLogger::GetSingleton(); }

// Deflate expands at most about 1032 to 1: a larger claim cannot be true, so
// it is refused before anything is allocated for it.
bool PlausibleInflatedSize(uint64_t packed, uint64_t plain) { return plain <= packed * 1032 + 64; }


// Raw inflate of exactly destSize bytes; false on any shortfall or excess.
bool InflateExact(const void* src, uint32_t srcSize, void* dest, uint32_t destSize, bool* pInitFailed)
{
	if (pInitFailed)
		*pInitFailed = false;
	z_stream stream = {};
	stream.next_in = static_cast<Bytef*>(const_cast<void*>(src));
	stream.avail_in = srcSize;
	stream.next_out = static_cast<Bytef*>(dest);
	stream.avail_out = destSize;
	// Negative window bits select raw deflate data without a zlib header, the form in which zip
	// entries are stored.
	if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
	{
		if (pInitFailed)
			*pInitFailed = true;
		return false;
	}
	// All input and output space is given at once, so one call has to reach the end of the stream.
	// Too small a destination yields an error code; data that ends early is caught by comparing
	// the produced size.
	const int err = inflate(&stream, Z_FINISH);
	const uLong produced = stream.total_out;
	inflateEnd(&stream);
	return err == Z_STREAM_END && produced == destSize;
}
}

// For a name starting with "abcd" the sum is 97 + 294 + 495 + 700 = 1586, and it is at most 4080.
// Names under four bytes add nothing. Letter case counts, so writer and reader must both use the
// name exactly as it stands in the package.
uint32_t CZipArchive::PkgOffsetAdjustment(const char* name, uint32_t nameLength)
{
	if (!name || nameLength < 4)
		return 0;
	const auto* p = reinterpret_cast<const uint8_t*>(name);
	// Fixed weights shared by every package writer and reader.
	return p[0] * 1u + p[1] * 3u + p[2] * 5u + p[3] * 7u;
}

const char* CZipArchive::PkgTitle()
{
	static constexpr char kTitle[] = "Kelm engine package archive, ver 1-2";
	// GeneratePkg copies a fixed 36 characters from this string, so a shorter title would make it
	// read past the end.
	static_assert(sizeof(kTitle) - 1 == 36, "package title must be 36 characters");
	return kTitle;
}

void CZipArchive::SetMaxEntrySize(uint32_t nBytes) { g_maxEntrySize = nBytes; }
uint32_t CZipArchive::GetMaxEntrySize() { return g_maxEntrySize; }

CZipArchive::CZipArchive() : CZipArchive(true) {}

CZipArchive::CZipArchive(bool bIgnoreCase) : m_bIgnoreCase(bIgnoreCase), m_mutex(std::make_unique<mutex>()) {}

CZipArchive::~CZipArchive()
{
	Close();
	// Close deletes the stream only for an opened archive; a failed open can leave one behind,
	// which is freed here.
	delete m_pFile;
	m_pFile = nullptr;
}

const char* CZipArchive::GetAttributeClassName() { return "CZipArchive"; }

// Empties the tables before a reader fills them. m_FileList points into m_entries, and the entries
// point into m_nameBlock, so the three are always dropped together. Reserving space for count
// entries avoids moving them while they are added.
void CZipArchive::ResetEntries(uint32_t count)
{
	m_FileList.clear();
	m_entries.clear();
	m_entries.reserve(count);
	m_nameBlock.reset();
	m_nameBlockSize = 0;
	m_bDirty = true;
}

// Aliases and the root directory are kept, so they still apply after the next Open.
void CZipArchive::Close()
{
	m_entries.clear();
	m_FileList.clear();
	m_nameBlock.reset();
	m_nameBlockSize = 0;
	if (m_bOpened)
	{
		delete m_pFile;
		m_pFile = nullptr;
	}
	m_bOpened = false;
}

// The extension decides first: "pkg" is read only as a package, "p3d" as a package and then as a
// zip. Other names are looked up on disk, in the search paths and among the resources. m_bOpened
// is set from the result, and Close depends on it to free the stream.
bool CZipArchive::Open(const std::string& archivePath, int nArchiveNum)
{
	Close();
	CArchive::Open(archivePath, nArchiveNum);

	const std::string ext = CKelmFile::GetFileExtension(archivePath);
	bool bResult = false;
	if (ext == "pkg")
		bResult = OpenPkgFile(archivePath);
	else if (ext == "p3d")
		bResult = OpenPkgFile(archivePath) || OpenZipFile(archivePath);
	else
	{
		// An embedded resource is read in place; its block is never freed.
		auto openResource = [this](const std::string& name) {
			FileData data = CFileUtils::GetResDataFromFile(name);
			// OpenMemFile takes a 32-bit size, so a larger resource is refused here and not cut.
			if (data.isNull() || data.GetSize() > 0xFFFFFFFFull)
			{
				data.ReleaseOwnership();
				return false;
			}
			const bool bOk = OpenMemFile(data.GetBytes(), static_cast<uint32_t>(data.GetSize()), false);
			data.ReleaseOwnership();
			return bOk;
		};
		const uint32_t where = CKelmFile::DoesFileExist2(archivePath.c_str(),
			SOURCE_DISK | SOURCE_SEARCH_PATHS | SOURCE_RESOURCES);
		if (where == SOURCE_RESOURCES)
			bResult = openResource(archivePath);
		else if (where != 0)
			bResult = OpenZipFile(archivePath);
		else
		{
			// Found nowhere under its own name, the archive is tried with the pkg extension:
			// world.zip becomes world.pkg.
			const std::string pkgPath = CKelmFile::ChangeFileExtension(archivePath, "pkg");
			if (CFileUtils::DoesResFileExist(pkgPath))
				bResult = openResource(pkgPath);
			else
				bResult = OpenPkgFile(pkgPath);
		}
	}
	m_bOpened = bResult;
	return bResult;
}

// A short read counts as a failure. A length of zero succeeds even without a stream, which empty
// names and entries depend on.
bool CZipArchive::ReadBytes(void* dest, uint32_t n)
{
	if (n == 0)
		return true;
	return m_pFile && m_pFile->read(dest, n) == n;
}

// The end of the stream is a valid position, so an empty entry stored there can still be read.
bool CZipArchive::SeekTo(uint64_t pos)
{
	if (!m_pFile || pos > m_pFile->getSize())
		return false;
	return m_pFile->seek(static_cast<uint32_t>(pos), false);
}

uint32_t CZipArchive::StreamSize() { return m_pFile ? m_pFile->getSize() : 0; }

// Opens the archive's read stream: the disk file, or else a memory file
// (an embedded resource) of that name.
bool CZipArchive::OpenStream(const std::string& path)
{
	// The archive owns its stream, so an earlier one is freed before the pointer is replaced. A
	// null pointer is harmless here.
	delete m_pFile;
	m_pFile = CKelmFileUtils::GetInstance()->OpenFileForRead(path);
	if (m_pFile && m_pFile->isOpen())
		return true;
	delete m_pFile;
	m_pFile = new CMemReadFile(path.c_str());
	if (m_pFile->isOpen())
		return true;
	delete m_pFile;
	m_pFile = nullptr;
	return false;
}

bool CZipArchive::OpenZipFile(const std::string& path)
{
	if (!OpenStream(path))
		return false;
	const bool bResult = ReadEntries();
	if (bResult)
		Log().WriteFormated("Archive: %s is opened and read %d entries\n", path.c_str(), GetFileCount());
	else
	{
		Log().WriteFormated("Warning: can not read archive: %s, perhaps file is corrupted\n", path.c_str());
		// Entries read before the failure are thrown away, so a damaged archive offers no files at
		// all.
		ResetEntries(0);
	}
	return bResult;
}

// Replaces the stream with one over the given bytes; bDeleteBuffer is handed on to the stream.
// With false the caller has to keep the buffer alive while the archive is open.
bool CZipArchive::OpenMemFile(void* buffer, uint32_t nSize, bool bDeleteBuffer)
{
	delete m_pFile;
	m_pFile = new CMemReadFile(static_cast<uint8_t*>(buffer), nSize, bDeleteBuffer);
	bool bResult = m_pFile->isOpen() && ReadEntries();
	if (bResult)
		ReBuild();
	else
		ResetEntries(0);
	m_bOpened = bResult;
	return bResult;
}

// Searches backwards for a record's signature and returns the position just behind it, or -1. In a
// 1000-byte zip without a comment, a minimum size of 18 and 4 variable bytes give p = 982 and q =
// 978, so only bytes 978 to 981 are compared and the result is 982.
int64_t CZipArchive::LocateBlockWithSignature(uint32_t signature, int64_t endPos, int minBlockSize, int maxVariableData)
{
	const int64_t p = endPos - minBlockSize;
	if (p < 0)
		return -1;
	const int64_t q = std::max<int64_t>(p - maxVariableData, 0);
	const int64_t len = p - q;
	if (len < 4 || !SeekTo(static_cast<uint64_t>(q)))
		return -1;
	std::vector<uint8_t> buf(static_cast<size_t>(len));
	if (!ReadBytes(buf.data(), static_cast<uint32_t>(len)))
		return -1;
	// Going from the end makes the last occurrence win over the same four bytes appearing earlier
	// in entry data.
	for (int64_t i = len - 4; i >= 0; --i)
	{
		if (ReadLE32(&buf[static_cast<size_t>(i)]) == signature)
		{
			const int64_t h = q + i;
			SeekTo(static_cast<uint64_t>(h + 4));
			return h + 4;
		}
	}
	return -1;
}

// The readers ignore the result: a refused name costs that one entry, and the rest of the archive
// stays usable. As m_FileList is built from m_entries afterwards, the refused entry cannot be
// found.
bool CZipArchive::AddCheckedEntry(SZipFileEntry& entry)
{
	if (IsUnsafeRelativeName(std::string_view(entry.storedName, entry.nameLength)))
	{
		Log().WriteFormated("warning: archive entry %s is refused: it would land outside its folder\n", entry.storedName);
		return false;
	}
	m_entries.push_back(entry);
	return true;
}

// Reads a zip from its end: the end record gives the central directory, whose headers give the
// names and sizes, and each local header gives the start of the data. Any damaged header makes the
// whole read fail, and the callers then clear the table.
bool CZipArchive::ReadEntries()
{
	const uint64_t fileSize = StreamSize();
	ResetEntries(0);
	// The first try covers an archive without a comment and reads four bytes. The second reaches
	// back 65535 bytes, the longest comment that a 16-bit length allows.
	int64_t afterSig = LocateBlockWithSignature(kEndRecordSignature, static_cast<int64_t>(fileSize), 18, 4);
	if (afterSig < 0)
		afterSig = LocateBlockWithSignature(kEndRecordSignature, static_cast<int64_t>(fileSize), 18, 65535);
	if (afterSig < 0)
		return false;

	uint8_t rec[18];
	if (!SeekTo(static_cast<uint64_t>(afterSig)) || !ReadBytes(rec, sizeof(rec)))
		return false;
	// rec starts behind the 4-byte signature, so its offsets are four lower than those counted
	// from the start of the record.
	uint64_t entryCount = ReadLE16(rec + 4);
	uint64_t cdSize = ReadLE32(rec + 8);
	uint64_t cdOffset = ReadLE32(rec + 12);
	// where the central directory ends: at the end record, or at the ZIP64 end
	// record that comes before it
	uint64_t cdLimit = static_cast<uint64_t>(afterSig) - 4;
	// A field filled with ones says that its real value is in the ZIP64 record. Without a locator
	// the values are used as they are, since 65535 entries is also a valid count.
	if (entryCount == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu)
	{
		// a ZIP64 locator (20 bytes) just before the end record points at the
		// ZIP64 end record, which holds the counts that did not fit
		uint8_t locator[20];
		uint8_t z64[56];
		if (cdLimit >= sizeof(locator) + sizeof(z64) && SeekTo(cdLimit - sizeof(locator)) && ReadBytes(locator, sizeof(locator)) &&
			ReadLE32(locator) == kZip64LocatorSignature)
		{
			// The ZIP64 record is expected in its 56-byte form directly before the locator; the
			// position written inside the locator is not used.
			const uint64_t z64Pos = cdLimit - sizeof(locator) - sizeof(z64);
			if (!SeekTo(z64Pos) || !ReadBytes(z64, sizeof(z64)) || ReadLE32(z64) != kZip64EndRecordSignature)
				return false;
			entryCount = ReadLE64(z64 + 32);
			cdSize = ReadLE64(z64 + 40);
			cdOffset = ReadLE64(z64 + 48);
			cdLimit = z64Pos;
		}
	}
	const uint64_t endRecordPos = cdLimit;

	// The central directory must end at or before the end record; bytes
	// placed before the archive move it by the difference.
	if (cdSize > endRecordPos || cdOffset > endRecordPos - cdSize)
		return false;
	// If the directory ends at 1000, is 200 bytes long and is recorded at 700, the prefix is 100
	// and it really starts at 800.
	const uint64_t prefix = endRecordPos - (cdOffset + cdSize);
	const uint64_t cdStart = cdOffset + prefix;
	const uint64_t cdEnd = cdStart + cdSize;
	// A central header takes at least 46 bytes, so a 460-byte directory holds ten entries at most.
	// A larger count is refused before memory is reserved for it. The second test keeps the name
	// block size within 32 bits.
	if (entryCount > cdSize / 46 || cdSize + entryCount + 1 > 0xFFFFFFFFull)
		return false;

	ResetEntries(static_cast<uint32_t>(entryCount));
	// Names fit in the central directory; one NUL each on top.
	m_nameBlockSize = static_cast<uint32_t>(cdSize + entryCount + 1);
	m_nameBlock.reset(new char[m_nameBlockSize]);
	uint32_t nameUsed = 0;

	uint64_t pos = cdStart;
	for (uint64_t i = 0; i < entryCount; ++i)
	{
		uint8_t h[46];
		if (pos + 46 > cdEnd || !SeekTo(pos) || !ReadBytes(h, sizeof(h)))
			return false;
		if (ReadLE32(h) != kCentralHeaderSignature)
			return false;
		SZipFileEntry e;
		e.compressionMethod = ReadLE16(h + 10);
		// DOS time goes in the low 16 bits and the date in the high 16 bits.
		e.lastWriteTime = ReadLE16(h + 12) | (static_cast<uint32_t>(ReadLE16(h + 14)) << 16);
		e.crc32 = ReadLE32(h + 16);
		e.hasCrc = true;
		e.compressedSize = ReadLE32(h + 20);
		e.uncompressedSize = ReadLE32(h + 24);
		const uint16_t nameLen = ReadLE16(h + 28);
		const uint16_t extraLen = ReadLE16(h + 30);
		const uint16_t commentLen = ReadLE16(h + 32);
		const uint64_t localOffset = ReadLE32(h + 42);
		const uint64_t next = pos + 46 + nameLen + extraLen + commentLen;
		// Checks that the whole header, with its name, extra field and comment, stays inside the
		// directory, and that the name and its NUL fit the block.
		if (next > cdEnd || nameUsed + static_cast<uint64_t>(nameLen) + 1 > m_nameBlockSize)
			return false;
		char* name = m_nameBlock.get() + nameUsed;
		// The stream already stands at the name, right behind the 46 bytes just read.
		if (!ReadBytes(name, nameLen))
			return false;
		name[nameLen] = '\0';
		nameUsed += nameLen + 1u;
		e.nameLength = nameLen;
		// Both start out equal; SetBaseDirectory later moves only name, while storedName keeps the
		// full path.
		e.name = e.storedName = name;
		e.hash = m_bIgnoreCase ? ArchiveNameHashLowerCase(name) : ArchiveNameHash(name);

		uint8_t local[30];
		if (localOffset + 30 > fileSize || !SeekTo(localOffset) || !ReadBytes(local, sizeof(local)) ||
			ReadLE32(local) != kLocalHeaderSignature)
			return false;
		// The extra field's length comes from the local header, because it may differ from the one
		// in the central directory.
		const uint64_t dataOffset = localOffset + 30 + nameLen + ReadLE16(local + 28);
		if (dataOffset + e.compressedSize > fileSize)
			return false;
		// The cast loses nothing: the check above keeps the offset within the stream, whose size
		// is a 32-bit value.
		e.dataOffset = static_cast<uint32_t>(dataOffset);
		AddCheckedEntry(e);
		pos = next;
	}
	m_FileList.reserve(m_entries.size());
	for (auto& e : m_entries)
		m_FileList.push_back(&e);
	m_bDirty = true;
	return true;
}

// Callers test m_bDirty without the lock, so it is tested again under it; a second thread that
// waited then finds the list sorted. ReadFile gets here through GetEntry with the mutex already
// held, which again needs a re-entrant mutex.
void CZipArchive::ReBuild()
{
	std::lock_guard<mutex> guard(*m_mutex);
	if (m_bDirty)
	{
		std::sort(m_FileList.begin(), m_FileList.end(),
			[](const SZipFileEntry* a, const SZipFileEntry* b) { return a->hash < b->hash; });
		m_bDirty = false;
	}
}

// The index is a position in the sorted list, so the sort has to come first. An index of -1, as
// left by CloseFile or a failed OpenFile, gives null.
const SZipFileEntry* CZipArchive::GetEntry(int index)
{
	if (m_bDirty)
		ReBuild();
	if (index < 0 || index >= GetFileCount())
		return nullptr;
	return m_FileList[static_cast<size_t>(index)];
}

bool CZipArchive::DoesFileExist(const std::string& filename)
{
	ArchiveFileFindItem item(filename.c_str());
	return findFile(&item) >= 0;
}

int CZipArchive::findFile(ArchiveFileFindItem* item)
{
	if (!item || !item->m_pFileName)
		return -1;
	return findFileImp(item, item->m_pFileName, false);
}

// Finds the first entry with the hash, then compares the name with each entry that shares it, as
// different names can have equal hashes. When case is ignored only the entry's side is folded, so
// the caller must pass a name already in lower case.
int CZipArchive::SearchHash(uint32_t hash, const char* name)
{
	auto it = std::lower_bound(m_FileList.begin(), m_FileList.end(), hash,
		[](const SZipFileEntry* e, uint32_t h) { return e->hash < h; });
	for (; it != m_FileList.end() && (*it)->hash == hash; ++it)
	{
		const char* entryName = (*it)->name;
		if (m_bIgnoreCase)
		{
			size_t k = 0;
			while (entryName[k] != '\0' && name[k] != '\0' && ToLowerAscii(entryName[k]) == name[k])
				++k;
			if (entryName[k] == '\0' && name[k] == '\0')
				return static_cast<int>(it - m_FileList.begin());
		}
		else if (std::strcmp(entryName, name) == 0)
			return static_cast<int>(it - m_FileList.begin());
	}
	return -1;
}

int CZipArchive::findFileImp(ArchiveFileFindItem* item, const char* filename, bool bRecomputeHash)
{
	if (!filename)
		return -1;
	// With the root "world/", the request "world/a.png" is looked up as "a.png", and a name
	// without that prefix is not found. The prefix is compared with its case. A hash supplied by
	// the caller covers the whole name, so it has to be computed again.
	if (m_bRelativePath)
	{
		const size_t n = m_sRootPath.size();
		if (std::strncmp(filename, m_sRootPath.c_str(), n) != 0)
			return -1;
		filename += n;
		bRecomputeHash = true;
	}

	char lowered[kMaxLookupName + 1];
	const char* name = filename;
	if (m_bIgnoreCase)
	{
		size_t k = 0;
		for (; k < kMaxLookupName && filename[k] != '\0'; ++k)
			lowered[k] = ToLowerAscii(filename[k]);
		lowered[k] = '\0';
		name = lowered;
	}

	if (m_bDirty)
		ReBuild();

	uint32_t hash;
	// A supplied hash is used only if it was made for this archive's case rule and the name was
	// not shortened.
	if (!bRecomputeHash && item && m_bIgnoreCase && item->m_pLowerCaseHashValue)
		hash = *item->m_pLowerCaseHashValue;
	else if (!bRecomputeHash && item && !m_bIgnoreCase && item->m_pHashValue)
		hash = *item->m_pHashValue;
	else
		hash = ArchiveNameHash(name);

	int index = SearchHash(hash, name);
	// Aliases are tried only after a miss, so a real entry of the same name wins. The key is
	// compared with the lowered name when case is ignored, so both the alias and its target have
	// to be given in lower case.
	if (index < 0 && !m_aliases.empty())
	{
		auto it = m_aliases.find(name);
		if (it != m_aliases.end())
			index = SearchHash(ArchiveNameHash(it->second.c_str()), it->second.c_str());
	}
	return index;
}

// Nothing is read yet; the handle only receives the position, or -1 on a miss, in which case its
// m_pArchive is left as it was.
bool CZipArchive::OpenFile(ArchiveFileFindItem* item, FileHandle& handle)
{
	const int index = findFile(item);
	handle.SetIndex(index);
	if (index >= 0)
		handle.m_pArchive = this;
	return index >= 0;
}

bool CZipArchive::OpenFile(const char* filename, FileHandle& handle)
{
	ArchiveFileFindItem item(filename);
	return OpenFile(&item, handle);
}

bool CZipArchive::CloseFile(FileHandle& handle)
{
	handle.SetIndex(-1);
	return true;
}

uint32_t CZipArchive::GetFileSize(FileHandle& handle)
{
	const SZipFileEntry* e = GetEntry(handle.GetIndex());
	return e ? e->uncompressedSize : 0;
}

std::string CZipArchive::GetNameInArchive(FileHandle& handle)
{
	const SZipFileEntry* e = GetEntry(handle.GetIndex());
	return e ? std::string(e->name) : std::string();
}

// Includes any folder that SetBaseDirectory removed from the lookup name.
std::string CZipArchive::GetOriginalNameInArchive(FileHandle& handle)
{
	const SZipFileEntry* e = GetEntry(handle.GetIndex());
	return e ? std::string(e->storedName) : std::string();
}

bool CZipArchive::Decompress(const void* src, uint32_t srcSize, void* dest, uint32_t destSize)
{
	return InflateExact(src, srcSize, dest, destSize, nullptr);
}

// Reads one whole entry (inflated) into dest; caller holds the lock.
bool CZipArchive::ReadEntryData(const SZipFileEntry& e, void* dest, uint32_t destSize, uint32_t& bytesRead)
{
	// Set first, so that each failure below reports zero bytes read.
	bytesRead = 0;
	if (e.compressionMethod != 0 && e.compressionMethod != 8)
	{
		Log().WriteFormated("file %s has unsupported compression method: \n", e.name);
		return false;
	}
	// The sizes are the archive's own claims, so they are checked before any buffer is allocated
	// from them.
	if (e.uncompressedSize > g_maxEntrySize || e.compressedSize > g_maxEntrySize)
	{
		Log().WriteFormated("warning: archive entry %s is too large (%u bytes) and is not read\n", e.name, e.uncompressedSize);
		return false;
	}
	// 100 packed bytes can claim at most 100 * 1032 + 64 = 103264 plain bytes.
	if (e.compressionMethod == 8 && !PlausibleInflatedSize(e.compressedSize, e.uncompressedSize))
	{
		Log().WriteFormated("warning: archive entry %s has corrupt data or a wrong size\n", e.name);
		return false;
	}
	if (static_cast<uint64_t>(e.dataOffset) + e.compressedSize > StreamSize() || !SeekTo(e.dataOffset))
	{
		Log().WriteFormated("warning: archive entry %s lies outside the archive\n", e.name);
		return false;
	}
	const uint32_t u = e.uncompressedSize;
	const bool bWhole = destSize >= u;
	std::unique_ptr<uint8_t[]> temp;
	uint8_t* out = static_cast<uint8_t*>(dest);
	// A destination too small for the entry is served through a buffer of full size, because the
	// exact-size inflate and the CRC need all the bytes. Only the first destSize bytes are copied
	// out at the end.
	if (!bWhole)
	{
		temp.reset(new uint8_t[u ? u : 1]);
		out = temp.get();
	}

	if (e.compressionMethod == 8)
	{
		std::unique_ptr<uint8_t[]> packed(new uint8_t[e.compressedSize ? e.compressedSize : 1]);
		if (!ReadBytes(packed.get(), e.compressedSize))
		{
			Log().WriteFormated("warning: archive entry %s is truncated\n", e.name);
			return false;
		}
		bool bInitFailed = false;
		if (!InflateExact(packed.get(), e.compressedSize, out, u, &bInitFailed))
		{
			if (bInitFailed)
				Log().WriteFormated("Error decompressing %s\n", e.name);
			else
				Log().WriteFormated("warning: archive entry %s has corrupt data or a wrong size\n", e.name);
			return false;
		}
	}
	else
	{
		// A stored entry holds exactly its own bytes; the read stops at its end.
		if (e.compressedSize != u)
		{
			Log().WriteFormated("warning: archive entry %s has inconsistent sizes\n", e.name);
			return false;
		}
		if (!ReadBytes(out, u))
		{
			Log().WriteFormated("warning: archive entry %s is truncated\n", e.name);
			return false;
		}
	}

	// Only the zip reader sets hasCrc, as package tables hold no checksum. The CRC covers the
	// inflated bytes.
	if (e.hasCrc)
	{
		const uint32_t crc = static_cast<uint32_t>(crc32(0L, out, u));
		if (crc != e.crc32)
		{
			Log().WriteFormated("warning: archive entry %s fails its CRC-32 check\n", e.name);
			return false;
		}
	}
	if (!bWhole)
		std::memcpy(dest, out, destSize);
	bytesRead = bWhole ? u : destSize;
	return true;
}

bool CZipArchive::ReadFile(FileHandle& handle, void* dest, uint32_t destSize, uint32_t& bytesRead, uint32_t& lastWriteTime)
{
	// One lock spans the lookup, the seek and the read. All entries share one stream position, so
	// another thread's seek in between would deliver the wrong bytes.
	std::lock_guard<mutex> guard(*m_mutex);
	const SZipFileEntry* e = GetEntry(handle.GetIndex());
	if (!e || (!dest && destSize > 0))
		return false;
	if (!ReadEntryData(*e, dest, destSize, bytesRead))
		return false;
	if (e->compressionMethod == 8)
		lastWriteTime = e->lastWriteTime;
	return true;
}

// Skips both inflating and the CRC check, so a deflated entry has to be unpacked by the caller
// with the sizes returned. An empty entry succeeds with a null buffer.
bool CZipArchive::ReadFileRaw(FileHandle& handle, void*& buffer, uint32_t& storedSize, uint32_t& uncompressedSize)
{
	std::lock_guard<mutex> guard(*m_mutex);
	const SZipFileEntry* e = GetEntry(handle.GetIndex());
	if (!e)
		return false;
	if (e->compressionMethod != 0 && e->compressionMethod != 8)
	{
		Log().WriteFormated("warning: file %s has unsupported compression method: \n", e->name);
		return false;
	}
	buffer = nullptr;
	storedSize = e->compressedSize;
	uncompressedSize = e->uncompressedSize;
	if (e->compressedSize > g_maxEntrySize || e->uncompressedSize > g_maxEntrySize)
	{
		Log().WriteFormated("warning: archive entry %s is too large (%u bytes) and is not read\n", e->name, e->uncompressedSize);
		return false;
	}
	if (e->uncompressedSize != 0)
	{
		std::unique_ptr<char[]> bytes(new char[e->compressedSize ? e->compressedSize : 1]);
		if (!SeekTo(e->dataOffset) || !ReadBytes(bytes.get(), e->compressedSize))
		{
			Log().WriteFormated("warning: archive entry %s is truncated\n", e->name);
			storedSize = uncompressedSize = 0;
			return false;
		}
		// Ownership passes to the caller here; on the error paths above the bytes are freed
		// automatically.
		buffer = bytes.release();
	}
	if (e->compressionMethod == 0)
		uncompressedSize = 0;
	return true;
}

// Keeps everything up to the last separator: "world/maps/a.zip" gives "world/maps/". A path
// without a separator turns prefix handling off again.
void CZipArchive::SetRootDirectory(const std::string& path)
{
	if (path.size() > 1023)
	{
		m_bRelativePath = false;
		Log().WriteFormated("zip file name is too long: %s \r\n", path.c_str());
		return;
	}
	const size_t last = path.find_last_of("/\\");
	if (last == std::string::npos)
	{
		m_sRootPath.clear();
		m_bRelativePath = false;
		return;
	}
	m_sRootPath = path.substr(0, last + 1);
	// findFileImp compares the prefix byte by byte, so requests have to use '/' as well.
	std::replace(m_sRootPath.begin(), m_sRootPath.end(), '\\', '/');
	m_bRelativePath = true;
}

// Removes a leading folder from the lookup names. With the base "data", "data/a.png" becomes
// "a.png" and its length goes from 10 to 5. Names that do not start with the base, or consist of
// nothing more, are left alone. A second call works on the shortened names.
void CZipArchive::SetBaseDirectory(const char* baseDir)
{
	if (!baseDir || baseDir[0] == '\0')
		return;
	std::lock_guard<mutex> guard(*m_mutex);
	std::string base(baseDir);
	if (m_bIgnoreCase)
		std::transform(base.begin(), base.end(), base.begin(), ToLowerAscii);
	if (base.back() != '/')
		base += '/';
	const size_t n = base.size();
	for (auto& e : m_entries)
	{
		if (e.nameLength <= n)
			continue;
		bool bMatch = true;
		for (size_t k = 0; k < n && bMatch; ++k)
		{
			const char c = m_bIgnoreCase ? ToLowerAscii(e.name[k]) : e.name[k];
			bMatch = c == base[k];
		}
		if (!bMatch)
			continue;
		// Moves the pointer forward within the name block and copies nothing; the terminating NUL
		// stays in place.
		e.name += n;
		e.nameLength = static_cast<uint16_t>(e.nameLength - n);
		e.hash = m_bIgnoreCase ? ArchiveNameHashLowerCase(e.name) : ArchiveNameHash(e.name);
	}
	// The new hashes break the sort order, and sorting again gives entries new positions.
	m_bDirty = true;
}

// Adding an alias a second time replaces its target.
void CZipArchive::AddAlias(const std::string& alias, const std::string& storedName) { m_aliases[alias] = storedName; }

// First half of a pair that lets the string-valued fields set an alias; AddAliasTo supplies the
// target. The pending name is shared and has no lock, so the two calls of a pair must not
// interleave with another pair. Null clears it.
void CZipArchive::AddAliasFrom(const char* alias) { g_pendingAliasFrom = alias ? alias : ""; }

// The pending name is kept afterwards, so another call gives the same alias a new target.
void CZipArchive::AddAliasTo(const char* storedName)
{
	if (!g_pendingAliasFrom.empty() && storedName)
		AddAlias(g_pendingAliasFrom, storedName);
}

const std::string* CZipArchive::GetAlias(const std::string& alias) const
{
	auto it = m_aliases.find(alias);
	return it == m_aliases.end() ? nullptr : &it->second;
}

// A pattern starting with ':' is a regular expression over whole entry names; any other is a file
// mask matched under rootPath. Matches are appended to result with their compressed size.
void CZipArchive::FindFiles(CSearchResult& result, const std::string& rootPath, const std::string& pattern, int nSubLevel)
{
	if (m_bDirty)
		ReBuild();
	if (pattern.size() > 1 && pattern[0] == ':')
	{
		// The root becomes part of the expression: "world" with ":.*jpg" searches for
		// "world/.*jpg".
		std::string expr = rootPath;
		if (!expr.empty() && expr.back() != '/' && expr.back() != '\\')
			expr += '/';
		expr += pattern.substr(1);
		CRegexSearch re;
		if (!re.Compile(expr))
		{
			Log().WriteFormated("warning: invalid search expression %s\n", expr.c_str());
			return;
		}
		for (const SZipFileEntry* e : m_FileList)
			if (re.Search(std::string_view(e->name, e->nameLength)))
				result.AddResult(e->name, e->compressedSize, 0);
		return;
	}

	std::string w = rootPath;
	if (!w.empty() && w.back() != '/' && w.back() != '\\')
		w += '/';
	// Number of leading characters cut from each result. With the root directory "world/" and a
	// search in "world/tex", w becomes "tex/" and g is 4, so "tex/a.png" is reported as "a.png".
	// Otherwise g stays 0 and results carry their full entry names.
	size_t g = 0;
	if (m_bRelativePath && w.compare(0, m_sRootPath.size(), m_sRootPath) == 0)
	{
		if (w.size() == m_sRootPath.size())
			w.clear();
		else
		{
			w.erase(0, m_sRootPath.size());
			g = w.size();
		}
	}
	// As a plain mask "*.*" would demand a dot; turning it into "*" also lists names without one.
	w += (pattern == "*.*") ? std::string("*") : pattern;
	if (w.empty())
		return;
	if (nSubLevel > 0)
		Log().WriteFormated("warning: CZipArchive::FindFiles only support nSubLevel=0 when using wild card search. Hence sub folders are ignored. One can also use regular expression search just begin the search pattern with \":\" like \":.*jpg\" \n");
	if (m_bIgnoreCase)
		std::transform(w.begin(), w.end(), w.begin(), ToLowerAscii);

	std::string n;
	for (const SZipFileEntry* e : m_FileList)
	{
		n.assign(e->name, e->nameLength);
		if (m_bIgnoreCase)
			std::transform(n.begin(), n.end(), n.begin(), ToLowerAscii);
		// the disk search's file-mask matcher, so a mask lists the same names in both
		size_t starStop = std::string::npos;
		if (StringHelper::MatchWildcard(n, w, &starStop))
			result.AddResult(std::string(e->name + std::min<size_t>(g, e->nameLength)), e->compressedSize, 0);
		else if (starStop != std::string::npos && starStop + 1 < n.size() && starStop > g)
		{
			// a trailing '*' that stopped at a separator offers the sub-folder
			result.AddResult(std::string(e->name + g, starStop - g), 0, 0);
		}
	}
}

// The end record is looked for only in the last 22 bytes, its place when a zip has no comment.
bool IsZipData(const char* src, size_t size)
{
	if (!src || size < 22)
		return false;
	if (std::memcmp(src, ".pkg", 4) == 0)
		return true;
	return ReadLE32(reinterpret_cast<const uint8_t*>(src) + size - 22) == kEndRecordSignature;
}

// Success is signalled by returning src itself. The name length is at offset 26 of the local
// header and the name at 30.
const char* GetFirstFileInfo(const char* src, size_t size, std::string* pName)
{
	if (!src || size < 30)
		return nullptr;
	const auto* p = reinterpret_cast<const uint8_t*>(src);
	if (ReadLE32(p) != kLocalHeaderSignature)
		return nullptr;
	if (pName)
	{
		const size_t nameLen = ReadLE16(p + 26);
		if (30 + nameLen > size)
			return nullptr;
		pName->assign(src + 30, nameLen);
	}
	return src;
}

// Unpacks the first entry straight from memory, for either format. In a package that is the first
// table entry, which for one written by GeneratePkg is the entry with the lowest hash.
bool GetFirstFileData(const char* src, size_t size, std::string& out)
{
	if (!src)
		return false;
	const auto* p = reinterpret_cast<const uint8_t*>(src);
	const uint32_t cap = CZipArchive::GetMaxEntrySize();
	if (size >= 4 && std::memcmp(src, ".pkg", 4) == 0)
	{
		// Whole package in memory: read the first entry of a version-2 table.
		size_t pos = 24;
		if (pos + 4 > size)
			return false;
		const uint64_t titleLen = ReadLE32(p + pos);
		pos += 4;
		if (pos + titleLen + 13 > size)
			return false;
		// With a 36-byte title pos goes from 28 to 65, and after the three counts to 77, where the
		// name block starts.
		pos += static_cast<size_t>(titleLen) + 1; // title, ignore-case byte
		const uint32_t count = ReadLE32(p + pos);
		const uint32_t blockSize = ReadLE32(p + pos + 4);
		const uint32_t packedSize = ReadLE32(p + pos + 8);
		pos += 12;
		if (count == 0 || blockSize == 0 || blockSize > cap || (packedSize && !PlausibleInflatedSize(packedSize, blockSize)))
			return false;
		std::string block;
		const uint32_t blockBytes = packedSize ? packedSize : blockSize;
		if (pos + blockBytes > size)
			return false;
		if (packedSize)
		{
			block.resize(blockSize);
			if (!CZipArchive::Decompress(src + pos, packedSize, block.data(), blockSize))
			{
				CLogger::GetSingleton().WriteFormated("warning: unable to Decompress name block \n");
				return false;
			}
		}
		else
			block.assign(src + pos, blockSize);
		pos += blockBytes;
		if (pos + 24 > size)
			return false;
		const uint16_t nameLen = ReadLE16(p + pos);
		const uint32_t nameOffset = ReadLE32(p + pos + 2);
		const uint16_t method = ReadLE16(p + pos + 10);
		const uint32_t stored = ReadLE32(p + pos + 12);
		const uint32_t plain = ReadLE32(p + pos + 16);
		uint64_t dataOffset = ReadLE32(p + pos + 20);
		if (static_cast<uint64_t>(nameOffset) + nameLen >= blockSize)
			return false;
		// The name block had to be unpacked just for this: without the name the data offset cannot
		// be recovered.
		const uint32_t adj = CZipArchive::PkgOffsetAdjustment(block.data() + nameOffset, nameLen);
		if (dataOffset < adj)
			return false;
		dataOffset -= adj;
		if (dataOffset + stored > size || plain > cap || (method == 8 && !PlausibleInflatedSize(stored, plain)))
			return false;
		if (method == 8)
		{
			out.resize(plain);
			return CZipArchive::Decompress(src + dataOffset, stored, out.data(), plain);
		}
		if (method == 0)
		{
			out.assign(src + dataOffset, stored);
			return true;
		}
		return false;
	}

	if (size < 30 || ReadLE32(p) != kLocalHeaderSignature)
		return false;
	const uint16_t method = ReadLE16(p + 8);
	const uint32_t packed = ReadLE32(p + 18);
	const uint32_t plain = ReadLE32(p + 22);
	const uint64_t nameLen = ReadLE16(p + 26);
	const uint64_t dataStart = 30 + nameLen + ReadLE16(p + 28);
	// The plain size decides how much memory out takes, so it is held to the same limits as in
	// ReadEntryData.
	if (plain > cap || (method == 8 && !PlausibleInflatedSize(packed, plain)))
		return false;
	if (method == 0)
	{
		if (dataStart + plain > size)
			return false;
		out.assign(src + dataStart, plain);
		return true;
	}
	if (method == 8)
	{
		if (dataStart + packed > size)
			return false;
		out.resize(plain);
		if (!CZipArchive::Decompress(src + dataStart, packed, out.data(), plain))
		{
			CLogger::GetSingleton().WriteFormated("Error decompressing %s\n", std::string(src + 30, nameLen).c_str());
			// A failed inflate may have written part of the data, so the output is emptied.
			out.clear();
			return false;
		}
		return true;
	}
	return false;
}

// Reflection: the archive's fields, all working on the archive itself.
int CZipArchive::InstallFields(CAttributeClass* pClass, bool bOverride)
{
	// The base class adds its fields first. A null in place of a setter or getter makes a field
	// write-only or read-only; FileCount, for example, can only be read.
	IAttributeFields::InstallFields(pClass, bOverride);
	pClass->AddField("SetBaseDirectory", FieldType_String, SetBaseDirectory_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("RootDirectory", FieldType_String, SetRootDirectory_s, GetRootDirectory_s, nullptr, nullptr, bOverride);
	pClass->AddField("GeneratePkgFileV1", FieldType_String, GeneratePkgFileV1_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("GeneratePkgFileV2", FieldType_String, GeneratePkgFileV2_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("FileCount", FieldType_Int, nullptr, GetFileCount_s, nullptr, nullptr, bOverride);
	pClass->AddField("IsIgnoreCase", FieldType_Bool, nullptr, IsIgnoreCase_s, nullptr, nullptr, bOverride);
	pClass->AddField("AddAliasFrom", FieldType_String, AddAliasFrom_s, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("AddAliasTo", FieldType_String, AddAliasTo_s, nullptr, nullptr, nullptr, bOverride);
	return 0;
}

int CZipArchive::SetBaseDirectory_s(IAttributeFields* cls, const char* p1)
{
	static_cast<CZipArchive*>(cls)->SetBaseDirectory(p1);
	return 0;
}
int CZipArchive::SetRootDirectory_s(IAttributeFields* cls, const char* p1)
{
	// Null counts as an empty path, which switches the root directory off.
	static_cast<CZipArchive*>(cls)->SetRootDirectory(p1 ? p1 : "");
	return 0;
}
int CZipArchive::GetRootDirectory_s(IAttributeFields* cls, const char** p1)
{
	*p1 = static_cast<CZipArchive*>(cls)->GetRootDirectory().c_str();
	return 0;
}
int CZipArchive::GeneratePkgFileV1_s(IAttributeFields* cls, const char* p1)
{
	// The success flag is not passed on; the field call returns 0 either way.
	static_cast<CZipArchive*>(cls)->GeneratePkgFile(p1);
	return 0;
}
int CZipArchive::GeneratePkgFileV2_s(IAttributeFields* cls, const char* p1)
{
	static_cast<CZipArchive*>(cls)->GeneratePkgFile2(p1);
	return 0;
}
int CZipArchive::GetFileCount_s(IAttributeFields* cls, int* p1)
{
	*p1 = static_cast<CZipArchive*>(cls)->GetFileCount();
	return 0;
}
int CZipArchive::IsIgnoreCase_s(IAttributeFields* cls, bool* p1)
{
	*p1 = static_cast<CZipArchive*>(cls)->IsIgnoreCase();
	return 0;
}
int CZipArchive::AddAliasFrom_s(IAttributeFields* cls, const char* p1)
{
	static_cast<CZipArchive*>(cls)->AddAliasFrom(p1);
	return 0;
}
int CZipArchive::AddAliasTo_s(IAttributeFields* cls, const char* p1)
{
	static_cast<CZipArchive*>(cls)->AddAliasTo(p1);
	return 0;
}
}

// Changes the name in place to the lower-case, forward-slash form: "Tex\A.PNG" becomes
// "tex/a.png". Lookups fold case at most and leave separators alone, so a name with backslashes
// needs this step to match an entry stored with '/'.
void MakeValidFileName(std::string& filename)
{
	for (char& c : filename)
	{
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
		else if (c == '\\')
			c = '/';
	}
}
