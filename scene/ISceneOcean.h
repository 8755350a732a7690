#pragma once

#include "math/Vector3.h"

namespace KelmEngine
{
	/** The global ocean as moving characters read it: whether it is on, its
	* water level and whether a point lies under it. The layer that draws the
	* ocean registers one at start-up; until then there is no ocean. Main
	* thread only. */
	class ISceneOcean
	{
	public:
		virtual ~ISceneOcean() = default;
		virtual bool OceanEnabled() { return false; }
		virtual float GetWaterLevel() { return 0.f; }
		/** Below the water level; false while the ocean is off. */
		virtual bool IsPointUnderWater(const Vector3& vPos) { return OceanEnabled() && vPos.y < GetWaterLevel(); }

		/** Registers the ocean (not owned); null restores the one without water. */
		static void SetInstance(ISceneOcean* pOcean);
		static ISceneOcean& GetInstance();
	};
}
