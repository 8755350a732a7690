#pragma once
// The one resolver between a path and the disk. Every read, write, move, removal,
// listing and folder the file layer makes for a path goes through it, and it hands
// back what it opened (the folder that holds the file, or the file itself), so the
// caller works on that descriptor and no name is looked up a second time.
//
// Outside sandbox mode a path is taken as the system takes it (links followed).
// In sandbox mode (IFileAppServices::IsSandboxMode):
// - a path is read only beneath the writable, initial (the application's root) or
//   development folder, and written, moved, removed or made only beneath the
//   writable folder; a relative name written lies under the writable folder;
// - the path is walked from the folder's descriptor one component at a time
//   (OpenBeneath.h): a link is followed only while it stays inside the folder, a
//   ".." never leaves it, and a link swapped meanwhile is never followed out;
// - what a later start reads as the application's code or start files cannot be
//   written in the writable folder (IsStartFile), so nothing a sandboxed script
//   writes runs when the engine starts again without the sandbox.
// A refused path logs "security alert: ..." (when asked) and fails with EACCES.

#include "io/OpenBeneath.h"

#include <fcntl.h>
#include <string>

namespace KelmEngine
{
	/** How a write reaches its target. */
	struct WriteTarget
	{
		/** missing folders of the path are made */
		bool makeFolders = false;
		/** a link as the last component is followed (a file written through a link replaces
		* the file it leads to, so the link stays); otherwise the link itself is the target
		* (a move or a removal takes the link) */
		bool followLast = true;
		/** a file is made or replaced here: in sandbox mode a start file is refused */
		bool makesFile = true;
	};

	/** How a folder is reached (CPathResolver::OpenFolder). */
	enum class FolderAccess
	{
		/** read from: in sandbox mode beneath the writable, initial or development folder */
		Read,
		/** written into: in sandbox mode beneath the writable folder only */
		Write,
		/** written into, its missing folders made first */
		Create,
	};

	class CPathResolver
	{
	public:
		/** Whether paths are held to the allowed folders now (the engine's sandbox mode). */
		static bool IsConfined();

		/** The full path the file layer writes for a name: '\\' is '/', a relative name
		* lies under the writable folder. */
		static std::string WrittenPath(const std::string& path);

		/** Whether a path, as the file layer writes it (WrittenPath), names the writable folder
		* or something beneath it, by its text (a relative name always does). */
		static bool IsInWritableFolder(const std::string& path);

		/** Where a write of path lands: the open folder that holds it and its name there
		* (out.reached is the full path, or in sandbox mode the path beneath the writable
		* folder). 0, or an errno value (EACCES when the sandbox refuses it, logged when log
		* is true). An empty name (the path names a folder itself) gives EISDIR. */
		static int LocateForWriting(const std::string& path, const WriteTarget& target, BeneathLocation& out, bool log = true);

		/** Where a read of path looks: the open folder that holds it and its name there. A
		* relative name is the working folder's, as the system takes it. */
		static int LocateForReading(const std::string& path, bool followLast, BeneathLocation& out, bool log = true);

		/** Opens path for reading with open's flags (O_RDONLY, O_DIRECTORY, O_PATH...). A
		* closed descriptor with errno set when it cannot be opened or is refused. */
		static CFileDescriptor OpenForReading(const std::string& path, int flags = O_RDONLY, bool log = true);

		/** Opens the folder path names as access says, with O_RDONLY | O_DIRECTORY (so it
		* can be listed, synced and locked); a link as its last component is followed (in
		* sandbox mode only while it stays inside). A closed descriptor with errno set when
		* it cannot be opened or is refused (EACCES, logged when log is true). reached (when
		* given) is set for a folder written into in sandbox mode: its path beneath the
		* writable folder ("" for the writable folder itself). */
		static CFileDescriptor OpenFolder(const std::string& path, FolderAccess access, bool log = true, std::string* reached = nullptr);

		/** Whether a path beneath the writable folder ('/' separators, as a walk reached it)
		* is one a later start reads as the application's code or start files: a script
		* (".lua", ".qel", ".npl", the compiled ".o"), the packages start-up mounts
		* ("main*.pkg" and "main*.zip" at the top), anything in "config/" (the boot strapper and
		* the engine configuration) and "config.txt" at the top (its "cmdline" names a boot
		* strapper), and the files the engine read at this start by names of their own
		* (AddStartFile). Letters are compared without case. */
		static bool IsStartFile(const std::string& reached);

		/** A file the engine reads at its start by a name of its own (the boot strapper and
		* the engine configuration named on the command line or in a package, the main loop
		* the boot strapper names): the next start reads it again, a relative name first in
		* the writable folder, so it counts as a start file there (IsStartFile). An absolute
		* name counts where it lies beneath the writable folder. Any thread. */
		static void AddStartFile(const std::string& name);

		/** "/proc/self/fd/N": a name through which a library that opens files by name
		* reaches exactly the file or folder the descriptor holds. */
		static std::string DescriptorPath(int fd);

		/** Logs the sandbox's refusal of a path. */
		static void LogRefused(const std::string& path);
	};
}
