/*
 * Sets the contract between the application object and the code that drives or queries it: start
 * and stop, the device object steps, window and input state, settings, and the step of a frame.
 * Callers hold just this interface, so they do not depend on the concrete application class. Pure
 * virtual members must be supplied by the implementation, while the few with a body fall back to a
 * fixed answer. Those fallbacks describe an application in server mode, so one with a window has
 * to override them where they do not fit.
 */
#pragma once
#include "app/BaseInterface.h"

#include <cstdarg>
#include <string>

namespace QEL
{
class IQELRuntime;
}

namespace KelmEngine
{
class CRefCounted;
class IAttributeFields;
class IRenderWindow;
class IViewportManager;
class Vector2;

/// The application state.
enum KelmEngineAppState : int32_t
{
    // The values are not consecutive: 1, 3 and 5 name no state. Do not step through them by adding
    // one, since Initializing + 1 gives 3 while Running is 4.
    KelmEngineAppState_None = 0,
    KelmEngineAppState_Initializing = 2,
    KelmEngineAppState_Running = 4,
    KelmEngineAppState_Suspended = 6,
    KelmEngineAppState_Exiting = 7,
};

/// The application interface that scripts, the settings object, plug-ins and
/// the platform shell call. One application object per process; reached
/// through CGlobals::GetApp.
class IKelmEngineApp : public BaseInterface
{
public:
    virtual IRenderWindow* GetRenderWindow() = 0;
    /// Turns a render window (null in server mode) and a command line into a running engine.
    virtual bool InitApp(IRenderWindow* window, const char* commandLine) = 0;
    virtual bool StartApp() = 0;
    virtual void StopApp() = 0;
    /// Runs the main loop until it ends; returns 0.
    virtual int Run(void* instance) = 0;
    virtual int DoWork() = 0;

    // IGUIRoot has the same four steps, but there they return nothing and the restore step takes
    // the width and height.
    virtual int InitDeviceObjects() = 0;
    virtual int RestoreDeviceObjects() = 0;
    virtual int InvalidateDeviceObjects() = 0;
    virtual int DeleteDeviceObjects() = 0;

    virtual void EnablePassiveRendering(bool enable) = 0;
    virtual bool IsPassiveRenderingEnabled() = 0;
    virtual void Enable3DRendering(bool enable) = 0;
    virtual bool Is3DRenderingEnabled() = 0;
    virtual void SetFullScreenMode(bool full) = 0;
    virtual bool IsFullScreenMode() = 0;
    virtual void BringWindowToTop() = 0;
    virtual void SetAllowWindowClosing(bool allow) = 0;
    virtual bool IsWindowClosingAllowed() = 0;
    virtual int GetMultiSampleType() = 0;
    virtual void SetMultiSampleType(int type) = 0;
    virtual bool SetWindowedMode(bool windowed) = 0;
    virtual bool IsWindowedMode() = 0;
    virtual void SetWindowText(const char* text) = 0;
    virtual const char* GetWindowText() = 0;
    // Both coordinates are passed by reference, so copy them first if the old values are still
    // needed. The default argument is taken from the type the call is made through, not from the
    // override that runs, so an override should repeat the same default.
    virtual void GameToClient(int& x, int& y, bool inBackbuffer = true) = 0;
    virtual void ClientToGame(int& x, int& y, bool inBackbuffer = true) = 0;
    virtual void WriteConfigFile(const char* fileName) = 0;
    virtual bool HasNewConfig() = 0;
    virtual void SetHasNewConfig(bool hasNewConfig) = 0;
    virtual void SetIgnoreWindowSizeChange(bool ignore) = 0;
    virtual bool GetIgnoreWindowSizeChange() = 0;

    virtual void SetRefreshTimer(float interval, int frameRateControl = 0) = 0;
    virtual float GetRefreshTimer() = 0;

    virtual KelmEngineAppState GetAppState() = 0;
    virtual void SetAppState(KelmEngineAppState state) = 0;
    virtual void ActivateApp(bool active) = 0;
    virtual bool IsAppActive() = 0;
    virtual unsigned GetCoreUsage() = 0;
    virtual void SetCoreUsage(unsigned usage) = 0;

