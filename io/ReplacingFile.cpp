#include "io/ReplacingFile.h"
#include "io/FileUtils.h"
#include "io/PathResolver.h"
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

		/** A name beside the target no other writer uses: the target's name with the
		* process and a counter appended, or a short name when that would be too long. */
		std::string TempNameFor(const std::string& name, unsigned nCounter)
		{
			const std::string suffix = "." + std::to_string(getpid()) + "-" + std::to_string(nCounter) + ".tmp";
			if (name.size() + suffix.size() <= NAME_MAX)
				return name + suffix;
			return ".kelm" + suffix;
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
		m_folder.Reset();
		m_name.clear();
		m_targetPath = CPathResolver::WrittenPath(path);
		if (path.empty())
		{
			Fail(ENOENT);
			LogFailure();
			return false;
		}
		// the folder is reached once; a link as the target is replaced where it leads
		BeneathLocation at;
		WriteTarget target;
		target.makeFolders = bMakeFolders;
		if (const int error = CPathResolver::LocateForWriting(path, target, at))
		{
			Fail(error);
			LogFailure();
			return false;
		}
		return OpenIn(std::move(at));
	}

	bool CReplacingFile::Open(BeneathLocation&& at, const std::string& path)
	{
		Discard();
		m_nError = 0;
		m_bReplacing = false;
		m_targetPath = CPathResolver::WrittenPath(path);
		if (!at.folder.IsOpen() || at.name.empty())
		{
			Fail(EISDIR);
			LogFailure();
			return false;
		}
		return OpenIn(std::move(at));
	}

	bool CReplacingFile::OpenIn(BeneathLocation&& at)
	{
		m_folder = std::move(at.folder);
		m_name = std::move(at.name);
		if (!CPathResolver::IsConfined())
			m_targetPath = at.reached;
		const int folder = m_folder.Get();
		struct stat st;
		if (fstatat(folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
		{
			if (S_ISDIR(st.st_mode))
			{
				Fail(EISDIR);
				LogFailure();
				return false;
			}
			// a file its owner made read-only stays protected, as it was when files were written in place
			if (!S_ISLNK(st.st_mode) && faccessat(folder, m_name.c_str(), W_OK, 0) != 0)
			{
				Fail(errno);
				LogFailure();
				return false;
			}
			// a device, pipe or socket (such as /dev/null) is written as it is: there is no
			// file to keep, and moving a file over it would replace the device
			if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
			{
				const int fd = openat(folder, m_name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
				m_pFile = fd >= 0 ? fdopen(fd, "wb") : nullptr;
				if (m_pFile == nullptr)
				{
					Fail(errno);
					if (fd >= 0)
						close(fd);
					LogFailure();
					return false;
				}
				return true;
			}
			m_bReplacing = S_ISREG(st.st_mode);
		}

		int fd = -1;
		for (int nTry = 0; nTry < 100 && fd < 0; ++nTry)
		{
			m_tempName = TempNameFor(m_name, s_nTempCounter++);
			fd = openat(folder, m_tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
			if (fd < 0 && errno != EEXIST)
				break;
		}
		if (fd < 0)
		{
			Fail(errno);
			m_tempName.clear();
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
			unlinkat(folder, m_tempName.c_str(), 0);
			m_tempName.clear();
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
		if (m_nError == 0 && !m_tempName.empty() && renameat(m_folder.Get(), m_tempName.c_str(), m_folder.Get(), m_name.c_str()) != 0)
			Fail(errno);
		if (m_nError != 0)
		{
			if (!m_tempName.empty())
				unlinkat(m_folder.Get(), m_tempName.c_str(), 0);
			m_tempName.clear();
			LogFailure();
			return false;
		}
		m_tempName.clear();
		return true;
	}

	void CReplacingFile::Discard()
	{
		if (m_pFile != nullptr)
		{
			fclose(m_pFile);
			m_pFile = nullptr;
		}
		if (!m_tempName.empty())
		{
			unlinkat(m_folder.Get(), m_tempName.c_str(), 0);
			m_tempName.clear();
		}
	}

	CFileDescriptor CReplacingFile::OpenTarget(int flags) const
	{
		if (!m_folder.IsOpen() || m_name.empty())
			return CFileDescriptor();
		return CFileDescriptor(openat(m_folder.Get(), m_name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
	}

	bool CReplacingFile::SetModifiedTime(time_t seconds) const
	{
		if (!m_folder.IsOpen() || m_name.empty())
			return false;
		struct timespec times[2];
		times[0].tv_sec = 0;
		times[0].tv_nsec = UTIME_OMIT;
		times[1].tv_sec = seconds;
		times[1].tv_nsec = 0;
		return utimensat(m_folder.Get(), m_name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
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
