#pragma once

namespace KelmEngine
{
/// The per-frame simulation of the objects around the player. The script
/// frame runs only while the root scene has one.
class IEnvironmentSim
{
public:
    virtual ~IEnvironmentSim() = default;
    /// Advances the simulation by the step (seconds).
    virtual void Animate(double step) = 0;
};
} // namespace KelmEngine
