/*
 * Runs one scripting state as a message-driven worker: other threads queue messages, and either
 * the state's own thread (Run) or its host (Process) takes them out and hands them to ProcessMsg.
 * From there an activation is routed by the ending of its file name to the Lua state, a plug-in,
 * managed code or a native handler. Files that are busy or preemptive get a queue of their own,
 * which FrameMoveTick works off in slices at each tick. The thread handle, the Lua state that may
 * be interrupted and the running flag share m_threadMutex, while timers have a separate lock. The
 * state must be owned by a shared_ptr before Init, because several steps call shared_from_this().
 */
#include "qel/runtime/QELRuntimeState.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"
#include "qel/runtime/IQELPluginHost.h"
#include "qel/runtime/QELDirectSend.h"
#include "qel/runtime/QELActivationFile.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELScriptFrame.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <atomic>
#include <cstdint>
#include <cstring>

using KelmEngine::CLogger;

namespace QEL
{
// The flag given to the base class decides whether a Lua state is made at once. It is false for
// the NoLua and LazyLua types; a lazy state gets its Lua state later, for instance through
// Reset_Imp.
CQELRuntimeState::CQELRuntimeState(const std::string& name, int type)
	: KelmScripting::CQELScriptingState(type != QELRuntimeStateType_NoLua && type != QELRuntimeStateType_LazyLua),
	  m_name(name), m_type(type), m_queue(DefaultQueueSize)
{
}

// Ends the thread before anything it uses is released. After Stop the managed state and the
// activation files can go without another thread working on them.
CQELRuntimeState::~CQELRuntimeState()
{
	{
		// A thread can't join itself, and destroying a std::thread that is still joinable ends the
		// program. When the thread's own closure held the last reference, the handle is detached,
		// and Stop below then finds nothing to join.
		std::lock_guard<std::mutex> lock(m_threadMutex);
		if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
			m_thread.detach(); // the last reference went away on the state's own thread
	}
	Stop();
	if (m_monoState)
	{
		m_monoState->Release();
		m_monoState = nullptr;
	}
	ClearNeuronFiles();
	CLogger::GetSingleton().WriteFormated("QEL State %s exited\n", m_name.c_str());
}

// Prepares a Lua state that exists, and is run again by Reset_Imp for each new one. It does
// nothing for a state without Lua. It can't be called from the constructor, since LoadQELState
// needs shared_from_this().
void CQELRuntimeState::Init()
{
	if (!IsValid())
		return;
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		// Registered under the lock so that InterruptScripts on another thread sees either a
		// complete pointer or null.
		m_interruptTarget = GetLuaState();
	}
	// The lazy type loads both libraries like QEL_Kelm, the plain QEL type loads just its own, and
	// other types get neither.
	if (m_type == QELRuntimeStateType_QEL_Kelm || m_type == QELRuntimeStateType_LazyLua)
	{
		LoadQELState();
		LoadKelmLib();
	}
	else if (m_type == QELRuntimeStateType_QEL)
		LoadQELState();
}

void CQELRuntimeState::LoadQELState()
{
	LoadQELLib();
	SetRuntimeState(shared_from_this());
}

IQELRuntime* CQELRuntimeState::GetQELRuntime() { return m_runtime; }

// ---------------------------------------------------------------------------
// sending

inline int CQELRuntimeState::Queue(QELMessage_ptr& msg, int priority)
{
	// A positive priority puts the message at the front, ahead of everything waiting. Zero or less
	// appends it, and then a full queue refuses the message rather than dropping older ones.
	if (priority > 0)
	{
		// A front push makes room by dropping the newest messages; a control
		// message (reset, exit, tick) is always taken, but an activation that
		// alone holds more bytes than the queue may is refused.
		if (msg->m_type == QELMessageType_Activate && msg->QueueBytes() > m_queue.byte_limit())
		{
			// The refused message is released here, so the caller's pointer is null after this
			// result.
			msg.reset();
			NoteBytesRefused();
			return QEL_QueueIsFull;
		}
		// push_front may have thrown out waiting messages, ticks among them. What it reports goes
		// to TicksDropped, because m_tickPending must not stay set for a tick that is no longer
		// queued.
		TicksDropped(m_queue.push_front(msg));
	}
	else
	{
		const int pushed = m_queue.try_push(msg);
		if (pushed == CQELMessageQueue::Push_Full)
			return QEL_QueueIsFull;
		// Both limits give the caller the same QEL_QueueIsFull. The byte limit is noted separately
		// so that the log can tell the reason.
		if (pushed == CQELMessageQueue::Push_OverBytes)
		{
			NoteBytesRefused();
			return QEL_QueueIsFull;
		}
	}
	// A state hosted on the main thread has no thread waiting on its queue, so the runtime is told
	// that there is work. This comes after the push, when the message can already be found.
	if (m_runtime && IsHostedOnMainThread())
		m_runtime->OnMainHostedStateQueued();
	return QEL_OK;
}

int CQELRuntimeState::SendMessage(QELMessage_ptr& msg, int priority) { return Queue(msg, priority); }

// Appends a batch in order and returns how many were taken. The first refused message is
// msgs[pushed], and from there on the messages remain with the caller to send again or give up.
int CQELRuntimeState::SendMessages(QELMessage_ptr* msgs, int n)
{
	const int pushed = m_queue.try_push_all(msgs, n);
	// Works out which limit stopped the batch. With a limit of 1000 bytes, 900 queued and a next
	// message counting 200, the sum 1100 is over, so bytes were the cause; otherwise it was the
	// number of messages.
	if (pushed < n && m_queue.bytes() + msgs[pushed]->QueueBytes() > m_queue.byte_limit())
		NoteBytesRefused();
	if (pushed > 0 && m_runtime && IsHostedOnMainThread())
		m_runtime->OnMainHostedStateQueued();
	return pushed;
}

void CQELRuntimeState::NoteBytesRefused()
{
	// Take decides whether a line is due and returns the number of refusals it stands for. A
	// result of 0 writes nothing, which keeps a flood of refused messages from flooding the log
	// too.
	if (const int refused = m_bytesRefusedLine.Take(GetDefaultTickCount()))
		CLogger::GetSingleton().WriteFormated(
			"warning: runtime state %.64s refused %d message(s) past the byte limit of its queue (%lld of %lld bytes queued)\n",
			m_name.c_str(), refused, (long long)m_queue.bytes(), (long long)m_queue.byte_limit());
}

// ---------------------------------------------------------------------------
// queue bounds

bool CQELRuntimeState::MayChangeQueueBounds() const
{
	// Decides by the state whose script is making the call. When none is running, the call comes
	// from host code and is allowed. Otherwise the caller must be this state or its creator.
	const KelmScripting::CQELScriptingState* running = GetRunningState();
	if (running == nullptr || running == this)
		return true;
	// The creator is held weakly and may be gone. A null result then refuses the change, instead
	// of comparing with a dangling address.
	const std::shared_ptr<CQELRuntimeState> creator = m_creator.lock();
	return creator && running == creator.get();
}

