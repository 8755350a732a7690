/*
 * Turns a terrain tile into triangles for the current view and draws them, with the culling tests,
 * texture binding and device object handling this needs. A frame runs from the shared TerrainView
 * through Tessellate, which resets the per-view state and starts at the root block, to
 * RepairCracks, which adds fans, and on to the vertex buffer that Render draws group by group.
 * Tile space is (x, y, height) while the scene uses (x, height, y), so many steps swap the last
 * two axes. CuboidInFrustum and GetCuboidFogSide use the offset Tessellate stored, so it must be
 * up to date before they are called.
 */
#include "app/Globals.h"
#include "app/TerrainSettings.h"
#include "math/NumberCast.h"
#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"
#include "scene/camera/CameraFrustum.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/DetailTextureFactory.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"
#include "terrain/tile/Terrain.h"
#include "terrain/tile/TerrainBlock.h"
#include "terrain/tile/TerrainDrawTarget.h"
#include "terrain/tile/TerrainView.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <tuple>

namespace KelmTerrain
{
	using KelmEngine::CShapeAABB;
	using KelmEngine::CShapeBox;
	using KelmEngine::CShapeFrustum;
	using KelmEngine::Matrix4;
	using KelmEngine::Vector3;

	// Becomes a whole number in BuildTexCoordTables, where it is also part of the key under which
	// tables are shared.
	float Terrain::s_fDetailTextureRepeats = 16.f;

	// One instance serves the whole program, so tiles tessellated after a write to it see the same
	// eye, origin and planes.
	TerrainView& TerrainView::Current()
	{
		static TerrainView view;
		return view;
	}

	namespace
	{
		struct TexCoordTables
		{
			std::shared_ptr<const std::vector<float>> low;
			std::shared_ptr<const std::vector<float>> high;
		};

		/** Texture coordinates shared by every tile of one grid width, cell count and detail
		* repeat: tiles of different grids each get tables of their own size. */
		TexCoordTables& SharedTables(int w, int across, int repeats)
		{
			static std::map<std::tuple<int, int, int>, TexCoordTables> tables;
			// The first request for a key inserts an empty entry, which the null test below then
			// fills. Map entries do not move, so the returned reference stays valid when other
			// keys are added.
			TexCoordTables& t = tables[std::make_tuple(w, across, repeats)];
			if (!t.low)
			{
				auto low = std::make_shared<std::vector<float>>(static_cast<size_t>(w) * static_cast<size_t>(w) * 2u);
				auto high = std::make_shared<std::vector<float>>(low->size());
				const float d = static_cast<float>(w - 1);
				for (int i = 0; i < w * w; ++i)
				{
					// Column and row run from 0 to 1 over the tile, and the scale makes one unit
					// of the low table span one texture cell. With w = 129 and across = 8, column
					// 16 gives 16 / 128 * 8 = 1, the start of the second cell; with 16 repeats the
					// high table holds 16 there.
					const float c = static_cast<float>(i % w) / d, r = static_cast<float>(i / w) / d;
					(*low)[2 * i] = static_cast<float>(across) * c;
					(*low)[2 * i + 1] = static_cast<float>(across) * r;
					(*high)[2 * i] = static_cast<float>(across * repeats) * c;
					(*high)[2 * i + 1] = static_cast<float>(across * repeats) * r;
				}
				t.low = std::move(low);
				t.high = std::move(high);
			}
			return t;
		}

		/** the slot colours of Render's layer table: a draw's slots are filled, then drawn */
		constexpr int kMaxLayersPerCell = 15;
	}

	void Terrain::BuildTexCoordTables()
	{
		const int w = m_nWidthVertices;
		// A grid under two vertices wide would divide by w - 1 = 0 in SharedTables.
		if (w < 2)
			return;
		const int across = m_nCellsAcross > 0 ? static_cast<int>(m_nCellsAcross) : 1;
		const TexCoordTables& t = SharedTables(w, across, KelmEngine::SaturatingCast<int>(s_fDetailTextureRepeats));
		m_lowResTexCoords = t.low;
		m_highResTexCoords = t.high;
	}

