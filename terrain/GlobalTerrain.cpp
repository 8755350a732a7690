/*
 * Presents one terrain that is a single tile, a lattice of tiles or nothing, and routes queries,
 * edits, saving and drawing to whichever exists. CreateTerrain chooses the form from the
 * configuration's type attribute; the lattice gets its tiles through a loader that is owned here.
 * Heights run along world y, while a tile has z up, so calls to a tile swap components. Update
 * publishes the matrices and the eye in globals and in TerrainView, and Render relies on the view
 * it left there.
 */
#include "terrain/GlobalTerrain.h"
#include "app/Globals.h"
#include "app/TerrainSettings.h"
#include "renderer/EffectManager.h"
#include "scene/camera/BaseCamera.h"
#include "terrain/tile/TerrainView.h"
#include "core/AttributeClass.h"
#include "io/KelmFile.h"
#include "io/PathReplaceables.h"
#include "scene/graph/SceneObject.h"
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/TerrainLattice.h"
#include "terrain/TerrainLoader.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "terrain/HeightFieldBuffer.h"
#include "terrain/TerrainRegions.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <cmath>
#include <exception>

using namespace KelmEngine;

namespace KelmTerrain
{
	namespace
	{
		// Not owned: the object given to SetBlockWorldTextures must outlive its use here. As long
		// as none is set, the two block texture setters do nothing.
		IBlockWorldTextures* s_pBlockWorldTextures = nullptr;
		/** the terrain the root scene made: tiles ask it per height query, so no look-up */
		CGlobalTerrain* s_pSceneTerrain = nullptr;
	}

	void SetBlockWorldTextures(IBlockWorldTextures* textures) { s_pBlockWorldTextures = textures; }

	CGlobalTerrain::CGlobalTerrain() = default;

	void CGlobalTerrain::SetBlockDamageTexture(const char* file)
	{
		if (file != nullptr && s_pBlockWorldTextures != nullptr)
			s_pBlockWorldTextures->SetDamageTexture(file);
	}

	void CGlobalTerrain::SetBlockSelectionTexture(const char* file)
	{
		if (file != nullptr && s_pBlockWorldTextures != nullptr)
			s_pBlockWorldTextures->SetSelectionTexture(file);
	}

	// The file's pointer is cleared only by the terrain it names, so destroying another terrain
	// does not make IsSceneTerrainRendered lose the scene's one.
	CGlobalTerrain::~CGlobalTerrain()
	{
		Cleanup();
		if (s_pSceneTerrain == this)
			s_pSceneTerrain = nullptr;
	}

	// Null without a scene, and also when the scene's terrain is of another class, because the
	// cast then fails.
	CGlobalTerrain* CGlobalTerrain::GetInstance()
	{
		CSceneObject* pScene = CSceneObject::GetInstance();
		return pScene != nullptr ? dynamic_cast<CGlobalTerrain*>(&pScene->GetGlobalTerrain()) : nullptr;
	}

	bool CGlobalTerrain::IsSceneTerrainRendered()
	{
		return s_pSceneTerrain == nullptr || s_pSceneTerrain->m_bRenderTerrain;
	}

	// Turns a path into the form kept in configuration files. It is decoded first, so a path that
	// already holds a variable and its plain spelling give the same result. The plain form is
	// returned when path encoding is off for the scene's terrain; with no such terrain the path is
	// encoded.
	std::string EncodeTerrainFilePath(const std::string& path, const std::string& variables)
	{
		// names may be kept either way: the plain form is the start of both
		std::string plain;
		CPathReplaceables::GetSingleton().DecodePath(plain, path);
		const CGlobalTerrain* terrain = CGlobalTerrain::GetInstance();
		if (terrain != nullptr && !terrain->IsPathEncodingOn())
			return plain;
		std::string out;
		if (variables.empty())
		{
			CPathReplaceables::GetSingleton().EncodePath(out, plain);
			return out;
		}
		// one named variable: its folder at the start of the path becomes %NAME%
		CPathVariable variable;
		// An unknown variable, one with encoding off or one with an empty folder leaves the path
		// plain. An empty folder would match the start of any path, and back() below needs at
		// least one character.
		if (!CPathReplaceables::GetSingleton().GetVariable(variables.c_str(), variable) || !variable.m_bEnableEncoding || variable.m_sVarValue.empty())
			return plain;
		const std::string& folder = variable.m_sVarValue;
		// The match must end at a path separator. With the folder worlds/a, worlds/a/t.txt becomes
		// %NAME%/t.txt, while worlds/ab/t.txt stays plain because the character after the match is
		// b.
		const bool atFolder = plain.compare(0, folder.size(), folder) == 0
			&& (folder.back() == '/' || (plain.size() > folder.size() && plain[folder.size()] == '/'));
		return atFolder ? "%" + variable.m_sVarName + "%" + plain.substr(folder.size()) : plain;
	}

	void CGlobalTerrain::Cleanup()
	{
		// the lattice holds the loader: it goes first
		m_pTerrainLattice.reset();
		m_pTerrainSingle.reset();
		m_pLoader.reset();
	}

	bool CGlobalTerrain::HasTerrain() const
	{
		return IsSingle() || IsLattice();
	}

