/*
 * Keeps the derived shader constants in step with their inputs: the constructor and each setter
 * rerun the whole derivation rather than patching single values. The inputs are public fields, so
 * code that writes one directly has to call recalculateShaderData before it reads the derived
 * arrays. Within the derivation the order matters, because the sums need the scaled betas and the
 * base-2 and reciprocal forms need the sums.
 */
#include "scene/effects/LightScatteringData.h"

namespace KelmEngine
{
	namespace
	{
		// log2(e): exp(x) equals exp2(x * kLog2e), so a shader can work in base 2.
		constexpr float kLog2e = 1.442695f;

		void Scale(float out[4], float a, float b, float c, float s)
		{
			out[0] = a * s;
			out[1] = b * s;
			out[2] = c * s;
			out[3] = s;
		}
	}

	CLightScatteringData::CLightScatteringData() { recalculateShaderData(); }

	void CLightScatteringData::setHenyeyG(float g)
	{
		m_HGg = g;
		recalculateShaderData();
	}

	void CLightScatteringData::setRayleighScale(float s)
	{
		m_rayleighScale = s;
		recalculateShaderData();
	}

	void CLightScatteringData::setMieScale(float s)
	{
		m_mieScale = s;
		recalculateShaderData();
	}

	void CLightScatteringData::setInscatteringScale(float s)
	{
		m_inscatteringScale = s;
		recalculateShaderData();
	}

	void CLightScatteringData::setExtinctionScale(float s)
	{
		m_extinctionScale = s;
		recalculateShaderData();
	}

	void CLightScatteringData::setTerrainReflectionScale(float s)
	{
		m_terrainReflectionScale = s;
		recalculateShaderData();
	}

	void CLightScatteringData::recalculateShaderData()
	{
		const float r = m_rayleighScale, m = m_mieScale;
		Scale(m_betaRayleigh, 6.97153e-4f, 1.17891e-3f, 2.4446e-3f, r);
		Scale(m_betaMie, 5.7406e-3f, 7.39969e-3f, 1.05143e-2f, m);
		Scale(m_betaDashRayleigh, 4.16082e-5f, 7.03612e-5f, 1.45901e-4f, r);
		Scale(m_betaDashMie, 1.33379e-3f, 1.73466e-3f, 2.49762e-3f, m);
		for (int i = 0; i < 3; ++i)
			m_betaRayleighMie[i] = m_betaRayleigh[i] + m_betaMie[i];
		m_betaRayleighMie[3] = r + m;
		for (int i = 0; i < 4; ++i)
			m_log2eBetaRayleighMie[i] = m_betaRayleighMie[i] * kLog2e;
		// With the default scales red sums to 6.97153e-4 * 0.06 + 5.7406e-3 * 0.001, about
		// 4.757e-5, so its reciprocal is about 21,022.
		for (int i = 0; i < 3; ++i)
			m_oneOverBetaRayleighMie[i] = 1.f / m_betaRayleighMie[i];
		m_oneOverBetaRayleighMie[3] = 0.f;
		m_HG[0] = 1.f - m_HGg * m_HGg;
		m_HG[1] = 1.f + m_HGg;
		m_HG[2] = 2.f * m_HGg;
		const float constants[5] = {1.f, 1.f, kLog2e, 0.5f, 0.f};
		for (int i = 0; i < 5; ++i)
			m_constants[i] = constants[i];
		m_termMultipliers[0] = m_inscatteringScale;
		m_termMultipliers[1] = m_extinctionScale;
		m_termMultipliers[2] = 2.f;
		m_termMultipliers[3] = 0.f;
		Scale(m_terrainReflectance, 0.138f, 0.113f, 0.08f, m_terrainReflectionScale);
	}
}