	const float* Terrain::GetLowResTexCoords() const
	{
		const int across = m_nCellsAcross > 0 ? static_cast<int>(m_nCellsAcross) : 1;
		// The tables are stale when their size no longer fits the vertex count, or when the last
		// column of the first row, whose u equals the cell count, differs from the present count.
		// The second test catches a changed cell count on an unchanged grid. Rounding absorbs
		// float error.
		if (!m_lowResTexCoords || m_lowResTexCoords->size() != static_cast<size_t>(m_nVertices) * 2u
			|| (m_nVertices > 0 && std::lround((*m_lowResTexCoords)[2 * (m_nWidthVertices - 1)]) != across))
			const_cast<Terrain*>(this)->BuildTexCoordTables();
		return m_lowResTexCoords ? m_lowResTexCoords->data() : nullptr;
	}

	const float* Terrain::GetHighResTexCoords() const
	{
		// Called for its side effect: the check and rebuild there refresh both tables together.
		GetLowResTexCoords();
		return m_highResTexCoords ? m_highResTexCoords->data() : nullptr;
	}

	int Terrain::GetNumberOfTextureGroups() const
	{
		// Without stored cell counts the grid is divided by the block size, and integer division
		// drops the extra border vertex: 129 / 16 gives 8 cells a side, so 64 groups.
		const int b = std::max(m_nMaxBlockSize, 1);
		const int c = std::max(m_nWidthVertices / b, 1);
		const int across = m_nCellsAcross > 0 ? static_cast<int>(m_nCellsAcross) : c;
		const int down = m_nCellsDown > 0 ? static_cast<int>(m_nCellsDown) : c;
		return across * down;
	}

	//
	// tessellation
	//

	int Terrain::Tessellate()
	{
		if (IsEmpty() || m_vertices.empty() || m_vertexStatus.empty())
			return 0;
		const TerrainView& view = TerrainView::Current();
		const Vector3& o = view.renderOrigin;
		// The same offset in two axis orders, scene and tile. A tile at (512, 1024) with render
		// origin (500, 10, 1000) gets (12, -10, 24) and (12, 24, -10). Both offsets and the eye
		// are set before the root block is tessellated, because the culling and distance methods
		// read them.
		m_vRenderOffsetScene = Vector3(m_fOffsetX - o.x, -o.y, m_fOffsetY - o.z);
		m_vRenderOffsetTile = Vector3(m_fOffsetX - o.x, m_fOffsetY - o.z, -o.y);
		m_vEye = Vector3(view.eye.x - m_fOffsetX, view.eye.z - m_fOffsetY, view.eye.y);
		m_bFogOn = view.fogEnabled;
		// Clears flags left by the last view, including those a neighbour copied in through
		// UpdateNeighbor, so border copying has to follow this call.
		std::fill(m_vertexStatus.begin(), m_vertexStatus.end(), 0);
		m_nStrips = 0;
		m_nFans = 0;
		// Starts far above terrain heights, so that it can be lowered while blocks are
		// tessellated. It is used below only if at least one strip was produced; otherwise the box
		// stays empty.
		m_fLowestVisibleHeight = 1.0e9f;
		m_boundingBoxW.SetEmpty();
		m_pRootBlock->Tessellate(&m_nStrips, this);
		if (m_nStrips > 0)
		{
			const float top = m_pRootBlock->GetMaxElevation();
			// This box is in scene axes but not relative to the render origin, unlike the boxes
			// used for culling.
			m_boundingBoxW = CShapeBox(Vector3(m_fOffsetX, m_fLowestVisibleHeight, m_fOffsetY), Vector3(m_fOffsetX + m_fSize, top, m_fOffsetY + m_fSize));
		}
		return static_cast<int>(m_nStrips * 2 + m_nFans * 6);
	}

	void Terrain::RepairCracks()
	{
		if (m_pRootBlock && !m_vertexStatus.empty())
			m_pRootBlock->RepairCracks(this, &m_nFans);
	}

	bool Terrain::RebuildRenderBuffer()
	{
		// without a render device (server mode) there is no context to hold the buffer
		if (m_bGeoMipmap || m_vertices.empty() || KelmEngine::CGlobals::GetRenderDevice() == nullptr)
			return false;
		m_buffer.SetTerrain(this);
		m_buffer.RebuildBuffer();
		return true;
	}

