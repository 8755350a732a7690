#pragma once
#include "app/PendingScripts.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
class IAttributeFields;
class IObject;
class CPainter;
class CPaintDevice;

/// A message that no GUI control consumed during the input step.
struct GUILeftoverMessage
{
    int32_t message; ///< the raw event id
    int32_t param;   ///< key state of key messages, wheel delta of wheel messages
    int32_t x;
    int32_t y;
};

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

    /// A new button outside the GUI tree, placed with an empty name, alignment "_lt",
    /// at (0, 0) with size (0, 0), whose drawing goes to its owner-draw handler;
    /// the caller takes the first reference. Null without a GUI.
    virtual IAttributeFields* CreateOwnerDrawButton() { return nullptr; }
    /// The messages of this input step that no control took, in arrival order;
    /// the root scene reads them after the GUI has handled input.
    virtual const std::vector<GUILeftoverMessage>& GetLeftoverMessages()
    {
        static const std::vector<GUILeftoverMessage> none;
        return none;
    }
    /// Whether the GUI has a mouse device; without one no mouse input reaches the scene.
    virtual bool HasMouseDevice() { return false; }
    /// Whether the mouse is locked (relative mode) and its movement since the last step, in steps.
    virtual bool IsMouseLocked() { return false; }
    virtual int GetMouseXDeltaSteps() { return 0; }
    virtual int GetMouseYDeltaSteps() { return 0; }
    /// Updates and draws the whole GUI tree for one frame.
    virtual void AdvanceGUI(float timeStep) {}
    /// Places the GUI on the screen rectangle; true when its logical size changed (or force is set).
    virtual bool UpdateViewport(int left, int top, int width, int height, bool force) { return false; }
    /// The current UI scaling.
    virtual float GetUIScalingX() { return 1.f; }
    virtual float GetUIScalingY() { return 1.f; }
    /// A positive x or y replaces that scale; the flags keep the minimum and maximum
    /// screen size and re-apply them (notify).
    virtual void SetUIScale(float x, float y, bool ensureMin, bool ensureMax, bool notify) {}
    /// The horizontal and vertical UI scale (1 when unscaled).
    virtual void GetUIScale(float* x, float* y)
    {
        *x = 1.f;
        *y = 1.f;
    }
    /// Whether the application window is active.
    virtual bool IsActive() { return true; }
    /// Whether the mouse pointer is inside the window's client area (never without a GUI).
    virtual bool GetMouseInClient() { return false; }
    /// The mouse position in GUI coordinates; false without a mouse.
    virtual bool GetMousePosition(int& x, int& y) { return false; }
    /// The view-projection matrix head-on displays are projected with. The root
    /// scene stores its camera's each time it prepares a frame; a mini scene
    /// graph puts its own in place for its head-on pass. False until one is stored.
    void SetViewProjMatrix(const Matrix4& viewProj)
    {
        m_viewProj = viewProj;
        m_hasViewProj = true;
    }
    void ClearViewProjMatrix() { m_hasViewProj = false; }
    bool GetViewProjMatrix(Matrix4& viewProj) const
    {
        viewProj = m_viewProj;
        return m_hasViewProj;
    }

    /// The root's painter and the device it paints on (the root); null without them.
    virtual CPainter* GetPainter() { return nullptr; }
    virtual CPaintDevice* GetPaintDevice() { return nullptr; }

    typedef IGUIRoot* (*Factory)();
    static void SetFactory(Factory factory);
    static bool HasFactory();
    /// The GUI root from the registered factory, or null without one.
    static IGUIRoot* Create();

private:
    Matrix4 m_viewProj = Matrix4::IDENTITY;
    bool m_hasViewProj = false;
};
} // namespace KelmEngine
