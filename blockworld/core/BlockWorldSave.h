#pragma once
// A world save of many files that lands as one: every file is written and synced beside its
// target, a journal naming them is synced, then the files are moved over their targets. Whoever
// enters the world finishes a journal it finds (or discards one that is not whole) and removes
// the temporary files that killed saves left behind. The journal's format is described in
// BlockWorldSave.cpp.
#include <string>
#include <vector>

namespace KelmEngine
{
	/** one file of a world save: its target (as the world names it) and its whole content */
	struct WorldSaveFile
	{
		std::string target;
		std::string bytes;
	};

	/** Writes the files as one unit: afterwards either every target holds its new bytes or every
	* target is as it was (a crash in between is finished by the next entry into the world). The
	* targets must lie in one folder where scripts may write; what: the kind of save, for the log.
	* False (one "error:" line naming the file) when a file could not be written: the targets then
	* keep their old bytes. */
	bool SaveWorldFilesAsOne(const std::vector<WorldSaveFile>& files, const char* what);

	/** Entering a world's save folder: finishes a whole journal a save left behind, discards one
	* that is not whole, and removes the temporary files of writers that no longer run. */
	void FinishInterruptedWorldSave(const std::string& folder);

	/** Keeps a world file the engine could not read under another name before anything replaces
	* it: "<name>.damaged-<n>" beside it, n the first number free. Only a file on the disk in a
	* folder where scripts may write, holding the bytes that were read, is moved. The copy's name
	* (empty when nothing was kept; why is logged). */
	std::string KeepDamagedWorldFile(const std::string& fileName, const std::string& bytes);

	/** The name of the journal in a save folder. */
	extern const char* const kWorldSaveJournalName;
}
