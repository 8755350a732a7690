#include "io/FolderHandle.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelmEngine
{
	namespace
	{
		const int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

		/** The next component of a relative path (empty components skipped); false at its end. */
		bool NextComponent(std::string_view& rest, std::string& component)
		{
			while (!rest.empty() && rest.front() == '/')
				rest.remove_prefix(1);
			if (rest.empty())
				return false;
			const size_t end = rest.find('/');
			component.assign(rest.substr(0, end));
			rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
			return true;
		}

		/** the errno of a failed open of a component: ELOOP when the component is a link */
		int ComponentOpenError(int at, const std::string& name, int error)
		{
			struct stat st;
			if ((error == ENOTDIR || error == ELOOP) && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
				return ELOOP;
			return error;
		}

		/** Opens a folder beneath at (a descriptor) by one component, never following a link;
		* create makes it first. The new descriptor, or -errno. */
		int OpenFolderComponent(int at, const std::string& name, bool create)
		{
			if (!IsSingleComponent(name))
				return -EINVAL;
			int fd = openat(at, name.c_str(), kFolderOpenFlags | O_NOFOLLOW);
			if (fd < 0 && errno == ENOENT && create)
			{
				if (mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST)
					return -errno;
				fd = openat(at, name.c_str(), kFolderOpenFlags | O_NOFOLLOW);
			}
			return fd >= 0 ? fd : -ComponentOpenError(at, name, errno);
		}

		std::string WithSlash(std::string path)
		{
			if (path.empty() || path.back() != '/')
				path += '/';
			return path;
		}

		/** makes the folders of an absolute or relative path that are missing, one by one */
		int MakeFolders(const std::string& path)
		{
			for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1))
			{
				const std::string part = path.substr(0, at);
				if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
					return errno;
				if (at == std::string::npos)
					return 0;
			}
		}
	}

	bool IsSingleComponent(std::string_view name)
	{
		return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
	}

	CFolderHandle::~CFolderHandle() { Close(); }

	CFolderHandle::CFolderHandle(CFolderHandle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

	CFolderHandle& CFolderHandle::operator=(CFolderHandle&& other) noexcept
	{
		if (this != &other)
		{
			Close();
			m_fd = std::exchange(other.m_fd, -1);
			m_path = std::move(other.m_path);
		}
		return *this;
	}

	void CFolderHandle::Close()
	{
		if (m_fd >= 0)
			close(m_fd);
		m_fd = -1;
		m_path.clear();
	}

	int CFolderHandle::Open(const std::string& path, bool create)
	{
		Close();
		const std::string name = path.empty() ? std::string(".") : path;
		int fd = open(name.c_str(), kFolderOpenFlags);
		if (fd < 0 && errno == ENOENT && create)
		{
			if (const int error = MakeFolders(name); error != 0)
				return error;
			fd = open(name.c_str(), kFolderOpenFlags);
		}
		if (fd < 0)
			return errno;
		m_fd = fd;
		m_path = WithSlash(path);
		return 0;
	}

	int CFolderHandle::OpenBeneath(const CFolderHandle& parent, std::string_view relative, bool create)
	{
		if (!parent.IsOpen())
			return EBADF;
		int at = fcntl(parent.m_fd, F_DUPFD_CLOEXEC, 0);
		if (at < 0)
			return errno;
		std::string path = parent.m_path;
		std::string component;
		std::string_view rest = relative;
		while (NextComponent(rest, component))
		{
			const int fd = OpenFolderComponent(at, component, create);
			close(at);
			if (fd < 0)
				return -fd;
			at = fd;
			path += component + "/";
		}
		Close();
		m_fd = at;
		m_path = std::move(path);
		return 0;
	}

	std::string CFolderHandle::ResolvedPath() const
	{
		if (m_fd < 0)
			return std::string();
		char link[64];
		std::snprintf(link, sizeof(link), "/proc/self/fd/%d", m_fd);
		char target[PATH_MAX];
		const ssize_t n = readlink(link, target, sizeof(target) - 1);
		if (n <= 0)
			return std::string();
		return WithSlash(std::string(target, static_cast<size_t>(n)));
	}

	bool CFolderHandle::Identity(dev_t& device, ino_t& inode) const
	{
		struct stat st;
		if (m_fd < 0 || fstat(m_fd, &st) != 0)
			return false;
		device = st.st_dev;
		inode = st.st_ino;
		return true;
	}

	int CFolderHandle::ReadFile(std::string_view relative, std::string& bytes, size_t maxBytes, dev_t* device, ino_t* inode) const
	{
		bytes.clear();
		const size_t sep = relative.find_last_of('/');
		const std::string name(sep == std::string_view::npos ? relative : relative.substr(sep + 1));
		CFolderHandle beneath;
		const CFolderHandle* folder = this;
		if (sep != std::string_view::npos)
		{
			if (const int error = beneath.OpenBeneath(*this, relative.substr(0, sep)); error != 0)
				return error;
			folder = &beneath;
		}
		if (!folder->IsOpen())
			return EBADF;
		if (!IsSingleComponent(name))
			return EINVAL;
		// not blocking: a pipe put in a file's place must not stall the reader
		const int fd = openat(folder->m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0)
			return ComponentOpenError(folder->m_fd, name, errno);
		struct stat st;
		int error = 0;
		if (fstat(fd, &st) != 0)
			error = errno;
		else if (!S_ISREG(st.st_mode))
			error = EINVAL;
		else if (static_cast<uint64_t>(st.st_size) > maxBytes)
			error = EFBIG;
		if (error == 0)
		{
			bytes.resize(static_cast<size_t>(st.st_size));
			size_t done = 0;
			while (error == 0 && done < bytes.size())
			{
				const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
				if (n > 0)
					done += static_cast<size_t>(n);
				else if (n == 0)
					break;
				else if (errno != EINTR && errno != EAGAIN)
					error = errno;
			}
			bytes.resize(done);
			if (device)
				*device = st.st_dev;
			if (inode)
				*inode = st.st_ino;
		}
		close(fd);
		if (error != 0)
			bytes.clear();
		return error;
	}

	int CFolderHandle::Stat(const std::string& name, struct stat& st) const
	{
		if (!IsSingleComponent(name))
			return EINVAL;
		return fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
	}

	int CFolderHandle::WriteNewFile(const std::string& name, const std::string& bytes, mode_t mode) const
	{
		if (!IsSingleComponent(name))
			return EINVAL;
		const int fd = openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd < 0)
			return errno;
		int error = 0;
		if (mode != 0)
			fchmod(fd, mode);
		for (size_t done = 0; done < bytes.size() && error == 0;)
		{
			const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
			if (n > 0)
				done += static_cast<size_t>(n);
			else if (n < 0 && errno == EINTR)
				continue;
			else
				error = n < 0 ? errno : EIO;
		}
		if (error == 0 && fsync(fd) != 0)
			error = errno;
		if (close(fd) != 0 && error == 0)
			error = errno;
		if (error != 0)
			unlinkat(m_fd, name.c_str(), 0);
		return error;
	}

	int CFolderHandle::Rename(const std::string& from, const std::string& to) const
	{
		if (!IsSingleComponent(from) || !IsSingleComponent(to))
			return EINVAL;
		return renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0 ? 0 : errno;
	}

	int CFolderHandle::RenameNoReplace(const std::string& from, const std::string& to) const
	{
		if (!IsSingleComponent(from) || !IsSingleComponent(to))
			return EINVAL;
		if (renameat2(m_fd, from.c_str(), m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
			return 0;
		if (errno != EINVAL && errno != ENOSYS)
			return errno;
		// a file system without the flag: a second name first (never replacing), then the old one goes
		if (linkat(m_fd, from.c_str(), m_fd, to.c_str(), 0) != 0)
			return errno;
		return unlinkat(m_fd, from.c_str(), 0) == 0 ? 0 : errno;
	}

	int CFolderHandle::Unlink(const std::string& name) const
	{
		if (!IsSingleComponent(name))
			return EINVAL;
		return unlinkat(m_fd, name.c_str(), 0) == 0 ? 0 : errno;
	}

	int CFolderHandle::Sync() const
	{
		return fsync(m_fd) == 0 ? 0 : errno;
	}

	int CFolderHandle::List(std::vector<std::string>& names) const
	{
		names.clear();
		if (m_fd < 0)
			return EBADF;
		// the listing reads through a descriptor of its own, from the start
		const int fd = openat(m_fd, ".", kFolderOpenFlags);
		if (fd < 0)
			return errno;
		DIR* dir = fdopendir(fd);
		if (!dir)
		{
			const int error = errno;
			close(fd);
			return error;
		}
		while (const dirent* item = readdir(dir))
		{
			const std::string_view name = item->d_name;
			if (name != "." && name != "..")
				names.emplace_back(name);
		}
		closedir(dir);
		return 0;
	}

	int CFolderHandle::TryLockExclusive() const
	{
		if (m_fd < 0)
			return EBADF;
		while (flock(m_fd, LOCK_EX | LOCK_NB) != 0)
		{
			if (errno != EINTR)
				return errno == EAGAIN ? EWOULDBLOCK : errno;
		}
		return 0;
	}
}
