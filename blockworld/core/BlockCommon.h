#pragma once
#include <cstdint>
#include <map>

#include "math/Vector3.h"

namespace KelmEngine
{
	class DVector3;
	class BlockTemplate;
	class CBlockWorld;

	/** Constants of the block world: a region is 512 x 256 x 512 blocks, a chunk 16^3. */
	class BlockConfig
	{
	public:
		static const uint16_t g_regionBlockDimX = 512;
		static const uint16_t g_regionBlockDimY = 256;
		static const uint16_t g_regionBlockDimZ = 512;
		static const uint16_t g_chunkBlockDim = 16;
		static const uint16_t g_chunkBlockCount = 4096;
		static const uint16_t g_regionChunkDimX = 32;
		static const uint16_t g_regionChunkDimY = 16;
		static const uint16_t g_regionChunkDimZ = 32;
		static const uint32_t g_regionChunkCount = 16384;
		static const uint32_t g_maxFaceCountPerBatch = 9000;
		static const uint8_t g_sunLightValue = 15;
		static const uint8_t g_maxLightValue = 15;
		/** 1 / 0.96 rounded to float */
		static constexpr float g_blockSize = 1.0416666269302368f;
		static constexpr float g_half_blockSize = g_blockSize * 0.5f;
		/** the float block size, widened: every conversion to world units uses it */
		static constexpr double g_dBlockSize = static_cast<double>(g_blockSize);
		/** exact double reciprocal of the float block size (not 0.96) */
		static constexpr double g_dBlockSizeInverse = 1.0 / g_dBlockSize;
		static constexpr float g_regionSize = g_blockSize * 512.f;
		static constexpr float g_chunkSize = g_blockSize * 16.f;
	};

	struct Uint16x3
	{
		uint16_t x = 0, y = 0, z = 0;
		Uint16x3() = default;
		constexpr Uint16x3(uint16_t x_, uint16_t y_, uint16_t z_) : x(x_), y(y_), z(z_) {}
		bool operator==(const Uint16x3& o) const { return x == o.x && y == o.y && z == o.z; }
		/** Manhattan distance */
		int32_t AbsDistanceTo(const Uint16x3& o) const;
	};

	/** Signed 16-bit triple for chunk positions and offsets; arithmetic wraps to 16 bits,
	* division truncates and the remainder has the dividend's sign. */
	struct Int16x3
	{
		int16_t x = 0, y = 0, z = 0;
		Int16x3() = default;
		constexpr Int16x3(int16_t x_, int16_t y_, int16_t z_) : x(x_), y(y_), z(z_) {}
		bool operator==(const Int16x3& o) const { return x == o.x && y == o.y && z == o.z; }
		void SetValue(int16_t v) { x = y = z = v; }
		Int16x3& Add(const Int16x3& o);
		Int16x3& Add(int16_t v);
		void Add(const Int16x3& o, Int16x3& out) const;
		Int16x3& Subtract(const Int16x3& o);
		Int16x3& Subtract(int16_t v);
		void Subtract(const Int16x3& o, Int16x3& out) const;
		/** divisors of 0 leave the component unchanged */
		Int16x3& Divide(const Int16x3& o);
		Int16x3& Divide(int16_t v);
		void DivideTo(const Int16x3& o, Int16x3& out) const;
		void DivideTo(int16_t v, Int16x3& out) const;
		Int16x3& Mod(int16_t n);
		void Mod(int16_t n, Int16x3& out) const;
		Int16x3& Abs();
	};

	struct Int32x3
	{
		int32_t x = 0, y = 0, z = 0;
		Int32x3() = default;
		constexpr Int32x3(int32_t x_, int32_t y_, int32_t z_) : x(x_), y(y_), z(z_) {}
		bool operator==(const Int32x3& o) const { return x == o.x && y == o.y && z == o.z; }
	};

