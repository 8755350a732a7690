#pragma once
// The peer ledger: one account of what the engine holds for peers outside
// the process, kept per connection (QELConnectionLedger), per reader of a
// stream or route (QELNetBufferBudget), per remote host (QELPeerHost: an
// IPv4 address or an IPv6 /64) and in total, with a bound on each
// (QELNetLimits): the bytes of read buffers, messages being read, messages
// waiting in queues (and their places there), a connection's own record and
// buffers, and the replies waiting to be written; the connections of each
// host, and the descriptors of all of them (QELDescriptorLedger). Part of the
// total is kept for hosts that hold little.
//
// What a peer over its share meets: a TCP or WebSocket reader whose host's
// part of a queue is full is held back (it stops reading, see
// QELHostQueue::Wait) until the host's messages there are released; a
// message past the host's bytes is refused and its connection cut; a send
// past a connection's outgoing bound cuts the connection; a connection past
// its host's count, or past the descriptors kept back, is closed as it comes.
// Each of those writes its line within the host's log bound. Datagrams are
// dropped and counted instead.
#include "qel/net/QELNetCommon.h"
#include "qel/runtime/QELMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QEL
{
class QELPeerHost;

/** Makes room in the peers' cap for a host that holds little (see
 * QELPeerHost::TryAdd): closes connections of other hosts that have sent
 * nothing for longest and gives back at once what their readers and records
 * held. The TCP server registers its connection manager for its I/O thread,
 * which alone reads those connections. */
class IQELRoomMaker
{
public:
	/** The bytes given back, looking for at least bytes more, for host (whose
	 * own connections stay); 0 when no connection stalled long enough. */
	virtual int64_t MakeRoom(int64_t bytes, const QELPeerHost& host) = 0;

protected:
	~IQELRoomMaker() = default;
};

/** A reader held back because its host's part of a queue was full (see
 * QELHostQueue::Wait). */
class IQELQueueWaiter
{
public:
	/** One of the host's messages in the queue was released: there is room
	 * again. Runs on the releasing thread; the reader posts its own work. */
	virtual void QueueDrained() = 0;

protected:
	~IQELQueueWaiter() = default;
};

/** The messages of one host that wait in the queue of one runtime state:
 * a host may fill only its part of a queue. A waiting message holds its
 * place (and the bytes of its text in its host's cap) until it is released;
 * a host with waiting messages is not destroyed. */
class QELHostQueue final : public IQELHeldBytes
{
public:
	QELHostQueue(QELPeerHost& host, const void* state) : m_host(host), m_state(state) {}
	const void* State() const { return m_state; }
	int64_t Waiting() const
	{
		return m_taken.load(std::memory_order_acquire) - m_released.load(std::memory_order_acquire);
	}
	/** Takes a place while fewer than limit messages wait. */
	bool TryTake(int limit);
	/** Gives back a place taken for a message that is not queued. */
	void Give() { m_released.fetch_add(1, std::memory_order_release); }
	/** msg takes the place taken for it and bytes held of the host's cap
	 * until it is released. */
	void HandTo(QELMessage& msg, int64_t bytes) { msg.SetHeld(this, bytes); }
	void ReleaseHeld(int64_t bytes) override;
	/** A reader this host's part of the queue held back: told once (on the
	 * thread that releases a message) when one of the host's messages here
	 * is released. Held weakly: a reader that goes is not told. */
	void Wait(const std::weak_ptr<IQELQueueWaiter>& waiter);

private:
	void WakeWaiters();

	QELPeerHost& m_host;
	const void* m_state;
	// Places taken by the readers and given back by whoever releases the
	// messages, on lines of their own: a reader reads the other count only
	// when its last look says the host is at its limit, so a stream of
	// messages moves no line between the threads for its count.
	alignas(64) std::atomic<int64_t> m_taken{0};
	std::atomic<int64_t> m_releasedSeen{0};
	alignas(64) std::atomic<int64_t> m_released{0};
	/** Readers to tell at the next release; the flag is read by every release. */
	std::atomic<bool> m_waited{false};
	std::mutex m_waitersMutex;
	std::vector<std::weak_ptr<IQELQueueWaiter> > m_waiters;
};

/** One remote host (an IPv4 address, an IPv6 /64) or one web view, as a
 * source of input from outside: the bytes the engine holds for its peers
 * against their cap (its part of it at most: read buffers, messages being
 * read and waiting in queues, its connections' own records and buffers, the
 * replies waiting to be written to them), its open connections, its part of
 * each runtime state's queue (half of it), and the bounds on the log lines
 * it causes. The same record serves every connection and route of the
 * address, and reconnects, while anything holds it or its log windows still
 * count. Reference counted (its readers and the table of hosts hold it); a
 * record nothing holds stays until its waiting messages are released, which
 * costs each message no count of its own. */
class QELPeerHost final
{
public:
	enum Kind
	{
		Peer = 0,  // a remote address; its cap is maxBufferedTotal
		Page = 1,  // a web view; its cap is maxPageBufferedTotal
	};
	/** The record of name (an address, or a web view's name), with a
	 * reference for the caller. */
	static QELPeerHost* Get(const std::string& name, Kind kind = Peer);
	/** A record of its own, in no table (a reader whose peer is not known yet). */
	static QELPeerHost* CreatePrivate(Kind kind = Peer);
	/** The host an address (text) belongs to: an IPv4 address is its own
	 * host (an IPv4-mapped IPv6 address is the IPv4 one), an IPv6 address
	 * belongs to its /64 ("2001:db8:1:2::/64"); other text is kept as it is. */
	static std::string HostOf(const std::string& address);
	void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
	void Release()
	{
		if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
			Retire();
	}
	const std::string& Name() const { return m_name; }

	/** Takes n more bytes when neither the host nor all hosts of its kind
	 * pass their cap. Of the peers' cap, QELNetLimits::reservedForSmallHosts
	 * is taken only by a host that holds no more than smallHostBytes then.
	 * With makeRoom, a peer host that holds that little and is refused only
	 * for what all peers hold first has the calling thread's room maker (see
	 * SetThreadRoomMaker) close the connections of others that stalled
	 * longest: many hosts that each hold a little and send nothing more
	 * cannot keep another from a message of a few megabytes. */
	bool TryAdd(int64_t n, bool makeRoom = false);
	/** The room maker of the calling thread (null: none). */
	static void SetThreadRoomMaker(IQELRoomMaker* maker);
	/** Takes n bytes that are in memory already, past the caps if it must. */
	void AddHeld(int64_t n);
	void Subtract(int64_t n);
	int64_t Held() const { return m_held.load(std::memory_order_relaxed); }
	/** Bytes the host may still take. */
	int64_t Room() const;
	/** The place of this host's messages in the queue of state (a key only). */
	QELHostQueue& QueueOf(const void* state);
	/** Counts msg, about to be queued to state (its queue's capacity given),
	 * against this host: a place in the queue, and bytes of its cap unless
	 * held already (heldAlready). 0 when counted (msg holds it all until it
	 * is released), QEL_QueueIsFull when the host's part of the queue is
	 * full, QEL_MemoryCapReached when the bytes pass its cap. */
	int CountQueued(QELHostQueue& queue, QELMessage& msg, int capacity, int64_t bytes, bool heldAlready);

	/** An accepted connection of this host opens: false (nothing taken)
	 * when the host has QELNetLimits::maxConnectionsPerHost open already. */
	bool TryOpenConnection();
	void ConnectionClosed() { m_connections.fetch_sub(1, std::memory_order_relaxed); }
	int Connections() const { return m_connections.load(std::memory_order_relaxed); }

	/** A compressed body of this host inflated past the limit. For a while
	 * its compressed bodies are refused without being inflated: a quarter of
	 * a second at first, twice as long with each further one that comes
	 * within a minute of the last, 16 s at most. A host that sends only such
	 * bodies costs a few inflates, not one each. */
	void InflatedPastLimit();
	/** The host's compressed bodies are refused now (see InflatedPastLimit). */
	bool InflateRefused() const;

	/** A log line this host caused is due: true when it is to be written. */
	bool LogLine() { return m_lines.Allow(m_name); }
	/** A message of this host was refused: true when its lines are to be written. */
	bool LogRefusal() { return m_refusals.Allow(m_name); }
	/** One of the host's readers went. */
	void ReaderGone();
	/** Writes the summaries of the windows that ended and forgets the hosts
	 * that nothing holds and whose windows no longer count; the servers call
	 * it now and then. */
	static void Sweep();
	/** Writes every summary not written yet (the network stops). */
	static void FlushAll();
	/** Bytes held by the readers and waiting messages of all hosts of kind. */
	static int64_t TotalHeld(Kind kind = Peer);

private:
	QELPeerHost(const std::string& name, Kind kind) : m_name(name), m_kind(kind) {}
	~QELPeerHost() = default;
	/** Summaries of ended windows; true when the log bounds no longer count. */
	bool SweepLogs(uint32_t now);
	/** A message of this host waits in a queue. */
	bool AnyWaiting();
	/** Nothing holds the record: it goes now, or once its messages are released. */
	void Retire();
	static int64_t Cap(Kind kind);
	static int64_t HostCap(Kind kind);

	const std::string m_name;
	const Kind m_kind;
	std::atomic<int64_t> m_held{0};
	std::atomic<int> m_refs{1};
	/** The tick count until which compressed bodies are refused, the length
	 * of the last such while and the tick of the last body that inflated
	 * past the limit (see InflatedPastLimit). */
	std::atomic<uint32_t> m_inflateRefusedUntil{0};
	std::atomic<uint32_t> m_inflatePenaltyMs{0};
	std::atomic<uint32_t> m_lastInflateFailure{0};
	std::atomic<int> m_connections{0};
	std::mutex m_queuesMutex;
	std::vector<std::unique_ptr<QELHostQueue> > m_queues;
	QELRefusalLog m_lines{"warning: %lld network log lines about %s were not written one by one\n"};
	QELRefusalLog m_refusals{"warning: %lld messages refused from %s were not logged one by one\n"};
};

/** What one reader (a connection's parser or WebSocket reader, a UDP
 * route's parser) holds of its host's share; released when the reader goes. */
class QELNetBufferBudget
{
public:
	QELNetBufferBudget() : m_host(QELPeerHost::CreatePrivate()) {}
	QELNetBufferBudget(const QELNetBufferBudget&) = delete;
	QELNetBufferBudget& operator=(const QELNetBufferBudget&) = delete;
	~QELNetBufferBudget()
	{
		Hold(0);
		m_host->Release();
	}

	/** Reads for host from now on (takes a reference): what it holds moves
	 * there (beyond the cap when it must: it is held already). */
	void SetHost(QELPeerHost* host);
	QELPeerHost& Host() const { return *m_host; }
	/** Makes this reader hold n bytes in all. Growing fails (holding what it
	 * held before) when the host or all hosts together would pass their cap. */
	bool Hold(int64_t n);
	/** Before a buffer of this size and capacity takes n more bytes: holds the
	 * capacity it may have then (a growing buffer at most doubles). */
	bool HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n);
	int64_t Held() const { return m_held; }
	/** Bytes this reader may still take. */
	int64_t Room() const { return m_host->Room(); }
	/** Gives back what this reader holds, whatever its buffers still take:
	 * its connection is being closed to make room (see IQELRoomMaker) and
	 * reads no more. */
	void GiveBack() { Hold(0); }
	/** Counts msg, about to be queued to state (its queue's capacity given),
	 * against this reader's host (QELPeerHost::CountQueued); readInto: msg's
	 * text is the one this reader read into, and its bytes, which this reader
	 * holds, go to the message. */
	int CountQueued(QELMessage& msg, const void* state, int capacity, int64_t bytes, bool readInto);
	/** The place of this reader's host in the queue of state. */
	QELHostQueue* PlaceIn(const void* state) { return &m_host->QueueOf(state); }
	/** Bytes held by all readers and waiting messages of peers. */
	static int64_t TotalHeld() { return QELPeerHost::TotalHeld(QELPeerHost::Peer); }

private:
	QELPeerHost* m_host;
	int64_t m_held = 0;
	/** The queue place the last message went to (this reader's thread only). */
	QELHostQueue* m_lastQueue = nullptr;
};


