/*
 * Builds the readable text of compile and float state values.
 */
#include "renderer/effects/DxEffectsTree.h"

#include <sstream>

namespace DxEffectsParser
{
	std::string StateCompileValue::ToString() const { return "Target:" + m_target + " EntryPoint:" + m_entryPoint; }

	// Values 1 and 0.5 give "float2<1,0.5>" with that name, "1,0.5" with null.
	std::string FormatStateFloats(const char* name, const float* values, int count)
	{
		std::ostringstream os;
		if (name)
			os << name << '<';
		for (int i = 0; i < count; ++i)
			os << (i ? "," : "") << values[i];
		if (name)
			os << '>';
		return os.str();
	}
}
