#pragma once
// A file written by the archive writers, through the engine's file object (so
// relative names land under the writable folder): created with missing
// folders, written in order, closed; a failed write can be discarded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace KelmEngine
{
class CKelmFile;

class CArchiveOutputFile
{
public:
	CArchiveOutputFile();
	~CArchiveOutputFile();
	CArchiveOutputFile(const CArchiveOutputFile&) = delete;
	CArchiveOutputFile& operator=(const CArchiveOutputFile&) = delete;

	/// Creates (or cuts to empty) the file, making missing folders first.
	bool Create(const std::string& path);
	/// False once any write came up short.
	bool Write(const void* data, size_t size);
	/// Bytes written so far.
	uint64_t Tell() const { return m_pos; }
	/// Closes; false when anything failed to reach the file.
	bool Close();
	/// Closes and removes the file.
	void Discard();

private:
	std::unique_ptr<CKelmFile> m_file;
	std::string m_path;
	uint64_t m_pos = 0;
	bool m_bFailed = false;
};
}
