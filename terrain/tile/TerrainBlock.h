#pragma once
#include <cstdint>

namespace KelmEngine
{
	class CShapeBox;
	class CShapeRay;
	class Vector3;
}

namespace KelmTerrain
{
	class Terrain;

	/** A square block of a tile's vertex grid in the tile's quadtree: its bounds, the error of
	* its two corner triangles and its hole flags. Blocks wider than two cells have four
	* children that split them into quarters; a block owns its children. */
	class TerrainBlock
	{
	public:
		enum
		{
			FLAG_ALL_HOLE = 1,
			FLAG_HAS_HOLE = 2,
		};

		/** builds the block at home vertex homeVertex with stride cells, and its children */
		TerrainBlock(int homeVertex, int stride, Terrain* tile, TerrainBlock* parent, bool geoMipmap);
		~TerrainBlock();
		TerrainBlock(const TerrainBlock&) = delete;
		TerrainBlock& operator=(const TerrainBlock&) = delete;

		/** recomputes the elevations and errors of the block and its descendants */
		void CalculateGeometry(const Terrain* tile);
		void ComputeMaxVertexError(const Terrain* tile);
		void VertexChanged(const Terrain* tile) { CalculateGeometry(tile); }
		void VertexChanged(const Terrain* tile, int vertex);
		void VertexChanged(const Terrain* tile, int first, int last);
		/** recomputes the hole flags of the subtree; whether the block contains a hole */
		bool UpdateHoles(const Terrain* tile);
		/** lowers hitDistance to the nearest triangle hit in the subtree (tile space) */
		void IntersectRay(const KelmEngine::CShapeRay& ray, KelmEngine::Vector3& hitPoint, float& hitDistance, const Terrain* tile) const;

		TerrainBlock* GetChildBlock(int index) const { return index >= 0 && index < 4 && m_children[0] != nullptr ? m_children[index] : nullptr; }
		int GetHomeVertex() const { return m_homeVertex; }
		int GetStride() const { return m_stride; }
		float GetMinElevation() const { return m_minElevation; }
		float GetMaxElevation() const { return m_maxElevation; }
		float GetMaxVertexError() const { return m_maxVertexError; }
		int GetCellIndex() const { return m_cellIndex; }
		uint8_t GetFlags() const { return m_flags; }
		/** the block this one subdivides; null for the root */
		TerrainBlock* GetParent() const { return m_parent; }
		/** whether the block is drawn as a geo-mipmap rather than split further */
		bool IsGeoMipmap() const { return m_isGeoMipmap; }
		/** the block's box in tile space */
		KelmEngine::CShapeBox GetBox(const Terrain* tile) const;

	private:
		bool Covers(const Terrain* tile, int row, int column) const;

		TerrainBlock* m_parent = nullptr;
		TerrainBlock* m_children[4] = { nullptr, nullptr, nullptr, nullptr };
		int32_t m_homeVertex = 0;
		float m_minElevation = 0.f;
		float m_maxElevation = 0.f;
		float m_maxVertexError = 0.f;
		int32_t m_stripIndex = -1;
		int16_t m_textureGroup = 0;
		int16_t m_cellIndex = 0;
		int16_t m_fogGroup = 0;
		float m_cellX = 0.f;
		float m_cellY = 0.f;
		int16_t m_stride = 0;
		uint8_t m_flags = 0;
		bool m_isGeoMipmap = false;
	};
}
