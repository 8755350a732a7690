#pragma once

#include <cstdint>

namespace KelmEngine
{
/// Per-frame and device work of the renderer's buffer pools and effect
/// manager, which the frame reaches through these hooks until the world asset
/// manager owns them.
/// The renderer registers them at start-up; unset hooks do nothing (and the
/// pool total reads 0).
struct RendererHooks
{
    /// Once per rendered frame (trims the pools).
    void (*renderFrameMove)() = nullptr;
    /// The GL context was recreated: forget GL names without deleting them.
    void (*rendererRecreated)() = nullptr;
    /// The device objects go away.
    void (*deleteDeviceObjects)() = nullptr;
    /// Start-up: registers the built-in effect texts as embedded files.
    void (*staticInit)() = nullptr;
    /// The device objects are made, restored after a reset and invalidated
    /// before one (the effect manager's passes).
    void (*initDeviceObjects)() = nullptr;
    void (*restoreDeviceObjects)() = nullptr;
    void (*invalidateDeviceObjects)() = nullptr;
    /// The game effect set: the effect manager's default effect mapping.
    void (*loadGameEffectSet)() = nullptr;
    /// Bytes held by the vertex-buffer pools.
    int64_t (*vertexBufferPoolTotalBytes)() = nullptr;
};

void SetRendererHooks(const RendererHooks& hooks);
const RendererHooks& GetRendererHooks();
} // namespace KelmEngine
