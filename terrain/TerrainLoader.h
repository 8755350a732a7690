#pragma once
#include <cstdint>
#include <string>

namespace KelmTerrain
{
	class Terrain;

	/** The sandbox test of a file the terrain reads by a name that a script or a
	* configuration gave: the name itself and, with a relative folder (a file whose folder
	* relative names are read from), the name placed there, the two names an asset open
	* tries. Logs a refusal; true outside sandbox mode. */
	bool IsTerrainFileAllowed(const char* file, const char* relativePath = nullptr);

	/** Reads a tile's raw grids: the elevation file (n x n float32), the terrain-information
	* file (n x n uint32) and the hole file (n x n bytes), all in the machine's byte order,
	* n the integer square root of the element count. Files are opened as asset files,
	* relative names also beside the terrain settings' media path. Main thread only. */
	class Loader
	{
	public:
		/** the status of a file that cannot be read, is misnamed, too large or holds no grid */
		static constexpr uint32_t LOAD_FAILED = 0x80000008u;
		/** grids above this many points per side are refused before they are read */
		static constexpr int MAX_GRID_SIDE = 2049;

		static Loader& GetInstance();

		/** name must end in ".raw"; data receives a new[] array of size x size floats (the
		* caller frees it) and the status is 0. The last argument is not used. */
		uint32_t LoadElevations(float** data, int* size, const char* file, bool);
		/** name must end in "info.raw"; as above with uint32 values */
		uint32_t LoadTerrainInfo(uint32_t** data, int* size, const char* file);
		/** any name; data receives size x size bytes */
		uint32_t LoadHoleFile(uint8_t** data, int* size, const char* file);

		/** Reads the height map into the tile (raising its block size to (n - 1) / 8 when larger).
		* Throws TerrainException from the tile for a grid that is not 2^k or 2^k + 1 wide. */
		uint32_t LoadElevations(Terrain* tile, const char* file, float terrainSize, float elevScale, bool swapVertical);
		/** the information words of the tile (kept only when the grid matches the tile's) */
		uint32_t LoadTerrainInfo(Terrain* tile, const char* file);
		/** the tile's hole map from n x n bytes, 1 marking a hole */
		uint32_t LoadHoleFile(Terrain* tile, const char* file, short);
		/** the tile's base texture from the file, cut into 8 x 8 cells */
		void LoadTerrainTexture(Terrain* tile, const char* file);
		/** the tile's common texture from the file */
		void LoadCommonTerrainTexture(Terrain* tile, const char* file);
		/** Decodes an image file into the tile's base texture cells (base, Terrain::SetTexture) or its
		* common texture (Terrain::SetCommonTexture). False when the file cannot be read or decoded;
		* the tile's TerrainException passes through. */
		bool ApplyTexture(Terrain* tile, const char* file, bool base);

	private:
		Loader() = default;
	};

	/** Decodes a PNG, JPEG or DDS image in memory to RGB pixels (3 bytes each, rows top to
	* bottom). pixels receives a new[] array the caller frees; false, with pixels null, when
	* the bytes are no image. The last argument is not used. */
	bool LoadImage(const char* data, int size, int& width, int& height, unsigned char** pixels, bool);
}
