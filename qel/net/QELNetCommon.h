#pragma once
// Shared building blocks of the networking layer: result codes, the bounds applied to
// everything read from the network, the tick clock, the network log level and
// the seam through which network events reach the application's events center.
#include "qel/runtime/QELMessage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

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
	/** Bytes of incoming bodies and frames held at once by all connections
	 * and routes together, with the texts of their messages that wait in
	 * queues until they are processed; a peer whose message would pass it is
	 * disconnected (a UDP peer's message is dropped). */
	int64_t maxBufferedTotal = 256 * 1024 * 1024;
	/** The part of maxBufferedTotal one peer (a connection or UDP route) may
	 * hold, read and waiting: one peer cannot starve the others. */
	int64_t maxBufferedPerPeer = 128 * 1024 * 1024;
	/** UDP routes of senders kept at once; past it the routes idle longest go. */
	int32_t maxUdpRoutes = 1024;

	static QELNetLimits& Get();
};

/** One peer's part of the cap of all peers: the bytes its readers hold and
 * those of its messages that wait in queues. Reference counted: the readers
 * of the peer and each of its waiting messages hold it. */
class QELPeerShare final : public IQELHeldBytes
{
public:
	static QELPeerShare* Create() { return new QELPeerShare(); }
	void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
	void Release()
	{
		if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
			delete this;
	}
	/** Takes n more bytes when neither the peer nor all peers pass their cap. */
	bool TryAdd(int64_t n);
	void Subtract(int64_t n);
	int64_t Held() const { return m_held.load(std::memory_order_relaxed); }
	/** Bytes the peer may still take. */
	int64_t Room() const;
	/** A waiting message of this peer is released. */
	void ReleaseHeld(int64_t bytes) override
	{
		Subtract(bytes);
		Release();
	}

private:
	QELPeerShare() = default;
	~QELPeerShare() = default;
	std::atomic<int64_t> m_held{0};
	std::atomic<int> m_refs{1};
};

/** What one reader (a connection's parser or WebSocket reader, a UDP
 * route's parser) holds of its peer's share; released when the reader goes. */
class QELNetBufferBudget
{
public:
	QELNetBufferBudget() : m_share(QELPeerShare::Create()) {}
	QELNetBufferBudget(const QELNetBufferBudget&) = delete;
	QELNetBufferBudget& operator=(const QELNetBufferBudget&) = delete;
	~QELNetBufferBudget()
	{
		Hold(0);
		m_share->Release();
	}

	/** Reads for the same peer as other: counts against its share. */
	void ShareWith(QELNetBufferBudget& other);
	/** Makes this reader hold n bytes in all. Growing fails (holding what it
	 * held before) when the peer or all peers together would pass their cap. */
	bool Hold(int64_t n);
	/** Before a buffer of this size and capacity takes n more bytes: holds the
	 * capacity it may have then (a growing buffer at most doubles). */
	bool HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n);
	int64_t Held() const { return m_held; }
	/** Bytes this reader may still take. */
	int64_t Room() const { return m_share->Room(); }
	/** msg's text of bytes bytes, which this reader holds, waits in a queue
	 * from now on: the message holds them until it is released. */
	void HandOver(QELMessage& msg, int64_t bytes);
	/** msg's text, made from what this reader holds, waits in a queue: holds
	 * its bytes for the message until it is released. False when the peer or
	 * all peers would pass their cap. */
	bool HoldFor(QELMessage& msg, int64_t bytes);
	/** Bytes that readers may still take before the cap of all peers. */
	static int64_t Free();
	/** Bytes held by all readers and waiting messages of the process. */
	static int64_t TotalHeld();

private:
	QELPeerShare* m_share;
	int64_t m_held = 0;
};

/** Keeps one peer's refused messages from filling the log: the first few of
 * a time window are logged one by one, the rest are counted and summed up
 * in one line ("N messages refused from ...") at the first refusal after the
 * window, and when the peer goes. Used only by the thread that reads the peer. */
class QELRefusalLog
{
public:
	enum { LinesPerWindow = 10, WindowMs = 10000 };
	/** A message from nid was refused: true when it is to be logged. */
	bool Refused(const std::string& nid);
	/** Writes the summary of the refusals not logged, if any. */
	void Flush(const std::string& nid);

private:
	uint32_t m_windowStart = 0;
	int m_logged = 0;
	int64_t m_unlogged = 0;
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
