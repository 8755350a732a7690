// A tile's mask file travels with a downloaded world: any bytes are read into the 64 cells
// of a tile or refused without reading past them, and what was read saves to bytes that
// read back and save again to the same bytes.
#include "io/KelmFile.h"
#include "terrain/texture/TerrainMaskFile.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
	struct FuzzMaskTile
	{
		KelmTerrain::TextureSet set;
		std::vector<std::unique_ptr<KelmTerrain::TextureCell>> cells;
		std::vector<KelmTerrain::TextureCell*> pointers;

		FuzzMaskTile()
		{
			for (int i = 0; i < 64; ++i)
			{
				cells.push_back(std::make_unique<KelmTerrain::TextureCell>(i));
				// the tile gives every cell its base texture before it reads the masks
				cells.back()->SetTexture(new KelmTerrain::Texture());
				pointers.push_back(cells.back().get());
			}
		}

		bool Read(const std::string& bytes)
		{
			KelmEngine::CKelmFile f(const_cast<char*>(bytes.data()), static_cast<int>(bytes.size()), true);
			return KelmTerrain::ReadTerrainMaskFile(f, "fuzz.mask", set, pointers.data(), 64);
		}

		std::string Write()
		{
			KelmEngine::CKelmFile f;
			if (!f.OpenFile("<memory>", false))
				std::abort();
			KelmTerrain::WriteTerrainMaskFile(f, set, pointers.data(), 64);
			return f.getBuffer() != nullptr ? std::string(f.getBuffer(), static_cast<size_t>(f.getSize())) : std::string();
		}
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzMaskTile first;
	if (!first.Read(std::string(reinterpret_cast<const char*>(data), size)))
		return 0;
	const std::string saved = first.Write();
	FuzzMaskTile second;
	if (!second.Read(saved) || second.Write() != saved)
		std::abort();
	return 0;
}
