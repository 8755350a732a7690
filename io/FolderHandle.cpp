/*
 * Keeps one folder descriptor and works on the files beneath it with system calls that take that
 * descriptor, so a name is resolved against the open folder and not against a path that may have
 * changed since. Open or OpenBeneath fills the handle, and the operations that take names check
 * them before using m_fd. For a folder opened to be written into in confined mode,
 * m_confinedWrites and m_reached pass on to folders opened beneath it; WriteNewFile and both
 * renames consult them through RefuseStartFile before touching the disk.
 */
#include "io/FolderHandle.h"
#include "util/Logger.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelmEngine
{
	namespace
	{
		const int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

		/** Whether every component of a relative path (empty ones skipped) is a name of its
		* own: nothing that names the folder again or climbs out of it. */
		bool HasSingleComponents(std::string_view relative)
		{
			for (size_t at = 0; at < relative.size();)
			{
				// After the last slash find gives npos, which min turns into the end of the text.
				// "a//b" yields a, an empty range that is skipped, and b; an empty path passes
				// with no component at all.
				const size_t end = std::min(relative.find('/', at), relative.size());
				if (end > at && !IsSingleComponent(relative.substr(at, end - at)))
					return false;
				at = end + 1;
			}
			return relative.find('\0') == std::string_view::npos;
		}

		/** The errno of a failed open of a last component: ELOOP when it is a link (an open
		* with O_NOFOLLOW and O_DIRECTORY may answer ENOTDIR for one). */
		int LastComponentError(int at, const std::string& name, int error)
		{
			struct stat st;
			// fstatat may overwrite errno, so the caller's value comes in as an argument and goes
			// back unchanged when the name is no link.
			if ((error == ENOTDIR || error == ELOOP) && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
				return ELOOP;
			return error;
		}

		std::string WithSlash(std::string path)
		{
			if (path.empty() || path.back() != '/')
				path += '/';
			return path;
		}
	}

	bool IsSingleComponent(std::string_view name)
	{
		// NUL is refused because the system calls take C strings: a three-byte name with NUL in
		// the middle would be opened by its first byte alone.
		return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
	}

	CFolderHandle::~CFolderHandle() { Close(); }

	// Leaving -1 in the source makes its destructor close nothing, so the descriptor keeps one
	// owner.
	CFolderHandle::CFolderHandle(CFolderHandle&& other) noexcept
		: m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_confinedWrites(std::exchange(other.m_confinedWrites, false)),
		  m_reached(std::move(other.m_reached))
	{
	}

	CFolderHandle& CFolderHandle::operator=(CFolderHandle&& other) noexcept
	{
		if (this != &other)
		{
			Close();
			m_fd = std::exchange(other.m_fd, -1);
			m_path = std::move(other.m_path);
			m_confinedWrites = std::exchange(other.m_confinedWrites, false);
			m_reached = std::move(other.m_reached);
		}
		return *this;
	}

	void CFolderHandle::Close()
	{
		if (m_fd >= 0)
			close(m_fd);
		m_fd = -1;
		m_path.clear();
		m_confinedWrites = false;
		m_reached.clear();
	}

	int CFolderHandle::RefuseStartFile(const std::string& name) const
	{
		// The test needs the place beneath the writable folder, not the bare name: m_reached
		// "mods" and name "a.txt" ask about "mods/a.txt".
		if (!m_confinedWrites || !CPathResolver::IsStartFile(m_reached.empty() ? name : m_reached + "/" + name))
			return 0;
		CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to write %s%s, which the next start would read as the application's own code or start file, in sandbox mode, which is not allowed\r\n",
			m_path.c_str(), name.c_str());
		return EACCES;
	}

	int CFolderHandle::Open(const std::string& path, FolderAccess access)
	{
		Close();
		const bool confinedWrites = access != FolderAccess::Read && CPathResolver::IsConfined();
		std::string reached;
		CFileDescriptor folder = CPathResolver::OpenFolder(path.empty() ? std::string(".") : path, access, true, confinedWrites ? &reached : nullptr);
		// EBADF stands in when errno is 0, since returning 0 would read as success.
		if (!folder.IsOpen())
			return errno != 0 ? errno : EBADF;
		m_fd = folder.Release();
		m_path = WithSlash(path);
		m_confinedWrites = confinedWrites;
		m_reached = std::move(reached);
		return 0;
	}

	int CFolderHandle::OpenBeneath(const CFolderHandle& parent, std::string_view relative, bool create)
	{
		if (!parent.IsOpen())
			return EBADF;
		if (!HasSingleComponents(relative))
			return EINVAL;
		BeneathOptions options;
		options.links = BeneathLinks::Refuse;
		options.makeFolders = create;
		BeneathLocation at;
		if (const int error = LocateBeneath(parent.m_fd, relative, options, at); error != 0)
			return error;
		// With no last component left to open, "." opens the located folder again, which gives
		// this handle a descriptor of its own.
		const char* name = at.name.empty() ? "." : at.name.c_str();
		int fd = openat(at.folder.Get(), name, kFolderOpenFlags | O_NOFOLLOW);
		if (fd < 0 && errno == ENOENT && create && !at.name.empty())
		{
			// EEXIST is accepted because another process may make the folder between the two
			// calls; the open that follows still refuses a link or a plain file.
			if (mkdirat(at.folder.Get(), name, 0777) != 0 && errno != EEXIST)
				return errno;
			fd = openat(at.folder.Get(), name, kFolderOpenFlags | O_NOFOLLOW);
		}
		if (fd < 0)
			return LastComponentError(at.folder.Get(), at.name, errno);
		// What is needed from parent is copied before Close, so a handle can be opened beneath
		// itself. A parent path "/data/" and at.reached "a/b" give "/data/a/b/".
		const bool confinedWrites = parent.m_confinedWrites;
		std::string reached = parent.m_reached;
		if (!at.reached.empty())
			reached = reached.empty() ? at.reached : reached + "/" + at.reached;
		std::string path = at.reached.empty() ? parent.m_path : parent.m_path + at.reached + "/";
		Close();
		m_fd = fd;
		m_path = std::move(path);
		m_confinedWrites = confinedWrites;
		m_reached = std::move(reached);
		return 0;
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
		if (!IsOpen())
			return EBADF;
		const size_t sep = relative.find_last_of('/');
		// Unlike in OpenBeneath, the last component must be a real name: "a/b/" passes the first
		// test but leaves nothing after its last slash, which gives EINVAL.
		if (!HasSingleComponents(relative) || !IsSingleComponent(sep == std::string_view::npos ? relative : relative.substr(sep + 1)))
			return EINVAL;
		BeneathOptions options;
		options.links = BeneathLinks::Refuse;
		BeneathLocation at;
		if (const int error = LocateBeneath(m_fd, relative, options, at); error != 0)
			return error;
		// not blocking: a pipe put in a file's place must not stall the reader
		const int fd = openat(at.folder.Get(), at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0)
			return LastComponentError(at.folder.Get(), at.name, errno);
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
				// read may return less than asked, so done moves along until st_size bytes are in.
				// If the file shrank, the loop ends early and bytes is cut to what came; growth
				// after fstat is not read.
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
		if (const int refused = RefuseStartFile(name))
			return refused;
		// O_EXCL makes an existing name fail right here, so the unlinkat below is not reached for
		// a file that was there before.
		const int fd = openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd < 0)
			return errno;
		int error = 0;
		// The umask narrows the 0666 given to openat but not fchmod, so a nonzero mode is asked
		// for exactly.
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
		// Success is reported only after the bytes are synced and close has raised no late error;
		// the first error met is the one returned.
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
		if (const int refused = RefuseStartFile(to))
			return refused;
		return renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0 ? 0 : errno;
	}

	int CFolderHandle::RenameNoReplace(const std::string& from, const std::string& to) const
	{
		if (!IsSingleComponent(from) || !IsSingleComponent(to))
			return EINVAL;
		if (const int refused = RefuseStartFile(to))
			return refused;
		if (renameat2(m_fd, from.c_str(), m_fd, to.c_str(), RENAME_NOREPLACE) == 0)
			return 0;
		if (errno != EINVAL && errno != ENOSYS)
			return errno;
		// a file system without the flag: a second name first (never replacing), then the old one goes
		if (linkat(m_fd, from.c_str(), m_fd, to.c_str(), 0) != 0)
			return errno;
		// From linkat until here both names lead to the same file, and both remain if this call
		// fails.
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
		// Syncing the folder makes its entries last, such as the result of a rename, which syncing
		// a file alone does not promise.
		return fsync(m_fd) == 0 ? 0 : errno;
	}

	int CFolderHandle::List(std::vector<std::string>& names) const
	{
		names.clear();
		if (m_fd < 0)
			return EBADF;
		return ListFolderNames(m_fd, names);
	}

	int CFolderHandle::TryLockExclusive() const
	{
		if (m_fd < 0)
			return EBADF;
		// The lock belongs to this open of the folder and ends when its descriptor is closed; a
		// signal only causes another try.
		while (flock(m_fd, LOCK_EX | LOCK_NB) != 0)
		{
			if (errno != EINTR)
				return errno == EAGAIN ? EWOULDBLOCK : errno;
		}
		return 0;
	}
}
