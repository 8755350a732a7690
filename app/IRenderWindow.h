#pragma once
#include "core/IObject.h"

namespace KelmEngine
{
/// The window the engine draws into. The platform shell implements it over its
/// windowing library and registers a factory; the application only forwards to
/// it. Main thread only.
class IRenderWindow : public IObject
{
public:
    /// Content-area size in backing-store pixels.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    /// True once the user or the system asked the window to close.
    virtual bool ShouldClose() = 0;
    /// Pumps pending operating-system events into the engine's input queues.
    virtual void PollEvents() = 0;
    virtual void SetTitle(const char* title) {}
    virtual const char* GetTitle() { return ""; }

    /// Creates a window of that content size, or null when it cannot.
    typedef IRenderWindow* (*Factory)(int width, int height);
    /// The platform shell registers its window factory; null removes it.
    static void SetFactory(Factory factory);
    static Factory GetFactory();
};

/// A new render window from the registered factory; null when no platform
/// shell is registered or the window cannot be created.
IRenderWindow* CreateKelmRenderWindow(int width, int height);
} // namespace KelmEngine
