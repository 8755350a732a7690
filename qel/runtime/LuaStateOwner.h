#pragma once
// One thread in a Lua state at a time. A scripting state has one owner
// thread: the thread that made it, then the one that processes its runtime
// state (the main thread while the main thread hosts it, the state's own
// thread once that runs; the runtime hands it over, see CQELRuntimeState and
// CQELRuntime). Every native entry into the Lua state (code text, a file, an
// activation, a message, a call from an engine callback) opens a
// KELM_LUA_ENTRY scope (which also takes what the script frame holds on the
// main thread, QELScriptFrame.h). In builds with the owner check the scope compares the
// calling thread with the owner, one comparison, and when they differ aborts
// with both threads' stacks: the caller's, and the owner's at its last
// outermost entry. Code that may run on another thread asks
// IsOwnedByCallingThread, or the runtime's IsProcessedByCallingThread, and
// posts to the state's queue instead.
//
// The check is on in debug builds (no NDEBUG) and in the sanitizer builds,
// which define KELM_CHECK_STATE_OWNER=1 (the CMake option of that name); in
// the other builds the scope only notes the running state and the frame.

#if !defined(KELM_CHECK_STATE_OWNER)
#if defined(NDEBUG)
#define KELM_CHECK_STATE_OWNER 0
#else
#define KELM_CHECK_STATE_OWNER 1
#endif
#endif

#include "qel/runtime/QELScriptFrame.h"

#include <atomic>
#include <thread>

namespace KelmScripting
{
class CQELScriptingState;
/** The owner check's steps of an entry (CQELScriptingState::EnterChecked, LeaveChecked). */
void EnterCheckedOf(CQELScriptingState& state, const char* entry, void* caller);
void LeaveCheckedOf(CQELScriptingState& state);

/** The owner thread's last outermost entry into a scripting state, kept for
 * the report of a foreign entry (which reads it from the other thread, hence
 * the atomics). The stack is taken again only when the entry comes from
 * another place or another thread than the last one taken, so a stream of
 * messages costs one comparison each. */
struct SLuaEntryRecord
{
	enum { MaxFrames = 24 };
	std::atomic<int> depth{0};                 // open entry scopes (written by the owner only)
	std::atomic<const char*> entry{nullptr};   // the outermost entry's name
	std::atomic<void*> site{nullptr};          // its caller when the stack was taken
	std::atomic<std::thread::id> recorder{};   // the thread that took the stack
	std::atomic<int> recorderTid{0};           // its kernel thread id
	std::atomic<int> frameCount{0};
	std::atomic<void*> frames[MaxFrames];
};

/** One native entry into a scripting state's Lua state, for its lifetime.
 * It marks the state as the one running on the calling thread (innermost
 * entry first: CQELScriptingState::GetRunningState), holds what the script
 * frame holds when the thread is the main one (QELScriptFrame.h), and in
 * builds with the owner check checks the calling thread. */
class CLuaEntryScope
{
public:
	/** caller: the return address of the entry function (who called it). */
	CLuaEntryScope(CQELScriptingState& state, const char* entry, void* caller);
	~CLuaEntryScope();
	CLuaEntryScope(const CLuaEntryScope&) = delete;
	CLuaEntryScope& operator=(const CLuaEntryScope&) = delete;

	/** The innermost scripting state that the calling thread runs. */
	static inline thread_local CQELScriptingState* t_runningState = nullptr;

private:
	CQELScriptingState& m_state;
	CQELScriptingState* m_previous;
	QEL::CQELScriptFrameScope m_frame;
};
#define KELM_LUA_ENTRY_NAME2(a, b) a##b
#define KELM_LUA_ENTRY_NAME(line) KELM_LUA_ENTRY_NAME2(kelmLuaEntry_, line)
/** Opens an entry scope into the scripting state (a reference) named entry. */
#define KELM_LUA_ENTRY(state, entry) \
	::KelmScripting::CLuaEntryScope KELM_LUA_ENTRY_NAME(__LINE__)((state), (entry), __builtin_return_address(0))

// Every message passes one: inline, and in builds without the owner check
// only the running state and the frame's count.
inline CLuaEntryScope::CLuaEntryScope(CQELScriptingState& state, const char* entry, void* caller)
	: m_state(state), m_previous(t_runningState)
{
#if KELM_CHECK_STATE_OWNER
	EnterCheckedOf(m_state, entry, caller);
#else
	(void)entry;
	(void)caller;
#endif
	t_runningState = &m_state;
}

inline CLuaEntryScope::~CLuaEntryScope()
{
	t_runningState = m_previous;
#if KELM_CHECK_STATE_OWNER
	LeaveCheckedOf(m_state);
#endif
}
} // namespace KelmScripting
