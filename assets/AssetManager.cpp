#include "assets/AssetManager.h"

namespace KelmEngine
{
	std::string AssetNameToLower(const std::string& name)
	{
		std::string lower(name);
		for (char& c : lower)
		{
			if (c >= 'A' && c <= 'Z')
				c = (char)(c - 'A' + 'a');
		}
		return lower;
	}
}
