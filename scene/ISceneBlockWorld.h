#pragma once
// What scene objects that move through the block grid read of the block
// world: which blocks are solid, how bright a block is, and how world
// positions map to block coordinates.
#include "math/Vector3.h"

#include <cstdint>

namespace KelmEngine
{
	/** The block world as scene objects read it. The block world registers
	 * one at start-up; until then no block is solid and every block is fully
	 * lit. Main thread only. */
	class ISceneBlockWorld
	{
	public:
		/** Side of one block in world units. */
		static constexpr float kBlockSize = 1.0416666269302368f;

		virtual ~ISceneBlockWorld() = default;

		/** True when the block stops moving objects. */
		virtual bool IsObstructionBlock(uint16_t x, uint16_t y, uint16_t z) = 0;
		/** The combined light level of the block (0..15). */
		virtual uint8_t GetBlockBrightness(uint16_t x, uint16_t y, uint16_t z) = 0;
		/** Searches from the block along a side (5: downward) over at most
		* nMaxDist blocks for the first block whose template has any of the
		* attribute bits; returns its distance (and its template id), or -1 when
		* there is none. Nothing is found until a block world registers. */
		virtual int FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t nSide, uint32_t nMaxDist, uint32_t dwAttributeFlags,
			uint16_t* pTemplateId = nullptr)
		{
			return -1;
		}
		/** The block world's render method (0 until one registers). */
		virtual int GetBlockRenderMethod() { return 0; }
		/** Adds the block world's shadow casters to the shadow pass; none by default. */
		virtual void PrepareShadowCasters() {}
		/** The block holding a world position. */
		virtual void ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz);
		/** The world centre of a block. */
		virtual Vector3 ConvertToBlockCenter(uint16_t bx, uint16_t by, uint16_t bz);

		/** Registers the world (not owned); null removes it. */
		static void SetInstance(ISceneBlockWorld* pWorld);
		/** The registered world, or one without solid blocks and fully lit. */
		static ISceneBlockWorld& Current();
		/** Solid through the current world; false outside the block grid. */
		static bool IsSolid(int x, int y, int z);
	};
}
