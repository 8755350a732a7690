#include "qel/runtime/QELRuntime.h"

#include "qel/runtime/IQELMainThreadWaker.h"

#include "core/ScriptCallback.h"
#include "io/watch/FileSystemWatcher.h"
#include "io/watch/ScriptBridge.h"
#include "qel/runtime/IQELNetworkDispatcher.h"
#include "qel/runtime/IQELNetworkServices.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELScriptFrame.h"
#include "qel/runtime/QELTimer.h"
#include "util/Logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>

using KelmEngine::CLogger;

namespace QEL
{
int CQELRuntime::m_defaultQELStateType = 0;

namespace
{
std::atomic<QELWatcherDispatchFunc> s_watcherDispatch{nullptr};
std::atomic<bool> s_instanceAlive{false};

/** Lets the file layer's devices (serial ports) post to the main state. */
class CMainStateMessageBridge : public KelmEngine::IScriptMessageBridge
{
public:
	void PostToMainState(const std::string& file, const std::string& msgText) override
	{
		if (!s_instanceAlive.load())
			return;
		if (CQELRuntimeState_ptr state = CQELRuntime::GetInstance()->GetMainRuntimeState())
			state->Activate_async(file, msgText.c_str(), (int)msgText.size(), 0);
	}
	int ActivateInMainState(const std::string& file, const std::string& msgText) override
	{
		if (!s_instanceAlive.load())
			return -1;
		return CQELRuntime::GetInstance()->ActivateLocalNow(file.c_str(), msgText.c_str(), (int)msgText.size());
	}
};

/** Lets the object model's script callbacks reach the main state. */
class CMainStateActivator : public KelmEngine::IScriptActivator
{
public:
	int ActivateAsync(const std::string& file, const char* code, int length) override
	{
		if (!s_instanceAlive.load())
			return -1;
		CQELRuntime* rt = CQELRuntime::GetInstance();
		return rt->QEL_Activate(rt->GetMainRuntimeState(), file.c_str(), code, length, 0, 2, 3);
	}
	int ActivateLocalNow(const std::string& file, const char* code, int length) override
	{
		if (!s_instanceAlive.load())
			return -1;
		return CQELRuntime::GetInstance()->ActivateLocalNow(file.c_str(), code, length);
	}
};

CMainStateMessageBridge s_bridge;
CMainStateActivator s_activator;

/** Source of registry versions for every runtime of the process, so that a
 * runtime made where an old one was never matches the old one's answers. */
std::atomic<uint64_t> s_registryVersions{0};

/** One thread's last routing answer. */
struct SRouteTargetCache
{
	const CQELRuntime* runtime = nullptr;
	uint64_t version = 0;
	std::string name;
	std::weak_ptr<CQELRuntimeState> state;
};
thread_local SRouteTargetCache t_routeTarget;
} // namespace

void CQELRuntime::RegistryChanged()
{
	m_registryVersion.store(s_registryVersions.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_release);
}

CQELRuntimeState_ptr CQELRuntime::FindRouteTarget(std::string_view name)
{
	SRouteTargetCache& cache = t_routeTarget;
	if (cache.runtime == this && cache.version == m_registryVersion.load(std::memory_order_acquire) && cache.name == name)
	{
		if (CQELRuntimeState_ptr state = cache.state.lock())
			return state;
	}
	CQELRuntimeState_ptr state;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		auto it = m_statesByName.find(name);
		if (it != m_statesByName.end())
			state = it->second;
		cache.version = m_registryVersion.load(std::memory_order_relaxed);
	}
	cache.runtime = this;
	cache.name.assign(name);
	cache.state = state;
	return state;
}

CQELRuntime::CQELRuntime()
{
	InitNetworkSettings();
	Init();
}

CQELRuntime::~CQELRuntime() { Cleanup(); }

