#pragma once
// The process-wide message runtime: owns every runtime state, keeps them in
// registries (all, by name, hosted on the main thread, with timers), creates
// "main" at start-up, routes activations and runs one step per script frame.
#include "core/IAttributeFields.h"
#include "qel/runtime/IQELRuntime.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace KelmEngine
{
class CURLRequestTask;
}

namespace QEL
{
using KelmEngine::CURLRequestTask;
class CQELRuntimeState;
class IQELMainThreadWaker;
class IQELNetworkDispatcher;
class IQELNetworkServices;
typedef std::shared_ptr<CQELRuntimeState> CQELRuntimeState_ptr;

/** Replaces how Run delivers the directory watchers' events (by default the
 * file layer's watcher service dispatches them). */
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
	/** The runtime lives as long as its owner (the process, for GetInstance's):
	 * a count (a script that calls its "release" field) never ends it. */
	int Release() override { return GetRefCount(); }
	int GetAttributeClassID() override { return KelmEngine::AttributeClassId::QELRuntime; }
	const char* GetAttributeClassName() override { return "CQELRuntime"; }
	const char* GetAttributeClassDescription() override { return ""; }
	int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
	KelmEngine::IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
	using KelmEngine::IAttributeFields::GetChildAttributeObject;

	// IQELRuntime
	void Init() override;
	/** The per-frame step on the main thread; toEnd is not used. */
	void Run(bool toEnd = false) override;
	/** Shuts the runtime down: stops the servers and every state. A state's
	 * thread gets StopWaitMs to end after the message it runs, then its script
	 * is interrupted and it gets StopInterruptWaitMs more; one that has still
	 * not ended (a compiled loop) is left running, and the program ends
	 * without it (HasAbandonedThreads). */
	void Cleanup() override;
	enum { StopWaitMs = 1000, StopInterruptWaitMs = 2000 };
	/** Whether a shutdown left a state's thread running: the process must then
	 * end at once (std::_Exit) rather than tear down what that thread may use. */
	static bool HasAbandonedThreads();
	void SetHostMainStatesInFrameMove(bool host) override;
	/** Between frames, on the main thread: handles the messages queued for the
	 * states it hosts (at most 5000 per state), as the frame's run does. The
	 * main loop calls it when its waker fires; nothing happens while hosting is
	 * off or from inside Run. */
	void ProcessMainThreadMessages();
	/** The main loop's waker (not owned; null removes it). */
	void SetMainThreadWaker(IQELMainThreadWaker* waker);
	/** A message was queued for a state the main thread hosts: from another
	 * thread, wakes the main loop once until its next pass. */
	void OnMainHostedStateQueued();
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
	/** Deletes a state (its thread is asked to end). The main state is never
	 * deleted: false, with a warning. */
	bool DeleteRuntimeState(CQELRuntimeState_ptr state);
	CQELRuntimeState_ptr GetMainRuntimeState() { return m_mainState; }
	/** The main state itself, for a caller that needs no reference of its
	 * own: a reader delivering a stream to it then does not write the
	 * state's count for every message. Valid while the runtime has it. */
	const CQELRuntimeState_ptr& MainRuntimeState() const { return m_mainState; }
	/** Hosts the state on the main thread; a state running its own thread is
	 * stopped and joined first (its Lua state never has two threads). */
	bool AddStateToMainThread(CQELRuntimeState_ptr state);
	bool RemoveStateFromMainThread(CQELRuntimeState_ptr state);
	/** Called by a state's own thread as it ends after RequestMoveToMainThread. */
	void CompleteMoveToMainThread(CQELRuntimeState_ptr state);
	bool IsHostingMainStates() const { return m_hostMainStates.load(); }
	/** Gives the state a thread of its own. A state hosted on the main thread
	 * leaves it at once, and its thread starts at the next frame boundary (the
	 * end of Run), when the main thread no longer runs it: a state never has
	 * two threads. */
	bool StartStateThread(CQELRuntimeState_ptr state);