    /// Asks the application to end with the code.
    virtual void Exit(int code = 0) = 0;
    virtual void SetReturnCode(int code) = 0;
    virtual int GetReturnCode() = 0;
    virtual QEL::IQELRuntime* GetQELRuntime() = 0;
    virtual bool IsTouchInputting() = 0;
    virtual bool IsSlateMode() = 0;

    // The compiler checks the arguments against the format. The implicit this counts as argument
    // 1, which makes the format number 2 and the first variable argument number 3.
    virtual void WriteToLog(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    // The text goes in as an argument, not as the format, so percent signs are logged literally;
    // as a format, "50% done" would have "% d" read as a conversion. The text must not be null, as
    // %s needs a string.
    virtual void AppLog(const char* text) { WriteToLog("%s", text); }
    virtual void SetTouchInputting(bool touch) = 0;
    virtual void SystemMessageBox(const std::string& text) = 0;
    virtual void SetAppCommandLine(const char* commandLine) = 0;
    virtual const char* GetAppCommandLineByParam(const char* name, const char* defaultValue) = 0;
    virtual const char* GetAppCommandLine() = 0;

    // The result is delivered through the pointer, so the caller supplies an existing Vector2.
    virtual void GetScreenResolution(Vector2* out) = 0;
    virtual void SetScreenResolution(const Vector2& size) = 0;
    // The fallback is a constant, not a measurement.
    virtual float GetFPS() { return 30.f; }
    /// Keeps one count of a process-wide object until shutdown; returns it.
    virtual CRefCounted* AddToSingletonReleasePool(CRefCounted* object) { return object; }
    // True unless overridden, so an application with a render window must return false itself.
    virtual bool IsServerMode() { return true; }
    // The setter below is pure but this getter is not. An implementation that stores the request
    // must override both, or callers keep reading false after a request was set.
    virtual bool HasClosingRequest() { return false; }
    virtual void SetHasClosingRequest(bool request) = 0;
    // The fallback leaves mainFile untouched, so test the result before using it.
    virtual bool LoadQELPackage(const char* path, std::string& mainFile) { return false; }
    virtual bool ForceRender() { return false; }
    // May be null, so check it before building a std::string from it.
    virtual const char* GetModuleDir() { return nullptr; }
    /// The engine settings object: the root of the attribute tree.
    virtual IAttributeFields* GetAttributeObject() { return nullptr; }
    virtual void ShowWindow(bool show) = 0;

    virtual bool AppHasFocus() = 0;
    /// The simulation and input step of one frame at the application time (seconds).
    virtual bool FrameMove(double time) = 0;
    virtual int FinalCleanup() = 0;
    virtual void GetStats(std::string& output, unsigned kind) = 0;
    virtual bool WriteRegStr(const std::string& root, const std::string& key, const std::string& name, const std::string& value) = 0;
    virtual void SetAutoLowerFrameRateWhenNotFocused(bool enable) = 0;
    virtual const char* ReadRegStr(const std::string& root, const std::string& key, const std::string& name) = 0;
    virtual bool WriteRegDWORD(const std::string& root, const std::string& key, const std::string& name, unsigned value) = 0;
    virtual unsigned ReadRegDWORD(const std::string& root, const std::string& key, const std::string& name) = 0;
    virtual bool GetAutoLowerFrameRateWhenNotFocused() = 0;
    virtual void SetToggleSoundWhenNotFocused(bool enable) = 0;
    virtual bool GetToggleSoundWhenNotFocused() = 0;
    virtual IViewportManager* GetViewportManager() = 0;
    virtual void setIMEKeyboardState(bool open, bool moveView, int ctrlBottom, const std::string& editParams) = 0;
    virtual void SetWindowMaximized(bool maximized) = 0;
    virtual bool IsWindowMaximized() = 0;
    virtual void GetVisibleSize(Vector2* out) = 0;
};
} // namespace KelmEngine
