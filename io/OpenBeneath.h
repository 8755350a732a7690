#pragma once
// Opening files and folders beneath a folder that is already open, without ever
// leaving it. The path is walked one component at a time from the open folder's
// descriptor: every step opens the next folder relative to the one before
// (openat with O_PATH and O_NOFOLLOW), a ".." goes back to a folder already held
// (never above the starting one), and a link is either refused or read and
// followed one folder at a time as long as it stays beneath the starting folder.
// No name is looked up twice, so a link that another process swaps while the
// walk runs is met once: it leads inside (and is followed) or it does not (and
// the walk fails); it is never followed out.
//
// Callers that need a file beneath a folder they hold (a world folder, the
// writable folder) open it with OpenBeneath; callers that write beside a file
// (a temporary file renamed over it) take the folder and the name from
// LocateBeneath and use openat, renameat and unlinkat on them.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace KelmEngine
{
	/** An open file descriptor, closed when the object goes; -1 holds none. */
	class CFileDescriptor
	{
	public:
		CFileDescriptor() = default;
		explicit CFileDescriptor(int fd) : m_fd(fd) {}
		~CFileDescriptor() { Reset(); }
		CFileDescriptor(CFileDescriptor&& other) noexcept : m_fd(other.Release()) {}
		CFileDescriptor& operator=(CFileDescriptor&& other) noexcept
		{
			if (this != &other)
				Reset(other.Release());
			return *this;
		}
		CFileDescriptor(const CFileDescriptor&) = delete;
		CFileDescriptor& operator=(const CFileDescriptor&) = delete;

		int Get() const { return m_fd; }
		bool IsOpen() const { return m_fd >= 0; }
		/** Hands the descriptor over; the object then holds none. */
		int Release()
		{
			const int fd = m_fd;
			m_fd = -1;
			return fd;
		}
		/** Closes the held descriptor and holds fd instead. */
		void Reset(int fd = -1);

	private:
		int m_fd = -1;
	};

	/** How links met on the way are taken. */
	enum class BeneathLinks
	{
		/** any link on the way fails the walk with ELOOP */
		Refuse,
		/** a link is read and followed while its target stays beneath the starting folder */
		FollowInside,
	};

	struct BeneathOptions
	{
		BeneathLinks links = BeneathLinks::Refuse;
		/** The starting folder's own absolute path, for links whose target is absolute:
		* such a target is followed when it lies beneath this path. Empty refuses every
		* absolute target. */
		std::string folderPath;
		/** Missing folders on the way are made (mode 0777 less the umask). */
		bool makeFolders = false;
		/** The last component, when it is a link, is followed as well (with FollowInside);
		* otherwise the link itself is what the walk reaches. */
		bool followLast = true;
	};

	/** Where a path beneath a folder leads. */
	struct BeneathLocation
	{
		/** the open folder (O_PATH) that holds the last component */
		CFileDescriptor folder;
		/** that component's name in it; empty when the path is the starting folder itself */
		std::string name;
		/** the path from the starting folder as it was reached, links resolved ('/' between components) */
		std::string reached;
	};

	/** Walks path (components separated by '/') beneath the open folder. The last
	* component need not exist. Returns 0, or an errno value: EXDEV when the path or
	* a link would lead out of the folder, ELOOP for a link where links are refused
	* (or after 40 links), EINVAL for a NUL byte, and what the system reports
	* otherwise (ENOENT for a missing folder on the way, ENOTDIR, EACCES). */
	int LocateBeneath(int folder, std::string_view path, const BeneathOptions& options, BeneathLocation& out);

	/** Opens path beneath the open folder with openat's flags and mode: the walk of
	* LocateBeneath, then the last component opened with O_NOFOLLOW (and O_CLOEXEC).
	* An empty path opens the folder itself. A closed descriptor with errno set when
	* it fails. */
	CFileDescriptor OpenBeneath(int folder, std::string_view path, int flags, mode_t mode = 0666, const BeneathOptions& options = {});

	/** The names in an open folder (any descriptor of it, O_PATH included), "." and ".."
	* left out, read from the start through a descriptor of its own. Returns 0 or an
	* errno value. */
	int ListFolderNames(int folder, std::vector<std::string>& names);
}
