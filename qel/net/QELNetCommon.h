#pragma once
// Shared building blocks of the networking layer: result codes, the bounds applied to
// everything read from the network, the tick clock, the network log level and
// the seam through which network events reach the application's events center.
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
/** Results of network delivery and sends (in addition to QELReturnCode). */
enum QELNetReturnCode
{
	QEL_NotHandled = 1,
	QEL_NotConnected = 2,
	QEL_AccessDenied = 8,
	QEL_ConnectionEstablished = 9,
	QEL_ConnectionClosed = 12,
	QEL_WrongProtocol = 15,
	QEL_BodyRefused = 16,
	/** Refused: the messages of the peer, or of all peers, that wait in
	 * queues and are being read hold as many bytes as they may. */
	QEL_MemoryCapReached = 17,
};

/** Upper bounds on sizes read from peers; each is checked before memory is
 * reserved. Process-wide settings with generous defaults. */
struct QELNetLimits
{
	int32_t maxBodyLength = 64 * 1024 * 1024;      // declared QEL/HTTP body
	int32_t maxInflatedLength = 16 * 1024 * 1024;  // a compressed body after inflating
	int32_t maxLineLength = 64 * 1024;             // method, names, URL, one header name or value
	int32_t maxHeaderCount = 256;                  // header lines of one message
	int32_t maxFrameLength = 64 * 1024 * 1024;     // one WebSocket payload
	int32_t maxHttpResponseLength = 256 * 1024 * 1024; // body of an outgoing HTTP request
	int32_t maxHttpRedirects = 8;
	/** Bytes of incoming messages held at once by all connections and routes
	 * together, from their first byte (first line, headers, body, frames) to
	 * the release of their texts that wait in queues; a peer whose message
	 * would pass it is disconnected (a UDP peer's message is dropped). */
	int64_t maxBufferedTotal = 256 * 1024 * 1024;
	/** The part of maxBufferedTotal the peers of one remote host (all its
	 * connections and UDP routes) may hold, read and waiting: one host
	 * cannot starve the others. */
	int64_t maxBufferedPerPeer = 128 * 1024 * 1024;
	/** Bytes of the messages web pages post that wait in queues at once, a
	 * cap of their own; one web view may hold half of it. */
	int64_t maxPageBufferedTotal = 256 * 1024 * 1024;
	/** UDP routes of senders kept at once; past it the routes idle longest go. */
	int32_t maxUdpRoutes = 1024;
	/** Bytes all UDP routes together hold for messages still arriving (a
	 * budget of their own within maxBufferedTotal): datagrams from many
	 * addresses or ports cannot fill the cap. A datagram that takes the
	 * routes past it drops the message of its route. */
	int64_t maxUdpBuffered = 8 * 1024 * 1024;
	/** Milliseconds a UDP route may take to receive one message; a message
	 * still incomplete after that is dropped. */
	int32_t udpMessageTimeoutMs = 5000;
	/** Log lines of one kind one host may cause in a window of
	 * QELRefusalLog::WindowMs (see QELRefusalLog). */
	int32_t logLinesPerWindow = 10; // QELRefusalLog::LinesPerWindow

	static QELNetLimits& Get();
};

/** Keeps the log lines of one kind that one host causes from filling the
 * log: the first few of a time window are written one by one, the rest are
 * counted and summed up in one line: at the first line after the window,
 * when one of the host's readers goes (once a window), or when the servers
 * sweep the hosts (QELPeerHost::Sweep). Thread-safe. */
class QELRefusalLog
{
public:
	/** LinesPerWindow: the default of QELNetLimits::logLinesPerWindow. */
	enum { LinesPerWindow = 10, WindowMs = 10000 };
	/** summary: the summary line's format, %lld the count and %s the host. */
	explicit QELRefusalLog(const char* summary) : m_summary(summary) {}
	/** A line about host is due: true when it is to be written. */
	bool Allow(const std::string& host);
	/** A reader of host went: the summary now, unless one was written in this window. */
	void Gone(const std::string& host);
	/** The summary of a window that ended by now; true when nothing is left
	 * to sum up and no window counts any more. */
	bool Sweep(const std::string& host, uint32_t now);
	/** Writes the summary of the lines not written, if any. */
	void Flush(const std::string& host);

private:
	void FlushLocked(const std::string& host);

	std::mutex m_mutex;
	const char* m_summary;
	uint32_t m_windowStart = 0;
	int m_logged = 0;
	int64_t m_unlogged = 0;
	/** A summary was written in this window. */
	bool m_summed = false;
};

class QELPeerHost;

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

private:
	QELPeerHost& m_host;
	const void* m_state;
	// Places taken by the readers and given back by whoever releases the
	// messages, on lines of their own: a reader reads the other count only
	// when its last look says the host is at its limit, so a stream of
	// messages moves no line between the threads for its count.
	alignas(64) std::atomic<int64_t> m_taken{0};
	std::atomic<int64_t> m_releasedSeen{0};
	alignas(64) std::atomic<int64_t> m_released{0};
};

/** One remote host (an address) or one web view, as a source of input from
 * outside: what its peers hold of their cap (half of it at most), its part
 * of each runtime state's queue (half of it), and the bounds on the log
 * lines it causes. The same record serves every connection and route of the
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
	void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
	void Release()
	{
		if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
			Retire();
	}
	const std::string& Name() const { return m_name; }

	/** Takes n more bytes when neither the host nor all hosts of its kind pass their cap. */
	bool TryAdd(int64_t n);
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
	/** Counts msg, about to be queued to state (its queue's capacity given),
	 * against this reader's host (QELPeerHost::CountQueued); readInto: msg's
	 * text is the one this reader read into, and its bytes, which this reader
	 * holds, go to the message. */
	int CountQueued(QELMessage& msg, const void* state, int capacity, int64_t bytes, bool readInto);
	/** Bytes held by all readers and waiting messages of peers. */
	static int64_t TotalHeld() { return QELPeerHost::TotalHeld(QELPeerHost::Peer); }

private:
	QELPeerHost* m_host;
	int64_t m_held = 0;
	/** The queue place the last message went to (this reader's thread only). */
	QELHostQueue* m_lastQueue = nullptr;
};

/** Milliseconds of a steady clock (wraps after about 49 days). */
uint32_t QELNetTickCount();

/** The network log level: most diagnostic lines are written when it is above 0. */
int QELNetLogLevel();
void SetQELNetLogLevel(int level);

/** Receives network events (type 4, id -1) as message table text; the
 * application registers its events center here. */
class IQELNetworkEventSink
{
public:
	virtual ~IQELNetworkEventSink() = default;
	/** Returns whether the event was queued. */
	virtual bool PostNetworkEvent(const std::string& msgText) = 0;
};
void SetQELNetworkEventSink(IQELNetworkEventSink* sink);
IQELNetworkEventSink* GetQELNetworkEventSink();

/** Builds msg={code=C,nid=N,msg=T,}; and hands it to the registered sink;
 * false when none is registered or it refused the event. */
bool PostQELNetworkEvent(int code, const char* nid, const char* text);

/** Logs (network log level above 0) an incoming message of a protocol
 * version other than 1, which is dropped. */
void QELLogUnsupportedVersion(const std::string& nid);

/** Logs why the dispatcher refused an incoming message (network log level
 * above 0); result is the dispatcher's non-zero return code. */
void QELLogDispatchFailure(int result, const std::string& nid, const std::string& stateName);

/** The URL with any user:password part replaced by "***", for logging. */
std::string QELRedactUrl(const std::string& url);
} // namespace QEL
