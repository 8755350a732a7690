#pragma once
#include "core/IAttributeFields.h"
#include "math/Matrix4.h"
#include "scene/ISceneTerrain.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CShapeAABB;
	class CShapeBox;
	class CShapeFrustum;
	class TTerrain;
	class TextureEntity;
}

namespace KelmTerrain
{
	class CDynamicTerrainLoader;
	class Terrain;
	class TerrainLattice;

	/** What the terrain's block texture fields reach of the client block world: the texture
	* drawn over a damaged block and over selected blocks ("2:file" picks selection group 2). */
	class IBlockWorldTextures
	{
	public:
		virtual ~IBlockWorldTextures() = default;
		virtual void SetDamageTexture(const char* file) = 0;
		virtual void SetSelectionTexture(const char* file) = 0;
	};

	/** Registered by the client block world while it exists (not owned; null: none, and the
	* block texture fields do nothing). */
	void SetBlockWorldTextures(IBlockWorldTextures* textures);

	/** The one height-field terrain of the scene: a single tile or a lattice of tiles around
	* the camera, or no terrain, where every query has a fixed answer (the default height,
	* an up normal, no holes, the plane y = default height for rays). Ground positions are
	* world (x, z); heights are world y. The root scene creates it and keeps it for its whole
	* life. Main thread only. */
	class CGlobalTerrain final : public KelmEngine::IAttributeFields, public KelmEngine::ISceneTerrain
	{
	public:
		enum Form
		{
			FORM_SINGLE = 0,
			FORM_LATTICE = 1,
		};

		CGlobalTerrain();
		~CGlobalTerrain() override;
		CGlobalTerrain(const CGlobalTerrain&) = delete;
		CGlobalTerrain& operator=(const CGlobalTerrain&) = delete;

		/** The terrain of the current root scene; null without a root scene. */
		static CGlobalTerrain* GetInstance();

		// creation and form
		/** A world configuration starting with type="lattice" gives a lattice, any other
		* file a single tile loaded from it (its on-load script then runs). */
		void CreateTerrain(const char* configFile);
		void CreateSingleTerrain(const char* heightmapFile, float terrainSize, float elevScale, int swapVertical,
			const char* mainTextureFile, const char* commonTextureFile, int maxBlockSize, float detailThreshold);
		/** deletes the tile, the lattice and the loader; the form stays */
		void Cleanup() override;
		int GetForm() const { return m_nForm; }
		bool HasTerrain() const;
		Terrain* GetSingleTile() const { return m_pTerrainSingle.get(); }
		TerrainLattice* GetLattice() const { return m_pTerrainLattice.get(); }
		void EnableTerrainEngine(bool enable);
		bool IsTerrainEngineEnabled() const { return m_bTerrainEngineEnabled; }
		/** Whether saved world and tile files encode their paths with the world folder variable. */
		bool IsPathEncodingEnabled() override { return m_bPathEncoding; }
		bool IsPathEncodingOn() const { return m_bPathEncoding; }
		void SetPathEncodingEnabled(bool enable) override { m_bPathEncoding = enable; }
		void EnableTerrainRendering(bool enable) { m_bRenderTerrain = enable; }
		bool TerrainRenderingEnabled() const { return m_bRenderTerrain; }
		/** The root scene's "RenderTerrain" switch, which tiles consult for heights, holes and
		* rays; true without a root scene. */
		static bool IsSceneTerrainRendered();
		void SetCameraPosition(float x, float z) override;

		// the frame
		bool IsRenderingEnabled() override { return m_bRenderTerrain && m_bTerrainEngineEnabled && HasTerrain(); }
		/** Takes the frame's matrices, render origin and eye; the lattice follows the eye; then
		* the tile or the lattice tessellates. Runs when forced or when the camera moved. */
		void Update(bool forceUpdate) override;
		/** draws the tile or the lattice under an identity world matrix */
		void Render() override;
		float GetLowestVisibleHeight();
		/** the scene's device passes, forwarded to the tile or the lattice; restoring has nothing to do */
		void InitDeviceObjects() override;
		void RestoreDeviceObjects() override {}
		void InvalidateDeviceObjects() override;
		void DeleteDeviceObjects() override;
		void RendererRecreated() override;
		void SetEditorMode(bool on);
		bool IsEditorMode() const { return m_bEditorMode; }
		void SetVisibleDataMask(uint32_t mask, uint8_t shift);
		/** the frame's eye in scene space and the render origin, as the last Update took them */
		const KelmEngine::Vector3& GetMatTerrainEye() const { return m_vEye; }
		const KelmEngine::Vector3& GetTerrainRenderOffset() const { return m_vRenderOffset; }

