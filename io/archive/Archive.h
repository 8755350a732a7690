#pragma once
// The archive interface: what the file manager asks of a mounted archive
// (zip or package file), plus the name hash and the DOS time helpers that the
// file layer shares with the archive code.

#include "core/IAttributeFields.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace KelmEngine
{
class CSearchResult;
struct FileHandle;

/// 32-bit FNV-1a over a NUL-terminated name. Each byte is widened as a signed
/// char before the XOR (package files store these hashes, so this is part of
/// their format).
uint32_t ArchiveNameHash(const char* name);
/// Same hash with 'A'..'Z' folded to lower case first; no other byte changes.
uint32_t ArchiveNameHashLowerCase(const char* name);

/// The request that the file manager hands to an archive's OpenFile: the name
/// and, optionally, its precomputed hashes (null when not computed).
struct ArchiveFileFindItem
{
	const char* m_pFileName = nullptr;
	const uint32_t* m_pHashValue = nullptr;          ///< hash of the unchanged name
	const uint32_t* m_pLowerCaseHashValue = nullptr; ///< hash of the lower-cased name

	ArchiveFileFindItem() = default;
	explicit ArchiveFileFindItem(const char* name, const uint32_t* hash = nullptr, const uint32_t* lowerCaseHash = nullptr)
		: m_pFileName(name), m_pHashValue(hash), m_pLowerCaseHashValue(lowerCaseHash) {}
};

/// An archive: a file holding other files under names. The base keeps the
/// archive's name, opened flag and mount number; CZipArchive implements it.
/// The file manager owns mounted archives and deletes them directly.
class CArchive : public IAttributeFields
{
public:
	CArchive();
	~CArchive() override;

	const std::string& GetArchiveName() const { return m_filename; }
	bool IsOpened() const { return m_bOpened; }
	int GetArchiveNumber() const { return m_nArchiveNumber; }

	const std::string& GetIdentifier() override;
	const char* GetAttributeClassName() override;

	/// 0 for the base, 2 for zip/package archives.
	virtual int GetArchiveType();
	/// Whether `name` denotes this archive: same length, same characters except
	/// the extension; a separator in the archive's name accepts any character.
	virtual bool IsArchive(const std::string& name);
	virtual bool Open(const std::string& archivePath, int nArchiveNum);
	virtual void Close();

	virtual bool DoesFileExist(const std::string& filename) = 0;
	virtual bool OpenFile(const char* filename, FileHandle& handle) = 0;
	virtual bool OpenFile(ArchiveFileFindItem* item, FileHandle& handle) = 0;
	virtual uint32_t GetFileSize(FileHandle& handle) = 0;
	virtual std::string GetNameInArchive(FileHandle& handle) = 0;
	virtual std::string GetOriginalNameInArchive(FileHandle& handle) = 0;
	/// Reads the whole entry (inflated) into dest. bytesRead receives the size
	/// read, lastWriteTime the DOS time (low 16 bits) and date (high 16 bits).
	/// Returns false (with a log line) when the entry cannot be read whole.
	virtual bool ReadFile(FileHandle& handle, void* dest, uint32_t destSize, uint32_t& bytesRead, uint32_t& lastWriteTime) = 0;
	/// Hands out the entry's bytes as stored (caller frees with delete[]).
	/// uncompressedSize is 0 for a stored entry.
	virtual bool ReadFileRaw(FileHandle& handle, void*& buffer, uint32_t& storedSize, uint32_t& uncompressedSize);
	virtual bool CloseFile(FileHandle& handle) = 0;

	virtual void SetRootDirectory(const std::string& path);
	virtual void SetBaseDirectory(const char* baseDir);
	virtual void FindFiles(CSearchResult& result, const std::string& rootPath, const std::string& pattern, int nSubLevel);
	virtual bool IsIgnoreCase();

protected:
	std::string m_filename;
	bool m_bOpened = false;
	int m_nArchiveNumber = 0;
};

/// DOS date/time helpers (zip headers): date = (year-1980)<<9 | month<<5 | day,
/// time = hour<<11 | minute<<5 | second/2. Conversions use local time.
void dosdatetime2filetime(uint16_t dosDate, uint16_t dosTime, time_t* pTime);
void standardtime2osfiletime(time_t standardTime, time_t* pOut);
void filetime2dosdatetime(const time_t* pTime, uint16_t* pDosDate, uint16_t* pDosTime);
/// The last write time of an existing file or folder in DOS form; leaves the
/// outputs unchanged when the path does not exist. Returns whether it wrote them.
bool GetFileTime(const char* path, uint16_t* pDosDate, uint16_t* pDosTime);
}
