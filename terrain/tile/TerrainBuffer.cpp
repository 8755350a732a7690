/*
 * Turns a tile's geometry into vertices in one device buffer, in either of two arrangements.
 * RebuildBuffer makes a triangle list from the strips and fans in two passes: it counts triangles
 * per texture group, turns the counts into start offsets, then lets Fill write each primitive at
 * its group's cursor. BuildGeoMipmapBuffer instead writes the vertex grid chunk by chunk through
 * FillChunks, in the order GetChunkVertexOffset assumes. Both share m_vertexBuffer, so each checks
 * that the buffer is large enough before locking it. A terrain must be set before either can
 * produce anything.
 */
#include "terrain/tile/TerrainBuffer.h"

#include "app/TerrainSettings.h"
#include "terrain/tile/Terrain.h"
#include "terrain/tile/Triangle.h"

namespace KelmTerrain
{
	TerrainBuffer::~TerrainBuffer()
	{
		m_capacity = 0;
		m_vertexBuffer.ReleaseBuffer();
	}

	void TerrainBuffer::DeleteDeviceObjects()
	{
		// With capacity at 0, the next RebuildBuffer that has triangles must create a buffer
		// instead of locking the released one.
		m_capacity = 0;
		m_vertexBuffer.ReleaseBuffer();
	}

	void TerrainBuffer::RendererRecreated() { m_vertexBuffer.RendererRecreated(); }

	int TerrainBuffer::GetChunkVertexOffset(int x, int y) const
	{
		if (m_terrain == nullptr)
			return 0;
		const int w = m_terrain->GetWidthVertices();
		const int b = m_terrain->GetMaximumVisibleBlockSize();
		if (m_terrain->IsGeoMipmap())
		{
			const int n = b > 0 ? (w - 1) / b : 0;
			// Chunks lie row by row, each (b + 1)^2 vertices long. With w = 257 and b = 32, n is 8
			// and chunk (1, 2) starts at 1089 * 17 = 18513.
			return (b + 1) * (b + 1) * (x + y * n);
		}
		// This is the grid index of column x * b in row y * b. With w = 257 and b = 32, cell (1,
		// 2) gives (1 + 514) * 32 = 16480, which is 64 * 257 + 32.
		return (x + y * w) * b;
	}

	namespace
	{
		/** the chunk layout's vertex: tile-local (x, elevation, y), texture set 0 made chunk-relative */
		void WriteChunkVertex(const Terrain& tile, int k, int chunkRow, int chunkColumn, terrain_vertex& out)
		{
			const float* v = tile.GetVertices() + 3 * k;
			const float* low = tile.GetLowResTexCoords() + 2 * k;
			const float* high = tile.GetHighResTexCoords() + 2 * k;
			out = terrain_vertex{ v[0], v[2], v[1], low[0] - static_cast<float>(chunkColumn), low[1] - static_cast<float>(chunkRow), high[0], high[1] };
		}

		void WriteChunkVertex(const Terrain& tile, int k, int chunkRow, int chunkColumn, terrain_vertex_normal& out)
		{
			terrain_vertex plain;
			WriteChunkVertex(tile, k, chunkRow, chunkColumn, plain);
			const std::vector<float>& normals = tile.GetNormals();
			// A vertex without a stored normal gets (0, 1, 0), straight up, because the second
			// component is elevation in this layout. Stored normals have their last two components
			// swapped to match.
			const bool known = normals.size() >= static_cast<size_t>(3 * k + 3);
			out = terrain_vertex_normal{ plain.x, plain.y, plain.z, known ? normals[3 * static_cast<size_t>(k)] : 0.f,
				known ? normals[3 * static_cast<size_t>(k) + 2] : 1.f, known ? normals[3 * static_cast<size_t>(k) + 1] : 0.f, plain.u0, plain.v0,
				plain.u1, plain.v1 };
		}
	}

	template <typename V>
	void TerrainBuffer::FillChunks(V* vertices) const
	{
		const int w = m_terrain->GetWidthVertices();
		const int b = m_terrain->GetMaximumVisibleBlockSize();
		// Divides by b, so the caller must have ruled out a block size below 1, as
		// BuildGeoMipmapBuffer does.
		const int n = (w - 1) / b;
		for (int i = 0; i < n; ++i)
			for (int j = 0; j < n; ++j)
				for (int k = 0; k <= b; ++k)
					for (int m = 0; m <= b; ++m)
						WriteChunkVertex(*m_terrain, (i * b + k) * w + j * b + m, i, j, *vertices++);
	}

	bool TerrainBuffer::BuildGeoMipmapBuffer()
	{
		if (m_terrain == nullptr || m_terrain->GetNumberOfVertices() <= 0 || m_terrain->GetMaximumVisibleBlockSize() < 1)
			return false;
		const int w = m_terrain->GetWidthVertices();
		const int b = m_terrain->GetMaximumVisibleBlockSize();
		const int n = (w - 1) / b;
		if (n <= 0)
			return false;
		const bool normals = Settings::GetInstance().UseNormals();
		const uint32_t vertexSize = normals ? sizeof(terrain_vertex_normal) : sizeof(terrain_vertex);
		void* data = nullptr;
		const uint32_t bytes = static_cast<uint32_t>(n * n * (b + 1) * (b + 1)) * vertexSize;
		// a buffer made smaller (for a triangle list) is made again rather than written past
		if (!m_vertexBuffer.IsValid() || m_vertexBuffer.GetBufferSize() < bytes)
		{
			// Capacity stays 0 even when creation succeeds, so a later RebuildBuffer makes its own
			// buffer with its own format and usage.
			m_capacity = 0;
			if (!m_vertexBuffer.CreateBuffer(bytes, 0, 0, 1) || !m_vertexBuffer.Lock(&data, 0, 0, 0))
				return false;
		}
		else if (!m_vertexBuffer.Lock(&data, 0, 0, LOCK_DISCARD))
			return false;
		if (data == nullptr)
			return false;
		if (normals)
		{
			m_terrain->GenerateTerrainNormal(false);
			FillChunks(static_cast<terrain_vertex_normal*>(data));
		}
		else
			FillChunks(static_cast<terrain_vertex*>(data));
		m_vertexBuffer.Unlock();
		return true;
	}

