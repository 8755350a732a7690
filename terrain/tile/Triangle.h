#pragma once
#include "math/Plane.h"
#include "math/Vector3.h"

#include <cstdint>

namespace KelmTerrain
{
	/** Three points of a terrain triangle, in order, for ray and point tests on blocks. */
	class Triangle
	{
	public:
		void DefineFromPoints(const KelmEngine::Vector3& a, const KelmEngine::Vector3& b, const KelmEngine::Vector3& c)
		{
			m_points[0] = a;
			m_points[1] = b;
			m_points[2] = c;
		}
		KelmEngine::Vector3* GetVertex(int i) { return &m_points[i]; }
		/** through the third, second and first point: upward for the grid's triangles */
		KelmEngine::Plane ComputePlane() const { return KelmEngine::Plane(m_points[2], m_points[1], m_points[0]); }

	private:
		KelmEngine::Vector3 m_points[3];
	};

	/** A vertex of a tile in tile space, as the vertex window queries return it. */
	struct TerrainVertex
	{
		int32_t index;
		float x, y, z;
	};
}