	// routing
	/** Routes one activation (see the address form in QELFileName). Returns the
	 * target's result, -1 for a named state that does not exist, 0 for an
	 * "http" address. Without a calling state the main state gets the message
	 * under the address's path. */
	int QEL_Activate(const CQELRuntimeState_ptr& callerState, const char* address, const char* code, int length,
		int channel = 0, int priority = 2, int transport = 3);
	static int TranslatePriorityValue(int priority) { return priority < 2 ? 1 : 0; }
	/** Runs the activation at once on the calling thread when that thread
	 * processes the target state (the main state from the main thread);
	 * otherwise queues it to the state and returns 0. */
	int ActivateLocalNow(const char* address, const char* code, int length);
	/** Whether the calling thread is the one that processes the state now, and
	 * so may enter its Lua state: the main thread for a state it hosts, or the
	 * state's own thread. */
	bool IsProcessedByCallingThread(const CQELRuntimeState& state) const;
	/** Runs code text in the state: at once when the calling thread processes
	 * it (DoString's result), else queued at the back of the state's queue as
	 * a message without a file, which the state's own thread runs as text (0;
	 * -1 when the queue refused it). */
	int DoStringInState(CQELRuntimeState& state, const char* code, int length, bool textOnly = false);
	/** Reads the message text from outside into the state's msg as data and
	 * then runs the local caller's code: at once when the calling thread
	 * processes the state, else as one queued message. */
	void DataThenCodeInState(CQELRuntimeState& state, const char* data, int length, const std::string& code);
	bool QEL_LoadFile(CQELRuntimeState_ptr callerState, const char* address, bool reload);
	void QEL_RegisterWSCallBack(const char* address, const char* code);
	void QEL_UnregisterWSCallBack(const char* address);
	/** The web-service branch (this engine opens no web services): logs, and
	 * runs "msg=nil;msgerror=1;" and the address's callback code in the main state. */
	void STI_DoWebServiceFile(const char* address, const char* code);
	/** Whether a web-service client is available (never in this engine). */
	bool LoadWebServicePlugin();

	// seams filled by higher layers
	/** The networking layer's dispatcher for addresses with a network id (not owned). */
	void SetNetworkDispatcher(IQELNetworkDispatcher* dispatcher);
	static void SetWatcherDispatchFunc(QELWatcherDispatchFunc func);

	/** The networking layer's servers and HTTP client (not owned; null removes them). */
	void SetNetworkServices(IQELNetworkServices* services);
	IQELNetworkServices* GetNetworkServices() const { return m_netServices.load(); }

	// timers
	bool QEL_SetTimer(CQELRuntimeState_ptr state, int id, float seconds, const char* callback);
	/** Lists a registered state among those whose timers Run ticks. */
	void AddTimerState(const CQELRuntimeState_ptr& state);
	bool QEL_KillTimer(CQELRuntimeState_ptr state, int id);
	bool QEL_ChangeTimer(CQELRuntimeState_ptr state, int id, int dueTime, int period);
	/** The timer clock in milliseconds. */
	uint64_t GetTickCount() const;
	/** Replaces the timer clock (tools and tests drive timers with it); empty restores the default. */
	void SetClock(std::function<uint64_t()> clock);

