#include "qel/runtime/QELRuntime.h"

#include "qel/runtime/IQELNetworkDispatcher.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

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

uint32_t TickCountMs()
{
	using namespace std::chrono;
	static const steady_clock::time_point s_start = steady_clock::now();
	return (uint32_t)duration_cast<milliseconds>(steady_clock::now() - s_start).count();
}
} // namespace

CQELRuntime::CQELRuntime() { Init(); }

CQELRuntime::~CQELRuntime() { Cleanup(); }

CQELRuntime* CQELRuntime::GetInstance()
{
	// the log must outlive the runtime, whose shutdown writes to it
	CLogger::GetSingleton();
	static CQELRuntime s_instance;
	return &s_instance;
}

void CQELRuntime::SetWatcherDispatchFunc(QELWatcherDispatchFunc func) { s_watcherDispatch.store(func); }

void CQELRuntime::SetNetworkDispatcher(IQELNetworkDispatcher* dispatcher)
{
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_dispatcher = dispatcher;
}

void CQELRuntime::Init()
{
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
	state->Init();
	m_allStates.insert(state);
	if (!name.empty())
		m_statesByName[name] = state;
	return state;
}

CQELRuntimeState_ptr CQELRuntime::GetRuntimeState(const std::string& name)
{
	if (name.empty())
		return m_mainState;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	auto it = m_statesByName.find(name);
	return it == m_statesByName.end() ? CQELRuntimeState_ptr() : it->second;
}

CQELRuntimeState_ptr CQELRuntime::CreateGetRuntimeState(const std::string& name, int type)
{
	CQELRuntimeState_ptr state = GetRuntimeState(name);
	if (state)
		return state;
	state = CreateRuntimeState(name, type);
	AddStateToMainThread(state);
	return state;
}

bool CQELRuntime::DeleteRuntimeState(CQELRuntimeState_ptr state)
{
	if (!state)
		return true;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	const bool registered = m_allStates.count(state) != 0;
	if (registered)
		state->Stop_Async();
	m_allStates.erase(state);
	if (m_mainThreadStates.erase(state))
		state->SetHostedOnMainThread(false);
	if (!state->GetName().empty())
	{
		auto it = m_statesByName.find(state->GetName());
		if (it != m_statesByName.end() && it->second == state)
			m_statesByName.erase(it);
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
	m_mainThreadStates.insert(state);
	state->SetHostedOnMainThread(true);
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
	if (QELWatcherDispatchFunc dispatch = s_watcherDispatch.load())
		dispatch();

	const uint32_t now = TickCountMs();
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

	if (!m_hostMainStates)
		return;
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_runList.assign(m_mainThreadStates.begin(), m_mainThreadStates.end());
	}
	for (auto& state : m_runList)
		state->Process();
	m_runList.clear();
}

void CQELRuntime::SetHostMainStatesInFrameMove(bool host)
{
	if (host == m_hostMainStates)
		return;
	if (host)
	{
		CLogger::GetSingleton().WriteFormated("warning: SetHostMainStatesInFrameMove can only be called once with false at the moment. \n");
		return;
	}
	CLogger::GetSingleton().WriteFormated("(main) state is now running in a separate thread. It is more responsive now. \n");
	m_hostMainStates = false;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	for (auto& state : m_mainThreadStates)
		state->Run_Async();
}

void CQELRuntime::Cleanup()
{
	for (;;)
	{
		CQELRuntimeState_ptr state;
		{
			std::lock_guard<std::recursive_mutex> lock(m_mutex);
			if (m_allStates.empty())
				break;
			state = *m_allStates.begin();
			m_allStates.erase(m_allStates.begin());
		}
		state->Stop();
	}
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_timerStates.clear();
	for (auto& state : m_mainThreadStates)
		state->SetHostedOnMainThread(false);
	m_mainThreadStates.clear();
	m_mainState.reset();
	m_allStates.clear();
	m_statesByName.clear();
}

// ---------------------------------------------------------------------------
// routing

int CQELRuntime::RouteLocal(CQELRuntimeState* caller, std::string_view address, const char* code, int length,
	int priority, int transport, bool)
{
	const int queueFlag = TranslatePriorityValue(priority);
	if ((address.empty() || address[0] != '(') && address.find(':') == std::string::npos)
	{
		// a plain local path: no state part and no network id
		CQELRuntimeState* target = caller ? caller : m_mainState.get();
		return target ? target->Activate_async(std::string(address), code, length, queueFlag) : -1;
	}
	QELFileName name{std::string(address)};
	if (caller == nullptr)
	{
		CQELRuntimeState_ptr main = m_mainState;
		if (!main)
			return -1;
		return main->Activate_async(name.relativePath, code, length, queueFlag);
	}
	if (!name.nid.empty())
	{
		IQELNetworkDispatcher* dispatcher;
		{
			std::lock_guard<std::recursive_mutex> lock(m_mutex);
			dispatcher = m_dispatcher;
		}
		return dispatcher ? dispatcher->Activate(name, code, length, queueFlag, transport) : 1;
	}
	if (!name.stateName.empty())
	{
		CQELRuntimeState_ptr target = GetRuntimeState(name.stateName);
		if (!target)
		{
			CLogger::GetSingleton().WriteFormated("warning: runtime state %s does not exist\n", name.stateName.c_str());
			return -1;
		}
		return target->Activate_async(name.relativePath, code, length, queueFlag);
	}
	return caller->Activate_async(name.relativePath, code, length, queueFlag);
}

int CQELRuntime::QEL_Activate(CQELRuntimeState_ptr callerState, const char* address, const char* code, int length,
	int channel, int priority, int transport)
{
	const char* addr = address ? address : "";
	if (std::strncmp(addr, "http", 4) == 0)
	{
		STI_DoWebServiceFile(addr, code);
		return 0;
	}
	return RouteLocal(callerState.get(), addr, code, length, priority, transport, true);
}

int CQELRuntime::Activate(IQELRuntimeState* caller, const char* address, const char* code, int length,
	int channel, int priority, int transport)
{
	return RouteLocal(static_cast<CQELRuntimeState*>(caller), address ? address : "", code, length, priority, transport, false);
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
	if (state->ActivateFile(name.relativePath, code, length) == 0)
		return state->GetLastReturnValue();
	return 0;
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

void CQELRuntime::STI_DoWebServiceFile(const char* address, const char* code)
{
	// The web-service client belongs to the networking layer, which this
	// build does not hold yet.
	CLogger::GetSingleton().WriteFormated("error: unable to load web service plug-in. .Net framework must be installed in order to use web service plug-in.\r\n");
}

bool CQELRuntime::QEL_SetTimer(CQELRuntimeState_ptr state, int id, float seconds, const char* callback)
{
	if (!state)
		return false;
	std::lock_guard<std::recursive_mutex> lock(m_mutex);
	m_timerStates.insert(state);
	return state->SetTimer(id, seconds, callback);
}
} // namespace QEL
