#pragma once

#include <cstdint>

namespace KelmEngine
{
/// What the engine settings read of the renderer's buffer pools (their device
/// passes and per-frame trimming run through the world asset manager). The
/// renderer registers it at start-up; unset, the pool total reads 0.
struct RendererHooks
{
    /// Bytes held by the vertex-buffer pools.
    int64_t (*vertexBufferPoolTotalBytes)() = nullptr;
};

void SetRendererHooks(const RendererHooks& hooks);
const RendererHooks& GetRendererHooks();
} // namespace KelmEngine
