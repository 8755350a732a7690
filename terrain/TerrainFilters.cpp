/*
 * Changes the heights of one square field in place, sample by sample, so filters called one after
 * another build on each other's results. A filter first checks its arguments and the grid size and
 * returns early when they do not fit; after that it walks rows and columns and writes the new
 * heights. Flatten and GaussianHill limit the walk with RangeOf, Roughen_Smooth takes its averages
 * from the two static neighbour helpers, and Merge draws its heights from two source fields.
 * Normalised positions are scaled by the grid size, which serves as both width and height.
 */
#include "terrain/TerrainFilters.h"

#include "math/NumberCast.h"
#include "terrain/HeightFieldBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** the sample rows or columns a normalised range covers: [begin, end) */
		struct SampleRange
		{
			int begin, end;
		};

		SampleRange RangeOf(float centre, float radius, int size)
		{
			// Clamping to 0 and 1 before scaling keeps the range inside the grid: centre 0.9,
			// radius 0.25 and size 128 give [83, 128).
			return SampleRange{ KelmEngine::SaturatingCast<int>(std::max(0.f, centre - radius) * static_cast<float>(size)),
				std::min(size, KelmEngine::SaturatingCast<int>(std::min(1.f, centre + radius) * static_cast<float>(size))) };
		}

		bool InUnit(float v) { return v >= 0.f && v <= 1.f; }
	}

	// The field belongs to this object and is deleted in the destructor, so a pointer taken from
	// GetTerrainData must not outlive the filter.
	CTerrainFilters::CTerrainFilters() : m_heightField(new TTerrain()) {}

	CTerrainFilters::~CTerrainFilters() { delete m_heightField; }

	void CTerrainFilters::Flatten(FlattenOperation op, float e, float f, float x, float y, float radius)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		if (w <= 0 || !InUnit(x) || !InUnit(y))
			return;
		// x = 1 gives cx = w, one past the last column. That is harmless because cx and cy only
		// enter the distance and never index the field.
		const int cx = KelmEngine::SaturatingCast<int>(x * static_cast<float>(w)), cy = KelmEngine::SaturatingCast<int>(y * static_cast<float>(w));
		const float r = static_cast<float>(w + h) * 0.5f * radius;
		const float k = static_cast<float>(w) - r > 0.001f ? 1.f / (static_cast<float>(w) - r) : static_cast<float>(w) - r;
		const SampleRange rows = RangeOf(y, radius, h), cols = RangeOf(x, radius, w);
		for (int row = std::max(rows.begin, 0); row < rows.end; ++row)
			for (int col = std::max(cols.begin, 0); col < cols.end; ++col)
			{
				const float old = m_heightField->GetHeight(col, row);
				// Fill only raises samples below e, Cut only lowers samples above it, and Level
				// moves both kinds.
				const bool qualifies = (op == Fill && old < e) || (op == Cut && old > e) || (op == Level && old != e);
				if (!qualifies)
					continue;
				const float d = std::sqrt(static_cast<float>((cx - col) * (cx - col) + (cy - row) * (cy - row)));
				const float t = d <= r ? 1.f : (d - r) * k;
				// t * f is the share of the way from the old height to e: old 10, e 20, t 1 and f
				// 0.25 give 20 - 0.75 * 10 = 12.5.
				m_heightField->SetHeight(col, row, e - (1.f - t * f) * (e - old));
			}
	}

	void CTerrainFilters::GaussianHill(float x, float y, float radius, float a0, float sigma, float s)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		// The conditions are written as negated comparisons so that a NaN argument is refused too.
		if (w <= 0 || !(s >= 0.f && s <= 1.f) || !InUnit(x) || !InUnit(y) || !(sigma > 0.f))
			return;
		const int cx = KelmEngine::SaturatingCast<int>(x * static_cast<float>(w)), cy = KelmEngine::SaturatingCast<int>(y * static_cast<float>(w));
		const float r = static_cast<float>(w + h) * 0.5f * radius;
		// The hill keeps its full strength up to inner and fades linearly to zero at r: r 10 and s
		// 0.3 fade from 7 to 10, with half strength at 8.5. With s = 0 inner equals r, so the
		// division by border is never reached.
		const float border = s * r, inner = r - border;
		const SampleRange rows = RangeOf(y, radius, h), cols = RangeOf(x, radius, w);
		for (int row = std::max(rows.begin, 0); row < rows.end; ++row)
			for (int col = std::max(cols.begin, 0); col < cols.end; ++col)
			{
				const float d = std::sqrt(static_cast<float>((cx - col) * (cx - col) + (cy - row) * (cy - row)));
				if (d > r)
					continue;
				const float a = d > inner ? (1.f - (d - inner) / border) * a0 : a0;
				// Unlike d, which counts samples, this offset is a fraction of the field measured
				// from the sample's middle. Sigma is therefore a fraction as well: 0.1 on a 128
				// grid spans 12.8 samples.
				const float gx = (static_cast<float>(col) + 0.5f) / static_cast<float>(w) - x;
				const float gy = (static_cast<float>(row) + 0.5f) / static_cast<float>(h) - y;
				const float g = std::exp(-(gx * gx + gy * gy) / (2.f * sigma * sigma));
				m_heightField->SetHeight(col, row, m_heightField->GetHeight(col, row) + a * g);
			}
	}

	void CTerrainFilters::RadialScale(float x, float y, float c, float minD, float maxD, float s, int n)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		// The lower limits on s and on the gap between minD and maxD keep the divisors e and half
		// away from zero.
		if (!(s >= 0.005f && s <= 1.f) || !InUnit(minD) || !InUnit(maxD) || !InUnit(x) || !InUnit(y) || std::fabs(minD - maxD) < 0.01f || n <= 0 || w <= 0)
			return;
		const float m = static_cast<float>(std::max(w, h));
		const float centreX = static_cast<float>(w) * x, centreY = static_cast<float>(h) * y;
		// The span is cut into n equal rings: minD 0.1, maxD 0.5, m 100 and n 4 give start 10 and
		// step 10, so the rings are 10 to 20, 20 to 30 and so on.
		const float start = minD * m, step = (maxD * m - minD * m) / static_cast<float>(n), half = step / 2.f;
		for (int b = 0; b < n; ++b)
		{
			const float r0 = start + static_cast<float>(b) * step, r1 = r0 + step, rm = r0 + half, e = (r1 - r0) * 0.5f * s;
			for (int row = 0; row < h; ++row)
				for (int col = 0; col < w; ++col)
				{
					const float dx = static_cast<float>(col) - centreX, dy = static_cast<float>(row) - centreY;
					const float d = std::sqrt(dx * dx + dy * dy);
					const float old = m_heightField->GetHeight(col, row);
					float v;
					if (r0 <= d && d <= rm)
					{
						// The added height is a ridge across the ring: 0 at r0, c at the middle
						// rm, and 0 again at r1. In a ring from 10 to 20 a sample at 12.5 gains
						// half of c.
						v = old + c * ((d - r0) / half);
						if (d <= r0 + e)
						{
							// Near the ring's edge the ridge is eased in with a cosine: fade is 0
							// at r0 and about 0.995 at r0 + e, so the slope starts gently. The
							// outer half mirrors this at r1.
							const float fade = 0.5f - 0.5f * std::cos(3.f * (d - r0) / e);
							v = (1.f - fade) * old + fade * v;
						}
					}
					else if (rm <= d && d <= r1)
					{
						v = old + c * ((r1 - d) / (r1 - rm));
						if (d > r1 - e)
						{
							const float fade = 0.5f - 0.5f * std::cos(3.f * (r1 - d) / e);
							v = (1.f - fade) * old + fade * v;
						}
					}
					else
						continue;
					m_heightField->SetHeight(col, row, v);
				}
		}
	}

	// Sums the square of 2k + 1 samples a side around (x, y), clipped to the grid and without the
	// centre. The error value -1 can also be a real sum, so callers should check their arguments
	// beforehand.
	float CTerrainFilters::grid_neighbour_sum_size(TTerrain* field, int x, int y, int k)
	{
		if (x < 0 || y < 0 || k <= 0 || field == nullptr)
			return -1.f;
		const int w = field->GetGridSize(), h = w;
		float sum = 0.f;
		for (int row = std::max(0, y - k); row <= std::min(h - 1, y + k); ++row)
			for (int col = std::max(0, x - k); col <= std::min(w - 1, x + k); ++col)
				if (col != x || row != y)
					sum += field->GetHeight(col, row);
		return sum;
	}

	float CTerrainFilters::grid_neighbour_average_size(TTerrain* field, int x, int y, int k)
	{
		if (field == nullptr)
			return -1.f;
		const int w = field->GetGridSize(), h = w;
		const int cols = std::min(w - 1, x + k) - std::max(0, x - k) + 1, rows = std::min(h - 1, y + k) - std::max(0, y - k) + 1;
		// The count covers the clipped square including the centre, hence the count - 1 below: in
		// a corner with k = 1 it is 4 and the sum is divided by 3.
		const int count = cols > 0 && rows > 0 ? cols * rows : 0;
		if (count < 2)
			return -1.f;
		return grid_neighbour_sum_size(field, x, y, k) / static_cast<float>(count - 1);
	}

	void CTerrainFilters::Roughen_Smooth(bool roughen, bool bigGrid, float f)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		if (!(f >= 0.f && f <= 1.f) || w < 3 || h < 3)
			return;
		// A negative factor pushes a sample away from its neighbours' average instead of towards
		// it: old 10, average 8 and factor 0.5 give 9 when smoothing and 11 when roughening.
		if (roughen)
			f = -f;
		const int k = bigGrid ? 2 : 1;
		// The outermost ring is read as neighbours but never written. Samples change in place, so
		// later averages include neighbours already changed in this pass and the result depends on
		// the scan order.
		for (int row = 1; row <= h - 2; ++row)
			for (int col = 1; col <= w - 2; ++col)
			{
				const float old = m_heightField->GetHeight(col, row);
				const float a = grid_neighbour_average_size(m_heightField, col, row, k);
				m_heightField->SetHeight(col, row, old + (a - old) * f);
			}
	}

	void CTerrainFilters::Spherical(float offset)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		if (!InUnit(offset) || h < 2 || w <= 0)
			return;
		// Each row is resampled from a copy, because right of the middle the source columns lie to
		// the left of the one being written and would already be overwritten.
		std::vector<float> old(static_cast<size_t>(w));
		for (int r = 0; r < h; ++r)
		{
			float* row = m_heightField->GetHeights() + static_cast<size_t>(r) * static_cast<size_t>(w);
			const float v = 2.f * static_cast<float>(r) / static_cast<float>(h - 1) - 1.f;
			// q is the half-width of a unit circle at this row: 0 in the first and last rows,
			// where every column reads the middle of the row, and close to 1 halfway down, where
			// columns hardly move.
			const float q = std::sqrt(std::max(0.f, 1.f - v * v));
			std::copy(row, row + w, old.begin());
			for (int c = 0; c < w; ++c)
			{
				const float p = (static_cast<float>(c) - static_cast<float>(w) / 2.f) * q + static_cast<float>(w) / 2.f;
				const int i = KelmEngine::SaturatingCast<int>(p);
				const float u = p - static_cast<float>(i);
				const float a = i >= 0 && i < w ? old[static_cast<size_t>(i)] : 0.f;
				const float b = i + 1 >= 0 && i + 1 < w ? old[static_cast<size_t>(i + 1)] : 0.f;
				row[c] = a * (1.f - u) + b * u;
			}
			// m is the width of the seam blend: w 100 and offset 0.2 give 10 where q is 1 and 50
			// where q is 0. It does not exceed half the row, so the left samples read below are
			// still unblended.
			const int m = KelmEngine::SaturatingCast<int>(q * (static_cast<float>(w) * offset / 2.f - static_cast<float>(w) / 2.f) + static_cast<float>(w) / 2.f);
			for (int j = 0; j < m && j < w; ++j)
			{
				const float t = static_cast<float>(j) / static_cast<float>(m);
				// At j = 0 the last column takes the first column's height exactly; further in,
				// the original height gains weight, so the left and right edges join.
				row[w - 1 - j] = t * row[w - 1 - j] + (1.f - t) * row[j];
			}
		}
	}

	void CTerrainFilters::Ramp(float x1, float y1, float h1, float x2, float y2, float h2, float radius, float border, float f)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		if (!(x1 >= 0.f) || !(x2 >= 0.f) || !(y2 <= 1.f) || !(f >= 0.f && f <= 1.f) || (x1 == x2 && y1 == y2) || w < 3 || h < 3)
			return;
		const float p1x = x1 * static_cast<float>(w), p1y = y1 * static_cast<float>(h);
		const float dx = x2 * static_cast<float>(w) - p1x, dy = y2 * static_cast<float>(h) - p1y;
		const float l2 = dx * dx + dy * dy, l = std::sqrt(l2);
		const float rr = radius * static_cast<float>(w), b = border * rr;
		for (int row = 1; row <= h - 2; ++row)
			for (int col = 1; col <= w - 2; ++col)
			{
				// t is the sample's projection onto the line, 0 at the first point and 1 at the
				// second. For a line from (10, 10) to (30, 10), the sample (15, 13) has t 0.25 and
				// lies q = 3 samples away.
				const float t = ((static_cast<float>(col) - p1x) * dx + (static_cast<float>(row) - p1y) * dy) / l2;
				if (t < 0.f || t > 1.f)
					continue;
				const float target = h1 + t * (h2 - h1);
				const float q = std::fabs((p1y - static_cast<float>(row)) * dx - (p1x - static_cast<float>(col)) * dy) / l;
				float weight = 0.f;
				// Full weight reaches to rr - b and then falls linearly to zero at rr: rr 10 and b
				// 4 give 1 up to 6 and 0.5 at 8. Without a border the edge is hard and nothing is
				// divided by b.
				if (q <= rr - b)
					weight = 1.f;
				else if (b > 0.f && q < rr)
					weight = (rr - q) / b;
				const float old = m_heightField->GetHeight(col, row);
				m_heightField->SetHeight(col, row, old + (target - old) * weight * f);
			}
	}

	void CTerrainFilters::Merge(TTerrain* a, TTerrain* b, float wa, float wb, MergeOperation op)
	{
		if (a == nullptr || b == nullptr || static_cast<int>(op) > 5 || static_cast<int>(op) < 0)
			return;
		TTerrain* d = m_heightField;
		const int w = d->GetGridSize(), h = w;
		// The offsets centre each source on the destination and are negative for a smaller one:
		// size 33 in a 65 grid gives -16, so margin is 16 and columns 16 to 48 are written.
		const int offA = (a->GetGridSize() - w) >> 1, offB = (b->GetGridSize() - w) >> 1;
		const int margin = a->GetGridSize() < w || b->GetGridSize() < w ? -std::min(offA, offB) : 0;
		if (w <= 0 || a->GetGridSize() <= 0 || b->GetGridSize() <= 0 || margin >= w - margin)
			return;
		// one pass reads each source before the destination sample is written, so a may be d
		for (int row = margin; row < h - margin; ++row)
			for (int col = margin; col < w - margin; ++col)
			{
				const int ax = col + offA, ay = row + offA, bx = col + offB, by = row + offB;
				if (ax < 0 || ay < 0 || ax >= a->GetGridSize() || ay >= a->GetGridSize() || bx < 0 || by < 0 || bx >= b->GetGridSize() || by >= b->GetGridSize())
					continue;
				const float va = a->GetHeight(ax, ay) * wa, vb = b->GetHeight(bx, by) * wb;
				float v = va;
				switch (op)
				{
				case Add: v = va + vb; break;
				case Subtract: v = va - vb; break;
				case Multiply: v = (va + 1.f) * (vb + 1.f); break;
				case Divide:
					// The divisor is zero when the weighted height is exactly -1. The continue
					// belongs to the column loop and so skips the write below.
					if (vb + 1.f == 0.f)
						continue;
					v = (va + 1.f) / (vb + 1.f);
					break;
				case Min: v = vb < va ? vb : va; break;
				case Max: v = vb > va ? vb : va; break;
				}
				d->SetHeight(col, row, v);
			}
	}

	void CTerrainFilters::SetConstEdgeHeight(float e, int n)
	{
		const int w = m_heightField->GetGridSize(), h = w;
		if (n <= 0 || w <= 0)
			return;
		for (int row = 0; row < h; ++row)
			for (int col = 0; col < w; ++col)
			{
				// d counts samples to the nearest edge. With n = 4 the edge itself becomes e, d =
				// 2 gets an even mix, and samples from d = 4 inwards stay as they are.
				const int d = std::min(std::min(row, h - 1 - row), std::min(col, w - 1 - col));
				if (d >= n)
					continue;
				const float t = static_cast<float>(d) / static_cast<float>(n);
				m_heightField->SetHeight(col, row, (1.f - t) * e + t * m_heightField->GetHeight(col, row));
			}
	}
}