void CQELRuntimeState::RefuseBoundsChange() const
{
	if (const int refused = m_boundsRefusedLine.Take(GetDefaultTickCount()))
	{
		// The running state may be of another kind than CQELRuntimeState, in which case the cast
		// gives null and the line shows "?" for its name.
		const auto* running = dynamic_cast<const CQELRuntimeState*>(GetRunningState());
		CLogger::GetSingleton().WriteFormated(
			"warning: runtime state %.64s may not change the queue bounds of runtime state %.64s: only the state itself "
			"and the state that created it may (%d refused)\n",
			running ? running->GetName().c_str() : "?", m_name.c_str(), refused);
	}
}

bool CQELRuntimeState::SetMsgQueueSize(int n)
{
	if (!MayChangeQueueBounds())
	{
		RefuseBoundsChange();
		return false;
	}
	// A smaller capacity can push waiting messages out, so the result goes to TicksDropped as in
	// Queue. Existing per-file queues keep the size they were created with.
	TicksDropped(m_queue.set_capacity(n));
	return true;
}

bool CQELRuntimeState::SetMsgQueueByteLimit(int64_t n)
{
	if (!MayChangeQueueBounds())
	{
		RefuseBoundsChange();
		return false;
	}
	m_queue.set_byte_limit(n);
	return true;
}

int CQELRuntimeState::Activate_async(QELMessage_ptr& msg, int priority) { return SendMessage(msg, priority); }

// Common path of the activation calls: builds one message and queues it. A length of zero or less
// means that code is a terminated string to be measured, so binary data must come with its length.
// A null code gives an activation without a message.
int CQELRuntimeState::PostActivation(std::string_view filePath, const char* code, int length, int priority, bool fromOutside)
{
	// a full queue refuses the message: say so before making it
	if (priority <= 0 && m_queue.seems_full())
		return QEL_QueueIsFull;
	QELMessage_ptr msg = QELMessage::Create();
	msg->m_fileName.append(filePath); // a new message has no name yet
	msg->SetFromOutside(fromOutside);
	if (code)
		msg->SetCode(code, length > 0 ? (std::size_t)length : std::strlen(code));
	return Queue(msg, priority);
}

int CQELRuntimeState::Activate_async(const std::string& filePath, const char* code, int length, int priority)
{
	return PostActivation(filePath, code, length, priority);
}

int CQELRuntimeState::ActivateLocal(const char* filePath, const char* code, int length, int priority)
{
	return PostActivation(filePath ? std::string_view(filePath) : std::string_view(), code, length, priority);
}

// Marks the message as coming from outside, which later limits the files it may reach and makes
// its text be read differently from a local one.
int CQELRuntimeState::ActivateFromOutside(const std::string& filePath, const char* code, int length, int priority)
{
	return PostActivation(filePath, code, length, priority, true);
}

// Queues data together with code of the caller's own that is to run after it. No file name is set,
// and that is how ActivateMessage recognises the case: the data is handled as from outside, then
// the code runs if that returned 0.
int CQELRuntimeState::PostDataThenCode(const char* data, int length, const std::string& code, int priority)
{
	QELMessage_ptr msg = QELMessage::Create();
	msg->SetFromOutside(true);
	if (data)
		msg->SetCode(data, length > 0 ? (std::size_t)length : std::strlen(data));
	msg->SetThenCode(code);
	return SendMessage(msg, priority);
}

// The immediate form of PostDataThenCode, without the queue. It must be called where the Lua state
// may be entered. The code is skipped when reading the data fails.
void CQELRuntimeState::RunDataThenCode(const char* data, int length, const std::string& code)
{
	if (ActivateFile(std::string(), data, length, true) == 0 && !code.empty())
		DoString(code.data(), (int)code.size(), nullptr, true, true);
}

// Addressed sending through the runtime, with this state as the sender. Without a runtime there is
// no route and the result is -1.
int CQELRuntimeState::activate(const char* filePath, const char* code, int length, int channel, int priority)
{
	if (m_runtime == nullptr)
		return -1;
	return m_runtime->QEL_Activate(shared_from_this(), filePath, code, length, channel, priority, 3);
}

// Builds a message that carries a type and perhaps some code but no file. Reset and the exit
// requests send it with priority 1, so it overtakes what is already waiting.
int CQELRuntimeState::SendControl(int type, const char* code, int priority)
{
	QELMessage_ptr msg = QELMessage::Create();
	msg->m_type = type;
	if (code)
		msg->SetCode(code, std::strlen(code));
	return SendMessage(msg, priority);
}

// The load happens later, in ProcessMsg, and is skipped there when the file already has a record.
// QEL_OK therefore means queued, not loaded.
int CQELRuntimeState::Loadfile_async(const std::string& filePath, int priority)
{
	QELMessage_ptr msg = QELMessage::Create();
	msg->m_type = QELMessageType_Load;
	msg->m_fileName = filePath;
	return SendMessage(msg, priority);
}

int CQELRuntimeState::Reset(const char* code) { return SendControl(QELMessageType_Reset, code, 1); }

// Asks the thread to end without waiting for it. Nothing is sent if there is no thread, and the
// handle must still be joined by Stop.
int CQELRuntimeState::Stop_Async()
{
	if (HasOwnThread())
		SendControl(QELMessageType_Exit, nullptr, 1);
	return 0;
}

// Keeps at most one tick waiting, so a slow state doesn't collect a backlog of them. The exchange
// makes the test and the claim one step when two threads send at once.
int CQELRuntimeState::SendTick()
{
	if (m_tickPending.exchange(true, std::memory_order_acq_rel))
		return 0; // one tick is already waiting
	QELMessage_ptr msg = QELMessage::Create();
	msg->m_type = QELMessageType_Tick;
	// If the push fails, the flag must be cleared again. Left set, it would make every later call
	// return early, and preemptive files would stop advancing.
	if (!m_queue.try_push_front(msg))
		m_tickPending.store(false, std::memory_order_release);
	return 0;
}

// Takes a message out by position. Since this can be the waiting tick, the pending flag has to
// follow.
QELMessage_ptr CQELRuntimeState::PopMessageAt(int index)
{
	QELMessage_ptr msg = m_queue.pop_at(index);
	// the runtime sends a new tick only while none is pending
	if (msg && msg->m_type == QELMessageType_Tick)
		m_tickPending.store(false, std::memory_order_release);
	return msg;
}

// ---------------------------------------------------------------------------
// running

bool CQELRuntimeState::HasOwnThread() const
{
	std::lock_guard<std::mutex> lock(m_threadMutex);
	return m_thread.joinable();
}

bool CQELRuntimeState::IsOnOwnThread() const
{
	std::lock_guard<std::mutex> lock(m_threadMutex);
	return m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
}

