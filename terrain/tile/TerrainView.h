#pragma once
#include "math/Plane.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	class CCameraFrustum;
}

namespace KelmTerrain
{
	/** The view that tile tessellation reads: written once per frame by the global terrain
	* from the scene's camera, render origin and fog switch. Without a frustum every box
	* counts as visible; without a fog plane no box lies beyond the fog. Main thread only. */
	struct TerrainView
	{
		/** the eye in scene space */
		KelmEngine::Vector3 eye = KelmEngine::Vector3(0.f, 0.f, 0.f);
		/** the scene's render origin */
		KelmEngine::Vector3 renderOrigin = KelmEngine::Vector3(0.f, 0.f, 0.f);
		bool fogEnabled = false;
		const KelmEngine::CCameraFrustum* frustum = nullptr;
		bool hasFogPlane = false;
		/** in render coordinates; side 1 lies beyond the fog */
		KelmEngine::Plane fogPlane;

		static TerrainView& Current();
	};
}