	/** A chunk column: chunk x and z; packed as x << 16 | z. */
	struct ChunkLocation
	{
		uint16_t m_chunkX = 0;
		uint16_t m_chunkZ = 0;
		ChunkLocation() = default;
		ChunkLocation(uint16_t chunkX, uint16_t chunkZ) : m_chunkX(chunkX), m_chunkZ(chunkZ) {}
		explicit ChunkLocation(uint32_t packed) : m_chunkX(static_cast<uint16_t>(packed >> 16)), m_chunkZ(static_cast<uint16_t>(packed & 0xFFFF)) {}
		uint32_t GetPackedChunkPos() const { return (static_cast<uint32_t>(m_chunkX) << 16) | m_chunkZ; }
		static uint32_t FromChunkToPackedChunk(uint16_t x, uint16_t z) { return static_cast<uint32_t>(x) * 65536u + z; }
		int32_t GetCenterWorldX() const { return m_chunkX * 16 + 8; }
		int32_t GetCenterWorldZ() const { return m_chunkZ * 16 + 8; }
		bool operator==(const ChunkLocation& o) const { return m_chunkX == o.m_chunkX && m_chunkZ == o.m_chunkZ; }
		int32_t DistanceToSquared(const ChunkLocation& o) const;
	};

	/** The record a chunk keeps for its non-empty positions, shared by all positions that
	* hold the same template and data. The template is not owned. */
	struct Block
	{
		BlockTemplate* m_pTemplate = nullptr;
		/** data bits (orientation, colour ...); on a free record: the next free record */
		uint16_t m_blockData = 0;
		/** positions that name this record; 0 on a free record */
		int16_t m_instanceCount = 0;

		BlockTemplate* GetTemplate() const { return m_pTemplate; }
		uint32_t GetUserData() const { return m_blockData; }
	};

	/** The six face neighbours in the order light spreads to them: down, up, -z, +z, -x, +x. */
	struct BlockFacing
	{
		static constexpr int32_t offsetsXForSide[6] = { 0, 0, 0, 0, -1, 1 };
		static constexpr int32_t offsetsYForSide[6] = { -1, 1, 0, 0, 0, 0 };
		static constexpr int32_t offsetsZForSide[6] = { 0, 0, -1, 1, 0, 0 };
		/** the side facing back, in the same numbering */
		static constexpr int32_t oppositeSide[6] = { 1, 0, 3, 2, 5, 4 };
	};

	/** One light byte: sun light in bits 4..7, torch light in bits 0..3. */
	struct LightData
	{
		uint8_t m_value = 0;
		uint8_t GetBrightness(bool isSun) const { return isSun ? static_cast<uint8_t>(m_value >> 4) : static_cast<uint8_t>(m_value & 0xF); }
		void SetBrightness(uint8_t value, bool isSun);
		void LoadBrightness(uint8_t sun, uint8_t torch) { m_value = static_cast<uint8_t>(sun * 16 + torch); }
		/** max(torch, trunc(sun * sunIntensity)) */
		uint8_t GetMaxBrightness(float sunIntensity) const;
	};

	/** Highest solid row and highest row of any kind of one block column. */
	struct ChunkMaxHeight
	{
		int16_t m_maxSolidHeight = 0;
		int16_t m_maxHeight = 0;
		ChunkMaxHeight() = default;
		ChunkMaxHeight(int16_t maxSolid, int16_t maxHeight) : m_maxSolidHeight(maxSolid), m_maxHeight(maxHeight) {}
		void ClearHeight() { m_maxSolidHeight = 0; m_maxHeight = 0; }
		int16_t GetMaxHeight() const { return m_maxHeight; }
		int16_t GetMaxSolidHeight() const { return m_maxSolidHeight; }
		/** inline: region loads raise a column once per block read */
		void AddBlockHeight(int16_t row, bool isTransparent)
		{
			if (!isTransparent)
			{
				if (row > m_maxSolidHeight)
				{
					m_maxSolidHeight = row;
					if (m_maxHeight < row)
						m_maxHeight = row;
				}
			}
			else if (m_maxHeight < row)
				m_maxHeight = row;
		}
		void SetHeight(int16_t row, bool isTransparent);
	};

	/** One selection group: selected blocks by sparse index with the mask of their open
	* sides, and how the renderer highlights them. */
	class CBlockSelectGroup
	{
	public:
		std::map<int64_t, uint16_t>& GetBlocks() { return m_blocks; }
		const std::map<int64_t, uint16_t>& GetBlocks() const { return m_blocks; }

		std::map<int64_t, uint16_t> m_blocks;
		float m_fScaling = 1.0f;
		bool m_bFlashing = false;
		float m_color[4] = { 0.f, 0.f, 0.f, 0.f };
		bool m_bTwoSided = false;
		bool m_bWireFrame = false;
	};

