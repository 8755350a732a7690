/*
 * Paints a round, fading brush into the byte masks of a terrain's texture cells. The point version
 * of Paint turns a position into a cell and mask texel and hands over to the texel version, which
 * changes the bytes, spills into adjacent cells, then reloads and normalises the masks it touched.
 * Width, intensities and erase mode persist between strokes, so set them before painting. Painting
 * can itself shrink the width for good.
 */
#include "terrain/Brush.h"

#include "app/TerrainSettings.h"
#include "math/NumberCast.h"
#include "terrain/tile/Terrain.h"

#include <algorithm>
#include <cmath>

namespace KelmTerrain
{
	Brush::Brush(int width)
	{
		m_nWidth = width < 2 ? 1 : width;
		BuildBuffer();
	}

	void Brush::SetWidth(int w)
	{
		if (w < 2)
			w = 1;
		// The shape always holds width times width bytes, so an unchanged width needs no rebuild.
		if (w == m_nWidth)
			return;
		m_nWidth = w;
		BuildBuffer();
	}

	void Brush::BuildBuffer()
	{
		const int w = m_nWidth;
		// A width of 1 needs its own case: the formula below would put its only texel about 0.71
		// from the centre with a radius of 0.5, which clamps to 0 and paints nothing.
		if (w < 2)
		{
			m_shape.assign(1, 255);
			return;
		}
		m_shape.assign(static_cast<size_t>(w) * static_cast<size_t>(w), 0);
		const float c = w * 0.5f;
		for (int j = 0; j < w; ++j)
		{
			for (int i = 0; i < w; ++i)
			{
				const float d = std::sqrt((c - i) * (c - i) + (c - j) * (c - j));
				// Strength is 1 minus distance over radius. For width 4, texel (2, 2) gets 1, (1,
				// 2) gets 0.5 and (0, 2) gets 0; the corner (0, 0) goes negative and is clamped to
				// 0.
				float v = 1.f + d / (w * -0.5f);
				v = std::max(std::min(v, 1.f), 0.f);
				m_shape[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(w)] = static_cast<uint8_t>(KelmEngine::SaturatingCast<int>(v * 255.f));
			}
		}
	}

	int Brush::CutWidth(float wanted, int maskWidth)
	{
		// For a mask of 64 the limit is 127. Half of that is 63, so a stroke centred on any texel
		// from 0 to 63 covers at most -63 to 126 and never reaches beyond the adjacent cells,
		// which Paint relies on.
		const float limit = static_cast<float>(2 * std::max(maskWidth, 1) - 1);
		// NaN and anything below one texel paint one texel
		if (!(wanted >= 1.f))
			return 1;
		return KelmEngine::SaturatingCast<int>(std::min(wanted, limit));
	}

	void Brush::CutToMaskWidth(int maskWidth)
	{
		SetWidth(CutWidth(static_cast<float>(m_nWidth), maskWidth));
	}

	Brush& Brush::GetSharedBrush()
	{
		// Created on the first call and shared from then on, so a setting changed by one user is
		// seen by the next.
		static Brush s_brush(20);
		return s_brush;
	}

	void Brush::Paint(Terrain* tile, int index, float x, float y)
	{
		int column = 0, row = 0;
		float u = 0.f, v = 0.f;
		tile->GetTextureCoordinates(x, y, column, row, u, v);
		const int w = Settings::GetInstance().GetTextureMaskWidth();
		// The fractions within the cell become texels: 0.5 across a mask of 64 gives texel 32.
		Paint(tile, index, column, row, KelmEngine::SaturatingCast<int>(u * static_cast<float>(w)), KelmEngine::SaturatingCast<int>(static_cast<float>(w) * v));
	}

	void Brush::Paint(Terrain* tile, int index, int column, int row, int maskX, int maskY)
	{
		const int w = Settings::GetInstance().GetTextureMaskWidth();
		if (tile == nullptr || w <= 0)
			return;
		// a brush wider than two masks is cut and rebuilt, so its shape is read with its own width
		CutToMaskWidth(w);
		const int width = m_nWidth;
		const int half = width / 2;
		const int target = KelmEngine::SaturatingCast<int>(m_fMaxIntensity * 255.f);
		bool left = false, right = false, up = false, down = false;
		for (int bj = 0; bj < width; ++bj)
		{
			for (int bi = 0; bi < width; ++bi)
			{
				// Width 5 covers two texels on both sides of the centre; width 4 covers two before
				// it and one after.
				const int mx = maskX - half + bi, my = maskY - half + bj;
				const int cellColumn = mx < 0 ? column - 1 : (mx >= w ? column + 1 : column);
				const int cellRow = my < 0 ? row - 1 : (my >= w ? row + 1 : row);
				left = left || mx < 0;
				right = right || mx >= w;
				up = up || my < 0;
				down = down || my >= w;
				if (cellColumn < 0 || cellRow < 0 || cellColumn >= tile->GetNumberOfTextureTilesWidth() || cellRow >= tile->GetNumberOfTextureTilesHeight())
					continue;
				// Wraps the texel into the neighbour's mask: with a width of 64, -3 becomes 61 in
				// the cell before and 66 becomes 2 in the cell after.
				const int localX = mx < 0 ? mx + w : (mx >= w ? mx - w : mx);
				const int localY = my < 0 ? my + w : (my >= w ? my - w : my);
				int maskWidth = 0, maskHeight = 0;
				uint8_t* bits = tile->GetMaskBits(cellColumn, cellRow, index, maskWidth, maskHeight);
				if (bits == nullptr || localX < 0 || localY < 0 || localX >= w || localY >= w)
					continue;
				uint8_t& b = bits[static_cast<size_t>(localY) * static_cast<size_t>(w) + static_cast<size_t>(localX)];
				const int delta = KelmEngine::SaturatingCast<int>(m_shape[static_cast<size_t>(bi) + static_cast<size_t>(bj) * static_cast<size_t>(width)] * m_fIntensity);
				int value = b;
				// The target is a ceiling when painting and a floor when erasing. With target 127
				// and delta 25, painting takes 120 to 127 and leaves 200 alone, while erasing
				// takes 140 to 127. Erasing down to nothing needs a maximum intensity of 0.
				if (!m_bErase && value < target)
					value = std::min(value + delta, target);
				else if (m_bErase && value > target)
					value = std::max(value - delta, target);
				b = static_cast<uint8_t>(std::clamp(value, 0, 255));
			}
		}
		// Both arrays list the cells in the same order, centre first and then clockwise from the
		// upper left, so keep them in step. A corner counts only if both of its sides were
		// crossed.
		const bool touched[9] = { true, left && up, up, right && up, right, right && down, down, left && down, left };
		const int offsets[9][2] = { { 0, 0 }, { -1, -1 }, { 0, -1 }, { 1, -1 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { -1, 1 }, { -1, 0 } };
		for (int k = 0; k < 9; ++k)
		{
			if (touched[k])
				tile->ReloadMask(column + offsets[k][0], row + offsets[k][1], index);
		}
		// A second pass, so every touched mask has been reloaded before the first one is
		// normalised.
		for (int k = 0; k < 9; ++k)
		{
			if (touched[k])
				tile->NormalizeMask(column + offsets[k][0], row + offsets[k][1], index, true);
		}
	}
}
