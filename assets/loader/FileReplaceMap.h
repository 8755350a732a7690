#pragma once
// The file replace map: a file asked for under one name is read from another.
// Scripts fill it from replace files ("source,target" lines) or direct pairs.
#include "util/mutex.h"

#include <map>
#include <string>

namespace KelmEngine
{
/** Finds the first "source,target" pair of a line: the first run of
 * non-comma bytes followed by a comma and at least one non-comma byte; the
 * target runs to the next comma or the end. False when the line has none. */
bool ScanReplaceLine(const std::string& line, std::string& source, std::string& target);

class CFileReplaceMap
{
public:
	CFileReplaceMap() = default;
	CFileReplaceMap(const std::string& fileName, bool overwrite) { LoadReplaceFile(fileName, overwrite); }

	static CFileReplaceMap& GetSingleton();

	/** A replace file, or a direct pair "source,target" ("source," removes the
	 * source). overwrite first empties the map. Targets that are absolute or
	 * climb with ".." are refused. */
	void LoadReplaceFile(const std::string& fileName, bool overwrite);
	/** Replaces the name by its target when it is a source name. */
	bool ReplaceFile(std::string& name);
	bool IsEmpty();

private:
	/** Maps the pair (the lock held); returns 1 when the source is new, 0 when
	 * it kept or changed its target, -1 when refused. The asset loaded under the
	 * source is unloaded when its target changed, and also for a new source when
	 * unloadNewSource is set (direct pairs). */
	int SetPair(const std::string& source, const std::string& target, bool unloadNewSource);
	/** Removes the source (the lock held); unloads the asset loaded under it when it was mapped. */
	void RemoveSource(const std::string& source);

	std::map<std::string, std::string> m_replacements;
	KelmEngine::mutex m_lock;
};
} // namespace KelmEngine
