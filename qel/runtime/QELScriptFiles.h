#pragma once
// How the scripting state finds and reads script files: through the file
// layer (disk, mounted archives, search paths).
#include <cstdint>
#include <string>

namespace QEL
{
enum ScriptFileWhere : uint32_t
{
	ScriptFile_Disk = 1,
	ScriptFile_Archives = 2,
	ScriptFile_SearchPaths = 4,
	ScriptFile_All = 7,
};

/** Location code where the file was found (0 when nowhere). */
uint32_t FindScriptFile(const std::string& name, uint32_t where);
/** The development folder, or "". */
std::string GetScriptDevDirectory();
/** Reads the whole file from the given location; false when it cannot be opened. */
bool ReadScriptFile(const std::string& path, uint32_t location, std::string& out);
} // namespace QEL