/** What one TCP connection holds for its peer beyond what its readers hold
 * (QELNetBufferBudget): its own record and read buffer, the buffers of the
 * replies waiting to be written to it, its place among its host's
 * connections and its descriptor. All of it counts against the host and the
 * total. Own bytes change on the connection's I/O thread; outgoing bytes and
 * the host change under the connection's send lock. */
class QELConnectionLedger
{
public:
	QELConnectionLedger() : m_host(QELPeerHost::CreatePrivate()) {}
	QELConnectionLedger(const QELConnectionLedger&) = delete;
	QELConnectionLedger& operator=(const QELConnectionLedger&) = delete;
	~QELConnectionLedger();

	/** Accounts for host from now on (takes a reference); what is held moves
	 * there (beyond the cap when it must: it is held already). */
	void SetHost(QELPeerHost* host);
	QELPeerHost& Host() const { return *m_host; }

	enum OpenResult
	{
		Opened = 0,
		TooManyForHost = 1,    // the host has maxConnectionsPerHost open
		NoDescriptors = 2,     // the process is near its descriptor limit
		OverShare = 3,         // the connection's own bytes pass the host's share
	};
	/** An accepted connection on descriptor fd opens for its host (set
	 * before): a place among the host's connections, the descriptor and
	 * ownBytes of its own. Anything but Opened takes nothing. */
	OpenResult Open(int fd, int64_t ownBytes);
	/** Gives back the place and the descriptor (at most once). */
	void Close();