	// The old terrain is dropped before the new file is opened, so a failure ends with no terrain;
	// a null name leaves the present one alone. The file is read here just for its type and
	// closed, and the loader or the tile is then given the path to read it anew.
	void CGlobalTerrain::CreateTerrain(const char* configFile)
	{
		if (configFile == nullptr)
			return;
		std::string path;
		CPathReplaceables::GetSingleton().DecodePath(path, configFile);
		try
		{
			Cleanup();
			Terrain::CleanupTerrainCache();
			CKelmFile file;
			if (!IsTerrainFileAllowed(path.c_str()) || !file.OpenAssetFile(path.c_str(), true, nullptr) || file.isEof())
			{
				CLogger::GetSingleton().WriteFormated("error: invalid terrain config file %s.\n", path.c_str());
				return;
			}
			std::string type;
			// A file without the attribute, or with another value, is taken as the configuration
			// of a single tile.
			const bool isLattice = file.GetNextAttribute("type", type) && type == "lattice";
			file.close();
			if (isLattice)
			{
				// The loader is kept even while the engine is off, because EnableTerrainEngine
				// needs it to make the lattice later. The lattice gets a plain pointer to it, so
				// the loader must live longer.
				m_pLoader = std::make_unique<CDynamicTerrainLoader>(path.c_str());
				if (m_bTerrainEngineEnabled)
					m_pTerrainLattice = std::make_unique<TerrainLattice>(m_pLoader.get(), false);
				else
					CLogger::GetSingleton().WriteFormated("Global terrain engine disabled hence %s is ignored.\n", configFile);
				m_nForm = FORM_LATTICE;
			}
			else
			{
				m_pTerrainSingle = std::make_unique<Terrain>(20000, 0.f, 0.f);
				// The loader gives a lattice tile its size and the world configuration path in
				// this call; a single tile has neither and passes 0 and null.
				if (!m_pTerrainSingle->LoadFromConfigFile(path.c_str(), 0.f, nullptr))
				{
					// a configuration the tile refused (it said why) leaves no terrain
					Cleanup();
					return;
				}
				m_nForm = FORM_SINGLE;
				m_pTerrainSingle->OnLoad();
			}
		}
		catch (const TerrainException& e)
		{
			Cleanup();
			CLogger::GetSingleton().WriteFormated("%s\n", e.GetMessage().c_str());
			CLogger::GetSingleton().WriteFormated("Terrain creation failed.\n");
		}
		catch (const std::exception&)
		{
			Cleanup();
			CLogger::GetSingleton().WriteFormated("Terrain creation failed.\n");
		}
	}

	// Builds a single tile from a heightmap and textures without a configuration file. The size is
	// tested before Cleanup, so a bad one keeps the existing terrain, while an exception further
	// on leaves none and is not logged here. A swapVertical of 0 or below means no swap.
	void CGlobalTerrain::CreateSingleTerrain(const char* heightmapFile, float terrainSize, float elevScale, int swapVertical,
		const char* mainTextureFile, const char* commonTextureFile, int maxBlockSize, float detailThreshold)
	{
		if (!Terrain::IsUsableSize(terrainSize))
		{
			CLogger::GetSingleton().WriteFormated("error: a terrain of the size %f cannot be made: a size is a finite number above 0; the terrain stays as it was\n", terrainSize);
			return;
		}
		try
		{
			Cleanup();
			Terrain::CleanupTerrainCache();
			m_pTerrainSingle = std::make_unique<Terrain>(20000, 0.f, 0.f);
			Loader::GetInstance().LoadElevations(m_pTerrainSingle.get(), heightmapFile != nullptr ? heightmapFile : "", terrainSize, elevScale, swapVertical > 0);
			m_pTerrainSingle->SetBaseTexture(mainTextureFile != nullptr ? mainTextureFile : "", 8, 8);
			m_pTerrainSingle->SetCommonTexture(commonTextureFile);
			m_pTerrainSingle->SetMaximumVisibleBlockSize(maxBlockSize);
			m_pTerrainSingle->SetDetailThreshold(detailThreshold);
			m_nForm = FORM_SINGLE;
		}
		catch (const TerrainException&)
		{
			Cleanup();
		}
		catch (const std::exception&)
		{
			Cleanup();
		}
	}

	// Switching the engine off does not remove a lattice that exists; the flag then just keeps
	// CreateTerrain from making a new one.
	void CGlobalTerrain::EnableTerrainEngine(bool enable)
	{
		if (enable == m_bTerrainEngineEnabled)
			return;
		m_bTerrainEngineEnabled = enable;
		// a lattice configuration read while the engine was off gets its lattice now
		if (enable && m_pTerrainLattice == nullptr && m_pLoader != nullptr)
			m_pTerrainLattice = std::make_unique<TerrainLattice>(m_pLoader.get(), false);
	}

	void CGlobalTerrain::SetCameraPosition(float x, float z)
	{
		if (IsLattice())
			m_pTerrainLattice->SetCameraPosition(x, z, 0.f);
	}

	// Where neither form exists the ground is a plane at m_fDefaultHeight, the same one
	// IntersectRay tests.
	float CGlobalTerrain::GetElevation(float x, float z)
	{
		if (IsSingle())
			return m_pTerrainSingle->GetElevationW(x, z);
		if (IsLattice())
			return m_pTerrainLattice->GetElevation(x, z);
		return m_fDefaultHeight;
	}

