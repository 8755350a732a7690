#pragma once
#include "core/IAttributeFields.h"
#include "math/ShapeBox.h"
#include "math/Vector3.h"
#include "renderer/VertexBuffer.h"
#include "terrain/tile/GeoMipmapIndicesGroup.h"
#include "terrain/tile/TerrainBuffer.h"
#include "terrain/tile/Triangle.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class IAssetFileEntry;
	class CShapeAABB;
	class CShapeFrustum;
	class Matrix4;
	class CKelmFile;
	class TextureEntity;
	class Vector3;
}

namespace KelmTerrain
{
	class CTerrainRegions;
	class CDetailTextureFactory;
	class DetailTexture;
	class Texture;
	class TextureCell;
	class TextureSet;
	class TerrainBlock;

	/** One square tile of height-field terrain: a grid of W x H heights in tile space (x and y
	* on the ground, z up), its block quadtree, texture cells with painted layers, holes, region
	* layers and an information word per vertex. Loaded from and saved to its configuration
	* file, height map, information file and mask file. Main thread only. */
	class Terrain;

	/** One mask to reload: the three values Terrain::ReloadMask takes. */
	struct ReloadMaskRequest
	{
		int32_t column = 0;
		int32_t row = 0;
		int32_t textureIndex = -1;
	};

	/** The receiver of a tile's mask file download: reads the downloaded masks into the
	* tile. The tile owns it until Cleanup; the download reaches it only while its
	* lifetime token lives. */
	class CTerrainMaskFileCallbackData
	{
	public:
		explicit CTerrainMaskFileCallbackData(Terrain* tile) : m_pTile(tile) {}
		/** reads the entry's cache file into the tile when the download succeeded */
		void OnMaskFileDownloaded(int result, KelmEngine::IAssetFileEntry* entry);
		/** held weakly by the download: gone once the tile drops this receiver */
		std::weak_ptr<void> GetToken() const { return m_token; }

	private:
		std::shared_ptr<void> m_token = std::make_shared<char>(0);
		Terrain* m_pTile;
	};

	class Terrain : public KelmEngine::IAttributeFields
	{
	public:
		/** modification bits */
		enum
		{
			MODIFIED_TEXTURE = 0x1,
			MODIFIED_HEIGHTMAP = 0x2,
			MODIFIED_CONFIGURATION = 0x4,
			MODIFIED_CONTENT = 0x8,
			MODIFIED_ONLOAD = 0x10,
			MODIFIED_ALL = 0xFFFF,
		};
		/** the height of points without ground */
		static constexpr float NO_GROUND = -1000.f;
		static constexpr float DEFAULT_SIZE = 533.333f;
		/** the smallest size the tile configuration writes ("%f") as a number other than 0 */
		static constexpr float MIN_SIZE = 1e-6f;

		Terrain();
		Terrain(int, float offsetX, float offsetY);
		/** Whether a tile may have this size (from a file or a script): a finite number of at
		* least MIN_SIZE, which every grid a height map can hold divides into usable spacings. */
		static bool IsUsableSize(float size);
		~Terrain() override;
		Terrain(const Terrain&) = delete;
		Terrain& operator=(const Terrain&) = delete;

		// loading
		/** false when the file cannot be opened or is empty; throws TerrainException on a bad grid */
		bool LoadFromConfigFile(const char* configFile, float size, const char* referencePath);
		/** the script that runs the tile's on-load file, its name as Lua literals; empty without one */
		std::string GetOnLoadCode() const;
		static std::string GetOnLoadCode(const std::string& file);
		/** The file the on-load script runs from: the asset manifest's cache file when the
		* manifest lists the script (fetched when missing), else the script's own name. */
		std::string GetOnLoadScriptFile() const;
		/** runs the on-load script in the main runtime state */
		void OnLoad();
		/** the hook that clears what the ocean cached of the terrain when holes change; none by default */
		static void SetTerrainCacheCleanup(void (*hook)()) { s_cleanupTerrainCache = hook; }
		/** asks the registered hook (the ocean) to drop its cache of terrain tiles */
		static void CleanupTerrainCache();
		/** Replaces the grid: 2^k + 1 or 2^k heights per side; throws TerrainException otherwise. */
		void SetAllElevations(const float* heights, int width, int height, float size, float elevationScale);
		void BuildBlocks();
		void AllocateTextureCells(int cellsAcross, int cellsDown);
		bool SetBaseTexture(const std::string& file, int cellsAcross, int cellsDown);
		void SetCommonTexture(const char* file);
		void SetCommonTexture(Texture* texture);
		Texture* GetCommonTexture() const { return m_pCommonTexture; }

