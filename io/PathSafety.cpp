/*
 * Judges a name purely as text, without touching the disk, so links are not seen here.
 */
#include "io/PathSafety.h"

namespace KelmEngine
{
	bool HasParentComponent(std::string_view path)
	{
		size_t nStart = 0;
		// The bound includes size(): "a/" still has an empty last component at position 2, and
		// substr may start at the end.
		while (nStart <= path.size())
		{
			size_t nEnd = path.find_first_of("/\\", nStart);
			if (nEnd == std::string_view::npos)
				nEnd = path.size();
			if (path.substr(nStart, nEnd - nStart) == "..")
				return true;
			nStart = nEnd + 1;
		}
		return false;
	}

	bool IsUnsafeRelativeName(std::string_view name)
	{
		if (name.empty())
			return false;
		if (name.find('\0') != std::string_view::npos)
			return true;
		if (name[0] == '/' || name[0] == '\\')
			return true;
		if (name.size() >= 2 && name[1] == ':')
			return true;
		return HasParentComponent(name);
	}
}
