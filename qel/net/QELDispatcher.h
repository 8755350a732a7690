#pragma once
// Between the runtime and the TCP connections: activations addressed to a
// network id find or open their connection; complete incoming messages are
// checked against the public file table, read as data and queued to their
// runtime state with the sender's id set by the engine. The connection
// manager owns the set of live connections.
#include "qel/net/PeerLedger.h"
#include "qel/runtime/QELMessage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace QEL
{
class CQELConnection;
class CQELNetServer;
class CQELRuntime;
class CQELRuntimeState;
typedef std::shared_ptr<CQELRuntimeState> CQELRuntimeState_ptr;
class QELFileName;
class QELMsgIn;
class QELNetBufferBudget;
class QELHostQueue;
class QELPeerHost;
typedef std::shared_ptr<CQELConnection> CQELConnection_ptr;

/** The public file a reader's last message was let through to, kept by the
 * reader (one connection, on the thread that reads it) and valid while the
 * dispatcher's public files stay as they were: a stream of messages to one
 * file looks it up in the table once. */
struct QELPubFileMemo
{
	/** The public files' version the answer is from; 0 when none is kept. */
	uint64_t version = 0;
	int id = 0;
	std::string name;
};

/** Host, port and nid of a remote runtime; the nid changes in place when the
 * connection using it moves to another nid. */
class QELRuntimeAddress : public std::enable_shared_from_this<QELRuntimeAddress>
{
public:
	QELRuntimeAddress(const std::string& host, const std::string& port, const std::string& nid)
		: m_host(host), m_port(port), m_nid(nid) {}
	const std::string& GetHost() const { return m_host; }
	const std::string& GetPort() const { return m_port; }
	std::string GetNID() const
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		return m_nid;
	}
	void SetNID(const std::string& nid)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_nid = nid;
		m_nidChanges.fetch_add(1, std::memory_order_release);
	}
	/** Changes with every SetNID: readers keep a copy of the nid until it moves. */
	uint64_t GetNIDChangeCount() const { return m_nidChanges.load(std::memory_order_acquire); }

private:
	std::string m_host;
	std::string m_port;
	mutable std::mutex m_mutex;
	std::string m_nid;
	std::atomic<uint64_t> m_nidChanges{0};
};
typedef std::shared_ptr<QELRuntimeAddress> QELRuntimeAddress_ptr;

class CQELConnectionManager final : public IQELRoomMaker
{
public:
	/** Walker of the connections; a non-zero result ends the walk. */
	class QELConnectionCallBack
	{
	public:
		virtual ~QELConnectionCallBack() = default;
		virtual int operator()(const CQELConnection_ptr& connection) = 0;
	};

	void start(const CQELConnection_ptr& c);
	void add(const CQELConnection_ptr& c);
	void stop(const CQELConnection_ptr& c, int reason);
	void stop_all();
	int CheckIdleTimeout();
	int ForEachConnection(QELConnectionCallBack& callback);
	int ForEachConnection(const std::function<int(const CQELConnection_ptr&)>& callback);
	int get_connection_count();
	/** On the I/O thread that reads the connections: closes the accepted
	 * connections of other hosts than host that have sent nothing for
	 * longest (CQELConnection::StalledMs at least), oldest first, until they
	 * gave back at least bytes (and a part of the cap more, so that the
	 * hosts that come next find room too), with one line for them all. A
	 * pass that found none is not made again for a moment. */
	int64_t MakeRoom(int64_t bytes, const QELPeerHost& host) override;

private:
	std::set<CQELConnection_ptr> m_connections;
	std::recursive_mutex m_mutex;
	/** The tick of the last pass of MakeRoom that found nothing to close (0: none). */
	uint32_t m_lastEmptyPass = 0;
};

/** Messages a reader took from one read of its peer's stream, queued to
 * their state together: the state's queue is taken once for up to
 * MaxMessages of them instead of once for each, and a thread that waits for
 * them is woken once. They are queued in the order they came; a message for
 * another state than the ones held queues those first. Only the reader's
 * thread uses it, and the reader queues what it holds before it leaves the
 * bytes it read (see Flush), so no message waits for the next read. */
class QELDeliveryBatch
{
public:
	enum { MaxMessages = 64 };
	QELDeliveryBatch() = default;
	QELDeliveryBatch(const QELDeliveryBatch&) = delete;
	QELDeliveryBatch& operator=(const QELDeliveryBatch&) = delete;
	~QELDeliveryBatch() { ReleaseKeptHold(); }