CQELRuntime* CQELRuntime::GetInstance()
{
	// the log must outlive the runtime, whose shutdown writes to it
	CLogger::GetSingleton();
	static CQELRuntime s_instance;
	static struct Registration
	{
		Registration()
		{
			s_instanceAlive.store(true);
			KelmEngine::SetScriptMessageBridge(&s_bridge);
			KelmEngine::IScriptActivator::SetActivator(&s_activator);
		}
		~Registration()
		{
			s_instanceAlive.store(false);
			if (KelmEngine::GetScriptMessageBridge() == &s_bridge)
				KelmEngine::SetScriptMessageBridge(nullptr);
			if (KelmEngine::IScriptActivator::GetActivator() == &s_activator)
				KelmEngine::IScriptActivator::SetActivator(nullptr);
		}
	} s_registration;
	return &s_instance;
}

void CQELRuntime::SetWatcherDispatchFunc(QELWatcherDispatchFunc func) { s_watcherDispatch.store(func); }

void CQELRuntime::SetNetworkDispatcher(IQELNetworkDispatcher* dispatcher)
{
	m_dispatcher.store(dispatcher);
}

void CQELRuntime::Init()
{
	m_mainThreadId.store(std::this_thread::get_id());
	CQELScriptFrameScope::SetMainThread(std::this_thread::get_id());
	if (m_mainState)
		return;
	m_mainState = CreateRuntimeState("main", m_defaultQELStateType);
	AddStateToMainThread(m_mainState);
}

// ---------------------------------------------------------------------------
// registry

CQELRuntimeState_ptr CQELRuntime::CreateRuntimeState(const std::string& name, int type)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (name.empty())
	{
		if (m_mainState)
			return m_mainState;
	}
	else
	{
		auto it = m_statesByName.find(name);
		if (it != m_statesByName.end())
			return it->second;
	}
	CQELRuntimeState_ptr state = std::make_shared<CQELRuntimeState>(name, type);
	state->SetRuntime(this);
	// the state whose script asks for it may set its bounds (besides itself)
	if (auto* creator = dynamic_cast<CQELRuntimeState*>(KelmScripting::CQELScriptingState::GetRunningState()))
		state->SetCreator(creator->weak_from_this().lock());
	state->Init();
	m_allStates.insert(state);
	if (!name.empty())
	{
		m_statesByName[name] = state;
		RegistryChanged();
	}
	return state;
}

CQELRuntimeState_ptr CQELRuntime::GetRuntimeState(const std::string& name)
{
	if (name.empty())
		return m_mainState;
	return FindRouteTarget(name);
}

CQELRuntimeState_ptr CQELRuntime::CreateGetRuntimeState(const std::string& name, int type)
{
	if (CQELRuntimeState_ptr state = GetRuntimeState(name))
		return state;
	// One step under the registry lock: of several threads asking for the
	// same new name, one makes the state and hosts it on the main thread;
	// the others get that state as it is. A state that exists is never moved
	// back to the main thread here (it may have been started meanwhile).
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (!name.empty())
	{
		auto it = m_statesByName.find(name);
		if (it != m_statesByName.end())
			return it->second;
	}
	else if (m_mainState)
		return m_mainState;
	CQELRuntimeState_ptr state = CreateRuntimeState(name, type);
	// new, so it has no thread of its own yet
	CompleteMoveToMainThread(state);
	return state;
}

bool CQELRuntime::DeleteRuntimeState(CQELRuntimeState_ptr state)
{
	if (!state)
		return true;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (state == m_mainState)
	{
		// The main state runs the game loop, the events and every callback of
		// the engine: without it the program would go on with no frame script.
		CLogger::GetSingleton().WriteFormated("warning: the main runtime state can not be deleted\n");
		return false;
	}
	const bool registered = m_allStates.count(state) != 0;
	if (registered)
		state->Stop_Async();
	m_allStates.erase(state);
	if (registered)
	{
		// a deleted state's timers stop with it
		m_timerStates.erase(state);
		state->KillTimer(-1);
	}
	if (m_mainThreadStates.erase(state))
		state->SetHostedOnMainThread(false);
	if (!state->GetName().empty())
	{
		auto it = m_statesByName.find(state->GetName());
		if (it != m_statesByName.end() && it->second == state)
		{
			m_statesByName.erase(it);
			RegistryChanged();
		}
	}
	return registered;
}

