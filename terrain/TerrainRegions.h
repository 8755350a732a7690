#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KelmTerrain
{
	/** One named raster laid over a tile, classifying the ground by pixel value. */
	class CRegionLayer
	{
	public:
		void SetFileName(const std::string& file) { m_fileName = file; }
		const std::string& GetFileName() const { return m_fileName; }
		/** reading region images is not offered: the layer keeps no pixels */
		void LoadFromFile(const char*, int) {}
		/** the little-endian value of the pixel, indices clamped into the raster; 0 without pixels */
		uint32_t GetPixelValue(int column, int row) const;
		int GetRows() const { return m_nRows; }
		int GetColumns() const { return m_nColumns; }
		int GetBytesPerPixel() const { return m_nBytesPerPixel; }

	private:
		int32_t m_nRows = 0;
		int32_t m_nColumns = 0;
		std::vector<uint8_t> m_pixels;
		int32_t m_nRowStride = 0;
		std::string m_fileName;
		int32_t m_nBytesPerPixel = 0;
	};

	/** The region layers of one tile by name (ascending byte order), with a current region
	* that scripts select by index or name. Owns its layers. */
	class CTerrainRegions
	{
	public:
		CTerrainRegions() = default;
		~CTerrainRegions();
		CTerrainRegions(const CTerrainRegions&) = delete;
		CTerrainRegions& operator=(const CTerrainRegions&) = delete;

		void SetSize(float width, float height)
		{
			m_fWidth = width;
			m_fHeight = height;
		}
		/** adds an empty layer of that file under the name unless the name is taken */
		void LoadRegion(const std::string& name, const char* file);
		CRegionLayer* GetRegion(const std::string& name) const;
		/** the value at a tile-local position; 0 for an unknown name */
		uint32_t GetValue(const std::string& name, float x, float y) const;
		uint32_t GetValue(const CRegionLayer* layer, float x, float y) const;
		int GetNumOfRegions() const { return static_cast<int>(m_regions.size()); }
		const std::map<std::string, CRegionLayer*>& GetRegions() const { return m_regions; }

		void SetCurrentRegionIndex(int index);
		int GetCurrentRegionIndex() const { return m_nCurrentRegionIndex; }
		int SetCurrentRegionName(const std::string& name);
		const std::string& GetCurrentRegionName() const { return m_currentRegionName; }
		void SetCurrentRegionFilepath(const std::string& file);
		const std::string& GetCurrentRegionFilepath() const;

	private:
		float m_fHeight = 0.f;
		float m_fWidth = 0.f;
		int32_t m_nCurrentRegionIndex = -1;
		std::string m_currentRegionName;
		std::map<std::string, CRegionLayer*> m_regions;
	};

	/** Finds "(<word>, <file>)" in a region line of a tile configuration: the first '(' that
	* is followed by a word of letters, digits or '_', a comma and one blank, then at least
	* one character before the next ')'. Linear in the line's length. */
	bool ScanRegionLine(std::string_view line, std::string& name, std::string& file);
}
