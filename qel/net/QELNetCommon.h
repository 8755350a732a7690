#pragma once
// Shared building blocks of the networking layer: result codes, the bounds applied to
// everything read from the network, the tick clock, the network log level and
// the seam through which network events reach the application's events center.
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
	 * and routes together; a peer whose message would pass it is disconnected. */
	int64_t maxBufferedTotal = 256 * 1024 * 1024;

	static QELNetLimits& Get();
};

/** The share of QELNetLimits::maxBufferedTotal that one reader (a connection's
 * parser or WebSocket reader) holds; released when the reader goes. */
class QELNetBufferBudget
{
public:
	QELNetBufferBudget() = default;
	QELNetBufferBudget(const QELNetBufferBudget&) = delete;
	QELNetBufferBudget& operator=(const QELNetBufferBudget&) = delete;
	~QELNetBufferBudget() { Hold(0); }

	/** Makes this reader hold n bytes in all. Growing fails (holding what it
	 * held before) when all readers together would pass the cap. */
	bool Hold(int64_t n);
	/** Before a buffer of this size and capacity takes n more bytes: holds the
	 * capacity it may have then (a growing buffer at most doubles). */
	bool HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n);
	int64_t Held() const { return m_held; }
	/** Bytes that readers may still take before the cap. */
	static int64_t Free();
	/** Bytes held by all readers of the process. */
	static int64_t TotalHeld();

private:
	int64_t m_held = 0;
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