	// network settings (forwarded to the networking layer)
	void SetUseCompression(bool incoming, bool outgoing) override;
	void SetCompressionKey(const char* key, int length, int mode) override;
	void SetCompressionLevel(int level) override;
	int GetCompressionLevel() override;
	void SetCompressionThreshold(int bytes) override;
	int GetCompressionThreshold() override;
	void SetTCPKeepAlive(bool on) override;
	bool IsTCPKeepAliveEnabled() override;
	void SetKeepAlive(bool on) override;
	bool IsKeepAliveEnabled() override;
	void EnableIdleTimeout(bool on) override;
	bool IsIdleTimeoutEnabled() override;
	void SetIdleTimeoutPeriod(int ms) override;
	int GetIdleTimeoutPeriod() override;
	void EnableAnsiMode(bool on);
	bool IsAnsiMode();
	int GetMaxPendingConnections();
	void SetMaxPendingConnections(int n);
	/** Accepted connections one remote host may have open at once (64 at start). */
	int GetMaxConnectionsPerHost();
	void SetMaxConnectionsPerHost(int n);
	/** Bytes that may wait to be written to one connection (8 MB at start). */
	int GetMaxOutgoingBytes();
	void SetMaxOutgoingBytes(int bytes);
	/** Bytes all UDP routes together may hold for messages still arriving (8 MB at start). */
	int GetUDPMaxBufferedBytes();
	void SetUDPMaxBufferedBytes(int bytes);
	/** The bounds on what peers, web pages and the answers to the engine's
	 * own HTTP requests make it hold, in bytes (QELNet_MaxPeerBufferedBytes
	 * to QELNet_MaxDownloadBytes). */
	int GetNetworkBound(int which);
	void SetNetworkBound(int which, int value);
	/** Milliseconds a UDP message may take to arrive whole (5000 at start). */
	int GetUDPMessageTimeout();
	void SetUDPMessageTimeout(int ms);
	/** The texts of the string fields are the calling thread's: valid until it
	 * reads another (states on their own threads read them at once). */
	const char* GetHostPort();
	const char* GetHostIP();
	bool IsServerStarted();
	void SetTCPNoDelay(bool on);
	bool IsTCPNoDelay();
	void SetUDPUseCompression(bool on);
	void SetUDPCompressionLevel(int level);
	int GetUDPCompressionLevel();
	void SetUDPCompressionThreshold(int bytes);
	int GetUDPCompressionThreshold();
	void EnableUDPIdleTimeout(bool on);
	bool IsUDPIdleTimeoutEnabled();
	void SetUDPIdleTimeoutPeriod(int ms);
	int GetUDPIdleTimeoutPeriod();
	int GetUDPHostPort();
	const char* GetUDPHostIP();
	bool IsUDPServerStarted();
	int GetLogLevel() const { return m_logLevel.load(std::memory_order_relaxed); }
	void SetLogLevel(int level) { m_logLevel.store(level, std::memory_order_relaxed); }

	// network entry points
	void QEL_StartNetServer(const char* host, const char* port);
	void StartNetServer(const char* host, const char* port) override { QEL_StartNetServer(host, port); }
	void QEL_StopNetServer();
	void StopNetServer() override { QEL_StopNetServer(); }
	void QEL_StartNetUDPServer(const char* host, unsigned short port);
	void QEL_StopNetUDPServer();
	static int QEL_Ping(const char* host, const char* port, int waitTimeMs, bool tcp);
	void QEL_AddPublicFile(const std::string& fileName, int id);
	void AddPublicFile(const std::string& fileName, int id) override { QEL_AddPublicFile(fileName, id); }
	void QEL_ClearPublicFiles();
	void ClearPublicFiles() override { QEL_ClearPublicFiles(); }
	static std::string QEL_GetIP(const char* nid);
	/** Copies the IP text into buffer (at least 256 bytes) when it is shorter than 256 bytes. */
	void GetIP(const char* nid, char* buffer) override;
	void QEL_accept(const char* tid, const char* nid);
	void accept(const char* tid, const char* nid) override { QEL_accept(tid, nid); }
	void QEL_reject(const char* nid, int reason);
	void reject(const char* nid, int reason) override { QEL_reject(nid, reason); }
	void QEL_SetProtocol(const char* nid, int protocol);
	std::string QEL_GetSourceName() { return std::string(); }
	void QEL_SetSourceName(const char*) {}
	void QEL_EnableNetwork(bool, const char*, const char*) {}
	void QEL_AddDNSRecord(const char*, const char*) override {}
	static void* GetNetworkLayerPipe() { return nullptr; }
	/** The texts of the networking layer's lists, kept per calling thread until its next call. */
	static const char* GetExternalIPList();
	static const char* GetBroadcastAddressList();

	// HTTP requests and downloads
	int AppendURLRequest(CURLRequestTask* task, const char* poolName) override;
	int ChangeRequestPoolSize(const char* poolName, int size) override;
	void* GetJabberClient(const char*) override { return nullptr; }
	void* CreateJabberClient(const char*) override { return nullptr; }
	bool CloseJabberClient(const char*) override { return true; }
	void AsyncDownload(const char* url, const char* saveToFile, const char* callback, const char* downloaderName) override;
	void CancelDownload(const char* name) override;
	int Download(const char* url, const char* saveToFile, const char* callback, const char* downloaderName) override;