bool CQELRuntime::AddStateToMainThread(CQELRuntimeState_ptr state)
{
	if (!state)
		return true;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		if (m_mainThreadStates.count(state))
			return true;
	}
	if (state->HasOwnThread())
	{
		if (state->IsOnOwnThread())
		{
			// The thread cannot join itself: it ends after the current message
			// and then hands the state over (CompleteMoveToMainThread).
			state->RequestMoveToMainThread();
			return true;
		}
		// Join outside the runtime lock: the ending thread may still route
		// activations, which takes that lock.
		state->Stop();
	}
	CompleteMoveToMainThread(state);
	return true;
}

void CQELRuntime::CompleteMoveToMainThread(CQELRuntimeState_ptr state)
{
	if (!state)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	state->SetOwnerThread(m_mainThreadId.load());
	m_mainThreadStates.insert(state);
	state->SetHostedOnMainThread(true);
}

bool CQELRuntime::StartStateThread(CQELRuntimeState_ptr state)
{
	if (!state)
		return false;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		// Asked already in this frame: the main thread may still be running
		// the state, and the thread asked for starts at the frame's end.
		if (std::find(m_pendingThreadStarts.begin(), m_pendingThreadStarts.end(), state) != m_pendingThreadStarts.end())
			return true;
		if (m_mainThreadStates.count(state) && state->IsHostedOnMainThread())
		{
			// The main thread may be running it right now (this call may come
			// from its own script): Run stops processing it from here on, and
			// its thread starts once the frame is over.
			m_mainThreadStates.erase(state);
			state->SetHostedOnMainThread(false);
			m_pendingThreadStarts.push_back(state);
			return true;
		}
		// A state no longer in the registry (deleted, or stopped by the
		// runtime's cleanup) gets no thread that nothing would ever stop.
		if (!m_allStates.count(state))
			return false;
		// Still under the lock, so that a Start from another thread cannot
		// fall between the checks above and the thread's start.
		return state->Run_Async() == 0;
	}
}

void CQELRuntime::StartPendingThreads()
{
	std::vector<CQELRuntimeState_ptr> starts;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		if (m_threadMainStatesPending)
		{
			// the states stay listed; the main thread no longer hosts them
			m_threadMainStatesPending = false;
			for (const auto& state : m_mainThreadStates)
			{
				state->SetHostedOnMainThread(false);
				starts.push_back(state);
			}
		}
		// a state deleted or moved back to the main thread meanwhile is not started
		for (auto& state : m_pendingThreadStarts)
		{
			if (m_allStates.count(state) && !m_mainThreadStates.count(state))
				starts.push_back(std::move(state));
		}
		m_pendingThreadStarts.clear();
	}
	for (auto& state : starts)
		state->Run_Async();
}

bool CQELRuntime::RemoveStateFromMainThread(CQELRuntimeState_ptr state)
{
	if (!state)
		return true;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (m_mainThreadStates.erase(state))
		state->SetHostedOnMainThread(false);
	return true;
}

IQELRuntimeState* CQELRuntime::CreateState(const char* name, int type) { return CreateRuntimeState(name ? name : "", type).get(); }
IQELRuntimeState* CQELRuntime::GetState(const char* name) { return GetRuntimeState(name ? name : "").get(); }
IQELRuntimeState* CQELRuntime::CreateGetState(const char* name, int type) { return CreateGetRuntimeState(name ? name : "", type).get(); }
IQELRuntimeState* CQELRuntime::GetMainState() { return m_mainState.get(); }

bool CQELRuntime::DeleteState(IQELRuntimeState* state)
{
	if (state == nullptr)
		return false;
	return DeleteRuntimeState(static_cast<CQELRuntimeState*>(state)->shared_from_this());
}

bool CQELRuntime::AddToMainThread(IQELRuntimeState* state)
{
	if (state == nullptr)
		return false;
	AddStateToMainThread(static_cast<CQELRuntimeState*>(state)->shared_from_this());
	return true;
}

int CQELRuntime::GetChildAttributeObjectCount(int)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	return (int)m_statesByName.size();
}

KelmEngine::IAttributeFields* CQELRuntime::GetChildAttributeObject(int nRowIndex, int)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (nRowIndex < 0 || nRowIndex >= (int)m_statesByName.size())
		return nullptr;
	auto it = m_statesByName.begin();
	std::advance(it, nRowIndex);
	return it->second.get();
}

