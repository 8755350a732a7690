/*
 * Holds the shared world record, a power-of-two split and a generator of normally distributed
 * pairs.
 */
#include "scene/graph/ObjectEvents.h"

#include "app/Portability.h"

#include <cmath>

namespace KelmEngine
{
	CWorldInfo& CWorldInfo::GetSingleton()
	{
		static CWorldInfo s_info("_emptyworld/_emptyworld.worldconfig.txt");
		return s_info;
	}

	bool Powerof2(int n, int* pExponent, int* pPower)
	{
		if (n < 2)
		{
			*pExponent = 0;
			*pPower = 1;
			return false;
		}
		int nExponent = 0;
		// The cap at 30 keeps the shift within int. For n = 20, 16 fits and 32 does not: exponent
		// 4, power 16, false.
		while (nExponent < 30 && (1 << (nExponent + 1)) <= n)
			++nExponent;
		*pExponent = nExponent;
		*pPower = 1 << nExponent;
		return n == *pPower;
	}

	void GaussRandomPair(float& a, float& b, float fMean, float fDeviation, float (*uniform)())
	{
		float u, v, s;
		// s = 0 would divide by zero below: draw again then too.
		do
		{
			u = 2.f * uniform() - 1.f;
			v = 2.f * uniform() - 1.f;
			s = u * u + v * v;
		} while (s >= 1.f || s == 0.f);
		// With s between 0 and 1 the logarithm is negative, so the root is real.
		const float f = std::sqrt(-2.f * std::log(s) / s);
		a = u * f * fDeviation + fMean;
		b = v * f * fDeviation + fMean;
	}

	void GaussRandomPair(float& a, float& b, float fMean, float fDeviation)
	{
		GaussRandomPair(a, b, fMean, fDeviation, frand);
	}
}
