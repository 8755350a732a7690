#pragma once
#include "core/IAttributeFields.h"
#include "math/ShapeBox.h"
#include "renderer/VertexBuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CShapeAABB;
	class CShapeFrustum;
	class Matrix4;
	class TTerrain;
	class TextureEntity;
	class Vector3;
}

namespace KelmTerrain
{
	class Terrain;
	class TerrainLatticeLoader;
	class GeoMipmapIndicesGroup;

	/** A neighbour of a tile by its lattice offset; 0 is the tile itself. */
	enum DIRECTION
	{
		DIR_SELF = 0,
		DIR_N = 1,
		DIR_NE = 2,
		DIR_E = 3,
		DIR_SE = 4,
		DIR_S = 5,
		DIR_SW = 6,
		DIR_W = 7,
		DIR_NW = 8,
	};

	/** The grid of terrain tiles around the camera. Tiles are numbered by a spiral of
	* non-negative ids that the tile cache and the world configuration's tile table share;
	* the lattice keeps the tiles around the camera in a cache aged by usage registers,
	* routes world positions to their tiles and saves the modified ones. A modified tile
	* leaves the cache only once its files are written, so no edit is lost to eviction.
	* Reflected as "TerrainLattice" with the cached tiles as its children, in id order.
	* Owns its cached tiles, borrows its loader. Main thread only. */
	class TerrainLattice : public KelmEngine::IAttributeFields
	{
	public:
		/** positions with |x| + |y| below this have an id; the 32-bit ids of farther ones overflow */
		static constexpr int MAX_LATTICE_DISTANCE = 23000;

		/** whether (x, y) has a tile id */
		static bool IsOnLattice(int x, int y);
		/** the id of (x, y); -1 for a position off the lattice */
		static int GetTileIDFromXY(int x, int y);
		/** the position of an id; false (x and y untouched) for a negative id */
		static bool GetXYFromTileID(int id, int* x, int* y);
		static DIRECTION GetOppositeDirection(DIRECTION d);

		/** With useGeoMipmap the lattice also builds the geo-mipmap index tables and copies
		* their indices into one device index buffer (with a render device); its tiles still
		* draw with the quadtree. */
		TerrainLattice(TerrainLatticeLoader* loader, bool useGeoMipmap);
		~TerrainLattice() override;
		TerrainLattice(const TerrainLattice&) = delete;
		TerrainLattice& operator=(const TerrainLattice&) = delete;

		/** Loads and keeps the tiles around the camera and, over the cache size, evicts at most
		* one tile: a modified one is saved first and stays when its files cannot be written. */
		void SetCameraPosition(float x, float z, float);
		int GetMaxTileCacheSize() const { return m_nMaxTileCacheSize; }
		void SetMaxTileCacheSize(int n) { m_nMaxTileCacheSize = n; }
		int GetCachedTileCount() const { return static_cast<int>(m_cache.size()); }
		bool IsCached(int x, int y) const;

		/** the tile at a world position, loaded when needed; null far away */
		Terrain* GetTerrainAtPoint(float x, float z);
		Terrain* GetTerrain(int x, int y);
		Terrain* GetTerrainRelative(Terrain* tile, int dx, int dy);
		Terrain* CreateTerrainTile(int x, int y);

		float GetElevation(float x, float z);
		/** the stored height whether the terrain is shown or not: what edits read */
		float GetSurfaceElevation(float x, float z);
		void GetNormal(float x, float z, float& nx, float& ny, float& nz);
		bool IsHole(float x, float z);
		void SetHole(float x, float z, bool hole);
		bool IsWalkable(float x, float z, KelmEngine::Vector3& normal);
		float GetVertexElevation(float x, float z);
		float GetVertexSpacing() const;
		/** paints every tile the brush covers, each once (bit 1 marks it modified) */
		void Paint(KelmEngine::TextureEntity* texture, float radius, float intensity, float maxIntensity, bool erase, float x, float z);
		/** the nearest hit among the visible cached tiles, or -1 */
		float IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance);

		/** Saves the modified cached tiles and, when needed, the world configuration. A tile's
		* bits are cleared only after it saved; false when any save failed. */
		bool SaveTerrain(bool, bool);
		void SetAllLoadedModified(bool on, uint32_t bits);
		void SetGlobalConfigModified(bool b) { m_bGlobalConfigModified = b; }
		bool IsModified() const;
		/** resamples every cached tile's masks to the width */
		void ResizeTextureMaskWidth(int width);

		// reflection: "TerrainLattice", the cached tiles as the rows of one column
		const char* GetAttributeClassName() override { return "TerrainLattice"; }
		const char* GetAttributeClassDescription() override { return ""; }
		bool IsModified() override { return static_cast<const TerrainLattice*>(this)->IsModified(); }
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		KelmEngine::IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		KelmEngine::IAttributeFields* GetChildAttributeObject(const char*) override { return nullptr; }
		void SetTileSize(float size) { m_fTileWidth = m_fTileHeight = size; }

