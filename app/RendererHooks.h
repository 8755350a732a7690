#pragma once

#include <cstdint>

namespace KelmEngine
{
/// What the application asks of the renderer beside the world asset manager,
/// which drives the buffer pools' and the effect manager's other device
/// passes, renderer recreation and per-frame work. The renderer registers it
/// at start-up; unset hooks do nothing and the pool total reads 0.
struct RendererHooks
{
    /// Start-up: registers the built-in effect texts as embedded files.
    void (*staticInit)() = nullptr;
    /// The device objects are made and restored after a reset: the effect
    /// manager loads its effects (the world asset manager's passes leave it out).
    void (*initDeviceObjects)() = nullptr;
    void (*restoreDeviceObjects)() = nullptr;
    /// The game effect set: the effect manager's default effect mapping.
    void (*loadGameEffectSet)() = nullptr;
    /// Bytes held by the vertex-buffer pools.
    int64_t (*vertexBufferPoolTotalBytes)() = nullptr;
};

void SetRendererHooks(const RendererHooks& hooks);
const RendererHooks& GetRendererHooks();
} // namespace KelmEngine