	// The order matters: tessellation zeroes the vertex flags and the fan count, crack repair then
	// works on the fresh flags, and the buffer is refilled once both are finished.
	int Terrain::ModelViewMatrixChanged()
	{
		const int n = Tessellate();
		RepairCracks();
		if (!m_bGeoMipmap && !m_vertices.empty())
			RebuildRenderBuffer();
		return n;
	}

	// Carries the set vertex flags on this tile's border over to the matching border of a
	// neighbour. Directions 1, 3, 5 and 7 copy a whole edge, and 2, 4, 6 and 8 a single corner.
	// The result must reach the neighbour after its own Tessellate and before its RepairCracks to
	// have an effect on that repair.
	void Terrain::UpdateNeighbor(Terrain* neighbour, int d)
	{
		if (neighbour == nullptr || IsEmpty() || m_vertexStatus.empty() || neighbour->m_vertexStatus.empty())
			return;
		// tiles of different grids share no vertex numbering: their border may crack
		if (neighbour->m_nWidthVertices != m_nWidthVertices || neighbour->m_nHeightVertices != m_nHeightVertices
			|| neighbour->m_vertexStatus.size() != m_vertexStatus.size())
			return;
		const int w = m_nWidthVertices;
		const int last = w - 1;
		const uint8_t* s = m_vertexStatus.data();
		uint8_t* n = neighbour->m_vertexStatus.data();
		// Copies set flags only, so a vertex the neighbour already uses is never switched off.
		auto copy = [&](int from, int to) {
			if (s[from] == 1)
				n[to] = 1;
		};
		switch (d)
		{
		// Vertices are numbered row by row. With w = 129 the last row starts at 128 * 129 = 16512,
		// and vertex 16512 + c lands on vertex c of the neighbour's first row.
		case 1:
			for (int c = 0; c < w; ++c)
				copy(last * w + c, c);
			break;
		case 2:
			copy(w * w - 1, 0);
			break;
		case 3:
			for (int r = 0; r < w; ++r)
				copy(r * w + last, r * w);
			break;
		case 4:
			copy(last, last * w);
			break;
		case 5:
			for (int c = 0; c < w; ++c)
				copy(c, last * w + c);
			break;
		case 6:
			copy(0, w * w - 1);
			break;
		case 7:
			for (int r = 0; r < w; ++r)
				copy(r * w, r * w + last);
			break;
		case 8:
			copy(last * w, last);
			break;
		default:
			break;
		}
	}

	//
	// culling services
	//

	void Terrain::BoxToRenderCoordinate(CShapeBox& box) const
	{
		// Changes the box in place and keeps tile axes; SceneBox below also swaps them.
		box.m_Max += m_vRenderOffsetTile;
		box.m_Min += m_vRenderOffsetTile;
	}

	namespace
	{
		/** a tile-space box moved to render coordinates, in scene axes (x, height, y) */
		CShapeAABB SceneBox(const CShapeBox& box, const Vector3& offsetTile)
		{
			// Corners become centre and half extents, then height moves to the second place.
			// Corners (0, 0, 5) and (16, 16, 9) with no offset give centre (8, 7, 8) and extents
			// (8, 2, 8).
			const Vector3 mn = box.m_Min + offsetTile, mx = box.m_Max + offsetTile;
			const Vector3 c = (mn + mx) * 0.5f, e = (mx - mn) * 0.5f;
			return CShapeAABB(Vector3(c.x, c.z, c.y), Vector3(std::fabs(e.x), std::fabs(e.z), std::fabs(e.y)));
		}
	}

