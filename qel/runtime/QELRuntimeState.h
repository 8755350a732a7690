#pragma once
// One named script machine of the runtime: a Lua state (the scripting-state
// base) with a bounded message queue, processed either by the main thread
// (Process, once per frame) or by a thread of its own (Run). Always owned
// through shared pointers. Lua code of a state runs only on the one thread
// that consumes its queue; any thread may send to it.
#include "core/IAttributeFields.h"
#include "qel/runtime/IQELRuntimeState.h"
#include "qel/runtime/QELMessageQueue.h"
#include "qel/runtime/QELScriptingState.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace QEL
{
class CQELRuntime;

/** 0 QEL and engine libraries; 1 QEL library only; 2 no Lua state; 3 no Lua
 * state until the first reset, then as 0. */
enum QELRuntimeStateType
{
	QELRuntimeStateType_QEL_Kelm = 0,
	QELRuntimeStateType_QEL = 1,
	QELRuntimeStateType_NoLua = 2,
	QELRuntimeStateType_LazyLua = 3,
};

class CQELRuntimeState : public KelmEngine::IAttributeFields,
						 public IQELRuntimeState,
						 public KelmScripting::CQELScriptingState,
						 public std::enable_shared_from_this<CQELRuntimeState>
{
public:
	enum { DefaultQueueSize = 500, MaxMessagesPerProcess = 5000 };

	CQELRuntimeState(const std::string& name = "", int type = QELRuntimeStateType_QEL_Kelm);
	~CQELRuntimeState() override;

	// IAttributeFields
	const char* GetAttributeClassName() override { return "CQELRuntimeState"; }
	int InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride) override;
	const std::string& GetIdentifier() override { return m_name; }

	/** Registers the libraries of the state's type (after the runtime wrapped it in a shared pointer). */
	void Init();
	/** Loads the QEL library and links the Lua state back to this state. */
	void LoadQELState();

	// IQELRuntimeState
	const std::string& GetName() const override { return m_name; }
	int activate(const char* filePath, const char* code, int length, int channel, int priority) override;
	int Activate_async(const std::string& filePath, const char* code, int length, int priority) override;
	int ActivateLocal(const char* filePath, const char* code, int length, int priority) override;
	int Activate_async(QELMessage_ptr& msg, int priority) override;
	int SendMessage(QELMessage_ptr& msg, int priority) override;
	const char* GetCurrentMsg() override { return m_currentMsg; }
	int GetCurrentMsgLength() override { return m_currentMsgLength; }
	IQELRuntime* GetQELRuntime() override;
	void WriteLog(const char* text, int length, int withTime) override;
	bool SetTimer(int id, float seconds, const char* callback) override;
	bool KillTimer(int id) override;
	bool ChangeTimer(int id, int dueTime, int period) override;
	void RegisterFile(const char* fileName, IQELActivationFile* file) override;
	void call(const char* filePath, const char* code, int length) override;

	/** Queues a message whose text arrived from outside the process: it is read
	 * as data into msg and never run. */
	int ActivateFromOutside(const std::string& filePath, const char* code, int length, int priority);
	int Loadfile_async(const std::string& filePath, int priority);
	/** Queues a reset (front); code, when given, runs in the new Lua state. */
	int Reset(const char* code = nullptr);
	/** Queues an exit message (front) when the state has its own thread. */
	int Stop_Async();
	/** Queues one tick at the front: at most one pending, and never in place
	 * of a queued message (a full queue gets no tick). */
	int SendTick();

	/** Starts the state's own thread (nothing when it has one). */
	int Run_Async();
	/** Body of the own thread: processes messages until an exit message. */
	int Run();
	/** Ends and joins the own thread. Refused (-1) on the state's own thread. */
	int Stop();
	/** Processes up to 5000 queued messages without waiting. */
	int Process();
	/** -1 for an exit message, else 0. */
	int ProcessMsg(QELMessage_ptr& msg);

	int GetCurrentQueueSize() const { return m_queue.size(); }
	int GetMsgQueueSize() const { return m_queue.capacity(); }
	void SetMsgQueueSize(int n) { m_queue.set_capacity(n); }
	void WaitForMessage(int n) { m_queue.wait_for_message(n); }
	QELMessage_ptr PeekMessage(int index) const { return m_queue.peek(index); }
	QELMessage_ptr PopMessageAt(int index) { return m_queue.pop_at(index); }
	int GetProcessedMsgCount() const { return m_processedMsgCount.load(std::memory_order_relaxed); }

	void SetCurrentMessage(const char* text, int length)
	{
		m_currentMsg = text;
		m_currentMsgLength = text ? length : 0;
	}
	std::string& GetStringBuffer(int index);
	bool HasDebugHook();
	bool IsPreemptive() const { return m_preemptiveRunning; }
	void SetPreemptive(bool value) { m_preemptiveRunning = value; }
	bool IsAllPreemptiveFunctionPaused() const { return m_pauseAllPreemptive; }
	void PauseAllPreemptiveFunction(bool value) { m_pauseAllPreemptive = value; }
	int GetType() const { return m_type; }

	/** Loads a file by kind on first use (scripts and any other name go to the Lua loader). */
	bool LoadAnyFile(const std::string& fileName, bool reload = false, lua_State* L = nullptr, bool noReturn = true);
	/** Activates a loaded file: a registered native file, else the Lua activation. */
	int ActivateAnyFile(const std::string& fileName, const char* code, int length, bool fromOutside = false);
	void ClearNeuronFiles();
	/** Ticks the state's timers; returns the number of timers it holds. */
	int TickTimers(uint32_t nowMs);
	int GetTimerCount();
	/** Drives per-file work on each tick (preemptive files); nothing yet. */
	void FrameMoveTick();

	// threading and hosting (set by the runtime)
	bool HasOwnThread() const;
	bool IsOnOwnThread() const;
	bool IsThreadRunning() const { return m_threadRunning.load(std::memory_order_acquire); }
	void SetRuntime(CQELRuntime* runtime) { m_runtime = runtime; }
	CQELRuntime* GetRuntime() const { return m_runtime; }
	void SetHostedOnMainThread(bool hosted) { m_hostedOnMain.store(hosted, std::memory_order_release); }
	bool IsHostedOnMainThread() const { return m_hostedOnMain.load(std::memory_order_acquire); }
	/** Asked on the state's own thread: the thread ends after the current
	 * message and then hands the state to the main thread. */
	void RequestMoveToMainThread();

	// attribute accessors
	static int GetProcessedMsgCount_s(KelmEngine::IAttributeFields* obj, int* p);
	static int GetCurrentQueueSize_s(KelmEngine::IAttributeFields* obj, int* p);
	static int GetTimerCount_s(KelmEngine::IAttributeFields* obj, int* p);
	static int GetMsgQueueSize_s(KelmEngine::IAttributeFields* obj, int* p);
	static int SetMsgQueueSize_s(KelmEngine::IAttributeFields* obj, int n);
	static int HasDebugHook_s(KelmEngine::IAttributeFields* obj, bool* p);
	static int IsPreemptive_s(KelmEngine::IAttributeFields* obj, bool* p);
	static int IsAllPreemptiveFunctionPaused_s(KelmEngine::IAttributeFields* obj, bool* p);
	static int PauseAllPreemptiveFunction_s(KelmEngine::IAttributeFields* obj, bool v);
	static int GetFileName_s(KelmEngine::IAttributeFields* obj, const char** p);
	static int GetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int* p);
	static int SetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int v);

private:
	void Reset_Imp();
	int SendControl(int type, const char* code, int priority);

	std::string m_name;
	int m_type;
	CQELMessageQueue m_queue;
	CQELRuntime* m_runtime = nullptr;

	std::thread m_thread;
	mutable std::mutex m_threadMutex;
	std::atomic<bool> m_threadRunning{false};
	std::atomic<bool> m_hostedOnMain{false};
	std::atomic<bool> m_moveToMainOnExit{false};
	std::atomic<bool> m_tickPending{false};

	std::recursive_mutex m_timerMutex;
	std::atomic<bool> m_preemptiveRunning{false};
	std::atomic<bool> m_pauseAllPreemptive{false};
	const char* m_currentMsg = nullptr;
	int m_currentMsgLength = 0;
	std::atomic<int> m_processedMsgCount{0};
	std::vector<std::string> m_stringBuffers;
	std::map<std::string, IQELActivationFile*> m_activationFiles;
	/** Files that have had their first activation (their neuron file state). */
	std::set<std::string> m_neuronFiles;
	std::string m_fileNameField;
};

typedef std::shared_ptr<CQELRuntimeState> CQELRuntimeState_ptr;
} // namespace QEL
