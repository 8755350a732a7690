/*
 * Prepares and draws up to nine visible tiles, which are found through the tile cache. A view
 * change tessellates them, tells neighbours about each other, and only then repairs cracks and
 * rebuilds the buffers that Render draws. Device, editor and mask changes go to every cached tile
 * instead, visible or not. Missing tiles are skipped throughout.
 */
#include "app/Globals.h"
#include "math/ShapeAABB.h"
#include "util/Report.h"
#include "terrain/TerrainLattice.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace KelmTerrain
{
	namespace
	{
		// Indexed by direction: 0 is the tile itself and opposite directions are four apart, such
		// as 1 (0, 1) and 5 (0, -1). The order must agree with DIRECTION, since the index is cast
		// to it.
		const int kDirectionOffsets[9][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 } };
	}

	// Only looks in the cache and adds nothing to it. The index must be 0 to 8.
	Terrain* TerrainLattice::VisibleTile(int index) const
	{
		const auto it = m_cache.find(m_visibleTiles[index]);
		return it != m_cache.end() ? it->second.tile : nullptr;
	}

	void TerrainLattice::GetBoundingBoxes(std::vector<KelmEngine::CShapeAABB>& boxes, const KelmEngine::Matrix4* transform,
		const KelmEngine::CShapeFrustum& frustum, int refineLimit, int minBlockSize) const
	{
		for (int i = 0; i < 9; ++i)
			if (const Terrain* tile = VisibleTile(i))
				tile->GetBoundingBoxes(boxes, transform, frustum, refineLimit, minBlockSize);
	}

	void TerrainLattice::ModelViewMatrixChanged()
	{
		// Starts high so that the first tile lowers it; with no visible tiles it stays at this
		// value.
		m_fLowestVisibleHeight = 1.0e9f;
		m_boundingBox.SetEmpty();
		for (int i = 0; i < 9; ++i)
		{
			Terrain* tile = VisibleTile(i);
			if (tile == nullptr)
				continue;
			const int n = tile->Tessellate();
			// A tile that tessellated to nothing, or whose box is inverted, would spoil the
			// combined box.
			if (n > 0 && tile->GetBoundingBoxW().m_Max.x >= tile->GetBoundingBoxW().m_Min.x)
				m_boundingBox.Extend(&tile->GetBoundingBoxW(), 1);
			if (tile->GetLowestVisibleHeight() < m_fLowestVisibleHeight)
				m_fLowestVisibleHeight = tile->GetLowestVisibleHeight();
		}
		int cx = 0, cy = 0;
		// Entry 0 is the centre tile. Without it there is no range to measure against, and no
		// neighbours are linked.
		const bool centre = VisibleTile(0) != nullptr && GetXYFromTileID(m_visibleTiles[0], &cx, &cy);
		for (int i = 0; i < 9 && centre; ++i)
		{
			Terrain* tile = VisibleTile(i);
			if (tile == nullptr)
				continue;
			int x = 0, y = 0;
			tile->GetLatticePosition(&x, &y);
			for (int d = 1; d <= 8; ++d)
			{
				const int tx = x + kDirectionOffsets[d][0], ty = y + kDirectionOffsets[d][1];
				// Stays within the range around the centre: with range 1 and centre 5, 5, tile 6,
				// 5 does not look up 7, 5.
				if (std::abs(tx - cx) > m_nNeighbourRangeX || std::abs(ty - cy) > m_nNeighbourRangeY || tx < 0 || ty < 0)
					continue;
				Terrain* neighbour = GetTerrain(tx, ty);
				if (neighbour == nullptr)
					continue;
				// Both sides are told, so a neighbour outside the nine visible tiles also learns
				// of this one.
				tile->UpdateNeighbor(neighbour, d);
				neighbour->UpdateNeighbor(tile, GetOppositeDirection(static_cast<DIRECTION>(d)));
			}
		}
		// A separate pass, because repairing a border depends on the tessellation and links of
		// both tiles. The buffer comes last so that it includes the repairs.
		for (int i = 0; i < 9; ++i)
		{
			if (Terrain* tile = VisibleTile(i))
			{
				tile->RepairCracks();
				tile->RebuildRenderBuffer();
			}
		}
	}

	void TerrainLattice::Render()
	{
		for (int i = 0; i < 9; ++i)
		{
			if (Terrain* tile = VisibleTile(i))
				tile->Render();
		}
		if (KelmEngine::CGlobals::WillGenReport())
		{
			char head[48];
			std::snprintf(head, sizeof(head), "%d cached tiles:", static_cast<int>(m_cache.size()));
			std::string text = head;
			for (int i = 0; i < 9; ++i)
			{
				if (Terrain* tile = VisibleTile(i))
					text += tile->GetRenderReport();
			}
			if (KelmEngine::CReport* report = KelmEngine::CGlobals::GetReport())
				report->SetString("Terra", text.c_str());
		}
	}

	void TerrainLattice::SwitchLodStyle(bool geoMipmap)
	{
		if (geoMipmap)
			KelmEngine::CLogger::GetSingleton().WriteFormated("warning: GeoMipmap rendering is disabled for opengl\n");
	}

	// The callback must not add or remove cache entries while this loop walks them.
	void TerrainLattice::ForEachCached(void (*apply)(Terrain*, const void*), const void* argument)
	{
		for (auto& entry : m_cache)
		{
			if (entry.second.tile != nullptr)
				apply(entry.second.tile, argument);
		}
	}

	void TerrainLattice::InitDeviceObjects()
	{
		ForEachCached([](Terrain* t, const void*) { t->InitDeviceObjects(); }, nullptr);
	}

	void TerrainLattice::InvalidateDeviceObjects()
	{
		ForEachCached([](Terrain* t, const void*) { t->InvalidateDeviceObjects(); }, nullptr);
	}

	void TerrainLattice::DeleteDeviceObjects()
	{
		ForEachCached([](Terrain* t, const void*) { t->DeleteDeviceObjects(); }, nullptr);
	}

	void TerrainLattice::RendererRecreated()
	{
		// The index buffer belongs to the lattice, so it is handled once here, ahead of the tiles.
		m_geoMipmapIndexBuffer.RendererRecreated();
		ForEachCached([](Terrain* t, const void*) { t->RendererRecreated(); }, nullptr);
	}

	void TerrainLattice::SetEditorMode(bool on)
	{
		// Passing the parameter's address works because the loop ends before this method returns.
		ForEachCached([](Terrain* t, const void* a) { t->SetEditorMode(*static_cast<const bool*>(a)); }, &on);
	}

	void TerrainLattice::SetVisibleDataMask(uint32_t mask, uint8_t shift)
	{
		const std::pair<uint32_t, uint8_t> value(mask, shift);
		ForEachCached(
			[](Terrain* t, const void* a) {
				const auto* v = static_cast<const std::pair<uint32_t, uint8_t>*>(a);
				t->SetVisibleDataMask(v->first, v->second);
			},
			&value);
	}

	std::string TerrainLattice::GetRenderReport() const
	{
		std::string text;
		for (int i = 0; i < 9; ++i)
		{
			if (Terrain* tile = VisibleTile(i))
				text += tile->GetRenderReport();
		}
		return text;
	}
}