// Starts the thread that runs Run, or returns 0 when a handle already exists. The lock is held
// throughout, so two callers can't both start one.
int CQELRuntimeState::Run_Async()
{
	std::lock_guard<std::mutex> lock(m_threadMutex);
	if (m_thread.joinable())
		return 0;
	if (IsHostedOnMainThread())
	{
		// the main thread processes this state: a second thread on the same
		// Lua state would run it twice (CQELRuntime::StartStateThread moves it)
		CLogger::GetSingleton().WriteFormated("warning: runtime state %s is hosted on the main thread and is not started on a thread of its own\n", m_name.c_str());
		return -1;
	}
	// The closure holds a reference, so the state can't be destroyed while its thread runs. It
	// also means that the last reference may go away on that very thread, which the destructor
	// allows for.
	std::shared_ptr<CQELRuntimeState> self = shared_from_this();
	// Set before the thread exists. If the thread set it itself, WaitForThreadEnd could look too
	// early and report an end that hasn't happened.
	m_threadRunning.store(true, std::memory_order_release);
	// No thread owns the Lua state until the new one takes it in Run: the
	// one starting it must not take itself for the owner meanwhile.
	SetOwnerThread(std::thread::id());
	m_thread = std::thread([self]() { self->Run(); });
	return 0;
}

int CQELRuntimeState::Run()
{
	// from here on this thread alone enters the Lua state
	SetOwnerThread(std::this_thread::get_id());
	// Sleeps in wait_and_pop while the queue is empty. ProcessMsg returns -1 for an exit message
	// and 0 otherwise, so an exit is the way out of this loop.
	for (;;)
	{
		QELMessage_ptr msg;
		m_queue.wait_and_pop(msg);
		if (ProcessMsg(msg) == -1)
			break;
	}
	// Released on the thread that used it, before the end is announced. The pointer is cleared so
	// that the destructor doesn't release it a second time.
	if (m_monoState)
	{
		m_monoState->Release();
		m_monoState = nullptr;
	}
	{
		// The flag changes under the lock that WaitForThreadEnd holds while it tests it. Otherwise
		// the change and the notification could fall between a waiter's test and its sleep, and be
		// missed.
		std::lock_guard<std::mutex> lock(m_threadMutex);
		m_threadRunning.store(false, std::memory_order_release);
	}
	m_threadEnded.notify_all();
	// The Lua state is no longer touched by this thread: it may now be handed
	// to the main thread.
	if (m_moveToMainOnExit.exchange(false) && m_runtime != nullptr)
		m_runtime->CompleteMoveToMainThread(shared_from_this());
	return 0;
}

// Ends the thread and waits for it. Returns 0 when it has ended or there was none, and -1 when
// called from the state's own thread. Messages still waiting are not processed, since the exit
// request goes to the front.
int CQELRuntimeState::Stop()
{
	std::thread thread;
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		if (!m_thread.joinable())
			return 0;
		if (m_thread.get_id() == std::this_thread::get_id())
		{
			CLogger::GetSingleton().WriteFormated("error: runtime state %s can not stop its own thread\n", m_name.c_str());
			return -1;
		}
	}
	SendControl(QELMessageType_Exit, nullptr, 1);
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		// The handle is moved out under the lock and joined outside it. The ending thread takes
		// the same mutex in Run, so joining while holding it would block both for ever. If another
		// caller took the handle first, this one is empty and the join is skipped.
		thread = std::move(m_thread);
	}
	if (thread.joinable())
		thread.join();
	// the thread has ended: the one that stopped it may now use the state
	SetOwnerThread(std::this_thread::get_id());
	// the hook that ended its script must not fail what runs in the state next
	// (its finalizers when it closes)
	if (m_interrupted.exchange(false))
		if (lua_State* L = GetLuaState())
			lua_sethook(L, nullptr, 0, 0);
	return 0;
}

// Waits until the loop in Run has ended or the time is up, and returns true if it ended. True also
// comes back at once for a thread that was never started. It doesn't join: Stop still has to be
// called.
bool CQELRuntimeState::WaitForThreadEnd(std::chrono::steady_clock::time_point until)
{
	std::unique_lock<std::mutex> lock(m_threadMutex);
	return m_threadEnded.wait_until(lock, until, [this] { return !m_threadRunning.load(std::memory_order_acquire); });
}

namespace
{
/** Ends the script the thread of a stopping state runs: every step fails. */
void StopHook(lua_State* L, lua_Debug*) { luaL_error(L, "the runtime state is stopping"); }
} // namespace

