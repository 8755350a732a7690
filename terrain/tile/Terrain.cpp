/*
 * Holds one square tile of a height-map terrain: it loads the tile from a text configuration,
 * answers height, normal, ray and walkability queries on it, edits it and writes it back.
 * SetAllElevations turns a height array into the vertex grid; the block tree, texture cells, hole
 * map and per-vertex info words are laid over that grid and sized from it, so the heights must be
 * in place first. Queries work in tile coordinates with z up, while methods that take world x and
 * z subtract the tile's offset first. Edits change the vertex array and then tell the root block,
 * which exists only when not running headless. SaveToFile writes the changed parts and puts the
 * configuration last, because the earlier steps can rename the files it lists.
 */
#include "terrain/tile/Terrain.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "app/AISimulator.h"
#include "app/Globals.h"
#include "app/TerrainSettings.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "io/PathReplaceables.h"
#include "io/ReplacingFile.h"
#include "math/NumberCast.h"
#include "math/ShapeAABB.h"
#include "math/ShapeRay.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/SceneWriter.h"
#include "terrain/Brush.h"
#include "terrain/GlobalTerrain.h"
#include "terrain/TerrainLoader.h"
#include "terrain/TerrainRegions.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/DetailTextureFactory.h"
#include "terrain/texture/TerrainMaskFile.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"
#include "terrain/tile/TerrainBlock.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace KelmTerrain
{
	using KelmEngine::CKelmFile;
	using KelmEngine::CLogger;
	using KelmEngine::Vector3;

	namespace
	{
		// Clearing the lowest set bit leaves 0 exactly for a power of two: 64 & 63 is 0, but 65 &
		// 64 is 64. 1 counts as a power of two; 0 and negative numbers are turned away by the
		// first test.
		bool IsTerrainPowerOf2(int n)
		{
			return n >= 1 && (n & (n - 1)) == 0;
		}

		std::string DecodedTerrainPath(const std::string& path)
		{
			std::string out;
			KelmEngine::CPathReplaceables::GetSingleton().DecodePath(out, path);
			return out;
		}

		/** a path as the tile configuration writes it: the world folder as its variable, while encoding is on */
		std::string EncodedTerrainPath(const std::string& path)
		{
			return EncodeTerrainFilePath(path, "WORLD");
		}

		/** Whether scripts may write the terrain file; says why not. */
		bool MayWriteTerrainFile(const std::string& name)
		{
			if (!name.empty() && KelmScripting::KelmIO::IsScriptWritablePath(name.c_str()))
				return true;
			CLogger::GetSingleton().WriteFormated("error: terrain file %s is not in a writable folder; not saved\n", name.c_str());
			return false;
		}

		/** Opens a terrain file for writing when its path may be written. The file replaces
		* the old one only when it is closed whole (the file layer logs why it could not be
		* made or written, and the old file then stays as it was). */
		bool CreateTerrainFile(CKelmFile& file, const std::string& name)
		{
			return MayWriteTerrainFile(name) && file.CreateNewFile(name.c_str(), true);
		}

		/** A whole terrain file in one write; true when it replaced the old one. */
		bool WriteTerrainFile(const std::string& name, const void* pData, size_t nSize)
		{
			return MayWriteTerrainFile(name) && KelmEngine::CReplacingFile::WriteWholeFile(name, pData, nSize);
		}

		/** "(x, y)" at the start of a hole line, as the C format "(%f, %f)" reads it */
		bool ScanTerrainHolePoint(const std::string& line, float& x, float& y)
		{
			// For "(12.5, 30)" x becomes 12.5 and y 30; strtof skips the blank after the comma. An
			// end pointer that did not move means no number was read. The closing bracket is not
			// required, so the result is true as soon as the second number is there.
			if (line.empty() || line[0] != '(')
				return false;
			const char* p = line.c_str() + 1;
			char* end = nullptr;
			x = std::strtof(p, &end);
			if (end == p)
				return false;
			p = end;
			if (*p != ',')
				return false;
			++p;
			y = std::strtof(p, &end);
			return end != p;
		}

		/** the rest of the current line of a file, consumed with its line end */
		std::string TakeTerrainLine(CKelmFile& file)
		{
			// A line may end in CR, LF or CR LF, and the pair counts as one end, so a file with
			// Windows line ends yields no empty lines in between. The last line needs no line end.
			// The file position moves past the end, which is what lets the loops in ReadConfigBody
			// advance.
			const char* buffer = file.getBuffer();
			const uint64_t size = file.getSize();
			uint64_t pos = file.getPos();
			const uint64_t start = pos;
			while (pos < size && buffer[pos] != '\n' && buffer[pos] != '\r')
				++pos;
			std::string line(buffer + start, static_cast<size_t>(pos - start));
			if (pos < size && buffer[pos] == '\r')
				++pos;
			if (pos < size && buffer[pos] == '\n')
				++pos;
			file.seek(static_cast<int>(pos));
			return line;
		}

		/** The asset manifest's entry of a file; without one the loader's log names the local
		* file that is used instead, after the caller's words. */
		std::shared_ptr<KelmEngine::IAssetFileEntry> TerrainManifestEntry(const std::string& name, const char* localFileWords)
		{
			// Without asset services the entry is null and nothing is logged; callers treat a null
			// entry as the order to use the local file.
			KelmEngine::IFileAssetServices* assets = KelmEngine::GetFileAssetServices();
			std::shared_ptr<KelmEngine::IAssetFileEntry> entry = assets != nullptr ? assets->GetAssetFile(name, true, false) : nullptr;
			if (entry == nullptr && assets != nullptr)
				assets->LoaderLog(localFileWords + name + "\n");
			return entry;
		}

		// Corners that run counter-clockwise seen from above give a normal pointing up: (0,0,0),
		// (1,0,0), (0,1,0) yields (0,0,1). CellTriangle hands out its corners in that order for
		// both halves of a cell.
		Vector3 TerrainTriangleNormal(const Vector3& a, const Vector3& b, const Vector3& c)
		{
			Vector3 n = (b - a).crossProduct(c - a);
			n.normalise();
			return n;
		}
	}

	Terrain::Terrain() : Terrain(20000, 0.f, 0.f)
	{
	}

	Terrain::Terrain(int, float offsetX, float offsetY)
		: m_fOffsetX(offsetX), m_fOffsetY(offsetY), m_fHighResRadius(Settings::GetInstance().GetHighResTextureRadius()), m_pTextureSet(std::make_unique<TextureSet>()),
		  m_pDetailTextureFactory(std::make_unique<CDetailTextureFactory>())
	{
		m_buffer.SetTerrain(this);
	}

	Terrain::~Terrain()
	{
		Cleanup();
	}

	bool Terrain::IsUsableSize(float size)
	{
		// a smaller tile would be saved as a size of 0; from this size up, the inverse spacing
		// of the largest grid a height map holds stays a number too
		return KelmEngine::IsUsableSize(size) && size >= MIN_SIZE;
	}

	// Frees what the tile holds and sets the counts to zero, so that queries testing m_nVertices
	// answer as for an empty tile. The texture set is dropped completely, which is why
	// LoadFromConfigFile and ReadMaskFile create one when it is missing and other methods test it
	// for null. The detail texture factory is emptied but kept. It may run more than once, since
	// the destructor calls it again.
	void Terrain::Cleanup()
	{
		// a mask download that completes later reaches nothing
		m_pMaskDownload.reset();
		m_pRootBlock.reset();
		m_buffer.DeleteDeviceObjects();
		ReleaseHelperBuffers();
		m_pDefaultBaseLayerMask.reset();
		if (m_pDetailTextureFactory)
			m_pDetailTextureFactory->cleanup();
		m_strips.clear();
		m_fans.clear();
		m_nStrips = m_nFans = 0;
		DeleteTextureCells();
		m_nCellsAcross = m_nCellsDown = 0;
		m_nCellCount = 0;
		delete m_pCommonTexture;
		m_pCommonTexture = nullptr;
		m_pTextureSet.reset();
		m_vertices.clear();
		m_vertexStatus.clear();
		m_normals.clear();
		m_nWidthVertices = m_nHeightVertices = m_nVertices = 0;
		m_holes.clear();
		m_pRegions.reset();
		m_infoData.clear();
	}

	//
	// loading
	//

	bool Terrain::LoadFromConfigFile(const char* configFile, float size, const char* referencePath)
	{
		if (configFile == nullptr)
			return false;
		// Variables in the paths are decoded before the access check, so the check judges the same
		// path that is then opened. An empty reference path is passed on as null rather than as an
		// empty folder.
		const std::string name = DecodedTerrainPath(configFile);
		const std::string reference = DecodedTerrainPath(referencePath != nullptr ? referencePath : "");
		CKelmFile file;
		const char* relative = reference.empty() ? nullptr : reference.c_str();
		if (!IsTerrainFileAllowed(name.c_str(), relative) || !file.OpenAssetFile(name.c_str(), true, relative) || file.isEof() || file.getSize() == 0)
			return false;
		if (!m_pTextureSet)
			m_pTextureSet = std::make_unique<TextureSet>();
		std::string canonical;
		CKelmFile::ToCanonicalFilePath(canonical, name);
		m_configFile = canonical;

		// The keys are asked for in the same order in which WriteConfig writes them; a new key has
		// to be placed at the matching spot in both. A path is decoded only when its key was
		// found.
		auto readPath = [&file](const char* key, std::string& out) {
			if (file.GetNextAttribute(key, out))
				out = DecodedTerrainPath(out);
		};
		readPath("OnLoadFile", m_onLoadFile);
		readPath("Heightmapfile", m_heightMapFile);
		readPath("TerrainInfoFile", m_infoFile);
		readPath("MainTextureFile", m_baseTextureFile);
		readPath("CommonTextureFile", m_commonTextureFile);
		float fileSize = DEFAULT_SIZE, elevScale = 1.f, swapVertical = 0.f, highRes = 0.f, threshold = 9.f;
		int maxBlockSize = 16, matrixSize = 64;
		file.GetNextAttribute("Size", fileSize);
		file.GetNextAttribute("ElevScale", elevScale);
		file.GetNextAttribute("Swapvertical", swapVertical);
		file.GetNextAttribute("HighResRadius", highRes);
		file.GetNextAttribute("DetailThreshold", threshold);
		file.GetNextAttribute("MaxBlockSize", maxBlockSize);
		file.GetNextAttribute("DetailTextureMatrixSize", matrixSize);
		// A size given by the caller wins over the one in the file; 0 means that the file, or
		// DEFAULT_SIZE without a Size key, decides. The check that follows covers either source
		// and runs before any heights are loaded.
		if (size != 0.f)
			fileSize = size;
		if (!IsUsableSize(fileSize))
		{
			CLogger::GetSingleton().WriteFormated("error: terrain tile %s has the size %f, which is not a size a tile can have; the tile is not loaded\n", configFile, fileSize);
			return false;
		}

		if (maxBlockSize > 16)
		{
			CLogger::GetSingleton().WriteFormated("warning: MaxBlockSize in %s can not be larger than 16\n", configFile);
			maxBlockSize = 16;
		}
		SetMaximumVisibleBlockSize(maxBlockSize);
		SetDetailThreshold(threshold);
		m_fHighResRadius = highRes;
		// SetBaseTexture looks up its file relative to this media path, so it has to be set before
		// that call.
		Settings::GetInstance().SetMediaPath(reference.c_str());
		// The order of the next calls matters. The cell layout in SetBaseTexture divides the
		// vertex grid and uses its spacing, so it needs the heights. ReadConfigBody then needs the
		// grid to place holes and the texture cells to receive the masks.
		Loader::GetInstance().LoadElevations(this, m_heightMapFile.c_str(), fileSize, elevScale, swapVertical > 0.f);
		SetBaseTexture(m_baseTextureFile, 8, 8);
		SetCommonTexture(m_commonTextureFile.c_str());
		ReadConfigBody(file, fileSize);
		// What was just read equals what is on disk, so it must not count as an edit: SaveToFile
		// skips a tile that is not modified.
		SetModified(false);
		if (!m_infoFile.empty())
			Loader::GetInstance().LoadTerrainInfo(this, m_infoFile.c_str());
		if (m_bGeoMipmap)
			BuildGeoMipmapBuffer();
		return true;
	}

	// Reads the sections after the plain keys: holes, then detail textures, then regions. The hole
	// list carries no count and ends at the first line that is not a point, whereas the region
	// list is bounded by its count.
	void Terrain::ReadConfigBody(CKelmFile& file, float size)
	{
		if (file.GetNextAttribute("hole"))
		{
			for (;;)
			{
				file.SkipComment();
				if (file.isEof())
					break;
				const uint64_t start = file.getPos();
				const std::string line = TakeTerrainLine(file);
				float x = 0.f, y = 0.f;
				if (!ScanTerrainHolePoint(line, x, y))
				{
					// The line that ended the list belongs to the next section, so the position
					// goes back to its start and the next attribute search can still see it.
					file.seek(static_cast<int>(start));
					break;
				}
				// A point outside the tile is passed over without ending the list.
				const int cell = HoleCellIndex(x, y);
				if (cell < 0)
					continue;
				// The map is made at the first valid hole; an empty m_holes stands for a tile
				// without holes and lets IsHoleCell answer at once.
				if (m_holes.empty())
					m_holes.assign(static_cast<size_t>(m_nVertices / (m_nHoleScale * m_nHoleScale)), 0);
				// Several points may fall into the same cell; the cache hook runs just for the
				// first of them.
				if (m_holes[static_cast<size_t>(cell)] == 0)
				{
					m_holes[static_cast<size_t>(cell)] = 1;
					CleanupTerrainCache();
				}
			}
			// The blocks are told once, after the whole list, instead of once per hole.
			UpdateHoles();
		}
		// The number serves as a yes or no: any count above 0 loads the mask file. Force is passed
		// so that the masks are read in the editor too, and again if they were loaded before.
		int detailTextures = 0;
		if (file.GetNextAttribute("NumOfDetailTextures", detailTextures) && detailTextures > 0)
			LoadMaskFromDisk(true);
		int regions = 0;
		if (file.GetNextAttribute("NumOfRegions", regions) && regions > 0)
		{
			// The regions cover the same square as the tile, so they get its size before any layer
			// is loaded.
			CreateGetRegions()->SetSize(size, size);
			// only the lines that exist are read, however many the count claims
			for (int i = 0; i < regions && !file.isEof(); ++i)
			{
				const std::string line = TakeTerrainLine(file);
				std::string regionName, regionFile;
				if (ScanRegionLine(line, regionName, regionFile))
					m_pRegions->LoadRegion(regionName, regionFile.c_str());
			}
		}
	}

	std::string Terrain::GetOnLoadCode() const
	{
		return GetOnLoadCode(m_onLoadFile);
	}

	// Builds the Lua text that runs the tile's script. For "world/a.lua" it calls KelmSandBox.load
	// with that name when a sandbox with ver 1 exists, and otherwise QEL.load with
	// "(gl)world/a.lua". An empty name gives empty code, which OnLoad takes as nothing to run.
	std::string Terrain::GetOnLoadCode(const std::string& file)
	{
		if (file.empty())
			return std::string();
		std::string code = "if(KelmSandBox and KelmSandBox.ver == 1) then KelmSandBox.load(";
		KelmEngine::AppendLuaStringLiteral(code, file);
		code += "); else QEL.load(";
		KelmEngine::AppendLuaStringLiteral(code, "(gl)" + file);
		code += "); end";
		return code;
	}

	std::string Terrain::GetOnLoadScriptFile() const
	{
		if (m_onLoadFile.empty())
			return m_onLoadFile;
		// a downloaded world lists its tiles' scripts in the asset manifest: they run from the cache
		const std::shared_ptr<KelmEngine::IAssetFileEntry> entry = TerrainManifestEntry(m_onLoadFile, "Terrain.OnLoad using local file:");
		if (entry == nullptr)
			return m_onLoadFile;
		// SyncFile is called only when the cached copy does not exist yet. If that fails as well,
		// the tile falls back to the name from the configuration.
		if (entry->DoesFileExist() || entry->SyncFile())
			return entry->GetLocalFileName();
		return m_onLoadFile;
	}

	void Terrain::OnLoad()
	{
		const std::string code = GetOnLoadCode(GetOnLoadScriptFile());
		if (!code.empty())
		{
			// The global loading flag is raised just for the script run, so code executed by the
			// script can tell that it runs as part of loading.
			KelmEngine::CGlobals::SetLoading(true);
			KelmEngine::CAISimulator::GetSingleton()->QELDoString(code.c_str(), static_cast<int>(code.size()));
			KelmEngine::CGlobals::SetLoading(false);
		}
	}

	// Rebuilds the vertex grid, the blocks and, when the settings ask for them, the normals from a
	// row-by-row height array. Sides of 2^n + 1 are taken as they are; sides of 2^n are enlarged
	// by one, so 129 x 129 stays and 128 x 128 becomes 129 x 129. Both sides must follow the same
	// form: 129 x 128 throws a TerrainException. The size is the tile's width, and the spacing
	// derived from it is used in both directions.
	void Terrain::SetAllElevations(const float* heights, int width, int height, float size, float elevationScale)
	{
		m_vertices.clear();
		m_vertexStatus.clear();
		m_pRootBlock.reset();
		m_normals.clear();
		int w = 0, h = 0;
		if (width >= 2 && height >= 2 && IsTerrainPowerOf2(width - 1) && IsTerrainPowerOf2(height - 1))
		{
			w = width;
			h = height;
		}
		else if (IsTerrainPowerOf2(width) && IsTerrainPowerOf2(height))
		{
			w = width + 1;
			h = height + 1;
		}
		else
		{
			throw TerrainException("The elevation data is NOT a power of 2 in both width and height. Elevation data must be a power of 2 in both width and height.");
		}
		// Both the size and its inverse spacing must be usable numbers, because FindCell
		// multiplies every query point by the inverse spacing.
		if (!KelmEngine::IsUsableSize(size) || !KelmEngine::IsUsableSize(static_cast<float>(w - 1) / size))
		{
			// the tile stays empty: a NaN or vanishing spacing would send height queries outside the grid
			m_nWidthVertices = m_nHeightVertices = m_nVertices = 0;
			CLogger::GetSingleton().WriteFormated("error: terrain size %f cannot hold a grid of %d x %d vertices; the height map %s is not used\n", size, w, h, m_heightMapFile.c_str());
			return;
		}
		m_fSize = size;
		m_nWidthVertices = w;
		m_nHeightVertices = h;
		m_nVertices = w * h;
		m_fVertexSpacing = size / static_cast<float>(w - 1);
		m_fInverseSpacing = m_fVertexSpacing != 0.f ? 1.f / m_fVertexSpacing : 0.f;
		m_vertices.assign(static_cast<size_t>(m_nVertices) * 3, 0.f);
		m_fMaxElevation = -10000.f;
		bool nonFinite = false;
		for (int r = 0; r < h; ++r)
		{
			for (int c = 0; c < w; ++c)
			{
				// an enlarged grid repeats the last input column and row
				const int sr = std::min(r, height - 1), sc = std::min(c, width - 1);
				float source = heights[static_cast<size_t>(sr) * static_cast<size_t>(width) + static_cast<size_t>(sc)];
				if (!std::isfinite(source))
				{
					nonFinite = true;
					source = 0.f;
				}
				// Heights are cut to two decimals toward zero before scaling: 1.239 with scale 2
				// becomes 1.23 and then 2.46, and -1.239 is cut to -1.23.
				const float z = std::trunc(source * 100.f) / 100.f * elevationScale;
				float* v = &m_vertices[3 * (static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c))];
				v[0] = static_cast<float>(c) * m_fVertexSpacing;
				v[1] = static_cast<float>(r) * m_fVertexSpacing;
				v[2] = z;
				m_fMaxElevation = std::max(m_fMaxElevation, z);
			}
		}
		if (nonFinite)
			CLogger::GetSingleton().WriteFormated("warning: terrain height map %s holds heights that are not numbers; they read as 0\n", m_heightMapFile.c_str());
		// the far edges meet the neighbouring tiles exactly
		const float lastY = static_cast<float>(m_nLatticeY + 1) * size - m_fOffsetY;
		// The edge is computed from the lattice position instead of by adding up spacings: lattice
		// column 1 with size 512 and offset 512 gives 2 * 512 - 512 = 512. The two loops below
		// overwrite just y in the last row and x in the last column; heights stay as they were.
		const float lastX = static_cast<float>(m_nLatticeX + 1) * size - m_fOffsetX;
		for (int c = 0; c < w; ++c)
			m_vertices[3 * (static_cast<size_t>(h - 1) * static_cast<size_t>(w) + static_cast<size_t>(c)) + 1] = lastY;
		for (int r = 0; r < h; ++r)
			m_vertices[3 * (static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(w - 1))] = lastX;
		// Blocks and normals are both computed from m_vertices, so they come after the edges have
		// been corrected.
		BuildBlocks();
		if (Settings::GetInstance().UseNormals())
			GenerateTerrainNormal(true);
	}

	// Replaces the block tree with a new one over the present grid. In headless mode, or without a
	// grid, no tree is made, and users of m_pRootBlock must cope with null: UpdateHoles then
	// returns false and IntersectRay uses a plane.
	void Terrain::BuildBlocks()
	{
		if (Settings::GetInstance().IsHeadless() || m_nWidthVertices < 2)
			return;
		if (Settings::GetInstance().IsVerbose())
		{
			// levels: one, plus each halving of the root's side that leaves more than three cells
			int levels = m_nWidthVertices >= 3 ? 1 : 0;
			// For 129 vertices the side runs 128, 64, 32, 16, 8, 4 and adds six levels to the
			// first, seven in total. With four times as many blocks on each level that makes 1 + 4
			// + 16 + ... + 4096 = 5461 blocks.
			for (int side = m_nWidthVertices - 1; side > 3 && levels > 0; side /= 2)
				++levels;
			long long blocks = 0;
			for (int level = 0, count = 1; level < levels; ++level, count *= 4)
				blocks += count;
			std::printf("TERRAIN: Building %lld blocks; please wait...\n", blocks);
			std::printf("TERRAIN: Memory required at runtime for blocks = %lld bytes\n", blocks * 88);
			std::printf("..............................\n#");
			std::fflush(stdout);
			TerrainBlock::hashDelta = static_cast<float>(blocks) / 30.f;
		}
		// One status entry per vertex, cleared before the geometry of the new tree is calculated,
		// so nothing is carried over from the old one.
		m_vertexStatus.assign(static_cast<size_t>(m_nVertices), 0);
		m_pRootBlock = std::make_unique<TerrainBlock>(0, m_nWidthVertices - 1, this, nullptr, m_bGeoMipmap);
		m_pRootBlock->CalculateGeometry(this);
		// A new tree has not yet been given the hole map, so existing holes are applied again
		// after every rebuild.
		if (!m_holes.empty())
			m_pRootBlock->UpdateHoles(this);
	}

	// Replaces the texture cells; the former ones are deleted together with their layers' place in
	// the tile. The layout comes before the rebuilding of the blocks because it can lower the
	// maximum block size. With a zero or negative count in either direction no cells are made.
	void Terrain::AllocateTextureCells(int cellsAcross, int cellsDown)
	{
		DeleteTextureCells();
		LayOutTextureCells(cellsAcross, cellsDown);
		for (int i = 0; i < m_nCellCount; ++i)
			m_cells.push_back(new TextureCell(i));
		// the blocks name their texture cells: built before the cells, they are built again
		if (m_pRootBlock)
			BuildBlocks();
	}

	void Terrain::DeleteTextureCells()
	{
		for (TextureCell* cell : m_cells)
			delete cell;
		m_cells.clear();
	}

	void Terrain::LayOutTextureCells(int cellsAcross, int cellsDown)
	{
		m_nCellsAcross = static_cast<uint32_t>(std::max(cellsAcross, 0));
		m_nCellsDown = static_cast<uint32_t>(std::max(cellsDown, 0));
		m_nCellCount = static_cast<int32_t>(m_nCellsAcross * m_nCellsDown);
		if (cellsAcross > 0 && cellsDown > 0)
		{
			// v is one more than the number of grid spacings per cell. With 129 vertices and 8
			// cells it is (8 + 129 - 1) / 8 = 17, so a cell is 16 spacings wide and a block size
			// of 16 still fits. With 65 vertices it is 9, and a block size of 16 is lowered to 8,
			// so that a block does not reach across cells.
			const float v = static_cast<float>(cellsAcross + m_nWidthVertices - 1) / static_cast<float>(cellsAcross);
			if (static_cast<float>(m_nMaxBlockSize) > v)
				SetMaximumVisibleBlockSize(static_cast<int>(v) - 1);
			m_fCellWidth = (v - 1.f) * m_fVertexSpacing;
			m_fCellHeight = (static_cast<float>(cellsDown + m_nHeightVertices - 1) / static_cast<float>(cellsDown) - 1.f) * m_fVertexSpacing;
		}
	}

	// The cells are allocated before the texture is looked up, so they exist even when the call
	// returns false, which happens when neither the file nor the default can be opened.
	// m_baseTextureFile keeps the requested name when the default is shown in its place, so a
	// later save still names the requested file.
	bool Terrain::SetBaseTexture(const std::string& file, int cellsAcross, int cellsDown)
	{
		AllocateTextureCells(cellsAcross, cellsDown);
		m_baseTextureFile = file;
		std::string chosen = file;
		CKelmFile probe;
		if (!IsTerrainFileAllowed(file.c_str(), Settings::GetInstance().GetMediaPath())
			|| !probe.OpenAssetFile(file.c_str(), true, Settings::GetInstance().GetMediaPath()))
		{
			CLogger::GetSingleton().WriteFormated("error: terrain base texture file %s is not found. One needs to fix %s\n", file.c_str(), m_configFile.c_str());
			chosen = "Texture/tileset/generic/MainTexture.dds";
			CKelmFile fallback;
			if (!fallback.OpenAssetFile(chosen.c_str(), true, nullptr))
				return false;
			CLogger::GetSingleton().WriteFormated("default terrain base texture file %s is used instead\n", chosen.c_str());
		}
		KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
		KelmEngine::TextureEntity* asset = assets != nullptr ? assets->LoadTexture(chosen, chosen, 1) : nullptr;
		if (asset != nullptr)
		{
			// Each cell gets a Texture object of its own around the one loaded asset.
			for (TextureCell* cell : m_cells)
				cell->SetTexture(new Texture(asset));
		}
		return true;
	}

	// Unlike the base texture, the name that is stored here is the one really used: after a
	// fallback m_commonTextureFile names the default file. Null leaves the present texture alone.
	void Terrain::SetCommonTexture(const char* file)
	{
		if (file == nullptr)
			return;
		std::string name = file;
		if (!IsTerrainFileAllowed(file) || !CKelmFile::DoesAssetFileExist2(file, true))
		{
			CLogger::GetSingleton().WriteFormated("error: terrain common texture file %s is not found. One needs to fix %s\n", file, m_configFile.c_str());
			name = "Texture/whitedot.png";
			CLogger::GetSingleton().WriteFormated("default terrain common texture file %s is used instead\n", name.c_str());
		}
		m_commonTextureFile = name;
		KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
		KelmEngine::TextureEntity* asset = assets != nullptr ? assets->LoadTexture("", name, 1) : nullptr;
		if (asset != nullptr)
			SetCommonTexture(new Texture(asset));
	}

	void Terrain::SetCommonTexture(Texture* texture)
	{
		// The tile owns the common texture and deletes the old one. Passing the texture it already
		// holds must do nothing, since it would otherwise be deleted and then kept.
		if (texture == m_pCommonTexture)
			return;
		delete m_pCommonTexture;
		m_pCommonTexture = texture;
	}

	// Regions are created on first need. The setters below go through here, while the getters do
	// not create anything and answer 0, -1 or an empty string for a tile without regions.
	CTerrainRegions* Terrain::CreateGetRegions()
	{
		if (!m_pRegions)
			m_pRegions = std::make_unique<CTerrainRegions>();
		return m_pRegions.get();
	}

	int Terrain::GetNumOfRegions() const
	{
		return m_pRegions ? m_pRegions->GetNumOfRegions() : 0;
	}

	void Terrain::SetCurrentRegionIndex(int index) { CreateGetRegions()->SetCurrentRegionIndex(index); }

	int Terrain::GetCurrentRegionIndex() const { return m_pRegions ? m_pRegions->GetCurrentRegionIndex() : -1; }

	void Terrain::SetCurrentRegionName(const std::string& name) { CreateGetRegions()->SetCurrentRegionName(name); }

	std::string Terrain::GetCurrentRegionName() const { return m_pRegions ? m_pRegions->GetCurrentRegionName() : std::string(); }

	void Terrain::SetCurrentRegionFilepath(const std::string& file) { CreateGetRegions()->SetCurrentRegionFilepath(file); }

	std::string Terrain::GetCurrentRegionFilepath() const { return m_pRegions ? m_pRegions->GetCurrentRegionFilepath() : std::string(); }

	uint32_t Terrain::GetRegionValue(const std::string& name, float x, float y) const
	{
		return m_pRegions ? m_pRegions->GetValue(name, x, y) : 0;
	}

	// Records the new name and marks the configuration as changed; the texture shown on the cells
	// stays the same until SetBaseTexture runs. The setter for the common texture, by contrast,
	// loads its file right away.
	void Terrain::SetTerrainBaseTextureFile(const std::string& file)
	{
		if (file == m_baseTextureFile)
			return;
		m_baseTextureFile = file;
		SetModified(true, MODIFIED_CONFIGURATION);
	}

	void Terrain::SetTerrainCommonTextureFile(const std::string& file)
	{
		if (file == m_commonTextureFile)
			return;
		SetCommonTexture(file.c_str());
		SetModified(true, MODIFIED_CONFIGURATION);
	}

	// A hook that other code may install; while it is null, CleanupTerrainCache does nothing. It
	// is called when a hole cell changes its state.
	void (*Terrain::s_cleanupTerrainCache)() = nullptr;

	void Terrain::CleanupTerrainCache()
	{
		if (s_cleanupTerrainCache != nullptr)
			s_cleanupTerrainCache();
	}

	//
	// geometry
	//

	Vector3 Terrain::VertexPosition(int index) const
	{
		// Vertices are stored as x, y, z triples, row after row. The index is not checked, so
		// callers pass one that came from a clamped cell.
		const float* v = &m_vertices[3 * static_cast<size_t>(index)];
		return Vector3(v[0], v[1], v[2]);
	}

	// Finds the grid cell under a point and the point's offset from the cell's low corner. Columns
	// stop at width - 2, so that a cell has a neighbour on its far side: with 129 vertices, x at
	// the tile's full size computes column 128, is clamped to 127 and gets an fx of one whole
	// spacing.
	void Terrain::FindCell(float x, float y, int& column, int& row, float& fx, float& fy) const
	{
		column = std::clamp(KelmEngine::SaturatingCast<int>(x * m_fInverseSpacing), 0, std::max(m_nWidthVertices - 2, 0));
		row = std::clamp(KelmEngine::SaturatingCast<int>(y * m_fInverseSpacing), 0, std::max(m_nHeightVertices - 2, 0));
		// the offsets from the cell's corner: on the far edges, where the cell is clamped, they
		// reach the full spacing, so the edge takes the triangle that holds it
		fx = x - static_cast<float>(column) * m_fVertexSpacing;
		fy = y - static_cast<float>(row) * m_fVertexSpacing;
	}

	// A cell is split along the diagonal from b (next column) to c (next row). Points on the
	// diagonal go to the triangle at corner a. SurfaceElevation splits in the same way, and the
	// two must stay alike, or heights and normals would come from different triangles.
	void Terrain::CellTriangle(int column, int row, float fx, float fy, int corners[3]) const
	{
		const int a = row * m_nWidthVertices + column;
		const int b = a + 1, c = a + m_nWidthVertices, d = c + 1;
		if (fx + fy <= m_fVertexSpacing)
		{
			corners[0] = a;
			corners[1] = b;
			corners[2] = c;
		}
		else
		{
			corners[0] = b;
			corners[1] = d;
			corners[2] = c;
		}
	}

	// Gives the unit normal of the triangle under a point and its three vertex indices. Callers
	// check first that the tile has vertices and that the point lies on it, since FindCell would
	// otherwise clamp the point to some border cell.
	Vector3 Terrain::TriangleUnder(float x, float y, int corners[3]) const
	{
		int column = 0, row = 0;
		float fx = 0.f, fy = 0.f;
		FindCell(x, y, column, row, fx, fy);
		CellTriangle(column, row, fx, fy, corners);
		return TerrainTriangleNormal(VertexPosition(corners[0]), VertexPosition(corners[1]), VertexPosition(corners[2]));
	}

	// Maps a point to its entry in the hole map, or -1 when there is none. A hole cell is
	// m_nHoleScale spacings wide; if that scale were 8, with spacing 1 and 129 vertices, a row
	// would have 129 / 8 = 16 cells and the point (20, 9) would give 2 + 16 * 1 = 18. The
	// comparisons are written negated so that NaN is refused too.
	int Terrain::HoleCellIndex(float x, float y) const
	{
		if (m_nVertices == 0 || !(x >= 0.f) || !(y >= 0.f) || !(x <= m_fSize) || !(y <= m_fSize))
			return -1;
		const float side = m_nHoleScale * m_fVertexSpacing;
		const long long index = static_cast<long long>(x / side) + static_cast<long long>(m_nWidthVertices / m_nHoleScale) * static_cast<long long>(y / side);
		const long long count = m_nVertices / (m_nHoleScale * m_nHoleScale);
		return index >= 0 && index < count ? static_cast<int>(index) : -1;
	}

	float Terrain::GetElevation(float x, float y) const
	{
		// a hidden terrain holds nothing up: what lies below (blocks, meshes) is the ground
		const bool inside = x >= 0.f && y >= 0.f && x <= m_fSize && y <= m_fSize;
		if (inside && !CGlobalTerrain::IsSceneTerrainRendered())
			return NO_GROUND;
		return GetSurfaceElevation(x, y);
	}

	float Terrain::GetSurfaceElevation(float x, float y) const
	{
		// Three answers are to be told apart: NO_GROUND for an empty tile and for holes, 0 for
		// points beside the tile and for NaN, and otherwise the interpolated height.
		if (m_nVertices == 0)
			return NO_GROUND;
		if (!(x >= 0.f) || !(y >= 0.f) || x > m_fSize || y > m_fSize)
			return 0.f;
		return SurfaceElevation(x, y);
	}

	float Terrain::SurfaceElevation(float x, float y) const
	{
		if (IsHoleCell(x, y))
			return NO_GROUND;
		int column = 0, row = 0;
		float fx = 0.f, fy = 0.f;
		FindCell(x, y, column, row, fx, fy);
		// the plane of the triangle, evaluated from its corners' heights
		const float s = m_fVertexSpacing;
		const size_t a = static_cast<size_t>(row) * static_cast<size_t>(m_nWidthVertices) + static_cast<size_t>(column);
		const size_t c = a + static_cast<size_t>(m_nWidthVertices);
		const float ha = m_vertices[3 * a + 2], hb = m_vertices[3 * (a + 1) + 2], hc = m_vertices[3 * c + 2], hd = m_vertices[3 * (c + 1) + 2];
		const float u = fx * m_fInverseSpacing, v = fy * m_fInverseSpacing;
		// With corner heights a = 0, b = 2, c = 4, d = 10, the point u = v = 0.25 gives 0 + 0.5 +
		// 1 = 1.5 from corner a, and u = v = 0.75 gives 10 - 1.5 - 2 = 6.5 from corner d. On the
		// diagonal both formulas agree: u = v = 0.5 gives 3 either way, so the surface has no step
		// there.
		if (fx + fy <= s)
			return ha + (hb - ha) * u + (hc - ha) * v;
		return hd + (hc - hd) * (1.f - u) + (hb - hd) * (1.f - v);
	}

	// The index must be valid whenever the tile has vertices. GetVertexElevation is the checked
	// variant and answers 0 for an index outside the grid.
	float Terrain::GetElevation(int index) const
	{
		return m_nVertices == 0 ? NO_GROUND : m_vertices[3 * static_cast<size_t>(index) + 2];
	}

	float Terrain::GetVertexElevation(int index) const
	{
		return index >= 0 && index < m_nVertices ? m_vertices[3 * static_cast<size_t>(index) + 2] : 0.f;
	}

	// Returns the index of the nearest vertex: with a spacing of 4, x = 9 rounds to column 2 and x
	// = 10 to column 3. Points beside the tile may produce an index outside the grid, so callers
	// compare it with m_nVertices before using it.
	int Terrain::GetVertex(float x, float y) const
	{
		if (m_fVertexSpacing <= 0.f)
			return -1;
		const double column = std::round(static_cast<double>(x / m_fVertexSpacing));
		const double row = std::round(static_cast<double>(y / m_fVertexSpacing));
		// far or non-finite points name no vertex
		if (!(std::fabs(column) < 1.0e6) || !(std::fabs(row) < 1.0e6))
			return -1;
		return static_cast<int>(row) * m_nWidthVertices + static_cast<int>(column);
	}

	// Points beside the tile, and an empty tile, get the straight-up normal (0, 0, 1). Here z is
	// the height axis; IsWalkable swaps y and z for world space.
	void Terrain::GetNormal(float x, float y, float& nx, float& ny, float& nz) const
	{
		nx = 0.f;
		ny = 0.f;
		nz = 1.f;
		if (m_nVertices == 0 || !(x >= 0.f) || !(y >= 0.f) || x > m_fSize || y > m_fSize)
			return;
		int corners[3];
		const Vector3 n = TriangleUnder(x, y, corners);
		nx = n.x;
		ny = n.y;
		nz = n.z;
	}

	// Averages the surface normals at eight points one unit away from the vertex. Samples beside
	// the tile count as straight up, which bends the normals of border vertices toward vertical.
	// Does nothing until GenerateTerrainNormal has created the array.
	void Terrain::RecalcNormal(int index)
	{
		if (index < 0 || index >= m_nVertices || m_normals.empty())
			return;
		const float px = static_cast<float>(index % m_nWidthVertices) * m_fVertexSpacing;
		const float py = static_cast<float>(index / m_nWidthVertices) * m_fVertexSpacing;
		Vector3 sum(0.f, 0.f, 0.f);
		for (int k = 0; k < 8; ++k)
		{
			// The angles start at -22.5 degrees and go on in steps of 45, so no sample lies in the
			// direction of a cell edge (0, 90) or of the diagonal (135), where two triangles meet.
			const float a = static_cast<float>(-M_PI / 8.0 + k * M_PI / 4.0);
			float nx = 0.f, ny = 0.f, nz = 1.f;
			GetNormal(px + std::cos(a), py + std::sin(a), nx, ny, nz);
			sum += Vector3(nx, ny, nz);
		}
		// The mean is stored without being normalised: it has length 1 on flat ground and is
		// shorter where the sampled normals differ.
		sum = sum * (1.f / 8.f);
		m_normals[3 * static_cast<size_t>(index)] = sum.x;
		m_normals[3 * static_cast<size_t>(index) + 1] = sum.y;
		m_normals[3 * static_cast<size_t>(index) + 2] = sum.z;
	}

	void Terrain::RecalcNormal(float x, float y)
	{
		RecalcNormal(GetVertex(x, y));
	}

	// Creates the normals if there are none and computes them then in any case; existing ones are
	// computed anew only on request. The result says whether the tile has normals afterwards.
	bool Terrain::GenerateTerrainNormal(bool recompute)
	{
		if (m_nVertices == 0)
			return !m_normals.empty();
		const bool made = m_normals.empty();
		if (made)
			m_normals.assign(static_cast<size_t>(m_nVertices) * 3, 0.f);
		if (made || recompute)
		{
			for (int i = 0; i < m_nVertices; ++i)
				RecalcNormal(i);
		}
		return true;
	}

	// While the terrain is hidden every point counts as a hole; IsHoleCell looks at the hole map
	// alone.
	bool Terrain::IsHole(float x, float y) const
	{
		return !CGlobalTerrain::IsSceneTerrainRendered() || IsHoleCell(x, y);
	}

	bool Terrain::IsHoleCell(float x, float y) const
	{
		if (m_holes.empty())
			return false;
		const int cell = HoleCellIndex(x, y);
		return cell >= 0 && m_holes[static_cast<size_t>(cell)] != 0;
	}

	// Takes world coordinates and changes just the map. The blocks learn of it through
	// UpdateHoles, so a caller can set many holes and update once. Setting a cell to the state it
	// already has does not run the cache hook.
	void Terrain::SetHole(float x, float z, bool isHole)
	{
		if (m_nVertices == 0)
			return;
		if (m_holes.empty())
			m_holes.assign(static_cast<size_t>(m_nVertices / (m_nHoleScale * m_nHoleScale)), 0);
		const int cell = HoleCellIndex(x - m_fOffsetX, z - m_fOffsetY);
		if (cell < 0 || (m_holes[static_cast<size_t>(cell)] != 0) == isHole)
			return;
		m_holes[static_cast<size_t>(cell)] = isHole ? 1 : 0;
		CleanupTerrainCache();
	}

	bool Terrain::UpdateHoles()
	{
		if (!m_pRootBlock)
			return false;
		m_pRootBlock->UpdateHoles(this);
		return true;
	}

	// Starts from a map without holes and marks the cells whose byte is exactly 1. Data that is
	// too short leaves the rest solid, surplus data is ignored, and null or a negative count
	// leaves no holes at all.
	void Terrain::CreateHoleMap(const uint8_t* data, int count)
	{
		m_holes.assign(static_cast<size_t>(m_nVertices / (m_nHoleScale * m_nHoleScale)), 0);
		if (data == nullptr)
			return;
		const size_t n = std::min(m_holes.size(), static_cast<size_t>(std::max(count, 0)));
		for (size_t i = 0; i < n; ++i)
			m_holes[i] = data[i] == 1 ? 1 : 0;
	}

	// Returns the distance to the surface, or -1 for a miss, a hidden terrain or a hit inside a
	// hole. The hit point is written in these cases as well, so the returned value decides whether
	// it counts.
	float Terrain::IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance) const
	{
		// a hidden terrain takes no picks, not even the plane an empty tile stands for
		const bool rendered = CGlobalTerrain::IsSceneTerrainRendered();
		if (!m_pRootBlock)
		{
			// Without blocks the tile acts as a flat plane at NO_GROUND, hit only where the ray
			// crosses it within the tile's square.
			const float t = (NO_GROUND - oz) / dz;
			hx = ox + dx * t;
			hy = oy + dy * t;
			hz = NO_GROUND;
			return rendered && hx >= 0.f && hx <= m_fSize && hy >= 0.f && hy <= m_fSize ? t : -1.f;
		}
		const KelmEngine::CShapeRay ray(Vector3(ox, oy, oz), Vector3(dx, dy, dz));
		Vector3 hit(-1.f, -1.f, -1.f);
		float distance = maxDistance;
		m_pRootBlock->IntersectRay(ray, hit, distance, this);
		hx = hit.x;
		hy = hit.y;
		hz = hit.z;
		if (!rendered || IsHoleCell(hit.x, hit.y))
			return -1.f;
		// The distance went in as maxDistance; if it is not smaller afterwards, nothing was hit
		// within range.
		return distance >= maxDistance ? -1.f : distance;
	}

	float Terrain::IntersectRay(float ox, float oy, float oz, float dx, float dy, float dz, float& hx, float& hy, float& hz, float maxDistance,
		int& cellColumn, int& cellRow, float& cellU, float& cellV) const
	{
		const float distance = IntersectRay(ox, oy, oz, dx, dy, dz, hx, hy, hz, maxDistance);
		// a miss leaves the hit at (-1, -1, -1): no cell then
		if (hx >= 0.f && m_fCellWidth > 0.f && m_fCellHeight > 0.f)
			GetTextureCoordinates(hx, hy, cellColumn, cellRow, cellU, cellV);
		return distance;
	}

	// World space has y up, so the parameters come as x, z, y and match the tile's x, y, z. The
	// offset is taken off the origin and put back on the hit, while direction and height need no
	// shift.
	float Terrain::IntersectRayW(float ox, float oz, float oy, float dx, float dz, float dy, float& hx, float& hz, float& hy, float maxDistance) const
	{
		const float d = IntersectRay(ox - m_fOffsetX, oz - m_fOffsetY, oy, dx, dz, dy, hx, hz, hy, maxDistance);
		hx += m_fOffsetX;
		hz += m_fOffsetY;
		return d;
	}

	// Bit 0 of a vertex's info word marks it as blocked, and a triangle is blocked only when all
	// three corners carry the bit; one free corner is enough to walk on it. Without info data
	// every point is walkable, even beside the tile; with it, points beside the tile are not. The
	// normal is given with y up.
	bool Terrain::IsWalkable(float x, float z, Vector3& normal) const
	{
		normal = Vector3(0.f, 1.f, 0.f);
		if (m_infoData.empty())
			return true;
		const float tx = x - m_fOffsetX, ty = z - m_fOffsetY;
		if (!(tx >= 0.f) || !(ty >= 0.f) || tx > m_fSize || ty > m_fSize)
			return false;
		int corners[3];
		const Vector3 n = TriangleUnder(tx, ty, corners);
		normal = Vector3(n.x, n.z, n.y);
		for (int corner : corners)
		{
			if ((m_infoData[static_cast<size_t>(corner)] & 1u) == 0)
				return true;
		}
		return false;
	}

	// The words are accepted only as a square of m x m that matches the vertex count, for instance
	// m = 129 for 16641 vertices. Anything else leaves the tile without info data, which
	// IsWalkable reads as walkable everywhere. The product is formed in 64 bits so that a large m
	// cannot overflow.
	void Terrain::SetTerrainInfoData(const uint32_t* words, int m)
	{
		m_infoData.clear();
		if (words != nullptr && m > 0 && static_cast<long long>(m) * m == m_nVertices)
			m_infoData.assign(words, words + static_cast<size_t>(m_nVertices));
	}

	void Terrain::CreateTerrainInfoData()
	{
		m_infoData.assign(static_cast<size_t>(m_nVertices), 0u);
	}

	// The mask names the bits to keep, and the value is shifted into the others, so it has to fit
	// there. Word 0x31 with value 2, mask 0xFFFFFF0F and shift 4 becomes 0x20 | 0x01 = 0x21. The
	// shift is taken modulo 32 because C++ does not define larger ones. The first call creates the
	// info data, which SaveToFile then writes.
	void Terrain::SetVertexInfo(int index, uint32_t value, uint32_t mask, uint32_t shift)
	{
		if (m_infoData.empty())
			CreateTerrainInfoData();
		if (index >= 0 && index < m_nVertices)
			m_infoData[static_cast<size_t>(index)] = (value << (shift % 32)) | (m_infoData[static_cast<size_t>(index)] & mask);
	}

	// The counterpart of SetVertexInfo with the same mask and shift: 0x21 with mask 0xFFFFFF0F and
	// shift 4 gives 0x20 >> 4 = 2. Missing data or a bad index reads as 0.
	uint32_t Terrain::GetVertexInfo(int index, uint32_t mask, uint8_t shift) const
	{
		if (m_infoData.empty() || index < 0 || index >= m_nVertices)
			return 0;
		return (m_infoData[static_cast<size_t>(index)] & ~mask) >> (shift % 32);
	}

	//
	// texture cells and masks
	//

	TextureCell* Terrain::GetTextureCell(int column, int row) const
	{
		if (column < 0 || row < 0 || column >= static_cast<int>(m_nCellsAcross) || row >= static_cast<int>(m_nCellsDown))
			return nullptr;
		return GetTextureCell(column + row * static_cast<int>(m_nCellsAcross));
	}

	TextureCell* Terrain::GetTextureCell(int index) const
	{
		return index >= 0 && index < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(index)] : nullptr;
	}

	TextureCell* Terrain::GetTextureCellW(float x, float z) const
	{
		const float tx = x - m_fOffsetX;
		const float ty = z - m_fOffsetY;
		// truncation toward zero would put points just left of or above the tile in its first cells
		if (!(tx >= 0.f && ty >= 0.f) || !(m_fCellWidth > 0.f && m_fCellHeight > 0.f))
			return nullptr;
		const float column = tx / m_fCellWidth;
		const float row = ty / m_fCellHeight;
		// The limits are compared as floats before the conversion, so a far point never becomes an
		// integer out of range. A point exactly on the far edge has no cell.
		if (column >= static_cast<float>(m_nCellsAcross) || row >= static_cast<float>(m_nCellsDown))
			return nullptr;
		return GetTextureCell(static_cast<int>(column), static_cast<int>(row));
	}

	// The tile deletes the cell it is given together with the others in DeleteTextureCells; the
	// one it replaces is not deleted here.
	void Terrain::SetTextureCell(int index, TextureCell* cell)
	{
		if (index >= 0 && index < static_cast<int>(m_cells.size()))
			m_cells[static_cast<size_t>(index)] = cell;
	}

	// The tile takes ownership of the set. Handing in the set it already owns is ignored, because
	// reset would delete it and keep the pointer. SetTextureFactory follows the same rule.
	void Terrain::SetTextureSet(TextureSet* set)
	{
		if (set != m_pTextureSet.get())
			m_pTextureSet.reset(set);
	}

	void Terrain::SetTextureFactory(CDetailTextureFactory* factory)
	{
		if (factory != m_pDetailTextureFactory.get())
			m_pDetailTextureFactory.reset(factory);
	}

	void Terrain::RemoveTexture(int index)
	{
		if (m_pTextureSet)
			m_pTextureSet->RemoveTexture(index, m_cells.data(), static_cast<int>(m_cells.size()), true);
	}

	// Made on first use: a layer without textures whose mask is filled with 255, the same value
	// GetMaskBits gives to a new base mask.
	DetailTexture* Terrain::GetDefaultBaseLayerMask()
	{
		if (!m_pDefaultBaseLayerMask)
		{
			m_pDefaultBaseLayerMask = std::make_unique<DetailTexture>(nullptr, static_cast<Texture*>(nullptr));
			m_pDefaultBaseLayerMask->RegenerateMask(255);
		}
		return m_pDefaultBaseLayerMask.get();
	}

	// With a cell width of 64, x = 100 gives column 1 and u = 36 / 64 = 0.5625. The cell sizes
	// must be above 0. The column and row are not limited here, but GetTextureCell answers null
	// for those outside the layout.
	void Terrain::GetTextureCoordinates(float x, float y, int& column, int& row, float& u, float& v) const
	{
		column = static_cast<int>(x / m_fCellWidth);
		row = static_cast<int>(y / m_fCellHeight);
		u = std::fmod(x, m_fCellWidth) / m_fCellWidth;
		v = std::fmod(y, m_fCellHeight) / m_fCellHeight;
	}

	void Terrain::ResizeTextureMaskWidth(int width)
	{
		for (TextureCell* cell : m_cells)
		{
			if (cell != nullptr)
				cell->ResizeTextureMaskWidth(width);
		}
	}

	// A null texture leads to index -1, which stands for the base layer. A texture that is not yet
	// in the set is added before painting, so the index handed on is valid.
	void Terrain::Paint(KelmEngine::TextureEntity* texture, float radius, float intensity, float maxIntensity, bool erase, float x, float z)
	{
		if (IsEmpty() || !m_pTextureSet)
			return;
		int index = -1;
		if (texture != nullptr)
		{
			index = m_pTextureSet->FindTexture(texture);
			if (index < 0)
				index = m_pTextureSet->AddTexture(new Texture(texture));
		}
		Paint(index, radius, intensity, maxIntensity, erase, x, z);
	}

	void Terrain::Paint(int index, float radius, float intensity, float maxIntensity, bool erase, float x, float z)
	{
		if (IsEmpty() || m_fCellWidth <= 0.f)
			return;
		const int w = Settings::GetInstance().GetTextureMaskWidth();
		// The brush is shared, so every setting is written again before each stroke; one left out
		// would keep the value of the previous user.
		Brush& brush = Brush::GetSharedBrush();
		// the width is cut to two masks before it becomes an integer, so any radius is bounded
		brush.SetWidth(Brush::CutWidth(std::trunc(static_cast<float>(w) * radius * 2.f / m_fCellWidth) * 2.f + 1.f, w));
		brush.SetIntensity(intensity);
		brush.SetMaxIntensity(maxIntensity);
		brush.SetErase(erase);
		brush.Paint(this, index, x - m_fOffsetX, z - m_fOffsetY);
	}

	// An index without a texture in the set, such as -1, means the base layer. The result may be
	// null when the cell has no such layer.
	DetailTexture* Terrain::CellLayer(TextureCell* cell, int index) const
	{
		Texture* texture = m_pTextureSet ? m_pTextureSet->GetTexture(index) : nullptr;
		return texture == nullptr ? cell->GetDetailBase() : cell->GetDetail(texture);
	}

	// Returns the writable mask of a layer and creates the layer and the mask where they are
	// missing. A new base mask starts at 255 and a new detail mask at 0, so a detail layer stays
	// invisible until something is painted. The buffer belongs to the layer's mask. Null is
	// returned only when the cell does not exist.
	uint8_t* Terrain::GetMaskBits(int column, int row, int index, int& width, int& height)
	{
		TextureCell* cell = GetTextureCell(column, row);
		if (cell == nullptr)
			return nullptr;
		Texture* texture = m_pTextureSet ? m_pTextureSet->GetTexture(index) : nullptr;
		DetailTexture* layer = CellLayer(cell, index);
		if (layer == nullptr)
		{
			if (texture == nullptr)
			{
				// a cell without base layer gets one, without texture, for its mask
				cell->SetTexture(nullptr);
				layer = cell->GetDetailBase();
			}
			else
			{
				layer = new DetailTexture(texture, static_cast<Texture*>(nullptr));
				cell->AddDetail(layer);
			}
		}
		const int w = Settings::GetInstance().GetTextureMaskWidth();
		Texture* mask = layer->GetMask();
		// A mask made under another width setting is brought to the present one first, so that the
		// width and height reported below fit the buffer.
		if (mask != nullptr && mask->GetBuffer() != nullptr && mask->GetWidth() != w)
			mask->SetWidth(w);
		if (mask == nullptr || mask->GetBuffer() == nullptr)
		{
			layer->SetMask(nullptr);
			layer->RegenerateMask(texture == nullptr ? 255 : 0);
		}
		width = Settings::GetInstance().GetTextureMaskWidth();
		height = Settings::GetInstance().GetTextureMaskHeight();
		return layer->GetMask()->GetBuffer();
	}

	void Terrain::ReloadMask(int column, int row, int index)
	{
		TextureCell* cell = GetTextureCell(column, row);
		DetailTexture* layer = cell != nullptr ? CellLayer(cell, index) : nullptr;
		if (layer != nullptr && layer->GetMask() != nullptr)
			layer->GetMask()->UnloadTexture();
	}

	int Terrain::NormalizeMask(int column, int row, int index, bool)
	{
		TextureCell* cell = GetTextureCell(column, row);
		DetailTexture* layer = cell != nullptr ? CellLayer(cell, index) : nullptr;
		if (layer == nullptr)
			return 0;
		// The cell counts its detail layers from 0 and takes -1 for the base layer, so the index
		// of the tile's texture set has to be translated.
		return cell->NormalizeMask(layer == cell->GetDetailBase() ? -1 : cell->GetDetailIndex(layer->GetTexture()), 1.f);
	}

	bool Terrain::ReadMaskFile(CKelmFile& file)
	{
		if (!m_pTextureSet)
			m_pTextureSet = std::make_unique<TextureSet>();
		std::string maskFile;
		GetMaskFile(maskFile, m_configFile);
		return ReadTerrainMaskFile(file, maskFile.c_str(), *m_pTextureSet, m_cells.data(), static_cast<int>(m_cells.size()));
	}

	// Loads the masks from the local file, from the cached copy of a manifest entry, or by
	// download. True means they were read now; false also covers a download that has merely been
	// started. The loaded flag is set before the attempt, so a failed load is repeated only with
	// force.
	bool Terrain::LoadMaskFromDisk(bool force)
	{
		if (!force && (Settings::GetInstance().IsEditor() || m_bTexturesLoaded))
			return false;
		m_bTexturesLoaded = true;
		std::string maskFile;
		GetMaskFile(maskFile, m_configFile);
		const std::shared_ptr<KelmEngine::IAssetFileEntry> entry = TerrainManifestEntry(maskFile, "KelmFile.OpenAssetFile using local file:");
		if (entry == nullptr)
		{
			CKelmFile file;
			if (IsTerrainFileAllowed(maskFile.c_str()))
				file.OpenFile(maskFile.c_str(), true, nullptr, false, KelmEngine::SOURCE_DEFAULT);
			return ReadMaskFile(file);
		}
		if (entry->DoesFileExist())
		{
			CKelmFile file;
			if (file.OpenFile(entry->GetLocalFileName().c_str(), true, nullptr, false, KelmEngine::SOURCE_DEFAULT))
				return ReadMaskFile(file);
			CLogger::GetSingleton().WriteFormated_WithTime("warning: failed loading local mask file: %s \n", maskFile.c_str());
			return false;
		}
		// one download per tile; the masks are read when it completes
		if (m_pMaskDownload == nullptr)
		{
			m_pMaskDownload = std::make_unique<CTerrainMaskFileCallbackData>(this);
			CTerrainMaskFileCallbackData* receiver = m_pMaskDownload.get();
			const std::weak_ptr<void> token = receiver->GetToken();
			// The callback holds a bare pointer to the receiver, so it asks the weak token first.
			// Once Cleanup has released the receiver, a late completion must not touch that
			// pointer.
			entry->SyncFile_Async([receiver, token](int result, KelmEngine::IAssetFileEntry* done) {
				if (!token.expired())
					receiver->OnMaskFileDownloaded(result, done);
			});
		}
		return false;
	}

	void CTerrainMaskFileCallbackData::OnMaskFileDownloaded(int result, KelmEngine::IAssetFileEntry* entry)
	{
		// A result of 0 stands for success; after anything else the tile keeps the masks it has.
		if (result != 0 || m_pTile == nullptr || entry == nullptr)
			return;
		CKelmFile file;
		if (file.OpenFile(entry->GetLocalFileName().c_str(), true, nullptr, false, KelmEngine::SOURCE_DEFAULT))
			m_pTile->ReadMaskFile(file);
	}

	//
	// height editing
	//

	void Terrain::SetVertexElevation(float x, float y, float height)
	{
		if (IsEmpty())
			return;
		// The point is in tile coordinates and moves its nearest vertex. The blocks are updated at
		// once, but stored normals are not; RecalcNormal or RecalcGeometry without arguments does
		// that.
		const int index = GetVertex(x, y);
		if (index < 0 || index >= m_nVertices)
			return;
		m_vertices[3 * static_cast<size_t>(index) + 2] = height;
		m_pRootBlock->VertexChanged(this, index);
	}

	// With recalculate false the blocks keep their old geometry, which saves work when many
	// vertices change. The caller then finishes with RecalcGeometry, as DigCrater does.
	void Terrain::SetVertexElevation(int index, float height, bool recalculate)
	{
		if (IsEmpty() || index < 0 || index >= m_nVertices)
			return;
		m_vertices[3 * static_cast<size_t>(index) + 2] = height;
		if (recalculate)
			m_pRootBlock->VertexChanged(this, index);
	}

	bool Terrain::RecalcGeometry()
	{
		if (IsEmpty())
			return false;
		m_pRootBlock->VertexChanged(this);
		if (!m_normals.empty())
		{
			for (int i = 0; i < m_nVertices; ++i)
				RecalcNormal(i);
		}
		return true;
	}

	// Updates the blocks for a range of vertex indices, but leaves the normals as they are, unlike
	// the variant without arguments.
	void Terrain::RecalcGeometry(int firstIndex, int lastIndex)
	{
		if (!IsEmpty())
			m_pRootBlock->VertexChanged(this, firstIndex, lastIndex);
	}

	// Appends the vertices of a square window of n x n around the nearest vertex, where n is the
	// size in spacings. With n = 4 the columns run from cx - 2 to cx + 1, with n = 5 from cx - 2
	// to cx + 2. Vertices beside the grid are left out, and so are its last row and column. The
	// limits on size and position keep the integer conversions in range.
	void Terrain::GetVertices(float x, float y, float size, std::vector<TerrainVertex>& vertices) const
	{
		if (m_fVertexSpacing <= 0.f || !(size / m_fVertexSpacing < 1.0e5f))
			return;
		const int n = static_cast<int>(size / m_fVertexSpacing);
		if (n <= 0)
			return;
		// far or non-finite points have no window inside the tile
		if (!(std::fabs(x / m_fVertexSpacing) < 1.0e6f) || !(std::fabs(y / m_fVertexSpacing) < 1.0e6f))
			return;
		const int cx = static_cast<int>(std::round(x / m_fVertexSpacing));
		const int cy = static_cast<int>(std::round(y / m_fVertexSpacing));
		// Going row by row makes the indices ascend, so the first and last entries bound the
		// range; DigCrater relies on that.
		for (int r = cy - n / 2; r < cy - n / 2 + n; ++r)
		{
			for (int c = cx - n / 2; c < cx - n / 2 + n; ++c)
			{
				if (c < 0 || r < 0 || c >= m_nWidthVertices - 1 || r >= m_nHeightVertices - 1)
					continue;
				const float px = static_cast<float>(c) * m_fVertexSpacing, py = static_cast<float>(r) * m_fVertexSpacing;
				vertices.push_back({ r * m_nWidthVertices + c, px, py, GetSurfaceElevation(px, py) });
			}
		}
	}

	void Terrain::DigCrater(float x, float y, float radius, int)
	{
		std::vector<TerrainVertex> list;
		GetVertices(x, y, radius, list);
		const float half = radius / 2.f;
		for (const TerrainVertex& v : list)
		{
			// The radius argument is the side of the window, so the crater itself reaches half of
			// it. With radius 10 the middle sinks by 5, a vertex at distance 2.5 by 5 * (1 - 0.5)
			// = 2.5, and vertices from distance 5 on, such as the window's corners, stay put.
			const float d = std::clamp(std::hypot(v.x - x, v.y - y) / half, 0.f, 1.f);
			SetVertexElevation(v.index, GetSurfaceElevation(v.x, v.y) - half * (1.f - d), false);
		}
		if (!list.empty())
			RecalcGeometry(list.front().index, list.back().index);
	}

	//
	// saving
	//

	bool Terrain::SaveElevation(const std::string& file)
	{
		// The file holds bare floats, one height per vertex, row by row and without a header: 129
		// x 129 vertices make 66564 bytes. The heights are written as scaled at loading.
		const std::string name = file.empty() ? m_heightMapFile : file;
		std::vector<float> heights(static_cast<size_t>(m_nVertices));
		for (size_t i = 0; i < heights.size(); ++i)
			heights[i] = m_vertices[3 * i + 2];
		return WriteTerrainFile(name, heights.data(), heights.size() * sizeof(float));
	}

	bool Terrain::SaveInfoData(const std::string& file)
	{
		// A tile without info data has nothing to write, which counts as success.
		if (m_infoData.empty())
			return true;
		const std::string name = file.empty() ? m_infoFile : file;
		return WriteTerrainFile(name, m_infoData.data(), m_infoData.size() * sizeof(uint32_t));
	}

	bool Terrain::SaveDetailTexture(const std::string& file)
	{
		std::string name = file;
		if (name.empty())
			GetMaskFile(name, m_configFile);
		if (!m_pTextureSet)
			return false;
		// the mask is made whole in memory first: one that cannot be made replaces nothing
		CKelmFile mask;
		if (!mask.OpenFile("<memory>", false)
			|| !WriteTerrainMaskFile(mask, *m_pTextureSet, m_cells.data(), static_cast<int>(m_cells.size())))
			return false;
		return WriteTerrainFile(name, mask.getBuffer(), static_cast<size_t>(mask.getSize()));
	}

	// Builds the configuration text that LoadFromConfigFile and ReadConfigBody read back. The info
	// file is listed only while info data exists, and the hole and region sections only when they
	// have entries.
	std::string Terrain::WriteConfig() const
	{
		std::string out = "-- auto gen by KelmEngine\n";
		auto line = [&out](const char* key, const std::string& value) { out += std::string(key) + " = " + value + "\n"; };
		auto number = [](const char* format, double value) {
			// 64 characters are enough for the values passed here: the largest float has 39 digits
			// before the point and 6 after it.
			char text[64];
			std::snprintf(text, sizeof(text), format, value);
			return std::string(text);
		};
		line("OnLoadFile", EncodedTerrainPath(m_onLoadFile));
		line("Heightmapfile", EncodedTerrainPath(m_heightMapFile));
		if (!m_infoData.empty())
			line("TerrainInfoFile", EncodedTerrainPath(m_infoFile));
		line("MainTextureFile", EncodedTerrainPath(m_baseTextureFile));
		line("CommonTextureFile", EncodedTerrainPath(m_commonTextureFile));
		line("Size", number("%f", m_fSize));
		// The elevation scale is written as 1 because the stored heights already contain the
		// scale; repeating it would enlarge the terrain with every save and load.
		out += "ElevScale = 1.0\nSwapvertical = 1\nHighResRadius = 30\n";
		line("DetailThreshold", number("%f", m_fDetailThreshold));
		line("MaxBlockSize", std::to_string(m_nMaxBlockSize));
		line("DetailTextureMatrixSize", std::to_string(m_nCellCount));
		if (std::find(m_holes.begin(), m_holes.end(), 1) != m_holes.end())
		{
			out += "hole\n";
			const int perRow = m_nWidthVertices / m_nHoleScale;
			const float s = m_nHoleScale * m_fVertexSpacing;
			for (int r = 0; r < perRow; ++r)
			{
				for (int c = 0; c < perRow; ++c)
				{
					const size_t index = static_cast<size_t>(r) * static_cast<size_t>(perRow) + static_cast<size_t>(c);
					if (index < m_holes.size() && m_holes[index] != 0)
					{
						char text[96];
						// A hole is written as the middle of its cell, so that rounding to six
						// decimals cannot move it into a neighbour. If a cell were 8 wide, column
						// 2 would be written as 20, and reading it gives 20 / 8 = 2 again.
						std::snprintf(text, sizeof(text), "(%f, %f)\n", (c + 0.5f) * s, (r + 0.5f) * s);
						out += text;
					}
				}
			}
		}
		// The count is one above the number of textures and therefore at least 1, which makes
		// ReadConfigBody read the mask file even when only the base layer has a mask.
		line("NumOfDetailTextures", std::to_string(m_pTextureSet ? m_pTextureSet->GetNumTextures() + 1 : 1));
		if (m_pRegions && m_pRegions->GetNumOfRegions() > 0)
		{
			out += "NumOfRegions=" + std::to_string(m_pRegions->GetNumOfRegions()) + "\n";
			for (const auto& [name, layer] : m_pRegions->GetRegions())
				out += "(" + name + ", " + layer->GetFileName() + ")\n";
		}
		return out;
	}

	bool Terrain::SaveConfig(const std::string& file)
	{
		const std::string name = file.empty() ? m_configFile : file;
		const std::string text = WriteConfig();
		return WriteTerrainFile(name, text.data(), text.size());
	}

	// Saves the changed parts of a modified tile. False can mean a failed write, but also that the
	// tile is empty or unmodified. The modified flags are still set on return, so clearing them is
	// up to the caller.
	bool Terrain::SaveToFile(const char* configFile)
	{
		if (IsEmpty() || !IsModified())
			return false;
		KelmEngine::CWorldInfo& world = KelmEngine::CWorldInfo::GetSingleton();
		bool ok = true;
		// Done first, so that the mask file is written from the cleaned texture set.
		if (m_pTextureSet)
			m_pTextureSet->GarbageCollect(m_cells.data(), static_cast<int>(m_cells.size()));
		// The save call stands before "&& ok" here and below, so a failure in one part does not
		// keep the others from being written.
		if (IsModified(MODIFIED_TEXTURE))
			ok = SaveDetailTexture(world.GetTerrainMaskFile(m_nLatticeX, m_nLatticeY)) && ok;
		if (IsModified(MODIFIED_HEIGHTMAP))
		{
			const std::string name = world.GetTerrainElevationFile(m_nLatticeX, m_nLatticeY);
			// A file saved under a new name has to be listed in the configuration; raising this
			// flag makes the last step write it.
			if (name != m_heightMapFile)
			{
				m_heightMapFile = name;
				SetModified(true, MODIFIED_CONFIGURATION);
			}
			ok = SaveElevation(m_heightMapFile) && ok;
		}
		if (!m_infoData.empty())
		{
			const std::string name = world.GetTerrainInfoDataFile(m_nLatticeX, m_nLatticeY);
			if (name != m_infoFile)
			{
				m_infoFile = name;
				SetModified(true, MODIFIED_CONFIGURATION);
			}
			ok = SaveInfoData(m_infoFile) && ok;
		}
		bool onLoadRenamed = false;
		if (IsModified(MODIFIED_ONLOAD))
		{
			const std::string name = world.GetTerrainOnloadFile(m_nLatticeX, m_nLatticeY);
			onLoadRenamed = name != m_onLoadFile;
			m_onLoadFile = name;
			ok = SaveOnLoadScript(m_onLoadFile) && ok;
		}
		// Comes last, when the names of the height, info and script files are settled. A changed
		// script alone rewrites the configuration only if its file name changed.
		if (onLoadRenamed || IsModified(MODIFIED_TEXTURE | MODIFIED_CONFIGURATION | MODIFIED_CONTENT))
			ok = SaveConfig(configFile != nullptr && *configFile != '\0' ? configFile : m_configFile) && ok;
		return ok;
	}

	bool Terrain::SaveOnLoadScript(const std::string& file)
	{
		// With backups switched on, an existing script is replaced only after its copy was made;
		// if the copy fails, the old file is left as it is.
		if (Settings::GetInstance().IsBackupFilesOnSave() && CKelmFile::DoesFileExist(file.c_str(), false, false) && !CKelmFile::BackupFile(file.c_str()))
		{
			CLogger::GetSingleton().WriteFormated("error: unable to back up file %s\n", file.c_str());
			return false;
		}
		KelmEngine::CSceneObject* scene = KelmEngine::CSceneObject::GetInstance();
		CKelmFile out;
		if (!CreateTerrainFile(out, file))
			return false;
		// every scene object standing on the tile, as scene script lines a managed loader creates
		KelmEngine::CSceneWriter writer(out);
		writer.BeginManagedLoader(CKelmFile::GetFileName(file));
		if (scene != nullptr)
		{
			const float half = m_fSize / 2.f;
			// The box is given by its middle and half sizes in world space, flat at height 0:
			// offset 512 and size 512 give the middle 768 and the half size 256. Without a scene
			// the loader is written with no objects in it.
			writer.WriteRegion(*scene, KelmEngine::CShapeAABB(Vector3(m_fOffsetX + half, 0.f, m_fOffsetY + half), Vector3(half, 0.f, half)));
		}
		writer.EndManagedLoader();
		return writer.Close();
	}
}