	void Terrain::GetBoundingBoxes(std::vector<CShapeAABB>& boxes, const Matrix4* transform, const CShapeFrustum& frustum,
		int refineLimit, int minBlockSize) const
	{
		if (!m_pRootBlock)
			return;
		const Vector3& o = TerrainView::Current().renderOrigin;
		// Worked out from the current view rather than taken from the stored offset, so this query
		// does not depend on an earlier Tessellate.
		const Vector3 offsetTile(m_fOffsetX - o.x, m_fOffsetY - o.z, -o.y);
		// Breadth first, so large blocks are split level by level and the limit is not spent on
		// one corner of the tile.
		std::deque<const TerrainBlock*> queue{ m_pRootBlock.get() };
		while (!queue.empty())
		{
			const TerrainBlock* block = queue.front();
			queue.pop_front();
			if ((block->GetFlags() & TerrainBlock::FLAG_ALL_HOLE) != 0)
				continue;
			CShapeAABB box = SceneBox(block->GetBox(this), offsetTile);
			if (transform != nullptr)
			{
				// Rotate writes to a separate box, which then replaces the source.
				CShapeAABB rotated;
				box.Rotate(*transform, rotated);
				box = rotated;
			}
			const int side = frustum.TestBox(&box);
			if (side == 0)
				continue;
			// The limit stops refinement, not output: once it is reached, the queued blocks that
			// pass the frustum test are still added whole, so the list can grow past refineLimit.
			// Boxes already in the list on entry count towards it.
			if (static_cast<int>(boxes.size()) < refineLimit && block->GetStride() > minBlockSize)
			{
				if (side == 1)
					boxes.push_back(box);
				else
					for (int i = 0; i < 4; ++i)
						if (const TerrainBlock* child = block->GetChildBlock(i))
							queue.push_back(child);
			}
			else
				boxes.push_back(box);
		}
	}

	int Terrain::CuboidInFrustum(const CShapeBox& box) const
	{
		const TerrainView& view = TerrainView::Current();
		if (view.frustum == nullptr)
			return 2;
		const CShapeAABB aabb = SceneBox(box, m_vRenderOffsetTile);
		// Gives 2 for visible and 0 for outside, with no separate value for a box that is partly
		// inside.
		return view.frustum->TestBox_sphere_far_plane(&aabb) ? 2 : 0;
	}

	int Terrain::GetCuboidFogSide(const CShapeBox& box) const
	{
		const TerrainView& view = TerrainView::Current();
		if (!view.hasFogPlane)
			return 2;
		const CShapeAABB aabb = SceneBox(box, m_vRenderOffsetTile);
		return static_cast<int>(view.fogPlane.getSide(aabb));
	}

	// Distance from the eye to the box along the axis where it is largest; negative when the eye
	// is inside. The footprint is taken as square, since half the x width serves for y too. For x
	// and y from 0 to 16, height 0 to 10 and eye (40, 8, 5), the axes give 24, -8 and -5, so the
	// result is 24.
	float Terrain::GetBoxToEyeMatrics(const CShapeBox& box) const
	{
		const float h = (box.m_Max.x - box.m_Min.x) * 0.5f;
		const float halfHeight = (box.m_Max.z - box.m_Min.z) * 0.5f;
		const float centreHeight = (box.m_Max.z + box.m_Min.z) * 0.5f;
		const float dz = std::fabs(centreHeight - m_vEye.z) - halfHeight;
		const float dx = std::fabs(box.m_Min.x + h - m_vEye.x) - h;
		const float dy = std::fabs(box.m_Min.y + h - m_vEye.y) - h;
		return std::max(dz, std::max(dx, dy));
	}

	//
	// drawing
	//

	std::string Terrain::GetRenderReport() const
	{
		if (m_buffer.GetTriangleCount() == 0)
			return std::string();
		char text[64];
		std::snprintf(text, sizeof(text), "(%d,%d)=%d", m_nLatticeX, m_nLatticeY, m_buffer.GetTriangleCount());
		return text;
	}

