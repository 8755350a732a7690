#pragma once
// A folder held open by its descriptor, and the files beneath it reached one component at a
// time without following a link: a name resolved here is resolved once, so a link another
// process swaps in is never read or written through. The folder itself is reached through the
// path resolver (PathResolver.h), which checks it as every path is checked and hands back its
// descriptor; the walks beneath it are OpenBeneath's (OpenBeneath.h) with links refused.
#include "io/PathResolver.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct stat;

namespace KelmEngine
{
	/** An open folder. Every operation names files beneath it and opens each component with
	* O_NOFOLLOW: a component that is a link fails with ELOOP and nothing it points at is
	* touched. Results are 0 or an errno value. A handle has one owner and moves; any thread may
	* use a handle while its owner keeps it open (the descriptor's operations are thread-safe). */
	class CFolderHandle
	{
	public:
		CFolderHandle() = default;
		~CFolderHandle();
		CFolderHandle(CFolderHandle&& other) noexcept;
		CFolderHandle& operator=(CFolderHandle&& other) noexcept;
		CFolderHandle(const CFolderHandle&) = delete;
		CFolderHandle& operator=(const CFolderHandle&) = delete;

		/** Opens the folder a path names through the resolver, checked for access (in sandbox
		* mode a folder read lies in the allowed folders, one written into beneath the writable
		* folder); links in the path itself are followed as the resolver follows them (the path
		* names the folder). Create makes missing folders first. EACCES when it is refused. A
		* folder opened to be written into in sandbox mode, and those beneath it, take no file
		* the next start would read as the application's own (EACCES). */
		int Open(const std::string& path, FolderAccess access = FolderAccess::Read);
		/** Opens the folder at relative (components split at '/') beneath parent, never following a
		* link; create: missing components are made. EINVAL for "." or ".." components. */
		int OpenBeneath(const CFolderHandle& parent, std::string_view relative, bool create = false);
		void Close();
		bool IsOpen() const { return m_fd >= 0; }
		int Descriptor() const { return m_fd; }
		/** the path it was opened by, ending in '/' */
		const std::string& Path() const { return m_path; }
		/** device and inode of the open folder; false when closed */
		bool Identity(dev_t& device, ino_t& inode) const;

		/** Reads a regular file beneath the folder whole: ELOOP when it or a folder on the way is
		* a link, EINVAL when it is not a regular file, EFBIG when it holds more than maxBytes.
		* device and inode (when asked) identify the file read. */
		int ReadFile(std::string_view relative, std::string& bytes, size_t maxBytes, dev_t* device = nullptr, ino_t* inode = nullptr) const;

		// The names below are single components of this folder (see IsSingleComponent).
		/** lstat of a name: a link is described, not followed */
		int Stat(const std::string& name, struct stat& st) const;
		/** Creates a new file (never replacing anything) with the bytes, synced; mode 0 keeps the
		* default. A file that could not be written whole is removed. */
		int WriteNewFile(const std::string& name, const std::string& bytes, mode_t mode = 0) const;
		/** Moves a name over another in this folder; a link at the target is replaced, never followed. */
		int Rename(const std::string& from, const std::string& to) const;
		/** as Rename, but EEXIST when the target exists */
		int RenameNoReplace(const std::string& from, const std::string& to) const;
		int Unlink(const std::string& name) const;
		int Sync() const;
		/** the names of the folder's entries ("." and ".." left out) */
		int List(std::vector<std::string>& names) const;
		/** Takes an exclusive lock on the folder itself, held while this open of it lasts:
		* EWOULDBLOCK when another open of the folder (in any process) holds it. */
		int TryLockExclusive() const;

	private:
		/** EACCES (logged) when the folder was opened to be written into in sandbox mode and
		* name in it is a start file (CPathResolver::IsStartFile): what the engine writes
		* beneath such a folder (a save, a journal it finishes) never makes one. */
		int RefuseStartFile(const std::string& name) const;

		int m_fd = -1;
		std::string m_path;
		/** opened to be written into in sandbox mode, at m_reached beneath the writable folder */
		bool m_confinedWrites = false;
		std::string m_reached;
	};

	/** whether a name is one non-empty path component: no '/', no NUL, not "." or ".." */
	bool IsSingleComponent(std::string_view name);
}
