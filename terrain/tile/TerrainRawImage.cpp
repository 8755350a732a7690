// The raw-image path of a tile: base and common textures from RGB pixels in memory.
#include "app/TerrainSettings.h"
#include "terrain/HeightFieldBuffer.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/tile/Terrain.h"

#include <cstdio>

namespace KelmTerrain
{
	namespace
	{
		/** the side of a cell texture cut from the tile's image */
		constexpr int kCellTextureSize = 256;
	}

	bool Terrain::SetTexture(const uint8_t* rgb, int width, int height)
	{
		if (width < 257 || height < 257)
			throw TerrainException("The overall terrain texture must be > 256 in both width and height");
		// no cells until the image is cut: the blocks forget the old ones too
		AllocateTextureCells(0, 0);
		m_nBaseTextureWidth = width;
		m_nBaseTextureHeight = height;
		const Settings& settings = Settings::GetInstance();
		if (settings.IsHeadless())
			return true;
		if (!settings.UseBorders() && !(IsPowerOf2(width) && IsPowerOf2(height)))
			throw TerrainException("The texture is NOT a power of 2 in both width and height.\nTextures must be a power of 2 in both width and height.");
		ChopTexture(rgb, width, height, kCellTextureSize);
		if (settings.IsVerbose())
			std::printf("TERRAIN: Texture set successfully\n");
		if (settings.GetPreloadTextures())
			PreloadTextures();
		return true;
	}

	void Terrain::ChopTexture(const uint8_t* rgb, int width, int height, int tileSize)
	{
		DeleteTextureCells();
		if (rgb == nullptr || tileSize < 1 || width < 1 || height < 1)
		{
			LayOutTextureCells(0, 0);
			return;
		}
		const bool borders = Settings::GetInstance().UseBorders();
		const bool compressed = Settings::GetInstance().IsTextureCompression();
		// with borders neighbouring cells share one pixel: a cell is tileSize + 2 wide, a step tileSize + 1
		const int step = borders ? tileSize + 1 : tileSize;
		const int side = borders ? tileSize + 2 : tileSize;
		const int across = borders ? (width - 1) / step : width / tileSize;
		const int down = borders ? (height - 1) / step : height / tileSize;
		LayOutTextureCells(across, down);
		for (int row = 0; row < down; ++row)
		{
			for (int column = 0; column < across; ++column)
			{
				const size_t first = (static_cast<size_t>(row) * step * static_cast<size_t>(width) + static_cast<size_t>(column) * step) * 3;
				TextureCell* cell = new TextureCell(static_cast<int>(m_cells.size()));
				cell->SetTexture(new Texture(rgb + first, side, side, width, borders ? 1 : 0, false, compressed, false));
				m_cells.push_back(cell);
			}
		}
		// the blocks name their texture cells
		if (m_pRootBlock)
			BuildBlocks();
	}

	bool Terrain::SetCommonTexture(const uint8_t* pixels, int width, int height)
	{
		if (pixels == nullptr)
			return false;
		if (!(IsPowerOf2(width) && IsPowerOf2(height)))
			throw TerrainException("The detail texture image file is NOT a power of 2 in both width and height.\nTexture files must be a power of 2 in both width and height.");
		SetCommonTexture(new Texture(pixels, width, height, width, 0, false, Settings::GetInstance().IsTextureCompression(), false));
		if (Settings::GetInstance().IsVerbose())
			std::printf("TERRAIN: Common texture set successfully\n");
		return true;
	}

	void Terrain::PreloadTextures()
	{
		for (TextureCell* cell : m_cells)
		{
			cell->BindTexture();
			cell->BindMask();
			for (int i = 0; i < cell->GetNumberOfDetails(); ++i)
			{
				cell->BindDetail(i);
				cell->BindMask(i);
			}
		}
	}
}
