/*
 * Runs the application from a timer that Run arms once and each completed tick arms again. A tick
 * polls the window, if there is one, then calls DoWork; messages for the main thread are handled
 * between ticks by posted handlers. Exit and stop signals set one atomic flag, which ticks and
 * handlers check before working.
 */
#include "app/KelmEngineAppOSX.h"

#include "app/IRenderWindow.h"
#include "qel/runtime/QELRuntime.h"

namespace KelmEngine
{
namespace
{
constexpr std::chrono::milliseconds kFirstTick(50);
// Armed after a tick's work, so the work adds to the period: 6 ms of work puts tick starts about
// 16 ms apart.
constexpr std::chrono::milliseconds kTickPeriod(10);
} // namespace

CKelmEngineAppOSX::CKelmEngineAppOSX() = default;

CKelmEngineAppOSX::CKelmEngineAppOSX(const char* commandLine) : CKelmEngineAppBase(commandLine) {}

CKelmEngineAppOSX::~CKelmEngineAppOSX()
{
    CancelTimer();
    // States on threads of their own may still call into the application (Exit): they end
    // here, while it is whole, not in the base's destructor, which begins by making it a base.
    StopApp();
}

int CKelmEngineAppOSX::Run(void*)
{
    WatchStopSignals([this] {
        m_bExitRequested = true;
        CancelTimer();
    });
    ArmTimer(kFirstTick, [this](bool ok) { handle_mainloop_timer(ok); });
    QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
    runtime->SetMainThreadWaker(this);
    MainLoopRun();
    // The runtime must not keep a pointer to this object once the loop has ended.
    runtime->SetMainThreadWaker(nullptr);
    return 0;
}

void CKelmEngineAppOSX::WakeMainThread()
{
    Post([this] {
        // Tested when the handler runs, since an exit or suspend may come after the post.
        if (!m_bExitRequested && GetAppState() != KelmEngineAppState_Suspended)
            QEL::CQELRuntime::GetInstance()->ProcessMainThreadMessages();
    });
}

void CKelmEngineAppOSX::handle_mainloop_timer(bool ok)
{
    if (!ok || m_bExitRequested)
    {
        CancelTimer();
        return;
    }
    if (IRenderWindow* window = GetRenderWindow())
    {
        if (window->ShouldClose())
        {
            CancelTimer();
            return;
        }
        window->PollEvents();
    }
    DoWork();
    // DoWork may itself lead to Exit; re-arming then would cost another tick.
    if (m_bExitRequested)
    {
        CancelTimer();
        return;
    }
    ArmTimer(kTickPeriod, [this](bool ok2) { handle_mainloop_timer(ok2); });
}

void CKelmEngineAppOSX::SetWindowText(const char* text)
{
    if (IRenderWindow* window = GetRenderWindow())
        window->SetTitle(text ? text : "");
}

const char* CKelmEngineAppOSX::GetWindowText()
{
    IRenderWindow* window = GetRenderWindow();
    return window ? window->GetTitle() : "";
}

void CKelmEngineAppOSX::Exit(int code)
{
    CKelmEngineAppBase::Exit(code);
    // Leaves the timer alone, so a waiting tick still fires, sees the flag and stops.
    m_bExitRequested = true;
}

CKelmEngineAppOSX* CreateKelmEngineApp() { return new CKelmEngineAppOSX(); }
} // namespace KelmEngine