		// the raw-image path: the tile's textures from RGB pixels in memory (3 bytes a pixel)
		/** Cuts the image into 256-pixel cell textures (257 with shared borders when the
		* settings use borders). Throws TerrainException for a side below 257 or, without
		* borders, not a power of two. In headless mode only the size is kept. */
		bool SetTexture(const uint8_t* rgb, int width, int height);
		/** the common texture from the pixels; throws TerrainException unless both sides are powers of two */
		bool SetCommonTexture(const uint8_t* pixels, int width, int height);
		/** one new cell with its own texture per tileSize square of the image, rows first */
		void ChopTexture(const uint8_t* rgb, int width, int height, int tileSize);
		/** binds every cell's texture and each layer's mask and detail texture */
		void PreloadTextures();
		int GetBaseTextureWidth() const { return m_nBaseTextureWidth; }
		int GetBaseTextureHeight() const { return m_nBaseTextureHeight; }
		/** stores the base texture's name (configuration bit) without reloading the texture */
		void SetTerrainBaseTextureFile(const std::string& file);
		/** loads the common texture from the file and stores its name (configuration bit) */
		void SetTerrainCommonTextureFile(const std::string& file);
		void Cleanup();

		// placement and accessors
		void SetOffset(float x, float y)
		{
			m_fOffsetX = x;
			m_fOffsetY = y;
		}
		float GetOffsetX() const { return m_fOffsetX; }
		float GetOffsetY() const { return m_fOffsetY; }
		void SetLatticePosition(int x, int y)
		{
			m_nLatticeX = x;
			m_nLatticeY = y;
		}
		void GetLatticePosition(int* x, int* y) const
		{
			*x = m_nLatticeX;
			*y = m_nLatticeY;
		}
		float GetWidth() const { return m_fSize; }
		float GetHeight() const { return m_fSize; }
		int GetWidthVertices() const { return m_nWidthVertices; }
		int GetHeightVertices() const { return m_nHeightVertices; }
		int GetNumberOfVertices() const { return m_nVertices; }
		float GetVertexSpacing() const { return m_fVertexSpacing; }
		float GetMaxElevation() const { return m_fMaxElevation; }
		bool IsEmpty() const { return m_pRootBlock == nullptr; }
		TerrainBlock* GetRootBlock() const { return m_pRootBlock.get(); }
		const float* GetVertices() const { return m_vertices.data(); }
		const std::string& GetConfigFile() const { return m_configFile; }
		void SetConfigFile(const std::string& file) { m_configFile = file; }
		const std::string& GetOnloadScript() const { return m_onLoadFile; }
		const std::string& GetTerrainElevFile() const { return m_heightMapFile; }
		const std::string& GetTerrainInfoFile() const { return m_infoFile; }
		const std::string& GetBaseTextureFile() const { return m_baseTextureFile; }
		const std::string& GetCommonTextureFile() const { return m_commonTextureFile; }
		void SetDetailThreshold(float f) { m_fDetailThreshold = f > 50.f ? 50.f : f; }
		float GetDetailThreshold() const { return m_fDetailThreshold; }
		void SetHighResTextureRadius(float f) { m_fHighResRadius = f; }
		float GetHighResTextureRadius() const { return m_fHighResRadius; }
		/** sizes below 1 count as 1 */
		void SetMaximumVisibleBlockSize(int n) { m_nMaxBlockSize = n < 1 ? 1 : n; }
		int GetMaximumVisibleBlockSize() const { return m_nMaxBlockSize; }
		TextureSet* GetTextureSet() const { return m_pTextureSet.get(); }
		/** takes the set over, deleting the old one */
		void SetTextureSet(TextureSet* set);
		CDetailTextureFactory* GetTextureFactory() const { return m_pDetailTextureFactory.get(); }
		/** takes the factory over, deleting the old one */
		void SetTextureFactory(CDetailTextureFactory* factory);
		/** tiles draw their cells with several texture units */
		static bool IsMultiTextureSupported() { return true; }
		/** Screen picking of a tile is not offered (rays go through IntersectRay): both forms
		* pick nothing and answer 0. */
		int Pick(int, int) const { return 0; }
		int Pick(const KelmEngine::Vector3&, const KelmEngine::Vector3&) const { return 0; }