	// The last two outputs change places in the calls to the tile and the lattice: level ground,
	// answered as (0, 0, 1), arrives as (0, 1, 0).
	void CGlobalTerrain::GetNormal(float x, float z, float& nx, float& ny, float& nz)
	{
		// tiles answer with z up: the up component goes to world y
		if (IsSingle())
			m_pTerrainSingle->GetNormalW(x, z, nx, nz, ny);
		else if (IsLattice())
			m_pTerrainLattice->GetNormal(x, z, nx, nz, ny);
		else
		{
			nx = 0.f;
			ny = 1.f;
			nz = 0.f;
		}
	}

	Vector3 CGlobalTerrain::GetNormal(float x, float z)
	{
		Vector3 n(0.f, 1.f, 0.f);
		GetNormal(x, z, n.x, n.y, n.z);
		return n;
	}

	bool CGlobalTerrain::IsHole(float x, float z)
	{
		if (IsSingle())
			return m_pTerrainSingle->IsHoleW(x, z);
		if (IsLattice())
			return m_pTerrainLattice->IsHole(x, z);
		return false;
	}

	void CGlobalTerrain::SetHole(float x, float z, bool hole)
	{
		if (IsSingle())
			m_pTerrainSingle->SetHole(x, z, hole);
		else if (IsLattice())
			m_pTerrainLattice->SetHole(x, z, hole);
	}

