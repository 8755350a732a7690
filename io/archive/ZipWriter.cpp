/*
 * Builds a zip archive in two stages. The adding functions check the entry name and queue entries
 * in m_entries, either with bytes copied into memory or with just a path. SaveAndClose then reads,
 * compresses and writes the entries one after another, followed by the central directory and the
 * end records. The 30-byte local header kept in each entry links the stages: MakeEntry starts it,
 * the write loop completes it, and the central directory is copied from it. Every way out of
 * SaveAndClose empties the queue, so a second call would write a zip without the earlier entries.
 */
#include "io/archive/ZipWriter.h"

#include "io/archive/Archive.h"
#include "io/archive/ArchiveOutput.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "io/PathSafety.h"
#include "io/ReadFile.h"
#include "io/SearchResult.h"
#include "util/ByteReaders.h"
#include "util/Logger.h"

#include <zlib.h>

#include <boost/filesystem.hpp>

#include <cstring>

namespace KelmEngine
{
namespace
{
/// The disk file that a name added with ZipAdd reads: the name itself when
/// absolute, else the first of the development, writable and initial folders
/// that holds it (relative names are read from those, not from the process's
/// working folder).
std::string DiskPathOf(const std::string& name)
{
	boost::system::error_code ec;
	if (boost::filesystem::path(name).is_absolute())
		return name;
	// The order decides which file wins when several folders hold the name. Folder and name are
	// joined as they are, with no separator put between them.
	for (const std::string& folder : {CFileUtils::GetDevDirectory(), CFileUtils::GetWritablePath(), CKelmFile::GetCurDirectory(0)})
	{
		if (!folder.empty() && boost::filesystem::exists(folder + name, ec))
			return folder + name;
	}
	// Found nowhere: the name goes on unchanged, and SaveAndClose checks and opens it as it
	// stands.
	return name;
}

// Lets SaveAndClose tell an empty file, which is a valid source, from one that cannot be read,
// when the reader reports either as not open. The error code overloads keep a missing file from
// throwing.
bool IsEmptyDiskFile(const std::string& path)
{
	boost::system::error_code ec;
	return boost::filesystem::is_regular_file(path, ec) && boost::filesystem::file_size(path, ec) == 0 && !ec;
}

// The setters write the low byte first, as zip records require, whatever the machine's byte order.
// Set32 of 0x04034B50 gives the bytes 50 4B 03 04. Set16 drops whatever lies above 16 bits.
void Set16(uint8_t* p, uint32_t v)
{
	p[0] = static_cast<uint8_t>(v & 0xFF);
	p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
void Set32(uint8_t* p, uint32_t v)
{
	for (int k = 0; k < 4; ++k)
		p[k] = static_cast<uint8_t>((v >> (8 * k)) & 0xFF);
}
void Set64(uint8_t* p, uint64_t v)
{
	for (int k = 0; k < 8; ++k)
		p[k] = static_cast<uint8_t>((v >> (8 * k)) & 0xFF);
}

// The archive reader reads files of up to 4 GB (32-bit offsets and sizes); a
// zip that would grow past that is not written at all.
constexpr uint64_t kMaxZipSize = 0xFFFFFFFFull;
// The ZIP64 end record and its locator.
constexpr uint64_t kZip64EndSize = 56 + 20;

// Entries whose names end in one of these extensions are already compressed
// and are stored; the test is exact and case-sensitive.
bool IsStoredExtension(const std::string& name)
{
	const size_t dot = name.find_last_of('.');
	const size_t slash = name.find_last_of("/\\");
	// A dot before the last slash belongs to a folder: "maps.zip/readme" has no extension here and
	// is deflated.
	if (dot == std::string::npos || (slash != std::string::npos && slash > dot))
		return false;
	const std::string ext = name.substr(dot + 1);
	static const char* const kStored[] = {"pkg", "zip", "p3d", "ogg", "png", "jpg", "mp3"};
	for (const char* s : kStored)
		if (ext == s)
			return true;
	return false;
}

/// Whether an entry name may be stored: other extractors write a name that is
/// absolute or climbs with ".." outside the folder they extract to.
bool IsStorableName(const char* name, size_t length)
{
	// A null name passes because MakeEntry turns it into an empty one.
	if (name == nullptr || !IsUnsafeRelativeName(std::string_view(name, length)))
		return true;
	CLogger::GetSingleton().WriteFormated("error: the zip entry name %s is refused: it would land outside the folder the zip is extracted to\n", name);
	return false;
}

bool IsStorableName(const char* name)
{
	return name == nullptr || IsStorableName(name, std::strlen(name));
}

std::unique_ptr<ZipArchiveEntry> MakeEntry(const char* name)
{
	auto e = std::make_unique<ZipArchiveEntry>();
	e->m_name = name ? name : "";
	Set32(e->m_localHeader, 0x04034B50);
	// A name longer than 65535 bytes is cut to its low 16 bits here, but SaveAndClose leaves such
	// an entry out before this header is written.
	Set16(e->m_localHeader + 26, static_cast<uint32_t>(e->m_name.size()));
	return e;
}
}

CZipWriter::CZipWriter() = default;

CZipWriter::~CZipWriter()
{
	// a writer released without close still writes its zip, an empty one too
	if (m_bPending || !m_entries.empty())
		SaveAndClose();
}

const char* CZipWriter::GetAttributeClassName() { return "CZipWriter"; }

CZipWriter* CZipWriter::CreateZip(const char* filename, const char* password)
{
	auto* writer = new CZipWriter();
	writer->InitNewZip(filename, password);
	return writer;
}

void CZipWriter::InitNewZip(const char* filename, const char* password)
{
	m_filename = filename ? filename : "";
	m_password = password ? password : "";
	// Nothing is opened yet. With an empty file name the flag stays false, so the destructor of a
	// writer without entries writes nothing.
	m_bPending = !m_filename.empty();
}

int CZipWriter::ZipAdd(const char* destFilename, const char* filename)
{
	if (!IsStorableName(destFilename))
		return ZIP_ERROR_NAME;
	auto e = MakeEntry(destFilename);
	if (filename)
		e->m_sourcePath = filename;
	m_entries.push_back(std::move(e));
	return 0;
}

int CZipWriter::ZipAdd(const char* destFilename, CKelmFile* pFile)
{
	// Ownership is taken before the name check, so the file object is freed on a refused name too.
	std::unique_ptr<CKelmFile> file(pFile);
	if (!IsStorableName(destFilename))
		return ZIP_ERROR_NAME;
	const char* bytes = file ? file->getBuffer() : nullptr;
	return ZipAddData(destFilename, bytes, bytes ? static_cast<size_t>(file->getSize()) : 0);
}

int CZipWriter::ZipAddData(const char* destFilename, const char* data, size_t size)
{
	if (!IsStorableName(destFilename))
		return ZIP_ERROR_NAME;
	auto e = MakeEntry(destFilename);
	// SaveAndClose takes a non-empty source path as the sign that an entry has data. For bytes in
	// memory the entry name fills that role and is what the log shows on failure.
	e->m_sourcePath = e->m_name;
	e->m_pData = std::make_unique<std::string>(data ? std::string(data, size) : std::string());
	m_entries.push_back(std::move(e));
	return 0;
}

int CZipWriter::ZipAddFolder(const char* destFilename)
{
	if (!IsStorableName(destFilename))
		return ZIP_ERROR_NAME;
	m_entries.push_back(MakeEntry(destFilename));
	return 0;
}

int CZipWriter::AddDirectory(const char* dstzn, const char* filepattern, int nSubLevel)
{
	std::string folder = dstzn ? dstzn : "";
	if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
		folder += "/";
	const std::string pattern = filepattern ? filepattern : "";
	const size_t slash = pattern.find_last_of("/\\");
	const std::string root = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
	const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
	if (ZipAddFolder(folder.c_str()) != ZIP_OK)
		return ZIP_ERROR_NAME;

	CSearchResult result;
	result.InitSearch(root, nSubLevel, 10000000, 0);
	CFileUtils::FindDiskFiles(result, root, mask, nSubLevel);
	for (int i = 0; i < result.GetNumOfResult(); ++i)
	{
		const CFileFindData* item = result.GetItemData(i);
		if (!item)
			continue;
		if (item->IsDirectory())
		{
			if (item->m_sFileName.empty())
				continue;
			std::string name = folder + item->m_sFileName;
			if (name.back() != '/')
				name += '/';
			ZipAddFolder(name.c_str());
		}
		else
			ZipAdd((folder + item->m_sFileName).c_str(), (root + item->m_sFileName).c_str());
	}
	result.Release();
	return 0;
}

// m_bPending stays as it is, so a writer that was given a file name still writes an empty zip when
// released.
void CZipWriter::removeAllEntries() { m_entries.clear(); }

int CZipWriter::Compress(std::string& out, const char* src, uint32_t srcSize, int level)
{
	z_stream stream = {};
	// Negative window bits make zlib leave out its own header and checksum, since a zip entry
	// carries its CRC and sizes in the zip headers.
	if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
	{
		CLogger::GetSingleton().WriteFormated("warning: QELCodec::Compress deflateInit failed while compressing.\n");
		return -1;
	}
	stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(src));
	stream.avail_in = srcSize;
	char buffer[32768];
	int err;
	// With Z_FINISH, Z_OK means that the buffer filled up before the stream ended, so the loop
	// goes on with an emptied buffer until Z_STREAM_END or an error.
	do
	{
		stream.next_out = reinterpret_cast<Bytef*>(buffer);
		stream.avail_out = sizeof(buffer);
		err = deflate(&stream, Z_FINISH);
		out.append(buffer, sizeof(buffer) - stream.avail_out);
	} while (err == Z_OK);
	// Frees zlib's state before the result is judged, so the failure path releases it too.
	deflateEnd(&stream);
	if (err != Z_STREAM_END)
	{
		CLogger::GetSingleton().WriteFormated("warning: QELCodec::Compress failed an error occurred that was not EOF.\n");
		return -1;
	}
	return 1;
}

int CZipWriter::Refuse(CArchiveOutputFile& out, const char* what)
{
	CLogger::GetSingleton().WriteFormated("error: zip file %s is not written: %s would take it past 4 GB, more than an archive can hold\n",
		m_filename.c_str(), what);
	out.Discard();
	m_entries.clear();
	return ZIP_ERROR_TOO_LARGE;
}

int CZipWriter::SaveAndClose()
{
	auto& log = CLogger::GetSingleton();
	// Cleared before the file is opened, so the destructor does not repeat a write that failed.
	m_bPending = false;
	CArchiveOutputFile out;
	if (!out.Create(m_filename))
	{
		log.WriteFormated("warning: can not open zip file %s for writing\n", m_filename.c_str());
		m_entries.clear();
		return ZIP_ERROR_OPEN;
	}

	int result = ZIP_OK;
	// Holds just the entries whose local header went out. Those skipped with continue must not
	// appear in the central directory or its counts. The pointers stay valid as long as m_entries
	// is not changed.
	std::vector<ZipArchiveEntry*> written;
	for (auto& pEntry : m_entries)
	{
		ZipArchiveEntry& e = *pEntry;
		uint8_t* h = e.m_localHeader;
		std::string sourceBytes;
		std::string packed;
		bool bDeflate = false;
		uint16_t dosDate = 0, dosTime = 0;

		if (e.m_name.size() > 0xFFFF)
		{
			// the headers give a name 16 bits of length
			log.WriteFormated("warning: failed to add file: %.64s... to zip archive: its name is longer than 65535 bytes\n", e.m_name.c_str());
			result = ZIP_ERROR_SOURCE;
			continue;
		}
		bool bUnreadable = false;
		if (!e.m_sourcePath.empty())
		{
			if (e.m_pData)
				sourceBytes = *e.m_pData;
			else
			{
				const std::string diskPath = DiskPathOf(e.m_sourcePath);
				// A disk source is read only where a script may read: with the
				// sandbox on, the path (links resolved) must lie in an allowed folder.
				if (!CKelmFile::IsWritablePath(diskPath, true))
				{
					log.WriteFormated("warning: failed to add file: %s to zip archive\n", e.m_sourcePath.c_str());
					result = ZIP_ERROR_SOURCE;
					continue;
				}
				// the file checked is the file read
				CMemReadFile file(diskPath.c_str());
				if (file.isOpen())
					sourceBytes.assign(reinterpret_cast<const char*>(file.getBuffer()), file.getSize());
				else if (!IsEmptyDiskFile(diskPath))
				{
					// A source that cannot be read keeps its entry, without data: method 0, sizes 0.
					log.WriteFormated("warning: failed to add file: %s to zip archive\n", e.m_sourcePath.c_str());
					result = ZIP_ERROR_SOURCE;
					bUnreadable = true;
				}
				if (!bUnreadable)
					GetFileTime(diskPath.c_str(), &dosDate, &dosTime);
			}
		}
		if (!e.m_sourcePath.empty() && !bUnreadable)
		{
			// The header sizes, zlib's avail_in and the crc32 length are 32 bits wide, so the
			// casts below rely on this limit.
			if (sourceBytes.size() > 0xFFFFFFFFull)
			{
				log.WriteFormated("warning: failed to add file: %s to zip archive\n", e.m_sourcePath.c_str());
				result = ZIP_ERROR_SOURCE;
				continue;
			}
			bDeflate = !IsStoredExtension(e.m_name);
			if (bDeflate && Compress(packed, sourceBytes.data(), static_cast<uint32_t>(sourceBytes.size()), -1) != 1)
			{
				// the entry keeps its first header: method 0, sizes 0, no data
				log.WriteFormated("warning: failed to add file: %s to zip archive\n", e.m_sourcePath.c_str());
				result = ZIP_ERROR_SOURCE;
				bUnreadable = true;
				bDeflate = false;
				// The header now says size 0, so bytes left here would be written behind it as
				// data it does not declare. The partial output in packed is ignored because
				// bDeflate is false.
				sourceBytes.clear();
			}
		}
		// Folders, entries without a source and unreadable ones skip this and keep the zeros of a
		// new header: method 0, no CRC, no sizes.
		if (!e.m_sourcePath.empty() && !bUnreadable)
		{
			const uint32_t crc = static_cast<uint32_t>(
				crc32(0L, reinterpret_cast<const Bytef*>(sourceBytes.data()), static_cast<uInt>(sourceBytes.size())));
			Set16(h + 8, bDeflate ? 8 : 0);
			// Date and time are filled in for deflated entries alone. A stored one, such as a
			// .png, has zeros, and so does data from memory.
			Set16(h + 10, bDeflate ? dosTime : 0);
			Set16(h + 12, bDeflate ? dosDate : 0);
			Set32(h + 14, crc);
			// The packed size comes first, then the original one. An empty text file has 2 and 0,
			// because an empty deflate stream still takes two bytes.
			Set32(h + 18, static_cast<uint32_t>(bDeflate ? packed.size() : sourceBytes.size()));
			Set32(h + 22, static_cast<uint32_t>(sourceBytes.size()));
		}
		const uint64_t pos = out.Tell();
		const uint64_t dataSize = bDeflate ? packed.size() : sourceBytes.size();
		// Checked before the entry's first byte is written, and it makes the 32-bit offset below
		// fit. Refuse destroys the entries this loop walks over, so the function has to return at
		// once.
		if (pos + 30 + e.m_name.size() + dataSize > kMaxZipSize)
			return Refuse(out, "its entries");
		e.m_localHeaderOffset = static_cast<uint32_t>(pos);
		out.Write(h, 30);
		out.Write(e.m_name.data(), e.m_name.size());
		if (bDeflate)
			out.Write(packed.data(), packed.size());
		else
			out.Write(sourceBytes.data(), sourceBytes.size());
		written.push_back(&e);
	}

	const uint64_t cdStart = out.Tell();
	uint64_t cdSize = 0;
	// A central record is 46 bytes plus the name: names of 5 and 7 bytes give 51 + 53 = 104.
	// Knowing the size beforehand allows a refusal before any of the directory is written.
	for (const ZipArchiveEntry* e : written)
		cdSize += 46 + e->m_name.size();
	// more entries than the end record's 16-bit counts hold: ZIP64 end records
	// before it carry the counts, and the end record's counts say 0xFFFF
	const bool bZip64 = written.size() >= 0xFFFF;
	if (cdStart + cdSize + (bZip64 ? kZip64EndSize : 0) + 22 > kMaxZipSize)
		return Refuse(out, "its central directory");
	for (ZipArchiveEntry* e : written)
	{
		// The central record repeats the local header's fields at other offsets, for example the
		// method from 8 at 10 and the name length from 26 at 28. Fields not set here stay zero.
		const uint8_t* h = e->m_localHeader;
		uint8_t c[46] = {};
		Set32(c, 0x02014B50);
		Set16(c + 10, ReadLE16(h + 8));
		Set16(c + 12, ReadLE16(h + 10));
		Set16(c + 14, ReadLE16(h + 12));
		Set32(c + 16, ReadLE32(h + 14));
		Set32(c + 20, ReadLE32(h + 18));
		Set32(c + 24, ReadLE32(h + 22));
		Set16(c + 28, ReadLE16(h + 26));
		Set32(c + 42, e->m_localHeaderOffset);
		out.Write(c, sizeof(c));
		out.Write(e->m_name.data(), e->m_name.size());
	}
	const uint64_t cdEnd = out.Tell();
	if (bZip64)
	{
		uint8_t z64[56] = {};
		Set32(z64, 0x06064B50);
		// The record's size leaves out the signature and this field itself, 12 bytes together: 56
		// - 12 = 44.
		Set64(z64 + 4, sizeof(z64) - 12);
		Set16(z64 + 12, 45); // version 4.5: ZIP64
		Set16(z64 + 14, 45);
		// The first count is for this disk, the second for the whole archive; they are equal in a
		// zip of one part.
		Set64(z64 + 24, written.size());
		Set64(z64 + 32, written.size());
		Set64(z64 + 40, cdEnd - cdStart);
		Set64(z64 + 48, cdStart);
		out.Write(z64, sizeof(z64));
		uint8_t locator[20] = {};
		Set32(locator, 0x07064B50);
		// The ZIP64 end record directly follows the central directory, so it starts at cdEnd.
		Set64(locator + 8, cdEnd);
		Set32(locator + 16, 1);
		out.Write(locator, sizeof(locator));
	}
	// 0xFFFF sends readers to the ZIP64 counts, so exactly 65535 entries need them as well, while
	// 65534 do not. Directory size and offset keep their real values, as the check above holds
	// them within 32 bits.
	const uint32_t shortCount = bZip64 ? 0xFFFF : static_cast<uint32_t>(written.size());
	uint8_t end[22] = {};
	Set32(end, 0x06054B50);
	Set16(end + 8, shortCount);
	Set16(end + 10, shortCount);
	Set32(end + 12, static_cast<uint32_t>(cdEnd - cdStart));
	Set32(end + 16, static_cast<uint32_t>(cdStart));
	out.Write(end, sizeof(end));
	if (!out.Close())
	{
		log.WriteFormated("warning: can not write zip file %s\n", m_filename.c_str());
		// A failed close replaces an earlier ZIP_ERROR_SOURCE, since no new zip is in place then.
		result = ZIP_ERROR_OPEN;
	}
	m_entries.clear();
	return result;
}
}
