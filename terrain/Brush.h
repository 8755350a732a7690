#pragma once
#include <cstdint>
#include <vector>

namespace KelmTerrain
{
	class Terrain;

	/** The round paint brush of terrain texture masks: a width x width shape of bytes
	* falling off linearly from full strength at (width / 2, width / 2) to 0. */
	class Brush
	{
	public:
		explicit Brush(int width = 1);

		/** widths below 2 count as 1; the shape is rebuilt when the width changes */
		void SetWidth(int w);
		int GetWidth() const { return m_nWidth; }
		/** rebuilds the shape for the current width */
		void BuildBuffer();
		const std::vector<uint8_t>& GetShape() const { return m_shape; }

		/** The width to paint a mask of maskWidth texels with: the wanted width cut to
		* 2 maskWidth - 1 before it becomes an integer, so any radius gives a bounded brush. */
		static int CutWidth(float wanted, int maskWidth);
		/** cuts the brush to CutWidth and rebuilds the shape at the cut width */
		void CutToMaskWidth(int maskWidth);

		/** paints layer index of the tile around a tile-space point */
		void Paint(Terrain* tile, int index, float x, float y);
		/** paints around mask texel (maskX, maskY) of cell (column, row), spilling into neighbours */
		void Paint(Terrain* tile, int index, int column, int row, int maskX, int maskY);
		/** the brush that every tile paints with */
		static Brush& GetSharedBrush();

		void SetIntensity(float f) { m_fIntensity = f; }
		float GetIntensity() const { return m_fIntensity; }
		void SetMaxIntensity(float f) { m_fMaxIntensity = f; }
		float GetMaxIntensity() const { return m_fMaxIntensity; }
		void SetErase(bool b) { m_bErase = b; }
		bool IsErase() const { return m_bErase; }

	private:
		int m_nWidth = 0;
		std::vector<uint8_t> m_shape;
		float m_fIntensity = 1.f;
		float m_fMaxIntensity = 1.f;
		bool m_bErase = false;
	};
}
