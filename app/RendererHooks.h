#pragma once

#include <cstdint>

namespace KelmEngine
{
/// Per-frame and device work of the renderer's buffer pools, which the frame
/// reaches through these hooks until the world asset manager owns the pools.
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
    /// Bytes held by the vertex-buffer pools.
    int64_t (*vertexBufferPoolTotalBytes)() = nullptr;
};

void SetRendererHooks(const RendererHooks& hooks);
const RendererHooks& GetRendererHooks();
} // namespace KelmEngine