		// reflection: "CGlobalTerrain", class id 10; the child is the lattice, or the single tile
		int GetAttributeClassID() override { return KelmEngine::AttributeClassId::GlobalTerrain; }
		const char* GetAttributeClassName() override { return "CGlobalTerrain"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return nColumnIndex == 0 ? 1 : 0; }
		KelmEngine::IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		KelmEngine::IAttributeFields* GetChildAttributeObject(const char* sName) override;
		/** the tile at the point (the single tile, or the lattice's), null without one */
		KelmEngine::IAttributeFields* GetAttributeObjectAt(float x, float z);

		// point queries (world x, z)
		float GetElevation(float x, float z) override;
		KelmEngine::Vector3 GetNormal(float x, float z) override;
		void GetNormal(float x, float z, float& nx, float& ny, float& nz);
		bool IsHole(float x, float z) override;
		void SetHole(float x, float z, bool hole);
		void UpdateHoles(float x, float z);
		bool IsWalkable(float x, float z, KelmEngine::Vector3& normal) override;
		uint32_t GetRegionValue(const std::string& name, float x, float z);
		float GetVertexElevation(float x, float z);
		float GetVertexSpacing();
		Terrain* GetTerrainAtPoint(float x, float z);
		float IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance);
		float IntersectRay(const KelmEngine::Vector3& vOrigin, const KelmEngine::Vector3& vDir, KelmEngine::Vector3& vHit, float fMaxDist) override;

		// textures of the tile at a point
		int GetTextureCount(float x, float z);
		/** -2 the base texture, -1 the common texture (loaded through the world assets),
		* 0 or more the texture set's entry; null for other indices or without a tile */
		KelmEngine::TextureEntity* GetTexture(float x, float z, int index);
		/** -2 and -1 rename the base and common textures; 0 or more replace the set's entry
		* (a null texture removes it and gives false) */
		bool ReplaceTexture(float x, float z, int index, KelmEngine::TextureEntity* texture);
		/** the shared indices of the detail layers' textures of the cell at the point; out
		* untouched without a cell */
		void GetTexturesInCell(float x, float z, std::vector<int>& out);
		/** removes the cell's detail layers of that shared texture, renormalising the masks */
		bool RemoveTextureInCell(float x, float z, int sharedIndex);
		std::string GetTerrainElevFile(float x, float z);
		std::string GetOnloadScript(float x, float z);
		/** nothing when the brush radius is 0 or less */
		void Paint(KelmEngine::TextureEntity* texture, float brushRadius, float brushIntensity, float maxIntensity, bool erase, float x, float z);

		// height brushes and terrain information: lattice form only, sizes above 0
		void Flatten(float x, float z, float radius, int operation, float elevation, float factor);
		void Spherical(float x, float z, float radius, float offset);
		void DigCircleFlat(float x, float z, float radius, float flatPercentage, float factor);
		void GaussianHill(float x, float z, float radius, float height, float standardDeviation, float smoothFactor);
		void RadialScale(float x, float z, float scaleHeight, float minDistance, float maxDistance, float smoothFactor, int frequency);
		void Roughen_Smooth(float x, float z, float radius, bool roughen, bool bigGrid, float factor);
		void Ramp(float x1, float z1, float x2, float z2, float radius, float borderPercentage, float factor);
		void AddHeightField(float x, float z, const char* file, int smoothPixels);
		void MergeHeightField(float x, float z, const char* file, int operation, float weight1, float weight2, int smoothPixels);
		void PaintTerrainData(float x, float z, float radius, uint32_t data, uint32_t bitMask, uint32_t bitOffset);
		uint32_t GetTerrainData(float x, float z, uint32_t bitMask, uint8_t bitOffset);
		void SetVertexElevation(float x, float z, float height);
		bool SnapPointToVertexGrid(float& x, float& z);
		/** copies the heights of a size x size square centred on the point into the editing
		* buffer's grid (spacing size / (grid - 1)); false without a buffer */
		bool GetHeightmapOf(float x, float z, float size, KelmEngine::TTerrain* field);
		/** writes the buffer's grid back as vertex elevations over the same square */
		bool SetHeightmapOf(float x, float z, float size, KelmEngine::TTerrain* field);
		/** the tile's or the lattice's box; untouched without terrain or while rendering is off */
		void GetBoundingBox(KelmEngine::CShapeBox* box);
		/** the visible blocks' render-space boxes of the tile or the lattice; nothing while rendering is off */
		void GetBoundingBoxes(std::vector<KelmEngine::CShapeAABB>& boxes, const KelmEngine::Matrix4* transform,
			const KelmEngine::CShapeFrustum& frustum, int refineLimit, int minBlockSize);

