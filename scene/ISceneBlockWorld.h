#pragma once
// What scene objects that move through the block grid read of the block
// world: which blocks are solid, how bright a block is, and how world
// positions map to block coordinates.
#include "math/Vector3.h"

#include <cstdint>

namespace KelmEngine
{
	class IAttributeFields;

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
		/** Casts a ray through the block grid of the entered world with every block
		* counted as a whole cube: the distance to the first block whose template has
		* any of the attribute bits, and the side it was met on (0 +x, 1 -x, 2 +z,
		* 3 -z, 4 +y, 5 -y: the direction the ray moved in); false when none is met
		* within the length. Nothing is met until a block world registers. */
		virtual bool PickBlock(const Vector3& vOrigin, const Vector3& vDir, float fLength, uint32_t dwAttributeFlags, float& fDistance,
			int& nSide)
		{
			return false;
		}
		/** The sun light level at the block (0..15); full light by default. */
		virtual uint8_t GetBlockSunLight(uint16_t x, uint16_t y, uint16_t z) { return 15; }
		/** The block world's render method (0 until one registers). */
		virtual int GetBlockRenderMethod() { return 0; }
		/** Adds the block world's shadow casters to the shadow pass; none by default. */
		virtual void PrepareShadowCasters() {}
		/** The block holding a world position. */
		virtual void ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz);
		/** The world centre of a block. */
		virtual Vector3 ConvertToBlockCenter(uint16_t bx, uint16_t by, uint16_t bz);

		// Light of meshes placed among the blocks: read only while the client block
		// world exists and the camera is in it; until the block world rendering
		// answers, meshes keep the scene's lighting.
		/** True when the client block world exists and the camera is in the block world. */
		virtual bool IsCameraInBlockWorld() { return false; }
		/** With count 2: the block (torch) light and the sun light at the block, the
		 * brightest of its neighbours; false when nothing was written. */
		virtual bool GetBlockMeshBrightness(uint16_t x, uint16_t y, uint16_t z, uint8_t* pOut, int nCount);
		/** A light value as brightness in 0..1. */
		virtual float GetLightBrightnessFloat(uint8_t light) { return light >= 15 ? 1.f : light / 15.f; }
		/** The sun light on the world now, 0..1: its intensity factor, darkened by the time of day. */
		virtual float GetSunIntensity() { return 1.f; }
		/** Whether block textures are sampled with point filtering. */
		virtual bool GetUsePointTextureFiltering() { return false; }
		// The block world in the scene's frame: the root scene has it prepare its render
		// queues and draw its passes (0 solid, 1 alpha-tested, 2 blended, 3 liquid) in
		// pipeline order. Nothing is drawn until a block world registers.
		virtual void PreRender(bool bIsShadowPass) {}
		virtual void RenderPass(int nPass) {}
		virtual bool DrawMultiFrameBlockWorld() { return false; }
		virtual bool DrawMultiFrameBlockWorldOnSky() { return false; }
		/** The root scene's device-object life cycle and clean-up, forwarded to the drawn world. */
		virtual void InitDeviceObjects() {}
		virtual void RestoreDeviceObjects() {}
		virtual void InvalidateDeviceObjects() {}
		virtual void DeleteDeviceObjects() {}
		virtual void RendererRecreated() {}
		virtual void Cleanup() {}
		/** the drawn world's attribute object (the scene's child "BlockWorld"), or null */
		virtual IAttributeFields* GetAttributeObject() { return nullptr; }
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
		/** The linear brightness (0..1) of a light value 0..16. */
		virtual float GetLightBrightnessLinearFloat(uint8_t v) { return v >= 15 ? 1.f : (float)v / 15.f; }
		/** True when the position lies inside a liquid block. */
		virtual bool IsPointUnderWater(const Vector3& vPos);
		/** The height of the water surface over the column at (x, z), searched from y down at
		* most nMaxDepth blocks; -1000 when there is no water there. */
		virtual float GetWaterLevel(float x, float y, float z, int nMaxDepth) { return -1000.f; }

		/** Registers the world (not owned); null removes it. */
		static void SetInstance(ISceneBlockWorld* pWorld);
		/** The registered world, or one without solid blocks and fully lit. */
		static ISceneBlockWorld& Current();
		/** Solid through the current world; false outside the block grid. */
		static bool IsSolid(int x, int y, int z);
	};
}
