/*
 * Forwards archive writes to a CReplacingFile that it holds from Create until Close or Discard;
 * with none held, Write and Close return false.
 */
#include "io/archive/ArchiveOutput.h"

#include "io/ReplacingFile.h"

namespace KelmEngine
{
CArchiveOutputFile::CArchiveOutputFile() = default;
CArchiveOutputFile::~CArchiveOutputFile() { Discard(); }

bool CArchiveOutputFile::Create(const std::string& path)
{
	Discard();
	m_pos = 0;
	if (path.empty())
		return false;
	m_file = std::make_unique<CReplacingFile>();
	if (!m_file->Open(path, true))
	{
		m_file.reset();
		return false;
	}
	return true;
}

bool CArchiveOutputFile::Write(const void* data, size_t size)
{
	if (!m_file || !m_file->Write(data, size))
		return false;
	m_pos += size;
	return true;
}

bool CArchiveOutputFile::Close()
{
	if (!m_file)
		return false;
	const bool bLanded = m_file->Commit();
	// Let go whether or not the commit worked, so a second Close returns false.
	m_file.reset();
	return bLanded;
}

void CArchiveOutputFile::Discard()
{
	if (m_file)
	{
		m_file->Discard();
		m_file.reset();
	}
}
}
