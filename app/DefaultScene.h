#pragma once
#include "app/IEnvironmentSim.h"
#include "app/IRootScene.h"

namespace KelmEngine
{
class IScenePhysics;

/// Advances the game-time controller by each simulation step while it is not
/// paused, and steps the scene's physics world (when it has one) by every
/// positive step, resetting it once before its first step; the part of the
/// environment simulation that needs no scene objects.
class CGameTimeEnvironmentSim : public IEnvironmentSim
{
public:
    void Animate(double step) override;
    /// The physics world to step; not owned.
    void SetPhysics(IScenePhysics* physics) { m_physics = physics; }

protected:
    /// Resets the physics world once, when the scene starts.
    void StartPhysics();
    /// Steps the physics world by a positive step (resetting it before its first).
    void StepPhysics(double step);
    /// Advances the game clock unless it is paused.
    static void StepGameClock(double step);

private:
    IScenePhysics* m_physics = nullptr;
    bool m_bPhysicsStarted = false;
};

/// The physics world a root scene owns, when the physics layer registered
/// one: reset when the scene starts (its first simulation step), stepped by
/// the scene's game-time simulator, exited at clean-up and destroyed with the
/// scene. Root scenes hold one as a member.
class CRootScenePhysics
{
public:
    explicit CRootScenePhysics(CGameTimeEnvironmentSim& envSim);
    ~CRootScenePhysics();
    CRootScenePhysics(const CRootScenePhysics&) = delete;
    CRootScenePhysics& operator=(const CRootScenePhysics&) = delete;

    /// The scene's clean-up: stepping stops and the simulation ends.
    void Cleanup();
    IScenePhysics* Get() const { return m_physics; }

private:
    CGameTimeEnvironmentSim& m_envSim;
    IScenePhysics* m_physics;
};

class DVector3;

/// What a later subsystem does with each frame of the root scene (the default
/// one or the scene graph's): while the scene is enabled
/// the client block world moves its view centre to the camera's eye and
/// finishes its region loads; the worlds of the block world manager step every
/// frame. eye is null while the scene has no camera.
class ISceneFrameHook
{
public:
    virtual ~ISceneFrameHook() = default;
    virtual void OnSceneFrame(const DVector3* eye, bool sceneRunning) = 0;
};

/// The root scene the application uses until the scene graph registers its
/// own: no objects and no drawing, a black clear colour, an environment
/// simulator, so that the script frame runs (also in server mode), and the
/// physics world when the physics layer registered one: reset when the scene
/// starts (its first simulation step), stepped by the environment simulator,
/// exited at clean-up and destroyed with the scene.
class CDefaultRootScene : public IRootScene
{
public:
    CDefaultRootScene() = default;
    CDefaultRootScene(const CDefaultRootScene&) = delete;
    CDefaultRootScene& operator=(const CDefaultRootScene&) = delete;

    /// Runs the frame hook once per frame (render number 0).
    void Animate(double step, int renderNumber) override;
    void Cleanup() override;
    LinearColor GetClearColor() override;
    IEnvironmentSim* GetEnvSim() override { return &m_envSim; }
    IScenePhysics* GetPhysics() override { return m_physics.Get(); }
    PendingScriptList& GetScripts() override { return m_scripts; }

    /// The hook is not owned; null removes it. Main thread, at start-up and shutdown.
    static void SetFrameHook(ISceneFrameHook* hook);
    static ISceneFrameHook* GetFrameHook();

private:
    CGameTimeEnvironmentSim m_envSim;
    PendingScriptList m_scripts;
    CRootScenePhysics m_physics{m_envSim};
};
} // namespace KelmEngine
