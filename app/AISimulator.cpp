#include "app/AISimulator.h"

#include "app/EventsCenter.h"
#include "app/Globals.h"
#include "app/IAsyncLoader.h"
#include "app/IGUIRoot.h"
#include "app/IRootScene.h"
#include "io/BlockReadWriteLock.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELScriptFrame.h"

#include <atomic>

namespace KelmEngine
{
namespace
{
/// Starts high so that the first script frame always activates the game loop.
float g_gameLoopElapsed = 1000.f;
std::atomic<BlockReadWriteLock*> g_blockWorldLock{nullptr};

constexpr int kMaxDeviceWorkItemsPerFrame = 100;
const char* const kNilMessage = "msg=nil;";

/// What every script the main thread runs holds (the frame, messages handled
/// between frames, events, callbacks): the block world's write lock, so that the
/// world's reader threads step aside while scripts change blocks. The runtime's
/// scopes take it (the outermost one of the main thread) and give it back on
/// every path out.
class CBlockWorldFrameGuard : public QEL::IQELScriptFrameGuard
{
public:
    void EnterScriptFrame() override
    {
        m_held = g_blockWorldLock.load();
        if (m_held)
            m_held->BeginWrite();
    }
    void LeaveScriptFrame() override
    {
        if (m_held)
            m_held->EndWrite();
        m_held = nullptr;
    }

private:
    /// The lock taken, given back also when another was registered meanwhile.
    BlockReadWriteLock* m_held = nullptr;
};
CBlockWorldFrameGuard g_frameGuard;

void PostScripts(PendingScriptList& scripts, QEL::CQELRuntimeState& state)
{
    const size_t count = scripts.size();
    for (size_t i = 0; i < count; ++i)
        state.Activate_async(scripts[i].file, scripts[i].code.c_str(), (int)scripts[i].code.size(), 0);
    scripts.clear();
}
} // namespace

CAISimulator::CAISimulator()
    : m_sGameLoopFile("(gl)script/gameinterface.lua"), m_fGameLoopInterval(0.5f),
      m_pRuntime(QEL::CQELRuntime::GetInstance()), m_bIsCleanedUp(false)
{
}

CAISimulator::~CAISimulator() = default;

CAISimulator* CAISimulator::GetSingleton()
{
    static CAISimulator s_instance;
    return &s_instance;
}

void CAISimulator::SetBlockWorldLock(BlockReadWriteLock* lock)
{
    g_blockWorldLock.store(lock);
    QEL::CQELScriptFrameScope::SetGuard(lock ? &g_frameGuard : nullptr);
}
float CAISimulator::GetGameLoopElapsed() { return g_gameLoopElapsed; }
void CAISimulator::SetGameLoopElapsed(float seconds) { g_gameLoopElapsed = seconds; }

void CAISimulator::SetGameLoop(const std::string& file)
{
    if (file != m_sGameLoopFile)
        m_sGameLoopFile = file;
}

void CAISimulator::FrameMove(float step)
{
    g_gameLoopElapsed += step;
    if (CGlobals::GetEnvSim() == nullptr || m_pRuntime == nullptr)
        return;

    QEL::CQELRuntimeState_ptr mainState = m_pRuntime->GetMainRuntimeState();
    // held for the whole script frame, as by every other script the main thread runs
    const QEL::CQELScriptFrameScope scriptFrame;

    if (IAsyncLoader* loader = CGlobals::GetAsyncLoader())
        loader->ProcessDeviceWorkItems(kMaxDeviceWorkItemsPerFrame, false);

    bool gameLoopActivated = false;
    if (g_gameLoopElapsed > m_fGameLoopInterval)
    {
        g_gameLoopElapsed = 0.f;
        if (!m_sGameLoopFile.empty())
        {
            m_pRuntime->QEL_Activate(mainState, m_sGameLoopFile.c_str(), kNilMessage, 0, 0, 2, 3);
            gameLoopActivated = true;
        }
    }

    CEventsCenter::GetInstance()->FireAllUnhandledEvents();

    if (IRootScene* scene = CGlobals::GetScene())
    {
        PendingScriptList& scripts = scene->GetScripts();
        if (!scripts.empty())
        {
            QEL::CQELRuntimeState_ptr target;
            if (const char* sandbox = scene->GetScriptSandBox())
                target = m_pRuntime->CreateGetRuntimeState(sandbox, 0);
            if (!target)
                target = mainState;
            if (target)
                PostScripts(scripts, *target);
            else
                scripts.clear();
        }
    }

    if (IGUIRoot* gui = CGlobals::GetGUI())
    {
        PendingScriptList& scripts = gui->GetScripts();
        if (!scripts.empty())
        {
            if (mainState)
                PostScripts(scripts, *mainState);
            else
                scripts.clear();
        }
    }

    m_pRuntime->Run(true);
    if (gameLoopActivated)
        m_bGameLoopRan = true;
}

void CAISimulator::AddQELCommand(const std::string& code)
{
    if (m_pRuntime == nullptr)
        return;
    if (QEL::CQELRuntimeState_ptr state = m_pRuntime->GetMainRuntimeState())
        state->Activate_async("", code.c_str(), (int)code.size(), 0);
}

int CAISimulator::QELDoString(const char* code, int length)
{
    if (m_pRuntime == nullptr || code == nullptr)
        return -1;
    QEL::CQELRuntimeState_ptr state = m_pRuntime->GetMainRuntimeState();
    if (!state)
        return -1;
    // a main state that runs on its own thread gets the code as a message
    return m_pRuntime->DoStringInState(*state, code, length);
}

int CAISimulator::QELLoadFile(const char* file, bool reload)
{
    if (m_pRuntime == nullptr || file == nullptr)
        return -1;
    return m_pRuntime->QEL_LoadFile(m_pRuntime->GetMainRuntimeState(), file, reload) ? 0 : -1;
}

int CAISimulator::QELActivate(const char* file, const char* code, int length)
{
    if (m_pRuntime == nullptr || file == nullptr)
        return -1;
    return m_pRuntime->QEL_Activate(m_pRuntime->GetMainRuntimeState(), file, code, length, 0, 2, 3);
}

void CAISimulator::CleanUp()
{
    // Networking is switched off by the network layer's own clean-up in the
    // runtime's Cleanup; here the flag gates the end-of-simulation event.
    m_bIsCleanedUp = true;
}
} // namespace KelmEngine
