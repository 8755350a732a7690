#include "blockworld/blocks/BlockModelProvider.h"

#include <cmath>

#include "blockworld/core/BlockTemplate.h"

namespace KelmEngine
{
	BlockModel* IBlockModelProvider::GetBlockModel(int index)
	{
		return &m_pBlockTemplate->GetOwnBlockModel(index);
	}

	BlockModel* IBlockModelProvider::GetBlockModel(CBlockWorld* world, uint16_t /*blockId*/, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors)
	{
		return GetBlockModel(GetModelIndex(world, m_pBlockTemplate->GetID(), x, y, z, data, neighbors));
	}

	int IBlockModelProvider::GetModelIndex(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, Block**)
	{
		return 0;
	}

	int CGrassModelProvider::GetModelIndex(CBlockWorld*, uint16_t blockId, uint16_t x, uint16_t y, uint16_t z, uint16_t, Block**)
	{
		const uint32_t s = static_cast<uint32_t>(blockId) + x + y + z;
		return static_cast<int>((s + (s >> 8) + (s >> 16)) & 15);
	}

	int CLinearModelProvider::GetModelIndex(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block**)
	{
		const int d = data & 0xFF;
		return d < m_nModelCount ? d : 0;
	}

	BlockModel* CLinearModelProvider::GetBlockModelByData(uint32_t data)
	{
		return &m_pBlockTemplate->GetBlockModel(static_cast<int>(data & 0xFF));
	}

	Vector3 CLinearModelProvider::vec3Rotate(const Vector3& v, const Vector3& angles)
	{
		Vector3 r = v;
		if (std::fabs(angles.x) > 0.01f)
		{
			const float c = std::cos(angles.x), s = std::sin(angles.x);
			r = Vector3(r.x, r.y * c - r.z * s, r.y * s + r.z * c);
		}
		if (std::fabs(angles.y) > 0.01f)
		{
			const float c = std::cos(angles.y), s = std::sin(angles.y);
			r = Vector3(r.x * c + r.z * s, r.y, -r.x * s + r.z * c);
		}
		if (std::fabs(angles.z) > 0.01f)
		{
			const float c = std::cos(angles.z), s = std::sin(angles.z);
			r = Vector3(r.x * c - r.y * s, r.x * s + r.y * c, r.z);
		}
		return r;
	}

	Vector3 CLinearModelProvider::vec3RotateByPoint(const Vector3& pivot, const Vector3& v, const Vector3& angles)
	{
		return pivot + vec3Rotate(v - pivot, angles);
	}
}