	/** The connection's own bytes are n in all now (in memory already). */
	void SetOwn(int64_t n);
	int64_t Own() const { return m_own; }
	/** Outgoing buffers of n more bytes: false (nothing taken) when the host
	 * or all hosts would pass their cap. */
	bool TryOutgoing(int64_t n);
	void ReleaseOutgoing(int64_t n);
	int64_t Outgoing() const { return m_outgoing; }

private:
	QELPeerHost* m_host;
	int64_t m_own = 0;
	int64_t m_outgoing = 0;
	bool m_slot = false;
	bool m_descriptor = false;
};

/** What the answer to one of the engine's own HTTP requests holds (its
 * header lines and body as they arrive, then the result message made of
 * them until its state has taken it), against the bound of all answers
 * together (QELNetLimits::maxHttpResponseTotal). The bound of one answer's
 * body (maxHttpResponseLength) is its transfer's to check. One per request,
 * used by the thread that runs its transfer; the total is thread-safe. */
class QELAnswerBudget
{
public:
	QELAnswerBudget() = default;
	QELAnswerBudget(const QELAnswerBudget&) = delete;
	QELAnswerBudget& operator=(const QELAnswerBudget&) = delete;
	~QELAnswerBudget() { Release(); }

	/** The answer takes n bytes in all now; false (what was held stays) when
	 * the answers together would pass their bound. */
	bool Hold(int64_t n);
	/** Before a buffer of this size and capacity takes n more bytes (of the
	 * answer's buffers, which hold others bytes besides it): holds the
	 * capacity it may have then (a growing buffer at most doubles). */
	bool HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n, int64_t others);
	/** n more bytes made of the answer (the result message). */
	bool HoldMore(int64_t n);
	int64_t Held() const { return m_held; }
	/** msg carries bytes of what this answer holds from now on: they are
	 * given back when it is released. */
	void HandTo(QELMessage& msg, int64_t bytes);
	/** Gives back all it holds. */
	void Release();
	/** Bytes the answers of all requests hold now. */
	static int64_t TotalHeld();

private:
	bool Take(int64_t n);
	int64_t m_held = 0;
};

/** The descriptors of the sockets the engine holds for peers, against the
 * process's limit (RLIMIT_NOFILE): a part of it (Kept) is kept back for the
 * engine's own files and whatever else it opens, so that the servers stop
 * taking connections before the engine runs out. Thread-safe. */
class QELDescriptorLedger
{
public:
	/** An accepted socket's descriptor: taken unless the process is near
	 * its limit (counting those taken, and fd itself: descriptors are given
	 * lowest first, so fd is at least the number the process has open). */
	static bool TryTake(int fd);
	static void Give();
	/** False while the process is near its limit: the servers wait before
	 * they accept again. */
	static bool Room();
	static int Held();
	/** The descriptors kept back: an eighth of the limit, at least 32 and at most 1024. */
	static int Kept();
	/** The process's limit (read again at every call). */
	static int Limit();
};
} // namespace QEL
