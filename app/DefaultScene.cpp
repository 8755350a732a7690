#include "app/DefaultScene.h"

#include "app/FrameRateController.h"
#include "math/LinearColor.h"

namespace KelmEngine
{
namespace
{
IRootScene::Factory g_sceneFactory = nullptr;
ISceneFrameHook* g_sceneFrameHook = nullptr;
} // namespace

void CGameTimeEnvironmentSim::Animate(double step)
{
    CFrameRateController* gameTime = CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
    if (gameTime && !gameTime->IsPaused())
        gameTime->FrameMoveDelta(step);
}

void CDefaultRootScene::Animate(double /*step*/, int renderNumber)
{
    if (renderNumber == 0 && g_sceneFrameHook)
        g_sceneFrameHook->OnSceneFrame(nullptr);
}

void CDefaultRootScene::SetFrameHook(ISceneFrameHook* hook) { g_sceneFrameHook = hook; }

ISceneFrameHook* CDefaultRootScene::GetFrameHook() { return g_sceneFrameHook; }

LinearColor CDefaultRootScene::GetClearColor()
{
    return LinearColor(0.f, 0.f, 0.f, 1.f);
}

void IRootScene::SetFactory(Factory factory)
{
    g_sceneFactory = factory;
}

IRootScene* IRootScene::Create()
{
    if (g_sceneFactory)
        return g_sceneFactory();
    return new CDefaultRootScene();
}
} // namespace KelmEngine
