#pragma once
// One named script machine of the runtime: a Lua state (the scripting-state
// base) with a bounded message queue, processed either by the main thread
// (Process, once per frame) or by a thread of its own (Run). Always owned
// through shared pointers. Lua code of a state runs only on the one thread
// that consumes its queue; any thread may send to it.
#include "core/IAttributeFields.h"
#include "qel/runtime/IQELRuntimeState.h"
#include "qel/runtime/NeuronFileState.h"
#include "qel/runtime/QELMessageQueue.h"
#include "qel/runtime/QELScriptingState.h"
#include "qel/runtime/QELTimer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace QEL
{
class CQELRuntime;
class IQELPluginHost;
class IQELManagedCodeState;

/** The managed-code plug-in library that ".cs" files need. */
extern std::string QEL_MONO_DLL_FILE_PATH;

/** File kinds, told by the end of the name (see GetFileKind). */
enum QELFileKind
{
	QELFileKind_Script = 0,       // ".lua" / ".qel"
	QELFileKind_Package = 1,      // a folder: ends with '/'
	QELFileKind_Plugin = 2,       // "dll" / ".so"
	QELFileKind_Managed = 3,      // ".cs"
	QELFileKind_Native = 4,       // ".c" / ".cpp"
	QELFileKind_Archive = 5,      // "zip" / "pkg"
	QELFileKind_Other = 6,        // loaded and activated as Lua
};

/** 0 QEL and engine libraries; 1 QEL library only; 2 no Lua state; 3 no Lua
 * state until the first reset, then as 0. */
enum QELRuntimeStateType
{
	QELRuntimeStateType_QEL_Kelm = 0,
	QELRuntimeStateType_QEL = 1,
	QELRuntimeStateType_NoLua = 2,
	QELRuntimeStateType_LazyLua = 3,
};

/** At most one log line a second for a kind of refusal that any thread may
 * cause over and over (a flood): Take gives, once a second has passed since
 * the last line, the number of refusals that line stands for, else 0. */
class CQELLogBound
{
public:
	int Take(uint64_t nowMs)
	{
		const int count = m_count.fetch_add(1, std::memory_order_relaxed) + 1;
		uint64_t last = m_lastMs.load(std::memory_order_relaxed);
		if (last != 0 && nowMs - last < 1000)
			return 0;
		if (!m_lastMs.compare_exchange_strong(last, nowMs == 0 ? 1 : nowMs))
			return 0;
		return count - m_logged.exchange(count, std::memory_order_relaxed);
	}

private:
	std::atomic<int> m_count{0};
	std::atomic<int> m_logged{0};
	std::atomic<uint64_t> m_lastMs{0};
};

/** No class derives from a state: calls among its own members bind directly. */
class CQELRuntimeState final : public KelmEngine::IAttributeFields,
							   public IQELRuntimeState,
							   public KelmScripting::CQELScriptingState,
							   public std::enable_shared_from_this<CQELRuntimeState>
{
public:
	enum { DefaultQueueSize = 500, MaxMessagesPerProcess = 5000 };

	CQELRuntimeState(const std::string& name = "", int type = QELRuntimeStateType_QEL_Kelm);
	~CQELRuntimeState() override;

	// IAttributeFields
	/** A state lives as long as its shared pointers: a count (a script that calls
	 * its "release" field) never ends it. */
	int Release() override { return GetRefCount(); }
	const char* GetAttributeClassName() override { return "CQELRuntimeState"; }
	int InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride) override;
	const std::string& GetIdentifier() override { return m_name; }
	const char* GetOwnerCheckName() const override { return m_name.c_str(); }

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
	/** Queues the n messages in order, as SendMessage with priority 0 would
	 * one by one, under one take of the queue's lock; returns how many went
	 * in (the rest, refused by a full queue, are left as they were). */
	int SendMessages(QELMessage_ptr* msgs, int n);
	const char* GetCurrentMsg() override { return m_currentMsg; }
	int GetCurrentMsgLength() override { return m_currentMsgLength; }
	IQELRuntime* GetQELRuntime() override;
	void WriteLog(const char* text, int length, int withTime) override;
	bool SetTimer(int id, float seconds, const char* callback) override;
	bool KillTimer(int id) override;
	bool ChangeTimer(int id, int dueTime, int period) override;
	void RegisterFile(const char* fileName, IQELActivationFile* file) override;
	void call(const char* filePath, const char* code, int length) override;

	/** Queues an activation of the file with the code text (the first length
	 * bytes when length is positive, else up to the terminating zero). */
	int PostActivation(std::string_view filePath, const char* code, int length, int priority, bool fromOutside = false);
	/** Queues a message whose text arrived from outside the process: it is read
	 * as data into msg and never run. */
	int ActivateFromOutside(const std::string& filePath, const char* code, int length, int priority);
	/** Queues message text from outside (read as data into msg, never run)
	 * followed by the local caller's callback code, which runs once msg is set. */
	int PostDataThenCode(const char* data, int length, const std::string& code, int priority = 0);
	/** The same at once on the calling thread (which must be the only one running the state). */
	void RunDataThenCode(const char* data, int length, const std::string& code);
	int Loadfile_async(const std::string& filePath, int priority);
	/** Queues a reset (front); code, when given, runs in the new Lua state. */
	int Reset(const char* code = nullptr);
	/** Queues an exit message (front) when the state has its own thread. */
	int Stop_Async();
	/** Queues one tick at the front: at most one pending, and never in place
	 * of a queued message (a full queue gets no tick). */
	int SendTick();

	/** Starts the state's own thread (nothing when it has one); refused (-1)
	 * while the main thread hosts the state. */
	int Run_Async();
	/** Body of the own thread: processes messages until an exit message. */
	int Run();
	/** Ends and joins the own thread. Refused (-1) on the state's own thread. */
	int Stop();
	/** Waits until the own thread has left its loop (true) or the time has
	 * come (false); true at once without a running thread. */
	bool WaitForThreadEnd(std::chrono::steady_clock::time_point until);
	/** Makes the script that the own thread runs now fail at its next step
	 * (a hook on the Lua state), so that the thread reaches the exit message
	 * that waits for it. Code that the JIT compiled into a loop takes no
	 * such steps: only a bounded wait ends the wait for it. */
	void InterruptScripts();
	/** Gives up the own thread, which has not ended in time: it is left
	 * running (keeping the state alive) and never joined; logs the line that
	 * says so. The process then ends without waiting for it. */
	void AbandonThread(int waitedMs);
	/** Processes up to maxMessages queued messages without waiting; returns
	 * how many it handled. */
	int Process(int maxMessages = MaxMessagesPerProcess);
	/** -1 for an exit message, else 0. */
	int ProcessMsg(QELMessage_ptr& msg);

	int GetCurrentQueueSize() const { return m_queue.size(); }
	int GetMsgQueueSize() const { return m_queue.capacity(); }
	/** Sets the queue's capacity (n > 0). The bounds of a state's queue are
	 * its owners' to change (MayChangeQueueBounds); for anyone else this logs
	 * and changes nothing (false). A tick the smaller queue drops no longer
	 * counts as pending. */
	bool SetMsgQueueSize(int n);
	/** Bytes the queued messages may hold at once (CQELMessageQueue::DefaultByteLimit at start). */
	int64_t GetMsgQueueByteLimit() const { return m_queue.byte_limit(); }
	/** Sets them (n > 0), as SetMsgQueueSize for who may; messages queued already stay. */
	bool SetMsgQueueByteLimit(int64_t n);
	/** Bytes the queued messages hold now. */
	int64_t GetCurrentQueueBytes() const { return m_queue.bytes(); }
	/** Whether the code running on the calling thread may change the queue's
	 * bounds: engine code (no script runs on the thread), a script of this
	 * state itself, or one of the state that created it. Any other state
	 * would make this one hold what it sends it without bound. */
	bool MayChangeQueueBounds() const;
	/** The state whose script created this one (none for the engine's). */
	void SetCreator(const std::shared_ptr<CQELRuntimeState>& creator) { m_creator = creator; }
	void WaitForMessage(int n) { m_queue.wait_for_message(n); }
	QELMessage_ptr PeekMessage(int index) const { return m_queue.peek(index); }
	/** Takes the message out of the queue; a tick taken out no longer counts as pending. */
	QELMessage_ptr PopMessageAt(int index);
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

	/** The kind of a file name, as loading sees it. */
	static int GetFileKind(const std::string& fileName);
	/** Whether a message that arrived from outside the process may activate
	 * the file: only script files (never libraries, archives, packages,
	 * managed code or native activation files). */
	static bool IsFileAllowedFromOutside(const std::string& fileName);
	/** Loads a file by its kind: scripts (with relative and module names),
	 * package folders, plug-in libraries, native activation files, archives. */
	bool LoadAnyFile(const std::string& fileName, bool reload = false, lua_State* L = nullptr, bool noReturn = true);
	/** Activates a loaded file by its kind; 6 for a plug-in that is not (yet)
	 * loaded or managed code without its state. fromOutside: the message text
	 * came from outside the process and only reaches script files. */
	int ActivateAnyFile(const std::string& fileName, const char* code, int length, bool fromOutside = false);
	void ClearNeuronFiles();
	/** The file's record; made (with the queue capacity as its maximum) when create is true. */
	CNeuronFileState* GetNeuronFileState(const std::string& fileName, bool create)
	{
		// records are only ever removed all at once (ClearNeuronFiles), so the
		// last one found stays valid until then
		if (m_hasLastNeuronFile && m_lastNeuronFile->first == fileName)
			return m_lastNeuronFile->second.get();
		return FindNeuronFileState(fileName, create);
	}
	int GetBusyFileCount() const { return (int)m_busyFiles.size(); }
	/** The managed-code state, created on first use; null when it cannot be. */
	IQELManagedCodeState* GetMonoState();
	/** The application's host for packages, plug-ins and managed code (not owned). */
	static void SetPluginHost(IQELPluginHost* host);
	static IQELPluginHost* GetPluginHost();
	/** Ticks the state's timers at nowMs; returns the number of timers it had. */
	int TickTimers(uint64_t nowMs);
	int GetTimerCount();
	/** The timer of the id, or null. */
	QELTimer_ptr GetTimer(int id);
	/** Runs one tick of the busy files: resumes suspended preemptive
	 * activations and starts waiting messages. */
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
	static int GetMsgQueueByteLimit_s(KelmEngine::IAttributeFields* obj, int* p);
	static int SetMsgQueueByteLimit_s(KelmEngine::IAttributeFields* obj, int n);
	static int HasDebugHook_s(KelmEngine::IAttributeFields* obj, bool* p);
	static int IsPreemptive_s(KelmEngine::IAttributeFields* obj, bool* p);
	static int IsAllPreemptiveFunctionPaused_s(KelmEngine::IAttributeFields* obj, bool* p);
	static int PauseAllPreemptiveFunction_s(KelmEngine::IAttributeFields* obj, bool v);
	static int GetFileName_s(KelmEngine::IAttributeFields* obj, const char** p);
	static int GetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int* p);
	static int SetDebugTraceLevel_s(KelmEngine::IAttributeFields* obj, int v);

