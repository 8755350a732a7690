/*
 * Builds the triangle index lists for a terrain chunk of 16 x 16 cells, for each level of detail
 * and each combination of sides that meet a coarser neighbour. CreateIndex first sums the counts
 * of all patterns, allocates one shared buffer, then fills it level by level and records each
 * pattern's start and count. GetChunkIndexCount computes by formula what WritePattern really
 * writes, so a change to one needs the same change in the other, or the buffer no longer fits.
 */
#include "terrain/tile/GeoMipmapIndicesGroup.h"

#include <utility>

namespace KelmTerrain
{
	namespace
	{
		constexpr int kChunkCells = 16;
		// 16 cells need 17 vertices per side, so indices run from 0 to 16 * 17 + 16 = 288.
		constexpr int kChunkVertices = kChunkCells + 1;

		// The sides, rows being y and columns x, along which every second vertex is skipped.
		struct Stitch
		{
			bool yMin, xMin, yMax, xMax;
		};

		Stitch StitchOf(int type)
		{
			switch (type)
			{
			case ChunkStitchAll: return { true, true, true, true };
			case ChunkStitchYMinXMin: return { true, true, false, false };
			case ChunkStitchXMin: return { false, true, false, false };
			case ChunkStitchXMinYMax: return { false, true, true, false };
			case ChunkStitchYMax: return { false, false, true, false };
			case ChunkStitchYMaxXMax: return { false, false, true, true };
			case ChunkStitchXMax: return { false, false, false, true };
			case ChunkStitchXMaxYMin: return { true, false, false, true };
			case ChunkStitchYMin: return { true, false, false, false };
			default: return { false, false, false, false };
			}
		}

		/** writes triangles of (row, column) points, each wound like (A, D, C) of a quad */
		class Writer
		{
		public:
			explicit Writer(uint16_t* out) : m_out(out) {}
			void Triangle(int r0, int c0, int r1, int c1, int r2, int c2)
			{
				// (A, D, C) has a positive area in (column, row) axes
				const int area = (c1 - c0) * (r2 - r0) - (r1 - r0) * (c2 - c0);
				// Swapping two corners reverses the winding, so callers may pass them in either
				// order. On the far row with v = 1, (16,0), (16,2), (15,1) has area -2 and is
				// written as 272, 256, 274.
				if (area < 0)
				{
					std::swap(r1, r2);
					std::swap(c1, c2);
				}
				m_out[m_n++] = static_cast<uint16_t>(r0 * kChunkVertices + c0);
				m_out[m_n++] = static_cast<uint16_t>(r1 * kChunkVertices + c1);
				m_out[m_n++] = static_cast<uint16_t>(r2 * kChunkVertices + c2);
			}
			int Count() const { return m_n; }

		private:
			uint16_t* m_out;
			int m_n = 0;
		};

		/** One coarse edge. (r, c) of a point along the edge at distance t from its low end, and d
		* cells inside the chunk, come from the edge's frame. */
		struct Edge
		{
			bool horizontal; // along a row
			int line;        // 0 or 16
			bool lowCornerShared, highCornerShared;
		};

		void WriteEdge(Writer& w, const Edge& e, int v)
		{
			const int inward = e.line == 0 ? v : -v;
			auto point = [&](int t, int d, int& r, int& c) {
				if (e.horizontal)
				{
					r = e.line + d;
					c = t;
				}
				else
				{
					r = t;
					c = e.line + d;
				}
			};
			// Each span of 2 * v gets one wide triangle whose base skips the edge vertex at t + v,
			// matching a neighbour with twice the step. Two smaller triangles fill the strip
			// beside it.
			for (int t = 0; t < kChunkCells; t += 2 * v)
			{
				int ear, eac, ebr, ebc, iar, iac, imr, imc, ibr, ibc;
				point(t, 0, ear, eac);
				point(t + 2 * v, 0, ebr, ebc);
				point(t, inward, iar, iac);
				point(t + v, inward, imr, imc);
				point(t + 2 * v, inward, ibr, ibc);
				w.Triangle(ear, eac, ebr, ebc, imr, imc);
				// At a corner where two coarse edges meet, this filler would use a vertex the
				// other edge skips. For v = 1 at (0,0) that is (1,0); the other edge's wide
				// triangle covers the area instead.
				if (!(t == 0 && e.lowCornerShared))
					w.Triangle(ear, eac, imr, imc, iar, iac);
				if (!(t + 2 * v == kChunkCells && e.highCornerShared))
					w.Triangle(imr, imc, ebr, ebc, ibr, ibc);
			}
		}

		int WritePattern(uint16_t* out, int v, int type)
		{
			const Stitch s = StitchOf(type);
			Writer w(out);
			if (s.yMin)
				WriteEdge(w, Edge{ true, 0, s.xMin, s.xMax }, v);
			if (s.xMin)
				WriteEdge(w, Edge{ false, 0, s.yMin, s.yMax }, v);
			if (s.yMax)
				WriteEdge(w, Edge{ true, kChunkCells, s.xMin, s.xMax }, v);
			if (s.xMax)
				WriteEdge(w, Edge{ false, kChunkCells, s.yMin, s.yMax }, v);
			// The plain grid leaves out a strip of width v along each coarse side, which WriteEdge
			// has filled.
			const int r0 = s.yMin ? v : 0, r1 = s.yMax ? kChunkCells - v : kChunkCells;
			const int c0 = s.xMin ? v : 0, c1 = s.xMax ? kChunkCells - v : kChunkCells;
			for (int r = r0; r < r1; r += v)
				for (int c = c0; c < c1; c += v)
				{
					w.Triangle(r, c, r + v, c + v, r + v, c);
					w.Triangle(r, c, r, c + v, r + v, c + v);
				}
			return w.Count();
		}
	}