// ---------------------------------------------------------------------------
// the per-frame step

void CQELRuntime::Run(bool)
{
	const std::thread::id self = std::this_thread::get_id();
	if (m_mainThreadId.load() != self)
	{
		// the frames run on another thread than the runtime was made on: the
		// states it hosts belong to that thread now
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_mainThreadId.store(self);
		CQELScriptFrameScope::SetMainThread(self);
		for (const auto& state : m_mainThreadStates)
			state->SetOwnerThread(self);
	}
	// Thread starts wait for a frame boundary, where the main thread runs no
	// state's script: before and after the outermost Run.
	const bool outermost = m_runDepth++ == 0;
	if (outermost)
		StartPendingThreads();
	RunFrame();
	--m_runDepth;
	if (outermost)
		StartPendingThreads();
}

void CQELRuntime::RunFrame()
{
	// directory-watcher events are delivered here, on the main thread
	if (QELWatcherDispatchFunc dispatch = s_watcherDispatch.load())
		dispatch();
	else
		KelmEngine::CFileSystemWatcherService::GetInstance()->DispatchEvents();

	const uint64_t now = GetTickCount();
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_runList.assign(m_timerStates.begin(), m_timerStates.end());
	}
	for (auto& state : m_runList)
	{
		if (state->TickTimers(now) == 0)
		{
			// a timer set meanwhile (under this lock) keeps the state listed
			std::lock_guard<std::recursive_mutex> lock(m_mutex);
			if (state->GetTimerCount() == 0)
				m_timerStates.erase(state);
		}
	}
	m_runList.clear();

	{
		// one tick per running state; a state nobody processes gets none
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (auto& state : m_allStates)
		{
			if (state->IsThreadRunning() || (m_hostMainStates && state->IsHostedOnMainThread()))
				state->SendTick();
		}
	}

	if (IQELNetworkServices* net = GetNetworkServices())
		net->ProcessFrame();

	if (!m_hostMainStates)
		return;
	ProcessMainStates();
}

void CQELRuntime::ProcessMainStates()
{
	// The scripts hold what the frame's scripts hold, also between frames
	// (the loop woken for a message): taken once for the pass here, as every
	// entry into a Lua state would take it.
	const CQELScriptFrameScope scriptFrame;
	// Cleared first: a push from another thread from here on wakes the loop
	// again, and one that lands during this pass is handled by it.
	m_mainWakeRequested.store(false);
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_runList.assign(m_mainThreadStates.begin(), m_mainThreadStates.end());
	}
	m_runBudget.assign(m_runList.size(), CQELRuntimeState::MaxMessagesPerProcess);
	for (bool again = true, firstPass = true; again; firstPass = false)
	{
		again = false;
		int handled = 0;
		for (std::size_t i = 0; i < m_runList.size(); ++i)
		{
			// Every listed state is processed once (also one deleted meanwhile);
			// later passes skip a state that has left the main thread.
			if (m_runBudget[i] > 0 && (firstPass || m_runList[i]->IsHostedOnMainThread()))
			{
				const int n = m_runList[i]->Process(m_runBudget[i]);
				m_runBudget[i] -= n;
				handled += n;
			}
		}
		if (handled == 0)
			break;
		for (std::size_t i = 0; i < m_runList.size() && !again; ++i)
			again = m_runBudget[i] > 0 && m_runList[i]->GetCurrentQueueSize() > 0 && m_runList[i]->IsHostedOnMainThread();
	}
	m_runList.clear();
}

void CQELRuntime::ProcessMainThreadMessages()
{
	if (!m_hostMainStates || m_runDepth > 0)
		return;
	// a boundary like Run's: threads asked for by the scripts start afterwards
	++m_runDepth;
	ProcessMainStates();
	--m_runDepth;
	StartPendingThreads();
}

void CQELRuntime::SetMainThreadWaker(IQELMainThreadWaker* waker)
{
	m_mainWaker.store(waker);
	m_mainWakeRequested.store(false);
}