		// the frame: tessellate the visible tiles, link neighbours, repair, rebuild, draw
		void ModelViewMatrixChanged();
		void Render();
		/** the visible tiles' reports joined */
		std::string GetRenderReport() const;
		float GetLowestVisibleHeight() const { return m_fLowestVisibleHeight; }
		void SetLowestVisibleHeight(float h) { m_fLowestVisibleHeight = h; }
		const KelmEngine::CShapeBox* GetBoundingBox() const { return &m_boundingBox; }
		/** geo-mipmap drawing is refused with a warning: the quadtree style stays */
		void SwitchLodStyle(bool geoMipmap);
		/** the index tables built at construction with useGeoMipmap (their own indices released
		* once copied to the device), or null */
		GeoMipmapIndicesGroup* GetGeoMipmapIndices() const { return m_pGeoMipmapIndices.get(); }
		const KelmEngine::KelmVertexBuffer& GetGeoMipmapIndexBuffer() const { return m_geoMipmapIndexBuffer; }
		void InitDeviceObjects();
		void InvalidateDeviceObjects();
		void DeleteDeviceObjects();
		void RendererRecreated();
		void SetEditorMode(bool on);
		void SetVisibleDataMask(uint32_t mask, uint8_t shift);
		// editing heights and terrain information across tile borders (world x, z)
		/** sets the vertex nearest (x, z) in every tile that shares it */
		void SetVertexElevation(float x, float z, float height, bool recalculate);
		bool SnapPointToVertexGrid(float& x, float& z);
		/** Brush squares wider than a tile's largest grid (2049 vertices) are refused with a warning. */
		void SetTerrainInfo(float x, float z, float radius, uint32_t data, uint32_t bitMask, uint32_t bitOffset);
		void SetVertexInfo(float x, float z, uint32_t data, uint32_t bitMask, uint32_t bitOffset);
		uint32_t GetTerrainInfo(float x, float z, uint32_t bitMask, uint32_t bitOffset);
		bool Copy_Rect_to_HeightField(KelmEngine::TTerrain* field, float x, float z, float radius, bool normalize);
		bool Apply_HeightField_to_Rect(KelmEngine::TTerrain* field, float x, float z, bool recalculate, bool recover);
		void RecalculateTerrainGeometry(float x, float z, float radius);
		void GaussianHill(float x, float z, float radius, float height, float standardDeviation, float smoothFactor);
		void Roughen_Smooth(float x, float z, float radius, bool roughen, bool bigGrid, float factor);
		void RadialScale(float x, float z, float scaleHeight, float minDistance, float maxDistance, float smoothFactor, int frequency);
		void Flatten(float x, float z, float radius, int operation, float elevation, float factor);
		void DigCircleFlat(float x, float z, float radius, float flatPercentage, float factor);
		void Spherical(float x, float z, float radius, float offset);
		void Ramp(float x1, float z1, float x2, float z2, float radius, float borderPercentage, float factor);
		/** the height map file is read by the height-field buffer's reader */
		void MergeHeightField(float x, float z, const char* file, int operation, float weight1, float weight2, int smoothPixels);
		void AddHeightField(float x, float z, const char* file, int smoothPixels);

		/** each visible cached tile's block boxes, in visible order (Terrain::GetBoundingBoxes) */
		void GetBoundingBoxes(std::vector<KelmEngine::CShapeAABB>& boxes, const KelmEngine::Matrix4* transform,
			const KelmEngine::CShapeFrustum& frustum, int refineLimit, int minBlockSize) const;
		/** the visible tile of an index (0 the camera's, 1 to 8 by direction), null when not cached */
		Terrain* VisibleTile(int index) const;

	private:
		struct CacheEntry
		{
			Terrain* tile = nullptr;
			uint32_t usage = 0x80000000u;
			/** an eviction could not write the tile's changes: it stays until a save succeeds */
			bool unsaved = false;
		};

		Terrain* LoadTerrain(int id);
		/** Writes a modified tile under its world name (the world configuration learns a new
		* name); false when a file could not be written. worldChanged is set when the name changed. */
		bool SaveTile(Terrain* tile, bool& worldChanged);
		/** the over-full cache gives up its least used tile; a modified one is saved first */
		void EvictOneTile();
		void ForEachCached(void (*apply)(Terrain*, const void*), const void* argument);
		/** applies to each non-empty tile holding the vertex nearest (x, z): its own and the
		* neighbours across a border or corner within half a vertex spacing */
		void ForEachTileSharing(float x, float z, void (*apply)(Terrain*, float, float, const void*), const void* argument);
		bool LatticeOf(float x, float z, int& tx, int& ty) const;
		/** each distinct non-empty tile under the four corners of a square: recalculated, or its
		* information mesh refreshed */
		void RefreshCorners(float x, float z, float radius, bool recalculate);
		template <typename Filter>
		void RunBrush(float x, float z, float radius, Filter filter);
		/** the cached tile of an id, loading it when missing */
		Terrain* CachedOrLoaded(int id);
		/** the tile id of a world position, -1 when it has none */
		int TileIDAtPoint(float x, float z) const;

		TerrainLatticeLoader* m_pLoader = nullptr;
		int32_t m_nNeighbourRangeX = 1;
		int32_t m_nNeighbourRangeY = 1;
		float m_fTileWidth = 0.f;
		float m_fTileHeight = 0.f;
		float m_fLowestVisibleHeight = 0.f;
		std::map<int32_t, CacheEntry> m_cache;
		int32_t m_nMaxTileCacheSize = 18;
		int32_t m_visibleTiles[9] = { -1, -1, -1, -1, -1, -1, -1, -1, -1 };
		KelmEngine::CShapeBox m_boundingBox;
		bool m_bGlobalConfigModified = false;
		bool m_bUseGeoMipmap = false;
		std::unique_ptr<GeoMipmapIndicesGroup> m_pGeoMipmapIndices;
		KelmEngine::KelmVertexBuffer m_geoMipmapIndexBuffer;
		float m_fCameraX = 0.f;
		float m_fCameraZ = 0.f;
	};
}
