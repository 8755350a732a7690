/*
 * Provides a scene that draws nothing but still advances time and physics. CRootScenePhysics owns
 * the physics world and lends its pointer to the simulator, which moves the game clock before it
 * steps the world; the scene's own Animate only serves the frame hook. The factory and the hook
 * are plain globals without a lock, and a factory affects just the scenes created after it is set.
 */
#include "app/DefaultScene.h"

#include "app/FrameRateController.h"
#include "app/IScenePhysics.h"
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
    StepGameClock(step);
    StepPhysics(step);
}

void CGameTimeEnvironmentSim::StepGameClock(double step)
{
    CFrameRateController* gameTime = CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
    if (gameTime && !gameTime->IsPaused())
        gameTime->FrameMoveDelta(step);
}

void CGameTimeEnvironmentSim::StartPhysics()
{
    // The scene starts with its first simulation step: the new world is
    // reset once, as a scene reset does, before it is stepped.
    if (m_physics && !m_bPhysicsStarted)
    {
        // The flag is not cleared by SetPhysics, so one simulator resets a world at most once.
        m_bPhysicsStarted = true;
        m_physics->ResetPhysics();
    }
}

void CGameTimeEnvironmentSim::StepPhysics(double step)
{
    // A zero or negative step does not start the world either; the reset waits for the first
    // positive one.
    if (m_physics && step > 0)
    {
        StartPhysics();
        m_physics->StepSimulation(step);
    }
}

CRootScenePhysics::CRootScenePhysics(CGameTimeEnvironmentSim& envSim)
    : m_envSim(envSim), m_physics(IScenePhysics::Create())
{
    m_envSim.SetPhysics(m_physics);
}

CRootScenePhysics::~CRootScenePhysics()
{
    // The simulator's borrowed pointer is cleared before the world goes away. After Cleanup,
    // ExitPhysics is called a second time here, so an implementation must accept that.
    m_envSim.SetPhysics(nullptr);
    if (m_physics)
    {
        m_physics->ExitPhysics();
        m_physics->Destroy();
    }
}

void CRootScenePhysics::Cleanup()
{
    // The world is ended but not destroyed, so Get() still returns it until the destructor runs.
    m_envSim.SetPhysics(nullptr);
    if (m_physics)
        m_physics->ExitPhysics();
}

void CDefaultRootScene::Cleanup()
{
    m_physics.Cleanup();
}

void CDefaultRootScene::Animate(double /*step*/, int renderNumber)
{
    if (renderNumber == 0 && g_sceneFrameHook)
        g_sceneFrameHook->OnSceneFrame(nullptr, true);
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