void CQELRuntime::OnMainHostedStateQueued()
{
	IQELMainThreadWaker* waker = m_mainWaker.load(std::memory_order_acquire);
	if (waker == nullptr || !m_hostMainStates.load(std::memory_order_relaxed))
		return;
	// the main thread's own messages wait for its current or next pass
	if (std::this_thread::get_id() == m_mainThreadId.load(std::memory_order_relaxed))
		return;
	if (m_mainWakeRequested.load(std::memory_order_relaxed) || m_mainWakeRequested.exchange(true))
		return;
	waker->WakeMainThread();
}

void CQELRuntime::SetHostMainStatesInFrameMove(bool host)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (host == m_hostMainStates.load())
		return;
	if (host)
	{
		CLogger::GetSingleton().WriteFormated("warning: SetHostMainStatesInFrameMove can only be called once with false at the moment. \n");
		return;
	}
	CLogger::GetSingleton().WriteFormated("(main) state is now running in a separate thread. It is more responsive now. \n");
	// This may be called from an activation that the main thread is running:
	// Run stops processing the main-thread states after this frame, and
	// their threads start at the frame boundary.
	m_hostMainStates = false;
	m_threadMainStatesPending = true;
}

namespace
{
/** A state's thread was left running at shutdown. */
std::atomic<bool> s_threadsAbandoned{false};
} // namespace

bool CQELRuntime::HasAbandonedThreads() { return s_threadsAbandoned.load(); }

