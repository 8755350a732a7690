/*
 * Connects one block world, owned here, to the scene, the simulator and the asset layer, which
 * reach it through small adapter objects. Registration creates the world and a material manager,
 * then hands the adapters and the world's lock to the static setters of those layers. From then on
 * calls arrive through the adapters, which forward them to the shared world pointer and answer
 * with a neutral value while it is null. Once per scene frame the hook advances the world and then
 * the world manager. Unregistration withdraws the hook and the lock before it deletes the world
 * they use.
 */
#include "blockworld/core/BlockWorldLayer.h"

#include "app/AISimulator.h"
#include "app/DefaultScene.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/blocks/BlockMaterial.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldManager.h"
#include "blockworld/render/BlockWorldClient.h"
#include "core/RenderParamProvider.h"
#include "math/DVector3.h"
#include "scene/IBlockMaterials.h"
#include "scene/ISceneBlockWorld.h"

#include <algorithm>
#include <memory>

namespace KelmEngine
{
	namespace
	{
		// Owned here: set by RegisterBlockWorldLayer, deleted and nulled by
		// UnregisterBlockWorldLayer. The adapters below are static objects that outlive it, so
		// they test it at each call instead of keeping a copy.
		BlockWorldClient* g_standInBlockWorld = nullptr;

		/** Parameter blocks read the client world's block light colour. */
		class CBlockLightParams : public IBlockLightParams
		{
		public:
			Vector3 GetBlockLightColor() override
			{
				// Looked up through the client's own instance, not the pointer above; without one
				// the base class supplies the colour.
				BlockWorldClient* world = BlockWorldClient::GetInstance();
				if (!world)
					return IBlockLightParams::GetBlockLightColor();
				const LinearColor& c = world->GetBlockLightColor();
				return Vector3(c.r, c.g, c.b);
			}
		};
		CBlockLightParams g_blockLightParams;

		class CBlockWorldFrameHook : public ISceneFrameHook
		{
		public:
			// The view centre moves first, so that the world's frame step and then the lighting
			// work from this frame's eye position.
			void OnSceneFrame(const DVector3* eye, bool sceneRunning) override
			{
				if (!g_standInBlockWorld)
					return;
				if (sceneRunning)
				{
					// A null eye leaves the view centre where it was; the rest of the frame still
					// runs.
					if (eye)
						g_standInBlockWorld->OnViewCenterMove(static_cast<float>(eye->x), static_cast<float>(eye->y), static_cast<float>(eye->z));
					g_standInBlockWorld->OnFrameMove();
					// the light thread starts once the world is entered
					g_standInBlockWorld->GetLightGrid().UpdateLighting();
				}
				CBlockWorldManager::GetSingleton()->OnFrameMove();
			}
		};

		CBlockWorldFrameHook g_blockWorldFrameHook;

		/** the block materials of the engine, the world asset manager's block material kind */
		CBlockMaterialManager* g_blockMaterials = nullptr;
		// Built on a reference to g_blockMaterials, so it has to be deleted before that manager is
		// released.
		IAssetKindManager* g_blockMaterialKind = nullptr;

		/** what scene objects read of a block material: its parameters by id */
		class CSceneBlockMaterials : public IBlockMaterials
		{
		public:
			CParameterBlock* GetMaterialParams(int nMaterialId) override
			{
				// Null both before registration and for an id that yields no material, so callers
				// must test the result.
				CBlockMaterial* material = g_blockMaterials ? g_blockMaterials->GetBlockMaterialByID(nMaterialId) : nullptr;
				return material ? material->GetParamBlock() : nullptr;
			}
		};
		CSceneBlockMaterials g_sceneBlockMaterials;

