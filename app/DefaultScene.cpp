#include "app/DefaultScene.h"

#include "app/FrameRateController.h"
#include "math/LinearColor.h"

namespace KelmEngine
{
namespace
{
IRootScene::Factory g_sceneFactory = nullptr;
} // namespace

void CGameTimeEnvironmentSim::Animate(double step)
{
    CFrameRateController* gameTime = CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
    if (gameTime && !gameTime->IsPaused())
        gameTime->FrameMoveDelta(step);
}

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
