#include "terrain/Brush.h"

#include <algorithm>
#include <cmath>

namespace KelmTerrain
{
	Brush::Brush(int width)
	{
		m_nWidth = width < 2 ? 1 : width;
		BuildBuffer();
	}

	void Brush::SetWidth(int w)
	{
		if (w < 2)
			w = 1;
		if (w == m_nWidth)
			return;
		m_nWidth = w;
		BuildBuffer();
	}

	void Brush::BuildBuffer()
	{
		const int w = m_nWidth;
		if (w < 2)
		{
			m_shape.assign(1, 255);
			return;
		}
		m_shape.assign(static_cast<size_t>(w) * static_cast<size_t>(w), 0);
		const float c = w * 0.5f;
		for (int j = 0; j < w; ++j)
		{
			for (int i = 0; i < w; ++i)
			{
				const float d = std::sqrt((c - i) * (c - i) + (c - j) * (c - j));
				float v = 1.f + d / (w * -0.5f);
				v = std::max(std::min(v, 1.f), 0.f);
				m_shape[static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(w)] = static_cast<uint8_t>(static_cast<int>(v * 255.f));
			}
		}
	}

	int Brush::CutWidth(float wanted, int maskWidth)
	{
		const float limit = static_cast<float>(2 * std::max(maskWidth, 1) - 1);
		// NaN and anything below one texel paint one texel
		if (!(wanted >= 1.f))
			return 1;
		return static_cast<int>(std::min(wanted, limit));
	}

	void Brush::CutToMaskWidth(int maskWidth)
	{
		SetWidth(CutWidth(static_cast<float>(m_nWidth), maskWidth));
	}
}
