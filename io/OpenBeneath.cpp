#include "io/OpenBeneath.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** the system gives up on a name after this many links */
		constexpr int kMaxLinks = 40;

		/** Puts the components of path in front of the pending ones (pending is kept
		* reversed: its back is walked next); empty and "." components are dropped. */
		void PushComponents(std::vector<std::string>& pending, std::string_view path)
		{
			size_t end = path.size();
			while (end > 0)
			{
				const size_t slash = path.rfind('/', end - 1);
				const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
				const std::string_view part = path.substr(begin, end - begin);
				if (!part.empty() && part != ".")
					pending.emplace_back(part);
				if (slash == std::string_view::npos)
					break;
				end = slash;
			}
		}

		/** The part of an absolute link target beneath the folder's path; false when it lies elsewhere. */
		bool StripFolderPath(std::string_view target, std::string_view folderPath, std::string_view& rest)
		{
			while (folderPath.size() > 1 && folderPath.back() == '/')
				folderPath.remove_suffix(1);
			if (folderPath.empty())
				return false;
			if (folderPath == "/")
			{
				rest = target;
				return true;
			}
			if (target.compare(0, folderPath.size(), folderPath) != 0)
				return false;
			if (target.size() > folderPath.size() && target[folderPath.size()] != '/')
				return false;
			rest = target.substr(folderPath.size());
			return true;
		}

		int ReadLinkAt(int folder, const std::string& name, std::string& target)
		{
			char buffer[PATH_MAX];
			const ssize_t n = readlinkat(folder, name.c_str(), buffer, sizeof(buffer));
			if (n < 0)
				return errno;
			if (static_cast<size_t>(n) >= sizeof(buffer))
				return ENAMETOOLONG;
			target.assign(buffer, static_cast<size_t>(n));
			return 0;
		}

		int Duplicate(int fd)
		{
			return fcntl(fd, F_DUPFD_CLOEXEC, 0);
		}
	}

	void CFileDescriptor::Reset(int fd)
	{
		if (m_fd >= 0)
			::close(m_fd);
		m_fd = fd;
	}

	int LocateBeneath(int root, std::string_view path, const BeneathOptions& options, BeneathLocation& out)
	{
		out = BeneathLocation();
		if (path.find('\0') != std::string_view::npos)
			return EINVAL;
		struct Level
		{
			CFileDescriptor fd;
			std::string name;
		};
		// the folders reached beneath the root, each opened from the one before it
		std::vector<Level> levels;
		std::vector<std::string> pending;
		PushComponents(pending, path);
		const auto top = [&] { return levels.empty() ? root : levels.back().fd.Get(); };
		const auto reached = [&](const std::string& last) {
			std::string text;
			for (const Level& level : levels)
				text += level.name + '/';
			if (!last.empty())
				text += last;
			else if (!text.empty())
				text.pop_back();
			return text;
		};
		const auto finish = [&](const std::string& name) {
			out.reached = reached(name);
			out.name = name;
			out.folder.Reset(Duplicate(top()));
			return out.folder.IsOpen() ? 0 : errno;
		};
		// links followed and components looked at again after a change under the walk
		int nLinks = 0;
		int nRetries = 0;
		while (!pending.empty())
		{
			std::string part = std::move(pending.back());
			pending.pop_back();
			if (part == "..")
			{
				if (levels.empty())
					return EXDEV;
				levels.pop_back();
				continue;
			}
			const bool last = pending.empty();
			struct stat st;
			if (fstatat(top(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
			{
				const int error = errno;
				if (error == ENOENT && last)
					return finish(part);
				if (error == ENOENT && !options.makeFolders)
				{
					// nothing is there; the rest is walked as the folders a write would make
					// here, so that a ".." after them still cannot leave the folder
					int nMissing = 1;
					while (!pending.empty() && nMissing > 0)
					{
						nMissing += pending.back() == ".." ? -1 : 1;
						pending.pop_back();
					}
					if (nMissing > 0)
						return ENOENT;
					continue;
				}
				if (error != ENOENT)
					return error;
				if (mkdirat(top(), part.c_str(), 0777) != 0 && errno != EEXIST)
					return errno;
				if (++nRetries > kMaxLinks)
					return ELOOP;
				pending.push_back(std::move(part));
				continue;
			}
			if (S_ISLNK(st.st_mode))
			{
				if (last && !options.followLast)
					return finish(part);
				if (options.links == BeneathLinks::Refuse)
					return ELOOP;
				if (++nLinks > kMaxLinks)
					return ELOOP;
				std::string target;
				if (const int error = ReadLinkAt(top(), part, target))
					return error;
				if (target.empty())
					return ENOENT;
				if (target[0] == '/')
				{
					std::string_view rest;
					if (!StripFolderPath(target, options.folderPath, rest))
						return EXDEV;
					levels.clear();
					PushComponents(pending, rest);
				}
				else
				{
					PushComponents(pending, target);
				}
				continue;
			}
			if (last)
				return finish(part);
			if (!S_ISDIR(st.st_mode))
				return ENOTDIR;
			const int fd = openat(top(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
			if (fd < 0)
			{
				const int error = errno;
				// the entry changed since it was looked at (made a link, removed): look again
				if (error != ELOOP && error != ENOTDIR && error != ENOENT)
					return error;
				if (++nRetries > kMaxLinks)
					return ELOOP;
				pending.push_back(std::move(part));
				continue;
			}
			levels.push_back(Level{ CFileDescriptor(fd), std::move(part) });
		}
		// the path ended on a folder already held (or on the root itself)
		if (levels.empty())
			return finish(std::string());
		Level lastLevel = std::move(levels.back());
		levels.pop_back();
		return finish(lastLevel.name);
	}

	CFileDescriptor OpenBeneath(int folder, std::string_view path, int flags, mode_t mode, const BeneathOptions& options)
	{
		BeneathLocation at;
		if (const int error = LocateBeneath(folder, path, options, at))
		{
			errno = error;
			return CFileDescriptor();
		}
		const char* name = at.name.empty() ? "." : at.name.c_str();
		return CFileDescriptor(openat(at.folder.Get(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode));
	}

	int ListFolderNames(int folder, std::vector<std::string>& names)
	{
		names.clear();
		const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			return errno;
		DIR* dir = fdopendir(fd);
		if (dir == nullptr)
		{
			const int error = errno;
			::close(fd);
			return error;
		}
		while (const dirent* entry = readdir(dir))
		{
			const std::string_view name = entry->d_name;
			if (name != "." && name != "..")
				names.emplace_back(name);
		}
		closedir(dir);
		return 0;
	}
}
