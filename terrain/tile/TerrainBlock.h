#pragma once
#include "terrain/tile/GeoMipmapIndicesGroup.h"

#include <cstdint>
#include <memory>
#include <vector>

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
	class Triangle;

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

		/** Expected number of blocks / 30: in verbose mode block building writes "#" to standard
		* output after each such many blocks (quadtree blocks and chunks counted apart). */
		static float hashDelta;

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

		/** quadtree: child 0 to 3; chunk grid root: chunk [index / n][index mod n] */
		TerrainBlock* GetChildBlock(int index) const;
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

		// The chunk grid arrangement: a root built with geoMipmap on holds n x n chunks of the
		// tile's maximum block size, each drawn with one index pattern of GeoMipmapIndicesGroup.
		/** the chunk's min and max over its own vertices; the root spans them all; no errors */
		void CalculateGeometryGeoMipmap(const Terrain* tile);
		/** frustum states and texture groups of the root and its chunks; no strips */
		void TessellateGeoMipmap(unsigned* stripCount, Terrain* tile);
		void IntersectRayGeoMipmap(const KelmEngine::CShapeRay& ray, KelmEngine::Vector3& hitPoint, float& hitDistance, const Terrain* tile) const;
		/** the chunk's cells from grid vertex start, two triangles each, nearer hits kept */
		void IntersectRayTriangle(const KelmEngine::CShapeRay& ray, KelmEngine::Vector3& hitPoint, float& hitDistance, const Terrain* tile, int start) const;
		/** whether p lies inside the triangle on the ground (x, y); barycentric */
		static bool PointInTriangle(Triangle& triangle, const KelmEngine::Vector3& p);
		/** the chunk's level and stitching pattern for drawing */
		void SetLod(int lod, GeoMipmapChunkType type)
		{
			m_lod = lod;
			m_chunkType = type;
		}
		int GetLod() const { return m_lod; }
		GeoMipmapChunkType GetChunkType() const { return m_chunkType; }
		/** makes this block chunk [i][j] of parent, stride cells wide, first vertex homeVertex */
		void InitMipmapBlock(int homeVertex, int stride, const Terrain* tile, TerrainBlock* parent, int i, int j);
		/** chunk grid root only: chunks per side */
		int GetChunksPerSide() const { return m_chunksPerSide; }

	private:
		bool IsChunkGridRoot() const { return m_isGeoMipmap && m_parent == nullptr; }
		/** the grid vertex at a chunk's first corner (its home vertex is in the chunk layout) */
		int ChunkGridVertex(const Terrain* tile) const;
		/** the chunk's box in tile space */
		KelmEngine::CShapeBox GetChunkBox(const Terrain* tile) const;
		/** the frustum state and texture group of a chunk for this pass */
		void TessellateChunk(Terrain* tile);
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
		int32_t m_chunksPerSide = 0;
		/** chunk grid root: chunk [i][j] at i * n + j */
		std::vector<std::unique_ptr<TerrainBlock>> m_chunks;
		int32_t m_lod = 0;
		GeoMipmapChunkType m_chunkType = ChunkNoStitch;
	};
}
