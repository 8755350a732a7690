#include "io/archive/ArchiveOutput.h"

#include "io/KelmFile.h"
#include "io/KelmFileUtils.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <climits>

namespace KelmEngine
{
CArchiveOutputFile::CArchiveOutputFile() = default;
CArchiveOutputFile::~CArchiveOutputFile() { Close(); }

bool CArchiveOutputFile::Create(const std::string& path)
{
	Close();
	m_path = path;
	m_pos = 0;
	m_bFailed = false;
	if (path.empty())
		return false;
	m_file = std::make_unique<CKelmFile>();
	if (!m_file->CreateNewFile(path.c_str(), true))
	{
		m_file.reset();
		return false;
	}
	return true;
}

bool CArchiveOutputFile::Write(const void* data, size_t size)
{
	if (!m_file || m_bFailed)
		return false;
	const char* p = static_cast<const char*>(data);
	while (size > 0)
	{
		const int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX / 2));
		const int written = m_file->write(p, chunk);
		if (written != chunk)
		{
			m_bFailed = true;
			return false;
		}
		p += chunk;
		size -= static_cast<size_t>(chunk);
		m_pos += static_cast<uint64_t>(chunk);
	}
	return true;
}

bool CArchiveOutputFile::Close()
{
	if (m_file)
	{
		m_file->close();
		m_file.reset();
	}
	return !m_bFailed;
}

void CArchiveOutputFile::Discard()
{
	Close();
	if (m_path.empty())
		return;
	const std::string full = CKelmFileUtils::GetInstance()->GetFullPathForFilename(m_path);
	boost::system::error_code ec;
	boost::filesystem::remove(full, ec);
}
}