void CQELRuntimeState::InterruptScripts()
{
	// Called from another thread while the state's own thread may be in its
	// Lua state: setting a hook is what the Lua library lets a signal handler
	// do at any moment, and its next step runs the hook. The Lua state is the
	// one Init registered it under the lock that a reset takes before it
	// closes it.
	std::lock_guard<std::mutex> lock(m_threadMutex);
	// Null before Init and during a reset, when there is no Lua state to interrupt.
	if (m_interruptTarget != nullptr)
	{
		// Tells Stop that a hook was set and must be removed after the join.
		m_interrupted.store(true);
		lua_sethook(m_interruptTarget, StopHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
	}
}

// The last resort when waiting has failed: gives up the handle so that the program can end. The
// thread goes on with its own reference to the state, so the state's memory stays valid for it.
void CQELRuntimeState::AbandonThread(int waitedMs)
{
	{
		std::lock_guard<std::mutex> lock(m_threadMutex);
		if (!m_thread.joinable())
			return;
		m_thread.detach();
	}
	CLogger::GetSingleton().WriteFormated(
		"warning: runtime state %.64s did not stop within %d ms; its thread is left running and the program ends without it\n",
		m_name.c_str(), waitedMs);
}

void CQELRuntimeState::RequestMoveToMainThread()
{
	// The wish is stored before the exit request is sent. In the other order the thread could
	// leave its loop and find the flag still false, and the move would be lost.
	m_moveToMainOnExit.store(true);
	SendControl(QELMessageType_Exit, nullptr, 1);
}

// Works through at most maxMessages without blocking, for a state that has no thread of its own. A
// result below maxMessages means the queue ran empty. An exit message counts as handled but ends
// nothing here, because the result of ProcessMsg is not used.
int CQELRuntimeState::Process(int maxMessages)
{
	// the batch holds what the frame's scripts hold (on the main thread) once
	const CQELScriptFrameScope scriptFrame;
	int handled = 0;
	for (; handled < maxMessages; ++handled)
	{
		QELMessage_ptr msg;
		if (!m_queue.try_pop_ahead(msg))
			break;
		ProcessMsg(msg);
	}
	return handled;
}

int CQELRuntimeState::ProcessMsg(QELMessage_ptr& msg)
{
	if (!msg)
		return 0;
	KELM_LUA_ENTRY(*this, "ProcessMsg");
	// only the thread that runs the state counts (one at a time, see
	// KELM_LUA_ENTRY): a plain add, not a locked one for every message
	m_processedMsgCount.store(m_processedMsgCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	// Lives until the function returns and so covers the handling of this one message.
	const CQELDirectSendScope directSend;
	switch (msg->m_type)
	{
	case QELMessageType_Activate:
		ActivateMessage(msg);
		break;
	case QELMessageType_Load:
		// A file that already has a record counts as loaded and is skipped. For messages from
		// outside the name is checked as well, as it is for activations.
		if (GetNeuronFileState(msg->m_fileName, false) == nullptr && (!msg->IsFromOutside() || IsFileAllowedFromOutside(msg->m_fileName)))
			LoadAnyFile(msg->m_fileName, false, nullptr, true);
		break;
	case QELMessageType_Reset:
		Reset_Imp();
		// The optional code runs in the new Lua state, after Reset_Imp has set it up again.
		if (msg->GetCodeLength() > 0)
			DoString(msg->m_code.str(), msg->GetCodeLength(), nullptr, true);
		break;
	case QELMessageType_Exit:
		return -1;
	case QELMessageType_Tick:
		// Cleared before the work and not after it, so that a tick sent while this one runs is
		// queued and not lost.
		m_tickPending.store(false, std::memory_order_release);
		FrameMoveTick();
		break;
	default:
		break;
	}
	return 0;
}

// Replaces the Lua state by a new one and empties the queue and the timers. The order matters: the
// interrupt target is cleared before the Lua state closes, and Init comes last because it loads
// libraries into the new one and registers it again.
void CQELRuntimeState::Reset_Imp()
{
	if (m_type != QELRuntimeStateType_NoLua)
	{
		{
			// a stop from another thread no longer reaches the Lua state that goes
			std::lock_guard<std::mutex> lock(m_threadMutex);
			m_interruptTarget = nullptr;
		}
		DestroyState();
		ClearNeuronFiles();
		CreateSetState(nullptr);
	}
	CLogger::GetSingleton().WriteFormated("QEL State %s is being reset\n", m_name.c_str());
	// The messages queued behind the reset go, but not a request to end the
	// state's thread (a deletion, the runtime's shutdown, a move back to the
	// main thread): dropped, it would leave the thread waiting for ever, and
	// the state with it.
	QELMessage_ptr msg, exit;
	while (m_queue.try_pop(msg))
	{
		// Of several exit requests the first is kept; one is enough to end the loop.
		if (msg->m_type == QELMessageType_Exit && !exit)
			exit = std::move(msg);
		msg.reset();
	}
	if (exit)
		m_queue.push_front(exit);
	// A waiting tick was thrown out with the rest, so the flag must allow the next one.
	m_tickPending.store(false, std::memory_order_release);
	// Any id below 1 clears all timers.
	KillTimer(-1);
	if (IsValid())
		Init();
}

// ---------------------------------------------------------------------------
// files by kind

namespace
{
/** Whether s ends with the literal tail: a compare of known length, which
 * the compiler makes a few instructions (every message asks several). */
template <std::size_t N>
bool EndsWith(const std::string& s, const char (&tail)[N])
{
	// The literal's size counts its terminator: for ".lua" N is 5 and four bytes are compared. The
	// size test comes first, so a shorter name is not read before its start.
	constexpr std::size_t n = N - 1;
	return s.size() >= n && std::memcmp(s.data() + s.size() - n, tail, n) == 0;
}

std::atomic<IQELPluginHost*> s_pluginHost{nullptr};

bool IsScriptName(const std::string& name)
{
	// The minimum of six means at least two characters before the ending: "ab.lua" counts as a
	// script name, "a.lua" with its five bytes doesn't.
	return name.size() >= 6 && (EndsWith(name, ".lua") || EndsWith(name, ".qel"));
}

bool IsPluginName(const std::string& name) { return EndsWith(name, "dll") || EndsWith(name, ".so"); }
bool IsNativeName(const std::string& name) { return EndsWith(name, ".c") || EndsWith(name, ".cpp"); }

/** True when an activation of name goes straight to the Lua state's
 * activation function, before the tests for plug-ins, managed and native
 * files: names of five bytes or fewer, and names whose third byte from the
 * end is 'l' or 'n' (such as "*.lua"). */
bool ActivatesScriptOnly(const std::string& name)
{
	const std::size_t n = name.size();
	return n <= 5 || name[n - 3] == 'l' || name[n - 3] == 'n';
}
} // namespace

std::string QEL_MONO_DLL_FILE_PATH = "QELMono2.dll";

void CQELRuntimeState::SetPluginHost(IQELPluginHost* host) { s_pluginHost.store(host); }
IQELPluginHost* CQELRuntimeState::GetPluginHost() { return s_pluginHost.load(); }

// Classifies by the ending alone, without looking at the disk. The tests run in order, so a script
// name is settled first. Names below six bytes are classed as Other unless they are a package path
// such as "ab/".
int CQELRuntimeState::GetFileKind(const std::string& name)
{
	const std::size_t n = name.size();
	if (IsScriptName(name))
		return QELFileKind_Script;
	if (n >= 3 && name[n - 1] == '/')
		return QELFileKind_Package;
	if (n >= 6)
	{
		if (IsPluginName(name))
			return QELFileKind_Plugin;
		if (EndsWith(name, ".cs"))
			return QELFileKind_Managed;
		if (IsNativeName(name))
			return QELFileKind_Native;
		if (EndsWith(name, "zip") || EndsWith(name, "pkg"))
			return QELFileKind_Archive;
	}
	return QELFileKind_Other;
}

// Scripts and names of kind Other may be named from outside; packages, plug-ins, managed and
// native files and archives are refused. ActivateMessage and ActivateAnyFile both ask it.
bool CQELRuntimeState::IsFileAllowedFromOutside(const std::string& name)
{
	// every message from outside asks this, twice, and nearly all name a
	// script, whose ending is none of those refused below
	if (IsScriptName(name))
		return true;
	const int kind = GetFileKind(name);
	if (kind != QELFileKind_Script && kind != QELFileKind_Other)
		return false;
	// the activation side tests endings on shorter names too
	return !(IsPluginName(name) || IsNativeName(name) || EndsWith(name, ".cs") || (!name.empty() && name.back() == '/'));
}

// Picks the loader by the kind of name: package folder, plug-in, native file, archive, and
// otherwise a script, whose path may be relative or a module name. True means that nothing failed
// here; it doesn't promise that a file was read, as an empty name also gives true.
bool CQELRuntimeState::LoadAnyFile(const std::string& fileName, bool reload, lua_State* L, bool noReturn)
{
	if (fileName.empty())
		return true;
	KELM_LUA_ENTRY(*this, "LoadAnyFile");
	const std::size_t n = fileName.size();
	const bool isScript = IsScriptName(fileName);
	if (n >= 3 && fileName[n - 1] == '/')
	{
		std::string mainFile;
		IQELPluginHost* host = GetPluginHost();
		if (host == nullptr || !host->LoadQELPackage(fileName, mainFile))
		{
			// A Lua caller that expects a return value gets false on its stack. With noReturn or
			// without a Lua state nothing is pushed, so that the stack stays balanced.
			if (L != nullptr && !noReturn)
				lua_pushboolean(L, 0);
			return false;
		}
		if (mainFile.empty())
			return true;
		// The package names its main file, which is loaded by the same rules. Reload is not passed
		// on.
		return LoadAnyFile(mainFile, false, L, noReturn);
	}
	if (n >= 6 && !isScript)
	{
		if (IsPluginName(fileName))
		{
			IQELPluginHost* host = GetPluginHost();
			if (fileName[n - 5] == '*')
			{
				if (host)
					host->LoadAllPluginsInDirectory(fileName);
				return true;
			}
			// The result is stored even when it is null, so a plug-in that failed to load isn't
			// tried again by a later load.
			if (m_plugins.find(fileName) == m_plugins.end())
				m_plugins[fileName] = host ? host->GetOrLoadPlugin(fileName) : nullptr;
			return true;
		}
		// Managed files need no loading step: the managed state is created when one is first
		// activated.
		if (EndsWith(fileName, ".cs"))
			return true;
		if (IsNativeName(fileName))
		{
			// An existing registration wins, whether it came from here or from a call to
			// RegisterFile. RegisterFile takes the reference that keeps the new object alive.
			if (m_activationFiles.find(fileName) == m_activationFiles.end())
				RegisterFile(fileName.c_str(), new QEL_C_Func_ActivationFile(fileName));
			return true;
		}
		if (EndsWith(fileName, "zip") || EndsWith(fileName, "pkg"))
		{
			KelmEngine::CFileManager::GetInstance()->OpenArchive(fileName, reload);
			return true;
		}
	}
	// relative names: "./x" and "../x" against the current file's folder
	if (n >= 4 && fileName[0] == '.')
	{
		std::string path;
		bool made = false;
		const std::string current = GetCurrentFileName(L);
		if (fileName.compare(0, 2, "./") == 0)
		{
			path = KelmEngine::CKelmFile::GetParentDirectoryFromPath(current, 0) + fileName.substr(2);
			made = true;
		}
		else if (fileName.compare(0, 3, "../") == 0)
		{
			std::string dir = KelmEngine::CKelmFile::GetParentDirectoryFromPath(current, 1);
			std::size_t pos = 3;
			// Each further "../" goes one folder higher. For "../../x.lua" the loop runs once and
			// pos moves from 3 to 6, which leaves "x.lua" to be appended. Since pos advances only
			// over matched text, it stays within the name.
			while (fileName.compare(pos, 3, "../") == 0)
			{
				dir = KelmEngine::CKelmFile::GetParentDirectoryFromPath(dir, 1);
				pos += 3;
			}
			path = dir + fileName.substr(pos);
			made = true;
		}
		if (made)
		{
			// A relative name without a script ending is tried with ".lua" and then with ".qel".
			// If neither is found, the path goes to LoadFile unchanged, which then reports on the
			// name as it was written.
			if (!isScript)
			{
				std::string diskPath;
				if (GetScriptDiskPath(path + ".lua", diskPath) != 0)
					path += ".lua";
				else if (GetScriptDiskPath(path + ".qel", diskPath) != 0)
					path += ".qel";
			}
			return LoadFile(path, reload, L, noReturn);
		}
	}
	if (!isScript)
	{
		// A name that is neither relative nor a script may be a module name. An unchanged result
		// means that no module path was found, and the name is loaded as it is.
		std::string module = GetModuleFilePath(fileName, L);
		if (module != fileName)
			return LoadFile(module, reload, L, noReturn);
	}
	return LoadFile(fileName, reload, L, noReturn);
}

// Runs the handler for a file at once, on the calling thread. The result is 0 for success, 1 when
// a plug-in or native handler failed, and 6 when the file may not or can't be activated. Script
// and managed activations return their own codes.
int CQELRuntimeState::ActivateAnyFile(const std::string& fileName, const char* code, int length, bool fromOutside)
{
	KELM_LUA_ENTRY(*this, "ActivateAnyFile");
	if (fromOutside && !IsFileAllowedFromOutside(fileName))
	{
		CLogger::GetSingleton().WriteFormated("warning: a message from outside may not activate %s\n", fileName.c_str());
		return 6;
	}
	if (ActivatesScriptOnly(fileName))
		return ActivateFile(fileName, code, length, fromOutside);
	// Makes the message readable to plug-in, managed or native code through the state for the
	// length of the call. The destructor clears it on every way out, exceptions included, so no
	// pointer to a finished message remains.
	struct CurrentMessageScope
	{
		CQELRuntimeState& s;
		CurrentMessageScope(CQELRuntimeState& state, const char* c, int len) : s(state) { s.SetCurrentMessage(c, len); }
		~CurrentMessageScope() { s.SetCurrentMessage(nullptr, 0); }
	};
	if (IsPluginName(fileName))
	{
		IQELPluginHost* host = GetPluginHost();
		auto it = m_plugins.find(fileName);
		// A plug-in not seen before is loaded here but not yet activated. ActivateMessage calls
		// LoadAnyFile first, so on that path the entry normally exists already.
		if (it == m_plugins.end())
		{
			m_plugins[fileName] = host ? host->GetOrLoadPlugin(fileName) : nullptr;
			return 6;
		}
		if (it->second == nullptr || host == nullptr)
			return 6;
		int result;
		{
			CurrentMessageScope scope(*this, code, length);
			result = host->ActivatePlugin(it->second, 2, static_cast<IQELRuntimeState*>(this));
		}
		return result < 0 ? 1 : 0;
	}
	if (EndsWith(fileName, ".cs"))
	{
		IQELManagedCodeState* mono = GetMonoState();
		if (mono == nullptr)
			return 6;
		CurrentMessageScope scope(*this, code, length);
		return mono->Activate(fileName.c_str(), code, length);
	}
	if (IsNativeName(fileName))
	{
		auto it = m_activationFiles.find(fileName);
		if (it != m_activationFiles.end() && it->second != nullptr)
		{
			CurrentMessageScope scope(*this, code, length);
			// Nothing a native handler throws may leave through the message loop, where it would
			// end the state's thread and with it the program.
			try
			{
				return it->second->OnActivate(this);
			}
			catch (...)
			{
				CLogger::GetSingleton().WriteFormated("error: native activation of %s failed\n", fileName.c_str());
				return 1;
			}
		}
	}
	// Reached by names with no special ending and by native names without a registered handler.
	return ActivateFile(fileName, code, length, fromOutside);
}

// Created on first use and kept for later calls. After a failure the pointer stays null, so the
// next activation tries again and logs again.
IQELManagedCodeState* CQELRuntimeState::GetMonoState()
{
	if (m_monoState)
		return m_monoState;
	if (IQELPluginHost* host = GetPluginHost())
		m_monoState = host->CreateManagedCodeState(QEL_MONO_DLL_FILE_PATH, m_name, this);
	if (m_monoState == nullptr)
		CLogger::GetSingleton().WriteFormated("error: can not create Mono state %s from QELMono.dll \n", m_name.c_str());
	return m_monoState;
}

// Sets the handler for a name, taking a reference to the new one and releasing the one it
// replaces. A null file just removes the entry. Registering the same object twice changes nothing,
// so it holds one reference however often it is called.
void CQELRuntimeState::RegisterFile(const char* fileName, IQELActivationFile* file)
{
	if (fileName == nullptr)
		return;
	auto it = m_activationFiles.find(fileName);
	if (it != m_activationFiles.end())
	{
		if (it->second == file)
			return;
		if (it->second)
			it->second->Release();
		m_activationFiles.erase(it);
	}
	if (file)
	{
		file->AddRef();
		m_activationFiles[fileName] = file;
	}
}

// Drops the handlers and per-file records together. m_busyFiles and the remembered last record
// refer into m_neuronFileStates, so they are emptied before the records are destroyed.
void CQELRuntimeState::ClearNeuronFiles()
{
	for (auto& kv : m_activationFiles)
		if (kv.second)
			kv.second->Release();
	m_activationFiles.clear();
	m_busyFiles.clear();
	m_hasLastNeuronFile = false;
	m_neuronFileStates.clear();
}

// Looks up the record of a file and creates it if asked to. The records are held by unique_ptr, so
// the plain pointers in m_busyFiles stay valid while others are added.
CNeuronFileState* CQELRuntimeState::FindNeuronFileState(const std::string& fileName, bool create)
{
	auto it = m_neuronFileStates.find(fileName);
	if (it == m_neuronFileStates.end())
	{
		if (!create)
			return nullptr;
		std::unique_ptr<CNeuronFileState> record(new CNeuronFileState(fileName));
		// The file's own queue takes the state's queue size at this moment and doesn't follow
		// later changes.
		record->SetMaxQueueSize(GetMsgQueueSize());
		it = m_neuronFileStates.emplace(fileName, std::move(record)).first;
	}
	m_lastNeuronFile = it;
	m_hasLastNeuronFile = true;
	return it->second.get();
}

// Loads and activates a file directly, without the queue, so the caller must be on the thread that
// may enter the Lua state. The path is parsed as an address first and just its file part is used.
void CQELRuntimeState::call(const char* filePath, const char* code, int length)
{
	QELFileName address(filePath);
	LoadAnyFile(address.relativePath, false, nullptr, true);
	ActivateAnyFile(address.relativePath, code, length);
}

// Delivers one activation: checks the sender's right to the file, makes sure the file is loaded,
// then either runs it now or parks the message in the file's queue for FrameMoveTick.
void CQELRuntimeState::ActivateMessage(QELMessage_ptr& msg)
{
	const std::string& file = msg->m_fileName;
	const int length = msg->GetCodeLength();
	// A message without code is passed on as null, not as an empty text.
	const char* code = length > 0 ? msg->m_code.str() : nullptr;
	const bool outside = msg->IsFromOutside();
	// nearly every message names a script, which is allowed: asked here in line first
	if (outside && !IsScriptName(file) && !IsFileAllowedFromOutside(file))
	{
		CLogger::GetSingleton().WriteFormated("warning: a message from outside may not activate %s\n", file.c_str());
		return;
	}
	if (file.empty())
	{
		// a message without a file only runs its text (or reads it, then runs the caller's code)
		if (ActivateFile(file, code, length, outside) == 0 && !msg->GetThenCode().empty())
			DoString(msg->GetThenCode().data(), (int)msg->GetThenCode().size(), nullptr, true, true);
		return;
	}
	CNeuronFileState* record = GetNeuronFileState(file, false);
	if (record == nullptr)
	{
		LoadAnyFile(file, false, nullptr, true);
		// Asked with create set, so a record exists afterwards even if loading failed, and the use
		// below needs no null test.
		record = GetNeuronFileState(file, true);
	}
	if (record->IsProcessing() || record->IsPreemptive())
	{
		// A file enters the busy list when its queue goes from empty to non-empty. Tested before
		// the push, this keeps each file in the list once; FrameMoveTick removes it when the queue
		// is empty again.
		if (record->IsEmpty())
			m_busyFiles.push_back(record);
		record->PushMessage(msg); // a full file queue drops the message
		return;
	}
	// the sender's permission was checked above
	if (ActivatesScriptOnly(file))
	{
		// a message from outside is most often of a layout the state keeps:
		// read and activated in one call into the Lua state
		if (!outside || code == nullptr || ActivateFromOutsideByForm(file, code, length, record->GetNameKey()) < 0)
			ActivateFile(file, code, length, outside, &record->GetNameKey());
	}
	else
		ActivateAnyFile(file, code, length, outside);
}

// ---------------------------------------------------------------------------
// preemptive files

namespace
{
void PreemptHook(lua_State* L, lua_Debug* ar)
{
	// Yielding without values from the count hook suspends the coroutine where it stands, and the
	// next lua_resume continues from there.
	if (ar->event == LUA_HOOKCOUNT)
		lua_yield(L, 0);
}

const char* const s_coroutineTable = "__co";
} // namespace

// Puts the message into the Lua global "msg" before a preemptive activation. No code gives nil.
// False means that the text couldn't be turned into a value, and FrameMoveTick then drops the
// message without running the file.
bool CQELRuntimeState::SetMessageGlobal(const QELMessage_ptr& msg)
{
	lua_State* L = GetLuaState();
	const int length = msg->GetCodeLength();
	if (length <= 0)
	{
		lua_pushnil(L);
		lua_setglobal(L, "msg");
		return true;
	}
	const char* code = msg->m_code.str();
	// Text from outside is read as data and not run as code. Local text is first read as data too,
	// and is run as a chunk when that doesn't work.
	if (msg->IsFromOutside())
		return QELHelper::MsgStringToLuaObject(code, length, L, GetMsgShapes());
	if (QELHelper::MsgStringToLuaObjectExact(code, length, L, GetMsgShapes()))
		return true;
	bool ok = false;
	DoStringEx(code, length, nullptr, true, true, &ok);
	return ok;
}

// Keeps a suspended coroutine in a registry table under its file's name. This reference is what
// holds the garbage collector off between ticks. The index must be absolute, because the pushes
// here would shift a relative one.
void CQELRuntimeState::SetSuspendedCoroutine(const std::string& fileName, int index)
{
	// index 0: remove the entry; otherwise store the value at that (absolute) index
	lua_State* L = GetLuaState();
	lua_getfield(L, LUA_REGISTRYINDEX, s_coroutineTable);
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		if (index == 0)
			return;
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setfield(L, LUA_REGISTRYINDEX, s_coroutineTable);
	}
	lua_pushlstring(L, fileName.data(), fileName.size());
	if (index == 0)
		lua_pushnil(L);
	else
		lua_pushvalue(L, index);
	// The stack holds table, key and value, so the table is at -3. Storing nil removes the entry.
	// The pop afterwards leaves the stack as it was found.
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

// Runs a coroutine for one slice of at most the file's instruction count. The answer is left in
// the record: IsProcessing is true afterwards if the coroutine yielded, and stays false if it
// finished or failed. The caller must therefore have it false on entry.
void CQELRuntimeState::ResumePreemptive(CNeuronFileState& file, lua_State* co, int nargs)
{
	// Stack height to return to. A fresh coroutine still has its function on the stack: with a
	// height of 1 and no arguments, 1 - 0 - 1 gives 0. A suspended one has no function there, so
	// nothing is taken off for it.
	const int base = lua_gettop(co) - nargs - (lua_status(co) == 0 ? 1 : 0);
	lua_sethook(co, PreemptHook, LUA_MASKCOUNT, file.GetPreemptiveInstructionCount());
	m_preemptiveRunning = true;
	const int status = lua_resume(co, nargs);
	if (status == LUA_YIELD)
		file.SetProcessing(true);
	else if (status != 0)
	{
		std::string text;
		// An error can be any Lua value. Only strings and numbers are turned into text; for others
		// the line gives just the file and the kind of error.
		const int t = lua_type(co, -1);
		if (t == LUA_TSTRING || t == LUA_TNUMBER)
			text = lua_tostring(co, -1);
		text += " in file:";
		text += file.GetFileName();
		if (status == LUA_ERRRUN)
			text += " <Runtime error>\r\n";
		else if (status == LUA_ERRSYNTAX)
			text += " <Syntax error>\r\n";
		else if (status == LUA_ERRMEM)
			text += " <Memory allocation error>\r\n";
		CLogger::GetSingleton().WriteFormated("%s", text.c_str());
	}
	if (lua_gettop(co) > base && base >= 0)
		lua_settop(co, base);
	m_preemptiveRunning = false;
	// LuaJIT shares one hook among all coroutines of a state. Left in place, it would also
	// interrupt ordinary scripts, and the next FrameMoveTick would take it for a debugger's and
	// return early.
	lua_sethook(co, nullptr, 0, 0);
}

// Gives every busy file its turn for this tick. A suspended activation gets one more slice;
// otherwise waiting messages are run in order until one of them yields or the queue is empty. A
// message stays at the front of the file's queue until its activation is over.
void CQELRuntimeState::FrameMoveTick()
{
	if (m_pauseAllPreemptive)
		return;
	lua_State* L = GetLuaState();
	if (L != nullptr && lua_gethook(L) != nullptr)
		return; // a debugger owns the hook
	std::size_t i = 0;
	while (i < m_busyFiles.size())
	{
		CNeuronFileState& file = *m_busyFiles[i];
		const std::string& name = file.GetFileName();
		// A requested clear is carried out here, between slices, when the coroutine isn't running.
		// The suspended activation is given up along with the file's waiting messages.
		if (file.PopClearState())
		{
			if (file.IsProcessing())
			{
				file.SetProcessing(false);
				if (L)
					SetSuspendedCoroutine(name, 0);
			}
			file.ClearMessageImp();
		}
		if (file.IsProcessing())
		{
			// continue the activation that was suspended at an earlier tick
			file.SetProcessing(false);
			if (file.IsPreemptive() && L)
			{
				lua_getfield(L, LUA_REGISTRYINDEX, s_coroutineTable);
				if (lua_istable(L, -1))
				{
					lua_pushlstring(L, name.data(), name.size());
					lua_rawget(L, -2);
					lua_State* co = lua_tothread(L, -1);
					// Guards against an entry that is missing or isn't a suspended coroutine,
					// since resuming that would be an error.
					if (co != nullptr && lua_status(co) == LUA_YIELD)
						ResumePreemptive(file, co, 0);
					lua_pop(L, 1);
				}
				lua_pop(L, 1);
			}
			if (!file.IsProcessing())
			{
				// Finished: the coroutine is released to the collector, and its message leaves the
				// queue so that the next one can start at the following tick.
				if (L)
					SetSuspendedCoroutine(name, 0);
				QELMessage_ptr done;
				file.PopMessage(done);
			}
		}
		else
		{
			while (!file.IsProcessing())
			{
				QELMessage_ptr msg;
				// Reads the front message without removing it. While its activation is suspended
				// the queue thus isn't empty, which keeps the file in m_busyFiles.
				if (!file.GetMessage(msg))
					break;
				if (L && SetMessageGlobal(msg))
				{
					lua_State* co = lua_newthread(L);
					// The new coroutine sits at this absolute index. While it is on the stack of L
					// the collector can't take it, even though it isn't in the registry table yet.
					const int threadIndex = lua_gettop(L);
					lua_getglobal(L, "__act");
					if (lua_istable(L, -1))
					{
						lua_pushlstring(L, name.data(), name.size());
						lua_rawget(L, -2);
						if (lua_isfunction(L, -1))
						{
							// Compiled code never runs the count hook: keep the
							// activation function (and functions defined in it)
							// out of the JIT so that its slices stay bounded.
							luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
							// Moves the function over to the coroutine's stack, where lua_resume
							// expects it. That also takes it off L, so __act is on top again on
							// both branches.
							lua_xmove(L, co, 1);
							ResumePreemptive(file, co, 0);
						}
						else
							lua_pop(L, 1);
					}
					lua_pop(L, 1); // __act
					// Stored only if it was suspended. A coroutine that finished goes away with
					// the lua_settop below.
					if (file.IsProcessing())
						SetSuspendedCoroutine(name, threadIndex);
					lua_settop(L, threadIndex - 1);
				}
				// Reached also when the message couldn't be read or there is no Lua state: the
				// message is dropped, so the loop moves on.
				if (!file.IsProcessing())
				{
					QELMessage_ptr done;
					file.PopMessage(done);
				}
			}
		}
		if (file.IsEmpty())
		{
			// The last file takes the freed place and i isn't advanced, so that this file gets its
			// turn too. With A, B, C and A empty, the list becomes C, B and C is next.
			m_busyFiles[i] = m_busyFiles.back();
			m_busyFiles.pop_back();
		}
		else
			++i;
	}
}

// ---------------------------------------------------------------------------
// timers

uint64_t CQELRuntimeState::Now() const { return m_runtime ? m_runtime->GetTickCount() : GetDefaultTickCount(); }

// Creates the timer, or replaces the one with the same id. The callback text is split at ';' into
// a file and the code to send to it. An id below 1 is refused, as KillTimer uses those for "all".
bool CQELRuntimeState::SetTimer(int id, float seconds, const char* callback)
{
	if (id <= 0 || callback == nullptr)
		return false;
	std::string file, code;
	QELHelper::DevideString(callback, file, code, ';');
	QELTimer_ptr timer = std::make_shared<QELTimer>(file, code, seconds);
	{
		// The lock covers just the table entry and is released before the runtime is called, so
		// the two sides' locks aren't held together.
		std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
		m_timers[id] = timer;
	}
	// timers set directly on the state (plug-ins) are ticked as well
	if (m_runtime)
	{
		// A weak pointer is used because shared_from_this() would throw if no shared_ptr owned the
		// state; here the registration is simply left out.
		std::weak_ptr<CQELRuntimeState> self = weak_from_this();
		if (CQELRuntimeState_ptr owner = self.lock())
			m_runtime->AddTimerState(owner);
	}
	return false;
}

// Removes one timer, or all of them for an id below 1. The result tells whether a single id was
// given, not whether that timer existed.
bool CQELRuntimeState::KillTimer(int id)
{
	std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
	if (id < 1)
		m_timers.clear();
	else
		m_timers.erase(id);
	return id > 0;
}

// Reschedules an existing timer from the present time, taken from the same clock as Now(). An
// unknown id returns false and creates nothing.
bool CQELRuntimeState::ChangeTimer(int id, int dueTime, int period)
{
	if (id <= 0)
		return false;
	std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
	auto it = m_timers.find(id);
	if (it == m_timers.end())
		return false;
	it->second->Change(dueTime, period, Now());
	return true;
}

QELTimer_ptr CQELRuntimeState::GetTimer(int id)
{
	std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
	auto it = m_timers.find(id);
	return it == m_timers.end() ? QELTimer_ptr() : it->second;
}

// Ticks a copy of the list outside the lock, so that work done in a tick may set or remove timers
// and other threads aren't held up. A timer removed meanwhile can still tick once in this round.
// Returns the number ticked.
int CQELRuntimeState::TickTimers(uint64_t nowMs)
{
	std::vector<QELTimer_ptr> timers;
	{
		std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
		m_timerScratch.clear();
		for (auto& kv : m_timers)
			m_timerScratch.push_back(kv.second);
		timers.swap(m_timerScratch);
	}
	if (!timers.empty())
	{
		std::shared_ptr<CQELRuntimeState> self = shared_from_this();
		for (auto& timer : timers)
			timer->Tick(self, nowMs);
	}
	const int count = (int)timers.size();
	// Lets go of the timers before the buffer is handed back, so the scratch list doesn't keep
	// removed ones alive. The capacity stays.
	timers.clear();
	{
		// hand the buffer back so that the next tick does not allocate
		std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
		if (m_timerScratch.capacity() < timers.capacity())
			m_timerScratch.swap(timers);
	}
	return count;
}

int CQELRuntimeState::GetTimerCount()
{
	std::lock_guard<std::recursive_mutex> lock(m_timerMutex);
	return (int)m_timers.size();
}

// ---------------------------------------------------------------------------
// other

void CQELRuntimeState::WriteLog(const char* text, int length, int withTime)
{
	if (text == nullptr)
		return;
	if (length <= 0)
		length = (int)std::strlen(text);
	// The text goes in as an argument of "%s", so percent signs in it are printed as they are.
	// This way needs a terminated text and ignores the length; the plain way writes exactly length
	// bytes.
	if (withTime)
		CLogger::GetSingleton().WriteFormated_WithTime("%s", text);
	else
		CLogger::GetSingleton().Write(text, length);
}

// Grows the list on demand: index 2 on an empty list makes three buffers. Negative indexes share
// buffer 0.
std::string& CQELRuntimeState::GetStringBuffer(int index)
{
	if (index < 0)
		index = 0;
	if ((int)m_stringBuffers.size() < index + 1)
		m_stringBuffers.resize(index + 1);
	return m_stringBuffers[index];
}

bool CQELRuntimeState::HasDebugHook()
{
	KELM_LUA_ENTRY(*this, "HasDebugHook");
	lua_State* L = GetLuaState();
	return L != nullptr && lua_gethook(L) != nullptr;
}

// ---------------------------------------------------------------------------
// reflection

#define QEL_STATE(obj) static_cast<CQELRuntimeState*>(obj)

int CQELRuntimeState::GetProcessedMsgCount_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetProcessedMsgCount(); return 0; }
int CQELRuntimeState::GetCurrentQueueSize_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetCurrentQueueSize(); return 0; }
int CQELRuntimeState::GetTimerCount_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetTimerCount(); return 0; }
int CQELRuntimeState::GetMsgQueueSize_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetMsgQueueSize(); return 0; }
int CQELRuntimeState::SetMsgQueueSize_s(KelmEngine::IAttributeFields* obj, int n) { QEL_STATE(obj)->SetMsgQueueSize(n); return 0; }
// The field is an int while the limit has 64 bits. Larger limits are shown as INT32_MAX: a limit
// of 4 GiB reads as 2147483647.
int CQELRuntimeState::GetMsgQueueByteLimit_s(KelmEngine::IAttributeFields* obj, int* p)
{
	const int64_t limit = QEL_STATE(obj)->GetMsgQueueByteLimit();
	*p = limit > INT32_MAX ? INT32_MAX : (int)limit;
	return 0;
}
int CQELRuntimeState::SetMsgQueueByteLimit_s(KelmEngine::IAttributeFields* obj, int n) { QEL_STATE(obj)->SetMsgQueueByteLimit(n); return 0; }
// The two fields that look into the Lua state answer only its owner thread:
// another thread (a script of another state reading them) gets false and "".
int CQELRuntimeState::HasDebugHook_s(KelmEngine::IAttributeFields* obj, bool* p)
{
	*p = QEL_STATE(obj)->IsOwnedByCallingThread() && QEL_STATE(obj)->HasDebugHook();
	return 0;
}
int CQELRuntimeState::IsPreemptive_s(KelmEngine::IAttributeFields* obj, bool* p) { *p = QEL_STATE(obj)->IsPreemptive(); return 0; }
int CQELRuntimeState::IsAllPreemptiveFunctionPaused_s(KelmEngine::IAttributeFields* obj, bool* p) { *p = QEL_STATE(obj)->IsAllPreemptiveFunctionPaused(); return 0; }
int CQELRuntimeState::PauseAllPreemptiveFunction_s(KelmEngine::IAttributeFields* obj, bool v) { QEL_STATE(obj)->PauseAllPreemptiveFunction(v); return 0; }
int CQELRuntimeState::GetFileName_s(KelmEngine::IAttributeFields* obj, const char** p)
{
	CQELRuntimeState* s = QEL_STATE(obj);
	if (!s->IsOwnedByCallingThread())
	{
		*p = "";
		return 0;
	}
	// Kept in a member so that the pointer stays valid after the return, until the field is read
	// again on this state.
	s->m_fileNameField = s->GetCurrentFileName(nullptr);
	*p = s->m_fileNameField.c_str();
	return 0;
}
int CQELRuntimeState::GetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int* p) { *p = QEL_STATE(obj)->GetDebugTraceLevel(); return 0; }
int CQELRuntimeState::SetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int v) { QEL_STATE(obj)->SetDebugTraceLevel(v); return 0; }