	void Terrain::DrawCell(int i, int maxTextures)
	{
		ITerrainDrawTarget& target = ITerrainDrawTarget::Get();
		const TerrainTextureGroup& group = m_buffer.GetGroups()[static_cast<size_t>(i)];
		TextureCell* cell = GetTextureCell(i);
		// Without a cell the layer count is 0, so the loop below never touches the null pointer,
		// and the triangles are still drawn once by the final call.
		const int n = cell != nullptr ? std::min(cell->GetNumberOfDetails(), kMaxLayersPerCell) : 0;
		DetailTexture* base = cell != nullptr ? cell->GetDetailBase() : nullptr;
		if (Settings::GetInstance().IsBaseTextureEnabled())
		{
			KelmEngine::GLTexture2D* texture = base != nullptr ? base->BindTexture() : nullptr;
			// Unit 2 is kept for the base texture, which is why layers continue at unit 3 after
			// units 0 and 1.
			target.SetTexture(2, texture != nullptr ? texture : target.GetDefaultTexture());
		}
		int next = 0;
		if (m_pCommonTexture != nullptr)
		{
			KelmEngine::GLTexture2D* mask = base != nullptr ? base->BindMask() : nullptr;
			if (mask == nullptr)
				mask = GetDefaultBaseLayerMask()->BindMask();
			target.SetTexture(0, mask);
			target.SetTexture(1, m_pCommonTexture->UploadTexture());
			next = 3;
		}
		int drawn = 0, first = 0;
		// Captures by reference, so it sees the values of drawn and first at the moment of the
		// call. Draws after the first are blended over what is already there. With a common
		// texture, n + 1 - first is the number of mask and texture pairs still to show, and it
		// switches the second and third pair on.
		auto draw = [&](bool last) {
			target.SetBoolean(10, last);
			target.EnableAlphaBlending(drawn > 0);
			target.SetBoolean(11, n + 1 - first >= 2);
			target.SetBoolean(12, n + 1 - first >= 3);
			target.CommitChanges();
			target.DrawTriangles(static_cast<uint32_t>(group.first) * 3u, static_cast<uint32_t>(group.count));
		};
		for (int j = 0; j < n; ++j)
		{
			// A layer takes two units. With 8 units and a common texture, layers 0 and 1 use units
			// 3 to 6, and layer 2 finds next = 7, so the batch is drawn and layer 2 restarts at
			// unit 0. Five layers then take two draws of three pairs each.
			if (next + 3 > maxTextures)
			{
				draw(false);
				drawn += 1;
				first = j + 1;
				target.SetTexture(0, cell->BindMask(j));
				target.SetTexture(1, cell->BindDetail(j));
				next = 3;
			}
			else if (next == 0)
			{
				target.SetTexture(0, cell->BindMask(j));
				target.SetTexture(1, cell->BindDetail(j));
				next = 3;
			}
			else
			{
				target.SetTexture(next, cell->BindMask(j));
				target.SetTexture(next + 1, cell->BindDetail(j));
				next += 2;
			}
		}
		draw(true);
	}

	void Terrain::Render()
	{
		if (IsEmpty() || m_bGeoMipmap)
			return;
		// A tile drawn before its buffer was filled gets one attempt here, which fails without a
		// render device.
		if (!m_buffer.HasData())
		{
			RebuildRenderBuffer();
			if (!m_buffer.HasData())
				return;
		}
		if (m_pDetailTextureFactory)
			m_pDetailTextureFactory->AdvanceFrame();
		ITerrainDrawTarget& target = ITerrainDrawTarget::Get();
		const bool normals = Settings::GetInstance().UseNormals();
		// The stride has to match the vertex type in the buffer: 40 bytes with normals, 28
		// without.
		target.SetStreamSource(m_buffer.GetVertexBufferDevicePtr(), normals ? 40u : 28u);
		if (!target.HasEffect())
			return;
		const int maxTextures = std::min(target.GetMaxSimultaneousTextures(), 8);
		const int category = target.GetTechniqueCategory();
		if (!target.Begin())
			return;
		target.SetVector3("posScaleOffset", 0.f, 0.f, 0.f);
		const std::vector<TerrainTextureGroup>& groups = m_buffer.GetGroups();
		// The last group belongs to no texture cell and is drawn separately at the end. An empty
		// list gives -1, which skips the loops and the final draw.
		const int cells = static_cast<int>(groups.size()) - 1;
		if (category == 1)
		{
			if (!target.BeginPass(0))
			{
				// Begin has succeeded, so End is needed even when the pass does not start.
				target.End(false);
				return;
			}
			for (int i = 0; i < cells; ++i)
			{
				if (groups[static_cast<size_t>(i)].count > 0)
				{
					target.CommitChanges();
					// Groups count in triangles, while the draw call takes its start in vertices:
					// a group whose first is 10 starts at vertex 30.
					target.DrawTriangles(static_cast<uint32_t>(groups[static_cast<size_t>(i)].first) * 3u, static_cast<uint32_t>(groups[static_cast<size_t>(i)].count));
				}
			}
			target.EndPass(false);
			target.End(false);
			return;
		}
		target.SetVector3("texCoordOffset", m_vRenderOffsetScene.x, m_vRenderOffsetScene.z, m_fSize);
		if (target.BeginPass(normals ? 0 : 2))
		{
			for (int i = 0; i < cells; ++i)
			{
				if (groups[static_cast<size_t>(i)].count > 0)
					DrawCell(i, maxTextures);
			}
			target.EndPass(false);
		}
		if (cells >= 0 && groups[static_cast<size_t>(cells)].count > 0 && target.BeginPass(1))
		{
			// The cell draws may have left blending on.
			target.EnableAlphaBlending(false);
			target.CommitChanges();
			target.DrawTriangles(static_cast<uint32_t>(groups[static_cast<size_t>(cells)].first) * 3u, static_cast<uint32_t>(groups[static_cast<size_t>(cells)].count));
			target.EndPass(true);
		}
		target.End(false);
	}