	GeoMipmapIndicesGroup::~GeoMipmapIndicesGroup() { Release(); }

	void GeoMipmapIndicesGroup::Release()
	{
		delete[] m_indices;
		m_indices = nullptr;
		if (m_levels != nullptr)
		{
			// Relies on m_levelCount still being the count the table was made with, so CreateIndex
			// calls Release before setting a new one.
			for (int l = 0; l < m_levelCount; ++l)
				delete[] m_levels[l];
			delete[] m_levels;
			m_levels = nullptr;
		}
	}

	// Frees only the index data; the level table stays, so GetChunkIndexInfo can still give starts
	// and counts.
	void GeoMipmapIndicesGroup::ReleaseInternalIndices()
	{
		delete[] m_indices;
		m_indices = nullptr;
	}

	int GeoMipmapIndicesGroup::GetChunkIndexCount(int v, GeoMipmapChunkType type)
	{
		// Lets through the steps 1, 2, 4 and 8. A coarse edge spans 2 * v cells, so 8 is the
		// largest step that fits.
		if (v <= 0 || v > kChunkCells / 2 || kChunkCells % v != 0)
			return 0;
		switch (type)
		{
		case ChunkNoStitch: return (kChunkCells / v) * (kChunkCells / v) * 6;
		// For v = 8 this gives 0 - 36 + 48 = 12 indices: four wide triangles meeting in the
		// centre. For v = 1 it gives 1176 + 216 + 48 = 1440.
		case ChunkStitchAll: return ((kChunkCells - 2 * v) / v) * ((kChunkCells - 2 * v) / v) * 6 + ((kChunkCells - 4 * v) / (2 * v)) * 36 + 48;
		case ChunkStitchYMinXMin:
		case ChunkStitchXMinYMax:
		case ChunkStitchYMaxXMax:
		case ChunkStitchXMaxYMin: return ((kChunkCells - v) / v) * ((kChunkCells - v) / v) * 6 + ((kChunkCells - 2 * v) / (2 * v)) * 18 + 12;
		case ChunkStitchXMin:
		case ChunkStitchYMax:
		case ChunkStitchXMax:
		case ChunkStitchYMin: return (kChunkCells / v) * ((kChunkCells - v) / v) * 6 + (kChunkCells / (2 * v)) * 9;
		}
		return 0;
	}

	int GeoMipmapIndicesGroup::GetLevelIndexCount(int level) const
	{
		const int v = m_stepMultiplier << level;
		int total = 0;
		for (int t = 0; t <= 9; ++t)
			total += GetChunkIndexCount(v, static_cast<GeoMipmapChunkType>(t));
		return total;
	}

	int GeoMipmapIndicesGroup::FillLevelIndex(int offset, int level)
	{
		// The step doubles per level. With a multiplier of 1, levels 0 to 3 use steps 1 to 8, and
		// level 4 with step 16 comes out empty.
		const int v = m_stepMultiplier << level;
		for (int t = 0; t <= 9; ++t)
		{
			const int n = GetChunkIndexCount(v, static_cast<GeoMipmapChunkType>(t)) > 0 ? WritePattern(m_indices + offset, v, t) : 0;
			m_levels[level][t].start = offset;
			m_levels[level][t].count = n;
			offset += n;
		}
		return offset;
	}

	bool GeoMipmapIndicesGroup::CreateIndex(int first, int second, int multiplier, int levels)
	{
		Release();
		// steps beyond half a chunk have no pattern: such levels stay empty
		m_stepMultiplier = multiplier > 0 ? multiplier : 1;
		m_levelCount = levels > 0 && levels < 8 ? levels : (levels >= 8 ? 8 : 0);
		m_firstArgument = first;
		m_secondArgument = second;
		m_levels = new GeoMipmapChunkIndexInfo*[static_cast<size_t>(m_levelCount > 0 ? m_levelCount : 1)];
		m_indexCount = 0;
		for (int l = 0; l < m_levelCount; ++l)
		{
			// Zeroed here; FillLevelIndex sets the real starts and counts once the buffer exists.
			m_levels[l] = new GeoMipmapChunkIndexInfo[10]();
			m_indexCount += GetLevelIndexCount(l);
		}
		m_indices = new uint16_t[static_cast<size_t>(m_indexCount > 0 ? m_indexCount : 1)];
		int offset = 0;
		for (int l = 0; l < m_levelCount; ++l)
			offset = FillLevelIndex(offset, l);
		return true;
	}

	GeoMipmapChunkIndexInfo* GeoMipmapIndicesGroup::GetChunkIndexInfo(int level, GeoMipmapChunkType type)
	{
		if (static_cast<int>(type) < 0 || static_cast<int>(type) > 9 || level < 0 || level >= m_levelCount || m_levels == nullptr)
			return nullptr;
		// Points into the table, so it is good only until the next Release or CreateIndex.
		return &m_levels[level][static_cast<int>(type)];
	}
}
