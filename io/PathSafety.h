#pragma once
// Tests of relative names that come from outside (archive entries, extraction
// targets, script paths): whether placing them below a folder could land
// outside it.

#include <string_view>

namespace KelmEngine
{
	/** true when one component of the path, split at '/' or '\', is ".." */
	bool HasParentComponent(std::string_view path);

	/** true when the name, placed below a folder, could land outside it: an
	* absolute path, a drive prefix, a ".." component or a NUL byte. An empty
	* name is not unsafe by itself. */
	bool IsUnsafeRelativeName(std::string_view name);
}
