#pragma once
// Writes a zip file in one pass when it is closed: entries from disk files,
// from byte blocks held in memory and folder entries, each stored or deflated.

#include "core/IAttributeFields.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
class CArchiveOutputFile;
class CKelmFile;

/// One pending entry of a zip writer.
struct ZipArchiveEntry
{
	uint8_t m_localHeader[30] = {};  ///< the local header image as written
	uint32_t m_localHeaderOffset = 0;
	std::string m_name;              ///< name inside the zip
	std::string m_sourcePath;        ///< disk file to read; the entry name for in-memory data; empty for folders
	std::unique_ptr<std::string> m_pData; ///< in-memory bytes, or null
};

/// A zip file under construction. Entries accumulate in memory (disk files are
/// only named) until SaveAndClose writes the zip.
class CZipWriter : public IAttributeFields
{
public:
	ATTRIBUTE_SUPPORT_CREATE_FACTORY(CZipWriter);

	/// Result codes of SaveAndClose, and ZIP_ERROR_NAME of the adding functions: an
	/// entry name that would land outside the folder the zip is extracted to (an
	/// absolute name, a drive, a ".." part or a NUL byte) is refused, not stored.
	enum { ZIP_OK = 0, ZIP_ERROR_OPEN = -1, ZIP_ERROR_SOURCE = -2, ZIP_ERROR_TOO_LARGE = -3, ZIP_ERROR_NAME = -4 };

	CZipWriter();
	~CZipWriter() override;
	CZipWriter(const CZipWriter&) = delete;
	CZipWriter& operator=(const CZipWriter&) = delete;

	static CZipWriter* CreateZip(const char* filename, const char* password);
	void InitNewZip(const char* filename, const char* password);
	const char* GetAttributeClassName() override;
	bool IsValid() const { return true; }

	/// The adding functions return ZIP_OK, or ZIP_ERROR_NAME (logged) for a name
	/// refused as above.
	/// Adds an entry whose data is read from the disk file when the zip is
	/// written; a null path adds an entry without data.
	int ZipAdd(const char* destFilename, const char* filename);
	/// Adds an entry whose data is the file object's bytes; takes ownership of the file.
	int ZipAdd(const char* destFilename, CKelmFile* pFile);
	/// Adds an entry with the given bytes (copied).
	int ZipAddData(const char* destFilename, const char* data, size_t size);
	/// Adds an entry without data; give the name's trailing '/'.
	int ZipAddFolder(const char* destFilename);
	/// Adds the folder `dstzn` and the disk files matching `filepattern` below it, nSubLevel deep.
	int AddDirectory(const char* dstzn, const char* filepattern, int nSubLevel);
	void removeAllEntries();

	/// Writes the zip and drops the entries. ZIP_OK, ZIP_ERROR_OPEN when the
	/// zip cannot be written (an older file of that name then stays as it was),
	/// ZIP_ERROR_SOURCE when a source could not be read (such an entry is written
	/// without data; one outside the allowed folders is left out), ZIP_ERROR_TOO_LARGE
	/// when the zip would pass 4 GB (nothing is written then). More than 65,534
	/// entries are counted in ZIP64 end records.
	int SaveAndClose();
	int close() { return SaveAndClose(); }

	/// Raw deflate (no zlib header) of the source appended to `out` (which
	/// must be empty); 1 on success, -1 on failure.
	static int Compress(std::string& out, const char* src, uint32_t srcSize, int level);

	size_t GetEntryCount() const { return m_entries.size(); }
	const std::string& GetZipFileName() const { return m_filename; }

private:
	/// Logs why the zip is not written, removes what was written and drops the entries.
	int Refuse(CArchiveOutputFile& out, const char* what);

	std::vector<std::unique_ptr<ZipArchiveEntry>> m_entries;
	std::string m_filename;
	std::string m_password;
	bool m_bPending = false; ///< named by InitNewZip and not written since
};
}
