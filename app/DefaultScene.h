#pragma once
#include "app/IEnvironmentSim.h"
#include "app/IRootScene.h"

namespace KelmEngine
{
/// Advances the game-time controller by each simulation step while it is not
/// paused; the part of the environment simulation that needs no scene objects.
class CGameTimeEnvironmentSim : public IEnvironmentSim
{
public:
    void Animate(double step) override;
};

class DVector3;

/// What a later subsystem does with each frame of the default scene: the block
/// world moves its view centre to the camera's eye and finishes region loads.
/// eye is null while the scene has no camera.
class ISceneFrameHook
{
public:
    virtual ~ISceneFrameHook() = default;
    virtual void OnSceneFrame(const DVector3* eye) = 0;
};

/// The root scene the application uses until the scene graph registers its
/// own: no objects and no drawing, a black clear colour, and an environment
/// simulator, so that the script frame runs (also in server mode).
class CDefaultRootScene : public IRootScene
{
public:
    /// Runs the frame hook once per frame (render number 0).
    void Animate(double step, int renderNumber) override;
    LinearColor GetClearColor() override;
    IEnvironmentSim* GetEnvSim() override { return &m_envSim; }
    PendingScriptList& GetScripts() override { return m_scripts; }

    /// The hook is not owned; null removes it. Main thread, at start-up and shutdown.
    static void SetFrameHook(ISceneFrameHook* hook);
    static ISceneFrameHook* GetFrameHook();

private:
    CGameTimeEnvironmentSim m_envSim;
    PendingScriptList m_scripts;
};
} // namespace KelmEngine
