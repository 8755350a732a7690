/*
 * Converts between world positions and 16-bit block indices, and holds the side, light and column
 * height arithmetic that goes with them. A position loses the vertical offset (y only), is scaled
 * by the reciprocal block size and truncated; the way back multiplies and adds the offset again.
 * Both directions read one process-wide offset, so a stored row index maps to another world y once
 * that offset changes.
 */
#include "blockworld/core/BlockCommon.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "math/DVector3.h"
#include "math/NumberCast.h"

namespace KelmEngine
{
	namespace
	{
		std::atomic<float> g_blockVerticalOffset{ 0.f };

		// Opposite sides sit at 2k and 2k + 1, which IsOppositeSide relies on. BlockFacing numbers
		// its sides differently, so never mix the two.
		const Int32x3 g_blockSideOffsets[7] = {
			{ 1, 0, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, { 0, 0, -1 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 0 },
		};

		int16_t WrapInt16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
		// The quotient is formed in int, so -32768 / -1 gives 32768 and wraps back to -32768.
		int16_t DivideInt16(int16_t a, int16_t b) { return b == 0 ? a : WrapInt16(a / b); }
		int16_t ModInt16(int16_t a, int16_t b) { return b == 0 ? a : WrapInt16(a % b); }

		uint16_t WorldToBlockIndex(float v)
		{
			// The negated test sends NaN to 0 as well, along with zero and negative positions.
			if (!(v > 0.f))
				return 0;
			const double scaled = static_cast<double>(v) * BlockConfig::g_dBlockSizeInverse;
			// keep the low 16 bits of the truncated value; beyond 2^32 it lies far outside the world anyway
			return static_cast<uint16_t>(KelmEngine::SaturatingCast<uint64_t>(std::min(scaled, 4294967295.0)) & 0xFFFF);
		}
	}

	const int BlockDirection::s_oppositeDirection[7] = { 1, 0, 3, 2, 5, 4, 6 };

	int32_t Uint16x3::AbsDistanceTo(const Uint16x3& o) const
	{
		return std::abs(static_cast<int32_t>(x) - o.x) + std::abs(static_cast<int32_t>(y) - o.y) + std::abs(static_cast<int32_t>(z) - o.z);
	}

	Int16x3& Int16x3::Add(const Int16x3& o) { Add(o, *this); return *this; }
	Int16x3& Int16x3::Add(int16_t v) { return Add(Int16x3(v, v, v)); }
	// The whole result is built before out is assigned, so out may be this object, as the in-place
	// overloads require.
	void Int16x3::Add(const Int16x3& o, Int16x3& out) const { out = Int16x3(WrapInt16(x + o.x), WrapInt16(y + o.y), WrapInt16(z + o.z)); }
	Int16x3& Int16x3::Subtract(const Int16x3& o) { Subtract(o, *this); return *this; }
	Int16x3& Int16x3::Subtract(int16_t v) { return Subtract(Int16x3(v, v, v)); }
	void Int16x3::Subtract(const Int16x3& o, Int16x3& out) const { out = Int16x3(WrapInt16(x - o.x), WrapInt16(y - o.y), WrapInt16(z - o.z)); }
	Int16x3& Int16x3::Divide(const Int16x3& o) { DivideTo(o, *this); return *this; }
	Int16x3& Int16x3::Divide(int16_t v) { return Divide(Int16x3(v, v, v)); }
	void Int16x3::DivideTo(const Int16x3& o, Int16x3& out) const { out = Int16x3(DivideInt16(x, o.x), DivideInt16(y, o.y), DivideInt16(z, o.z)); }
	void Int16x3::DivideTo(int16_t v, Int16x3& out) const { DivideTo(Int16x3(v, v, v), out); }
	Int16x3& Int16x3::Mod(int16_t n) { Mod(n, *this); return *this; }
	void Int16x3::Mod(int16_t n, Int16x3& out) const { out = Int16x3(ModInt16(x, n), ModInt16(y, n), ModInt16(z, n)); }
	Int16x3& Int16x3::Abs()
	{
		// 32768 does not fit 16 bits, so -32768 stays negative here.
		x = WrapInt16(std::abs(static_cast<int>(x)));
		y = WrapInt16(std::abs(static_cast<int>(y)));
		z = WrapInt16(std::abs(static_cast<int>(z)));
		return *this;
	}

