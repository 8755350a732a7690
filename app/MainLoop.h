#pragma once
#include <chrono>
#include <functional>
#include <memory>

namespace KelmEngine
{
/// A single-threaded event loop with one steady timer: the desktop main loop
/// waits on the timer between ticks instead of spinning. Interrupt and
/// termination signals of the process end the loop through the handler given
/// to WatchStopSignals. Boost.Asio stays inside the implementation.
class MainLoopBase
{
public:
    MainLoopBase();
    virtual ~MainLoopBase();
    MainLoopBase(const MainLoopBase&) = delete;
    MainLoopBase& operator=(const MainLoopBase&) = delete;

    /// Arms the timer to fire after the delay (cancelling a pending wait) and
    /// calls the handler then; the handler gets false when the wait was cancelled.
    void ArmTimer(std::chrono::milliseconds delay, std::function<void(bool ok)> handler);
    void CancelTimer();
    /// Queues the handler to run on the loop's thread; callable from any thread.
    void Post(std::function<void()> handler);
    /// Calls the handler (on the loop's thread) when the process receives SIGINT or SIGTERM.
    void WatchStopSignals(std::function<void()> handler);
    /// Runs the loop until it has no more work: after a handler that did not re-arm.
    void MainLoopRun();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace KelmEngine
