// The entry scope of the scripting states (LuaStateOwner.h): the running
// state, the owner check with the owner's record of its entries and the report
// that ends the process when another thread enters, and the main thread's
// script frame (QELScriptFrame.h).
#include "qel/runtime/LuaStateOwner.h"
#include "qel/runtime/QELScriptFrame.h"

#include "qel/runtime/QELScriptingState.h"
#include "util/Logger.h"
#include "util/Platform.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELM_SANITIZER_STACKS 1
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELM_SANITIZER_STACKS 1
#endif
#if defined(KELM_SANITIZER_STACKS) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#else
#undef KELM_SANITIZER_STACKS
#endif

namespace KelmScripting
{
namespace
{
/** Writes the frames to standard error, with file and line where the build can tell them. */
void PrintFrames(void* const* frames, int count)
{
#if defined(KELM_SANITIZER_STACKS)
	for (int i = 0; i < count; ++i)
	{
		char line[1024];
		// a return address: the call is the byte before it
		__sanitizer_symbolize_pc(static_cast<char*>(frames[i]) - 1, "%p %F %L", line, sizeof(line));
		std::fprintf(stderr, "    #%d %s\n", i, line);
	}
#else
	backtrace_symbols_fd(const_cast<void**>(frames), count, STDERR_FILENO);
#endif
}

[[noreturn]] void ReportForeignEntry(const CQELScriptingState& state, const SLuaEntryRecord* record, const char* entry)
{
	const int callerTid = KelmEngine::GetThisThreadID();
	const std::thread::id owner = state.GetOwnerThread();
	const char* name = state.GetOwnerCheckName();
	KelmEngine::CLogger::GetSingleton().WriteFormated(
		"fatal error: thread %d entered the Lua state of runtime state \"%s\" (%s) that another thread owns\n", callerTid, name, entry);
	std::fprintf(stderr, "fatal error: thread %d entered the Lua state of runtime state \"%s\" (%s) that another thread owns\n",
		callerTid, name, entry);
	std::fprintf(stderr, "  the calling thread's stack (thread %d):\n", callerTid);
#if defined(KELM_SANITIZER_STACKS)
	__sanitizer_print_stack_trace();
#else
	void* frames[SLuaEntryRecord::MaxFrames * 2];
	PrintFrames(frames, backtrace(frames, SLuaEntryRecord::MaxFrames * 2));
#endif
	if (record != nullptr && record->recorder.load() == owner && record->frameCount.load() > 0)
	{
		void* frames[SLuaEntryRecord::MaxFrames];
		const int count = record->frameCount.load();
		for (int i = 0; i < count; ++i)
			frames[i] = record->frames[i].load();
		const char* last = record->entry.load();
		std::fprintf(stderr, "  the owner (thread %d) %s the state; last outermost entry: %s, from:\n",
			record->recorderTid.load(), record->depth.load() > 0 ? "is inside" : "has left", last ? last : "?");
		PrintFrames(frames, count);
	}
	else
		std::fprintf(stderr, "  the owner has not entered the state since it became the owner\n");
	std::fflush(stderr);
	std::abort();
}
} // namespace

CQELScriptingState* CQELScriptingState::GetRunningState() { return CLuaEntryScope::t_runningState; }

void EnterCheckedOf(CQELScriptingState& state, const char* entry, void* caller) { state.EnterChecked(entry, caller); }
void LeaveCheckedOf(CQELScriptingState& state) { state.LeaveChecked(); }

void CQELScriptingState::SetOwnerThread(std::thread::id owner)
{
	m_ownerThread.store(owner, std::memory_order_relaxed);
	// the new owner's first entry takes its stack
	if (m_entryRecord)
		m_entryRecord->recorder.store(std::thread::id(), std::memory_order_relaxed);
}

void CQELScriptingState::EnterChecked(const char* entry, void* caller)
{
	const std::thread::id self = std::this_thread::get_id();
	if (m_ownerThread.load(std::memory_order_relaxed) != self)
		ReportForeignEntry(*this, m_entryRecord.get(), entry);
	SLuaEntryRecord* r = m_entryRecord.get();
	if (r == nullptr)
		return;
	const int depth = r->depth.load(std::memory_order_relaxed);
	r->depth.store(depth + 1, std::memory_order_relaxed);
	if (depth != 0)
		return;
	r->entry.store(entry, std::memory_order_relaxed);
	if (r->site.load(std::memory_order_relaxed) == caller && r->recorder.load(std::memory_order_relaxed) == self)
		return;
	void* frames[SLuaEntryRecord::MaxFrames];
	const int count = backtrace(frames, SLuaEntryRecord::MaxFrames);
	for (int i = 0; i < count; ++i)
		r->frames[i].store(frames[i], std::memory_order_relaxed);
	r->frameCount.store(count, std::memory_order_relaxed);
	r->recorderTid.store(KelmEngine::GetThisThreadID(), std::memory_order_relaxed);
	r->site.store(caller, std::memory_order_relaxed);
	r->recorder.store(self, std::memory_order_release);
}

void CQELScriptingState::LeaveChecked()
{
	if (SLuaEntryRecord* r = m_entryRecord.get())
		r->depth.store(r->depth.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}
} // namespace KelmScripting

// ---------------------------------------------------------------------------
// the script frame of the main thread (QELScriptFrame.h)

namespace QEL
{
namespace
{
std::atomic<IQELScriptFrameGuard*> s_guard{nullptr};
/** The guard the calling thread's outermost scope entered: it leaves the same
 * one, also when another was set meanwhile. */
thread_local IQELScriptFrameGuard* t_entered = nullptr;
} // namespace

std::atomic<std::thread::id> CQELScriptFrameScope::s_mainThread{};

void CQELScriptFrameScope::SetGuard(IQELScriptFrameGuard* guard) { s_guard.store(guard); }

void CQELScriptFrameScope::SetMainThread(std::thread::id thread) { s_mainThread.store(thread); }

void CQELScriptFrameScope::EnterOutermost()
{
	t_depth = 1;
	t_entered = s_guard.load(std::memory_order_acquire);
	if (t_entered)
		t_entered->EnterScriptFrame();
}

void CQELScriptFrameScope::LeaveOutermost()
{
	IQELScriptFrameGuard* guard = t_entered;
	t_entered = nullptr;
	if (guard)
		guard->LeaveScriptFrame();
}
} // namespace QEL
