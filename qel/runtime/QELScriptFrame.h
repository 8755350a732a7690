#pragma once
// What the main thread holds whenever it runs a script. The frame's script
// step holds it from start to end (the block world's write lock, so that the
// light and chunk-builder threads step aside while scripts change blocks),
// and so must every other way the main thread enters a Lua state: messages
// handled between frames when a thread wakes the loop, events fired at once
// during input, callbacks of the painter and the scene during drawing,
// immediate activations. The application fills the guard once at start-up;
// every entry into a Lua state opens a CQELScriptFrameScope (through the
// entry scope of LuaStateOwner.h), so no way in is left out. On any thread but
// the main one a scope costs one comparison and takes nothing.
#include <atomic>
#include <thread>

namespace QEL
{
/** What a script frame holds, taken by the main thread's outermost scope and
 * given back when it ends. Filled by the application (not owned). */
class IQELScriptFrameGuard
{
public:
	virtual ~IQELScriptFrameGuard() = default;
	virtual void EnterScriptFrame() = 0;
	virtual void LeaveScriptFrame() = 0;
};

/** One stretch of script work on the calling thread. On the main thread the
 * outermost one enters the guard and the last to end leaves it; nested ones
 * only count. */
class CQELScriptFrameScope
{
public:
	CQELScriptFrameScope()
	{
		if (t_depth != 0)
			++t_depth;
		else if (s_mainThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
			EnterOutermost();
	}
	~CQELScriptFrameScope()
	{
		if (t_depth != 0 && --t_depth == 0)
			LeaveOutermost();
	}
	CQELScriptFrameScope(const CQELScriptFrameScope&) = delete;
	CQELScriptFrameScope& operator=(const CQELScriptFrameScope&) = delete;

	/** The guard (null: nothing to take). Set on the main thread outside any scope. */
	static void SetGuard(IQELScriptFrameGuard* guard);
	/** The thread that runs the frames and the main-thread states (the runtime keeps it). */
	static void SetMainThread(std::thread::id thread);

private:
	static void EnterOutermost();
	static void LeaveOutermost();

	static std::atomic<std::thread::id> s_mainThread;
	/** Open scopes of this thread: only the main thread's are counted. */
	static inline thread_local int t_depth = 0;
};
} // namespace QEL