	// channels: (priority, transport) per channel number, kept for scripts and plug-ins
	// of every thread (under m_channelMutex)
	void QEL_SetDefaultChannel(int channel) override { m_defaultChannel.store(channel, std::memory_order_relaxed); }
	int QEL_GetDefaultChannel() override { return m_defaultChannel.load(std::memory_order_relaxed); }
	void QEL_SetChannelProperty(int index, int priority, int transport) override;
	void QEL_ResetChannelProperties() override;
	void QEL_GetChannelProperty(int index, int* priority, int* transport) override;

	int InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride) override;

private:
	void InitNetworkSettings();
	/** Steps 1 to 8 of the per-frame run. */
	void RunFrame();
	/** The main-thread states' messages: passes over them until their queues
	 * are empty or each has handled 5000 messages, so that a message one of
	 * them sends to another (or that arrives meanwhile) is handled in this pass. */
	void ProcessMainStates();
	/** At a frame boundary: starts the threads that were asked for since the last one. */
	void StartPendingThreads();
	/** Cleanup's step: takes every state out of the registry and ends it, within the bounds above. */
	void StopAllStates();
	/** Sends a message along an address of this process (or its network id):
	 * a path in the sender's own state is posted there at once, any other
	 * form goes through RouteAddress. */
	int RouteLocal(CQELRuntimeState* caller, std::string_view address, const char* code, int length, int priority, int transport);
	int RouteAddress(CQELRuntimeState& caller, std::string_view address, const char* code, int length, int priority, int transport);
	/** The named state for routing: the calling thread keeps its last answer
	 * while the registry is unchanged, so a stream of messages to one state
	 * takes no lock. */
	CQELRuntimeState_ptr FindRouteTarget(std::string_view name);
	/** Under m_mutex: the registry of names changed. */
	void RegistryChanged();

	std::atomic<int> m_defaultChannel{0};
	std::mutex m_channelMutex;
	std::vector<std::pair<int, int>> m_channels;
	std::map<std::string, std::string> m_wsCallbacks;
	std::atomic<bool> m_hostMainStates{true};
	/** Hosting was switched off: the main-thread states get their threads at the next frame boundary. */
	bool m_threadMainStatesPending = false;
	/** States waiting for the frame boundary to start their own thread. */
	std::vector<CQELRuntimeState_ptr> m_pendingThreadStarts;
	/** Nesting of Run on the main thread: the boundary is the outermost call's. */
	int m_runDepth = 0;
	std::atomic<int> m_logLevel{1};
	std::atomic<IQELNetworkDispatcher*> m_dispatcher{nullptr};

	std::set<CQELRuntimeState_ptr> m_allStates;
	std::set<CQELRuntimeState_ptr> m_timerStates;
	std::map<std::string, CQELRuntimeState_ptr, std::less<>> m_statesByName;
	/** Changes with every change of m_statesByName; unique across runtimes. */
	std::atomic<uint64_t> m_registryVersion{0};
	std::set<CQELRuntimeState_ptr> m_mainThreadStates;
	std::vector<CQELRuntimeState_ptr> m_runList;
	/** Messages each state of m_runList may still handle in this pass. */
	std::vector<int> m_runBudget;
	std::atomic<IQELMainThreadWaker*> m_mainWaker{nullptr};
	/** The waker was called and the main loop has not passed over the states since. */
	std::atomic<bool> m_mainWakeRequested{false};
	CQELRuntimeState_ptr m_mainState;
	std::recursive_mutex m_mutex;
	std::atomic<IQELNetworkServices*> m_netServices{nullptr};
	/** Settings kept while no networking layer is registered (any thread sets them). */
	std::atomic<int> m_localSettings[32] = {};
	mutable std::mutex m_clockMutex;
	std::function<uint64_t()> m_clock;
	std::atomic<std::thread::id> m_mainThreadId{};

	static int m_defaultQELStateType;
};
} // namespace QEL
