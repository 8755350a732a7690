#pragma once
#include "math/Plane.h"
#include "math/Vector3.h"

#include <cstdint>

namespace KelmTerrain
{
	class Terrain;

	/** A vertex of the tile's triangle list without normals (28 bytes, format 0x202). */
	struct terrain_vertex
	{
		float x, y, z;
		float u0, v0;
		float u1, v1;
	};

	/** A vertex of the tile's triangle list with normals (40 bytes, format 0x212). */
	struct terrain_vertex_normal
	{
		float x, y, z;
		float nx, ny, nz;
		float u0, v0;
		float u1, v1;
	};

	/** A triangle strip of up to six tile vertices that a quadtree block writes; the vertex
	* buffer expands it into plain triangles, each keeping the winding of the first. */
	class TriangleStrip
	{
	public:
		TriangleStrip() = default;
		TriangleStrip(const TriangleStrip& other) { *this = other; }
		TriangleStrip& operator=(const TriangleStrip& other);

		/** writes count - 2 triangles at out[start...]; returns count - 2 */
		int BuildTriangles(const Terrain* tile, terrain_vertex* out, int start) const;
		int BuildTriangles(const Terrain* tile, terrain_vertex_normal* out, int start) const;
		void Render(Terrain*) {}

		int32_t vertices[6] = { 0, 0, 0, 0, 0, 0 };
		uint8_t count = 0;
		float cellX = 0.f;
		float cellY = 0.f;
		int32_t textureGroup = -1;
		bool enabled = false;
	};

	/** A triangle fan around a block's centre vertex that crack repair writes; up to ten
	* tile vertices, the first the centre. */
	class TriangleFan
	{
	public:
		int GetTriangleNum() const { return count - 2; }
		int BuildTriangles(const Terrain* tile, terrain_vertex* out, int start) const;
		int BuildTriangles(const Terrain* tile, terrain_vertex_normal* out, int start) const;
		void Render(Terrain*) {}

		int32_t vertices[10];
		uint8_t count;
		float cellX;
		float cellY;
		int32_t textureGroup;
	};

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
		TerrainVertex() = default;
		TerrainVertex(int i, float vx, float vy, float vz) : index(i), x(vx), y(vy), z(vz) {}
		int32_t index;
		float x, y, z;
	};
}