	int32_t ChunkLocation::DistanceToSquared(const ChunkLocation& o) const
	{
		const int32_t dx = static_cast<int32_t>(m_chunkX) - o.m_chunkX;
		const int32_t dz = static_cast<int32_t>(m_chunkZ) - o.m_chunkZ;
		// computed unsigned: 65535^2 * 2 does not fit a signed 32-bit value
		return static_cast<int32_t>(static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dz * dz));
	}

	void LightData::SetBrightness(uint8_t value, bool isSun)
	{
		// Only the low four bits of value count and the other nibble survives: torch 7 on 0x35
		// gives 0x37, while 16 stores 0.
		if (isSun)
			m_value = static_cast<uint8_t>((m_value & 0x0F) | ((value & 0xF) << 4));
		else
			m_value = static_cast<uint8_t>((m_value & 0xF0) | (value & 0xF));
	}

	uint8_t LightData::GetMaxBrightness(float sunIntensity) const
	{
		const uint8_t sun = static_cast<uint8_t>(static_cast<float>(GetBrightness(true)) * sunIntensity);
		return std::max(GetBrightness(false), sun);
	}

	void ChunkMaxHeight::SetHeight(int16_t row, bool isTransparent)
	{
		if (!isTransparent)
		{
			m_maxSolidHeight = row;
			m_maxHeight = row;
		}
		else
		{
			m_maxHeight = row;
			// A lowered top pulls the solid height down with it, so solid never exceeds overall:
			// 10 solid and 12 overall become 8 and 8 for a transparent row 8.
			if (m_maxSolidHeight > row)
				m_maxSolidHeight = row;
		}
	}

	Int32x3 BlockDirection::GetOffsetBySide(int side)
	{
		return (side >= 0 && side < 6) ? g_blockSideOffsets[side] : Int32x3();
	}

	int BlockDirection::GetOpSide(int side)
	{
		return (side >= 0 && side <= 6) ? s_oppositeDirection[side] : 6;
	}

	int BlockDirection::GetBlockSide(int value)
	{
		return (value >= 0 && value < 6) ? s_oppositeDirection[value] : 6;
	}

	int BlockDirection::GetBlockSideAndLevelData(int value, int* level)
	{
		// For value 0x203 the level is 2 and the low four bits, 3, give side 2; bits 4..7 are
		// ignored.
		if (level)
			*level = value >> 8;
		return GetBlockSide(value & 15);
	}

	float BlockCommon::GetVerticalOffset() { return g_blockVerticalOffset.load(std::memory_order_relaxed); }
	void BlockCommon::SetVerticalOffset(float offset) { g_blockVerticalOffset.store(offset, std::memory_order_relaxed); }

