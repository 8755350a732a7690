// The script handle of a zip writer.
#include "KelmScriptBindings/KelmZipWriter.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "io/archive/ZipWriter.h"

#include <string>

using KelmEngine::CZipWriter;

namespace KelmScripting
{
/** The one reference to the writer, shared by the copies of a handle. Letting
 * go of it (by close, or when the last copy is collected) writes the zip. */
struct KelmZipWriter::Shared
{
	explicit Shared(CZipWriter* writer) : m_writer(writer) {}
	~Shared() { Close(); }
	Shared(const Shared&) = delete;
	Shared& operator=(const Shared&) = delete;

	/** Writes the zip and lets the writer go; the writer's result. */
	int Close()
	{
		CZipWriter* writer = m_writer;
		if (writer == nullptr)
			return CZipWriter::ZIP_OK;
		m_writer = nullptr;
		// written here so that the script learns whether the zip landed; the
		// writer then holds nothing more to write when its last reference goes
		const int result = writer->SaveAndClose();
		writer->Release();
		return result;
	}
	CZipWriter* m_writer;
};

KelmZipWriter::KelmZipWriter(CZipWriter* writer)
{
	if (writer != nullptr)
	{
		writer->addref();
		m_shared = std::make_shared<Shared>(writer);
	}
}

CZipWriter* KelmZipWriter::Get() const
{
	return m_shared ? m_shared->m_writer : nullptr;
}

bool KelmZipWriter::IsValid() const
{
	return Get() != nullptr;
}

uint32_t KelmZipWriter::ZipAdd(const char* nameInZip, const char* fileName)
{
	CZipWriter* writer = Get();
	if (writer == nullptr || nameInZip == nullptr || fileName == nullptr)
		return Invalid;
	// the source is read like any file a script opens: the sandbox test applies
	if (!KelmIO::IsScriptPathAllowed(fileName))
		return Invalid;
	return writer->ZipAdd(nameInZip, fileName) == CZipWriter::ZIP_OK ? 0 : Invalid;
}

uint32_t KelmZipWriter::ZipAddData(const char* nameInZip, std::string_view data)
{
	CZipWriter* writer = Get();
	if (writer == nullptr || nameInZip == nullptr)
		return Invalid;
	return writer->ZipAddData(nameInZip, data.data(), data.size()) == CZipWriter::ZIP_OK ? 0 : Invalid;
}

uint32_t KelmZipWriter::ZipAddFolder(const char* nameInZip)
{
	CZipWriter* writer = Get();
	if (writer == nullptr || nameInZip == nullptr)
		return Invalid;
	return writer->ZipAddFolder(nameInZip) == CZipWriter::ZIP_OK ? 0 : Invalid;
}

uint32_t KelmZipWriter::AddDirectory(const char* nameInZip, const char* filePattern, int subLevel)
{
	CZipWriter* writer = Get();
	if (writer == nullptr || nameInZip == nullptr || filePattern == nullptr)
		return Invalid;
	// the folder searched is read like any file a script opens; each file found
	// is tested again when the zip is written (a link may lead elsewhere)
	if (!KelmIO::IsScriptPathAllowed(filePattern))
		return Invalid;
	return writer->AddDirectory(nameInZip, filePattern, subLevel) == CZipWriter::ZIP_OK ? 0 : Invalid;
}

uint32_t KelmZipWriter::close()
{
	if (Get() == nullptr)
		return Invalid;
	const int result = m_shared->Close();
	m_shared.reset();
	// a source that could not be read still leaves a zip; a zip that could not be
	// written (the older file of that name kept) is not reported as done
	return (result == CZipWriter::ZIP_OK || result == CZipWriter::ZIP_ERROR_SOURCE) ? 0 : Invalid;
}
} // namespace KelmScripting
