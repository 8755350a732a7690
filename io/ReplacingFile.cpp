#include "io/ReplacingFile.h"
#include "io/FileUtils.h"
#include "util/Logger.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelmEngine
{
	namespace
	{
		std::atomic<unsigned> s_nTempCounter{ 0 };

		std::string FullTargetPath(const std::string& path)
		{
			std::string name = path;
			std::replace(name.begin(), name.end(), '\\', '/');
			return CFileUtils::IsAbsolutePath(name) ? name : CFileUtils::GetWritablePath() + name;
		}

		/** A name beside the target no other writer uses: the target's name with the
		* process and a counter appended, or a short name when that would be too long. */
		std::string TempNameFor(const std::string& target, unsigned nCounter)
		{
			const std::string suffix = "." + std::to_string(getpid()) + "-" + std::to_string(nCounter) + ".tmp";
			const size_t nSep = target.find_last_of('/');
			const size_t nBaseLength = nSep == std::string::npos ? target.size() : target.size() - nSep - 1;
			if (nBaseLength + suffix.size() <= NAME_MAX)
				return target + suffix;
			return target.substr(0, nSep == std::string::npos ? 0 : nSep + 1) + ".kelm" + suffix;
		}
	}

	CReplacingFile::~CReplacingFile()
	{
		Discard();
	}

	bool CReplacingFile::Open(const std::string& path, bool bMakeFolders)
	{
		Discard();
		m_nError = 0;
		m_bReplacing = false;
		m_targetPath = FullTargetPath(path);
		if (path.empty())
		{
			Fail(ENOENT);
			LogFailure();
			return false;
		}
		// a link is replaced where it leads, so the link itself stays
		struct stat st;
		if (lstat(m_targetPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
		{
			if (char* resolved = realpath(m_targetPath.c_str(), nullptr))
			{
				m_targetPath = resolved;
				free(resolved);
			}
		}
		if (stat(m_targetPath.c_str(), &st) == 0)
		{
			if (S_ISDIR(st.st_mode))
			{
				Fail(EISDIR);
				LogFailure();
				return false;
			}
			// a file its owner made read-only stays protected, as it was when files were written in place
			if (access(m_targetPath.c_str(), W_OK) != 0)
			{
				Fail(errno);
				LogFailure();
				return false;
			}
			m_bReplacing = true;
		}
		if (bMakeFolders)
			CFileUtils::MakeDirectoryFromFilePath(m_targetPath.c_str());

		int fd = -1;
		for (int nTry = 0; nTry < 100 && fd < 0; ++nTry)
		{
			m_tempPath = TempNameFor(m_targetPath, s_nTempCounter++);
			fd = open(m_tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (fd < 0 && errno != EEXIST)
				break;
		}
		if (fd < 0)
		{
			Fail(errno);
			m_tempPath.clear();
			LogFailure();
			return false;
		}
		// the new file keeps the access rights (and, where the process may give it, the owner)
		// of the file it replaces
		if (m_bReplacing)
		{
			if (st.st_uid != geteuid() || st.st_gid != getegid())
				(void)!fchown(fd, st.st_uid, st.st_gid);
			fchmod(fd, st.st_mode & 07777);
		}
		m_pFile = fdopen(fd, "w+b");
		if (m_pFile == nullptr)
		{
			Fail(errno);
			close(fd);
			unlink(m_tempPath.c_str());
			m_tempPath.clear();
			LogFailure();
			return false;
		}
		return true;
	}

	bool CReplacingFile::Write(const void* pData, size_t nSize)
	{
		if (m_pFile == nullptr || m_nError != 0)
			return false;
		if (nSize == 0)
			return true;
		errno = 0;
		if (fwrite(pData, 1, nSize, m_pFile) != nSize)
		{
			Fail(errno);
			return false;
		}
		return true;
	}

	bool CReplacingFile::Commit()
	{
		if (m_pFile == nullptr)
			return false;
		FILE* pFile = m_pFile;
		m_pFile = nullptr;
		errno = 0;
		if (m_nError == 0 && (fflush(pFile) != 0 || ferror(pFile)))
			Fail(errno);
		// a file of the user's is replaced only by bytes that are on the disk
		if (m_nError == 0 && m_bReplacing && fsync(fileno(pFile)) != 0)
			Fail(errno);
		errno = 0;
		if (fclose(pFile) != 0 && m_nError == 0)
			Fail(errno);
		if (m_nError == 0 && rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
			Fail(errno);
		if (m_nError != 0)
		{
			unlink(m_tempPath.c_str());
			m_tempPath.clear();
			LogFailure();
			return false;
		}
		m_tempPath.clear();
		return true;
	}

	void CReplacingFile::Discard()
	{
		if (m_pFile != nullptr)
		{
			fclose(m_pFile);
			m_pFile = nullptr;
		}
		if (!m_tempPath.empty())
		{
			unlink(m_tempPath.c_str());
			m_tempPath.clear();
		}
	}

	bool CReplacingFile::WriteWholeFile(const std::string& path, const void* pData, size_t nSize, bool bMakeFolders)
	{
		CReplacingFile file;
		if (!file.Open(path, bMakeFolders))
			return false;
		file.Write(pData, nSize);
		return file.Commit();
	}

	void CReplacingFile::Fail(int nError)
	{
		if (m_nError == 0)
			m_nError = nError != 0 ? nError : EIO;
	}

	void CReplacingFile::LogFailure() const
	{
		char reason[128];
		CLogger::GetSingleton().WriteFormated("error: could not write %s: %s\n", m_targetPath.c_str(), strerror_r(m_nError, reason, sizeof(reason)));
	}
}
