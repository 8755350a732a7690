#pragma once
#include <cstdint>

namespace KelmTerrain
{
	/** Which edges of a 16-cell chunk are drawn at twice the step to meet a coarser neighbour. */
	enum GeoMipmapChunkType : int
	{
		ChunkNoStitch = 0,
		ChunkStitchAll = 1,
		ChunkStitchYMinXMin = 2,
		ChunkStitchXMin = 3,
		ChunkStitchXMinYMax = 4,
		ChunkStitchYMax = 5,
		ChunkStitchYMaxXMax = 6,
		ChunkStitchXMax = 7,
		ChunkStitchXMaxYMin = 8,
		ChunkStitchYMin = 9,
	};

	/** One pattern of the table: its first index and its index count (three per triangle). */
	struct GeoMipmapChunkIndexInfo
	{
		int32_t start = 0;
		int32_t count = 0;
	};

	/** The shared 16-bit index tables of geo-mipmap chunks (17 x 17 vertices, vertex 17 x row +
	* column): for every level ten patterns, one per chunk type. Within a pattern the coarse
	* edges come first, in the fixed order row 0, column 0, row 16, column 16, each from its
	* low end; then the inner quads row by row. Every triangle winds like (A, D, C) of a quad. */
	class GeoMipmapIndicesGroup
	{
	public:
		GeoMipmapIndicesGroup() = default;
		~GeoMipmapIndicesGroup();
		GeoMipmapIndicesGroup(const GeoMipmapIndicesGroup&) = delete;
		GeoMipmapIndicesGroup& operator=(const GeoMipmapIndicesGroup&) = delete;

		/** frees any previous tables and builds levels of step multiplier x 2^level; true */
		bool CreateIndex(int first, int second, int multiplier, int levels);
		int GetLevelIndexCount(int level) const;
		static int GetChunkIndexCount(int step, GeoMipmapChunkType type);
		/** writes the ten patterns of a level from offset; the offset after them */
		int FillLevelIndex(int offset, int level);
		/** null for a type above 9 or a level outside the table */
		GeoMipmapChunkIndexInfo* GetChunkIndexInfo(int level, GeoMipmapChunkType type);
		void ReleaseInternalIndices();
		const uint16_t* GetIndices() const { return m_indices; }
		int GetIndexCount() const { return m_indexCount; }
		int GetLevelCount() const { return m_levelCount; }

	private:
		void Release();

		int32_t m_stepMultiplier = 1;
		int32_t m_levelCount = 0;
		int32_t m_secondArgument = 0;
		int32_t m_firstArgument = 0;
		int32_t m_indexCount = 0;
		uint16_t* m_indices = nullptr;
		GeoMipmapChunkIndexInfo** m_levels = nullptr;
	};
}