void CQELRuntime::StopAllStates()
{
	using Clock = std::chrono::steady_clock;
	const Clock::time_point start = Clock::now();
	const Clock::time_point asked = start + std::chrono::milliseconds(StopWaitMs);
	const Clock::time_point interrupted = asked + std::chrono::milliseconds(StopInterruptWaitMs);
	// States that the threads still running create meanwhile are taken in the
	// next round; a thread that would create them for ever is left after a few.
	for (int round = 0; round < 8; ++round)
	{
		std::vector<CQELRuntimeState_ptr> states;
		{
			std::lock_guard<std::recursive_mutex> lock(m_mutex);
			if (m_allStates.empty())
				break;
			states.assign(m_allStates.begin(), m_allStates.end());
			m_allStates.clear();
		}
		// every thread is asked at once (an exit message at the front of its
		// queue) and ends after the message it runs now
		for (const auto& state : states)
			state->Stop_Async();
		bool ended = true;
		for (const auto& state : states)
			ended = state->WaitForThreadEnd(asked) && ended;
		if (!ended)
		{
			// a script still runs: it is made to fail, and its thread reaches the exit
			for (const auto& state : states)
			{
				if (state->IsThreadRunning())
					state->InterruptScripts();
			}
			for (const auto& state : states)
				state->WaitForThreadEnd(interrupted);
		}
		for (const auto& state : states)
		{
			if (state->IsThreadRunning())
			{
				// a loop that takes no steps a hook sees (compiled code): shutdown does not wait for it
				s_threadsAbandoned.store(true);
				state->AbandonThread((int)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
			}
			else
				state->Stop();
		}
	}
}

void CQELRuntime::Cleanup()
{
	if (IQELNetworkServices* net = GetNetworkServices())
	{
		net->Shutdown(); // stops the servers (each logged) and the HTTP client
		m_netServices.store(nullptr);
	}
	StopAllStates();
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_timerStates.clear();
	for (auto& state : m_mainThreadStates)
		state->SetHostedOnMainThread(false);
	m_mainThreadStates.clear();
	m_pendingThreadStarts.clear();
	m_threadMainStatesPending = false;
	m_mainState.reset();
	m_allStates.clear();
	m_statesByName.clear();
	RegistryChanged();
}

// ---------------------------------------------------------------------------
// routing

inline int CQELRuntime::RouteLocal(CQELRuntimeState* caller, std::string_view address, const char* code, int length,
	int priority, int transport)
{
	// the most common form: a path in the sender's own state
	if (caller != nullptr && (address.empty() || address[0] != '(') && address.find(':') == std::string_view::npos)
		return caller->PostActivation(address, code, length, TranslatePriorityValue(priority));
	if (caller == nullptr)
	{
		// Without a sending state the message goes to the main state under
		// the address's path: its state part and network id are not used.
		CQELRuntimeState_ptr main = m_mainState;
		if (!main)
			return -1;
		const QELFileName name(address);
		return main->PostActivation(name.relativePath, code, length, TranslatePriorityValue(priority));
	}
	return RouteAddress(*caller, address, code, length, priority, transport);
}

int CQELRuntime::RouteAddress(CQELRuntimeState& caller, std::string_view address, const char* code, int length,
	int priority, int transport)
{
	const int queueFlag = TranslatePriorityValue(priority);
	// to the named state, or the sender when the address names none
	auto post = [&](std::string_view stateName, std::string_view path) {
		if (stateName.empty())
			return caller.PostActivation(path, code, length, queueFlag);
		CQELRuntimeState_ptr target = FindRouteTarget(stateName);
		if (!target)
		{
			CLogger::GetSingleton().WriteFormated("warning: runtime state %.*s does not exist\n", (int)stateName.size(), stateName.data());
			return -1;
		}
		return target->PostActivation(path, code, length, queueFlag);
	};
	// The common forms, read without copying: "path" and "(state)path".
	std::string_view stateName;
	std::string_view path = address;
	bool plain = true;
	if (!address.empty() && address[0] == '(')
	{
		const std::size_t close = address.find(')', 1);
		if (close == std::string_view::npos)
			plain = false;
		else
		{
			stateName = address.substr(1, close - 1);
			if (stateName == "gl")
				stateName = {};
			path = address.substr(close + 1);
		}
	}
	if (plain && path.find(':') == std::string_view::npos)
		return post(stateName, path);
	// Parsed into the names this thread used for the last address: a stream
	// of activations to a peer then allocates nothing for them, and the same
	// address again is not parsed again (its text is compared instead). An
	// address routed while that one is (which no route does today) takes
	// names of its own.
	thread_local QELFileName t_name;
	thread_local std::string t_nameText;
	thread_local bool t_nameParsed = false;
	thread_local bool t_nameInUse = false;
	QELFileName own;
	const bool reuse = !t_nameInUse;
	QELFileName& name = reuse ? t_name : own;
	struct InUse
	{
		bool& flag;
		bool set;
		~InUse()
		{
			if (set)
				flag = false;
		}
	} inUse{t_nameInUse, reuse};
	t_nameInUse = true;
	if (!reuse)
		name.FromString(address);
	else if (!t_nameParsed || std::string_view(t_nameText) != address)
	{
		// the text is kept only once its names are: a parse that throws
		// leaves no text behind that names other names
		t_nameParsed = false;
		name.FromString(address);
		t_nameText.assign(address);
		t_nameParsed = true;
	}
	if (!name.nid.empty())
	{
		IQELNetworkDispatcher* dispatcher = m_dispatcher.load();
		return dispatcher ? dispatcher->Activate(name, code, length, queueFlag, transport) : 1;
	}
	return post(name.stateName, name.relativePath);
}

int CQELRuntime::QEL_Activate(const CQELRuntimeState_ptr& callerState, const char* address, const char* code, int length,
	int channel, int priority, int transport)
{
	const char* addr = address ? address : "";
	if (addr[0] == 'h' && std::strncmp(addr, "http", 4) == 0)
	{
		// the outcome reaches the script through the callback code only
		STI_DoWebServiceFile(addr, code);
		return 0;
	}
	return RouteLocal(callerState.get(), addr, code, length, priority, transport);
}

int CQELRuntime::Activate(IQELRuntimeState* caller, const char* address, const char* code, int length,
	int channel, int priority, int transport)
{
	return RouteLocal(static_cast<CQELRuntimeState*>(caller), address ? address : "", code, length, priority, transport);
}

int CQELRuntime::ActivateLocalNow(const char* address, const char* code, int length)
{
	QELFileName name(address ? address : "");
	if (!name.nid.empty())
		return 0;
	CQELRuntimeState_ptr state = m_mainState;
	if (!name.stateName.empty())
	{
		state = GetRuntimeState(name.stateName);
		if (!state)
		{
			CLogger::GetSingleton().WriteFormated("warning: runtime state %s does not exist\n", name.stateName.c_str());
			return -1;
		}
	}
	if (!state)
		return 0;
	// Another thread runs the state (or will, once its thread starts): its
	// Lua state is entered only by that thread, so the activation is queued.
	if (!IsProcessedByCallingThread(*state))
	{
		state->ActivateLocal(name.relativePath.c_str(), code, length, 0);
		return 0;
	}
	if (state->ActivateFile(name.relativePath, code, length) == 0)
		return state->GetLastReturnValue();
	return 0;
}

bool CQELRuntime::IsProcessedByCallingThread(const CQELRuntimeState& state) const
{
	if (state.IsHostedOnMainThread() && m_hostMainStates.load())
		return std::this_thread::get_id() == m_mainThreadId.load();
	return state.IsOnOwnThread();
}

int CQELRuntime::DoStringInState(CQELRuntimeState& state, const char* code, int length, bool textOnly)
{
	if (code == nullptr)
		return -1;
	if (!IsProcessedByCallingThread(state))
		return state.ActivateLocal(nullptr, code, length, 0) == QEL_OK ? 0 : -1;
	return state.DoString(code, length, nullptr, true, textOnly);
}

void CQELRuntime::DataThenCodeInState(CQELRuntimeState& state, const char* data, int length, const std::string& code)
{
	if (IsProcessedByCallingThread(state))
		state.RunDataThenCode(data, length, code);
	else
		state.PostDataThenCode(data, length, code);
}

bool CQELRuntime::QEL_LoadFile(CQELRuntimeState_ptr callerState, const char* address, bool reload)
{
	QELFileName name(address ? address : "");
	CQELRuntimeState_ptr state = callerState ? callerState : m_mainState;
	if (!state)
		return false;
	return state->LoadAnyFile(name.relativePath, reload, nullptr, true);
}

void CQELRuntime::QEL_RegisterWSCallBack(const char* address, const char* code)
{
	if (address == nullptr)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_wsCallbacks[address] = code ? code : "";
}

void CQELRuntime::QEL_UnregisterWSCallBack(const char* address)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (address == nullptr || address[0] == '\0')
		m_wsCallbacks.clear();
	else
		m_wsCallbacks.erase(address);
}