	//
	// device objects and modes
	//

	void Terrain::ReleaseHelperBuffers()
	{
		m_helperBuffer.ReleaseBuffer();
		m_helperBuffer2.ReleaseBuffer();
	}

	void Terrain::InitDeviceObjects()
	{
		// Loads once until DeleteDeviceObjects clears the flag. The editor skips loading, but the
		// flag is set there as well.
		if (!Settings::GetInstance().IsEditor() && !m_bTexturesLoaded)
		{
			if (!m_baseTextureFile.empty())
				SetBaseTexture(m_baseTextureFile, 8, 8);
			LoadMaskFromDisk(false);
		}
		m_bTexturesLoaded = true;
	}

	void Terrain::DeleteDeviceObjects()
	{
		m_bTexturesLoaded = false;
		m_buffer.DeleteDeviceObjects();
		ReleaseHelperBuffers();
		for (TextureCell* cell : m_cells)
			cell->UnbindAll();
		if (m_pDefaultBaseLayerMask)
			m_pDefaultBaseLayerMask->Unbind();
	}

	void Terrain::InvalidateDeviceObjects()
	{
		if (!m_bGeoMipmap)
			m_buffer.DeleteDeviceObjects();
	}

	void Terrain::RendererRecreated()
	{
		// The buffers hear of the new renderer before they are deleted. DeleteDeviceObjects also
		// clears the loaded flag, without which InitDeviceObjects would skip reloading the
		// textures.
		m_buffer.RendererRecreated();
		m_helperBuffer.RendererRecreated();
		m_helperBuffer2.RendererRecreated();
		DeleteDeviceObjects();
		// the set is kept and only unbound: the cells' layers still name its textures
		if (m_pTextureSet)
			m_pTextureSet->UnbindAllTextures();
		InitDeviceObjects();
	}

