/*
 * Covers a terrain tile with a quadtree of blocks, or with one root that holds a flat grid of
 * chunks, and decides how the tile is drawn and where a ray hits it. CalculateGeometry comes
 * first: it stores the elevation bounds and vertex error that the boxes, ray tests and
 * tessellation read. UpdateHoles sets flags that make Tessellate drop or split a block. Tessellate
 * writes strips into the tile's lists and marks their vertices in its status array; RepairCracks
 * reads those marks afterwards and swaps strips for fans. In chunk mode blocks get flags and
 * texture groups but no strips.
 */
#include "terrain/tile/TerrainBlock.h"

#include "app/TerrainSettings.h"
#include "math/NumberCast.h"
#include "math/Plane.h"
#include "math/ShapeBox.h"
#include "math/ShapeRay.h"
#include "terrain/tile/Terrain.h"
#include "terrain/tile/Triangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace KelmTerrain
{
	using KelmEngine::Vector3;

	// Shared by all blocks and compared with both build counters; at 0 each block built in verbose
	// mode prints its mark.
	float TerrainBlock::hashDelta = 0.f;

	namespace
	{
		/** counts one block built; in verbose mode a "#" after every hashDelta blocks */
		void CountBlockBuilt(int& counter)
		{
			if (!Settings::GetInstance().IsVerbose())
				return;
			if (static_cast<float>(counter++) >= TerrainBlock::hashDelta)
			{
				std::fputs("#", stdout);
				// The mark has no newline, so without the flush it could sit in the output buffer
				// until much later.
				std::fflush(stdout);
				counter = 0;
			}
		}

		int s_quadtreeBlocksBuilt = 0;
		int s_chunksBuilt = 0;
	}

	TerrainBlock::TerrainBlock(int homeVertex, int stride, Terrain* tile, TerrainBlock* parent, bool geoMipmap)
		: m_parent(parent), m_homeVertex(homeVertex), m_stride(static_cast<int16_t>(stride)), m_isGeoMipmap(geoMipmap)
	{
		CountBlockBuilt(s_quadtreeBlocksBuilt);
		const int w = tile->GetWidthVertices();
		// A block lies in the texture cell of its home vertex. The tile's cells are (W - 1) / across
		// vertex steps wide, which is the largest visible block size whenever the cells were laid
		// out after the heights; a smaller block size must not number cells of its own, which
		// the tile does not have. Without cells, blocks of the largest visible size number them.
		const int b = std::max(tile->GetMaximumVisibleBlockSize(), 1);
		// Both fallback counts come from the width: 1025 vertices and blocks of 32 give 32 cells
		// each way.
		const int c = std::max(w / b, 1);
		const int cellsAcross = tile->GetNumberOfTextureTilesWidth(), cellsDown = tile->GetNumberOfTextureTilesHeight();
		const int across = cellsAcross > 0 ? cellsAcross : c;
		const int down = cellsDown > 0 ? cellsDown : c;
		const int sideAcross = cellsAcross > 0 ? std::max((w - 1) / cellsAcross, 1) : b;
		const int sideDown = cellsDown > 0 ? std::max((w - 1) / cellsDown, 1) : b;
		// The clamp keeps the last vertex column inside the grid: with 1025 vertices and 8 cells a
		// cell is 128 steps wide, so column 1024 gives 8 and becomes 7.
		const int column = std::min((homeVertex % w) / sideAcross, across - 1);
		const int row = std::min((homeVertex / w) / sideDown, down - 1);
		m_cellX = static_cast<float>(column);
		m_cellY = static_cast<float>(row);
		m_cellIndex = static_cast<int16_t>(row * across + column);
		m_textureGroup = m_cellIndex;
		// Cell indexes run from 0 to across * down - 1, so the fog group is the first number after
		// them, 64 for 8 x 8 cells, and cannot be mistaken for a cell.
		m_fogGroup = static_cast<int16_t>(across * down);
		if (geoMipmap && parent == nullptr)
		{
			// the chunk grid root: n x n chunks of the block size, each first vertex in the chunk layout
			const int n = stride / b;
			// Set before the loop because InitMipmapBlock reads it from the parent to number the
			// chunks.
			m_chunksPerSide = n;
			m_chunks.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
			for (int i = 0; i < n; ++i)
			{
				for (int j = 0; j < n; ++j)
				{
					auto chunk = std::make_unique<TerrainBlock>(this, true);
					// The home vertex passed here is an offset into the chunk buffer, not into the
					// height grid. Code that needs heights must use ChunkGridVertex instead of
					// m_homeVertex.
					chunk->InitMipmapBlock(tile->GetBuffer().GetChunkVertexOffset(i, j), b, tile, this, i, j);
					m_chunks[static_cast<size_t>(i * n + j)] = std::move(chunk);
				}
			}
		}
		else if (stride > 2)
		{
			// The quarters go clockwise from the home corner. With w = 1025, home 0 and stride
			// 1024 their home vertices are 0, 512, 525312 and 524800. Halving ends at stride 2,
			// whose blocks have no children.
			const int half = stride / 2;
			m_children[0] = new TerrainBlock(homeVertex, half, tile, this, geoMipmap);
			m_children[1] = new TerrainBlock(homeVertex + half, half, tile, this, geoMipmap);
			m_children[2] = new TerrainBlock(homeVertex + half * (w + 1), half, tile, this, geoMipmap);
			m_children[3] = new TerrainBlock(homeVertex + half * w, half, tile, this, geoMipmap);
		}
	}

	// Leaves the chunk without position or size; InitMipmapBlock has to follow before it is used.
	TerrainBlock::TerrainBlock(TerrainBlock* parent, bool geoMipmap) : m_parent(parent), m_isGeoMipmap(geoMipmap) {}

	TerrainBlock::~TerrainBlock()
	{
		m_stripIndex = -1;
		for (TerrainBlock*& child : m_children)
		{
			// Quadtree children are raw pointers owned by their parent, so deleting one takes down
			// its whole subtree. Chunks are held by unique_ptr and need no code here.
			delete child;
			child = nullptr;
		}
	}

	void TerrainBlock::InitMipmapBlock(int homeVertex, int stride, const Terrain*, TerrainBlock* parent, int i, int j)
	{
		CountBlockBuilt(s_chunksBuilt);
		const int n = parent != nullptr ? parent->m_chunksPerSide : 1;
		m_parent = parent;
		m_homeVertex = homeVertex;
		m_stride = static_cast<int16_t>(stride);
		m_isGeoMipmap = true;
		m_maxVertexError = 0.f;
		m_stripIndex = -1;
		m_fogSide = 0;
		// State 2 is the one that is not handed down: a block below a parent in state 2 makes its
		// own frustum test, while other states are copied from the parent.
		m_frustumState = 2;
		m_flags = 0;
		m_chunksPerSide = 0;
		m_chunks.clear();
		m_cellX = static_cast<float>(i);
		m_cellY = static_cast<float>(j);
		// i is the column and j the row, so the number runs row by row, although the root stores
		// the same chunk at i * n + j, column by column.
		m_cellIndex = static_cast<int16_t>(i + j * n);
		m_textureGroup = m_cellIndex;
		m_fogGroup = static_cast<int16_t>(n * n);
	}

	TerrainBlock* TerrainBlock::GetChildBlock(int index) const
	{
		// The index follows storage order, and an index out of range gives null. In a quadtree,
		// null also means that the block is a leaf.
		if (IsChunkGridRoot())
			return index >= 0 && static_cast<size_t>(index) < m_chunks.size() ? m_chunks[static_cast<size_t>(index)].get() : nullptr;
		return index >= 0 && index < 4 && m_children[0] != nullptr ? m_children[index] : nullptr;
	}

	// Finds the chunk's first vertex in the height grid from its cell. Stride 32, cell (2, 1) and
	// width 1025 give 64 + 32800 = 32864.
	int TerrainBlock::ChunkGridVertex(const Terrain* tile) const
	{
		const float s = static_cast<float>(m_stride);
		return KelmEngine::SaturatingCast<int>(s * m_cellX + static_cast<float>(tile->GetWidthVertices()) * (s * m_cellY));
	}

	KelmEngine::CShapeBox TerrainBlock::GetChunkBox(const Terrain* tile) const
	{
		// Three floats are stored per vertex, x, y and z, hence the factor 3. The z range comes
		// from the stored bounds, so CalculateGeometry must have run since the last height change.
		const float* v = tile->GetVertices() + 3 * ChunkGridVertex(tile);
		const float side = m_stride * tile->GetVertexSpacing();
		return KelmEngine::CShapeBox(Vector3(v[0], v[1], m_minElevation), Vector3(v[0] + side, v[1] + side, m_maxElevation));
	}

	void TerrainBlock::CalculateGeometryGeoMipmap(const Terrain* tile)
	{
		const int w = tile->GetWidthVertices();
		const int n = m_chunksPerSide;
		// Starting from a real height means that no sentinel value is needed; the root's range
		// then grows with each chunk's range.
		m_minElevation = m_maxElevation = tile->GetElevation(0);
		for (int i = 0; i < n; ++i)
		{
			for (int j = 0; j < n; ++j)
			{
				TerrainBlock& chunk = *m_chunks[static_cast<size_t>(j * n + i)];
				const int s = chunk.m_stride;
				// Here i is the row and j the column, which matches storage at j * n + i. With n =
				// 32, i = 1 and j = 2, chunk 65 has cell (2, 1) and starts at vertex 32864, as in
				// ChunkGridVertex.
				const int first = s * (w * i + j);
				chunk.m_minElevation = chunk.m_maxElevation = tile->GetElevation(first);
				// The bounds are inclusive, so a chunk of stride 32 reads 33 x 33 vertices and
				// shares its border vertices with its neighbours.
				for (int r = 0; r <= s; ++r)
				{
					for (int c = 0; c <= s; ++c)
					{
						const float e = tile->GetElevation(first + r * w + c);
						chunk.m_minElevation = std::min(chunk.m_minElevation, e);
						chunk.m_maxElevation = std::max(chunk.m_maxElevation, e);
					}
				}
				m_minElevation = std::min(m_minElevation, chunk.m_minElevation);
				m_maxElevation = std::max(m_maxElevation, chunk.m_maxElevation);
			}
		}
	}

	void TerrainBlock::TessellateGeoMipmap(unsigned*, Terrain* tile)
	{
		if (tile->GetNumberOfVertices() <= 0)
			return;
		// The root's state has to be fresh before the loop, since each chunk looks at it to decide
		// whether it must test its own box.
		m_frustumState = static_cast<int16_t>(tile->CuboidInFrustum(GetBox(tile)));
		const int n = m_chunksPerSide;
		for (int i = 0; i < n; ++i)
			for (int j = 0; j < n; ++j)
				m_chunks[static_cast<size_t>(j * n + i)]->TessellateChunk(tile);
	}

	void TerrainBlock::TessellateChunk(Terrain* tile)
	{
		constexpr uint8_t drawn = FLAG_ACTIVE | FLAG_SUBDIVIDED;
		const KelmEngine::CShapeBox box = GetChunkBox(tile);
		m_frustumState = m_parent->m_frustumState != 2 ? m_parent->m_frustumState : static_cast<int16_t>(tile->CuboidInFrustum(box));
		if (m_frustumState <= 0)
		{
			// A culled chunk loses both flags, so a result from an earlier pass cannot leave it
			// marked as drawn.
			m_flags = static_cast<uint8_t>(m_flags & ~drawn);
			return;
		}
		// Goes back to the cell's own group first, because an earlier pass may have left the fog
		// group here.
		m_textureGroup = m_cellIndex;
		if (tile->IsFogOn() && m_parent->m_fogSide != 1 && m_parent->m_fogSide != 2)
		{
			m_fogSide = static_cast<int16_t>(tile->GetCuboidFogSide(box));
			if (m_fogSide == 1)
				m_textureGroup = m_fogGroup;
		}
		m_flags = static_cast<uint8_t>((m_flags | FLAG_ACTIVE) & ~FLAG_SUBDIVIDED);
	}

	// Tests p in the xy plane with barycentric weights u and v; z is ignored, as p already lies on
	// the triangle's plane.
	bool TerrainBlock::PointInTriangle(Triangle& triangle, const Vector3& p)
	{
		const Vector3& a = *triangle.GetVertex(0);
		const Vector3& b = *triangle.GetVertex(1);
		const Vector3& c = *triangle.GetVertex(2);
		const float x0 = b.x - a.x, y0 = b.y - a.y, x1 = c.x - a.x, y1 = c.y - a.y, x2 = p.x - a.x, y2 = p.y - a.y;
		const float d00 = x0 * x0 + y0 * y0, d01 = x0 * x1 + y0 * y1, d11 = x1 * x1 + y1 * y1;
		const float d20 = x2 * x0 + y2 * y0, d21 = x2 * x1 + y2 * y1;
		const float denominator = d00 * d11 - d01 * d01;
		// A triangle with no area in the xy plane has no weights, so it counts as missed and the
		// division by zero is avoided.
		if (denominator == 0.f)
			return false;
		const float u = (d11 * d20 - d01 * d21) / denominator;
		const float v = (d00 * d21 - d01 * d20) / denominator;
		// The edge opposite the first vertex is excluded. For a unit cell with p in its middle,
		// the first triangle of IntersectRayTriangle gives u = v = 0.5 and fails, while the second
		// gives u = 0, v = 0.5 and takes the hit.
		return u >= 0.f && v >= 0.f && u + v < 1.f;
	}

	void TerrainBlock::IntersectRayGeoMipmap(const KelmEngine::CShapeRay& ray, Vector3& hitPoint, float& hitDistance, const Terrain* tile) const
	{
		const KelmEngine::CShapeBox box = GetBox(tile);
		float boxDistance = 0.f;
		// hitDistance is both input and output: the caller sets the farthest distance of interest,
		// and a box that is not nearer than the best hit so far is skipped. Each hit found thus
		// prunes later blocks.
		if (m_chunks.empty() || !ray.IntersectBox(&box, nullptr, &boxDistance) || !(boxDistance < hitDistance))
			return;
		const int n = m_chunksPerSide;
		for (int i = 0; i < n; ++i)
		{
			for (int j = 0; j < n; ++j)
			{
				const TerrainBlock& chunk = *m_chunks[static_cast<size_t>(j * n + i)];
				chunk.IntersectRayTriangle(ray, hitPoint, hitDistance, tile, chunk.ChunkGridVertex(tile));
			}
		}
	}

	void TerrainBlock::IntersectRayTriangle(const KelmEngine::CShapeRay& ray, Vector3& hitPoint, float& hitDistance, const Terrain* tile, int start) const
	{
		const KelmEngine::CShapeBox box = GetChunkBox(tile);
		float boxDistance = 0.f;
		if (!ray.IntersectBox(&box, nullptr, &boxDistance) || !(boxDistance < hitDistance))
			return;
		const int w = tile->GetWidthVertices();
		auto at = [tile](int index) {
			const float* v = tile->GetVertices() + 3 * index;
			return Vector3(v[0], v[1], v[2]);
		};
		for (int r = 0; r < m_stride; ++r)
		{
			for (int c = 0; c < m_stride; ++c)
			{
				const int v = start + r * w + c;
				// Each cell is split along the diagonal from v to v + w + 1, whereas IntersectRay
				// splits its cells along the other one. The vertex order also decides which edge
				// PointInTriangle leaves out.
				const int corners[2][3] = { { v + w, v + w + 1, v }, { v + w + 1, v + 1, v } };
				for (const auto& t : corners)
				{
					Triangle triangle;
					triangle.DefineFromPoints(at(t[0]), at(t[1]), at(t[2]));
					const KelmEngine::Plane plane = triangle.ComputePlane();
					Vector3 p;
					float distance = 0.f;
					if (ray.IntersectPlane(&plane, &p, &distance) != 1 || !PointInTriangle(triangle, p))
						continue;
					if (distance < hitDistance)
					{
						hitDistance = distance;
						hitPoint = p;
					}
				}
			}
		}
	}

	void TerrainBlock::CalculateGeometry(const Terrain* tile)
	{
		if (IsChunkGridRoot())
		{
			CalculateGeometryGeoMipmap(tile);
			return;
		}
		const int w = tile->GetWidthVertices();
		if (m_stride <= 2 || m_children[0] == nullptr)
		{
			// The sentinels lie far outside the expected heights, so the first vertex read
			// replaces both. A leaf of stride 2 reads 3 x 3 vertices.
			m_minElevation = 1.0e30f;
			m_maxElevation = -1.0e30f;
			for (int r = 0; r <= m_stride; ++r)
			{
				for (int c = 0; c <= m_stride; ++c)
				{
					const float e = tile->GetElevation(m_homeVertex + r * w + c);
					m_minElevation = std::min(m_minElevation, e);
					m_maxElevation = std::max(m_maxElevation, e);
				}
			}
		}
		else
		{
			m_minElevation = 1.0e30f;
			m_maxElevation = -1.0e30f;
			for (TerrainBlock* child : m_children)
			{
				// Children go first because the parent's range is merged from theirs; border
				// vertices are shared, so nothing between them is missed.
				child->CalculateGeometry(tile);
				m_minElevation = std::min(m_minElevation, child->m_minElevation);
				m_maxElevation = std::max(m_maxElevation, child->m_maxElevation);
			}
		}
		ComputeMaxVertexError(tile);
	}

	// Measures how far the real heights stray from the two triangles that CreateTriangleStrip
	// would draw for this block. Tessellate_NonRecursive weighs the result against the viewing
	// distance measure.
	void TerrainBlock::ComputeMaxVertexError(const Terrain* tile)
	{
		const int w = tile->GetWidthVertices();
		const int s = m_stride;
		auto e = [&](int r, int c) { return tile->GetElevation(m_homeVertex + r * w + c); };
		const float e0 = e(0, 0), e1 = e(s, 0), e2 = e(0, s), e3 = e(s, s);
		const float fs = static_cast<float>(s);
		// Row and column offsets, counted in vertex steps, serve as x and y. The planes meet along
		// the diagonal from (s, 0) to (0, s), the same one as in the strip.
		const KelmEngine::Plane p1(Vector3(0.f, 0.f, e0), Vector3(fs, 0.f, e1), Vector3(0.f, fs, e2));
		const KelmEngine::Plane p2(Vector3(fs, 0.f, e1), Vector3(0.f, fs, e2), Vector3(fs, fs, e3));
		m_maxVertexError = 0.f;
		for (int r = 0; r <= s; ++r)
		{
			// This half includes the diagonal and the second loop starts just past it, so no
			// vertex is measured twice. For s = 2 the halves hold 6 and 3 of the 9 vertices.
			for (int c = 0; c <= s - r; ++c)
			{
				if ((r == 0 && c == 0) || (r == 0 && c == s))
					continue;
				const float d = std::fabs(p1.getDistance(Vector3(static_cast<float>(r), static_cast<float>(c), e(r, c))));
				if (d > m_maxVertexError)
					m_maxVertexError = d;
			}
		}
		for (int r = 1; r <= s; ++r)
		{
			for (int c = s - r + 1; c <= s; ++c)
			{
				if (r == s && c == s)
					continue;
				const float d = std::fabs(p2.getDistance(Vector3(static_cast<float>(r), static_cast<float>(c), e(r, c))));
				if (d > m_maxVertexError)
					m_maxVertexError = d;
			}
		}
		if (s > 2 && m_children[0] != nullptr)
		{
			// Each child measures against its own corners, so its error is independent of the one
			// found here.
			for (TerrainBlock* child : m_children)
				child->ComputeMaxVertexError(tile);
		}
	}

	bool TerrainBlock::Covers(const Terrain* tile, int row, int column) const
	{
		const int w = tile->GetWidthVertices();
		const int r0 = m_homeVertex / w, c0 = m_homeVertex % w;
		// Both ends are inclusive: a vertex on a shared border belongs to the blocks on either
		// side, and each of them must be updated.
		return row >= r0 && row <= r0 + m_stride && column >= c0 && column <= c0 + m_stride;
	}

	void TerrainBlock::VertexChanged(const Terrain* tile, int vertex)
	{
		const int w = tile->GetWidthVertices();
		// The width is tested first, since the divisions after it would fail on a width of zero.
		if (w > 0 && Covers(tile, vertex / w, vertex % w))
			CalculateGeometry(tile);
	}

	void TerrainBlock::VertexChanged(const Terrain* tile, int first, int last)
	{
		const int w = tile->GetWidthVertices();
		if (w <= 0)
			return;
		// first and last may be any two opposite corners. With w = 1025, vertices 2059 (row 2,
		// column 9) and 5128 (row 5, column 3) become rows 2 to 5 and columns 3 to 9.
		const int rowA = std::min(first / w, last / w), rowB = std::max(first / w, last / w);
		const int colA = std::min(first % w, last % w), colB = std::max(first % w, last % w);
		const int r0 = m_homeVertex / w, c0 = m_homeVertex % w;
		const int r1 = r0 + m_stride, c1 = c0 + m_stride;
		auto inRect = [&](int r, int c) { return r >= rowA && r <= rowB && c >= colA && c <= colB; };
		if (Covers(tile, rowA, colA) || Covers(tile, rowA, colB) || Covers(tile, rowB, colA) || Covers(tile, rowB, colB)
			|| inRect(r0, c0) || inRect(r0, c1) || inRect(r1, c0) || inRect(r1, c1))
			CalculateGeometry(tile);
	}

	bool TerrainBlock::UpdateHoles(const Terrain* tile)
	{
		m_flags = static_cast<uint8_t>(m_flags & ~(FLAG_ALL_HOLE | FLAG_HAS_HOLE));
		// A hole cell at least as large as the block is decided by one sample at the block's
		// centre, and the recursion ends here.
		if (tile->GetHoleScale() >= m_stride)
		{
			const Vector3 centre = tile->GetNumberOfVertices() > 0
				? Vector3(tile->GetVertices()[3 * (m_homeVertex + (m_stride / 2) * (tile->GetWidthVertices() + 1))],
					  tile->GetVertices()[3 * (m_homeVertex + (m_stride / 2) * (tile->GetWidthVertices() + 1)) + 1], 0.f)
				: Vector3(0.f, 0.f, 0.f);
			if (tile->IsHoleCell(centre.x, centre.y))
				m_flags |= FLAG_ALL_HOLE;
		}
		else if (m_children[0] != nullptr)
		{
			bool any = false, all = true;
			for (TerrainBlock* child : m_children)
			{
				// The call stands left of the || so that it runs for each child; the other way
				// round, the first hole found would stop the remaining children from updating
				// their flags.
				any = child->UpdateHoles(tile) || any;
				all = all && (child->m_flags & FLAG_ALL_HOLE) != 0;
			}
			if (any)
				m_flags |= FLAG_HAS_HOLE;
			if (all)
				m_flags |= FLAG_ALL_HOLE;
		}
		// Keeps the rule that a block that is all hole also has a hole, which the return value and
		// the parent's merge rely on.
		if (m_flags & FLAG_ALL_HOLE)
			m_flags |= FLAG_HAS_HOLE;
		return (m_flags & FLAG_HAS_HOLE) != 0;
	}

	KelmEngine::CShapeBox TerrainBlock::GetBox(const Terrain* tile) const
	{
		const float* v = tile->GetVertices();
		const float x = v[3 * m_homeVertex], y = v[3 * m_homeVertex + 1];
		const float side = m_stride * tile->GetVertexSpacing();
		return KelmEngine::CShapeBox(Vector3(x, y, m_minElevation), Vector3(x + side, y + side, m_maxElevation));
	}

	void TerrainBlock::IntersectRay(const KelmEngine::CShapeRay& ray, Vector3& hitPoint, float& hitDistance, const Terrain* tile) const
	{
		if (IsChunkGridRoot())
		{
			IntersectRayGeoMipmap(ray, hitPoint, hitDistance, tile);
			return;
		}
		const KelmEngine::CShapeBox box = GetBox(tile);
		float boxDistance = 0.f;
		if (!ray.IntersectBox(&box, nullptr, &boxDistance) || !(boxDistance < hitDistance))
			return;
		// Larger blocks hold no triangles of their own here; they pass the ray on, and the shared
		// hitDistance keeps the nearest hit among the children.
		if (m_stride >= 3)
		{
			for (TerrainBlock* child : m_children)
			{
				if (child != nullptr)
					child->IntersectRay(ray, hitPoint, hitDistance, tile);
			}
			return;
		}
		const int w = tile->GetWidthVertices();
		const float spacing = tile->GetVertexSpacing();
		auto at = [tile](int index) {
			const float* v = tile->GetVertices() + 3 * index;
			return Vector3(v[0], v[1], v[2]);
		};
		// A leaf of stride 2 has four cells, named by their top left vertices.
		const int cells[4] = { m_homeVertex, m_homeVertex + 1, m_homeVertex + w, m_homeVertex + w + 1 };
		for (int t : cells)
		{
			const Vector3 a = at(t), b = at(t + w), c = at(t + 1), d = at(t + w + 1);
			const Vector3 right = at(t + 1), below = at(t + w);
			for (int pair = 0; pair < 2; ++pair)
			{
				Triangle triangle;
				if (pair == 0)
					triangle.DefineFromPoints(a, b, c);
				else
					triangle.DefineFromPoints(c, b, d);
				const KelmEngine::Plane plane = triangle.ComputePlane();
				Vector3 p;
				float distance = 0.f;
				if (ray.IntersectPlane(&plane, &p, &distance) != 1)
					continue;
				if (p.x < a.x || p.y < a.y || p.x > right.x || p.y > below.y)
					continue;
				// The offsets within the cell choose the half. With spacing 2, p = (4.5, 6.5)
				// gives 0.5 + 0.5 = 1, which is on a's side of the diagonal from b to c; a sum of
				// exactly 2 passes for both halves. This relies on grid lines lying at multiples
				// of the spacing.
				const float sum = std::fmod(p.x, spacing) + std::fmod(p.y, spacing);
				if (pair == 0 ? sum > spacing : sum < spacing)
					continue;
				if (distance < hitDistance)
				{
					hitDistance = distance;
					hitPoint = p;
				}
			}
		}
	}
}

