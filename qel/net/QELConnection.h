#pragma once
// One TCP connection to a peer (accepted or opened on demand). Reads the byte
// stream and parses QEL messages, HTTP requests, WebSocket frames or raw data
// by its protocol mode, handing each complete message to the dispatcher;
// queues outgoing messages (small ones into shared batch buffers) and writes
// them in gathered writes. Socket operations run on the server's I/O thread,
// but for a sender's write to an idle connection (see WriteDirect and
// WriteLargeDirect): otherwise senders on other threads only queue. Internal
// to the networking layer (it carries Boost.Asio).
#include <utility>

#include "qel/net/QELDispatcher.h"
#include "qel/net/QELWireFormat.h"
#include "qel/net/WebSocket.h"

#include <boost/asio.hpp>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QEL
{
/** A connection's send lock: recursive, and a thread that finds it taken
 * tries again for a moment before it sleeps. Senders hold it only to append
 * a message, the I/O thread only to take or drop written buffers, so the
 * lock is nearly always free again within that moment: a sender streaming
 * messages and the I/O thread taking them meet on it constantly, and a
 * sleep on it would cost the one a wake-up and the other a system call to
 * wake it. */
class CQELSendLock
{
public:
	void lock()
	{
		if (!m_mutex.try_lock())
			LockContended();
	}
	bool try_lock() { return m_mutex.try_lock(); }
	void unlock() { m_mutex.unlock(); }

private:
	void LockContended();
	std::recursive_mutex m_mutex;
};

class CQELConnection : public std::enable_shared_from_this<CQELConnection>, public IQELQueueWaiter
{
public:
	enum ProtocolType
	{
		Protocol_QEL = 0,
		Protocol_WebSocket = 1,
		Protocol_RawTCP = 2,
	};
	/** Reads start at ReadBufferSize bytes; a connection whose read fills
	 * the buffer (a stream of large bodies) reads LargeReadBufferSize at once. */
	enum { MaxQueuedMessages = 1024, ReadBufferSize = 8192, LargeReadBufferSize = 65536 };
	/** The rest of an activation body read into its message text is received
	 * there directly when it lacks at least DirectBodyRead bytes. */
	enum : std::size_t { DirectBodyRead = 16384 };
	/** Limits of one gathered write of queued buffers. */
	enum : std::size_t { MaxMessagesPerWrite = 64, MaxBytesPerWrite = 1 << 20 };
	/** Small messages sent while others wait are appended to one buffer of up
	 * to BatchBytes; up to SpareBatches written buffers (of at most
	 * SpareBatchCapacity bytes) are kept for the next ones. */
	enum : std::size_t { BatchBytes = 65536, SpareBatches = 4, SpareBatchCapacity = 2 * BatchBytes };
	/** How long an accepted connection whose peer ended its stream waits for
	 * its replies when the idle check is off. */
	enum { HalfClosedWaitMs = 120000 };
	/** See WriteLargeDirect. */
	enum : std::size_t { DirectWriteBytes = 16384 };
	/** What stands for a connection outside its object and buffers: its
	 * address, its entries in the dispatcher's and the manager's tables, its
	 * host's record and its socket's state in the I/O loop (measured). */
	enum : std::size_t { RecordOverheadBytes = 1536 };
	/** A connection that has sent nothing for this long may be closed to
	 * make room for a host that holds little (see IQELRoomMaker). */
	enum : uint32_t { StalledMs = 1000 };
	static constexpr int NotWritten = -0x7fffffff;

	CQELConnection(boost::asio::io_context& io, CQELConnectionManager& manager, CQELDispatcher& dispatcher);
	virtual ~CQELConnection() = default;
	/** Any thread: the host's part of the queue this connection waits for
	 * has room again (see HoldBack). */
	void QueueDrained() override;

	boost::asio::ip::tcp::socket& socket() { return m_socket; }
	void SetQELRuntimeAddress(const QELRuntimeAddress_ptr& address) { m_address = address; }
	const QELRuntimeAddress_ptr& GetQELRuntimeAddress() const { return m_address; }

	void SetNoDelay(bool v);
	bool IsNoDelay() const { return m_noDelay; }
	void SetTCPKeepAlive(bool v);
	void SetKeepAlive(bool v) { m_keepAlive = v; }
	bool IsKeepAliveEnabled() const { return m_keepAlive; }
	void EnableIdleTimeout(bool v) { m_idleTimeout = v; }
	bool IsIdleTimeoutEnabled() const { return m_idleTimeout; }
	void SetIdleTimeoutPeriod(int ms) { m_idlePeriod = ms; }
	int GetIdleTimeoutPeriod() const { return m_idlePeriod; }
	void SetUseCompression(bool v);
	bool IsUseCompression() const { return m_compressionLevel != 0; }
	void SetCompressionLevel(int v) { m_compressionLevel = v; }
	int GetCompressionLevel() const { return m_compressionLevel; }
	void SetCompressionThreshold(int v) { m_compressionThreshold = v; }
	int GetCompressionThreshold() const { return m_compressionThreshold; }
	void SetProtocol(int protocol) { m_protocol = protocol; }
	int GetProtocol() const { return m_protocol; }
	void SetAuthenticated(bool v);
	bool SetNID(const std::string& nid);

	std::string GetNID() const;
	/** On the I/O thread: the sender fields the engine appends to this peer's
	 * messages (QELSenderPart), made again only when the peer's nid or its
	 * acceptance changes; GetSenderNID is the nid they name. */
	const std::string& GetSenderFields();
	const std::string& GetSenderNID() { GetSenderFields(); return m_senderNID; }
	/** On the I/O thread: the public file this peer's last message went to. */
	QELPubFileMemo& GetPubFileMemo() { return m_pubFileMemo; }
	std::string GetIP() const;
	std::string GetPort() const;
	bool IsConnected() const { return m_state > 1; }
	/** Stopped (or not yet connecting): it sends nothing any more. */
	bool IsStopped() const { return m_state == 0; }
	bool IsAuthenticated() const { return m_state > 3; }
	bool HasUnsentData() const { return m_queuedCount != m_writtenCount; }
	virtual void GetStatistics(int& received, int& sent);
	uint32_t GetLastActiveTime() const { return m_lastActive; }
	void TickSend();
	void TickReceive();
	int GetLogLevel() const;

	void start();
	void connect();
	/** withManager: removed from the manager first. reason < 0: close after send;
	 * 1: the peer is told its nid was taken over. */
	void stop(bool withManager, int reason);
	void CloseAfterSend();
	/** 1 not idle; -1 idle but kept alive; 0 timed out. */
	int CheckIdleTimeout(uint32_t now);

	/** On the I/O thread: the bytes this accepted connection holds for its
	 * peer when it may be closed to make room for another host than host (it
	 * has sent nothing for StalledMs by now), else 0; since is the tick of
	 * its last bytes. */
	int64_t HeldWhenStalled(uint32_t now, const QELPeerHost& host, uint32_t& since);
	/** On the I/O thread: the connection is closed to make room; what its
	 * readers and record hold is given back at once (its memory goes with
	 * it in a moment), and it reads no more. The bytes given back. */
	int64_t GiveBackForRoom();

	/** 0 queued, 2 not connected, 3 queue full, 15 WebSocket text without WebSocket mode. */
	int SendMessage(const QELFileName& file, const char* code, int length, int priority);
	int SendMessage(const char* command, const char* data);
	int SendMessage(const QELMsgOut_ptr& msg);

protected:
	virtual bool handleReceivedData(int length);
	virtual bool handleMessageIn();
	virtual void handleConnect();
	virtual void handleDisconnect(int reason);

private:
	void StartRead();
	/** The room to receive the rest of a large activation body into its
	 * message text directly (no more than has arrived of it), or 0 when the
	 * next read goes into the read buffer. */
	std::size_t DirectBodyRoom();
	/** Bytes the next read into the read buffer asks for (see m_bodyReads). */
	std::size_t ReadSize() const;
	/** On the I/O thread: takes the next gathered write from the queue and
	 * starts it, or clears the writing flag when nothing waits. */
	void StartWrite();
	/** Under the send lock: the buffers of the next gathered write into
	 * m_writeBuffers; false (the writing flag cleared) when nothing waits. */
	bool TakeWriteBuffers();
	/** Outside the send lock: the write of what TakeWriteBuffers took. */
	void IssueWrite();
	/** Queues (or writes directly) one message of about size bytes, which
	 * write appends to the string it is given; the common part of the sends. */
	template <class Write>
	int QueueMessage(std::size_t size, Write&& write);
	/** Under the send lock: checks whether another message may be queued. */
	int CanQueue();
	/** Under the send lock, before size more bytes are queued: false when
	 * they would pass the connection's outgoing bound (see Cut). */
	bool OutgoingRoom(std::size_t size) const;
	/** Under the send lock: msg's buffer is counted against the host as it
	 * is now; false when the host's share has no room for it. */
	bool CountOutgoing(QELMsgOut& msg);
	/** Under the send lock: msg's buffer is no longer held. */
	void ReleaseOutgoing(QELMsgOut& msg);
	/** Outside the send lock: closes the connection (once) for what waits
	 * to be written to it, with one line within its host's bound; the
	 * result for the send that found it so. */
	int Cut();
	/** On the I/O thread: the read buffer becomes one of size bytes (see
	 * LargeReadBufferSize), taken from the thread's spares when one is there;
	 * the old one becomes a spare when there is none of its size. */
	void SwapReadBuffer(std::size_t size);
	/** The connection's own bytes (record, read buffer, payload buffer) to its ledger. */
	/** What the connection itself holds: its record and buffers. */
	int64_t OwnBytes() const;
	void CountOwn();
	/** An accepted connection its host or the process has no room for: closed without events. */
	void Refuse(QELConnectionLedger::OpenResult why);
	/** A queue seen full refuses the send: QEL_NotConnected once stopped,
	 * else QEL_QueueIsFull (with its log line, within the host's bound). */
	int RefuseFull();
	/** Under the send lock: queues msg for the I/O thread, or writes it
	 * directly when the caller may; the message is counted already. False
	 * when what is queued passes its host's share (the caller cuts). */
	bool Enqueue(const QELMsgOut_ptr& msg);
	/** Under the send lock: an empty batch buffer, reused when one is spare. */
	QELMsgOut_ptr TakeBatch();
	/** Under the send lock: keeps a written batch buffer for reuse. */
	void ReturnBatch(QELMsgOut_ptr& msg);
	/** A large message (DirectWriteBytes or more, not compressed) sent while
	 * the connection is idle is written by the sending thread from its text,
	 * without a copy: what the socket does not take at once is queued for the
	 * I/O thread. NotWritten when the message takes the queue as usual. */
	int WriteLargeDirect(const QELFileName& file, int fileId, const char* code, int length);
	/** Under the send lock, with nothing queued or being written: writes msg
	 * to the socket from the calling thread; what the socket does not take at
	 * once is queued for the I/O thread. */
	bool WriteDirect(const QELMsgOut_ptr& msg);
	/** Under the send lock: connected, and nothing queued or being written. */
	bool IsWriteIdle() const;
	/** Under the send lock: hands the queue to the I/O thread. */
	void PostWrite();
	/** Under the send lock: a direct write took the whole message. */
	void WrittenDirectly();
	/** Under the send lock, after a direct write took written bytes of msg:
	 * the rest goes through the I/O thread. */
	bool QueueUnwritten(const QELMsgOut_ptr& msg, std::size_t written);
	void handle_read(const boost::system::error_code& e, std::size_t n);
	/** A read straight into the message text of the body being read ended. */
	void handle_body_read(const boost::system::error_code& e, std::size_t n);
	/** A gathered write of count queued messages ended. */
	void handle_write(const boost::system::error_code& e, std::size_t count);
	void handle_resolve(const boost::system::error_code& e, boost::asio::ip::tcp::resolver::results_type results);
	void handle_connect(const boost::system::error_code& e, boost::asio::ip::tcp::resolver::results_type results,
		std::size_t index);
	void handle_stop();
	bool DeliverRaw(const char* data, std::size_t n, int fileId);
	/** The peer's address is known: its host's share, queue places and log
	 * bounds are this connection's from now on. */
	void SetPeerHost(const boost::asio::ip::tcp::endpoint& remote);
	/** A line about this connection is due: true when the log level asks
	 * for it and the host's bound lets it through. */
	bool LogAllowed() const;
	bool HandleQEL(const char* data, std::size_t n);
	/** Queues the messages of the bytes read that m_delivery holds, and logs
	 * those a full queue refused (within the host's bound). */
	void FlushDelivery();
	bool HandleWebSocket(const char* data, std::size_t n);
	/** Sends the peer a close frame with code and closes once it is written. */
	void FailWebSocket(int code);
	/** On the I/O thread: the HTTP request numbered index (counted from the
	 * connection's first) is refused with status. It is answered, and the
	 * connection closed, once the requests before it are answered; while
	 * they are not, the connection closes after their answers and this one
	 * gets none (an answer before theirs would be taken for the first one's).
	 * No more requests are read. */
	void RefuseHttp(int status, uint32_t index);
	/** After bytes were queued to the file "http": counts the answers they
	 * complete and closes the connection once the request that asked for it
	 * is answered. */
	void HttpBytesSent(const char* data, std::size_t n);
	/** The bytes read, by protocol mode (handleReceivedData's work). */
	bool HandleBytes(const char* data, std::size_t n);
	/** On the I/O thread, when the messages read wait for room in a queue
	 * (QELDeliveryBatch::Blocked): the connection reads no more until its
	 * host's messages there are released (or, for a queue full of others'
	 * messages, a moment has passed); the bytes not handled yet wait in
	 * m_pendingInput. */
	void HoldBack();
	/** On the I/O thread: what waited is queued, the bytes that waited are
	 * handled and reading goes on; or the connection waits again. */
	void ResumeReading();

	boost::asio::io_context& m_io;
	boost::asio::ip::tcp::socket m_socket;
	std::shared_ptr<boost::asio::ip::tcp::resolver> m_resolver;
	CQELConnectionManager& m_manager;
	CQELDispatcher& m_dispatcher;
	QELRuntimeAddress_ptr m_address;
	std::string m_remoteIP;
	/** Reused for every read (I/O thread only); grows once, see LargeReadBufferSize. */
	std::vector<char> m_readBuffer = std::vector<char>(ReadBufferSize);
	/** The last message had a large body (I/O thread only): reads take
	 * ReadBufferSize bytes at most, so that most of the next large body is
	 * received into its text directly rather than through the read buffer. */
	bool m_bodyReads = false;
	QELMsgIn m_input;
	std::string m_senderFields;
	std::string m_senderNID;
	/** Held so that the address compared against is never a freed one's. */
	QELRuntimeAddress_ptr m_senderAddress;
	uint64_t m_senderNIDChanges = 0;
	bool m_senderAccepted = false;
	bool m_senderFieldsMade = false;
	QELPubFileMemo m_pubFileMemo;
	/** The host whose bound the lines about this connection take (set once
	 * connected; lines before that are written as they come). */
	std::atomic<QELPeerHost*> m_logHost{nullptr};
	/** What this connection holds for its peer besides its readers' bytes:
	 * its own record and read buffer, its outgoing buffers, its place among
	 * its host's connections and its descriptor. */
	QELConnectionLedger m_ledger;
	/** Bytes of the buffers in m_queue (under the send lock): bounded by
	 * QELNetLimits::maxOutgoingBytes. */
	std::size_t m_queuedBytes = 0;
	/** The connection was cut for what waits to be written to it. */
	std::atomic<bool> m_cut{false};
	/** The peer ended its stream (half-closed) after messages it is owed
	 * replies for: the connection stays for them (see handle_read). */
	std::atomic<bool> m_peerClosed{false};
	/** HTTP requests read (counted on the I/O thread), the answers the
	 * scripts have sent to them (counted by the senders), and the number of
	 * answers after which the connection closes (0: none asked for it), all
	 * under m_httpMutex. */
	std::mutex m_httpMutex;
	uint32_t m_httpRequests = 0;
	uint32_t m_httpAnswered = 0;
	uint32_t m_httpCloseAfter = 0;
	QELHttpReplyCounter m_httpReplies;
	/** A request asked for the connection to close (or was refused): no more
	 * requests are read from it. */
	std::atomic<bool> m_httpClosing{false};
	/** An accepted connection (I/O thread only). */
	bool m_accepted = false;
	/** Closed to make room: reads no more (I/O thread only). */
	bool m_givenBack = false;
	/** Messages delivered from this connection since a write last ended
	 * (I/O thread only). */
	uint32_t m_deliveredSinceWrite = 0;
	/** Bytes read but not handled while the messages before them wait for
	 * room (I/O thread only). */
	std::string m_pendingInput;
	/** Reading is held back (I/O thread only). */
	bool m_heldBack = false;
	/** A resume is posted or due (any thread). */
	std::atomic<bool> m_resumePosted{false};
	/** The tick count of the last bytes received, or of the start (I/O thread only). */
	uint32_t m_lastBytesTick = 0;
	std::unique_ptr<boost::asio::steady_timer> m_retryTimer;
	QELMsgIn_parser m_parser;
	/** The messages of the bytes being handled (I/O thread only): queued
	 * once those are handled, see QELDeliveryBatch. */
	QELDeliveryBatch m_delivery;
	int64_t m_parsedBytes = 0;
	/** The tick count of the last read (I/O thread only). */
	uint32_t m_readTick = 0;

	std::deque<QELMsgOut_ptr> m_queue;
	/** Buffers at the front of m_queue that the write in progress carries. */
	std::size_t m_inFlight = 0;
	/** Messages in m_queue (a batch buffer holds several); changed only
	 * under the send lock, read without it by a refusing sender. */
	std::atomic<std::size_t> m_queuedMessages{0};
	std::vector<QELMsgOut_ptr> m_spareBatches;
	/** The buffers of the write in progress (I/O thread only). */
	std::vector<boost::asio::const_buffer> m_writeBuffers;
	bool m_writing = false;
	/** Bytes of the first queued message already written by WriteDirect. */
	std::size_t m_headOffset = 0;
	CQELSendLock m_sendLock;

	std::atomic<int> m_state{0};
	std::atomic<int> m_bytesReceived{0};
	std::atomic<int> m_bytesSent{0};
	std::atomic<int> m_compressionLevel{0};
	std::atomic<int> m_compressionThreshold{2048000};
	std::atomic<bool> m_keepAlive{false};
	std::atomic<bool> m_noDelay{false};
	std::atomic<bool> m_idleTimeout{true};
	std::atomic<uint32_t> m_queuedCount{0};
	std::atomic<uint32_t> m_writtenCount{0};
	std::atomic<bool> m_closeAfterSend{false};
	std::atomic<int> m_idlePeriod{0};
	std::atomic<uint32_t> m_lastActive{0};
	std::atomic<int> m_stopReason{0};
	WebSocket::WebSocketReader m_wsReader;
	WebSocket::WebSocketWriter m_wsWriter;
	std::mutex m_wsWriterLock;
	std::vector<char> m_wsPayload;
	std::atomic<int> m_protocol{Protocol_QEL};
};
} // namespace QEL
