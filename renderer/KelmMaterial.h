#pragma once

#include "math/LinearColor.h"

namespace KelmEngine
{
	/** The surface material the engine hands to effects: colours (red, green,
	* blue, alpha) and the specular power. */
	struct _KelmMaterial
	{
		LinearColor Diffuse{1.f, 1.f, 1.f, 1.f};
		LinearColor Ambient{0.f, 0.f, 0.f, 1.f};
		LinearColor Specular{0.f, 0.f, 0.f, 1.f};
		LinearColor Emissive{0.f, 0.f, 0.f, 1.f};
		float Power = 0.f;
	};
}