	template <typename V>
	void TerrainBuffer::Fill(V* vertices)
	{
		const std::vector<TriangleStrip>& strips = m_terrain->GetStrips();
		const std::vector<TriangleFan>& fans = m_terrain->GetFans();
		for (unsigned i = 0; i < m_terrain->GetStripCount(); ++i)
		{
			const TriangleStrip& s = strips[i];
			if (!s.enabled)
				continue;
			// The index needs no range check here because RebuildBuffer has already written a
			// valid group back into each enabled strip and each fan.
			TerrainTextureGroup& g = m_groups[static_cast<size_t>(s.textureGroup)];
			// The group's count serves as a write cursor: first + count is the next free triangle,
			// and three times that the next free vertex.
			g.count += s.BuildTriangles(m_terrain, vertices, 3 * (g.first + g.count));
		}
		for (unsigned i = 0; i < m_terrain->GetFanCount(); ++i)
		{
			const TriangleFan& f = fans[i];
			TerrainTextureGroup& g = m_groups[static_cast<size_t>(f.textureGroup)];
			g.count += f.BuildTriangles(m_terrain, vertices, 3 * (g.first + g.count));
		}
	}

	void TerrainBuffer::RebuildBuffer()
	{
		if (m_terrain == nullptr || (m_terrain->GetStripCount() == 0 && m_terrain->GetFanCount() == 0))
		{
			m_triangleCount = 0;
			return;
		}
		const size_t groupCount = static_cast<size_t>(m_terrain->GetNumberOfTextureGroups()) + 1;
		m_groups.assign(groupCount, TerrainTextureGroup());
		// a primitive whose group lies outside the table goes to the last group rather than past it
		auto groupOf = [&](int32_t group) -> TerrainTextureGroup& {
			return m_groups[group >= 0 && static_cast<size_t>(group) < groupCount ? static_cast<size_t>(group) : groupCount - 1];
		};
		std::vector<TriangleStrip>& strips = m_terrain->GetStrips();
		std::vector<TriangleFan>& fans = m_terrain->GetFans();
		for (unsigned i = 0; i < m_terrain->GetStripCount(); ++i)
		{
			TriangleStrip& s = strips[i];
			if (!s.enabled)
				continue;
			TerrainTextureGroup& g = groupOf(s.textureGroup);
			// The corrected group is stored in the strip so that Fill uses the same group as this
			// count. If the two differed, triangles would land in another group's range.
			s.textureGroup = static_cast<int32_t>(&g - m_groups.data());
			// A strip of n vertices holds n - 2 triangles, so a block's four corners give two.
			g.count += s.count - 2;
		}
		for (unsigned i = 0; i < m_terrain->GetFanCount(); ++i)
		{
			TriangleFan& f = fans[i];
			TerrainTextureGroup& g = groupOf(f.textureGroup);
			f.textureGroup = static_cast<int32_t>(&g - m_groups.data());
			g.count += f.GetTriangleNum();
		}
		int32_t total = 0;
		for (TerrainTextureGroup& g : m_groups)
		{
			// Counts of 4, 0 and 6 become starts of 0, 4 and 4 with a total of 10. The counts
			// return to 0 because Fill raises them again as it writes.
			g.first = total;
			total += g.count;
			g.count = 0;
		}
		m_triangleCount = total;
		if (total == 0)
			return;
		const bool normals = Settings::GetInstance().UseNormals();
		const uint32_t vertexSize = normals ? sizeof(terrain_vertex_normal) : sizeof(terrain_vertex);
		const uint32_t bytes = static_cast<uint32_t>(total) * 3u * vertexSize;
		void* data = nullptr;
		// Capacity is in bytes. A buffer that is already big enough is reused, so it grows with
		// the largest list and does not shrink here.
		if (m_capacity < static_cast<int32_t>(bytes) || !m_vertexBuffer.IsValid())
		{
			m_capacity = 0;
			m_vertexBuffer.ReleaseBuffer();
			if (!m_vertexBuffer.CreateBuffer(bytes, normals ? FVF_TERRAIN_NORMAL : FVF_TERRAIN, USAGE_DYNAMIC_WRITEONLY, 0))
			{
				m_triangleCount = 0;
				return;
			}
			m_capacity = static_cast<int32_t>(bytes);
			if (!m_vertexBuffer.Lock(&data, 0, 0, LOCK_DISCARD))
				data = nullptr;
		}
		else if (!m_vertexBuffer.Lock(&data, 0, bytes, LOCK_DISCARD))
			data = nullptr;
		if (data == nullptr)
		{
			// A count of 0 makes HasData false, so a list that was never written is not reported
			// as drawable.
			m_triangleCount = 0;
			return;
		}
		if (normals)
		{
			m_terrain->GenerateTerrainNormal(false);
			Fill(static_cast<terrain_vertex_normal*>(data));
		}
		else
			Fill(static_cast<terrain_vertex*>(data));
		m_vertexBuffer.Unlock();
	}
}
