#pragma once
#include "core/RefCounted.h"

#include <string>

namespace KelmEngine
{
class IAttributeFields;
/// The world asset manager as the application drives it. The asset subsystem
/// implements it and registers a factory; without one the application holds a
/// plain manager that owns nothing.
class IWorldAsset : public CRefCounted
{
public:
    /// Releases every asset.
    virtual void Cleanup() {}
    /// The managers' per-frame device work.
    virtual void RenderFrameMove(float step) {}
    /// The frame is drawn and not yet shown: what must read it reads it now.
    virtual void FrameRendered() {}
    virtual void InitDeviceObjects() {}
    virtual void RestoreDeviceObjects() {}
    virtual void InvalidateDeviceObjects() {}
    virtual void DeleteDeviceObjects() {}
    virtual void RendererRecreated() {}

    /// Whether a texture asset is registered under the key (no loading).
    virtual bool HasTexture(const std::string& key) { return false; }

    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }

    typedef IWorldAsset* (*Factory)();
    static void SetFactory(Factory factory);
    /// A new world asset manager (count 0) from the registered factory or the plain one.
    static IWorldAsset* Create();
};
} // namespace KelmEngine