	/** A batch that holds back (a stream's reader): a message its host has
	 * no place for in the state's queue, or that a full queue refuses, is
	 * kept (see Blocked) rather than refused. */
	void SetHoldBack(bool v) { m_holdBack = v; }
	/** Holds msg (taken over) for state; what is held for another state, or
	 * a full batch, is queued first. */
	void Add(const CQELRuntimeState_ptr& state, QELMessage_ptr& msg);
	/** Counts msg against budget's host (QELNetBufferBudget::CountQueued)
	 * and holds it for state; with hold-back, a message the host has no
	 * place for yet is kept for Retry instead (0 is returned), its bytes
	 * held by the host while it waits (QEL_MemoryCapReached when they pass
	 * its share: refused). Otherwise CountQueued's refusal. */
	int Admit(const CQELRuntimeState_ptr& state, QELMessage_ptr& msg, QELNetBufferBudget& budget, int64_t bytes, bool readInto);
	/** Queues the messages held, in order. Those a full queue refuses are
	 * kept with hold-back, else released and counted (see TakeRefused). */
	void Flush();
	bool Empty() const { return m_count == 0; }
	/** With hold-back: messages wait for room (the reader reads no more
	 * until Retry has queued them). */
	bool Blocked() const { return m_kept || m_stuck; }
	/** Tries again what waits (see Blocked); true when nothing waits now. */
	bool Retry();
	/** The place whose release may make room for what waits, or null (the
	 * state's queue was full of others' messages). */
	QELHostQueue* WaitingPlace() const { return m_waitingPlace; }
	/** The messages refused since the last call, and the name of the state
	 * whose queue refused the last of them; the count is reset. */
	int TakeRefused(std::string& stateName);

private:
	/** The kept message's bytes held by this batch (not its reader) go back. */
	void ReleaseKeptHold();

	CQELRuntimeState_ptr m_state;
	QELMessage_ptr m_messages[MaxMessages];
	int m_count = 0;
	int m_refused = 0;
	std::string m_refusedState;
	bool m_holdBack = false;
	/** With hold-back: a full queue took only part of the messages held. */
	bool m_stuck = false;
	/** The message kept for want of a place (with hold-back). */
	bool m_kept = false;
	CQELRuntimeState_ptr m_keptState;
	QELMessage_ptr m_keptMessage;
	QELNetBufferBudget* m_keptBudget = nullptr;
	int64_t m_keptBytes = 0;
	bool m_keptReadInto = false;
	/** The kept message has its place already (it came after stuck ones). */
	bool m_keptCounted = false;
	/** This batch holds the kept message's m_keptBytes against its reader's
	 * host while it waits: a message whose text its reader does not hold (a
	 * request's table, say) is counted as it waits, not only once it is
	 * queued. (Its reader, whose host it is, outlives the batch.) */
	bool m_keptHeld = false;
	QELHostQueue* m_waitingPlace = nullptr;
};

/** Delivers message text that arrived from outside the process to a runtime
 * state: body is the text between the braces of the peer's message table and
 * must be pure data; sender is the engine's own fields ("nid=..."). The
 * message takes a place of the host that budget reads for (when given) in the
 * state's queue, and its text counts against that host's share, until the
 * message is released. Returns 0, 3 (queue full, or the host's part of it),
 * 16 (refused: not pure data) or 17 (refused: the cap is reached). Shared by
 * TCP and UDP; logs nothing (see QELLogRefusal). */
int QELDeliverFromOutside(CQELRuntime* runtime, const std::string& stateName, const std::string& file,
	const std::string& body, const std::string& sender, QELNetBufferBudget* budget);
/** The same to a state already looked up (5 when there is none). With a
 * batch, the message is held there to be queued (0 is returned; a queue that
 * is full then refuses it when the batch is queued, see QELDeliveryBatch). */
int QELDeliverFromOutside(const CQELRuntimeState_ptr& state, const std::string& file, const std::string& body,
	const std::string& sender, QELNetBufferBudget* budget, QELDeliveryBatch* batch = nullptr);
/** Queues a message text made by the engine from what came from outside (a
 * web page's message, msg={...} of data) to the file of state, counted
 * against host as peers' messages are: a place in the state's queue (half of
 * it at most) and the text's bytes in the host's cap, until the message is
 * released. Returns 0, 3 (queue full, or the host's part of it), 5 (no
 * state) or 17 (the cap is reached). Logs nothing. */
int QELQueueFromOutside(QELPeerHost& host, const CQELRuntimeState_ptr& state, const std::string& file, const std::string& text);
/** Logs the network command msg, within the bound of its reader's host. */
void QELLogNetworkCommand(const QELMsgIn& msg);
/** Logs why an incoming message from nid was refused (result, non-zero, as
 * the dispatchers return it): the reason's own line, and the dispatcher's
 * code at network log level above 0. The readers call it for the refusals
 * readers' hosts let through (QELPeerHost::LogRefusal). */
void QELLogRefusal(int result, const QELMsgIn& msg, const std::string& nid);
/** The sender fields, set by the engine over anything the peer sent under
 * the same keys: isUDP (true for UDP activations, else nil), then nid="N"
 * and tid=nil when accepted, else tid="N" and nid=nil; closes the table. */