	void BlockCommon::ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz)
	{
		bx = WorldToBlockIndex(x);
		by = WorldToBlockIndex(y - GetVerticalOffset());
		bz = WorldToBlockIndex(z);
	}

	void BlockCommon::ConvertCornersToBlockBox(const Vector3* corners, const Vector3& origin, Uint16x3& bmin, Uint16x3& bmax)
	{
		Vector3 lo = corners[0], hi = corners[0];
		for (int i = 1; i < 8; ++i)
		{
			lo = Vector3(std::min(lo.x, corners[i].x), std::min(lo.y, corners[i].y), std::min(lo.z, corners[i].z));
			hi = Vector3(std::max(hi.x, corners[i].x), std::max(hi.y, corners[i].y), std::max(hi.z, corners[i].z));
		}
		// The origin has to go in before the conversion, because negative render coordinates would
		// all collapse to index 0.
		lo += origin;
		hi += origin;
		ConvertToBlockIndex(lo.x, lo.y, lo.z, bmin.x, bmin.y, bmin.z);
		ConvertToBlockIndex(hi.x, hi.y, hi.z, bmax.x, bmax.y, bmax.z);
	}

	Vector3 BlockCommon::ConvertToRealPosition(uint16_t bx, uint16_t by, uint16_t bz, int side)
	{
		double fx = bx, fy = by, fz = bz;
		// Side -1 gives the block's centre, 0..5 the centre of that face, and other values its
		// lowest corner. For bx = 2, side 0 puts x at 3.0 block lengths and side 1 at 2.0, with y
		// and z half a block in.
		if (side == -1)
		{
			fx += 0.5; fy += 0.5; fz += 0.5;
		}
		else if (side >= 0 && side < 6)
		{
			const Int32x3 ofs = g_blockSideOffsets[side];
			fx += ofs.x == 0 ? 0.5 : (ofs.x > 0 ? 1.0 : 0.0);
			fy += ofs.y == 0 ? 0.5 : (ofs.y > 0 ? 1.0 : 0.0);
			fz += ofs.z == 0 ? 0.5 : (ofs.z > 0 ? 1.0 : 0.0);
		}
		return Vector3(static_cast<float>(fx * BlockConfig::g_dBlockSize),
			static_cast<float>(fy * BlockConfig::g_dBlockSize) + GetVerticalOffset(),
			static_cast<float>(fz * BlockConfig::g_dBlockSize));
	}

	float BlockCommon::ConvertToRealY(uint16_t by)
	{
		return static_cast<float>(by * BlockConfig::g_dBlockSize) + GetVerticalOffset();
	}

	Vector3 BlockCommon::GetBlockCenter(float x, float y, float z)
	{
		uint16_t bx, by, bz;
		ConvertToBlockIndex(x, y, z, bx, by, bz);
		return ConvertToRealPosition(bx, by, bz, -1);
	}

	void BlockCommon::GetBlockPosBySide(int32_t& x, int32_t& y, int32_t& z, int side)
	{
		const Int32x3 ofs = BlockDirection::GetOffsetBySide(side);
		// In signed 32 bits a step off index 0 becomes -1 instead of wrapping to 65535, so check
		// the range before narrowing.
		x += ofs.x;
		y += ofs.y;
		z += ofs.z;
	}

	Vector3 BlockCommon::GetNormalBySide(int side)
	{
		const Int32x3 ofs = BlockDirection::GetOffsetBySide(side);
		return Vector3(static_cast<float>(ofs.x), static_cast<float>(ofs.y), static_cast<float>(ofs.z));
	}

	bool BlockCommon::IsOppositeSide(int a, int b)
	{
		if (a == b)
			return false;
		// Sides 2 and 3 pass; 1 and 2 are neighbours in number too, but the lower one is odd, so
		// they fail.
		const int lo = std::min(a, b);
		const int hi = std::max(a, b);
		return lo % 2 == 0 && hi == lo + 1;
	}

	bool BlockCommon::IsCornerSide(int a, int b)
	{
		return a != b && !IsOppositeSide(a, b);
	}

	void BlockCommon::ConstrainPos(Vector3& pos, const Vector3& minPos, const Vector3& maxPos)
	{
		for (int i = 0; i < 3; ++i)
			pos[i] = std::min(std::max(pos[i], minPos[i]), maxPos[i]);
	}

	void BlockCommon::ConstrainPos(DVector3& pos, const Vector3& minPos, const Vector3& maxPos)
	{
		// The limits are widened rather than pos narrowed, so a position already inside keeps its
		// double precision.
		pos.x = std::min(std::max(pos.x, static_cast<double>(minPos.x)), static_cast<double>(maxPos.x));
		pos.y = std::min(std::max(pos.y, static_cast<double>(minPos.y)), static_cast<double>(maxPos.y));
		pos.z = std::min(std::max(pos.z, static_cast<double>(minPos.z)), static_cast<double>(maxPos.z));
	}

	void BlockCommon::ConstrainPosOuter(Vector3& pos, const Vector3& minPos, const Vector3& maxPos, float margin)
	{
		// Every axis is checked before one is moved, so a point outside on a single axis stays
		// untouched.
		for (int i = 0; i < 3; ++i)
		{
			if (pos[i] < minPos[i] || pos[i] > maxPos[i])
				return;
		}
		for (int i = 0; i < 3; ++i)
		{
			// The minimum is tested first and wins when both limits are within the margin. With
			// limits 0 and 10 and margin 1, 0.5 becomes 0, 9.5 becomes 10 and 5 stays.
			if (margin >= pos[i] - minPos[i])
				pos[i] = minPos[i];
			else if (margin >= maxPos[i] - pos[i])
				pos[i] = maxPos[i];
		}
	}
}
