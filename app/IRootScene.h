#pragma once
#include "app/PendingScripts.h"
#include "core/RefCounted.h"

namespace KelmEngine
{
class IAttributeFields;
class IEnvironmentSim;
class IKelmDebugDraw;
class IScenePhysics;
class LinearColor;

/// The root scene as the application drives it. The scene graph implements it
/// and registers a factory; until then the application uses CDefaultRootScene,
/// which draws nothing but owns an environment simulator so that scripts run.
class IRootScene : public CRefCounted
{
public:
    /// Advances the scene by the step; renderNumber 0 for the frame's animation.
    virtual void Animate(double step, int renderNumber) = 0;
    virtual void Cleanup() {}
    virtual LinearColor GetClearColor() = 0;
    /// The environment simulator, or null while the scene has none.
    virtual IEnvironmentSim* GetEnvSim() = 0;
    /// The scene's physics world, or null while it has none.
    virtual IScenePhysics* GetPhysics() { return nullptr; }
    /// The scene's debug drawer, which physics draws through; null draws nothing.
    virtual IKelmDebugDraw* GetDebugDrawer() { return nullptr; }
    /// Script callbacks queued by scene objects during the frame.
    virtual PendingScriptList& GetScripts() = 0;
    /// The world's script sandbox state name, or null when the world names none.
    virtual const char* GetScriptSandBox() { return nullptr; }

    /// Input: the current camera's step (false when there is no camera), then the scene's own.
    virtual bool HandleCameraInput() { return false; }
    virtual bool HandleUserInput() { return false; }
    /// Whether frame reports are generated (CGlobals::WillGenReport).
    virtual bool IsGenerateReport() { return false; }
    /// Applies the mouse-inverse flag to the current camera, if any.
    virtual void SetCameraInvertPitch(bool invert) {}

    /// Root-scene set-up at start-up (bounding rectangle, object type).
    virtual void SetBoundRect(float width, float height, float depth) {}
    virtual void SetMyType(int type) {}

    /// Device-object passes and renderer recreation (GL names forgotten, not deleted).
    virtual void InitDeviceObjects() {}
    virtual void RestoreDeviceObjects() {}
    virtual void InvalidateDeviceObjects() {}
    virtual void DeleteDeviceObjects() {}
    virtual void RendererRecreated() {}

    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }

    typedef IRootScene* (*Factory)();
    /// The scene graph registers its root-scene factory; null restores the default scene.
    static void SetFactory(Factory factory);
    /// A new root scene (count 0) from the registered factory or the default.
    static IRootScene* Create();
};
} // namespace KelmEngine