		// saving and modification
		/** false when a file could not be written (the bits of that tile stay set) */
		bool SaveTerrain(bool saveHeightmap, bool saveTextures);
		bool IsModified() override;
		void SetContentModified(float x, float z, bool modified, uint32_t bits);
		void SetAllLoadedModified(bool modified, uint32_t bits);

		// settings and modes
		/** Rebuilds the tiles' vertex data with or without normals when the value changes. */
		void SetUseNormals(bool useNormals);
		void EnableLighting(bool enable) { SetUseNormals(enable); }
		/** widths outside 1 to 256 are refused with a warning; the old width stays */
		void SetTextureMaskWidth(int width);
		int GetMaxTileCacheSize() const;
		void SetMaxTileCacheSize(int size);
		float GetDefaultHeight() const { return m_fDefaultHeight; }
		void SetDefaultHeight(float height) { m_fDefaultHeight = height; }
		/** geo-mipmap terrain cannot be drawn: asking for it only warns */
		void SetGeoMipmapTerrain(bool enable);
		/** hand the file to the client block world when there is one; nothing for null */
		void SetBlockDamageTexture(const char* file);
		void SetBlockSelectionTexture(const char* file);
		void SetAllowSlopeCollision(bool allow) { m_bAllowSlopeCollision = allow; }
		bool IsSlopeCollisionAllowed() const { return m_bAllowSlopeCollision; }

	private:
		/** whether the lattice, or the single tile, answers the queries */
		bool IsLattice() const { return m_nForm == FORM_LATTICE && m_pTerrainLattice != nullptr; }
		bool IsSingle() const { return m_nForm == FORM_SINGLE && m_pTerrainSingle != nullptr; }

		float m_fDefaultHeight = 0.f;
		KelmEngine::Vector3 m_vEye = KelmEngine::Vector3(0.f, 0.f, 0.f);
		KelmEngine::Vector3 m_vRenderOffset = KelmEngine::Vector3(0.f, 0.f, 0.f);
		std::unique_ptr<Terrain> m_pTerrainSingle;
		std::unique_ptr<TerrainLattice> m_pTerrainLattice;
		std::unique_ptr<CDynamicTerrainLoader> m_pLoader;
		int m_nForm = FORM_SINGLE;
		bool m_bRenderTerrain = true;
		bool m_bTerrainEngineEnabled = true;
		bool m_bAllowSlopeCollision = false;
		bool m_bEditorMode = false;
		bool m_bPathEncoding = true;
	};

	/** A file name as the terrain writes it into its own files (tile and world configurations,
	* mask texture lists): with the path variables while the scene terrain's path encoding is
	* on (the default, also without a scene), else plain (variables expanded). With a variable
	* name only that variable's folder at the start of the path is put back; empty: all. */
	std::string EncodeTerrainFilePath(const std::string& path, const std::string& variable = std::string());

	/** the frame's view, projection and view x projection as the terrain uses them */
	extern KelmEngine::Matrix4 g_matTerrainModelview;
	extern KelmEngine::Matrix4 g_matTerrainProjection;
	extern KelmEngine::Matrix4 g_matTerrainViewProj;

	/** Makes the root scene create a CGlobalTerrain (called once at start-up). */
	void RegisterTerrainLayer();
}