		// geometry queries (tile space; the W forms take scene x and z). While the scene's
		// terrain rendering is off a tile holds nothing: no ground (-1000), holes everywhere,
		// no ray hits.
		float GetElevation(float x, float y) const;
		float GetElevationW(float x, float z) const { return GetElevation(x - m_fOffsetX, z - m_fOffsetY); }
		/** The stored height whether the terrain is shown or not (holes still -1000): what edits read. */
		float GetSurfaceElevation(float x, float y) const;
		float GetSurfaceElevationW(float x, float z) const { return GetSurfaceElevation(x - m_fOffsetX, z - m_fOffsetY); }
		/** the height of vertex index; -1000 without vertices */
		float GetElevation(int index) const;
		float GetVertexElevation(int index) const;
		int GetVertex(float x, float y) const;
		int GetVertexW(float x, float z) const { return GetVertex(x - m_fOffsetX, z - m_fOffsetY); }
		void GetNormal(float x, float y, float& nx, float& ny, float& nz) const;
		void GetNormalW(float x, float z, float& nx, float& ny, float& nz) const { GetNormal(x - m_fOffsetX, z - m_fOffsetY, nx, ny, nz); }
		void RecalcNormal(int index);
		/** the normal of the vertex nearest the tile-space point */
		void RecalcNormal(float x, float y);
		bool GenerateTerrainNormal(bool recompute);
		const std::vector<float>& GetNormals() const { return m_normals; }
		bool IsHole(float x, float y) const;
		bool IsHoleW(float x, float z) const { return IsHole(x - m_fOffsetX, z - m_fOffsetY); }
		/** whether the hole map marks the point's cell, whether the terrain is shown or not */
		bool IsHoleCell(float x, float y) const;
		void SetHole(float x, float z, bool isHole);
		bool UpdateHoles();
		void CreateHoleMap(const uint8_t* data, int count);
		int GetHoleScale() const { return m_nHoleScale; }
		/** Tile space, z up: the distance to the first hit within maxDistance, or -1 (also for a
		* hit in a hole and while the scene's terrain rendering is off). */
		float IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance) const;
		/** The same, also giving the texture cell of the hit and the position in it (0 to 1);
		* the cell outputs are untouched when nothing was hit. */
		float IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance,
			int& cellColumn, int& cellRow, float& cellU, float& cellV) const;
		float IntersectRayW(float ox, float oz, float oy, float dx, float dz, float dy, float& hx, float& hz, float& hy, float maxDistance) const;
		bool IsWalkable(float x, float z, KelmEngine::Vector3& normal) const;
		void SetTerrainInfoData(const uint32_t* words, int m);
		void SetVertexInfo(int index, uint32_t value, uint32_t mask, uint32_t shift);
		uint32_t GetVertexInfo(int index, uint32_t mask, uint8_t shift) const;
		void CreateTerrainInfoData();
		bool HasTerrainInfoData() const { return !m_infoData.empty(); }

		// texture cells and masks
		int GetNumberOfTextureTilesWidth() const { return static_cast<int>(m_nCellsAcross); }
		int GetNumberOfTextureTilesHeight() const { return static_cast<int>(m_nCellsDown); }
		int GetNumberOfTextureCells() const { return m_nCellCount; }
		float GetTextureTileWidth() const { return m_fCellWidth; }
		float GetTextureTileHeight() const { return m_fCellHeight; }
		TextureCell* GetTextureCell(int column, int row) const;
		TextureCell* GetTextureCell(int index) const;
		/** the cell under a scene point; null outside the tile */
		TextureCell* GetTextureCellW(float x, float z) const;
		/** replaces the cell at an index of the grid; the old cell is not deleted (its owner is the caller) */
		void SetTextureCell(int index, TextureCell* cell);
		/** removes the texture set's entry and the cells' layers of it, renormalising their masks */
		void RemoveTexture(int index);
		/** the fully opaque mask standing for the base layer of cells without one; made on first use */
		DetailTexture* GetDefaultBaseLayerMask();
		void GetTextureCoordinates(float x, float y, int& column, int& row, float& u, float& v) const;
		/** resamples the masks of every cell to the width (to upload again) */
		void ResizeTextureMaskWidth(int width);
		/** paints a detail texture (null: the base layer) around a scene point */
		void Paint(KelmEngine::TextureEntity* texture, float radius, float intensity, float maxIntensity, bool erase, float x, float z);
		void Paint(int index, float radius, float intensity, float maxIntensity, bool erase, float x, float z);
		/** the writable mask of a cell's layer for texture index (-1 or no such texture: the base),
		* adding the layer and its mask when missing; null outside the cells */
		uint8_t* GetMaskBits(int column, int row, int index, int& width, int& height);
		void ReloadMask(int column, int row, int index);
		int NormalizeMask(int column, int row, int index, bool);
		/** the mask file beside the configuration file */
		bool ReadMaskFile(KelmEngine::CKelmFile& file);
		/** Reads the masks: from the local file when the asset manifest does not list it, from
		* the cache when it does, else starts one download that reads them when it completes
		* (false until then). Outside force, only once and never in editor mode. */
		bool LoadMaskFromDisk(bool force);
		/** whether the tile started its one mask download (kept until Cleanup) */
		bool HasMaskDownload() const { return m_pMaskDownload != nullptr; }

		// regions
		CTerrainRegions* GetRegions() const { return m_pRegions.get(); }
		CTerrainRegions* CreateGetRegions();
		int GetNumOfRegions() const;
		void SetCurrentRegionIndex(int index);
		/** -1 without region layers */
		int GetCurrentRegionIndex() const;
		void SetCurrentRegionName(const std::string& name);
		/** empty without region layers */
		std::string GetCurrentRegionName() const;
		void SetCurrentRegionFilepath(const std::string& file);
		std::string GetCurrentRegionFilepath() const;
		/** the named layer's value at a tile-space point; 0 without layers */
		uint32_t GetRegionValue(const std::string& name, float x, float y) const;
		/** the same at a scene point */
		uint32_t GetRegionValueW(const std::string& name, float x, float z) const { return GetRegionValue(name, x - m_fOffsetX, z - m_fOffsetY); }

		// height editing
		void SetVertexElevation(float x, float y, float height);
		void SetVertexElevation(int index, float height, bool recalculate);
		bool RecalcGeometry();
		void RecalcGeometry(int firstIndex, int lastIndex);
		void GetVertices(float x, float y, float size, std::vector<TerrainVertex>& vertices) const;
		void DigCrater(float x, float y, float radius, int);

		// modification and saving
		bool IsModified() const { return m_modified != 0; }
		bool IsModified(uint32_t bits) const { return (m_modified & bits) != 0; }
		bool IsModified() override { return m_modified != 0; }
		void SetModified(bool on) override { m_modified = on ? MODIFIED_ALL : 0; }
		void SetModified(bool on, uint32_t bits) { m_modified = on ? (m_modified | bits) : (m_modified & ~bits); }
		/** writes what the modification bits name; false for an empty or unmodified tile, or
		* when a file cannot be written (an "error:" line names it); bits stay set */
		bool SaveToFile(const char* configFile);
		bool SaveElevation(const std::string& file);
		bool SaveInfoData(const std::string& file);
		bool SaveDetailTexture(const std::string& file);
		bool SaveConfig(const std::string& file);
		/** writes the scene objects standing on the tile as the on-load script (a managed loader) */
		bool SaveOnLoadScript(const std::string& file);
		// reflection: "CTerrain", class id 11
		int GetAttributeClassID() override { return KelmEngine::AttributeClassId::Terrain; }
		const char* GetAttributeClassName() override { return "CTerrain"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride) override;
		/** Opens the file a field names ("ConfigFile" or a field starting with "On") in the
		* system's default editor when it exists; nonzero when the editor opened. */
		int InvokeEditor(int nFieldID, const std::string& sParameters) override;

		/** the configuration text SaveConfig writes */
		std::string WriteConfig() const;

		// per-frame level of detail and drawing
		/** Tessellate, RepairCracks, then (with vertices, outside geo-mipmap) the buffer rebuild;
		* returns what Tessellate returned. Used for a single tile. */
		int ModelViewMatrixChanged();
		/** 0 for an empty tile, else strips x 2 + fans x 6 */
		int Tessellate();
		void RepairCracks();
		/** Copies this tile's enabled edge vertices into the neighbour's status bytes along the
		* shared edge or corner d. Tiles of different grids exchange nothing. */
		void UpdateNeighbor(Terrain* neighbour, int d);
		bool RebuildRenderBuffer();
		void Render();
		/** "(x,y)=triangles", or "" when nothing is drawn */
		std::string GetRenderReport() const;

		// culling services for the blocks (boxes in tile space)
		int CuboidInFrustum(const KelmEngine::CShapeBox& box) const;
		/** Appends render-space boxes of the blocks in the frustum (rotated by transform when
		* given), breadth first: while fewer than refineLimit boxes are held, a crossing block
		* larger than minBlockSize is replaced by its children; blocks wholly in holes add nothing. */
		void GetBoundingBoxes(std::vector<KelmEngine::CShapeAABB>& boxes, const KelmEngine::Matrix4* transform,
			const KelmEngine::CShapeFrustum& frustum, int refineLimit, int minBlockSize) const;
		int GetCuboidFogSide(const KelmEngine::CShapeBox& box) const;
		float GetBoxToEyeMatrics(const KelmEngine::CShapeBox& box) const;
		void BoxToRenderCoordinate(KelmEngine::CShapeBox& box) const;
		void SetLowestVisibleHeight(float h) { m_fLowestVisibleHeight = h; }
		float GetLowestVisibleHeight() const { return m_fLowestVisibleHeight; }
		/** the box of this pass's drawn blocks in scene axes (x, height, z), invalid when none */
		const KelmEngine::CShapeBox& GetBoundingBoxW() const { return m_boundingBoxW; }
		bool IsFogOn() const { return m_bFogOn; }
		const KelmEngine::Vector3& GetEyePosition() const { return m_vEye; }
		const KelmEngine::Vector3& GetRenderTranslationScene() const { return m_vRenderOffsetScene; }

		// per-pass primitives
		uint8_t* GetVertexStatus() { return m_vertexStatus.empty() ? nullptr : m_vertexStatus.data(); }
		const uint8_t* GetVertexStatus() const { return m_vertexStatus.empty() ? nullptr : m_vertexStatus.data(); }
		std::vector<TriangleStrip>& GetStrips() { return m_strips; }
		std::vector<TriangleFan>& GetFans() { return m_fans; }
		const std::vector<TriangleStrip>& GetStrips() const { return m_strips; }
		const std::vector<TriangleFan>& GetFans() const { return m_fans; }
		unsigned GetStripCount() const { return m_nStrips; }
		unsigned GetFanCount() const { return m_nFans; }
		/** texture groups of the vertex buffer before the fog group: one per texture cell */
		int GetNumberOfTextureGroups() const;
		const TerrainBuffer& GetBuffer() const { return m_buffer; }
		/** per-vertex texture coordinates shared by tiles of one grid: two floats per vertex */
		const float* GetLowResTexCoords() const;
		const float* GetHighResTexCoords() const;
		static void SetDetailTextureRepeats(float n) { s_fDetailTextureRepeats = n; }
		static float GetDetailTextureRepeats() { return s_fDetailTextureRepeats; }

		// device objects
		void InitDeviceObjects();
		void DeleteDeviceObjects();
		void InvalidateDeviceObjects();
		void RendererRecreated();
		bool AreTexturesLoaded() const { return m_bTexturesLoaded; }

		// modes
		/** switching on is refused with a warning; switching off rebuilds the block tree */
		void SwitchLodStyle(bool geoMipmap);
		bool IsGeoMipmap() const { return m_bGeoMipmap; }
		void SetEditorMode(bool on);
		bool IsEditorMode() const { return m_bEditorMode; }
		void SetVisibleDataMask(uint32_t mask, uint8_t shift);
		uint32_t GetVisibleDataMask() const { return m_visibleDataMask; }
		void BuildHelperMeshBuffer();
		void RefreshTerrainInfo() { BuildHelperMeshBuffer(); }
		bool HasHelperMesh() const { return m_helperBuffer.IsValid(); }
		void RenderGeoMipmap() {}
		/** the style a tile's blocks are built in, set by the lattice loader before loading;
		* SwitchLodStyle is how a loaded tile changes style */
		void SetGeoMipmapStyle(bool geoMipmap);
		/** the level and stitching pattern of chunk (x, y) of the chunk grid */
		void SetBlockLod(int x, int y, int lod, GeoMipmapChunkType type);
		/** in geo-mipmap style: the chunk layout of the vertex buffer, and the information mesh
		* in editor mode with a visible data mask (zeroed information data made when missing) */
		void BuildGeoMipmapBuffer();

	private:
		/** the grid cell of a tile-space point clamped to the grid, and the offsets inside it */
		void FindCell(float x, float y, int& column, int& row, float& fx, float& fy) const;
		/** the three corner vertex indices of the triangle under the offsets (normal split) */
		void CellTriangle(int column, int row, float fx, float fy, int corners[3]) const;
		KelmEngine::Vector3 VertexPosition(int index) const;
		/** the corners of the triangle under a tile-space point inside the tile, and its upward normal */
		KelmEngine::Vector3 TriangleUnder(float x, float y, int corners[3]) const;
		int HoleCellIndex(float x, float y) const;
		/** the height inside the tile from its grid and hole map */
		float SurfaceElevation(float x, float y) const;
		void ReadConfigBody(KelmEngine::CKelmFile& file, float size);
		/** the layer of a cell for texture index (-1 or no such texture: the base); null when missing */
		DetailTexture* CellLayer(TextureCell* cell, int index) const;
		void DeleteTextureCells();
		/** the cell count and cell sizes for the grid, lowering the block-size limit to fit a cell */
		void LayOutTextureCells(int cellsAcross, int cellsDown);

		static void (*s_cleanupTerrainCache)();
		static float s_fDetailTextureRepeats;
		/** the cell's draw of Render's layer table */
		void DrawCell(int cell, int maxTextures);
		void ReleaseHelperBuffers();
		void BuildTexCoordTables();

		// per-pass state
		std::vector<TriangleStrip> m_strips;
		std::vector<TriangleFan> m_fans;
		unsigned m_nStrips = 0;
		unsigned m_nFans = 0;
		float m_fLowestVisibleHeight = 1.0e9f;
		KelmEngine::CShapeBox m_boundingBoxW;
		bool m_bFogOn = false;
		KelmEngine::Vector3 m_vEye = KelmEngine::Vector3(0.f, 0.f, 0.f);
		KelmEngine::Vector3 m_vRenderOffsetScene = KelmEngine::Vector3(0.f, 0.f, 0.f);
		KelmEngine::Vector3 m_vRenderOffsetTile = KelmEngine::Vector3(0.f, 0.f, 0.f);
		TerrainBuffer m_buffer;
		KelmEngine::KelmVertexBuffer m_helperBuffer;
		KelmEngine::KelmVertexBuffer m_helperBuffer2;
		std::unique_ptr<DetailTexture> m_pDefaultBaseLayerMask;
		std::shared_ptr<const std::vector<float>> m_lowResTexCoords;
		std::shared_ptr<const std::vector<float>> m_highResTexCoords;
		bool m_bGeoMipmap = false;
		bool m_bEditorMode = false;
		uint32_t m_visibleDataMask = 0xFFFFFFFFu;
		uint8_t m_visibleDataShift = 0;

		std::string m_configFile;
		std::string m_baseTextureFile;
		std::string m_commonTextureFile;
		std::string m_onLoadFile;
		std::string m_heightMapFile;
		std::string m_infoFile;

		int32_t m_nWidthVertices = 0;
		int32_t m_nHeightVertices = 0;
		int32_t m_nVertices = 0;
		float m_fSize = DEFAULT_SIZE;
		float m_fVertexSpacing = 0.f;
		/** 1 / spacing: height queries run per character and frame */
		float m_fInverseSpacing = 0.f;
		std::vector<float> m_vertices;
		float m_fMaxElevation = 0.f;
		std::vector<uint8_t> m_vertexStatus;
		std::vector<float> m_normals;

		float m_fOffsetX = 0.f;
		float m_fOffsetY = 0.f;
		int32_t m_nLatticeX = 0;
		int32_t m_nLatticeY = 0;

		std::unique_ptr<TerrainBlock> m_pRootBlock;
		int32_t m_nMaxBlockSize = 16;
		float m_fDetailThreshold = 10.f;
		float m_fHighResRadius = 50.f;

		std::vector<TextureCell*> m_cells;
		uint32_t m_nCellsAcross = 0;
		uint32_t m_nCellsDown = 0;
		int32_t m_nCellCount = 0;
		float m_fCellWidth = 0.f;
		float m_fCellHeight = 0.f;
		int32_t m_nBaseTextureWidth = 0;
		int32_t m_nBaseTextureHeight = 0;
		Texture* m_pCommonTexture = nullptr;
		std::unique_ptr<TextureSet> m_pTextureSet;
		std::unique_ptr<CDetailTextureFactory> m_pDetailTextureFactory;
		bool m_bTexturesLoaded = true;

		std::vector<uint8_t> m_holes;
		int16_t m_nHoleScale = 2;

		std::unique_ptr<CTerrainRegions> m_pRegions;
		std::vector<uint32_t> m_infoData;
		uint32_t m_modified = 0;
		std::unique_ptr<CTerrainMaskFileCallbackData> m_pMaskDownload;
	};
}
