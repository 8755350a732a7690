#pragma once

namespace KelmTerrain
{
	/** The grid of terrain tiles around the camera. Tiles are numbered by a spiral of
	* non-negative ids that the tile cache and the world configuration's tile table share. */
	class TerrainLattice
	{
	public:
		/** positions with |x| + |y| below this have an id; the 32-bit ids of farther ones overflow */
		static constexpr int MAX_LATTICE_DISTANCE = 23000;

		/** whether (x, y) has a tile id */
		static bool IsOnLattice(int x, int y);
		/** the id of (x, y); -1 for a position off the lattice */
		static int GetTileIDFromXY(int x, int y);
		/** the position of an id; false (x and y untouched) for a negative id */
		static bool GetXYFromTileID(int id, int* x, int* y);
	};
}
