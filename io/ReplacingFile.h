#pragma once
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include "io/OpenBeneath.h"

namespace KelmEngine
{
	/** The one way the engine writes a disk file. The bytes go to a temporary file
	* beside the target; every write, the flush and the close are checked (and the
	* data is synced to the disk when it replaces an existing file) before the
	* temporary file is moved over the target in one step. On any failure the
	* temporary file is removed, the target keeps its old bytes, one "error:" line
	* names the file and the reason, and the caller is told. A file that is
	* neither committed nor discarded is discarded when the object dies.
	*
	* Paths are taken as the file layer takes them: '\\' is '/', and a relative
	* name lies under the writable folder. The target's folder is reached once, by
	* the path resolver (PathResolver.h: in sandbox mode only beneath the writable
	* folder), and the temporary file, the rename and the removal all go through
	* that folder's descriptor, so no name is looked up twice. A target that is a
	* symbolic link is replaced where the link leads, so the link stays. One thread
	* at a time. */
	class CReplacingFile
	{
	public:
		CReplacingFile() = default;
		~CReplacingFile();
		CReplacingFile(const CReplacingFile&) = delete;
		CReplacingFile& operator=(const CReplacingFile&) = delete;

		/** Creates the temporary file, making the target's missing folders when asked;
		* false (with the error line) when it cannot be made. */
		bool Open(const std::string& path, bool bMakeFolders = true);
		/** The same for a target the resolver already reached (its folder and name); path
		* names it in the log. */
		bool Open(BeneathLocation&& at, const std::string& path);
		bool IsOpen() const { return m_pFile != nullptr; }
		/** The temporary file's stream, for positioned reads and writes; null when closed. */
		FILE* GetFile() const { return m_pFile; }
		/** Appends at the stream's position; false once anything failed to be written. */
		bool Write(const void* pData, size_t nSize);
		/** Flushes, syncs, closes and moves the file over its target; false (with the
		* error line) when anything failed since Open. */
		bool Commit();
		/** Closes and removes the temporary file; the target stays as it was. */
		void Discard();
		/** The target as a full path (empty before Open). */
		const std::string& GetTargetPath() const { return m_targetPath; }
		/** The target as it is now (before Commit, the file being replaced), opened
		* through its folder with open's flags; closed when there is none. */
		CFileDescriptor OpenTarget(int flags) const;
		/** Sets the target's modification time (seconds since 1970), after Commit. */
		bool SetModifiedTime(time_t seconds) const;

		/** The whole file in one call: Open, Write and Commit. */
		static bool WriteWholeFile(const std::string& path, const void* pData, size_t nSize, bool bMakeFolders = true);

	private:
		/** Keeps the first failure: its errno (EIO when the call did not set one). */
		void Fail(int nError);
		bool OpenIn(BeneathLocation&& at);
		void LogFailure() const;

		FILE* m_pFile = nullptr;
		std::string m_targetPath;
		/** the target's folder and its name there, as the resolver reached them */
		CFileDescriptor m_folder;
		std::string m_name;
		/** the temporary file's name in the target's folder */
		std::string m_tempName;
		int m_nError = 0;
		bool m_bReplacing = false;
	};
}