namespace KelmTerrain
{
	int Terrain::InvokeEditor(int nFieldID, const std::string&)
	{
		KelmEngine::CAttributeClass* pClass = GetAttributeClass();
		KelmEngine::CAttributeField* pField = pClass != nullptr ? pClass->GetField(nFieldID) : nullptr;
		if (pField == nullptr)
			return 0;
		const std::string& name = pField->GetFieldname();
		// Only string fields named ConfigFile or starting with "On", such as OnloadScript, can be
		// opened; "height map" cannot.
		if ((name.compare(0, 2, "On") != 0 && name != "ConfigFile") || pField->m_type != KelmEngine::FieldType_String)
			return 0;
		const char* path = nullptr;
		// Get returns 0 on success. An empty path or a file that does not exist opens no editor,
		// and the method answers 0.
		if (pField->Get(this, &path) != 0 || path == nullptr || path[0] == '\0' || !CKelmFile::DoesFileExist(path))
			return 0;
		return OpenWithDefaultEditor(path, false) ? 1 : 0;
	}

	// Publishes the tile's properties by name. Where the setter is null, as for Size or
	// ConfigFile, the field is read-only. String setters turn null into an empty string. String
	// getters return a pointer into text owned by the tile or its regions, so it is good only
	// until that text changes.
	int Terrain::InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride)
	{
		using namespace KelmEngine;
		typedef Terrain T;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		const char* sScript = CAttributeField::GetSimpleSchema(SCHEMA_SCRIPT);
		const char* sFile = CAttributeField::GetSimpleSchema(SCHEMA_FILE);
		pClass->AddField("IsModified", FieldType_Bool, [](T* c, bool v) { c->SetModified(v); return 0; },
			[](T* c, bool* v) { *v = c->IsModified(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsEmpty", FieldType_Bool, nullptr, [](T* c, bool* v) { *v = c->IsEmpty(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Size", FieldType_Float, nullptr, [](T* c, float* v) { *v = c->GetWidth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("OnloadScript", FieldType_String, nullptr, [](T* c, const char** v) { *v = c->GetOnloadScript().c_str(); return 0; }, sScript, nullptr, o);
		pClass->AddField("height map", FieldType_String, nullptr, [](T* c, const char** v) { *v = c->GetTerrainElevFile().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ConfigFile", FieldType_String, nullptr, [](T* c, const char** v) { *v = c->GetConfigFile().c_str(); return 0; }, sScript, nullptr, o);
		pClass->AddField("Base Texture", FieldType_String, [](T* c, const char* v) { c->SetTerrainBaseTextureFile(v != nullptr ? v : ""); return 0; },
			[](T* c, const char** v) { *v = c->GetBaseTextureFile().c_str(); return 0; }, sFile, nullptr, o);
		pClass->AddField("CommonTexture", FieldType_String, [](T* c, const char* v) { c->SetTerrainCommonTextureFile(v != nullptr ? v : ""); return 0; },
			[](T* c, const char** v) { *v = c->GetCommonTextureFile().c_str(); return 0; }, sFile, nullptr, o);
		pClass->AddField("NumOfRegions", FieldType_Int, nullptr, [](T* c, int* v) { *v = c->GetNumOfRegions(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("CurrentRegionIndex", FieldType_Int, [](T* c, int v) { c->SetCurrentRegionIndex(v); return 0; },
			[](T* c, int* v) { *v = c->GetCurrentRegionIndex(); return 0; }, nullptr, nullptr, o);
		// the getters hand out the layer's own text, which lives as long as the layers
		pClass->AddField("CurrentRegionName", FieldType_String, [](T* c, const char* v) { c->SetCurrentRegionName(v != nullptr ? v : ""); return 0; },
			[](T* c, const char** v) { *v = c->GetRegions() != nullptr ? c->GetRegions()->GetCurrentRegionName().c_str() : ""; return 0; }, nullptr, nullptr, o);
		pClass->AddField("CurrentRegionFilepath", FieldType_String, [](T* c, const char* v) { c->SetCurrentRegionFilepath(v != nullptr ? v : ""); return 0; },
			[](T* c, const char** v) { *v = c->GetRegions() != nullptr ? c->GetRegions()->GetCurrentRegionFilepath().c_str() : ""; return 0; }, sFile, nullptr, o);
		return 0;
	}
}
