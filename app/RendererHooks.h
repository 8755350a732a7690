#pragma once

#include <cstdint>

namespace KelmEngine
{
/// What the application reads of the renderer outside the device passes (the
/// buffer pools and the effect manager take their device passes and per-frame
/// work through the world asset manager). The renderer registers it at
/// start-up; unset hooks do nothing and the pool total reads 0.
struct RendererHooks
{
    /// Start-up: registers the built-in effect texts as embedded files.
    void (*staticInit)() = nullptr;
    /// The game effect set: the effect manager's default effect mapping.
    void (*loadGameEffectSet)() = nullptr;
    /// Bytes held by the vertex-buffer pools.
    int64_t (*vertexBufferPoolTotalBytes)() = nullptr;
};

void SetRendererHooks(const RendererHooks& hooks);
const RendererHooks& GetRendererHooks();
} // namespace KelmEngine
