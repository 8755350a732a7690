#pragma once
// The process-wide message runtime: owns every runtime state, keeps them in
// registries (all, by name, hosted on the main thread, with timers), creates
// "main" at start-up, routes activations and runs one step per script frame.
#include "core/IAttributeFields.h"
#include "qel/runtime/IQELRuntime.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace QEL
{
class CQELRuntimeState;
class IQELNetworkDispatcher;
typedef std::shared_ptr<CQELRuntimeState> CQELRuntimeState_ptr;

/** Delivers the directory watchers' events on the main thread; the file layer
 * registers it. */
typedef void (*QELWatcherDispatchFunc)();

class CQELRuntime : public KelmEngine::IAttributeFields, public IQELRuntime
{
public:
	/** A runtime of its own (tests, tools); the engine uses GetInstance. */
	CQELRuntime();
	~CQELRuntime() override;
	CQELRuntime(const CQELRuntime&) = delete;
	CQELRuntime& operator=(const CQELRuntime&) = delete;

	static CQELRuntime* GetInstance();
	static void SetDefaultQELStateType(int type) { m_defaultQELStateType = type; }

	// IAttributeFields
	int GetAttributeClassID() override { return 34; }
	const char* GetAttributeClassName() override { return "CQELRuntime"; }
	const char* GetAttributeClassDescription() override { return ""; }
	int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
	KelmEngine::IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
	using KelmEngine::IAttributeFields::GetChildAttributeObject;

	// IQELRuntime
	void Init() override;
	/** The per-frame step on the main thread; toEnd is not used. */
	void Run(bool toEnd = false) override;
	void Cleanup() override;
	void SetHostMainStatesInFrameMove(bool host) override;
	IQELRuntimeState* CreateState(const char* name, int type) override;
	IQELRuntimeState* GetState(const char* name) override;
	IQELRuntimeState* CreateGetState(const char* name, int type) override;
	bool DeleteState(IQELRuntimeState* state) override;
	IQELRuntimeState* GetMainState() override;
	bool AddToMainThread(IQELRuntimeState* state) override;
	int Activate(IQELRuntimeState* caller, const char* address, const char* code, int length,
		int channel, int priority, int transport) override;

	// state registry
	CQELRuntimeState_ptr CreateRuntimeState(const std::string& name, int type = 0);
	CQELRuntimeState_ptr GetRuntimeState(const std::string& name);
	CQELRuntimeState_ptr CreateGetRuntimeState(const std::string& name, int type = 0);
	bool DeleteRuntimeState(CQELRuntimeState_ptr state);
	CQELRuntimeState_ptr GetMainRuntimeState() { return m_mainState; }
	/** Hosts the state on the main thread; a state running its own thread is
	 * stopped and joined first (its Lua state never has two threads). */
	bool AddStateToMainThread(CQELRuntimeState_ptr state);
	bool RemoveStateFromMainThread(CQELRuntimeState_ptr state);
	/** Called by a state's own thread as it ends after RequestMoveToMainThread. */
	void CompleteMoveToMainThread(CQELRuntimeState_ptr state);
	bool IsHostingMainStates() const { return m_hostMainStates; }

	// routing
	/** Routes one activation (see the address form in QELFileName). Returns the
	 * target's result, -1 for a named state that does not exist. */
	int QEL_Activate(CQELRuntimeState_ptr callerState, const char* address, const char* code, int length,
		int channel = 0, int priority = 2, int transport = 3);
	static int TranslatePriorityValue(int priority) { return priority < 2 ? 1 : 0; }
	/** Runs the activation at once on the calling thread (the main state from the main thread). */
	int ActivateLocalNow(const char* address, const char* code, int length);
	bool QEL_LoadFile(CQELRuntimeState_ptr callerState, const char* address, bool reload);
	void QEL_RegisterWSCallBack(const char* address, const char* code);
	void QEL_UnregisterWSCallBack(const char* address);
	void STI_DoWebServiceFile(const char* address, const char* code);

	// seams filled by higher layers
	/** The networking layer's dispatcher for addresses with a network id (not owned). */
	void SetNetworkDispatcher(IQELNetworkDispatcher* dispatcher);
	static void SetWatcherDispatchFunc(QELWatcherDispatchFunc func);

	// timers
	bool QEL_SetTimer(CQELRuntimeState_ptr state, int id, float seconds, const char* callback);

private:
	int RouteLocal(CQELRuntimeState* caller, std::string_view address, const char* code, int length, int priority, int transport, bool webBranch);

	std::map<std::string, std::string> m_wsCallbacks;
	bool m_hostMainStates = true;
	int m_logLevel = 1;
	IQELNetworkDispatcher* m_dispatcher = nullptr;

	std::set<CQELRuntimeState_ptr> m_allStates;
	std::set<CQELRuntimeState_ptr> m_timerStates;
	std::map<std::string, CQELRuntimeState_ptr> m_statesByName;
	std::set<CQELRuntimeState_ptr> m_mainThreadStates;
	std::vector<CQELRuntimeState_ptr> m_runList;
	CQELRuntimeState_ptr m_mainState;
	std::recursive_mutex m_mutex;

	static int m_defaultQELStateType;
};
} // namespace QEL
