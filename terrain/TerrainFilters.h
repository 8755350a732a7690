#pragma once

namespace KelmEngine
{
	class TTerrain;

	/** The terrain editing brushes as filters over one owned height field. Every filter works
	* in the field's normalised coordinates (x across its width, y across its height, both 0 to
	* 1), changes heights in place, and leaves the field unchanged for arguments out of range. */
	class CTerrainFilters
	{
	public:
		enum FlattenOperation : int
		{
			Fill = 0,
			Cut = 1,
			Level = 2,
		};
		enum MergeOperation : int
		{
			Add = 0,
			Subtract = 1,
			Multiply = 2,
			Divide = 3,
			Min = 4,
			Max = 5,
		};

		CTerrainFilters();
		~CTerrainFilters();
		CTerrainFilters(const CTerrainFilters&) = delete;
		CTerrainFilters& operator=(const CTerrainFilters&) = delete;

		TTerrain* GetTerrainData() const { return m_heightField; }

		void Flatten(FlattenOperation op, float elevation, float factor, float x, float y, float radius);
		/** a standard deviation of 0 or below changes nothing */
		void GaussianHill(float x, float y, float radius, float height, float standardDeviation, float smoothFactor);
		void RadialScale(float x, float y, float scale, float minDistance, float maxDistance, float smoothFactor, int frequency);
		void Roughen_Smooth(bool roughen, bool bigGrid, float factor);
		void Spherical(float offset);
		void Ramp(float x1, float y1, float height1, float x2, float y2, float height2, float radius, float borderPercentage, float factor);
		/** combines a and b, centred, into this filter's field; a divisor of zero keeps the sample */
		void Merge(TTerrain* a, TTerrain* b, float weightA, float weightB, MergeOperation op);
		void SetConstEdgeHeight(float height, int width);

		static float grid_neighbour_sum_size(TTerrain* field, int x, int y, int size);
		static float grid_neighbour_average_size(TTerrain* field, int x, int y, int size);

	private:
		TTerrain* m_heightField;
	};
}
