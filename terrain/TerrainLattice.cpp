#include "terrain/TerrainLattice.h"

#include <cmath>
#include <cstdlib>

namespace KelmTerrain
{
	bool TerrainLattice::IsOnLattice(int x, int y)
	{
		return x > -MAX_LATTICE_DISTANCE && x < MAX_LATTICE_DISTANCE && y > -MAX_LATTICE_DISTANCE && y < MAX_LATTICE_DISTANCE
			&& std::abs(x) + std::abs(y) < MAX_LATTICE_DISTANCE;
	}

	int TerrainLattice::GetTileIDFromXY(int x, int y)
	{
		if (!IsOnLattice(x, y))
			return -1;
		if (x >= 0)
		{
			const int n = x + std::abs(y);
			return 4 * (n + 1) * (n + 1) + n + 1 + y;
		}
		const int m = 1 - x + std::abs(y);
		return m * (4 * m + 3) + y;
	}

	bool TerrainLattice::GetXYFromTileID(int id, int* x, int* y)
	{
		if (id < 0)
			return false;
		// the integer square root: a single-precision root can round across a square near 2^31
		long long a = static_cast<long long>(std::sqrt(static_cast<float>(id)));
		while (a * a > id)
			--a;
		while ((a + 1) * (a + 1) <= id)
			++a;
		const int r = id - static_cast<int>(a * a);
		const int h = static_cast<int>(a) / 2;
		if (r < a)
		{
			*y = r - h;
			*x = h - 1 - std::abs(*y);
		}
		else
		{
			*y = r - 3 * h;
			*x = std::abs(*y) - h + 1;
		}
		return true;
	}
}