private:
	/** The queue dropped messages of these types (bits 1 << type): a tick
	 * among them no longer counts as pending, so the next frame sends one. */
	void TicksDropped(unsigned types)
	{
		if (types & (1u << QELMessageType_Tick))
			m_tickPending.store(false, std::memory_order_release);
	}
	void Reset_Imp();
	/** SendMessage, inline for the state's own senders. */
	int Queue(QELMessage_ptr& msg, int priority);
	/** A message the byte limit refused: one line now and then, with how many since. */
	void NoteBytesRefused();
	/** Logs that the running script's state may not change this state's bounds. */
	void RefuseBoundsChange() const;
	int SendControl(int type, const char* code, int priority);
	void ActivateMessage(QELMessage_ptr& msg);
	/** GetNeuronFileState past its last record: looks the name up in the map. */
	CNeuronFileState* FindNeuronFileState(const std::string& fileName, bool create);
	/** Sets the global msg from a message's text; false when it did not load. */
	bool SetMessageGlobal(const QELMessage_ptr& msg);
	/** Resumes co (a function or a suspended coroutine) for one slice of F. */
	void ResumePreemptive(CNeuronFileState& file, lua_State* co, int nargs);
	void SetSuspendedCoroutine(const std::string& fileName, int index);
	uint64_t Now() const;

	std::string m_name;
	int m_type;
	CQELMessageQueue m_queue;
	CQELRuntime* m_runtime = nullptr;
	std::weak_ptr<CQELRuntimeState> m_creator;
	/** Log lines of refusals, at most one a second each, with the count since the last. */
	mutable CQELLogBound m_bytesRefusedLine;
	mutable CQELLogBound m_boundsRefusedLine;

	std::thread m_thread;
	mutable std::mutex m_threadMutex;
	/** Signalled, under m_threadMutex, when the own thread leaves its loop. */
	std::condition_variable m_threadEnded;
	std::atomic<bool> m_threadRunning{false};
	/** InterruptScripts set its hook, which Stop takes away once the thread is joined. */
	std::atomic<bool> m_interrupted{false};
	/** The Lua state InterruptScripts may hook, under m_threadMutex: the one
	 * Init registered the libraries in, until a reset closes it. */
	lua_State* m_interruptTarget = nullptr;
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
	std::map<std::string, std::unique_ptr<CNeuronFileState>> m_neuronFileStates;
	/** The record GetNeuronFileState gave last, with its key in the map (a
	 * stream of messages mostly goes to one file); null after ClearNeuronFiles. */
	std::map<std::string, std::unique_ptr<CNeuronFileState>>::const_iterator m_lastNeuronFile;
	bool m_hasLastNeuronFile = false;
	/** Records whose queues hold messages, each once. */
	std::vector<CNeuronFileState*> m_busyFiles;
	std::map<int, QELTimer_ptr> m_timers;
	std::vector<QELTimer_ptr> m_timerScratch;
	/** Plug-in libraries by file name as passed; null when loading failed. */
	std::map<std::string, void*> m_plugins;
	IQELManagedCodeState* m_monoState = nullptr;
	std::string m_fileNameField;
};

typedef std::shared_ptr<CQELRuntimeState> CQELRuntimeState_ptr;
} // namespace QEL