	/** Sides 0..5 (+x, -x, +z, -z, +y, -y), 6 for none. */
	class BlockDirection
	{
	public:
		enum Side { left = 0, right = 1, front = 2, back = 3, top = 4, bottom = 5, none = 6 };
		static const int s_oppositeDirection[7];

		static Int32x3 GetOffsetBySide(int side);
		static int GetOpSide(int side);
		/** a direction kept in block data (0..5) to the side facing the other way; else 6 */
		static int GetBlockSide(int value);
		static int GetBlockSideAndLevelData(int value, int* level = nullptr);
	};

	/** Conversions between world positions and block indices, and the neighbour tables. */
	class BlockCommon
	{
	public:
		static constexpr Int16x3 NeighborOfsTable[27] = {
			{ 0, 0, 0 },
			{ 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 },
			{ 1, 1, 0 }, { 1, -1, 0 }, { 1, 0, 1 }, { 1, 0, -1 }, { -1, 1, 0 }, { -1, -1, 0 },
			{ -1, 0, 1 }, { -1, 0, -1 }, { 0, 1, 1 }, { 0, 1, -1 }, { 0, -1, 1 }, { 0, -1, -1 },
			{ 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, 1 }, { 1, -1, -1 },
			{ -1, 1, 1 }, { -1, 1, -1 }, { -1, -1, 1 }, { -1, -1, -1 },
		};

		static constexpr int RBP_SixNeighbors[6] = { 3, 6, 4, 2, 1, 5 };

		static constexpr int NeighborLightOrder[24][4] = {
			{ 3, 11, 16, 24 }, { 3, 11, 15, 23 }, { 3, 7, 15, 19 }, { 3, 7, 16, 20 },
			{ 6, 14, 18, 26 }, { 6, 14, 16, 24 }, { 6, 10, 16, 20 }, { 6, 10, 18, 22 },
			{ 4, 17, 12, 25 }, { 4, 18, 12, 26 }, { 4, 18, 8, 22 }, { 4, 17, 8, 21 },
			{ 2, 13, 12, 25 }, { 2, 13, 11, 23 }, { 2, 14, 11, 24 }, { 2, 14, 12, 26 },
			{ 1, 10, 8, 22 }, { 1, 10, 7, 20 }, { 1, 9, 7, 19 }, { 1, 9, 8, 21 },
			{ 5, 17, 9, 21 }, { 5, 15, 9, 19 }, { 5, 15, 13, 23 }, { 5, 17, 13, 25 },
		};

		/** World y of block row 0, process-wide. */
		static float GetVerticalOffset();
		static void SetVerticalOffset(float offset);

		static void ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz);
		/** The block indices of the corners of the box around eight points (a view frustum's
		* corners, in render coordinates) moved by the render origin. */
		static void ConvertCornersToBlockBox(const Vector3* corners, const Vector3& origin, Uint16x3& bmin, Uint16x3& bmax);
		static Vector3 ConvertToRealPosition(uint16_t bx, uint16_t by, uint16_t bz, int side = -1);
		static float ConvertToRealY(uint16_t by);
		static Vector3 GetBlockCenter(float x, float y, float z);
		static void GetBlockPosBySide(int32_t& x, int32_t& y, int32_t& z, int side);
		static Vector3 GetNormalBySide(int side);
		static bool IsOppositeSide(int a, int b);
		static bool IsCornerSide(int a, int b);
		static void ConstrainPos(Vector3& pos, const Vector3& minPos, const Vector3& maxPos);
		static void ConstrainPos(DVector3& pos, const Vector3& minPos, const Vector3& maxPos);
		static void ConstrainPosOuter(Vector3& pos, const Vector3& minPos, const Vector3& maxPos, float margin);

		/** key x << 32 | y << 16 | z of block indices */
		static int64_t GetSparseBlockIndex(uint16_t x, uint16_t y, uint16_t z)
		{
			return (static_cast<int64_t>(x) << 32) | (static_cast<int64_t>(y) << 16) | static_cast<int64_t>(z);
		}
		static void FromBlockSparseIndex(int64_t key, uint16_t& x, uint16_t& y, uint16_t& z)
		{
			x = static_cast<uint16_t>((key >> 32) & 0xFFFF);
			y = static_cast<uint16_t>((key >> 16) & 0xFFFF);
			z = static_cast<uint16_t>(key & 0xFFFF);
		}
	};
}
