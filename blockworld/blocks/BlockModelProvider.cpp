#include "blockworld/blocks/BlockModelProvider.h"

#include <cmath>
#include <string>

#include "blockworld/core/BlockCommon.h"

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

	namespace
	{
		void AddModelFace(BlockModel& to, const BlockModel& from, int face)
		{
			for (int i = 0; i < 4; ++i)
				to.AddVertex(from, face * 4 + i);
		}
	}

	CCarpetModelProvider::CCarpetModelProvider(BlockTemplate* pTemplate) : CLinearModelProvider(pTemplate, 22)
	{
		const BlockModel& first = pTemplate->GetBlockModel(0);
		for (BlockModel& model : m_models)
			model.Clone(first);
		for (int i = 0; i < 6; ++i)
			m_models[i].LoadModel("plate" + std::to_string(i));
		// walls by plate (and cube face) number: left 3, right 4, front 1, back 5
		const int edgeWalls[4] = { 3, 4, 1, 5 };
		for (int i = 0; i < 8; ++i)
		{
			const bool ceiling = i >= 4;
			const int wall = edgeWalls[i % 4];
			BlockModel& m = m_models[6 + i];
			m.Clone(m_models[ceiling ? 2 : 0]);
			m.RemoveFace(wall * 4);
			for (int face = 0; face < 6; ++face)
			{
				if (face != (ceiling ? 0 : 2))
					AddModelFace(m, m_models[wall], face);
			}
			m.IncrementFaceCount(5);
			CShapeAABB box = m_models[wall].GetAABBConst();
			box.Extend(Vector3(BlockConfig::g_half_blockSize, BlockConfig::g_half_blockSize, BlockConfig::g_half_blockSize));
			m.SetAABB(box.GetMin(), box.GetMax());
		}
		const int cornerWalls[4][2] = { { 3, 1 }, { 4, 5 }, { 1, 4 }, { 5, 3 } };
		for (int i = 0; i < 8; ++i)
		{
			const bool ceiling = i >= 4;
			const int* walls = cornerWalls[i % 4];
			BlockModel& m = m_models[14 + i];
			m.Clone(m_models[ceiling ? 2 : 0]);
			m.SetIsCubeAABB(true);
			m.RemoveFace(walls[0] * 4);
			m.RemoveFace(walls[1] * 4);
			for (int w = 0; w < 2; ++w)
			{
				for (int face = 0; face < 6; ++face)
				{
					if (face != (ceiling ? 0 : 2) && face != walls[1 - w])
						AddModelFace(m, m_models[walls[w]], face);
				}
			}
			m.IncrementFaceCount(8);
		}
	}

	BlockModel* CCarpetModelProvider::GetBlockModel(int index)
	{
		return &m_models[index >= 0 && index < 22 ? index : 0];
	}

	BlockModel* CCarpetModelProvider::GetBlockModel(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t data, Block**)
	{
		return GetBlockModel((data & 0xFF) < 22 ? data & 0xFF : 0);
	}
}
