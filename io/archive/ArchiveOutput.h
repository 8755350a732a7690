#pragma once
// A file written by the archive writers, the one way the engine writes files
// (CReplacingFile): relative names land under the writable folder, missing
// folders are made, the bytes go beside the target and replace it only when
// Close finds every one of them on the disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace KelmEngine
{
class CReplacingFile;

class CArchiveOutputFile
{
public:
	CArchiveOutputFile();
	/// A file neither closed nor discarded is discarded.
	~CArchiveOutputFile();
	CArchiveOutputFile(const CArchiveOutputFile&) = delete;
	CArchiveOutputFile& operator=(const CArchiveOutputFile&) = delete;

	/// Starts the file beside its target, making missing folders first.
	bool Create(const std::string& path);
	/// False once any write came up short.
	bool Write(const void* data, size_t size);
	/// Bytes written so far.
	uint64_t Tell() const { return m_pos; }
	/// Moves the file over its target; false (the target as it was, the error
	/// logged) when anything failed to reach the disk.
	bool Close();
	/// Drops what was written; the target stays as it was.
	void Discard();

private:
	std::unique_ptr<CReplacingFile> m_file;
	uint64_t m_pos = 0;
};
}
