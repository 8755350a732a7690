#pragma once

#include "math/Vector3.h"

#include <string>
#include <vector>

namespace KelmEngine
{
	/** The "x,y,z;" point lists of zone planes and portal corners. Each
	* number is an optional '-' followed by digits and dots; points are found
	* left to right, each after the end of the previous one, and anything
	* between them is skipped. Linear in the text's length. */
	namespace PointTripleText
	{
		/** Appends the points found (at most nMax; a negative nMax means all). */
		void Scan(const char* sText, std::vector<Vector3>& out, int nMax = -1);
		/** Appends "%f,%f,%f;". */
		void Append(std::string& out, const Vector3& v);
	}
}