namespace KelmTerrain
{
	namespace
	{
		/** Grows a primitive list so that index exists: the list grows in steps of a hundred. */
		template <typename T>
		T* GrowTo(std::vector<T>& list, int index)
		{
			// Growing can move the whole list, so a pointer returned earlier must not be used
			// after a call that may grow it. Index 100 in a list of 100 entries makes it 200 long.
			if (static_cast<size_t>(index) >= list.size())
				list.resize(static_cast<size_t>(index) + 100);
			return &list[static_cast<size_t>(index)];
		}
	}

	TriangleStrip* TerrainBlock::CreateGetTriangleStrip(int index, Terrain* tile)
	{
		// The slot may still hold data from earlier use. Just the group and cell are set here; the
		// caller has to fill in vertices, count and enabled.
		TriangleStrip* strip = GrowTo(tile->GetStrips(), index);
		strip->textureGroup = m_textureGroup;
		strip->cellX = m_cellX;
		strip->cellY = m_cellY;
		return strip;
	}

	TriangleFan* TerrainBlock::CreateGetTriangleFan(int index, Terrain* tile)
	{
		TriangleFan* fan = GrowTo(tile->GetFans(), index);
		fan->textureGroup = m_textureGroup;
		fan->cellX = m_cellX;
		fan->cellY = m_cellY;
		return fan;
	}

