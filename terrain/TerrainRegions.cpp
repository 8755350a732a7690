/*
 * Keeps the named rasters that classify a tile's ground and answers which value lies at a
 * tile-local position. A lookup finds the layer by name, scales the position by the tile size to a
 * column and row, and joins the pixel's bytes into one number. A current name must be chosen
 * before a file path can be set for it. ScanRegionLine stands apart and cuts a name and a file out
 * of a configuration line.
 */
#include "terrain/TerrainRegions.h"

#include "util/Logger.h"

#include <algorithm>

namespace KelmTerrain
{
	namespace
	{
		bool IsRegionWordChar(char c)
		{
			return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
		}

		int ClampRegionIndex(int i, int count)
		{
			// The outer max covers an empty raster: count 0 gives min(i, -1), at most -1, which is
			// lifted to 0.
			return std::max(0, std::min(i, count - 1));
		}

		const std::string& EmptyRegionText()
		{
			static const std::string s_empty;
			return s_empty;
		}
	}

	uint32_t CRegionLayer::GetPixelValue(int column, int row) const
	{
		if (m_nBytesPerPixel <= 0 || m_pixels.empty())
			return 0;
		column = ClampRegionIndex(column, m_nColumns);
		row = ClampRegionIndex(row, m_nRows);
		const size_t start = static_cast<size_t>(row) * static_cast<size_t>(m_nRowStride) + static_cast<size_t>(column) * static_cast<size_t>(m_nBytesPerPixel);
		uint32_t value = 0;
		// Bytes 0x34, 0x12 give 0x1234. The size test ends the sum at the buffer's end, and the
		// modulo keeps the shift below 32, where it is defined.
		for (int i = 0; i < m_nBytesPerPixel && start + static_cast<size_t>(i) < m_pixels.size(); ++i)
			value += static_cast<uint32_t>(m_pixels[start + static_cast<size_t>(i)]) << ((8 * i) % 32);
		return value;
	}

	CTerrainRegions::~CTerrainRegions()
	{
		for (auto& [name, layer] : m_regions)
			delete layer;
	}

	void CTerrainRegions::LoadRegion(const std::string& name, const char* file)
	{
		if (m_regions.count(name) != 0)
			return;
		auto* layer = new CRegionLayer();
		layer->SetFileName(file != nullptr ? file : "");
		layer->LoadFromFile(file, 0);
		m_regions[name] = layer;
	}

	CRegionLayer* CTerrainRegions::GetRegion(const std::string& name) const
	{
		const auto it = m_regions.find(name);
		return it == m_regions.end() ? nullptr : it->second;
	}

	uint32_t CTerrainRegions::GetValue(const std::string& name, float x, float y) const
	{
		return GetValue(GetRegion(name), x, y);
	}

	uint32_t CTerrainRegions::GetValue(const CRegionLayer* layer, float x, float y) const
	{
		if (layer == nullptr || layer->GetBytesPerPixel() <= 0)
			return 0;
		const float fy = (y / m_fHeight) * static_cast<float>(layer->GetRows());
		// With a width of 512 and 256 columns, x = 100 gives 50. While the width is still 0, x = 0
		// gives NaN, which fails both comparisons below and so becomes column 0.
		const float fx = (x / m_fWidth) * static_cast<float>(layer->GetColumns());
		// outside or non-finite positions clamp to the raster's edge before any integer conversion
		const int row = fy >= static_cast<float>(layer->GetRows()) ? layer->GetRows() - 1 : (fy > 0.f ? static_cast<int>(fy) : 0);
		const int column = fx >= static_cast<float>(layer->GetColumns()) ? layer->GetColumns() - 1 : (fx > 0.f ? static_cast<int>(fx) : 0);
		return layer->GetPixelValue(column, row);
	}

	// Indices count in name order: with "a" and "c" loaded, 1 means "c"; once "b" is added, 1
	// means "b". An index out of range is stored as -1 and leaves the current name as it was.
	void CTerrainRegions::SetCurrentRegionIndex(int index)
	{
		m_nCurrentRegionIndex = index;
		if (index >= 0 && index < GetNumOfRegions())
		{
			auto it = m_regions.begin();
			std::advance(it, index);
			m_currentRegionName = it->first;
		}
		else
		{
			m_nCurrentRegionIndex = -1;
		}
	}

	int CTerrainRegions::SetCurrentRegionName(const std::string& name)
	{
		// The name is kept even when no layer has it, since SetCurrentRegionFilepath creates the
		// missing layer under it.
		m_currentRegionName = name;
		const auto it = m_regions.find(name);
		m_nCurrentRegionIndex = it == m_regions.end() ? -1 : static_cast<int>(std::distance(m_regions.begin(), it));
		return m_nCurrentRegionIndex;
	}

	void CTerrainRegions::SetCurrentRegionFilepath(const std::string& file)
	{
		if (m_currentRegionName.empty())
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated("warning: please set CurrentRegionName before setting CurrentRegionFilepath\n");
			return;
		}
		if (CRegionLayer* layer = GetRegion(m_currentRegionName))
			layer->SetFileName(file);
		else
			LoadRegion(m_currentRegionName, file.c_str());
	}

	const std::string& CTerrainRegions::GetCurrentRegionFilepath() const
	{
		const CRegionLayer* layer = GetRegion(m_currentRegionName);
		return layer != nullptr ? layer->GetFileName() : EmptyRegionText();
	}

	// In "(rock, a.png)" the word ends at p = 5, the file starts at 7 and its ')' is at 12. name
	// and file are written only on success.
	bool ScanRegionLine(std::string_view line, std::string& name, std::string& file)
	{
		size_t close = line.find(')');
		for (size_t open = line.find('('); open != std::string_view::npos; open = line.find('(', open + 1))
		{
			size_t p = open + 1;
			while (p < line.size() && IsRegionWordChar(line[p]))
				++p;
			if (p == open + 1 || p + 2 > line.size() || line[p] != ',' || line[p + 1] != ' ')
				continue;
			const size_t fileStart = p + 2;
			// the first ')' at or after the file's start; starts only grow, so this is amortised
			if (close != std::string_view::npos && close < fileStart)
				close = line.find(')', fileStart);
			// Later starts lie further right, so none of them can find a ')' either.
			if (close == std::string_view::npos)
				return false;
			if (close == fileStart)
				continue;
			name.assign(line.substr(open + 1, p - open - 1));
			file.assign(line.substr(fileStart, close - fileStart));
			return true;
		}
		return false;
	}
}
