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

/// The root scene the application uses until the scene graph registers its
/// own: no objects and no drawing, a black clear colour, and an environment
/// simulator, so that the script frame runs (also in server mode).
class CDefaultRootScene : public IRootScene
{
public:
    void Animate(double step, int renderNumber) override {}
    LinearColor GetClearColor() override;
    IEnvironmentSim* GetEnvSim() override { return &m_envSim; }
    PendingScriptList& GetScripts() override { return m_scripts; }

private:
    CGameTimeEnvironmentSim m_envSim;
    PendingScriptList m_scripts;
};
} // namespace KelmEngine