	void TerrainBlock::EnableStrip(Terrain* tile, bool enable)
	{
		// A strip index of -1 means that the block has no single strip to switch, and the call
		// then does nothing.
		if (m_stripIndex >= 0 && static_cast<size_t>(m_stripIndex) < tile->GetStrips().size())
			tile->GetStrips()[static_cast<size_t>(m_stripIndex)].enabled = enable;
	}

	void TerrainBlock::Tessellate(unsigned* stripCount, Terrain* tile)
	{
		// the chunk grid is decided chunk by chunk and drawn from the index tables, not as strips
		if (IsChunkGridRoot())
		{
			TessellateGeoMipmap(stripCount, tile);
			return;
		}
		if (m_isGeoMipmap)
			return;
		// The call returns true just when the block was split and its children must be visited;
		// culled, hole and drawn blocks end the descent.
		if (Tessellate_NonRecursive(stripCount, tile))
		{
			for (TerrainBlock* child : m_children)
			{
				if (child != nullptr)
					child->Tessellate(stripCount, tile);
			}
		}
	}

	void TerrainBlock::CreateTriangleStrip(unsigned* stripCount, Terrain* tile)
	{
		const int w = tile->GetWidthVertices();
		const int k = static_cast<int>(*stripCount);
		TriangleStrip* strip = CreateGetTriangleStrip(k, tile);
		const int h = m_homeVertex, s = m_stride;
		// In this order the strip yields two triangles that share the edge from the lower left to
		// the upper right corner.
		strip->vertices[0] = h;
		strip->vertices[1] = h + s * w;
		strip->vertices[2] = h + s;
		strip->vertices[3] = h + s * w + s;
		strip->count = 4;
		strip->enabled = true;
		uint8_t* status = tile->GetVertexStatus();
		for (int i = 0; i < 4; ++i)
			status[strip->vertices[i]] = 1;
		// Kept so that RepairCracks can switch off this very strip if a fan has to replace it.
		m_stripIndex = k;
		*stripCount = static_cast<unsigned>(k + 1);
	}

