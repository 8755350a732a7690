#pragma once
#include "renderer/VertexBuffer.h"

#include <cstdint>
#include <vector>

namespace KelmTerrain
{
	class Terrain;

	/** One texture group of the tile's triangle list: its first triangle and triangle count. */
	struct TerrainTextureGroup
	{
		int32_t first = 0;
		int32_t count = 0;
	};

	/** The one vertex buffer of a terrain tile: after each tessellation the tile's strips and
	* fans become one triangle list sorted by texture group (one group per texture cell, then
	* the group of blocks beyond the fog), so that each cell draws with one call. Owned by its
	* tile; device work on the main thread. */
	class TerrainBuffer
	{
	public:
		/** format codes of the two vertex layouts */
		static constexpr uint32_t FVF_TERRAIN = 0x202;
		static constexpr uint32_t FVF_TERRAIN_NORMAL = 0x212;
		static constexpr uint32_t USAGE_DYNAMIC_WRITEONLY = 520;
		static constexpr uint32_t LOCK_DISCARD = 0x2000;

		TerrainBuffer() = default;
		~TerrainBuffer();
		TerrainBuffer(const TerrainBuffer&) = delete;
		TerrainBuffer& operator=(const TerrainBuffer&) = delete;

		void SetTerrain(Terrain* tile) { m_terrain = tile; }
		bool HasData() const { return m_vertexBuffer.IsValid() && m_triangleCount > 0; }
		/** rebuilds the triangle list from the tile's strips and fans of this pass */
		void RebuildBuffer();
		uint32_t GetVertexBufferDevicePtr() const { return m_vertexBuffer.GetDevicePointer(); }
		void DeleteDeviceObjects();
		/** the GL context went away: forget the buffer's name without deleting it */
		void RendererRecreated();
		/** the first vertex of texture cell (x, y) in the grid, or of chunk (x, y) in the chunk layout */
		int GetChunkVertexOffset(int x, int y) const;
		/** Fills the buffer chunk by chunk for the geo-mipmap arrangement: n x n chunks of
		* (B + 1)^2 tile-local vertices, each chunk with its own copy of its border; false when
		* the device buffer cannot be made or locked. */
		bool BuildGeoMipmapBuffer();
		int GetTriangleCount() const { return m_triangleCount; }
		int GetCapacity() const { return m_capacity; }
		const std::vector<TerrainTextureGroup>& GetGroups() const { return m_groups; }

	private:
		template <typename V>
		void Fill(V* vertices);
		template <typename V>
		void FillChunks(V* vertices) const;

		Terrain* m_terrain = nullptr;
		KelmEngine::KelmVertexBuffer m_vertexBuffer;
		int32_t m_capacity = 0;
		int32_t m_triangleCount = 0;
		std::vector<TerrainTextureGroup> m_groups;
	};
}
