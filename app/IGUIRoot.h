#pragma once
#include "app/PendingScripts.h"
#include "core/RefCounted.h"

#include <string>

namespace KelmEngine
{
class IAttributeFields;
class IObject;
/// The GUI root as the application drives it. The GUI subsystem implements it
/// and registers a factory; without one the application has no GUI root.
class IGUIRoot : public CRefCounted
{
public:
    virtual void OneTimeGUIInit() {}
    /// Handles the buffered mouse, key and touch input.
    virtual void HandleUserInput() {}
    /// Empties the GUI tree and drops its input buffers and resources without
    /// destroying the root.
    virtual void ClearGUI() {}
    /// Script callbacks queued by GUI controls during the frame.
    virtual PendingScriptList& GetScripts() = 0;
    virtual void SetCaptureMouse(bool capture) {}
    virtual bool IsMouseCaptured() { return false; }

    virtual void InitDeviceObjects() {}
    virtual void RestoreDeviceObjects(int width, int height) {}
    virtual void InvalidateDeviceObjects() {}
    virtual void DeleteDeviceObjects() {}

    /// The object scripts and tools browse in the attribute tree; null when it has none.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }
    /// The GUI control of that name, or null (head-on displays draw GUI templates by name).
    virtual IObject* GetUIObject(const std::string& name) { return nullptr; }

    typedef IGUIRoot* (*Factory)();
    static void SetFactory(Factory factory);
    /// The GUI root from the registered factory, or null without one.
    static IGUIRoot* Create();
};
} // namespace KelmEngine
