#pragma once
#include "app/KelmEngineAppBase.h"
#include "app/MainLoop.h"
#include "qel/runtime/IQELMainThreadWaker.h"

namespace KelmEngine
{
/// The desktop application: the base application with the timer-driven main
/// loop and the window-specific answers. Without a render window (server
/// mode) the loop still runs frames, without drawing. The loop ends when the
/// window asks to close, when a script calls Exit, or on SIGINT/SIGTERM.
class CKelmEngineAppOSX : public CKelmEngineAppBase, public MainLoopBase, public QEL::IQELMainThreadWaker
{
public:
    CKelmEngineAppOSX();
    explicit CKelmEngineAppOSX(const char* commandLine);
    ~CKelmEngineAppOSX() override;

    /// Runs the main loop; returns 0 when it ends.
    int Run(void* instance) override;
    /// One tick: pump the window's events and do one pass of work, then re-arm.
    void handle_mainloop_timer(bool ok);

    void SetWindowText(const char* text) override;
    const char* GetWindowText() override;
    void GameToClient(int&, int&, bool) override {}
    void ClientToGame(int&, int&, bool) override {}
    /// The desktop keeps the pacing set at construction.
    void SetRefreshTimer(float, int = 0) override {}
    /// Logs, stores the code and ends the main loop after the current tick;
    /// the process then shuts down and exits with the code.
    /// Asks the frame loop to end; any thread may call it.
    void Exit(int code = 0) override;
    bool AppHasFocus() override { return true; }
    void GetStats(std::string&, unsigned) override {}
    bool WriteRegStr(const std::string&, const std::string&, const std::string&, const std::string&) override { return true; }
    const char* ReadRegStr(const std::string&, const std::string&, const std::string&) override { return ""; }
    bool WriteRegDWORD(const std::string&, const std::string&, const std::string&, unsigned) override { return true; }
    unsigned ReadRegDWORD(const std::string&, const std::string&, const std::string&) override { return 0; }
    void SetAutoLowerFrameRateWhenNotFocused(bool) override {}
    void SetToggleSoundWhenNotFocused(bool) override {}
    bool GetAutoLowerFrameRateWhenNotFocused() override { return true; }
    bool GetToggleSoundWhenNotFocused() override { return true; }

    bool IsExitRequested() const { return m_bExitRequested; }

    /// A message from another thread reached a state the main thread hosts:
    /// the loop handles it right after the current handler, not a frame later.
    void WakeMainThread() override;

private:
    /// Set by Exit, which a threaded state's script may call, and read by the frame loop.
    std::atomic<bool> m_bExitRequested{false};
};

/// A new desktop application.
CKelmEngineAppOSX* CreateKelmEngineApp();
} // namespace KelmEngine
