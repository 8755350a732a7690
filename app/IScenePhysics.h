#pragma once

namespace KelmEngine
{
class CPhysicsWorld;

/// The root scene's physics world as the scene's life cycle drives it: the
/// physics layer registers a factory at start-up; without one a scene has no
/// physics world. Main thread only.
class IScenePhysics
{
public:
    /// Tears all physics down and starts a fresh simulation (a scene reset).
    virtual void ResetPhysics() = 0;
    /// Ends the simulation (the scene's clean-up); a later reset starts it again.
    virtual void ExitPhysics() = 0;
    /// Advances the simulation by the step in seconds.
    virtual void StepSimulation(double step) = 0;
    /// The world itself, for CGlobals::GetPhysicsWorld.
    virtual CPhysicsWorld* GetPhysicsWorld() = 0;
    /// Ends the simulation and destroys the world.
    virtual void Destroy() = 0;

    typedef IScenePhysics* (*Factory)();
    /// The physics layer registers its world factory; null removes it.
    static void SetFactory(Factory factory);
    /// A new world from the registered factory, or null without one.
    static IScenePhysics* Create();

protected:
    ~IScenePhysics() = default;
};
} // namespace KelmEngine