bool CQELRuntime::LoadWebServicePlugin() { return false; }

void CQELRuntime::STI_DoWebServiceFile(const char* address, const char* code)
{
	const std::string addr = address ? address : "";
	std::string callback;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		auto it = m_wsCallbacks.find(addr);
		if (it != m_wsCallbacks.end())
			callback = it->second;
	}
	// This engine opens no web services: every web-service activation fails,
	// and the caller learns it from the failure message that runs, with the
	// address's callback code, in the main state.
	CLogger::GetSingleton().WriteFormated("error: unable to activate web service file, because following web service file can not be opened: %s\r\n", addr.c_str());
	CQELRuntimeState_ptr main = m_mainState;
	if (main)
	{
		std::string text = "msg=nil;msgerror=1;";
		text += callback;
		DoStringInState(*main, text.c_str(), (int)text.size(), true);
	}
}

// ---------------------------------------------------------------------------
// timers

bool CQELRuntime::QEL_SetTimer(CQELRuntimeState_ptr state, int id, float seconds, const char* callback)
{
	if (!state)
		return false;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	// a deleted state keeps no timers running
	if (m_allStates.count(state))
		m_timerStates.insert(state);
	return state->SetTimer(id, seconds, callback);
}

void CQELRuntime::AddTimerState(const CQELRuntimeState_ptr& state)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	if (state && m_allStates.count(state))
		m_timerStates.insert(state);
}

bool CQELRuntime::QEL_KillTimer(CQELRuntimeState_ptr state, int id) { return state ? state->KillTimer(id) : false; }

bool CQELRuntime::QEL_ChangeTimer(CQELRuntimeState_ptr state, int id, int dueTime, int period)
{
	return state ? state->ChangeTimer(id, dueTime, period) : false;
}

uint64_t CQELRuntime::GetTickCount() const
{
	std::lock_guard<std::mutex> lock(m_clockMutex);
	return m_clock ? m_clock() : GetDefaultTickCount();
}

void CQELRuntime::SetClock(std::function<uint64_t()> clock)
{
	std::lock_guard<std::mutex> lock(m_clockMutex);
	m_clock = std::move(clock);
}
} // namespace QEL
