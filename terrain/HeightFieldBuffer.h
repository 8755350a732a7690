#pragma once
#include <cstdint>

namespace KelmEngine
{
	/** A square height-field editing buffer: heights copied out of the terrain, changed by
	* the filters and written back. Owns its heights; point (x, y) is at x + y * grid size. */
	class TTerrain
	{
	public:
		TTerrain() = default;
		~TTerrain();
		TTerrain(const TTerrain&) = delete;
		TTerrain& operator=(const TTerrain&) = delete;

		/** gridSize x gridSize points all at height; false for a size below 1 */
		bool CreatePlane(int gridSize, float height, float vertexSpacing);
		/** reads a raw elevation file; false (and no heights) when it cannot be read */
		bool CreatePlane(const char* file, float vertexSpacing);
		void Cleanup();

		float GetVertexSpacing() const { return m_fVertexSpacing; }
		void SetVertexSpacing(float f) { m_fVertexSpacing = f; }
		int GetGridSize() const { return m_nGridSize; }
		float GetMinHeight() const { return m_fMinHeight; }
		float GetMaxHeight() const { return m_fMaxHeight; }
		float GetYScale() const { return m_fYScale; }
		bool IsNormalized() const { return m_bNormalized; }
		void SetNormalized(bool b) { m_bNormalized = b; }
		float* GetHeights() const { return m_pHeights; }

		/** the stored value; the caller keeps x and y inside the grid */
		void SetHeight(int x, int y, float h) { m_pHeights[x + y * m_nGridSize] = h; }
		float GetHeight(int x, int y) const { return m_pHeights[x + y * m_nGridSize]; }
		/** the stored value turned back into a real height when the buffer is normalised */
		float GetHeightFinal(int x, int y) const;

		/** maps every height into 0..1 (a flat buffer becomes zeros); nothing without heights */
		void Normalize();
		/** brings an outside height into the buffer's normalised space */
		void NormalizeHeight(float& h) const;
		/** undoes Normalize */
		void Recover();
		/** raises every height below m to m when m is above the stored minimum */
		void SetMinHeight(float m);

	private:
		float m_fMinHeight = 0.f;
		float m_fMaxHeight = 0.f;
		float m_fYScale = 0.f;
		bool m_bNormalized = false;
		int32_t m_nGridSize = 0;
		int32_t m_nRowCount = 0;
		float m_fVertexSpacing = 0.f;
		float* m_pHeights = nullptr;
	};

	/** x is 2^p for a whole p from 0 to 1023 */
	bool IsPowerOf2(double x);
	/** x is 2^p + 1 for such a p */
	bool IsPowerOf2Plus1(double x);
}
