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
		/** The block holding a world position. */
		virtual void ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz);
		/** The world centre of a block. */
		virtual Vector3 ConvertToBlockCenter(uint16_t bx, uint16_t by, uint16_t bz);

		/** Template attribute bits that moving characters read (the block templates' values). */
		enum TemplateAttribute : uint32_t
		{
			kAttObstruction = 0x000001,
			kAttSolid = 0x000004,
			kAttLiquid = 0x000008,
			kAttClimbable = 0x008000,
			kAttBlockCamera = 0x010000,
		};
		/** Whether a world is entered: characters collide with blocks only then. */
		virtual bool IsInBlockWorld() { return false; }
		/** False when the block has no template; else its attribute bits and physical height. */
		virtual bool GetBlockTemplateInfo(uint16_t x, uint16_t y, uint16_t z, uint32_t& attFlags, float& physicalHeight) { return false; }
		/** The block's 16-bit user data (a ladder's wall side). */
		virtual uint32_t GetBlockUserData(uint16_t x, uint16_t y, uint16_t z) { return 0; }
		/** The factor a walker's speed is multiplied by on this block (1: none). */
		virtual float GetSpeedReductionPercent(uint16_t x, uint16_t y, uint16_t z) { return 1.f; }
		/** The light of a block as meshes are lit by it: torch and sun values (0..15). */
		virtual void GetBlockMeshBrightness(uint16_t x, uint16_t y, uint16_t z, uint8_t& torch, uint8_t& sun)
		{
			torch = 0;
			sun = 15;
		}
		/** The linear brightness (0..1) of a light value 0..16. */
		virtual float GetLightBrightnessLinearFloat(uint8_t v) { return v >= 15 ? 1.f : (float)v / 15.f; }
		/** The sun's strength, 0..1. */
		virtual float GetSunIntensity() { return 1.f; }
		/** Whether blocky (point) texture filtering is on. */
		virtual bool GetUsePointTextureFiltering() { return false; }
		/** True when the position lies inside a liquid block. */
		virtual bool IsPointUnderWater(const Vector3& vPos);

		/** Registers the world (not owned); null removes it. */
		static void SetInstance(ISceneBlockWorld* pWorld);
		/** The registered world, or one without solid blocks and fully lit. */
		static ISceneBlockWorld& Current();
		/** Solid through the current world; false outside the block grid. */
		static bool IsSolid(int x, int y, int z);
	};
}