	bool TerrainBlock::Tessellate_NonRecursive(unsigned* stripCount, Terrain* tile)
	{
		constexpr uint8_t drawn = FLAG_ACTIVE | FLAG_SUBDIVIDED;
		if (m_flags & FLAG_ALL_HOLE)
		{
			m_flags = static_cast<uint8_t>(m_flags & ~drawn);
			return false;
		}
		if (tile->GetNumberOfVertices() <= 0 || tile->GetVertexStatus() == nullptr)
			return false;
		const KelmEngine::CShapeBox box = GetBox(tile);
		if (m_parent != nullptr && m_parent->m_frustumState != 2)
			m_frustumState = m_parent->m_frustumState;
		else
			m_frustumState = static_cast<int16_t>(tile->CuboidInFrustum(box));
		if (m_frustumState < 1)
		{
			m_flags = static_cast<uint8_t>(m_flags & ~drawn);
			return false;
		}
		// Blocks above the visible size limit are split whatever their error, and so are blocks
		// with a partial hole, because one strip would cover the hole.
		const bool subdivide = m_stride > tile->GetMaximumVisibleBlockSize() || (m_flags & FLAG_HAS_HOLE) != 0;
		if (!subdivide)
		{
			if (!tile->IsFogOn())
				m_textureGroup = m_cellIndex;
			else if (m_parent != nullptr && (m_parent->m_fogSide == 1 || m_parent->m_fogSide == 2))
			{
				// Below a parent wholly decided as fog side 1 or 2, the side and group are copied
				// and no box test is made.
				m_fogSide = m_parent->m_fogSide;
				m_textureGroup = m_parent->m_textureGroup;
			}
			else
			{
				m_fogSide = static_cast<int16_t>(tile->GetCuboidFogSide(box));
				m_textureGroup = m_fogSide == 1 ? m_fogGroup : m_cellIndex;
			}
			// The rougher the block, the larger the measure must be for a single strip: an error
			// of 0.4 needs more than 20. A flat block with error 0 passes with any positive value.
			if (tile->GetBoxToEyeMatrics(box) > 50.f * m_maxVertexError)
			{
				CreateTriangleStrip(stripCount, tile);
				m_flags = static_cast<uint8_t>((m_flags | FLAG_ACTIVE) & ~FLAG_SUBDIVIDED);
				if (m_minElevation < tile->GetLowestVisibleHeight())
					tile->SetLowestVisibleHeight(m_minElevation);
				return false;
			}
		}
		m_flags = static_cast<uint8_t>((m_flags | FLAG_SUBDIVIDED) & ~FLAG_ACTIVE);
		if (m_stride != 2)
			return true;
		// a block of two cells has no children: it is drawn at full resolution
		if (m_minElevation < tile->GetLowestVisibleHeight())
			tile->SetLowestVisibleHeight(m_minElevation);
		const int w = tile->GetWidthVertices();
		const int h = m_homeVertex;
		const int k = static_cast<int>(*stripCount);
		TriangleStrip* first = CreateGetTriangleStrip(k, tile);
		// Zigzags between two rows of three vertices. With h = 0 and w = 5 it is 0, 5, 1, 6, 2, 7,
		// and adding w gives the second strip 5, 10, 6, 11, 7, 12.
		const int a[6] = { h, h + w, h + 1, h + w + 1, h + 2, h + w + 2 };
		for (int i = 0; i < 6; ++i)
			first->vertices[i] = a[i];
		first->count = 6;
		first->enabled = true;
		// The first strip is completely written before this call, because growing the list may
		// leave its pointer dangling.
		TriangleStrip* second = CreateGetTriangleStrip(k + 1, tile);
		for (int i = 0; i < 6; ++i)
			second->vertices[i] = a[i] + w;
		second->count = 6;
		second->enabled = true;
		uint8_t* status = tile->GetVertexStatus();
		for (int r = 0; r <= 2; ++r)
			for (int c = 0; c <= 2; ++c)
				status[h + r * w + c] = 1;
		*stripCount = static_cast<unsigned>(k + 2);
		// Tells RepairCracks to leave this block alone: all nine vertices are in use, so no
		// neighbour can have a finer border.
		m_stripIndex = -1;
		m_flags = static_cast<uint8_t>((m_flags | FLAG_ACTIVE) & ~FLAG_SUBDIVIDED);
		return false;
	}

