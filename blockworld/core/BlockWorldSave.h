#pragma once
// A world save of many files that lands as one: every file is written and synced beside its
// target, a journal naming them is synced, then the files are moved over their targets. Whoever
// enters the world finishes a journal it finds (or discards one that is not whole) and removes
// the temporary files that killed saves left behind. Everything happens beneath one open folder
// and never follows a link. The journal's format is described in BlockWorldSave.cpp.
#include <string>
#include <sys/stat.h>
#include <vector>

namespace KelmEngine
{
	class CFolderHandle;

	/** one file of a world save: its target (a name in the save's folder) and its whole content */
	struct WorldSaveFile
	{
		std::string target;
		std::string bytes;
	};

	/** Writes the files into the folder as one unit: afterwards either every target holds its new
	* bytes or every target is as it was (a crash in between is finished by the next entry into
	* the world). A target that is a link is replaced by the new file, never written through; a
	* target that is a folder or another kind of file is refused before anything is written.
	* what: the kind of save, for the log. False (one "error:" line naming the file) when a file
	* could not be written: the targets then keep their old bytes. */
	bool SaveWorldFilesAsOne(const CFolderHandle& folder, const std::vector<WorldSaveFile>& files, const char* what);

	/** Entering a world's save folder (the caller holds the world): finishes a whole journal a
	* save left behind, discards one that is not whole, and removes the temporary files whose
	* writer no longer runs (IsStaleTemporaryFile). */
	void FinishInterruptedWorldSave(const CFolderHandle& folder);

	/** Whether a temporary file of an engine writer, named with the writer's process id, is left
	* over: no process has that id, or the process that has it now started after the file was
	* last written (the id was used again, as it always is for the first process of a
	* container), or it is this process's id and the file is older than this process. */
	bool IsStaleTemporaryFile(long pid, const struct stat& st);

	enum class DamagedFileKept
	{
		Kept,      // moved to "<name>.damaged-<n>"
		NotThere,  // the folder does not hold the file that was read: nothing a save replaces
		Failed,    // it could not be moved (logged): it must not be replaced
	};

	/** Keeps a world file the engine could not read under another name before anything replaces
	* it: "<name>.damaged-<n>" beside it, n one more than the highest number kept so far, so no
	* earlier copy is ever replaced. Only the file of the folder that holds the bytes that were
	* read (the same file when device and inode are given) is moved. copy: the copy's name. */
	DamagedFileKept KeepDamagedWorldFile(const CFolderHandle& folder, const std::string& name, const std::string& bytes, std::string& copy,
		const dev_t* device = nullptr, const ino_t* inode = nullptr);

	/** The name of the journal in a save folder. */
	extern const char* const kWorldSaveJournalName;
}
