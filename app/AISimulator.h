#pragma once
#include "app/EventHandler.h"

#include <string>

namespace QEL
{
class CQELRuntime;
}

namespace KelmEngine
{
class BlockReadWriteLock;

/// The per-frame simulation driver: runs the script frame, owns the game-loop
/// file and its interval, and runs script code in the main runtime state for
/// the engine (it is the events center's script runner). Main thread only.
class CAISimulator : public IEventScriptRunner
{
public:
    CAISimulator();
    ~CAISimulator() override;

    static CAISimulator* GetSingleton();

    /// One script frame with the simulation step (seconds).
    void FrameMove(float step);

    void SetGameLoop(const std::string& file);
    const std::string& GetGameLoop() const { return m_sGameLoopFile; }
    void SetGameLoopInterval(float seconds) { m_fGameLoopInterval = seconds; }
    float GetGameLoopInterval() const { return m_fGameLoopInterval; }

    /// Queues the code in the main runtime state (run in the next script frame).
    void AddQELCommand(const std::string& code);
    /// Runs the code at once in the main runtime state; queues it there when
    /// the main state runs on a thread of its own.
    int QELDoString(const char* code, int length) override;
    /// Loads a file into the main runtime state at once.
    int QELLoadFile(const char* file, bool reload);
    /// Activates the file from the main runtime state with the code as its message.
    int QELActivate(const char* file, const char* code, int length) override;

    /// Switches networking off and marks the driver cleaned up.
    void CleanUp();
    bool IsCleanedUp() const { return m_bIsCleanedUp; }
    /// A new application in the process starts with the driver not cleaned up.
    void ResetCleanUp()
    {
        m_bIsCleanedUp = false;
        m_bGameLoopRan = false;
    }
    /// True once a script frame has run the game-loop file, or when there is
    /// none: from then on its handlers can hear events.
    bool IsGameLoopStarted() const { return m_bGameLoopRan || m_sGameLoopFile.empty(); }

    QEL::CQELRuntime* GetRuntime() const { return m_pRuntime; }
    /// The runtime the driver runs (tests); null disables the script frame.
    void SetRuntime(QEL::CQELRuntime* runtime) { m_pRuntime = runtime; }

    /// The block world's write lock, held for the whole script frame and by
    /// every other script the main thread runs; the block world registers it
    /// (null: no lock).
    static void SetBlockWorldLock(BlockReadWriteLock* lock);

    /// The game-loop clock (seconds since the last game-loop activation).
    static float GetGameLoopElapsed();
    static void SetGameLoopElapsed(float seconds);

private:
    std::string m_sGameLoopFile;
    float m_fGameLoopInterval;
    bool m_bGameLoopRan = false;
    QEL::CQELRuntime* m_pRuntime;
    bool m_bIsCleanedUp;
};
} // namespace KelmEngine
