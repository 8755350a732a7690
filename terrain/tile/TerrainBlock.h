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
	class TriangleFan;
	class TriangleStrip;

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
			FLAG_ACTIVE = 4,
			FLAG_SUBDIVIDED = 8,
		};

		/** builds the block at home vertex homeVertex with stride cells, and its children */
		TerrainBlock(int homeVertex, int stride, Terrain* tile, TerrainBlock* parent, bool geoMipmap);
		/** an empty block: no children, error 0, no strip, frustum state 2 */
		TerrainBlock(TerrainBlock* parent, bool geoMipmap);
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

		/** Appends the blocks to draw for the tile's current view to its strip list, depth first. */
		void Tessellate(unsigned* stripCount, Terrain* tile);
		/** decides for this block alone; true when its children must be visited */
		bool Tessellate_NonRecursive(unsigned* stripCount, Terrain* tile);
		/** appends the block as one strip of its four corners */
		void CreateTriangleStrip(unsigned* stripCount, Terrain* tile);
		/** Replaces the strip of every drawn block that has a marked vertex inside one of its
		* edges by fans through every marked border vertex, so that no T-junction cracks. */
		void RepairCracks(Terrain* tile, unsigned* fanCount);
		bool IsActive() const { return (m_flags & FLAG_ACTIVE) != 0; }
		void EnableStrip(Terrain* tile, bool enable);
		/** the strip (fan) at index, growing the list, stamped with this block's group and cell */
		TriangleStrip* CreateGetTriangleStrip(int index, Terrain* tile);
		TriangleFan* CreateGetTriangleFan(int index, Terrain* tile);
		int GetStripIndex() const { return m_stripIndex; }
		int GetTextureGroup() const { return m_textureGroup; }
		int GetFogSide() const { return m_fogSide; }
		int GetFrustumState() const { return m_frustumState; }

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
		/** 0 not tested, 1 wholly beyond the fog plane, 2 wholly in front, 3 both */
		int16_t m_fogSide = 0;
		/** 0 outside the view, 2 to be tested */
		int16_t m_frustumState = 2;
		float m_cellX = 0.f;
		float m_cellY = 0.f;
		int16_t m_stride = 0;
		uint8_t m_flags = 0;
		bool m_isGeoMipmap = false;
	};
}
