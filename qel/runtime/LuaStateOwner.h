#pragma once
// One thread in a Lua state at a time. A scripting state has one owner
// thread: the thread that made it, then the one that processes its runtime
// state (the main thread while the main thread hosts it, the state's own
// thread once that runs; the runtime hands it over, see CQELRuntimeState and
// CQELRuntime). Every native entry into the Lua state (code text, a file, an
// activation, a message, a call from an engine callback) opens a
// KELM_LUA_ENTRY scope. In builds with the owner check the scope compares the
// calling thread with the owner, one comparison, and when they differ aborts
// with both threads' stacks: the caller's, and the owner's at its last
// outermost entry. Code that may run on another thread asks
// IsOwnedByCallingThread, or the runtime's IsProcessedByCallingThread, and
// posts to the state's queue instead.
//
// The check is on in debug builds (no NDEBUG) and in the sanitizer builds,
// which define KELM_CHECK_STATE_OWNER=1 (the CMake option of that name); in
// the other builds the scope is nothing at all.

#if !defined(KELM_CHECK_STATE_OWNER)
#if defined(NDEBUG)
#define KELM_CHECK_STATE_OWNER 0
#else
#define KELM_CHECK_STATE_OWNER 1
#endif
#endif

#include <atomic>
#include <thread>

namespace KelmScripting
{
class CQELScriptingState;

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

#if KELM_CHECK_STATE_OWNER
/** One native entry into a scripting state's Lua state, for its lifetime. */
class CLuaEntryScope
{
public:
	/** caller: the return address of the entry function (who called it). */
	CLuaEntryScope(CQELScriptingState& state, const char* entry, void* caller);
	~CLuaEntryScope();
	CLuaEntryScope(const CLuaEntryScope&) = delete;
	CLuaEntryScope& operator=(const CLuaEntryScope&) = delete;

private:
	CQELScriptingState& m_state;
};
#define KELM_LUA_ENTRY_NAME2(a, b) a##b
#define KELM_LUA_ENTRY_NAME(line) KELM_LUA_ENTRY_NAME2(kelmLuaEntry_, line)
/** Opens an entry scope into the scripting state (a reference) named entry. */
#define KELM_LUA_ENTRY(state, entry) \
	::KelmScripting::CLuaEntryScope KELM_LUA_ENTRY_NAME(__LINE__)((state), (entry), __builtin_return_address(0))
#else
#define KELM_LUA_ENTRY(state, entry) ((void)0)
#endif
} // namespace KelmScripting
