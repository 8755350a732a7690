/*
 * Edits terrain heights and per-vertex info bits on a lattice of tiles as if it were one surface.
 * A brush snaps its centre to the vertex grid, copies a square of heights into a height field,
 * filters it there and writes it back vertex by vertex. Each write goes to the tiles sharing that
 * vertex, so borders stay joined. RunBrush holds this sequence for the simple brushes, while Ramp
 * and MergeHeightField run it themselves. A copy that normalises has to be paired with a
 * write-back that recovers, and geometry is recalculated once, after the last write.
 */
#include "terrain/HeightFieldBuffer.h"
#include "math/NumberCast.h"
#include "terrain/TerrainFilters.h"
#include "terrain/TerrainLattice.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace KelmTerrain
{
	using KelmEngine::CTerrainFilters;
	using KelmEngine::TTerrain;

	namespace
	{
		/** the largest grid a tile takes: a brush square wider than this is refused */
		constexpr float kMaxBrushVertices = 2049.f;

		/** false, with one warning line, when a square of vertices across would exceed a tile's grid */
		bool BrushFits(float across)
		{
			// NaN fails this comparison too, so it is refused along with sizes that are too large.
			if (across <= kMaxBrushVertices)
				return true;
			KelmEngine::CLogger::GetSingleton().WriteFormated("warning: terrain brush %g vertices wide is refused: at most %d vertices\n",
				static_cast<double>(across), static_cast<int>(kMaxBrushVertices));
			return false;
		}

		/** the editable tile of a tile pointer: null when missing or empty */
		Terrain* Editable(Terrain* tile) { return tile != nullptr && !tile->IsEmpty() ? tile : nullptr; }

		// Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
		float RoundAway(float v) { return v > 0.f ? std::floor(v + 0.5f) : std::ceil(v - 0.5f); }
	}

	// A vertex on a tile border exists in two tiles, one on a corner in up to four. The tile under
	// the point is visited first, then the neighbours whose border lies within half a vertex
	// spacing. The callback gets the same world point for each tile and looks up that tile's own
	// vertex. The argument is used only during the call, so callers can pass a local.
	void TerrainLattice::ForEachTileSharing(float x, float z, void (*apply)(Terrain*, float, float, const void*), const void* argument)
	{
		// Part of a brush hanging over the low edge of the lattice is dropped here vertex by
		// vertex; the rest still applies.
		if (x < 0.f || z < 0.f)
			return;
		Terrain* home = GetTerrainAtPoint(x, z);
		int tx = 0, ty = 0;
		if (!LatticeOf(x, z, tx, ty))
			return;
		auto visit = [&](Terrain* tile) {
			if (Terrain* t = Editable(tile))
				apply(t, x, z, argument);
		};
		visit(home);
		// Position inside the tile. With a tile width of 512 and a spacing of 4, x = 1025 gives tx
		// = 2 and lx = 1; that is below half = 2, so tile 1 is visited as well.
		const float lx = x - static_cast<float>(tx) * m_fTileWidth, lz = z - static_cast<float>(ty) * m_fTileHeight;
		// The lattice's own spacing stands in when there is no usable home tile, since its
		// neighbours may still share the vertex.
		const float half = home != nullptr && !home->IsEmpty() ? home->GetVertexSpacing() * 0.5f : GetVertexSpacing() * 0.5f;
		if (lx < half)
		{
			visit(GetTerrain(tx - 1, ty));
			if (lz < half)
				visit(GetTerrain(tx - 1, ty - 1));
			else if (lz > m_fTileHeight - half)
				visit(GetTerrain(tx - 1, ty + 1));
		}
		else if (lx > m_fTileWidth - half)
		{
			visit(GetTerrain(tx + 1, ty));
			if (lz < half)
				visit(GetTerrain(tx + 1, ty - 1));
			else if (lz > m_fTileHeight - half)
				visit(GetTerrain(tx + 1, ty + 1));
		}
		// This neighbour is visited whatever x was. Together with the side and diagonal tiles
		// above, a corner point reaches all four tiles.
		if (lz < half)
			visit(GetTerrain(tx, ty - 1));
		else if (lz > m_fTileHeight - half)
			visit(GetTerrain(tx, ty + 1));
	}

	bool TerrainLattice::LatticeOf(float x, float z, int& tx, int& ty) const
	{
		const float qx = x / m_fTileWidth, qz = z / m_fTileHeight;
		// Written as a negated less-than so that NaN is refused before the conversion to int. On
		// false, tx and ty are left as they were.
		if (!(std::fabs(qx) < static_cast<float>(MAX_LATTICE_DISTANCE)) || !(std::fabs(qz) < static_cast<float>(MAX_LATTICE_DISTANCE)))
			return false;
		tx = KelmEngine::SaturatingCast<int>(qx);
		ty = KelmEngine::SaturatingCast<int>(qz);
		return true;
	}

	void TerrainLattice::SetVertexElevation(float x, float z, float height, bool recalculate)
	{
		// A lambda passed as a plain function pointer cannot capture, so the values travel through
		// this struct.
		struct Args
		{
			float height;
			bool recalculate;
		} args{ height, recalculate };
		ForEachTileSharing(x, z,
			[](Terrain* t, float px, float pz, const void* a) {
				const Args* v = static_cast<const Args*>(a);
				t->SetVertexElevation(t->GetVertexW(px, pz), v->height, v->recalculate);
				t->SetModified(true, Terrain::MODIFIED_HEIGHTMAP);
			},
			&args);
	}

	void TerrainLattice::SetVertexInfo(float x, float z, uint32_t data, uint32_t bitMask, uint32_t bitOffset)
	{
		// The order here must match the indices the callback reads: data, mask, offset.
		const uint32_t args[3] = { data, bitMask, bitOffset };
		ForEachTileSharing(x, z,
			[](Terrain* t, float px, float pz, const void* a) {
				const uint32_t* v = static_cast<const uint32_t*>(a);
				t->SetVertexInfo(t->GetVertexW(px, pz), v[0], v[1], v[2]);
			},
			args);
	}

	// Rounds to the nearest multiple of the tile's spacing: with a spacing of 4, x = 7 becomes 8.
	// On false the point is unchanged.
	bool TerrainLattice::SnapPointToVertexGrid(float& x, float& z)
	{
		Terrain* tile = Editable(GetTerrainAtPoint(x, z));
		if (tile == nullptr)
			return false;
		const float s = tile->GetVertexSpacing();
		x = s * RoundAway(x / s);
		z = s * RoundAway(z / s);
		return true;
	}

	void TerrainLattice::RefreshCorners(float x, float z, float radius, bool recalculate)
	{
		// Tiles already handled. A brush inside one tile finds it at all four corners but
		// refreshes it once.
		Terrain* done[4] = { nullptr, nullptr, nullptr, nullptr };
		const float corners[4][2] = { { x + radius, z + radius }, { x + radius, z - radius }, { x - radius, z + radius }, { x - radius, z - radius } };
		for (int i = 0; i < 4; ++i)
		{
			Terrain* tile = Editable(GetTerrainAtPoint(corners[i][0], corners[i][1]));
			if (tile == nullptr || tile == done[0] || tile == done[1] || tile == done[2] || tile == done[3])
				continue;
			done[i] = tile;
			// Changed heights need the geometry rebuilt; changed info bits need only the info
			// refresh.
			if (recalculate)
				tile->RecalcGeometry();
			else
				tile->RefreshTerrainInfo();
		}
	}

	void TerrainLattice::SetTerrainInfo(float x, float z, float radius, uint32_t data, uint32_t bitMask, uint32_t bitOffset)
	{
		if (!SnapPointToVertexGrid(x, z))
			return;
		// Looked up again because snapping can carry the point over a border into the next tile.
		Terrain* tile = Editable(GetTerrainAtPoint(x, z));
		if (tile == nullptr)
			return;
		const float s = tile->GetVertexSpacing();
		const float across = 2.f * radius / s;
		if (!BrushFits(across))
			return;
		// With radius 8 and spacing 4, across is 4, so each side writes 4 vertices, from x - 8 to
		// x + 4. Anything under 2 still writes one vertex.
		const int n = across < 2.f ? 1 : KelmEngine::SaturatingCast<int>(across);
		for (int i = 0; i < n; ++i)
			for (int j = 0; j < n; ++j)
				SetVertexInfo(x - radius + static_cast<float>(i) * s, z - radius + static_cast<float>(j) * s, data, bitMask, bitOffset);
		RefreshCorners(x, z, radius, false);
	}

	// Zero is also the answer for a negative point or a missing or empty tile, so callers cannot
	// tell these from cleared bits. Reading one tile is enough because SetVertexInfo writes the
	// same bits to the tiles sharing a vertex.
	uint32_t TerrainLattice::GetTerrainInfo(float x, float z, uint32_t bitMask, uint32_t bitOffset)
	{
		if (!SnapPointToVertexGrid(x, z) || x < 0.f || z < 0.f)
			return 0;
		Terrain* tile = Editable(GetTerrainAtPoint(x, z));
		return tile != nullptr ? tile->GetVertexInfo(tile->GetVertexW(x, z), bitMask, static_cast<uint8_t>(bitOffset)) : 0;
	}

	// Expects a centre already on the vertex grid. On false the field has not been touched.
	bool TerrainLattice::Copy_Rect_to_HeightField(TTerrain* field, float x, float z, float radius, bool normalize)
	{
		Terrain* tile = Editable(GetTerrainAtPoint(x, z));
		if (tile == nullptr || field == nullptr)
			return false;
		const float s = tile->GetVertexSpacing();
		// Half the side in whole vertices: radius 10 at spacing 4 gives 2.5, rounded to 3, so the
		// square is 7 vertices wide.
		const float half = RoundAway(radius / s);
		// Refuses a negative or NaN radius, and checks the size before the plane is created. A
		// radius of zero passes and copies one vertex.
		if (!(half >= 0.f) || !BrushFits(2.f * half + 1.f))
			return false;
		const int n = KelmEngine::SaturatingCast<int>(half);
		field->CreatePlane(2 * n + 1, 0.f, s);
		for (int i = 0; i <= 2 * n; ++i)
			for (int j = 0; j <= 2 * n; ++j)
			{
				// The first field index runs along x and the second along z; the write-back relies
				// on the same layout.
				const float px = x - static_cast<float>(n) * s + static_cast<float>(i) * s;
				const float pz = z - static_cast<float>(n) * s + static_cast<float>(j) * s;
				Terrain* t = GetTerrainAtPoint(px, pz);
				field->SetHeight(i, j, t != nullptr ? t->GetVertexElevation(t->GetVertexW(px, pz)) : 0.f);
			}
		// Has to wait until the last height is in place. The caller must then pass recover = true
		// when writing the field back.
		if (normalize)
			field->Normalize();
		return true;
	}

	// Centres the field on the point and changes the field itself when recover is set.
	bool TerrainLattice::Apply_HeightField_to_Rect(TTerrain* field, float x, float z, bool recalculate, bool recover)
	{
		Terrain* tile = Editable(GetTerrainAtPoint(x, z));
		if (tile == nullptr || field == nullptr)
			return false;
		const float s = tile->GetVertexSpacing();
		const int g = field->GetGridSize();
		// Must come before the heights are read, or normalised values would be written to the
		// ground.
		if (recover)
			field->Recover();
		// Integer division finds the middle vertex: a grid of 7 gives 3, the same n the copy used,
		// so each height returns to its own vertex.
		const float corner = s * static_cast<float>(g / 2);
		for (int j = 0; j < g; ++j)
			for (int i = 0; i < g; ++i)
				SetVertexElevation(x - corner + static_cast<float>(j) * s, z - corner + static_cast<float>(i) * s, field->GetHeight(j, i), false);
		// Single writes pass false for recalculate, so the tiles are rebuilt once here and not
		// once per vertex.
		if (recalculate)
			RecalculateTerrainGeometry(x, z, corner);
		return true;
	}

	void TerrainLattice::RecalculateTerrainGeometry(float x, float z, float radius)
	{
		RefreshCorners(x, z, radius, true);
		Terrain::CleanupTerrainCache();
	}

	// The filter sees normalised heights and gets the snapped centre. Positions inside the field
	// are fractions of its side, so 0.5, 0.5 is the brush centre. If the copy fails, nothing is
	// written back.
	template <typename Filter>
	void TerrainLattice::RunBrush(float x, float z, float radius, Filter filter)
	{
		if (!SnapPointToVertexGrid(x, z))
			return;
		CTerrainFilters filters;
		if (!Copy_Rect_to_HeightField(filters.GetTerrainData(), x, z, radius, true))
			return;
		filter(filters, x, z);
		Apply_HeightField_to_Rect(filters.GetTerrainData(), x, z, true, true);
	}

	namespace
	{
		// Brings a world height into the field's normalised units: 5 at a scale of 20 becomes
		// 0.25. A scale that is not positive leaves it as is, avoiding a division by zero.
		float ByYScale(const TTerrain* field, float h) { return field->GetYScale() > 0.f ? h / field->GetYScale() : h; }
	}

	void TerrainLattice::GaussianHill(float x, float z, float radius, float height, float standardDeviation, float smoothFactor)
	{
		RunBrush(x, z, radius, [&](CTerrainFilters& f, float, float) {
			f.GaussianHill(0.5f, 0.5f, 0.5f, ByYScale(f.GetTerrainData(), height), standardDeviation, smoothFactor);
		});
	}

	void TerrainLattice::Roughen_Smooth(float x, float z, float radius, bool roughen, bool bigGrid, float factor)
	{
		RunBrush(x, z, radius, [&](CTerrainFilters& f, float, float) { f.Roughen_Smooth(roughen, bigGrid, factor); });
	}

	void TerrainLattice::RadialScale(float x, float z, float scaleHeight, float minDistance, float maxDistance, float smoothFactor, int frequency)
	{
		RunBrush(x, z, maxDistance, [&](CTerrainFilters& f, float, float) {
			// maxDistance is the copy radius, so it maps to 0.5 and minDistance follows in
			// proportion: 10 out of 40 becomes 0.125.
			f.RadialScale(0.5f, 0.5f, ByYScale(f.GetTerrainData(), scaleHeight), minDistance / maxDistance * 0.5f, 0.5f, smoothFactor, frequency);
		});
	}

	void TerrainLattice::Flatten(float x, float z, float radius, int operation, float elevation, float factor)
	{
		RunBrush(x, z, radius, [&](CTerrainFilters& f, float, float) {
			const TTerrain* field = f.GetTerrainData();
			const float range = std::fabs(field->GetMaxHeight() - field->GetMinHeight());
			// Places the elevation within the field's height range: 15 between 10 and 30 becomes
			// 0.25. It is not clamped, so a target above the highest point exceeds 1. Almost level
			// ground skips the division.
			const float h = range > 0.0001f ? (elevation - field->GetMinHeight()) / range : elevation - field->GetMinHeight();
			f.Flatten(static_cast<CTerrainFilters::FlattenOperation>(operation), h, factor, 0.5f, 0.5f, 0.5f);
		});
	}

	void TerrainLattice::DigCircleFlat(float x, float z, float radius, float flatPercentage, float factor)
	{
		RunBrush(x, z, radius, [&](CTerrainFilters& f, float cx, float cz) {
			const TTerrain* field = f.GetTerrainData();
			const float e = GetSurfaceElevation(cx, cz);
			const float range = std::fabs(field->GetMaxHeight() - field->GetMinHeight());
			float v = 0.f;
			// The level is the ground's own height at the centre, as a fraction of the range held
			// to 0..1. It stays 0 on almost level ground.
			if (range > 0.001f)
				v = std::min(1.f, std::max(0.f, (e - field->GetMinHeight()) / range));
			f.Flatten(CTerrainFilters::Level, v, factor, 0.5f, 0.5f, flatPercentage);
			f.Roughen_Smooth(false, false, 0.5f);
			f.Roughen_Smooth(false, false, 0.5f);
		});
	}

	void TerrainLattice::Spherical(float x, float z, float radius, float offset)
	{
		RunBrush(x, z, radius, [&](CTerrainFilters& f, float, float) { f.Spherical(offset); });
	}

	void TerrainLattice::Ramp(float x1, float z1, float x2, float z2, float radius, float borderPercentage, float factor)
	{
		const float s = GetVertexSpacing();
		// Ends closer than one vertex spacing, summed over both axes, give no usable direction.
		if (std::fabs(z1 - z2) + std::fabs(x1 - x2) < s)
			return;
		float h1 = GetSurfaceElevation(x1, z1), h2 = GetSurfaceElevation(x2, z2);
		const float mx = (x1 + x2) / 2.f, mz = (z1 + z2) / 2.f;
		// Half the ramp's length plus its radius, plus one spacing because snapping shifts the
		// centre. Ends 80 apart with radius 10 and spacing 4 give 54.
		const float copyRadius = std::sqrt((mx - x1) * (mx - x1) + (mz - z1) * (mz - z1)) + radius + s;
		float cx = mx, cz = mz;
		if (!SnapPointToVertexGrid(cx, cz))
			return;
		CTerrainFilters filters;
		TTerrain* field = filters.GetTerrainData();
		if (!Copy_Rect_to_HeightField(field, cx, cz, copyRadius, true))
			return;
		const int g = field->GetGridSize();
		const float t = field->GetVertexSpacing();
		const float length = t * static_cast<float>(g - 1);
		// World position of field vertex 0, 0. Subtracting it and dividing by length turns a world
		// point into a field fraction: with the corner at 100 and a length of 200, x = 150 becomes
		// 0.25.
		const float cornerX = cx - t * static_cast<float>((g - 1) / 2), cornerZ = cz - t * static_cast<float>((g - 1) / 2);
		// The end heights must be in the same units as the field, so this follows the normalising
		// copy.
		field->NormalizeHeight(h1);
		field->NormalizeHeight(h2);
		filters.Ramp((x1 - cornerX) / length, (z1 - cornerZ) / length, h1, (x2 - cornerX) / length, (z2 - cornerZ) / length, h2, radius / length,
			borderPercentage, factor);
		Apply_HeightField_to_Rect(field, cx, cz, true, true);
	}

	void TerrainLattice::MergeHeightField(float x, float z, const char* file, int operation, float weight1, float weight2, int smoothPixels)
	{
		if (file == nullptr || !SnapPointToVertexGrid(x, z))
			return;
		Terrain* tile = Editable(GetTerrainAtPoint(x, z));
		if (tile == nullptr)
			return;
		const float s = tile->GetVertexSpacing();
		CTerrainFilters sourceFilters;
		TTerrain& source = *sourceFilters.GetTerrainData();
		if (!source.CreatePlane(file, s) || source.GetGridSize() <= 0)
			return;
		sourceFilters.SetConstEdgeHeight(0.f, smoothPixels);
		CTerrainFilters filters;
		TTerrain* field = filters.GetTerrainData();
		const int g = source.GetGridSize();
		// Sized to match the source: 65 vertices at spacing 4 give radius 128, which copies 65
		// again. Heights stay in world units, hence no recover below.
		if (!Copy_Rect_to_HeightField(field, x, z, s * static_cast<float>(g - 1) / 2.f, false))
			return;
		// The field belongs to filters, so the merged result is what the next call writes back.
		filters.Merge(field, &source, weight1, weight2, static_cast<CTerrainFilters::MergeOperation>(operation));
		Apply_HeightField_to_Rect(field, x, z, true, false);
	}

	void TerrainLattice::AddHeightField(float x, float z, const char* file, int smoothPixels)
	{
		MergeHeightField(x, z, file, CTerrainFilters::Add, 1.f, 1.f, smoothPixels);
	}
}