	void CGlobalTerrain::UpdateHoles(float x, float z)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		if (pTile != nullptr)
			pTile->UpdateHoles();
	}

	// Slopes are judged only on a lattice with slope collision allowed. Elsewhere, a single tile
	// included, the answer is true with an upright normal.
	bool CGlobalTerrain::IsWalkable(float x, float z, Vector3& normal)
	{
		if (IsLattice() && m_bAllowSlopeCollision)
			return m_pTerrainLattice->IsWalkable(x, z, normal);
		normal = Vector3(0.f, 1.f, 0.f);
		return true;
	}

	// Regions are looked up in tile coordinates, hence the subtraction: with a tile offset of
	// 533.333, x = 600 becomes 66.667. The tile's second axis is world z. A result of 0 can also
	// mean that there is no tile or no region data.
	uint32_t CGlobalTerrain::GetRegionValue(const std::string& name, float x, float z)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		if (pTile == nullptr || pTile->GetRegions() == nullptr)
			return 0;
		return pTile->GetRegions()->GetValue(name, x - pTile->GetOffsetX(), z - pTile->GetOffsetY());
	}

	// Without terrain this gives 0 and not the default height that GetElevation returns.
	float CGlobalTerrain::GetVertexElevation(float x, float z)
	{
		if (IsSingle())
			return m_pTerrainSingle->GetVertexElevation(m_pTerrainSingle->GetVertexW(x, z));
		if (IsLattice())
			return m_pTerrainLattice->GetVertexElevation(x, z);
		return 0.f;
	}

	// Without terrain the result is about 4.1667, a non-zero value that callers can divide by.
	float CGlobalTerrain::GetVertexSpacing()
	{
		if (IsSingle())
			return m_pTerrainSingle->GetVertexSpacing();
		if (IsLattice())
			return m_pTerrainLattice->GetVertexSpacing();
		return 533.3333f / 128.f;
	}

	// A single tile is returned for any point, also one beyond its edge. The pointer passes no
	// ownership, and callers have to test it for null.
	Terrain* CGlobalTerrain::GetTerrainAtPoint(float x, float z)
	{
		if (IsSingle())
			return m_pTerrainSingle.get();
		if (IsLattice())
			return m_pTerrainLattice->GetTerrainAtPoint(x, z);
		return nullptr;
	}

	float CGlobalTerrain::IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance)
	{
		if (dx == 0.f && dz == 0.f)
		{
			// straight up or down: the height under the origin, holes and distance not tested
			const float h = GetElevation(ox, oz);
			hx = ox;
			hy = h;
			hz = oz;
			// Down from y = 10 onto a height of 4 gives 6, up from the same point gives -6: a
			// negative value means that the ground lies the other way.
			return dy > 0.f ? h - oy : oy - h;
		}
		// A tile expects the height as the last of three coordinates, so y and z change places for
		// the origin, the direction and the hit alike.
		if (IsSingle())
			return m_pTerrainSingle->IntersectRayW(ox, oz, oy, dx, dz, dy, hx, hz, hy, maxDistance);
		if (IsLattice())
			return m_pTerrainLattice->IntersectRay(ox, oy, oz, dx, dy, dz, hx, hy, hz, maxDistance);
		// A ray this level has no usable crossing with the default plane and would divide by
		// nearly 0; the hit point stays unwritten then.
		if (std::fabs(dy) < 0.0001f)
			return -1.f;
		// t counts lengths of the direction vector: from oy = 10 with dy = -2, a plane at 0 is
		// reached at t = 5.
		const float t = (m_fDefaultHeight - oy) / dy;
		hx = ox + dx * t;
		hy = m_fDefaultHeight;
		hz = oz + dz * t;
		return t;
	}

	float CGlobalTerrain::IntersectRay(const Vector3& vOrigin, const Vector3& vDir, Vector3& vHit, float fMaxDist)
	{
		return IntersectRay(vOrigin.x, vOrigin.y, vOrigin.z, vDir.x, vDir.y, vDir.z, vHit.x, vHit.y, vHit.z, fMaxDist);
	}

	int CGlobalTerrain::GetTextureCount(float x, float z)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		if (pTile == nullptr || pTile->GetTextureSet() == nullptr)
			return 0;
		return pTile->GetTextureSet()->GetNumTextures();
	}

	KelmEngine::TextureEntity* CGlobalTerrain::GetTexture(float x, float z, int index)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		if (pTile == nullptr)
			return nullptr;
		// -2 stands for the base texture and -1 for the common one. The tile gives these as file
		// names, so they are loaded through the asset store and not taken from the texture set.
		if (index == -2 || index == -1)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			const std::string& file = index == -2 ? pTile->GetBaseTextureFile() : pTile->GetCommonTextureFile();
			return assets != nullptr ? assets->LoadTexture("", file, 1) : nullptr;
		}
		Texture* texture = index >= 0 && pTile->GetTextureSet() != nullptr ? pTile->GetTextureSet()->GetTexture(index) : nullptr;
		return texture != nullptr ? texture->GetTextureEntity() : nullptr;
	}

	// Uses the same indices as GetTexture. The early test refuses a null texture for negative
	// indices, because the base and common branches read its key without testing again.
	bool CGlobalTerrain::ReplaceTexture(float x, float z, int index, KelmEngine::TextureEntity* texture)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		if (pTile == nullptr || (index < 0 && texture == nullptr))
			return false;
		if (index == -2)
		{
			pTile->SetTerrainBaseTextureFile(texture->GetKey());
			return true;
		}
		if (index == -1)
		{
			pTile->SetTerrainCommonTextureFile(texture->GetKey());
			return true;
		}
		TextureSet* pSet = pTile->GetTextureSet();
		if (index < 0 || pSet == nullptr)
			return false;
		// A null texture takes the entry out of the tile; false then says that nothing was put in
		// its place.
		if (texture == nullptr)
		{
			pTile->RemoveTexture(index);
			return false;
		}
		if (!pSet->ReplaceTexture(index, texture))
			return false;
		pTile->SetModified(true, Terrain::MODIFIED_TEXTURE);
		return true;
	}

	// out is emptied only once a cell is found, so without one the caller's old content remains. A
	// layer without a texture is listed as -1, which keeps the positions in out equal to the layer
	// indices.
	void CGlobalTerrain::GetTexturesInCell(float x, float z, std::vector<int>& out)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		TextureCell* pCell = pTile != nullptr ? pTile->GetTextureCellW(x, z) : nullptr;
		if (pCell == nullptr)
			return;
		out.clear();
		for (int i = 0; i < pCell->GetNumberOfDetails(); ++i)
		{
			DetailTexture* pLayer = pCell->GetDetail(i);
			Texture* pTexture = pLayer != nullptr ? pLayer->GetTexture() : nullptr;
			out.push_back(pTexture != nullptr ? pTexture->GetSharedIndex() : -1);
		}
	}

	// Takes the layers with this shared index out of the cell under the point. No cell counts as
	// success, as there is nothing to remove.
	bool CGlobalTerrain::RemoveTextureInCell(float x, float z, int sharedIndex)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		TextureCell* pCell = pTile != nullptr ? pTile->GetTextureCellW(x, z) : nullptr;
		if (pCell == nullptr)
			return true;
		// i stands still after a removal, because the following layer then moves to that index,
		// and the count is read anew. When RemoveDetail refuses, i moves on, which keeps the loop
		// from hanging on that layer.
		for (int i = 0; i < pCell->GetNumberOfDetails();)
		{
			DetailTexture* pLayer = pCell->GetDetail(i);
			Texture* pTexture = pLayer != nullptr ? pLayer->GetTexture() : nullptr;
			if (pTexture != nullptr && pTexture->GetSharedIndex() == sharedIndex && pCell->RemoveDetail(i))
				pCell->NormalizeMask(-1, 1.0f);
			else
				++i;
		}
		return true;
	}

	// Samples a square centred on (x, z), with i along x and j along z. A size of 100 and a grid
	// of 5 give a spacing of 25 and points at -50, -25, 0, 25 and 50 from the centre.
	bool CGlobalTerrain::GetHeightmapOf(float x, float z, float size, TTerrain* field)
	{
		if (field == nullptr)
			return false;
		const int grid = field->GetGridSize();
		// A grid of one point has no spacing, as size would be divided by 0; the field is left
		// alone and the call still succeeds.
		if (grid < 2)
			return true;
		const float spacing = size / static_cast<float>(grid - 1);
		field->SetVertexSpacing(spacing);
		for (int i = 0; i < grid; ++i)
			for (int j = 0; j < grid; ++j)
				field->SetHeight(i, j, GetElevation(x - size / 2.f + i * spacing, z - size / 2.f + j * spacing));
		return true;
	}

	// The reverse of GetHeightmapOf, with the same placing of points. It makes one
	// SetVertexElevation call per grid point and does no filling in between, so the grid should be
	// about as fine as the terrain's vertices.
	bool CGlobalTerrain::SetHeightmapOf(float x, float z, float size, TTerrain* field)
	{
		if (field == nullptr)
			return false;
		const int grid = field->GetGridSize();
		if (grid < 2)
			return true;
		const float spacing = size / static_cast<float>(grid - 1);
		for (int i = 0; i < grid; ++i)
			for (int j = 0; j < grid; ++j)
				SetVertexElevation(x - size / 2.f + i * spacing, z - size / 2.f + j * spacing, field->GetHeight(i, j));
		return true;
	}

	// box stays as it was when rendering is off or no terrain exists, so the caller has to give it
	// a start value.
	void CGlobalTerrain::GetBoundingBox(KelmEngine::CShapeBox* box)
	{
		if (box == nullptr || !m_bRenderTerrain)
			return;
		if (IsSingle())
			*box = m_pTerrainSingle->GetBoundingBoxW();
		else if (IsLattice())
			*box = *m_pTerrainLattice->GetBoundingBox();
	}

	void CGlobalTerrain::GetBoundingBoxes(std::vector<KelmEngine::CShapeAABB>& boxes, const KelmEngine::Matrix4* transform,
		const KelmEngine::CShapeFrustum& frustum, int refineLimit, int minBlockSize)
	{
		if (!m_bRenderTerrain)
			return;
		if (IsSingle())
			m_pTerrainSingle->GetBoundingBoxes(boxes, transform, frustum, refineLimit, minBlockSize);
		else if (IsLattice())
			m_pTerrainLattice->GetBoundingBoxes(boxes, transform, frustum, refineLimit, minBlockSize);
	}

	std::string CGlobalTerrain::GetTerrainElevFile(float x, float z)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		return pTile != nullptr ? pTile->GetTerrainElevFile() : std::string();
	}

	std::string CGlobalTerrain::GetOnloadScript(float x, float z)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		return pTile != nullptr ? pTile->GetOnloadScript() : std::string();
	}

	void CGlobalTerrain::Paint(TextureEntity* texture, float brushRadius, float brushIntensity, float maxIntensity, bool erase, float x, float z)
	{
		// Written as a negation so that a radius that is not a number is refused too.
		if (!(brushRadius > 0.f))
			return;
		if (IsSingle())
			m_pTerrainSingle->Paint(texture, brushRadius, brushIntensity, maxIntensity, erase, x, z);
		else if (IsLattice())
			m_pTerrainLattice->Paint(texture, brushRadius, brushIntensity, maxIntensity, erase, x, z);
	}

	// The two switches reach the lattice alone; a single tile goes by its modified state. The
	// scene's local characters are saved after the terrain, also when that failed, and their
	// number does not affect the result.
	bool CGlobalTerrain::SaveTerrain(bool saveHeightmap, bool saveTextures)
	{
		bool ok = true;
		if (IsSingle())
		{
			// the bits go only once the files are written; an unchanged tile has nothing to write
			if (m_pTerrainSingle->IsModified())
			{
				ok = m_pTerrainSingle->SaveToFile(nullptr);
				if (ok)
					m_pTerrainSingle->SetModified(false);
			}
		}
		else if (IsLattice())
			ok = m_pTerrainLattice->SaveTerrain(saveHeightmap, saveTextures);
		if (CSceneObject* pScene = CSceneObject::GetInstance())
		{
			const int characters = pScene->SaveLocalCharacters();
			if (characters > 0)
				CLogger::GetSingleton().WriteFormated("number of local characters saved : %d \r\n", characters);
		}
		return ok;
	}

	bool CGlobalTerrain::IsModified()
	{
		// Cleanup leaves m_nForm as it was, so the pointer is tested along with it. Without
		// terrain the scene's own state answers.
		if (m_nForm == FORM_SINGLE && m_pTerrainSingle != nullptr)
			return m_pTerrainSingle->IsModified();
		if (m_nForm == FORM_LATTICE && m_pTerrainLattice != nullptr)
			return m_pTerrainLattice->IsModified();
		CSceneObject* pScene = CSceneObject::GetInstance();
		return pScene != nullptr && pScene->IsModified();
	}

	void CGlobalTerrain::SetContentModified(float x, float z, bool modified, uint32_t bits)
	{
		Terrain* pTile = GetTerrainAtPoint(x, z);
		if (pTile != nullptr)
			pTile->SetModified(modified, bits);
	}

	void CGlobalTerrain::SetAllLoadedModified(bool modified, uint32_t bits)
	{
		if (IsSingle())
			m_pTerrainSingle->SetModified(modified, bits);
		else if (IsLattice())
			m_pTerrainLattice->SetAllLoadedModified(modified, bits);
	}

	// The setting is changed first, so buffers made after the invalidation already follow it. An
	// equal value returns early and spares the rebuild.
	void CGlobalTerrain::SetUseNormals(bool useNormals)
	{
		if (useNormals == Settings::GetInstance().UseNormals())
			return;
		Settings::GetInstance().SetUseNormals(useNormals);
		// the vertex buffers are rebuilt with or without normals
		InvalidateDeviceObjects();
	}

	// Changes the shared setting and the masks that exist already. Widths such as 0 and 257 are
	// refused with a warning and change nothing.
	void CGlobalTerrain::SetTextureMaskWidth(int width)
	{
		Settings& settings = Settings::GetInstance();
		if (width == settings.GetTextureMaskWidth())
			return;
		// the base mask of a cell is encoded for at most 256 texels a side
		if (width < 1 || width > 256)
		{
			CLogger::GetSingleton().WriteFormated("warning: texture mask width %d is outside 1 to 256; the width stays %d\n", width, settings.GetTextureMaskWidth());
			return;
		}
		settings.SetTextureMaskWidth(width);
		// every mask takes the new width, so the layers of a cell keep adding up pixel by pixel
		if (IsSingle())
			m_pTerrainSingle->ResizeTextureMaskWidth(width);
		else if (IsLattice())
		{
			m_pTerrainLattice->ResizeTextureMaskWidth(width);
			// WriteConfig stores the mask width in the world configuration, so that file now has
			// to be written as well.
			m_pTerrainLattice->SetGlobalConfigModified(true);
		}
	}

	int CGlobalTerrain::GetMaxTileCacheSize() const
	{
		return IsLattice() ? m_pTerrainLattice->GetMaxTileCacheSize() : 1;
	}

	void CGlobalTerrain::SetMaxTileCacheSize(int size)
	{
		if (IsLattice())
			m_pTerrainLattice->SetMaxTileCacheSize(size);
	}

	// Keeps no state: a request to enable is answered with a warning, and the field
	// UseGeoMipmapLod reads false in any case.
	void CGlobalTerrain::SetGeoMipmapTerrain(bool enable)
	{
		if (enable)
			CLogger::GetSingleton().WriteFormated("warning: GeoMipmap rendering is disabled for opengl\n");
	}

	// The one child sits at row 0, column 0. It is null when the pointer of the present form is
	// empty, as after Cleanup.
	IAttributeFields* CGlobalTerrain::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nRowIndex != 0 || nColumnIndex != 0)
			return nullptr;
		if (m_nForm == FORM_LATTICE)
			return m_pTerrainLattice.get();
		return m_pTerrainSingle.get();
	}

	IAttributeFields* CGlobalTerrain::GetChildAttributeObject(const char*)
	{
		return GetChildAttributeObject(0, 0);
	}

	IAttributeFields* CGlobalTerrain::GetAttributeObjectAt(float x, float z)
	{
		return GetTerrainAtPoint(x, z);
	}

	// Publishes the fields by name, with the setter before the getter. A null setter leaves a
	// field without a way to write it, as with IsModified, and a null getter without a way to read
	// it, as with the block textures. Verbose, IsEditor and TessellateMethod change the shared
	// Settings and thus do not belong to one terrain.
	int CGlobalTerrain::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CGlobalTerrain G;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("IsModified", FieldType_Bool, nullptr, [](G* c, bool* v) { *v = c->IsModified(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderTerrain", FieldType_Bool, [](G* c, bool v) { c->EnableTerrainRendering(v); return 0; },
			[](G* c, bool* v) { *v = c->TerrainRenderingEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableTerrain", FieldType_Bool, [](G* c, bool v) { c->EnableTerrainEngine(v); return 0; },
			[](G* c, bool* v) { *v = c->IsTerrainEngineEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Verbose", FieldType_Bool, [](G*, bool v) { Settings::GetInstance().SetVerbose(v); return 0; },
			[](G*, bool* v) { *v = Settings::GetInstance().IsVerbose(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsEditor", FieldType_Bool, [](G*, bool v) { Settings::GetInstance().SetEditor(v); return 0; },
			[](G*, bool* v) { *v = Settings::GetInstance().IsEditor(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TessellateMethod", FieldType_Int, [](G*, int v) { Settings::GetInstance().SetTessellateMethod(v); return 0; },
			[](G*, int* v) { *v = Settings::GetInstance().GetTessellateMethod(); return 0; }, nullptr, nullptr, o);
		// This field and TextureMaskWidth write through the terrain's own methods and not straight
		// to Settings, because the buffers or masks already made have to follow the new value.
		pClass->AddField("SetUseNormals_s", FieldType_Bool, [](G* c, bool v) { c->SetUseNormals(v); return 0; },
			[](G*, bool* v) { *v = Settings::GetInstance().UseNormals(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TextureMaskWidth", FieldType_Int, [](G* c, int v) { c->SetTextureMaskWidth(v); return 0; },
			[](G*, int* v) { *v = Settings::GetInstance().GetTextureMaskWidth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseGeoMipmapLod", FieldType_Bool, [](G* c, bool v) { c->SetGeoMipmapTerrain(v); return 0; },
			[](G*, bool* v) { *v = false; return 0; }, nullptr, nullptr, o);
		pClass->AddField("AllowSlopeCollision", FieldType_Bool, [](G* c, bool v) { c->SetAllowSlopeCollision(v); return 0; },
			[](G* c, bool* v) { *v = c->IsSlopeCollisionAllowed(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsEditorMode", FieldType_Bool, [](G* c, bool v) { c->SetEditorMode(v); return 0; },
			[](G* c, bool* v) { *v = c->IsEditorMode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("BlockDamageTexture", FieldType_String, [](G* c, const char* v) { c->SetBlockDamageTexture(v); return 0; },
			nullptr, nullptr, nullptr, o);
		pClass->AddField("BlockSelectionTexture", FieldType_String, [](G* c, const char* v) { c->SetBlockSelectionTexture(v); return 0; },
			nullptr, nullptr, nullptr, o);
		pClass->AddField("DefaultHeight", FieldType_Float, [](G* c, float v) { c->SetDefaultHeight(v); return 0; },
			[](G* c, float* v) { *v = c->GetDefaultHeight(); return 0; }, nullptr, nullptr, o);
		return 0;
	}

	namespace
	{
		// Records the terrain before ownership passes to the caller; the destructor takes the
		// record back. A terrain made in another way is not recorded, and IsSceneTerrainRendered
		// does not see its flag.
		std::unique_ptr<ISceneTerrain> MakeGlobalTerrain()
		{
			auto terrain = std::make_unique<CGlobalTerrain>();
			s_pSceneTerrain = terrain.get();
			return terrain;
		}
	}

	void RegisterTerrainLayer()
	{
		ISceneTerrain::SetFactory(&MakeGlobalTerrain);
	}
}

namespace KelmTerrain
{
	KelmEngine::Matrix4 g_matTerrainModelview = KelmEngine::Matrix4::IDENTITY;
	KelmEngine::Matrix4 g_matTerrainProjection = KelmEngine::Matrix4::IDENTITY;
	KelmEngine::Matrix4 g_matTerrainViewProj = KelmEngine::Matrix4::IDENTITY;

	// Takes over the current view for the terrain. Without force it does nothing until the scene
	// has counted a frame and its camera has moved, so a caller must force it to pick up a change
	// made under a still camera.
	void CGlobalTerrain::Update(bool forceUpdate)
	{
		CSceneObject* scene = CSceneObject::GetInstance();
		if (!forceUpdate && (scene == nullptr || scene->GetFrameNumber() <= 0 || !scene->IsCameraMoved()))
			return;
		const std::vector<Matrix4>& projection = CGlobals::GetProjectionMatrixStack();
		const std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
		CBaseCamera* camera = scene != nullptr ? scene->GetCurrentCamera() : nullptr;
		// the scene fills the matrix stacks only while it draws: before that the camera's own
		g_matTerrainProjection = !projection.empty() ? projection.back() : camera != nullptr ? camera->GetProjMatrix() : Matrix4::IDENTITY;
		g_matTerrainModelview = !view.empty() ? view.back() : camera != nullptr ? camera->GetViewMatrix() : Matrix4::IDENTITY;
		g_matTerrainViewProj = g_matTerrainModelview * g_matTerrainProjection;
		m_vRenderOffset = scene != nullptr ? Vector3(scene->GetRenderOrigin()) : Vector3(0.f, 0.f, 0.f);
		// The inverse view gives the eye relative to the render origin, and adding the origin
		// gives world coordinates: (5, 2, 5) with the origin (1000, 0, 1000) becomes (1005, 2,
		// 1005).
		m_vEye = g_matTerrainModelview.inverse().getTrans() + m_vRenderOffset;

		// The view data is filled before the terrain is told of the change below, so that code
		// reading it from there meets the new values. Without a camera the frustum is null, and
		// the old fog plane stays in place but is flagged as absent.
		TerrainView& terrainView = TerrainView::Current();
		terrainView.eye = m_vEye;
		terrainView.renderOrigin = m_vRenderOffset;
		terrainView.fogEnabled = scene != nullptr && scene->IsFogEnabled();
		terrainView.frustum = camera != nullptr ? camera->GetFrustum() : nullptr;
		terrainView.hasFogPlane = camera != nullptr;
		if (camera != nullptr)
			terrainView.fogPlane = camera->GetFogPlane();

		if (IsLattice())
		{
			m_pTerrainLattice->SetCameraPosition(m_vEye.x, m_vEye.z, 0.f);
			m_pTerrainLattice->ModelViewMatrixChanged();
		}
		else if (IsSingle())
			m_pTerrainSingle->ModelViewMatrixChanged();
	}

	void CGlobalTerrain::Render()
	{
		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		// Terrain is drawn with an identity world matrix. It is pushed before the effect manager
		// updates the transforms, and popped at the end so that the stack is as the caller left
		// it.
		world.push_back(Matrix4::IDENTITY);
		if (EffectManager* manager = CGlobals::GetEffectManager())
			manager->UpdateD3DPipelineTransform(true, false, false);
		if (IsLattice())
			m_pTerrainLattice->Render();
		else if (IsSingle())
			m_pTerrainSingle->Render();
		world.pop_back();
	}

	// The large fallback stands far above ordinary heights, so a caller that takes a minimum with
	// it keeps its other value when there is no terrain.
	float CGlobalTerrain::GetLowestVisibleHeight()
	{
		if (IsLattice())
			return m_pTerrainLattice->GetLowestVisibleHeight();
		if (IsSingle())
			return m_pTerrainSingle->GetLowestVisibleHeight();
		return 1.0e9f;
	}

	// This and the following device calls go to the form that exists and do nothing without
	// terrain.
	void CGlobalTerrain::InitDeviceObjects()
	{
		if (IsLattice())
			m_pTerrainLattice->InitDeviceObjects();
		else if (IsSingle())
			m_pTerrainSingle->InitDeviceObjects();
	}

	void CGlobalTerrain::InvalidateDeviceObjects()
	{
		if (IsLattice())
			m_pTerrainLattice->InvalidateDeviceObjects();
		else if (IsSingle())
			m_pTerrainSingle->InvalidateDeviceObjects();
	}

	void CGlobalTerrain::DeleteDeviceObjects()
	{
		if (IsLattice())
			m_pTerrainLattice->DeleteDeviceObjects();
		else if (IsSingle())
			m_pTerrainSingle->DeleteDeviceObjects();
	}

	void CGlobalTerrain::RendererRecreated()
	{
		if (IsLattice())
			m_pTerrainLattice->RendererRecreated();
		else if (IsSingle())
			m_pTerrainSingle->RendererRecreated();
	}

	// The mode is stored before it is passed on, so it is kept even when there is no terrain to
	// tell.
	void CGlobalTerrain::SetEditorMode(bool on)
	{
		m_bEditorMode = on;
		if (IsLattice())
			m_pTerrainLattice->SetEditorMode(on);
		else if (IsSingle())
			m_pTerrainSingle->SetEditorMode(on);
	}

	void CGlobalTerrain::SetVisibleDataMask(uint32_t mask, uint8_t shift)
	{
		if (m_pTerrainLattice)
			m_pTerrainLattice->SetVisibleDataMask(mask, shift);
	}
}

namespace KelmTerrain
{
	// This and the brush methods below work on a lattice alone; a single tile is left unchanged.
	// Testing radius > 0 turns away zero, negative and not-a-number radii before the lattice sees
	// them.
	void CGlobalTerrain::Flatten(float x, float z, float radius, int operation, float elevation, float factor)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->Flatten(x, z, radius, operation, elevation, factor);
	}

	void CGlobalTerrain::Spherical(float x, float z, float radius, float offset)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->Spherical(x, z, radius, offset);
	}

	void CGlobalTerrain::DigCircleFlat(float x, float z, float radius, float flatPercentage, float factor)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->DigCircleFlat(x, z, radius, flatPercentage, factor);
	}

	void CGlobalTerrain::GaussianHill(float x, float z, float radius, float height, float standardDeviation, float smoothFactor)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->GaussianHill(x, z, radius, height, standardDeviation, smoothFactor);
	}

	// maxDistance is the outer bound here, so it is tested in place of a radius.
	void CGlobalTerrain::RadialScale(float x, float z, float scaleHeight, float minDistance, float maxDistance, float smoothFactor, int frequency)
	{
		if (IsLattice() && maxDistance > 0.f)
			m_pTerrainLattice->RadialScale(x, z, scaleHeight, minDistance, maxDistance, smoothFactor, frequency);
	}

	void CGlobalTerrain::Roughen_Smooth(float x, float z, float radius, bool roughen, bool bigGrid, float factor)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->Roughen_Smooth(x, z, radius, roughen, bigGrid, factor);
	}

	void CGlobalTerrain::Ramp(float x1, float z1, float x2, float z2, float radius, float borderPercentage, float factor)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->Ramp(x1, z1, x2, z2, radius, borderPercentage, factor);
	}

	void CGlobalTerrain::AddHeightField(float x, float z, const char* file, int smoothPixels)
	{
		if (IsLattice())
			m_pTerrainLattice->AddHeightField(x, z, file, smoothPixels);
	}

	void CGlobalTerrain::MergeHeightField(float x, float z, const char* file, int operation, float weight1, float weight2, int smoothPixels)
	{
		if (IsLattice())
			m_pTerrainLattice->MergeHeightField(x, z, file, operation, weight1, weight2, smoothPixels);
	}

	void CGlobalTerrain::PaintTerrainData(float x, float z, float radius, uint32_t data, uint32_t bitMask, uint32_t bitOffset)
	{
		if (IsLattice() && radius > 0.f)
			m_pTerrainLattice->SetTerrainInfo(x, z, radius, data, bitMask, bitOffset);
	}

	uint32_t CGlobalTerrain::GetTerrainData(float x, float z, uint32_t bitMask, uint8_t bitOffset)
	{
		return IsLattice() ? m_pTerrainLattice->GetTerrainInfo(x, z, bitMask, bitOffset) : 0;
	}

	// For a single tile the heightmap bit is set here, so that SaveTerrain writes the change; for
	// a lattice that is left to the lattice itself.
	void CGlobalTerrain::SetVertexElevation(float x, float z, float height)
	{
		if (IsLattice())
			m_pTerrainLattice->SetVertexElevation(x, z, height, true);
		else if (IsSingle())
		{
			m_pTerrainSingle->SetVertexElevation(m_pTerrainSingle->GetVertexW(x, z), height, true);
			m_pTerrainSingle->SetModified(true, Terrain::MODIFIED_HEIGHTMAP);
		}
	}

	// False without a lattice, with x and z as they were.
	bool CGlobalTerrain::SnapPointToVertexGrid(float& x, float& z)
	{
		return IsLattice() && m_pTerrainLattice->SnapPointToVertexGrid(x, z);
	}
}
