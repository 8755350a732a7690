#pragma once
// The mask file of a terrain tile: the texture list of its texture set, the cell count and
// one record per texture cell (binary, little-endian).
#include <string>

namespace KelmEngine
{
	class CKelmFile;
}

namespace KelmTerrain
{
	class TextureCell;
	class TextureSet;

	/** the mask file beside a tile configuration file: its folder, its name up to the first dot, ".mask" */
	void GetMaskFile(std::string& maskFile, const std::string& configFile);

	/** Reads the texture list into the set and the cell records into the cells. A file at
	* its end, a cell count other than cellCount or a damaged record stops the read with one
	* "warning:" naming the file; the result is then false. */
	bool ReadTerrainMaskFile(KelmEngine::CKelmFile& file, const char* name, TextureSet& set, TextureCell* const* cells, int cellCount);
	/** writes the texture list, the cell count and every cell's record */
	bool WriteTerrainMaskFile(KelmEngine::CKelmFile& file, const TextureSet& set, TextureCell* const* cells, int cellCount);
}
