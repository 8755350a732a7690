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
		return (x + y * w) * b;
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
			TerrainTextureGroup& g = m_groups[static_cast<size_t>(s.textureGroup)];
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
			s.textureGroup = static_cast<int32_t>(&g - m_groups.data());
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
