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
	/** Network event code: an accepted peer ended its stream (it sends no
	 * more, it may have gone); the connection stays until what is owed to it
	 * is written, then closes with 12. */
	QEL_PeerEndedStream = 13,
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
	/** The answer to one of the engine's own HTTP requests: its header lines
	 * and its body kept in memory (a longer one ends the transfer with code 63). */
	int32_t maxHttpResponseLength = 256 * 1024 * 1024;
	/** Bytes the answers to all of the engine's own HTTP requests hold at
	 * once: their header lines and bodies while they arrive, and the result
	 * messages made of them until their states have taken them. A request
	 * whose answer would pass it ends with code 27. */
	int64_t maxHttpResponseTotal = 256 * 1024 * 1024;
	/** The bytes one download writes into its file; past it the transfer
	 * stops with code 63 and the file is left as it was. */
	int64_t maxDownloadBytes = 1024 * 1024 * 1024;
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
	/** The part of maxBufferedTotal kept for hosts that hold little: a host
	 * takes of it only while it holds no more than smallHostBytes, so that
	 * hosts that fill the rest cannot refuse another host a message of a few
	 * megabytes. */
	int64_t reservedForSmallHosts = 32 * 1024 * 1024;
	int64_t smallHostBytes = 16 * 1024 * 1024;
	/** Connections one remote host may have open at once (accepted ones);
	 * more are closed as they come, with a line within the host's bound. */
	int32_t maxConnectionsPerHost = 64;
	/** Bytes waiting to be written to one connection (replies its peer has
	 * not read yet); a send past it closes the connection with one line. A
	 * single message larger than this may still wait alone. These bytes
	 * count against the peer's host as its incoming ones do. */
	int64_t maxOutgoingBytes = 8 * 1024 * 1024;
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

	/** Sets maxBufferedTotal, and the parts that follow from it as the
	 * defaults do: half of it for one host, an eighth kept for hosts that
	 * hold no more than a sixteenth. */
	void SetPeerCap(int64_t total);
	static QELNetLimits& Get();

	/** A limit that scripts change (through the runtime's fields) while the
	 * network threads read it: read and written as an atomic. */
	template <class T>
	static T Load(const T& limit)
	{
		return std::atomic_ref<T>(const_cast<T&>(limit)).load(std::memory_order_relaxed);
	}
	template <class T>
	static void Store(T& limit, T value)
	{
		std::atomic_ref<T>(limit).store(value, std::memory_order_relaxed);
	}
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

// The ledger of what peers hold builds on the limits and log bounds above;
// whoever includes this header gets it too.
#include "qel/net/PeerLedger.h"
