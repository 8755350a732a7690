#pragma once

namespace KelmEngine
{
	/** Daylight scattering settings of the sky and the air: six user scales and
	* the constants a scattering shader takes, derived from them (Rayleigh and
	* Mie coefficients per colour channel, their sums, reciprocals and base-2
	* forms, the Henyey-Greenstein phase terms and a terrain reflectance). The
	* sun owns one; no drawing reads it. */
	class CLightScatteringData
	{
	public:
		CLightScatteringData();

		void setHenyeyG(float g);
		void setRayleighScale(float s);
		void setMieScale(float s);
		void setInscatteringScale(float s);
		void setExtinctionScale(float s);
		void setTerrainReflectionScale(float s);

		/** Derives every constant from the six inputs. */
		void recalculateShaderData();

		// inputs
		float m_HGg = 0.98f;
		float m_rayleighScale = 0.06f;
		float m_mieScale = 0.001f;
		float m_inscatteringScale = 0.27f;
		float m_extinctionScale = 1.33f;
		float m_terrainReflectionScale = 0.2f;

		// derived
		float m_betaRayleigh[4] = {};
		float m_betaMie[4] = {};
		float m_betaDashRayleigh[4] = {};
		float m_betaDashMie[4] = {};
		float m_betaRayleighMie[4] = {};
		float m_log2eBetaRayleighMie[4] = {};
		float m_oneOverBetaRayleighMie[4] = {};
		float m_HG[3] = {};
		float m_constants[5] = {};
		float m_termMultipliers[4] = {};
		float m_terrainReflectance[4] = {};
	};
}