// Adds the state's fields on top of those of the base class. Counters and the fields that look
// into Lua have a null setter and are read-only. The two queue bounds go through the permission
// check of their setters, and a refused write still returns 0, so reading the field back shows
// what holds.
int CQELRuntimeState::InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride)
{
	using namespace KelmEngine;
	IAttributeFields::InstallFields(pClass, bOverride);
	pClass->AddField("ProcessedMsgCount", FieldType_Int, nullptr, GetProcessedMsgCount_s, nullptr, nullptr, bOverride);
	pClass->AddField("CurrentQueueSize", FieldType_Int, nullptr, GetCurrentQueueSize_s, nullptr, nullptr, bOverride);
	pClass->AddField("TimerCount", FieldType_Int, nullptr, GetTimerCount_s, nullptr, nullptr, bOverride);
	pClass->AddField("MsgQueueSize", FieldType_Int, SetMsgQueueSize_s, GetMsgQueueSize_s, nullptr, nullptr, bOverride);
	pClass->AddField("MsgQueueByteLimit", FieldType_Int, SetMsgQueueByteLimit_s, GetMsgQueueByteLimit_s, nullptr, nullptr, bOverride);
	pClass->AddField("HasDebugHook", FieldType_Bool, nullptr, HasDebugHook_s, nullptr, nullptr, bOverride);
	pClass->AddField("IsPreemptive", FieldType_Bool, nullptr, IsPreemptive_s, nullptr, nullptr, bOverride);
	pClass->AddField("PauseAllPreemptiveFunction", FieldType_Bool, PauseAllPreemptiveFunction_s, IsAllPreemptiveFunctionPaused_s, nullptr, nullptr, bOverride);
	pClass->AddField("filename", FieldType_String, nullptr, GetFileName_s, nullptr, nullptr, bOverride);
	pClass->AddField("DebugTraceLevel", FieldType_Int, SetDebugTraceLevel_s, GetDebugTraceLevel_s, nullptr, nullptr, bOverride);
	return 0;
}
} // namespace QEL