	void Terrain::SwitchLodStyle(bool geoMipmap)
	{
		if (geoMipmap == m_bGeoMipmap)
			return;
		// Switching the chunked mode on is refused here with the state left untouched;
		// SetGeoMipmapStyle is the call that can set it.
		if (geoMipmap)
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated("warning: GeoMipmap rendering is disabled for opengl\n");
			return;
		}
		m_pRootBlock.reset();
		m_buffer.DeleteDeviceObjects();
		ReleaseHelperBuffers();
		// Set before the new root is built, as the block constructor is handed this tile. The root
		// spans w - 1 cells, 128 for a 129 vertex grid.
		m_bGeoMipmap = false;
		if (!m_vertices.empty())
		{
			m_pRootBlock = std::make_unique<TerrainBlock>(0, m_nWidthVertices - 1, this, nullptr, false);
			m_pRootBlock->CalculateGeometry(this);
		}
	}

	void Terrain::SetGeoMipmapStyle(bool geoMipmap)
	{
		if (geoMipmap == m_bGeoMipmap)
			return;
		m_bGeoMipmap = geoMipmap;
		if (m_pRootBlock)
			BuildBlocks();
	}

	void Terrain::SetBlockLod(int x, int y, int lod, GeoMipmapChunkType type)
	{
		if (!m_pRootBlock)
			return;
		const int b = std::max(m_nMaxBlockSize, 1);
		// Chunks are numbered row by row under the root. With w = 129 and blocks of 32 there are 4
		// in a row, so chunk (1, 2) is child 9. An index without a child is ignored.
		if (TerrainBlock* chunk = m_pRootBlock->GetChildBlock(x + y * ((m_nWidthVertices - 1) / b)))
			chunk->SetLod(lod, type);
	}

	void Terrain::BuildGeoMipmapBuffer()
	{
		// without a render device (server mode) there is no context to hold the buffers
		if (m_vertices.empty() || KelmEngine::CGlobals::GetRenderDevice() == nullptr)
			return;
		m_buffer.SetTerrain(this);
		m_buffer.BuildGeoMipmapBuffer();
		if (m_bEditorMode && m_visibleDataMask != 0xFFFFFFFFu)
		{
			// BuildHelperMeshBuffer gives up on empty info data, so it is created first.
			if (m_infoData.empty())
				CreateTerrainInfoData();
			BuildHelperMeshBuffer();
		}
	}

	void Terrain::SetEditorMode(bool on)
	{
		m_bEditorMode = on;
		ReleaseHelperBuffers();
	}

	void Terrain::SetVisibleDataMask(uint32_t mask, uint8_t shift)
	{
		if (mask != m_visibleDataMask)
			m_helperBuffer.ReleaseBuffer();
		// Stored before the build, which reads both. The mask 0xFFFFFFFF means that no data is
		// shown.
		m_visibleDataMask = mask;
		m_visibleDataShift = shift;
		if (mask != 0xFFFFFFFFu)
			BuildHelperMeshBuffer();
	}

	void Terrain::BuildHelperMeshBuffer()
	{
		if (m_infoData.empty() || !m_bEditorMode || m_visibleDataMask == 0xFFFFFFFFu || m_vertices.empty())
			return;
		const int b = std::max(m_nMaxBlockSize, 1);
		const int w = m_nWidthVertices;
		const int k = (w - 1) / b;
		if (k <= 0)
			return;
		// Chunks do not share border vertices, so these are repeated. With w = 129 and b = 32, 4 *
		// 4 chunks of 33 * 33 make 17424 vertices.
		const uint32_t count = static_cast<uint32_t>(k * k * (b + 1) * (b + 1));
		if (!m_helperBuffer.IsValid() && !m_helperBuffer.CreateBuffer(count * 16u, 0, 0, 0))
			return;
		void* data = nullptr;
		if (!m_helperBuffer.Lock(&data, 0, 0, 0) || data == nullptr)
			return;
		// Must stay 16 bytes, the size per vertex used to create the buffer.
		struct HelperVertex
		{
			float x, h, y;
			uint32_t colour;
		};
		HelperVertex* out = static_cast<HelperVertex*>(data);
		for (int br = 0; br < k; ++br)
			for (int bc = 0; bc < k; ++bc)
				for (int r = 0; r <= b; ++r)
					for (int c = 0; c <= b; ++c)
					{
						const int index = (br * b + r) * w + bc * b + c;
						const float* v = &m_vertices[3 * static_cast<size_t>(index)];
						// Bits set in the mask are the ones removed. Info 0x35 with mask
						// 0xFFFFFF0F and shift 4 leaves 0x30, then 3, which gives red 143, green
						// 101 and blue 43. A result of 0 stays white.
						const uint32_t t = (m_infoData[static_cast<size_t>(index)] & ~m_visibleDataMask) >> m_visibleDataShift;
						uint32_t colour = 0xFFFFFFFFu;
						if (t != 0)
						{
							const uint32_t red = (74u * t + 2664u) % 211u, green = (33u * t + 2112u) % 211u, blue = (121u * t + 3267u) % 211u;
							colour = 0xFF000000u | (red << 16) | (green << 8) | blue;
						}
						*out++ = HelperVertex{ v[0], v[2], v[1], colour };
					}
		m_helperBuffer.Unlock();
	}
}
