/*
 * Expands the strips and fans of a tile into plain triangle lists for the vertex buffer. The
 * BuildTriangles overloads hand over to two templates, which pick vertex numbers in order and let
 * WriteVertex fetch position, texture coordinates and, for the larger vertex type, the normal from
 * the tile. The start argument counts vertices while the result counts triangles, so a caller
 * moves on by three times the result.
 */
#include "terrain/tile/Triangle.h"

#include "terrain/tile/Terrain.h"

namespace KelmTerrain
{
	namespace
	{
		/** the output vertex of tile vertex k for a primitive of cell (cellX, cellY) */
		void WriteVertex(const Terrain* tile, int k, float cellX, float cellY, terrain_vertex& out)
		{
			const float* v = tile->GetVertices() + 3 * k;
			const KelmEngine::Vector3& t = tile->GetRenderTranslationScene();
			out.x = v[0] + t.x;
			out.y = v[2] + t.y;
			out.z = v[1] + t.z;
			const float* low = tile->GetLowResTexCoords() + 2 * k;
			const float* high = tile->GetHighResTexCoords() + 2 * k;
			// Makes the coordinate relative to the primitive's cell: 3.5 in cell 3 becomes 0.5.
			out.u0 = low[0] - cellX;
			out.v0 = low[1] - cellY;
			out.u1 = high[0];
			out.v1 = high[1];
		}

		void WriteVertex(const Terrain* tile, int k, float cellX, float cellY, terrain_vertex_normal& out)
		{
			terrain_vertex plain;
			WriteVertex(tile, k, cellX, cellY, plain);
			out.x = plain.x;
			out.y = plain.y;
			out.z = plain.z;
			const std::vector<float>& normals = tile->GetNormals();
			// Without a stored normal for this vertex, it points straight up in scene axes.
			if (normals.size() >= static_cast<size_t>(3 * k + 3))
			{
				out.nx = normals[3 * k];
				out.ny = normals[3 * k + 2];
				out.nz = normals[3 * k + 1];
			}
			else
			{
				out.nx = 0.f;
				out.ny = 1.f;
				out.nz = 0.f;
			}
			out.u0 = plain.u0;
			out.v0 = plain.v0;
			out.u1 = plain.u1;
			out.v1 = plain.v1;
		}

		template <typename V>
		int ExpandStrip(const TriangleStrip& s, const Terrain* tile, V* out, int start)
		{
			const int n = s.count - 2;
			V* p = out + start;
			for (int j = 0; j < n; ++j)
			{
				// Odd triangles swap their first two vertices to keep the winding: a, b, c, d
				// becomes (a, b, c) and (c, b, d).
				const bool odd = (j & 1) != 0;
				WriteVertex(tile, odd ? s.vertices[j + 1] : s.vertices[j], s.cellX, s.cellY, *p++);
				WriteVertex(tile, odd ? s.vertices[j] : s.vertices[j + 1], s.cellX, s.cellY, *p++);
				WriteVertex(tile, s.vertices[j + 2], s.cellX, s.cellY, *p++);
			}
			return n;
		}

		template <typename V>
		int ExpandFan(const TriangleFan& f, const Terrain* tile, V* out, int start)
		{
			// Ten vertices give eight triangles, from (0, 1, 2) to (0, 8, 9).
			const int n = f.count - 2;
			V* p = out + start;
			for (int j = 1; j <= n; ++j)
			{
				WriteVertex(tile, f.vertices[0], f.cellX, f.cellY, *p++);
				WriteVertex(tile, f.vertices[j], f.cellX, f.cellY, *p++);
				WriteVertex(tile, f.vertices[j + 1], f.cellX, f.cellY, *p++);
			}
			return n;
		}
	}

	TriangleStrip& TriangleStrip::operator=(const TriangleStrip& other)
	{
		// Copying a disabled strip passes on just the flag, so the target keeps its old vertices
		// and cell.
		if (other.enabled)
		{
			for (int i = 0; i < 6; ++i)
				vertices[i] = other.vertices[i];
			count = other.count;
			cellX = other.cellX;
			cellY = other.cellY;
			textureGroup = other.textureGroup;
		}
		enabled = other.enabled;
		return *this;
	}

	int TriangleStrip::BuildTriangles(const Terrain* tile, terrain_vertex* out, int start) const { return ExpandStrip(*this, tile, out, start); }
	int TriangleStrip::BuildTriangles(const Terrain* tile, terrain_vertex_normal* out, int start) const { return ExpandStrip(*this, tile, out, start); }
	int TriangleFan::BuildTriangles(const Terrain* tile, terrain_vertex* out, int start) const { return ExpandFan(*this, tile, out, start); }
	int TriangleFan::BuildTriangles(const Terrain* tile, terrain_vertex_normal* out, int start) const { return ExpandFan(*this, tile, out, start); }
}