		/** what moving scene objects read of the blocks: solidity, light and the grid */
		class CSceneBlockWorld : public ISceneBlockWorld
		{
		public:
			bool IsObstructionBlock(uint16_t x, uint16_t y, uint16_t z) override
			{
				return g_standInBlockWorld && g_standInBlockWorld->IsObstructionBlock(x, y, z);
			}
			uint8_t GetBlockBrightness(uint16_t x, uint16_t y, uint16_t z) override
			{
				// Stays 0, dark, when there is no world to fill it in.
				uint8_t light = 0;
				if (g_standInBlockWorld)
					g_standInBlockWorld->GetBlockBrightness(Uint16x3(x, y, z), &light, 1, -1);
				return light;
			}
			void ConvertToBlockIndex(float x, float y, float z, uint16_t& bx, uint16_t& by, uint16_t& bz) override
			{
				BlockCommon::ConvertToBlockIndex(x, y, z, bx, by, bz);
			}
			Vector3 ConvertToBlockCenter(uint16_t bx, uint16_t by, uint16_t bz) override
			{
				return BlockCommon::ConvertToRealPosition(bx, by, bz, -1);
			}
			void PreRender(bool bIsShadowPass) override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->PreRender(bIsShadowPass);
			}
			void RenderPass(int nPass) override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->Render(nPass);
			}
			bool DrawMultiFrameBlockWorld() override { return g_standInBlockWorld && g_standInBlockWorld->DrawMultiFrameBlockWorld(); }
			bool DrawMultiFrameBlockWorldOnSky() override { return g_standInBlockWorld && g_standInBlockWorld->DrawMultiFrameBlockWorldOnSky(); }
			IAttributeFields* GetAttributeObject() override { return g_standInBlockWorld; }
			void InitDeviceObjects() override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->InitDeviceObjects();
			}
			void RestoreDeviceObjects() override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->RestoreDeviceObjects();
			}
			void InvalidateDeviceObjects() override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->InvalidateDeviceObjects();
			}
			void DeleteDeviceObjects() override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->DeleteDeviceObjects();
			}
			void RendererRecreated() override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->RendererRecreated();
			}
			void Cleanup() override
			{
				if (g_standInBlockWorld)
					g_standInBlockWorld->Cleanup();
			}

			// what characters, mesh light, weather and the shadow pass read of the drawn world
			bool IsInBlockWorld() override { return g_standInBlockWorld && g_standInBlockWorld->IsInBlockWorld(); }
			bool IsCameraInBlockWorld() override { return IsInBlockWorld(); }
			// the client's answer: blocks keep no water level of their own
			float GetWaterLevel(float x, float y, float z, int nMaxDepth) override
			{
				// With no world the level is -1000, far below ground height 0, rather than 0
				// itself.
				return g_standInBlockWorld ? g_standInBlockWorld->GetWaterLevel(x, y, z, nMaxDepth) : -1000.f;
			}
			bool GetBlockTemplateInfo(uint16_t x, uint16_t y, uint16_t z, uint32_t& attFlags, float& physicalHeight) override
			{
				// A position without a template returns false and leaves both outputs as the
				// caller set them.
				BlockTemplate* tmpl = g_standInBlockWorld ? g_standInBlockWorld->GetBlockTemplate(x, y, z) : nullptr;
				if (tmpl == nullptr)
					return false;
				attFlags = tmpl->GetAttFlag();
				physicalHeight = tmpl->GetPhysicalHeight(g_standInBlockWorld, x, y, z);
				return true;
			}
			uint32_t GetBlockUserData(uint16_t x, uint16_t y, uint16_t z) override
			{
				return g_standInBlockWorld ? g_standInBlockWorld->GetBlockUserDataByIdx(x, y, z) : 0;
			}
			float GetSpeedReductionPercent(uint16_t x, uint16_t y, uint16_t z) override
			{
				BlockTemplate* tmpl = g_standInBlockWorld ? g_standInBlockWorld->GetBlockTemplate(x, y, z) : nullptr;
				// The factor is 1 where there is no template or no world.
				return tmpl ? tmpl->GetSpeedReductionPercent() : 1.f;
			}
			bool GetBlockMeshBrightness(uint16_t x, uint16_t y, uint16_t z, uint8_t* pOut, int nCount) override
			{
				if (g_standInBlockWorld == nullptr || pOut == nullptr || nCount <= 0)
					return false;
				// two values: torch then sun; one: the combined light
				uint8_t values[2] = { 0, 0 };
				// The values go through a local pair, so the caller's array is never written past
				// nCount. With nCount 1 the call passes -1 and one value is copied; with nCount 5
				// it passes 2, and pOut[2] to pOut[4] keep their old contents.
				g_standInBlockWorld->GetBlockMeshBrightness(Uint16x3(x, y, z), values, nCount >= 2 ? 2 : -1);
				for (int i = 0; i < std::min(nCount, 2); ++i)
					pOut[i] = values[i];
				return true;
			}
			float GetLightBrightnessFloat(uint8_t light) override
			{
				// Levels above 16 are capped before the world sees them: 200 is looked up as 16.
				// The base class, used without a world, gets the level uncapped.
				return g_standInBlockWorld ? g_standInBlockWorld->GetLightBrightnessFloat(std::min<uint8_t>(light, 16)) : ISceneBlockWorld::GetLightBrightnessFloat(light);
			}
			float GetLightBrightnessLinearFloat(uint8_t light) override
			{
				return g_standInBlockWorld ? g_standInBlockWorld->GetLightBrightnessLinearFloat(std::min<uint8_t>(light, 16))
										   : ISceneBlockWorld::GetLightBrightnessLinearFloat(light);
			}
			float GetSunIntensity() override { return g_standInBlockWorld ? g_standInBlockWorld->GetLitSunIntensity() : 1.f; }
			bool GetUsePointTextureFiltering() override { return g_standInBlockWorld && g_standInBlockWorld->GetUsePointTextureFiltering(); }
			int GetBlockRenderMethod() override { return g_standInBlockWorld ? g_standInBlockWorld->GetBlockRenderMethod() : 0; }
			bool PickBlock(const Vector3& vOrigin, const Vector3& vDir, float fLength, uint32_t dwAttributeFlags, float& fDistance, int& nSide) override
			{
				if (g_standInBlockWorld == nullptr || !g_standInBlockWorld->IsInBlockWorld())
					return false;
				// every block as a whole cube, as the camera keeps clear of them
				PickResult result;
				// The mode is a state of the shared world, not an argument of Pick. It is switched
				// off before the hit is tested, so a miss does not leave it on for later picks.
				g_standInBlockWorld->SetCubeModePicking(true);
				const bool hit = g_standInBlockWorld->Pick(vOrigin, vDir, fLength, result, dwAttributeFlags);
				g_standInBlockWorld->SetCubeModePicking(false);
				if (!hit)
					return false;
				// Written only on a hit; after false the caller's values are unchanged.
				fDistance = result.m_fDistance;
				nSide = result.m_side;
				return true;
			}
			uint8_t GetBlockSunLight(uint16_t x, uint16_t y, uint16_t z) override
			{
				// Differs from GetBlockBrightness above only in the last argument, 1 instead of
				// -1, which selects the sun light.
				uint8_t light = 0;
				if (g_standInBlockWorld)
					g_standInBlockWorld->GetBlockBrightness(Uint16x3(x, y, z), &light, 1, 1);
				return light;
			}
			int FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t nSide, uint32_t nMaxDist, uint32_t dwAttributeFlags,
				uint16_t* pTemplateId) override
			{
				// Outside a world the answer is -1, and pTemplateId is not written; it is also
				// left alone when the search returns 0 or less.
				if (g_standInBlockWorld == nullptr || !g_standInBlockWorld->IsInBlockWorld())
					return -1;
				const int distance = g_standInBlockWorld->FindFirstBlock(x, y, z, nSide, nMaxDist, dwAttributeFlags);
				if (distance > 0 && pTemplateId != nullptr)
				{
					// The search gives only a distance, so the block is found by stepping that
					// many times towards nSide: from x 10, a side that adds one to x and distance
					// 3 end at 13. Signed 32-bit values let a step below 0 show as -1 instead of
					// wrapping to 65535; such a position gives template id 0.
					int32_t px = x, py = y, pz = z;
					for (int i = 0; i < distance; ++i)
						BlockCommon::GetBlockPosBySide(px, py, pz, nSide);
					const bool inside = px >= 0 && py >= 0 && pz >= 0 && px <= 0xffff && py <= 0xffff && pz <= 0xffff;
					BlockTemplate* tmpl = inside ? g_standInBlockWorld->GetBlockTemplate((uint16_t)px, (uint16_t)py, (uint16_t)pz) : nullptr;
					*pTemplateId = tmpl ? tmpl->GetID() : 0;
				}
				return distance;
			}
		};
		CSceneBlockWorld g_sceneBlockWorld;
	}

	void RegisterBlockWorldLayer()
	{
		// The pointer doubles as the registered flag: a second call changes nothing.
		if (g_standInBlockWorld)
			return;
		// the drawn world, with its working light grid and the chunk builder
		g_standInBlockWorld = new BlockWorldClient();
		// The simulator receives the address of a lock reached through the world, so it must be
		// taken back before the world is deleted.
		CAISimulator::SetBlockWorldLock(&g_standInBlockWorld->GetReadWriteLock());
		CDefaultRootScene::SetFrameHook(&g_blockWorldFrameHook);
		g_blockMaterials = new CBlockMaterialManager();
		g_blockMaterialKind = new CAssetKindManagerOf<CBlockMaterialManager>(*g_blockMaterials);
		CKelmWorldAsset::SetKindManager(AssetKindSlot::BlockMaterial, g_blockMaterialKind);
		IBlockMaterials::SetInstance(&g_sceneBlockMaterials);
		ISceneBlockWorld::SetInstance(&g_sceneBlockWorld);
		IBlockLightParams::SetProvider(&g_blockLightParams);
	}

	// Does nothing unless registered. The order matters: users of the world are detached first,
	// the world is left and deleted next, and the materials go last.
	void UnregisterBlockWorldLayer()
	{
		if (!g_standInBlockWorld)
			return;
		CDefaultRootScene::SetFrameHook(nullptr);
		CAISimulator::SetBlockWorldLock(nullptr);
		// Left while the object is still whole and the material manager still exists.
		if (g_standInBlockWorld->IsInBlockWorld())
			g_standInBlockWorld->LeaveWorld();
		delete g_standInBlockWorld;
		// Nulled at once, since the scene adapter is still installed for the next few lines and
		// must find no world rather than a deleted one.
		g_standInBlockWorld = nullptr;
		IBlockMaterials::SetInstance(nullptr);
		ISceneBlockWorld::SetInstance(nullptr);
		IBlockLightParams::SetProvider(nullptr);
		// The asset layer lets go of the kind manager before it is deleted.
		CKelmWorldAsset::SetKindManager(AssetKindSlot::BlockMaterial, nullptr);
		delete g_blockMaterialKind;
		g_blockMaterialKind = nullptr;
		// Emptied, then given up through Release rather than delete; by now the kind manager that
		// referred to it is gone.
		g_blockMaterials->Cleanup();
		g_blockMaterials->Release();
		g_blockMaterials = nullptr;
	}

	// The caller borrows the pointer: it becomes invalid at unregistration, after which this
	// returns null again.
	CBlockWorld* GetStandInBlockWorld() { return g_standInBlockWorld; }
}
