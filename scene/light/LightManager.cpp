/*
 * Ranks the registered lights for one object at a time and hands back the strongest few. Both
 * GetBestLights calls first write a score into each light, then let FillLightList sort the shared
 * list and copy its leading part. The scores live in the light records themselves, so they
 * describe only the latest query, and a query may reorder the list.
 */
#include "scene/light/LightManager.h"

#include "math/NumberCast.h"
#include "scene/light/LightParam.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace KelmEngine
{
	CLightManager::CLightManager() : m_nLastResultNum(0)
	{
		m_lights.reserve(10);
	}

	CLightManager& CLightManager::GetSingleton()
	{
		static CLightManager s_manager;
		return s_manager;
	}

	bool CLightManager::RegisterLight(CLightParam* pLight)
	{
		if (pLight == nullptr)
			return false;
		if (std::find(m_lights.begin(), m_lights.end(), pLight) == m_lights.end())
			m_lights.push_back(pLight);
		return true;
	}

	bool CLightManager::UnRegisterLight(CLightParam* pLight)
	{
		m_lights.erase(std::remove(m_lights.begin(), m_lights.end(), pLight), m_lights.end());
		return true;
	}

	void CLightManager::ComputeLightScore(CLightParam* pLight, const Vector3& vPos, float fRadius)
	{
		switch (pLight->Type)
		{
		case CLightParam::Light_Directional:
			pLight->m_nScore = 100;
			break;
		case CLightParam::Light_Point:
		{
			// Doubles keep r * r above zero even for the smallest radius, whose square would
			// underflow to 0 as a float.
			const double r = fRadius > 0.f ? (double)fRadius : (double)std::numeric_limits<float>::min();
			const double d2 = (double)(pLight->Position - vPos).squaredLength();
			const double R = (double)pLight->Range + r;
			if (d2 > R * R)
				pLight->m_nScore = 0;
			else
			{
				// With radius 1 and range 3, R is 4: an object at the light scores 16 / 1 * 100 =
				// 1600, one at distance 2 scores 1200, and one at distance 4 scores 0 and is left
				// out.
				const double score = (R * R - d2) / (r * r) * 100.0;
				pLight->m_nScore = score >= (double)INT_MAX ? INT_MAX : KelmEngine::SaturatingCast<int>(score);
			}
			break;
		}
		default:
			pLight->m_nScore = 1;
			break;
		}
	}

	int CLightManager::FillLightList(std::vector<CLightParam*>& out, int nMaxCount)
	{
		std::sort(m_lights.begin(), m_lights.end(), [](const CLightParam* a, const CLightParam* b) { return a->m_nScore > b->m_nScore; });
		if (m_lights.empty() || m_lights[0]->m_nScore <= 0 || nMaxCount <= 0)
			return 0;
		int nCount = 0;
		for (size_t i = 0; i < m_lights.size() && nCount < nMaxCount && m_lights[i]->m_nScore > 0; ++i)
		{
			// Slots past the returned count keep older pointers, so readers must stop at the
			// count.
			if (i < out.size())
				out[i] = m_lights[i];
			else
				out.push_back(m_lights[i]);
			++nCount;
		}
		return nCount;
	}

	int CLightManager::GetBestLights(const Vector3& vPos, float fRadius, int nMaxCount)
	{
		int nCount = 0;
		if (nMaxCount > 0)
		{
			for (CLightParam* pLight : m_lights)
				ComputeLightScore(pLight, vPos, fRadius);
			nCount = FillLightList(m_lastResult, nMaxCount);
		}
		m_nLastResultNum = nCount;
		return nCount;
	}

	int CLightManager::GetBestLights(const Vector3& vPos, float fRadius, std::vector<CLightParam*>& out, int nMaxCount)
	{
		if (nMaxCount <= 0)
			return 0;
		for (CLightParam* pLight : m_lights)
			ComputeLightScore(pLight, vPos, fRadius);
		return FillLightList(out, nMaxCount);
	}
}
