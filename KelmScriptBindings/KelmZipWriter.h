#pragma once
// Script handle of a zip writer (KelmIO.KelmZipWriter). Entries are queued and
// the zip file is written when the writer is closed. Copies of a handle share
// one reference to the writer: `close` on any of them writes the zip and
// empties them all (it answers 4294967295 when the zip could not be written),
// and a writer that scripts never close is closed (and written) when its last
// handle is collected.

#include <cstdint>
#include <memory>
#include <string_view>

namespace KelmEngine
{
class CZipWriter;
}

namespace KelmScripting
{
class KelmZipWriter
{
public:
	static constexpr uint32_t Invalid = 4294967295u;

	KelmZipWriter() = default;
	/** Takes the writer's one reference (a writer made by CZipWriter::CreateZip). */
	explicit KelmZipWriter(KelmEngine::CZipWriter* writer);

	bool IsValid() const;
	uint32_t ZipAdd(const char* nameInZip, const char* fileName);
	uint32_t ZipAddData(const char* nameInZip, std::string_view data);
	uint32_t ZipAddFolder(const char* nameInZip);
	uint32_t AddDirectory(const char* nameInZip, const char* filePattern, int subLevel);
	uint32_t close();

private:
	struct Shared;
	KelmEngine::CZipWriter* Get() const;
	std::shared_ptr<Shared> m_shared;
};
} // namespace KelmScripting
