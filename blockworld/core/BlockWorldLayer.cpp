#include "blockworld/core/BlockWorldLayer.h"

#include "app/AISimulator.h"
#include "app/DefaultScene.h"
#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldManager.h"
#include "math/DVector3.h"

#include <memory>

namespace KelmEngine
{
	namespace
	{
		CBlockWorld* g_standInBlockWorld = nullptr;

		class CBlockWorldFrameHook : public ISceneFrameHook
		{
		public:
			void OnSceneFrame(const DVector3* eye) override
			{
				if (!g_standInBlockWorld)
					return;
				if (eye)
					g_standInBlockWorld->OnViewCenterMove(static_cast<float>(eye->x), static_cast<float>(eye->y), static_cast<float>(eye->z));
				g_standInBlockWorld->OnFrameMove();
				// the light thread starts once the world is entered
				g_standInBlockWorld->GetLightGrid().UpdateLighting();
				CBlockWorldManager::GetSingleton()->OnFrameMove();
			}
		};

		CBlockWorldFrameHook g_blockWorldFrameHook;
	}

	void RegisterBlockWorldLayer()
	{
		if (g_standInBlockWorld)
			return;
		g_standInBlockWorld = new CBlockWorld();
		// the client world computes light: a working grid of the size its render distance asks
		g_standInBlockWorld->SetLightGrid(std::make_unique<CBlockLightGridClient>(g_standInBlockWorld->GetLightGrid().GetLightGridSize(), g_standInBlockWorld));
		CAISimulator::SetBlockWorldLock(&g_standInBlockWorld->GetReadWriteLock());
		CDefaultRootScene::SetFrameHook(&g_blockWorldFrameHook);
	}

	void UnregisterBlockWorldLayer()
	{
		if (!g_standInBlockWorld)
			return;
		CDefaultRootScene::SetFrameHook(nullptr);
		CAISimulator::SetBlockWorldLock(nullptr);
		if (g_standInBlockWorld->IsInBlockWorld())
			g_standInBlockWorld->LeaveWorld();
		delete g_standInBlockWorld;
		g_standInBlockWorld = nullptr;
	}

	CBlockWorld* GetStandInBlockWorld() { return g_standInBlockWorld; }
}
