#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	/** The global terrain as the scene graph's picking asks it. The terrain
	* layer registers its implementation; until then there is no terrain and
	* every ray misses. Main thread only. */
	class ISceneTerrain
	{
	public:
		virtual ~ISceneTerrain() = default;
		/** Distance from the origin to the first terrain hit along the unit direction within
		* the distance, writing the hit point; negative on a miss. */
		virtual float IntersectRay(const Vector3& vOrigin, const Vector3& vDir, Vector3& vHit, float fMaxDist) { return -1.f; }

		/** Registers the terrain (not owned); null restores the one without terrain. */
		static void SetInstance(ISceneTerrain* pTerrain);
		static ISceneTerrain& GetInstance();
	};
}