	void TerrainBlock::RepairCracks(Terrain* tile, unsigned* fanCount)
	{
		if (m_isGeoMipmap || m_stride < 2)
			return;
		if (IsActive() && m_stripIndex == -1)
			return;
		if (!IsActive())
		{
			if ((m_flags & FLAG_SUBDIVIDED) == 0)
				return;
			for (TerrainBlock* child : m_children)
			{
				if (child != nullptr)
					child->RepairCracks(tile, fanCount);
			}
			return;
		}
		const int w = tile->GetWidthVertices();
		const int h = m_homeVertex, s = m_stride;
		const uint8_t* status = tile->GetVertexStatus();
		bool crack = false;
		for (int i = 1; i < s && !crack; ++i)
		{
			// A marked vertex strictly between two corners means that a neighbour is drawn more
			// finely along that edge, while this block's strip would span it with one straight
			// line.
			crack = status[h + i] == 1 || status[h + i * w] == 1 || status[h + s * w + i] == 1 || status[h + i * w + s] == 1;
		}
		if (!crack)
			return;
		EnableStrip(tile, false);
		int k = static_cast<int>(*fanCount);
		const int centre = h + (s / 2) * (w + 1);
		TriangleFan* fan = CreateGetTriangleFan(k, tile);
		fan->vertices[0] = centre;
		int n = 1;
		auto append = [&](int v) {
			if (status[v] != 1)
				return;
			// A fan holds nine vertices. When it is full, a new one starts with the same centre
			// and the last border vertex, so no gap opens between them. Seventeen border vertices
			// take three fans, with 8, 7 and 2 new ones.
			if (n == 9)
			{
				fan->count = 9;
				// Read before the next fan is requested, since that call may move the list and
				// invalidate the pointer.
				const int last = fan->vertices[8];
				++k;
				fan = CreateGetTriangleFan(k, tile);
				fan->vertices[0] = centre;
				fan->vertices[1] = last;
				n = 2;
			}
			fan->vertices[n++] = v;
		};
		// The walk starts at the upper right corner, goes left, down, right and back up. Unmarked
		// vertices are skipped, so the fan matches exactly what the neighbours draw.
		for (int c = s; c >= 0; --c)
			append(h + c);
		for (int r = 1; r <= s; ++r)
			append(h + r * w);
		for (int c = 1; c <= s; ++c)
			append(h + s * w + c);
		// Runs down to r = 0 so that the starting corner is added again; without it the last
		// triangle of the ring would be missing.
		for (int r = s - 1; r >= 0; --r)
			append(h + r * w + s);
		fan->count = static_cast<uint8_t>(n);
		*fanCount = static_cast<unsigned>(k + 1);
	}
}
