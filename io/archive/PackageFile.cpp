// The engine's package format (".pkg"), read and written by CZipArchive:
// a header with the tag, the version and a title, an entry table (version 2:
// one name block and precomputed hashes in hash order), then the entry data.

#include "io/archive/ZipArchive.h"

#include "io/KelmFileUtils.h"
#include "io/ReadFile.h"
#include "io/archive/ArchiveOutput.h"
#include "io/archive/ZipWriter.h"
#include "util/ByteReaders.h"
#include "util/Logger.h"
#include "util/mutex.h"

#include <cstring>
#include <mutex>

namespace KelmEngine
{
namespace
{
// In bytes: a name block of this size or more is compressed by GeneratePkg, a smaller one is
// written plain.
constexpr uint32_t kPkgNameBlockCompressThreshold = 102400;
constexpr uint32_t kPkgTitleLength = 36;


// Low byte first, as ReadLE16 expects: 0x1234 goes out as 34 12.
void Put16(std::string& out, uint16_t v)
{
	out.push_back(static_cast<char>(v & 0xFF));
	out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v)
{
	for (int k = 0; k < 4; ++k)
		out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
}

// The lock covers the stream as well as the tables. A failed read empties the entry table, so no
// half-read list stays behind.
bool CZipArchive::OpenPkgFile(const std::string& path)
{
	std::lock_guard<mutex> guard(*m_mutex);
	if (!OpenStream(path))
		return false;
	const bool bResult = _ReadEntries_pkg();
	if (bResult)
		CLogger::GetSingleton().WriteFormated("Archive: %s is opened and read %d entries\n", path.c_str(), GetFileCount());
	else
		ResetEntries(0);
	return bResult;
}

// Checks the tag and picks the table reader by version. Both readers continue from the stream
// position left here, at offset 8.
bool CZipArchive::_ReadEntries_pkg()
{
	char tag[4];
	if (!SeekTo(0) || !ReadBytes(tag, 4) || std::memcmp(tag, ".pkg", 4) != 0)
		return false;
	uint8_t v[4];
	if (!ReadBytes(v, 4))
		return false;
	const uint32_t version = ReadLE32(v);
	if (version == 1 || version == 2)
	{
		const bool bOk = version == 2 ? ReadEntries_pkg2() : ReadEntries_pkg();
		if (!bOk)
			CLogger::GetSingleton().WriteFormated("warning: can not read package %s, perhaps file is corrupted\n", m_pFile->getFileName());
		return bOk;
	}
	CLogger::GetSingleton().WriteFormated("KelmEngine PKG archiver file header is incorrect.\r\n");
	return false;
}

bool CZipArchive::ReadEntries_pkg()
{
	auto& log = CLogger::GetSingleton();
	const uint64_t fileSize = StreamSize();
	uint8_t b[16];
	// The first read skips the 16 bytes that GeneratePkg fills with zeros; the second fetches the
	// title length at offset 24.
	if (!ReadBytes(b, 16) || !ReadBytes(b, 4))
		return false;
	const uint64_t titleLen = ReadLE32(b);
	// With a 36-byte title the entry count lies at offset 64 and the table starts at 68.
	const uint64_t tableStart = 28 + titleLen + 4;
	if (!SeekTo(28 + titleLen) || !ReadBytes(b, 4))
		return false;
	const uint32_t count = ReadLE32(b);
	// Every entry takes at least 16 table bytes.
	if (tableStart + static_cast<uint64_t>(count) * 16 > fileSize)
	{
		log.WriteFormated("warning: package entry table is longer than the file\n");
		return false;
	}
	ResetEntries(count);
	if (count == 0)
	{
		m_bDirty = false;
		return true;
	}

	// The table ends where the first entry's data begins: that gives room for the names.
	uint8_t h[2];
	if (!ReadBytes(h, 2))
		return false;
	const uint16_t firstLen = ReadLE16(h);
	std::string firstName(firstLen, '\0');
	uint8_t rest[14];
	if (!ReadBytes(firstName.data(), firstLen) || !ReadBytes(rest, 14))
		return false;
	// Offsets are stored with an amount added that depends on the name, so it is taken off before
	// use. The comparison below comes first because the unsigned subtraction would wrap.
	const uint32_t firstAdj = PkgOffsetAdjustment(firstName.data(), firstLen);
	const uint32_t firstStored = ReadLE32(rest + 10);
	if (firstStored < firstAdj)
		return false;
	const uint64_t firstData = firstStored - firstAdj;
	if (firstData > fileSize || firstData < tableStart + static_cast<uint64_t>(count) * 16)
	{
		log.WriteFormated("warning: package entry table is damaged\n");
		return false;
	}
	// Takes the fixed 16 bytes per entry off the table size and adds one NUL per name. Two names
	// of 5 and 7 bytes make a 44-byte table: 44 - 32 + 2 = 14, which is 6 + 8.
	m_nameBlockSize = static_cast<uint32_t>(firstData - tableStart - static_cast<uint64_t>(count) * 16 + count);
	m_nameBlock.reset(new char[m_nameBlockSize + 1]);
	// The first entry was read only to size the name block; the loop starts again from it.
	if (!SeekTo(tableStart))
		return false;

	uint32_t used = 0;
	for (uint32_t i = 0; i < count; ++i)
	{
		if (!ReadBytes(h, 2))
			return false;
		SZipFileEntry e;
		e.nameLength = ReadLE16(h);
		if (static_cast<uint64_t>(used) + e.nameLength + 1 > m_nameBlockSize)
		{
			log.WriteFormated("warning: package entry names do not fit their table\n");
			return false;
		}
		char* name = m_nameBlock.get() + used;
		if (!ReadBytes(name, e.nameLength) || !ReadBytes(rest, 14))
			return false;
		name[e.nameLength] = '\0';
		used += e.nameLength + 1u;
		e.name = e.storedName = name;
		// A version 1 table holds no hashes, so they are computed by the rule that findFileImp
		// uses for lookups.
		e.hash = m_bIgnoreCase ? ArchiveNameHashLowerCase(name) : ArchiveNameHash(name);
		e.compressionMethod = ReadLE16(rest);
		e.compressedSize = ReadLE32(rest + 2);
		e.uncompressedSize = ReadLE32(rest + 6);
		const uint32_t stored = ReadLE32(rest + 10);
		const uint32_t adj = PkgOffsetAdjustment(name, e.nameLength);
		if (stored < adj || static_cast<uint64_t>(stored - adj) + e.compressedSize > fileSize)
		{
			log.WriteFormated("warning: package entry %s lies outside the archive\n", name);
			return false;
		}
		e.dataOffset = stored - adj;
		// An entry with a refused name is left out and reading goes on, so m_entries may end up
		// shorter than count.
		AddCheckedEntry(e);
	}
	// Pointers are taken once m_entries is complete, as growth of the vector would leave them
	// dangling.
	for (auto& e : m_entries)
		m_FileList.push_back(&e);
	// Version 1 entries come in any order; this makes ReBuild sort them by hash before the first
	// lookup.
	m_bDirty = true;
	return true;
}

bool CZipArchive::ReadEntries_pkg2()
{
	auto& log = CLogger::GetSingleton();
	const uint64_t fileSize = StreamSize();
	uint8_t b[16];
	if (!ReadBytes(b, 16) || !ReadBytes(b, 4))
		return false;
	const uint64_t titleLen = ReadLE32(b);
	if (!SeekTo(28 + titleLen) || !ReadBytes(b, 13))
		return false;
	// The package's own setting replaces the one given to the constructor, because its stored
	// hashes were made with it.
	m_bIgnoreCase = b[0] != 0;
	const uint32_t count = ReadLE32(b + 1);
	const uint32_t blockSize = ReadLE32(b + 5);
	const uint32_t packedSize = ReadLE32(b + 9);
	// With a 36-byte title the name block starts at offset 77. A packed size of 0 means that the
	// block is stored plain.
	const uint64_t blockStart = 28 + titleLen + 13;
	const uint64_t blockBytes = packedSize ? packedSize : blockSize;
	// Each entry needs 24 table bytes and at least one name byte (its NUL);
	// a name is at most 65,535 bytes long.
	if (blockStart + blockBytes + static_cast<uint64_t>(count) * 24 > fileSize || blockSize < count ||
		static_cast<uint64_t>(blockSize) > static_cast<uint64_t>(count) * 65536 || blockSize > GetMaxEntrySize() ||
		(packedSize && static_cast<uint64_t>(blockSize) > static_cast<uint64_t>(packedSize) * 1032 + 64))
	{
		log.WriteFormated("warning: package entry table is damaged\n");
		return false;
	}
	ResetEntries(count);
	m_nameBlockSize = blockSize;
	m_nameBlock.reset(new char[blockSize + 1]);
	m_nameBlock[blockSize] = '\0';
	if (packedSize)
	{
		std::unique_ptr<char[]> packed(new char[packedSize]);
		if (!ReadBytes(packed.get(), packedSize))
			return false;
		if (!Decompress(packed.get(), packedSize, m_nameBlock.get(), blockSize))
		{
			log.WriteFormated("warning: unable to Decompress name block \n");
			return false;
		}
	}
	else if (!ReadBytes(m_nameBlock.get(), blockSize))
		return false;

	uint8_t t[24];
	for (uint32_t i = 0; i < count; ++i)
	{
		if (!ReadBytes(t, sizeof(t)))
			return false;
		SZipFileEntry e;
		e.nameLength = ReadLE16(t);
		const uint32_t nameOffset = ReadLE32(t + 2);
		// The name must lie inside the block and end with its NUL there.
		if (static_cast<uint64_t>(nameOffset) + e.nameLength >= blockSize || m_nameBlock[nameOffset + e.nameLength] != '\0')
		{
			log.WriteFormated("warning: package name table is damaged\n");
			return false;
		}
		e.name = e.storedName = m_nameBlock.get() + nameOffset;
		e.hash = ReadLE32(t + 6);
		e.compressionMethod = ReadLE16(t + 10);
		e.compressedSize = ReadLE32(t + 12);
		e.uncompressedSize = ReadLE32(t + 16);
		const uint32_t stored = ReadLE32(t + 20);
		const uint32_t adj = PkgOffsetAdjustment(e.name, e.nameLength);
		if (stored < adj || static_cast<uint64_t>(stored - adj) + e.compressedSize > fileSize)
		{
			log.WriteFormated("warning: package entry %s lies outside the archive\n", e.name);
			return false;
		}
		e.dataOffset = stored - adj;
		AddCheckedEntry(e);
	}
	for (auto& e : m_entries)
		m_FileList.push_back(&e);
	// The table is already in hash order, which SearchHash needs for its binary search, so no sort
	// is asked for.
	m_bDirty = false;
	return true;
}

bool CZipArchive::GeneratePkgFile(const char* outputPath) { return GeneratePkg(outputPath, 1); }
bool CZipArchive::GeneratePkgFile2(const char* outputPath) { return GeneratePkg(outputPath, 2); }

// Writes the current entries as a package of version 1 or 2. Entry data is copied as stored,
// without inflating it, so the method and both sizes carry over unchanged.
bool CZipArchive::GeneratePkg(const char* outputPath, int version)
{
	auto& log = CLogger::GetSingleton();
	if (!outputPath)
		return false;
	std::lock_guard<mutex> guard(*m_mutex);
	// Puts the entries in hash order, which a version 2 reader relies on. ReBuild locks m_mutex
	// again while it is held here, so that mutex has to be re-entrant.
	if (m_bDirty)
		ReBuild();
	// Without a stream there is no data to copy, so only an empty package can be written.
	if (!m_pFile && !m_FileList.empty())
		return false;

	// The header and table are built in memory, then the entry data is
	// copied from the archive; nothing reaches the disk unless all of it
	// could be read.
	std::string head;
	head.append(".pkg", 4);
	Put32(head, static_cast<uint32_t>(version));
	for (int k = 0; k < 4; ++k)
		Put32(head, 0);
	Put32(head, kPkgTitleLength);
	head.append(PkgTitle(), kPkgTitleLength);

	const uint32_t count = static_cast<uint32_t>(m_FileList.size());
	uint64_t dataOffset = 0;
	if (version == 1)
	{
		Put32(head, count);
		uint64_t tableSize = 0;
		for (const SZipFileEntry* e : m_FileList)
			tableSize += 16 + e->nameLength;
		// Data follows the table directly, in the order of m_FileList. The copy loop at the end
		// has to walk the same list, or the offsets would point at other entries.
		dataOffset = head.size() + tableSize;
		for (const SZipFileEntry* e : m_FileList)
		{
			// The stored offset is 32 bits wide and includes the adjustment, so the limit applies
			// to the sum.
			if (dataOffset + PkgOffsetAdjustment(e->name, e->nameLength) > 0xFFFFFFFFull)
			{
				log.WriteFormated("warning: package %s would exceed 4 GB\n", outputPath);
				return false;
			}
			Put16(head, e->nameLength);
			head.append(e->name, e->nameLength);
			Put16(head, e->compressionMethod);
			Put32(head, e->compressedSize);
			Put32(head, e->uncompressedSize);
			Put32(head, static_cast<uint32_t>(dataOffset + PkgOffsetAdjustment(e->name, e->nameLength)));
			dataOffset += e->compressedSize;
		}
	}
	else
	{
		head.push_back(m_bIgnoreCase ? 1 : 0);
		Put32(head, count);
		std::string block;
		for (const SZipFileEntry* e : m_FileList)
		{
			// Writes name and not storedName, so a folder removed by SetBaseDirectory is missing
			// from the new package too, and the hash written below fits the shortened name.
			block.append(e->name, e->nameLength);
			block.push_back('\0');
		}
		Put32(head, static_cast<uint32_t>(block.size()));
		if (block.size() < kPkgNameBlockCompressThreshold)
		{
			// Zero as the packed size tells the reader to take the block as it is.
			Put32(head, 0);
			head += block;
		}
		else
		{
			std::string packed;
			if (CZipWriter::Compress(packed, block.data(), static_cast<uint32_t>(block.size()), -1) != 1)
				return false;
			Put32(head, static_cast<uint32_t>(packed.size()));
			head += packed;
		}
		// One entry takes 2 + 4 + 4 + 2 + 4 + 4 + 4 = 24 bytes.
		dataOffset = head.size() + static_cast<uint64_t>(count) * 24;
		uint32_t nameOffset = 0;
		for (const SZipFileEntry* e : m_FileList)
		{
			if (dataOffset + PkgOffsetAdjustment(e->name, e->nameLength) > 0xFFFFFFFFull)
			{
				log.WriteFormated("warning: package %s would exceed 4 GB\n", outputPath);
				return false;
			}
			Put16(head, e->nameLength);
			Put32(head, nameOffset);
			Put32(head, e->hash);
			Put16(head, e->compressionMethod);
			Put32(head, e->compressedSize);
			Put32(head, e->uncompressedSize);
			Put32(head, static_cast<uint32_t>(dataOffset + PkgOffsetAdjustment(e->name, e->nameLength)));
			// Counts the NUL as well: after a 3-byte name at offset 0 the next name starts at 4.
			nameOffset += e->nameLength + 1u;
			dataOffset += e->compressedSize;
		}
	}

	CArchiveOutputFile out;
	if (!out.Create(outputPath))
	{
		log.WriteFormated("warning: can not create package file %s\n", outputPath);
		return false;
	}
	bool bOk = out.Write(head.data(), head.size());
	std::string bytes;
	for (const SZipFileEntry* e : m_FileList)
	{
		if (!bOk)
			break;
		// An empty entry passes through here too, since ReadBytes accepts a length of zero.
		bytes.resize(e->compressedSize);
		if (!SeekTo(e->dataOffset) || !ReadBytes(bytes.data(), e->compressedSize))
		{
			log.WriteFormated("warning: can not read entry %s while writing package %s\n", e->name, outputPath);
			out.Discard();
			return false;
		}
		bOk = out.Write(bytes.data(), bytes.size());
	}
	// a write that failed is reported, and the old package kept, here
	return out.Close();
}
}
