#pragma once
#include "core/RefCounted.h"

namespace KelmEngine
{
class IAttributeFields;
class IRootScene;
class IGUIRoot;

/// The viewports of the window and their drawing per pipeline stage. The
/// scene subsystem implements it and registers a factory; without one the
/// application has no viewport manager and draws no viewports.
class IViewportManager : public CRefCounted
{
public:
    /// Layout 0: one scene viewport and one GUI viewport.
    virtual void SetLayout(int layout, IRootScene* scene, IGUIRoot* gui) {}
    virtual void UpdateViewport(int width, int height) {}
    /// Draws every viewport of the pipeline stage (1 scene, 50 GUI, 51 overlay).
    virtual void Render(double step, int stage) {}

    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }
    /// The viewport at the index as an attribute object, created when missing;
    /// null for an index outside the manager's limits.
    virtual IAttributeFields* CreateGetViewport(int index) { return nullptr; }
    /// Applies the active viewport's rectangle to the render device; draws nothing.
    virtual void DrawQuad() {}
    /// The active viewport's rectangle as fractions of the window: scale (width,
    /// height) and offset (left, top); either pointer may be null. False without one.
    virtual bool GetActiveViewportTransform(float* scale, float* offset) { return false; }

    typedef IViewportManager* (*Factory)();
    static void SetFactory(Factory factory);
    static IViewportManager* Create();
};
} // namespace KelmEngine
