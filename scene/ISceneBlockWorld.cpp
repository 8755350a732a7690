/*
 * Maps world positions to block indices and answers solidity, light and water queries through the
 * registered block world. Without a registered world, a shared empty one answers. Positions are
 * clamped to the grid, whereas IsSolid rejects indices outside it.
 */
#include "scene/ISceneBlockWorld.h"

#include "math/NumberCast.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		ISceneBlockWorld* g_pSceneBlockWorld = nullptr;

		uint16_t ToIndex(float v)
		{
			// With a block side of about 1.0417, v = 2.0 gives 1.92 and so index 1; v = -0.5
			// floors to -1 and clamps to 0.
			const double i = std::floor((double)v / (double)ISceneBlockWorld::kBlockSize);
			return KelmEngine::SaturatingCast<uint16_t>(std::clamp(i, 0.0, 65535.0));
		}

		/** Before a block world is registered: nothing solid, full light. */
		class CEmptyBlockWorld : public ISceneBlockWorld
		{
		public:
			bool IsObstructionBlock(uint16_t, uint16_t, uint16_t) override { return false; }
			uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return 15; }
		};
	}

	void ISceneBlockWorld::ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz)
	{
		bx = ToIndex(x);
		by = ToIndex(y);
		bz = ToIndex(z);
	}

	Vector3 ISceneBlockWorld::ConvertToBlockCenter(uint16_t bx, uint16_t by, uint16_t bz)
	{
		const double b = kBlockSize;
		return Vector3((float)((bx + 0.5) * b), (float)((by + 0.5) * b), (float)((bz + 0.5) * b));
	}

	bool ISceneBlockWorld::GetBlockMeshBrightness(uint16_t x, uint16_t y, uint16_t z, uint8_t* pOut, int nCount)
	{
		if (pOut == nullptr)
			return false;
		// This default has one combined light value, so every entry gets the same number.
		const uint8_t light = GetBlockBrightness(x, y, z);
		for (int i = 0; i < nCount; ++i)
			pOut[i] = light;
		return nCount > 0;
	}

	bool ISceneBlockWorld::IsPointUnderWater(const Vector3& vPos)
	{
		uint16_t bx, by, bz;
		ConvertToBlockIndex(vPos.x, vPos.y, vPos.z, bx, by, bz);
		uint32_t att = 0;
		float h = 0.f;
		// The attribute bits count only when the block has a template; without one the point is
		// dry.
		return GetBlockTemplateInfo(bx, by, bz, att, h) && (att & kAttLiquid) != 0;
	}

	void ISceneBlockWorld::SetInstance(ISceneBlockWorld* pWorld) { g_pSceneBlockWorld = pWorld; }

	ISceneBlockWorld& ISceneBlockWorld::Current()
	{
		static CEmptyBlockWorld s_empty;
		return g_pSceneBlockWorld ? *g_pSceneBlockWorld : s_empty;
	}

	bool ISceneBlockWorld::IsSolid(int x, int y, int z)
	{
		// The range test must precede the casts, since 65536 would wrap to 0 and test the wrong
		// block.
		if (x < 0 || y < 0 || z < 0 || x > 65535 || y > 65535 || z > 65535)
			return false;
		return Current().IsObstructionBlock((uint16_t)x, (uint16_t)y, (uint16_t)z);
	}
}
