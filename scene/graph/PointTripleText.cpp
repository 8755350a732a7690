#include "scene/graph/PointTripleText.h"

#include "util/StringHelper.h"

#include <cstdio>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		bool IsTripleNumberChar(char c)
		{
			return (c >= '0' && c <= '9') || c == '.';
		}

		/** Length of the number at p (an optional '-' then one or more digits or dots), or 0. */
		size_t TripleNumberLength(const char* p, const char* pEnd)
		{
			const char* q = p;
			if (q < pEnd && *q == '-')
				++q;
			const char* pDigits = q;
			while (q < pEnd && IsTripleNumberChar(*q))
				++q;
			return q > pDigits ? (size_t)(q - p) : 0;
		}

		/** Reads "n,n,n;" at p; on success stores the three numbers and the end of the match. */
		bool ReadTripleAt(const char* p, const char* pEnd, float* pValues, const char** ppMatchEnd)
		{
			for (int i = 0; i < 3; ++i)
			{
				const size_t n = TripleNumberLength(p, pEnd);
				if (n == 0)
					return false;
				const char cSep = i < 2 ? ',' : ';';
				if (p + n >= pEnd || p[n] != cSep)
					return false;
				pValues[i] = (float)StringHelper::StrToFloat(std::string(p, n).c_str());
				p += n + 1;
			}
			*ppMatchEnd = p;
			return true;
		}
	}

	void PointTripleText::Scan(const char* sText, std::vector<Vector3>& out, int nMax)
	{
		if (sText == nullptr)
			return;
		const char* p = sText;
		const char* pEnd = sText + std::strlen(sText);
		int nFound = 0;
		while (p < pEnd && (nMax < 0 || nFound < nMax))
		{
			// A match can only begin where a number begins: a '-' before a digit
			// or dot, or the first of a run of digits and dots.
			const size_t n = TripleNumberLength(p, pEnd);
			if (n == 0)
			{
				++p;
				continue;
			}
			float v[3];
			const char* pMatchEnd = nullptr;
			if (ReadTripleAt(p, pEnd, v, &pMatchEnd))
			{
				out.emplace_back(v[0], v[1], v[2]);
				++nFound;
				p = pMatchEnd;
			}
			else
			{
				// Later starts inside this number would match no better: skip it.
				p += n;
			}
		}
	}

	void PointTripleText::Append(std::string& out, const Vector3& v)
	{
		char buf[160];
		const int n = std::snprintf(buf, sizeof(buf), "%f,%f,%f;", v.x, v.y, v.z);
		if (n > 0)
			out.append(buf, (size_t)n < sizeof(buf) ? (size_t)n : sizeof(buf) - 1);
	}
}
