#pragma once
// Zip and package archive reader (and package writer). Every byte read from an
// archive is treated as untrusted: offsets and sizes are checked against the
// archive's size before anything is allocated or read.

#include "io/archive/Archive.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
class IReadFile;
class mutex;

/// One file inside an archive. All entries of an archive live in one array;
/// their names live in one name store.
struct SZipFileEntry
{
	uint16_t nameLength = 0;        ///< bytes of `name`
	const char* name = nullptr;     ///< NUL-terminated; may point past a removed base directory
	uint32_t hash = 0;              ///< name hash (lower-case form when the archive ignores case)
	uint32_t dataOffset = 0;        ///< where the stored bytes begin in the archive file
	uint16_t compressionMethod = 0; ///< 0 stored, 8 deflated
	uint32_t compressedSize = 0;    ///< size as stored
	uint32_t uncompressedSize = 0;
	uint32_t lastWriteTime = 0;     ///< DOS time in the low 16 bits, DOS date in the high 16 bits
	const char* storedName = nullptr; ///< the name exactly as the archive stores it
	uint32_t crc32 = 0;             ///< CRC-32 of the uncompressed bytes (zip entries)
	bool hasCrc = false;            ///< package entries carry no CRC-32
};

/// The archive over zip files and the engine's package files, read from a disk
/// file, an embedded resource or a memory block. Entries are kept in one table
/// sorted by name hash, so a lookup is one binary search.
class CZipArchive : public CArchive
{
public:
	CZipArchive();
	explicit CZipArchive(bool bIgnoreCase);
	~CZipArchive() override;
	CZipArchive(const CZipArchive&) = delete;
	CZipArchive& operator=(const CZipArchive&) = delete;

	const char* GetAttributeClassName() override;
	int InstallFields(CAttributeClass* pClass, bool bOverride) override;
	int GetArchiveType() override { return 2; }

	bool Open(const std::string& archivePath, int nArchiveNum) override;
	void Close() override;

	bool OpenZipFile(const std::string& path);
	bool OpenPkgFile(const std::string& path);
	bool OpenStream(const std::string& path);
	/// Reads a zip held in memory; with bDeleteBuffer the archive frees it (delete[]).
	bool OpenMemFile(void* buffer, uint32_t nSize, bool bDeleteBuffer);

	bool ReadEntries();
	/// Scans backwards for `signature` in the bytes before endPos - minBlockSize
	/// (at most maxVariableData of them); returns the position after the
	/// signature (the stream is left there) or -1.
	int64_t LocateBlockWithSignature(uint32_t signature, int64_t endPos, int minBlockSize, int maxVariableData);
	void ReBuild();
	int GetFileCount() const { return static_cast<int>(m_FileList.size()); }
	/// The entry at a position of the (sorted) table, or null.
	const SZipFileEntry* GetEntry(int index);

	bool DoesFileExist(const std::string& filename) override;
	int findFile(ArchiveFileFindItem* item);
	int findFileImp(ArchiveFileFindItem* item, const char* filename, bool bRecomputeHash);

	bool OpenFile(const char* filename, FileHandle& handle) override;
	bool OpenFile(ArchiveFileFindItem* item, FileHandle& handle) override;
	bool CloseFile(FileHandle& handle) override;
	uint32_t GetFileSize(FileHandle& handle) override;
	std::string GetNameInArchive(FileHandle& handle) override;
	std::string GetOriginalNameInArchive(FileHandle& handle) override;
	bool ReadFile(FileHandle& handle, void* dest, uint32_t destSize, uint32_t& bytesRead, uint32_t& lastWriteTime) override;
	bool ReadFileRaw(FileHandle& handle, void*& buffer, uint32_t& storedSize, uint32_t& uncompressedSize) override;

	void SetRootDirectory(const std::string& path) override;
	const std::string& GetRootDirectory() const { return m_sRootPath; }
	void SetBaseDirectory(const char* baseDir) override;

	void AddAlias(const std::string& alias, const std::string& storedName);
	void AddAliasFrom(const char* alias);
	void AddAliasTo(const char* storedName);
	const std::string* GetAlias(const std::string& alias) const;

	void FindFiles(CSearchResult& result, const std::string& rootPath, const std::string& pattern, int nSubLevel) override;
	bool IsIgnoreCase() override { return m_bIgnoreCase; }

	/// Writes the entries as a package file of version 1 / version 2.
	bool GeneratePkgFile(const char* outputPath);
	bool GeneratePkgFile2(const char* outputPath);

	/// One raw inflate of the whole source; true only when it produced exactly
	/// destSize bytes and reached the end of the deflate stream.
	static bool Decompress(const void* src, uint32_t srcSize, void* dest, uint32_t destSize);

	/// The most bytes one entry (or a package name block) may inflate to.
	static void SetMaxEntrySize(uint32_t nBytes);
	static uint32_t GetMaxEntrySize();

	/// The package data-offset adjustment for a name of nameLength bytes.
	static uint32_t PkgOffsetAdjustment(const char* name, uint32_t nameLength);
	/// The 36-character title written into package headers.
	static const char* PkgTitle();

	// Accessors of the reflected fields.
	static int SetBaseDirectory_s(IAttributeFields* cls, const char* p1);
	static int SetRootDirectory_s(IAttributeFields* cls, const char* p1);
	static int GetRootDirectory_s(IAttributeFields* cls, const char** p1);
	static int GeneratePkgFileV1_s(IAttributeFields* cls, const char* p1);
	static int GeneratePkgFileV2_s(IAttributeFields* cls, const char* p1);
	static int GetFileCount_s(IAttributeFields* cls, int* p1);
	static int IsIgnoreCase_s(IAttributeFields* cls, bool* p1);
	static int AddAliasFrom_s(IAttributeFields* cls, const char* p1);
	static int AddAliasTo_s(IAttributeFields* cls, const char* p1);

	bool _ReadEntries_pkg();
	bool ReadEntries_pkg();
	bool ReadEntries_pkg2();

private:
	bool ReadBytes(void* dest, uint32_t n);
	bool SeekTo(uint64_t pos);
	uint32_t StreamSize();
	void ResetEntries(uint32_t count);
	bool AddCheckedEntry(SZipFileEntry& entry);
	bool GeneratePkg(const char* outputPath, int version);
	int SearchHash(uint32_t hash, const char* name);
	bool ReadEntryData(const SZipFileEntry& e, void* dest, uint32_t destSize, uint32_t& bytesRead);

	IReadFile* m_pFile = nullptr;
	std::vector<SZipFileEntry*> m_FileList;
	bool m_bDirty = false;
	std::vector<SZipFileEntry> m_entries;
	std::unique_ptr<char[]> m_nameBlock;
	uint32_t m_nameBlockSize = 0;
	std::map<std::string, std::string> m_aliases;
	bool m_bIgnoreCase = true;
	bool m_bRelativePath = false;
	std::string m_sRootPath;
	std::unique_ptr<mutex> m_mutex;
};

/// True for at least 22 bytes that begin with ".pkg" or end with a comment-less zip end record.
bool IsZipData(const char* src, size_t size);
/// The bytes when they begin with a zip local header (the first name into pName), else null.
const char* GetFirstFileInfo(const char* src, size_t size, std::string* pName);
/// The first entry of an archive held in memory, inflated into `out`.
bool GetFirstFileData(const char* src, size_t size, std::string& out);
}

/// Lower-cases the name and turns every '\\' into '/'.
void MakeValidFileName(std::string& filename);
