/*
 * Derives the mask file's name and moves a tile's texture set and cells to and from that file. The
 * texture list comes first because the cell records refer to textures of the set. Records carry no
 * cell number here, so the n-th one belongs to the n-th cell and the order of cells must be the
 * same on writing and reading.
 */
#include "terrain/texture/TerrainMaskFile.h"

#include "terrain/texture/MaskFileBytes.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"
#include "util/Logger.h"

namespace KelmTerrain
{
	void GetMaskFile(std::string& maskFile, const std::string& configFile)
	{
		const std::string::size_type sep = configFile.find_last_of("/\\");
		if (sep == std::string::npos)
		{
			maskFile = configFile + ".mask";
			return;
		}
		// "maps/tile.config.txt" gives "maps/tile.mask". Without a folder the whole name stays:
		// "tile.txt" gives "tile.txt.mask".
		const std::string name = configFile.substr(sep + 1);
		maskFile = configFile.substr(0, sep + 1) + name.substr(0, name.find('.')) + ".mask";
	}

	bool ReadTerrainMaskFile(KelmEngine::CKelmFile& file, const char* name, TextureSet& set, TextureCell* const* cells, int cellCount)
	{
		KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
		if (file.isEof())
		{
			log.WriteFormated("warning: terrain mask file not found %s:\n", name);
			return false;
		}
		if (!set.ReadMask(file))
		{
			log.WriteFormated("warning: terrain mask file %s is damaged in its texture list\n", name);
			return false;
		}
		MaskFileBytes in(file);
		uint32_t count = 0;
		if (!in.Word(count))
		{
			log.WriteFormated("warning: terrain mask file %s is damaged before its cell count\n", name);
			return false;
		}
		if (static_cast<int32_t>(count) != cellCount)
		{
			log.WriteFormated("warning: texture cell count in the mask does not match the cells number in the terrain:%s \n", name);
			return false;
		}
		for (int i = 0; i < cellCount; ++i)
		{
			if (cells[i] != nullptr && !cells[i]->ReadMask(file, &set))
			{
				// Cells before i keep what they have read, and so does the set; nothing is rolled
				// back.
				log.WriteFormated("warning: terrain mask file %s is damaged in the record of cell %d\n", name, i);
				return false;
			}
		}
		return true;
	}

	bool WriteTerrainMaskFile(KelmEngine::CKelmFile& file, const TextureSet& set, TextureCell* const* cells, int cellCount)
	{
		bool ok = set.WriteMask(file);
		// The write stands left of &&, so it runs even after a failure, while ok stays false once
		// it was false.
		ok = WriteMaskFileWord(file, static_cast<uint32_t>(cellCount)) && ok;
		for (int i = 0; i < cellCount; ++i)
		{
			if (cells[i] != nullptr)
				ok = cells[i]->WriteMask(file) && ok;
			else
				ok = WriteMaskFileWord(file, 0) && ok;
		}
		return ok;
	}
}