std::string QELSenderPart(const std::string& nid, bool accepted, bool udp = false);
/** The message table body of an HTTP request (url, method, rcode, headers, body). */
std::string QELHttpRequestBody(const QELMsgIn& msg);
/** The size of QELHttpRequestBody(msg), worked out without making it. */
std::size_t QELHttpRequestBodySize(const QELMsgIn& msg);

class CQELDispatcher
{
public:
	CQELDispatcher(CQELNetServer* server, CQELRuntime* runtime);

	void SetUseCompressionIncomingConnection(bool v) { m_compressIncoming = v; }
	bool IsUseCompressionIncomingConnection() const { return m_compressIncoming; }
	void SetUseCompressionOutgoingConnection(bool v) { m_compressOutgoing = v; }
	bool IsUseCompressionOutgoingConnection() const { return m_compressOutgoing; }
	void SetCompressionLevel(int v) { m_compressionLevel = v; }
	int GetCompressionLevel() const { return m_compressionLevel; }
	void SetCompressionThreshold(int v) { m_compressionThreshold = v; }
	int GetCompressionThreshold() const { return m_compressionThreshold; }

	CQELConnection_ptr CreateGetQELConnectionByNID(const std::string& nid);
	CQELConnection_ptr CreateConnection(const QELRuntimeAddress_ptr& address);
	CQELConnection_ptr GetQELConnectionByNID(const std::string& nid);
	void AddQELConnection(const std::string& nid, const CQELConnection_ptr& c);
	bool RemoveQELConnection(const CQELConnection_ptr& c);
	void Cleanup();

	QELRuntimeAddress_ptr GetQELRuntimeAddress(const std::string& nid);
	bool AddQELRuntimeAddress(const QELRuntimeAddress_ptr& address);

	void AddPublicFile(const std::string& name, int id);
	void ClearPublicFiles();
	bool GetPubFileNameByID(std::string& name, int id);
	int GetIDByPubFileName(const std::string& name);
	bool CheckPubFile(std::string& name, int& id);
	/** CheckPubFile, answered from memo while the public files are unchanged
	 * and the message names the file memo holds. */
	bool CheckPubFile(std::string& name, int& id, QELPubFileMemo& memo);

	int Activate_Async(const QELFileName& address, const char* code, int length, int priority);
	static bool PostNetworkEvent(int code, const char* nid, const char* text);
	/** Checks and queues one incoming message; its result, without logging a
	 * refusal. With a batch, a message that passes the checks is held there
	 * (see QELDeliveryBatch). */
	int DispatchMsg(QELMsgIn& msg, QELDeliveryBatch* batch = nullptr);

	void QEL_accept(const std::string& tid, const std::string& nid);
	void RenameConnection(const CQELConnection_ptr& c, const std::string& nid);
	void RenameConnectionImp(const CQELConnection_ptr& c, const std::string& nid);
	void QEL_SetProtocol(const std::string& nid, int protocol);

	CQELRuntime* GetRuntime() const { return m_runtime; }
	CQELNetServer* GetServer() const { return m_server; }

private:
	std::map<std::string, CQELConnection_ptr> m_active;
	std::map<std::string, CQELConnection_ptr> m_pending;
	std::map<std::string, QELRuntimeAddress_ptr> m_addresses;
	std::recursive_mutex m_mutex;
	/** Under m_mutex: the nids a send was refused for while the server did
	 * not run, each logged once until the server stops again (a bounded set). */
	std::set<std::string> m_warnedNoServer;
	/** Under m_mutex: the connection stored under nid in table stopped before
	 * it was taken out: it is taken out now. True when it was. */
	bool DropStopped(std::map<std::string, CQELConnection_ptr>& table, const std::string& nid);
	/** Under m_mutex: a change of the connection tables (active, pending,
	 * addresses) or of a listed connection's nid. */
	void ConnectionsChanged();
	/** Changed, under m_mutex, with every change ConnectionsChanged names;
	 * never the same as another table's (nor a public file table's). */
	std::atomic<uint64_t> m_connectionsVersion;
	// set by scripts of any thread while the network threads read them
	std::atomic<bool> m_compressIncoming{false};
	std::atomic<bool> m_compressOutgoing{false};
	std::atomic<int> m_compressionLevel{-1};
	std::atomic<int> m_compressionThreshold{204800};
	std::map<int, std::string> m_pubById;
	std::map<std::string, int> m_pubByName;
	/** Changed, under m_mutex, with every change of the public files; never
	 * the same as another table's. */
	std::atomic<uint64_t> m_pubFilesVersion;
	CQELNetServer* m_server;
	CQELRuntime* m_runtime;
};
} // namespace QEL
