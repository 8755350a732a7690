#pragma once

#include "math/Vector3.h"

#include <vector>

namespace KelmEngine
{
	class CLightParam;

	/** Collects the lights of the current frame (not owned) and picks, for an
	* object at a position with a radius, the lights that affect it most:
	* point lights by how deep the object sits in their reach, directional
	* lights (100), then the others (1). Main thread only. */
	class CLightManager
	{
	public:
		CLightManager();
		static CLightManager& GetSingleton();

		int GetNumLights() const { return (int)m_lights.size(); }
		const std::vector<CLightParam*>& GetLights() const { return m_lights; }
		void CleanupLights() { m_lights.clear(); }
		/** False for null; a listed light is not added again. */
		bool RegisterLight(CLightParam* pLight);
		/** Removes every occurrence, keeping the order of the others. */
		bool UnRegisterLight(CLightParam* pLight);

		/** Writes the light's score for an object at the position. A radius of
		* 0 or less counts as the smallest positive radius; the score is clamped
		* to the int range. */
		static void ComputeLightScore(CLightParam* pLight, const Vector3& vPos, float fRadius);
		/** Scores the lights into the last result; returns its count (0 when nMaxCount <= 0). */
		int GetBestLights(const Vector3& vPos, float fRadius, int nMaxCount);
		/** Scores the lights into out; the last result is left alone. */
		int GetBestLights(const Vector3& vPos, float fRadius, std::vector<CLightParam*>& out, int nMaxCount);
		/** Sorts the lights by score and puts the leading positive ones into out (overwriting); returns the count. */
		int FillLightList(std::vector<CLightParam*>& out, int nMaxCount);

		const std::vector<CLightParam*>& GetLastResult() const { return m_lastResult; }
		int GetLastResultNum() const { return m_nLastResultNum; }

	private:
		std::vector<CLightParam*> m_lights;
		std::vector<CLightParam*> m_lastResult;
		int m_nLastResultNum;
	};
}
