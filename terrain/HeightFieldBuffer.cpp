/*
 * Holds a height grid in one heap array that either CreatePlane fills and Cleanup frees. Normalize
 * rescales the array in place and keeps the minimum and the scale in members; Recover,
 * GetHeightFinal and NormalizeHeight rely on those two values to convert between stored and real
 * heights.
 */
#include "terrain/HeightFieldBuffer.h"

#include "terrain/TerrainLoader.h"

#include <cmath>

namespace KelmEngine
{
	TTerrain::~TTerrain()
	{
		Cleanup();
	}

	void TTerrain::Cleanup()
	{
		delete[] m_pHeights;
		m_pHeights = nullptr;
	}

	bool TTerrain::CreatePlane(int gridSize, float height, float vertexSpacing)
	{
		// Refused before Cleanup, so a bad size leaves the existing heights in place.
		if (gridSize <= 0)
			return false;
		m_fVertexSpacing = vertexSpacing;
		Cleanup();
		m_nGridSize = m_nRowCount = gridSize;
		const size_t count = static_cast<size_t>(gridSize) * static_cast<size_t>(gridSize);
		m_pHeights = new float[count];
		for (size_t i = 0; i < count; ++i)
			m_pHeights[i] = height;
		return true;
	}

	bool TTerrain::CreatePlane(const char* file, float vertexSpacing)
	{
		m_fVertexSpacing = vertexSpacing;
		Cleanup();
		int size = 0;
		// The loader hands its array to this buffer, and Cleanup later frees it with delete[].
		if (KelmTerrain::Loader::GetInstance().LoadElevations(&m_pHeights, &size, file, true) != 0)
		{
			m_pHeights = nullptr;
			return false;
		}
		m_nGridSize = m_nRowCount = size;
		return true;
	}

	float TTerrain::GetHeightFinal(int x, int y) const
	{
		const float h = GetHeight(x, y);
		if (!m_bNormalized)
			return h;
		return (m_fYScale != 0.f ? h * m_fYScale : h) + m_fMinHeight;
	}

	void TTerrain::Normalize()
	{
		// an empty buffer has no minimum to take: it stays as it is
		if (m_bNormalized || m_pHeights == nullptr || m_nGridSize <= 0 || m_nRowCount <= 0)
			return;
		m_bNormalized = true;
		const size_t count = static_cast<size_t>(m_nGridSize) * static_cast<size_t>(m_nRowCount);
		m_fMinHeight = m_fMaxHeight = m_pHeights[0];
		for (size_t i = 0; i < count; ++i)
		{
			if (m_pHeights[i] < m_fMinHeight)
				m_fMinHeight = m_pHeights[i];
			if (m_pHeights[i] > m_fMaxHeight)
				m_fMaxHeight = m_pHeights[i];
		}
		// Heights 10, 15 and 30 give scale 20 and become 0, 0.25 and 1. A range of 0.0001 or less
		// is stored as scale 0, which stands for flat: the divisor becomes 1, and Recover then
		// only adds the minimum.
		m_fYScale = m_fMaxHeight - m_fMinHeight > 0.0001f ? m_fMaxHeight - m_fMinHeight : 0.f;
		const float divisor = m_fYScale != 0.f ? m_fYScale : 1.f;
		for (size_t i = 0; i < count; ++i)
			m_pHeights[i] = (m_pHeights[i] - m_fMinHeight) / divisor;
	}

	void TTerrain::NormalizeHeight(float& h) const
	{
		if (m_bNormalized)
			h = (h - m_fMinHeight) / (m_fYScale != 0.f ? m_fYScale : 1.f);
	}

	void TTerrain::Recover()
	{
		if (!m_bNormalized)
			return;
		m_bNormalized = false;
		if (m_pHeights == nullptr)
			return;
		const size_t count = static_cast<size_t>(m_nGridSize) * static_cast<size_t>(m_nRowCount);
		for (size_t i = 0; i < count; ++i)
			m_pHeights[i] = (m_fYScale != 0.f ? m_pHeights[i] * m_fYScale : m_pHeights[i]) + m_fMinHeight;
	}

	void TTerrain::SetMinHeight(float m)
	{
		// The negated test also turns away NaN.
		if (!(m > m_fMinHeight) || m_pHeights == nullptr)
			return;
		const size_t count = static_cast<size_t>(m_nGridSize) * static_cast<size_t>(m_nRowCount);
		for (size_t i = 0; i < count; ++i)
		{
			if (m_pHeights[i] < m)
				m_pHeights[i] = m;
		}
	}

	bool IsPowerOf2(double x)
	{
		for (int p = 0; p <= 1023; ++p)
		{
			// ldexp gives exact powers, so plain equality is enough; 0, negatives, fractions and
			// NaN match none.
			if (x == std::ldexp(1.0, p))
				return true;
		}
		return false;
	}

	bool IsPowerOf2Plus1(double x)
	{
		return IsPowerOf2(x - 1.0);
	}
}
