#include "qel/net/QELConnection.h"

#include "qel/net/QELNetCommon.h"
#include "qel/runtime/IQELRuntimeState.h"
#include "qel/runtime/QELDirectSend.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELPrefetch.h"
#include "util/Logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include <sys/socket.h>
#include <sys/uio.h>

using KelmEngine::CLogger;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace QEL
{
namespace
{
std::atomic<int> s_nextTemporaryId{0};

/** Adds to a count of the sends, which changes only under the send lock: a
 * plain add rather than a locked one for every message (threads that read
 * the count without the lock read it whole). */
template <class T>
inline void AddUnderSendLock(std::atomic<T>& count, std::type_identity_t<T> n)
{
	count.store(count.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

/** Asks for the two lines after the end of a batch buffer's bytes, where the
 * next messages go, to be this processor's to write. The buffer is reused
 * after a write, so those lines were last read by the socket's send on the
 * I/O thread: a message written into them would otherwise wait for each
 * line to come back, and the send lock's release waits for those writes (a
 * streaming sender spent a third of its time in that release, measured). */
inline void PrefetchAppendRoom(const std::string& data)
{
	if (data.capacity() - data.size() <= 128)
		return;
	const char* end = data.data() + data.size();
	PrefetchForWrite(end + 64);
	PrefetchForWrite(end + 128);
}

/** Tells the processor that this thread waits for another one. */
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	asm volatile("yield");
#endif
}
} // namespace

void CQELSendLock::LockContended()
{
	// The holder lets go within a few hundred instructions unless it was
	// preempted: wait that long awake, then sleep until it lets go.
	for (int tries = 0; tries < 200; ++tries)
	{
		CpuRelax();
		if (m_mutex.try_lock())
			return;
	}
	m_mutex.lock();
}

CQELConnection::CQELConnection(asio::io_context& io, CQELConnectionManager& manager, CQELDispatcher& dispatcher)
	: m_io(io), m_socket(io), m_manager(manager), m_dispatcher(dispatcher)
{
	m_input.m_fromTcp = true;
	m_input.m_source = this;
	m_input.m_versionMajor = 1;
	m_input.m_versionMinor = 0;
	// activation bodies are read into the text that is queued to the state
	m_parser.SetBodyIntoText(true);
	// what this peer reads and what waits count against its host's share
	// (the host is known once connected, see SetPeerHost)
	m_input.m_budget = &m_parser.GetBudget();
	// a message its host has no place for in a queue waits, and so does the peer
	m_delivery.SetHoldBack(true);
}

int CQELConnection::GetLogLevel() const { return QELNetLogLevel(); }

void CQELConnection::SetPeerHost(const tcp::endpoint& remote)
{
	QELPeerHost* host = QELPeerHost::Get(QELPeerHost::HostOf(remote.address().to_string()));
	m_parser.GetBudget().SetHost(host);
	m_wsReader.getBudget().SetHost(host);
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		m_ledger.SetHost(host);
	}
	host->Release();
	m_logHost.store(&m_parser.GetBudget().Host(), std::memory_order_release);
}

bool CQELConnection::LogAllowed() const
{
	if (GetLogLevel() <= 0)
		return false;
	QELPeerHost* host = m_logHost.load(std::memory_order_acquire);
	return host == nullptr || host->LogLine();
}

namespace
{
/** Read buffers of each size the I/O thread's connections gave back: a
 * connection whose stream pauses and resumes swaps its buffer for another
 * rather than allocating one each time. */
thread_local std::vector<char> t_spareReadBuffers[2];
} // namespace

void CQELConnection::SwapReadBuffer(std::size_t size)
{
	std::vector<char>& spare = t_spareReadBuffers[size == LargeReadBufferSize ? 1 : 0];
	std::vector<char>& kept = t_spareReadBuffers[size == LargeReadBufferSize ? 0 : 1];
	std::vector<char> next;
	if (spare.size() == size)
		next.swap(spare);
	else
		next.resize(size);
	if (kept.empty())
		kept.swap(m_readBuffer);
	m_readBuffer.swap(next);
	CountOwn();
}

int64_t CQELConnection::OwnBytes() const
{
	return (int64_t)(sizeof(*this) + RecordOverheadBytes + m_readBuffer.capacity() + m_wsPayload.capacity() + m_pendingInput.capacity());
}

int64_t CQELConnection::HeldWhenStalled(uint32_t now, const QELPeerHost& host, uint32_t& since)
{
	// a connection held back waits for a queue, not for its peer
	if (!m_accepted || m_givenBack || m_heldBack || m_state == 0 || now - m_lastBytesTick < (uint32_t)StalledMs)
		return 0;
	const QELPeerHost& mine = m_ledger.Host();
	if (&mine == &host)
		return 0;
	since = m_lastBytesTick;
	return m_ledger.Own() + m_parser.GetBudget().Held() + m_wsReader.getBudget().Held();
}

int64_t CQELConnection::GiveBackForRoom()
{
	const int64_t held = m_ledger.Own() + m_parser.GetBudget().Held() + m_wsReader.getBudget().Held();
	m_givenBack = true;
	{
		// closed now: the read it waits for is cancelled and writes nothing
		// more into its buffer, which goes with the rest at once
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		boost::system::error_code ec;
		m_socket.close(ec);
	}
	std::vector<char>().swap(m_readBuffer);
	std::vector<char>().swap(m_wsPayload);
	std::string().swap(m_pendingInput);
	m_input.reset();
	std::string().swap(m_input.m_code);
	m_parser.reset();
	m_wsReader.reset();
	m_parser.GetBudget().GiveBack();
	m_wsReader.getBudget().GiveBack();
	m_ledger.SetOwn(0);
	return held;
}

void CQELConnection::CountOwn()
{
	m_ledger.SetOwn(OwnBytes());
}

void CQELConnection::Refuse(QELConnectionLedger::OpenResult why)
{
	// within the bound of the host's refusals: its connections' own lines
	// may have used up the other one
	QELPeerHost& host = m_ledger.Host();
	if (host.LogRefusal())
	{
		const char* reason = why == QELConnectionLedger::TooManyForHost ? "the host has as many connections open as it may"
			: why == QELConnectionLedger::NoDescriptors                ? "the process keeps its last descriptors for its own files"
																	   : "the host holds as many bytes as it may";
		CLogger::GetSingleton().WriteFormated("warning: connection from %s is refused: %s\n", host.Name().c_str(), reason);
	}
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		m_state = 0;
		boost::system::error_code ec;
		m_socket.close(ec);
	}
	// never registered, never told to the scripts: it only leaves the manager
	m_manager.stop(shared_from_this(), 0);
}

void CQELConnection::TickSend() { m_lastActive = QELNetTickCount(); }
void CQELConnection::TickReceive() { m_lastActive = QELNetTickCount(); }

void CQELConnection::SetNoDelay(bool v)
{
	m_noDelay = v;
	boost::system::error_code ec;
	m_socket.set_option(tcp::no_delay(v), ec);
}

void CQELConnection::SetTCPKeepAlive(bool v)
{
	boost::system::error_code ec;
	m_socket.set_option(asio::socket_base::keep_alive(v), ec);
}

void CQELConnection::SetUseCompression(bool v)
{
	if (!v)
		m_compressionLevel = 0;
	else if (m_compressionLevel == 0)
		m_compressionLevel = -1;
}

void CQELConnection::SetAuthenticated(bool v)
{
	if (v && m_state >= 2)
		m_state = 4;
	else if (!v && m_state > 2)
		m_state = 2;
}

bool CQELConnection::SetNID(const std::string& nid)
{
	if (!nid.empty() && m_address)
		m_dispatcher.RenameConnection(shared_from_this(), nid);
	return true;
}

std::string CQELConnection::GetNID() const { return m_address ? m_address->GetNID() : std::string(); }

const std::string& CQELConnection::GetSenderFields()
{
	const QELRuntimeAddress_ptr& address = m_address;
	const uint64_t changes = address ? address->GetNIDChangeCount() : 0;
	const bool accepted = IsAuthenticated();
	if (!m_senderFieldsMade || address != m_senderAddress || changes != m_senderNIDChanges || accepted != m_senderAccepted)
	{
		m_senderNID = GetNID();
		m_senderFields = QELSenderPart(m_senderNID, accepted);
		m_senderAddress = address;
		m_senderNIDChanges = changes;
		m_senderAccepted = accepted;
		m_senderFieldsMade = true;
	}
	return m_senderFields;
}

std::string CQELConnection::GetIP() const
{
	if (!m_remoteIP.empty())
		return m_remoteIP;
	return m_address ? m_address->GetHost() : std::string();
}

std::string CQELConnection::GetPort() const { return m_address ? m_address->GetPort() : std::string(); }

void CQELConnection::GetStatistics(int& received, int& sent)
{
	received = m_bytesReceived;
	sent = m_bytesSent;
}

// ---------------------------------------------------------------------------
// life cycle

void CQELConnection::connect()
{
	int expected = 0;
	if (!m_state.compare_exchange_strong(expected, 1))
		return;
	if (!m_resolver)
		m_resolver = std::make_shared<tcp::resolver>(m_io);
	auto self = shared_from_this();
	m_resolver->async_resolve(m_address->GetHost(), m_address->GetPort(), tcp::resolver::address_configured,
		[self](const boost::system::error_code& e, tcp::resolver::results_type results) { self->handle_resolve(e, results); });
}

void CQELConnection::handle_resolve(const boost::system::error_code& e, tcp::resolver::results_type results)
{
	if (e || results.empty())
	{
		CLogger::GetSingleton().WriteFormated("warning: unable to resolve TCP end point %s \n", e ? e.message().c_str() : "no address");
		m_resolver.reset();
		m_manager.stop(shared_from_this(), 0);
		return;
	}
	handle_connect(asio::error::not_connected, results, (std::size_t)-1);
}

void CQELConnection::handle_connect(const boost::system::error_code& e, tcp::resolver::results_type results, std::size_t index)
{
	if (m_state == 0)
	{
		m_resolver.reset();
		return;
	}
	if (e)
	{
		// try the next resolved endpoint, if any
		const std::size_t next = index + 1;
		if (next < results.size())
		{
			boost::system::error_code ec;
			if (m_socket.is_open() && m_socket.close(ec))
				CLogger::GetSingleton().WriteFormated("warning: m_socket.close failed in handle_connect, because %s\n", ec.message().c_str());
			auto it = results.begin();
			std::advance(it, (std::ptrdiff_t)next);
			const tcp::endpoint ep = it->endpoint();
			m_socket.open(ep.protocol(), ec);
			auto self = shared_from_this();
			m_socket.async_connect(ep, [self, results, next](const boost::system::error_code& e2) { self->handle_connect(e2, results, next); });
			return;
		}
		CLogger::GetSingleton().WriteFormated("warning: unable to resolve TCP end point %s \n", e.message().c_str());
		m_resolver.reset();
		m_manager.stop(shared_from_this(), 0);
		return;
	}
	m_resolver.reset();
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		m_state = 2;
	}
	// a no-delay flag set before the socket existed applies now
	if (m_noDelay)
		SetNoDelay(true);
	handleConnect();
	start();
	boost::system::error_code ec;
	const tcp::endpoint remote = m_socket.remote_endpoint(ec);
	if (!ec)
		m_remoteIP = remote.address().to_string();
}

void CQELConnection::start()
{
	m_lastActive = QELNetTickCount();
	m_lastBytesTick = m_lastActive;
	m_remoteIP.clear();
	if (m_address)
	{
		{
			std::lock_guard<CQELSendLock> lock(m_sendLock);
			m_state = 4;
		}
		boost::system::error_code ec;
		const tcp::endpoint remote = m_socket.remote_endpoint(ec);
		if (!ec)
			SetPeerHost(remote);
		CountOwn();
		if (m_dispatcher.IsUseCompressionOutgoingConnection())
		{
			SetUseCompression(true);
			m_compressionLevel = m_dispatcher.GetCompressionLevel();
			m_compressionThreshold = m_dispatcher.GetCompressionThreshold();
		}
		else
			m_compressionLevel = 0;
		m_dispatcher.AddQELConnection(m_address->GetNID(), shared_from_this());
	}
	else
	{
		{
			std::lock_guard<CQELSendLock> lock(m_sendLock);
			m_state = 2;
		}
		boost::system::error_code ec;
		const tcp::endpoint remote = m_socket.remote_endpoint(ec);
		if (ec)
		{
			CLogger::GetSingleton().WriteFormated_WithTime("warning: unable to get remote end point of the incoming QEL connection, because %s\n", ec.message().c_str());
			m_manager.stop(shared_from_this(), 0);
			return;
		}
		SetPeerHost(remote);
		m_accepted = true;
		// the connection's own bytes are taken from its host's share as it opens: a host at its
		// share gets no more connections
		if (const QELConnectionLedger::OpenResult r = m_ledger.Open(m_socket.native_handle(), OwnBytes());
			r != QELConnectionLedger::Opened)
		{
			Refuse(r);
			return;
		}
		const std::string tid = "~" + std::to_string(++s_nextTemporaryId);
		m_address = std::make_shared<QELRuntimeAddress>(remote.address().to_string(), std::to_string(remote.port()), tid);
		if (LogAllowed())
			CLogger::GetSingleton().WriteFormated_WithTime("incoming connection (%s/%s) is established and assigned a temporary id (%s). \n",
				m_address->GetHost().c_str(), m_address->GetPort().c_str(), tid.c_str());
		if (m_dispatcher.IsUseCompressionIncomingConnection())
		{
			SetUseCompression(true);
			m_compressionLevel = m_dispatcher.GetCompressionLevel();
			m_compressionThreshold = m_dispatcher.GetCompressionThreshold();
		}
		else
			m_compressionLevel = 0;
		m_dispatcher.AddQELConnection(tid, shared_from_this());
	}
	// messages queued while connecting go out now
	bool write = false;
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		if (!m_queue.empty() && !m_writing)
			write = m_writing = true;
	}
	if (write)
		StartWrite();
	StartRead();
}

void CQELConnection::StartRead()
{
	auto self = shared_from_this();
	// The rest of a large activation body goes from the socket straight into
	// the message text queued to the state, not through the read buffer. A
	// text the cap does not let grow is read as before, and the parser
	// refuses it.
	if (const std::size_t n = DirectBodyRoom())
	{
		if (char* room = m_parser.TextBodyRoom(m_input, n))
		{
			m_socket.async_read_some(asio::buffer(room, n),
				[self](const boost::system::error_code& e, std::size_t k) { self->handle_body_read(e, k); });
			return;
		}
	}
	m_socket.async_read_some(asio::buffer(m_readBuffer.data(), ReadSize()),
		[self](const boost::system::error_code& e, std::size_t n) { self->handle_read(e, n); });
}

std::size_t CQELConnection::DirectBodyRoom()
{
	const std::size_t missing = m_protocol == Protocol_QEL ? m_parser.TextBodyMissing(m_input) : 0;
	if (missing < DirectBodyRead)
		return 0;
	// No more than has arrived: what the body holds already (the text then at
	// most doubles) or, when more, what waits in the socket. A peer that
	// declares a long body and sends little more makes the engine hold
	// little more.
	std::size_t limit = m_parser.TextBodyRoomLimit(m_input);
	if (limit < missing)
	{
		boost::system::error_code ec;
		const std::size_t waiting = m_socket.available(ec);
		if (!ec)
			limit = std::max(limit, std::min(waiting, missing));
	}
	return limit >= DirectBodyRead ? std::min<std::size_t>(limit, QELMsgIn_parser::BodyReserveLimit) : 0;
}

std::size_t CQELConnection::ReadSize() const
{
	return m_bodyReads ? std::min<std::size_t>(m_readBuffer.size(), ReadBufferSize) : m_readBuffer.size();
}

void CQELConnection::handle_body_read(const boost::system::error_code& e, std::size_t n)
{
	if (e || n == 0 || m_givenBack)
	{
		handle_read(e, 0);
		return;
	}
	m_bytesReceived += (int)n;
	m_readTick = QELNetTickCount();
	m_lastBytesTick = m_readTick;
	m_parsedBytes += (int64_t)n;
	if (m_parser.TextBodyWritten(m_input, n) == QELMsgIn_parser::complete)
	{
		m_bodyReads = true;
		handleMessageIn();
		FlushDelivery();
		if (m_delivery.Blocked())
		{
			HoldBack();
			return;
		}
	}
	StartRead();
}

void CQELConnection::handle_read(const boost::system::error_code& e, std::size_t n)
{
	if (e == asio::error::operation_aborted)
	{
		if (m_state != 0 && !m_givenBack && LogAllowed())
			CLogger::GetSingleton().WriteFormated("network: handle_read operation aborted. nid %s \n", GetNID().c_str());
		m_manager.stop(shared_from_this(), 0);
		return;
	}
	if (e == asio::error::eof && m_state != 0 && !m_closeAfterSend)
	{
		// The peer ended its stream after messages it is owed replies for
		// (a request, then a shutdown of its sending side): the connection
		// stays for them and closes once they are written, or at its idle
		// timeout. It reads no more.
		bool unsent;
		{
			std::lock_guard<CQELSendLock> lock(m_sendLock);
			unsent = m_writing || !m_queue.empty();
		}
		if (m_accepted && (m_deliveredSinceWrite > 0 || unsent))
		{
			m_peerClosed = true;
			m_lastActive = QELNetTickCount();
			// its reader is done: what it had refused is summed up now
			m_parser.GetBudget().Host().ReaderGone();
			// the scripts learn at once that the peer sends no more (it may
			// have gone): they need not wait for the close
			CQELDispatcher::PostNetworkEvent(QEL_PeerEndedStream, GetNID().c_str(), nullptr);
			return;
		}
	}
	if (e || m_givenBack)
	{
		if (e && !m_closeAfterSend && m_state != 0 && e != asio::error::eof && LogAllowed())
			CLogger::GetSingleton().WriteFormated("network: handle_read stopped, asio msg: %s. Connection will be closed \n", e.message().c_str());
		m_manager.stop(shared_from_this(), 0);
		return;
	}
	if (n > 0)
	{
		m_bytesReceived += (int)n;
		// every record of this read arrived now: one clock reading for all
		m_readTick = QELNetTickCount();
		m_lastBytesTick = m_readTick;
		// the peer sends faster than one small read takes: larger reads
		// cost fewer system calls per byte (a large body that is received
		// into its text needs none)
		const bool full = n == ReadSize();
		const bool handled = handleReceivedData((int)n);
		// what the read held goes to the states before anything else happens
		FlushDelivery();
		if (handled && m_delivery.Blocked())
		{
			HoldBack();
			return;
		}
		if (handled)
		{
			const bool bodyNext = m_protocol == Protocol_QEL && m_parser.TextBodyMissing(m_input) >= DirectBodyRead;
			if (full && !bodyNext && m_readBuffer.size() < LargeReadBufferSize)
				SwapReadBuffer(LargeReadBufferSize);
			else if (!full && m_readBuffer.size() > ReadBufferSize)
				SwapReadBuffer(ReadBufferSize); // the stream paused: the large buffer goes until the next one
			StartRead();
			return;
		}
	}
	else if (m_socket.is_open())
	{
		StartRead();
		return;
	}
	if (m_state != 0 && LogAllowed())
		CLogger::GetSingleton().WriteFormated("invalid handle_read stream detected. connection will be closed. nid %s \n", GetNID().c_str());
	m_manager.stop(shared_from_this(), 0);
}

bool CQELConnection::handleReceivedData(int length) { return HandleBytes(m_readBuffer.data(), (std::size_t)length); }

void CQELConnection::HoldBack()
{
	// the bytes that wait with the held messages are the connection's own
	CountOwn();
	m_heldBack = true;
	m_resumePosted = false;
	// told when one of the host's messages in that queue is released
	if (QELHostQueue* place = m_delivery.WaitingPlace())
		place->Wait(std::weak_ptr<IQELQueueWaiter>(std::shared_ptr<IQELQueueWaiter>(shared_from_this(), this)));
	// and looked at again in a moment in any case: a queue full of other
	// senders' messages tells this connection nothing when it drains
	if (!m_retryTimer)
		m_retryTimer = std::make_unique<asio::steady_timer>(m_io);
	m_retryTimer->expires_after(std::chrono::milliseconds(20));
	auto self = shared_from_this();
	m_retryTimer->async_wait([self](const boost::system::error_code& e) {
		if (!e)
			self->QueueDrained();
	});
}

void CQELConnection::QueueDrained()
{
	if (m_resumePosted.exchange(true))
		return;
	auto self = shared_from_this();
	asio::post(m_io, [self] { self->ResumeReading(); });
}

void CQELConnection::ResumeReading()
{
	if (!m_heldBack || m_state == 0 || m_givenBack)
		return;
	if (!m_delivery.Retry())
	{
		HoldBack();
		return;
	}
	m_heldBack = false;
	if (m_retryTimer)
		m_retryTimer->cancel();
	FlushDelivery();
	if (!m_pendingInput.empty())
	{
		std::string pending;
		pending.swap(m_pendingInput);
		const bool handled = HandleBytes(pending.data(), pending.size());
		FlushDelivery();
		CountOwn();
		if (!handled)
		{
			if (m_state != 0 && LogAllowed())
				CLogger::GetSingleton().WriteFormated("invalid handle_read stream detected. connection will be closed. nid %s \n", GetNID().c_str());
			m_manager.stop(shared_from_this(), 0);
			return;
		}
		if (m_delivery.Blocked())
		{
			HoldBack();
			return;
		}
	}
	StartRead();
}

bool CQELConnection::HandleBytes(const char* data, std::size_t n)
{
	const int length = (int)n;
	switch (m_protocol)
	{
	case Protocol_RawTCP:
		return DeliverRaw(data, (std::size_t)length, -30);
	case Protocol_WebSocket:
		if (!HandleWebSocket(data, (std::size_t)length))
		{
			if (LogAllowed())
				CLogger::GetSingleton().WriteFormated("warning: websocket message parsing failed when received data. we will close connection. nid %s \n", GetNID().c_str());
			return false;
		}
		return true;
	default:
		return HandleQEL(data, (std::size_t)length);
	}
}

bool CQELConnection::DeliverRaw(const char* data, std::size_t n, int fileId)
{
	m_input.reset();
	m_input.m_method = "A";
	m_input.m_fileId = fileId;
	m_input.m_versionMajor = 1;
	QELHelper::EncodeStringInQuotation(m_input.m_code, 0, data, (int)n);
	return handleMessageIn();
}

bool CQELConnection::HandleQEL(const char* data, std::size_t n)
{
	// a connection that closes once its last reply is written reads no more
	// requests (their ends are unknown after a refused one, and a request
	// that asked for the close is the last one)
	if (m_closeAfterSend || m_httpClosing)
		return true;
	const bool freshStream = m_parsedBytes == 0;
	const char* p = data;
	const char* end = data + n;
	bool delivered = false;
	while (p < end)
	{
		const char* next = end;
		const QELMsgIn_parser::result_type r = m_parser.parse(m_input, p, end, &next);
		if (r == QELMsgIn_parser::complete)
		{
			// after a large body the next reads are small (see m_bodyReads)
			m_bodyReads = m_input.m_text && (std::size_t)m_input.m_length >= DirectBodyRead + (std::size_t)ReadBufferSize;
			handleMessageIn();
			delivered = true;
			p = next;
			if (m_httpClosing)
				break; // what follows the last request is not read
			if (m_delivery.Blocked())
			{
				// the rest waits with the message that waits for room
				m_pendingInput.assign(p, (std::size_t)(end - p));
				break;
			}
			continue;
		}
		if (r == QELMsgIn_parser::bad)
		{
			const bool overLimit = m_parser.IsOverLimit();
			const int httpStatus = m_parser.HttpRefusal();
			const std::string why = m_parser.GetError();
			m_input.reset();
			m_parser.reset();
			if (httpStatus != 0)
			{
				// an HTTP request the reader refuses: answered, then closed
				// (what follows it is not read: its end may be unknown)
				if (LogAllowed())
					CLogger::GetSingleton().WriteFormated("warning: HTTP request refused with %d (%s). we will close connection. nid %s \n",
						httpStatus, why.c_str(), GetNID().c_str());
				uint32_t index;
				{
					std::lock_guard<std::mutex> lock(m_httpMutex);
					index = ++m_httpRequests;
				}
				RefuseHttp(httpStatus, index);
				m_parsedBytes += (int64_t)n;
				return true;
			}
			if (freshStream && !delivered && !overLimit)
			{
				// a peer that does not speak QEL or HTTP: its stream is raw data
				// from its first byte on, and nothing of it was delivered yet
				if (DeliverRaw(data, n, -30))
				{
					m_protocol = Protocol_RawTCP;
					m_parsedBytes += (int64_t)n;
					return true;
				}
			}
			if (LogAllowed())
				CLogger::GetSingleton().WriteFormated("warning: message parsing failed when received data (%s). we will close connection. nid %s \n",
					why.c_str(), GetNID().c_str());
			return false;
		}
		break;
	}
	m_parsedBytes += (int64_t)n;
	return true;
}

namespace
{
const char* HttpReason(int status)
{
	switch (status)
	{
	case 400: return "Bad Request";
	case 404: return "Not Found";
	case 501: return "Not Implemented";
	case 505: return "HTTP Version Not Supported";
	default: return "Service Unavailable";
	}
}
} // namespace

void CQELConnection::RefuseHttp(int status, uint32_t index)
{
	m_httpClosing = true;
	bool answer;
	{
		std::lock_guard<std::mutex> lock(m_httpMutex);
		answer = m_httpAnswered + 1 >= index;
		if (answer)
			m_httpAnswered = std::max(m_httpAnswered, index);
		else if (m_httpCloseAfter == 0 || m_httpCloseAfter > index - 1)
			m_httpCloseAfter = index - 1;
	}
	if (!answer)
		return;
	char reply[160];
	const int n = std::snprintf(reply, sizeof(reply), "HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", status,
		HttpReason(status));
	QueueMessage((std::size_t)n, [&](std::string& out) { out.append(reply, (std::size_t)n); });
	CloseAfterSend();
}

void CQELConnection::HttpBytesSent(const char* data, std::size_t n)
{
	bool close = false;
	{
		std::lock_guard<std::mutex> lock(m_httpMutex);
		// raw bytes of a connection that had no HTTP request are not answers
		if (m_httpRequests == 0 || m_httpReplies.Switched())
			return;
		m_httpAnswered += (uint32_t)m_httpReplies.Add(data, n);
		close = m_httpCloseAfter != 0 && m_httpAnswered >= m_httpCloseAfter;
	}
	if (close)
		CloseAfterSend();
}

void CQELConnection::FailWebSocket(int code)
{
	if (LogAllowed())
		CLogger::GetSingleton().WriteFormated("warning: websocket message parsing failed when received data. we will close connection. nid %s \n", GetNID().c_str());
	const char reason[2] = {(char)(code >> 8), (char)(code & 0xFF)};
	QELMsgOut_ptr out(new QELMsgOut());
	std::vector<char> frameBytes;
	{
		std::lock_guard<std::mutex> lock(m_wsWriterLock);
		m_wsWriter.generate(reason, 2, frameBytes, WebSocket::Op_Close);
	}
	out->m_data.assign(frameBytes.begin(), frameBytes.end());
	SendMessage(out);
	CloseAfterSend();
}

bool CQELConnection::HandleWebSocket(const char* data, std::size_t n)
{
	// after a close was sent, what the peer still sends is read and dropped
	if (m_closeAfterSend)
		return true;
	WebSocket::ByteBuffer buf = WebSocket::WebSocketReader::load(data, (int)n);
	while (buf.bytesRemaining() > 0)
	{
		if (!m_wsReader.parseFrame(buf))
		{
			// the peer is told why (a close frame with the code), and the
			// connection closes once that is written
			const int code = m_wsReader.getCloseCode();
			if (code == 0)
				return false;
			FailWebSocket(code);
			return true;
		}
		if (m_wsReader.getStatus() != WebSocket::WebSocketReader::Status_Complete)
			break;
		m_wsPayload.clear();
		WebSocket::WebSocketFrame& frame = m_wsReader.getFrame();
		frame.loadData(m_wsPayload);
		const int op = frame.getOpcode();
		m_wsReader.reset();
		switch (op)
		{
		case WebSocket::Op_Text:
		case WebSocket::Op_Binary:
			// a text message is UTF-8, or the connection fails with 1007
			if (op == WebSocket::Op_Text && !WebSocket::IsValidUtf8(m_wsPayload.data(), m_wsPayload.size()))
			{
				FailWebSocket(WebSocket::WebSocketReader::Close_InvalidText);
				return true;
			}
			m_keepAlive = true;
			DeliverRaw(m_wsPayload.data(), m_wsPayload.size(), -20);
			if (m_wsPayload.capacity() > 65536)
				std::vector<char>().swap(m_wsPayload);
			if (m_delivery.Blocked())
			{
				// the rest waits with the message that waits for room
				if (buf.bytesRemaining() > 0)
					m_pendingInput.assign((const char*)buf.readPointer(), (std::size_t)buf.bytesRemaining());
				return true;
			}
			break;
		case WebSocket::Op_Ping:
		case WebSocket::Op_Close:
		{
			if (op == WebSocket::Op_Close && !m_wsPayload.empty())
			{
				// a close body is a status code that may be sent, then a
				// reason in UTF-8
				const int code = m_wsPayload.size() < 2 ? 0 : ((unsigned char)m_wsPayload[0] << 8) | (unsigned char)m_wsPayload[1];
				if (!WebSocket::IsValidCloseCode(code))
				{
					FailWebSocket(WebSocket::WebSocketReader::Close_ProtocolError);
					return true;
				}
				if (!WebSocket::IsValidUtf8(m_wsPayload.data() + 2, m_wsPayload.size() - 2))
				{
					FailWebSocket(WebSocket::WebSocketReader::Close_InvalidText);
					return true;
				}
			}
			// answer a ping with a pong of the same payload; a close with a close
			QELMsgOut_ptr out(new QELMsgOut());
			std::vector<char> frameBytes;
			{
				std::lock_guard<std::mutex> lock(m_wsWriterLock);
				m_wsWriter.generate(m_wsPayload.data(), (int)m_wsPayload.size(), frameBytes,
					op == WebSocket::Op_Ping ? WebSocket::Op_Pong : WebSocket::Op_Close);
			}
			out->m_data.assign(frameBytes.begin(), frameBytes.end());
			SendMessage(out);
			if (op == WebSocket::Op_Close)
			{
				CloseAfterSend();
				return true;
			}
			break;
		}
		default:
			break;
		}
	}
	return true;
}

bool CQELConnection::handleMessageIn()
{
	m_lastActive = m_readTick;
	if (m_input.m_versionMajor != 1)
	{
		if (LogAllowed())
			QELLogUnsupportedVersion(GetNID());
		return false;
	}
	// An HTTP request is numbered before it reaches the scripts (their answer
	// is counted against it), and one that asks for the close is the last one.
	uint32_t request = 0;
	if (m_input.m_fromTcp && m_protocol == Protocol_QEL && QELMsgIn::IsHttpRequest(m_input.m_method))
	{
		std::lock_guard<std::mutex> lock(m_httpMutex);
		request = ++m_httpRequests;
		if (m_input.m_httpClose)
		{
			if (m_httpCloseAfter == 0 || m_httpCloseAfter > request)
				m_httpCloseAfter = request;
			m_httpClosing = true;
		}
	}
	const int r = m_dispatcher.DispatchMsg(m_input, &m_delivery);
	if (r == 0)
		++m_deliveredSinceWrite;
	else if (m_parser.GetBudget().Host().LogRefusal())
		QELLogRefusal(r, m_input, GetNID());
	// a request the scripts will not see is answered by the engine: no
	// handler (404), or no room for it (503)
	if (r != 0 && request != 0)
		RefuseHttp(r == QEL_AccessDenied ? 404 : 503, request);
	return true;
}

void CQELConnection::FlushDelivery()
{
	m_delivery.Flush();
	std::string state;
	for (int n = m_delivery.TakeRefused(state); n > 0; --n)
		if (m_parser.GetBudget().Host().LogRefusal())
			QELLogDispatchFailure(QEL_QueueIsFull, GetNID(), state);
}

void CQELConnection::handleConnect() { CQELDispatcher::PostNetworkEvent(QEL_ConnectionEstablished, GetNID().c_str(), nullptr); }

void CQELConnection::handleDisconnect(int reason)
{
	char text[16];
	std::snprintf(text, sizeof(text), "%d", reason);
	CQELDispatcher::PostNetworkEvent(QEL_ConnectionClosed, GetNID().c_str(), text);
}

// ---------------------------------------------------------------------------
// sending

int CQELConnection::SendMessage(const QELFileName& file, const char* code, int length, int priority)
{
	if (code == nullptr)
		code = "";
	if (length < 0)
		length = (int)std::strlen(code);
	const std::string& path = file.relativePath;
	// the special targets are told by their length first: an activation of
	// a script pays no string comparisons for them
	const std::string_view target(path);
	if (target == "tcp")
	{
		m_protocol = Protocol_RawTCP;
		return QueueMessage((std::size_t)length, [&](std::string& out) { out.append(code, (std::size_t)length); });
	}
	if (target == "http")
	{
		const int r = QueueMessage((std::size_t)length, [&](std::string& out) { out.append(code, (std::size_t)length); });
		if (r == 0)
			HttpBytesSent(code, (std::size_t)length);
		return r;
	}
	if (target == "websocket")
	{
		if (m_protocol != Protocol_WebSocket)
		{
			CLogger::GetSingleton().WriteFormated("QEL can't send websocket message with a wrong protocol,The connection nid is %s, current protocol is %d. \n",
				GetNID().c_str(), (int)m_protocol);
			return QEL_WrongProtocol;
		}
		QELMsgOut_ptr out(new QELMsgOut());
		std::vector<char> frame;
		{
			std::lock_guard<std::mutex> lock(m_wsWriterLock);
			m_wsWriter.generate(code, length, frame);
		}
		out->m_data.assign(frame.begin(), frame.end());
		return SendMessage(out);
	}
	const int fileId = m_dispatcher.GetIDByPubFileName(path);
	const int level = length > m_compressionThreshold ? (int)m_compressionLevel : 0;
	if (level == 0 && (std::size_t)length >= DirectWriteBytes)
	{
		const int r = WriteLargeDirect(file, fileId, code, length);
		if (r != NotWritten)
			return r;
	}
	if (level != 0)
	{
		// deflated outside the send lock: other senders do not wait for zlib
		QELMsgOut_ptr out(new QELMsgOut());
		CQELMsgOut_gen gen(*out);
		gen.AddFirstLine(file, fileId);
		gen.AddMsgBody(code, length, level);
		return SendMessage(out);
	}
	// The first line and the length field are made here, outside the send
	// lock: under it the message takes two appends to the outgoing buffer.
	const char* body = nullptr;
	int bodyLength = 0;
	char head[CQELMsgOut_gen::ShortHeadBytes];
	const std::size_t headSize = CQELMsgOut_gen::MsgBodyOf(code, length, body, bodyLength)
		? CQELMsgOut_gen::ShortHead(head, file, fileId, bodyLength)
		: 0;
	if (headSize != 0)
		return QueueMessage(headSize + (std::size_t)bodyLength, [&](std::string& out) {
			out.append(head, headSize);
			out.append(body, (std::size_t)bodyLength);
		});
	// a long first line, or a text the generator refuses (and logs)
	return QueueMessage(file.stateName.size() + path.size() + (std::size_t)length + 24, [&](std::string& out) {
		CQELMsgOut_gen gen(out);
		gen.AddFirstLine(file, fileId);
		gen.AddMsgBody(code, length, 0);
	});
}

int CQELConnection::SendMessage(const char* command, const char* data)
{
	char text[255];
	std::snprintf(text, sizeof(text), "msg={data=\"%s\"}", data ? data : "");
	QELMsgOut_ptr out(new QELMsgOut());
	CQELMsgOut_gen gen(*out);
	gen.AddFirstLine("qel", command);
	const int n = (int)std::strlen(text);
	gen.AddMsgBody(text, n, n > m_compressionThreshold ? (int)m_compressionLevel : 0);
	return SendMessage(out);
}

int CQELConnection::CanQueue()
{
	// while connecting, messages wait in the queue and go out once connected
	if (m_state == 0)
		return QEL_NotConnected;
	if (m_queuedMessages.load(std::memory_order_relaxed) >= MaxQueuedMessages)
		return RefuseFull();
	return 0;
}

int CQELConnection::RefuseFull()
{
	// the queue was seen full: refused even when the I/O thread has taken
	// some of it since (the send was not queued)
	if (m_state == 0)
		return QEL_NotConnected;
	// a peer that reads nothing makes every send fail: bounded by its host
	if (LogAllowed())
		CLogger::GetSingleton().WriteFormated("QEL SendMessage error because the output msg queue is full. The connection nid is %s \n", GetNID().c_str());
	return QEL_QueueIsFull;
}

int CQELConnection::SendMessage(const QELMsgOut_ptr& msg)
{
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		if (const int r = CanQueue(); r != 0 || !msg || msg->m_data.empty())
			return r;
		if (OutgoingRoom(msg->m_data.size()))
		{
			msg->m_messages = 1;
			msg->m_batch = false;
			AddUnderSendLock(m_queuedCount, 1);
			AddUnderSendLock(m_bytesSent, (int)msg->m_data.size());
			if (Enqueue(msg))
				return 0;
		}
	}
	return Cut();
}

bool CQELConnection::OutgoingRoom(std::size_t size) const
{
	// one message alone may be larger: it is the engine's own to send
	return m_queuedBytes == 0 || m_queuedBytes + size <= (std::size_t)QELNetLimits::Load(QELNetLimits::Get().maxOutgoingBytes);
}

bool CQELConnection::CountOutgoing(QELMsgOut& msg)
{
	const int64_t now = (int64_t)msg.m_data.capacity();
	if (now == msg.m_counted)
		return true;
	if (now < msg.m_counted)
	{
		m_ledger.ReleaseOutgoing(msg.m_counted - now);
		msg.m_counted = now;
		return true;
	}
	if (!m_ledger.TryOutgoing(now - msg.m_counted))
		return false;
	msg.m_counted = now;
	return true;
}

void CQELConnection::ReleaseOutgoing(QELMsgOut& msg)
{
	m_ledger.ReleaseOutgoing(msg.m_counted);
	msg.m_counted = 0;
}

int CQELConnection::Cut()
{
	if (m_state == 0)
		return QEL_NotConnected;
	if (!m_cut.exchange(true))
	{
		{
			// the host is changed under this lock (when the peer's address is known)
			std::lock_guard<CQELSendLock> lock(m_sendLock);
			QELPeerHost& host = m_ledger.Host();
			if (host.LogRefusal())
				CLogger::GetSingleton().WriteFormated(
					"warning: connection %s of %s is closed: %zu bytes wait to be written to it, more than it or its host may hold\n",
					GetNID().c_str(), host.Name().c_str(), m_queuedBytes);
		}
		m_manager.stop(shared_from_this(), 0);
	}
	return QEL_QueueIsFull;
}

template <class Write>
int CQELConnection::QueueMessage(std::size_t size, Write&& write)
{
	// A full queue refuses without the send lock: a sender that streams
	// faster than the socket takes and retries does not take the lock from
	// the I/O thread that is emptying the queue (the count changes only under
	// the lock, and is read whole; the check under the lock decides).
	if (m_queuedMessages.load(std::memory_order_relaxed) >= MaxQueuedMessages)
		return RefuseFull();
	constexpr int CutNow = -1;
	int result;
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		result = [&]() -> int {
			if (const int r = CanQueue(); r != 0)
				return r;
			if (!OutgoingRoom(size))
				return CutNow;
			// A batch waiting behind the write in progress (or for the connection)
			// takes the message's bytes: many messages then leave in one buffer, with
			// no allocation of their own, in the order they were sent.
			if (m_queue.size() > m_inFlight && m_queue.back()->m_batch && m_queue.back()->m_data.size() + size <= BatchBytes)
			{
				QELMsgOut& tail = *m_queue.back();
				const std::size_t before = tail.m_data.size();
				write(tail.m_data);
				if (tail.m_data.size() == before)
					return 0;
				++tail.m_messages;
				PrefetchAppendRoom(tail.m_data);
				m_queuedBytes += tail.m_data.size() - before;
				AddUnderSendLock(m_queuedMessages, 1);
				AddUnderSendLock(m_queuedCount, 1);
				AddUnderSendLock(m_bytesSent, (int)(tail.m_data.size() - before));
				// the buffer's memory is counted again only when it grew
				return tail.m_data.capacity() == (std::size_t)tail.m_counted || CountOutgoing(tail) ? 0 : CutNow;
			}
			QELMsgOut_ptr msg = TakeBatch();
			msg->m_data.reserve(size);
			write(msg->m_data);
			if (msg->m_data.empty())
			{
				ReturnBatch(msg);
				return 0;
			}
			PrefetchAppendRoom(msg->m_data);
			AddUnderSendLock(m_queuedCount, 1);
			AddUnderSendLock(m_bytesSent, (int)msg->m_data.size());
			return Enqueue(msg) ? 0 : CutNow;
		}();
	}
	// past the connection's outgoing bound (or its host's share): it is cut
	// once the lock is let go
	return result == CutNow ? Cut() : result;
}

bool CQELConnection::Enqueue(const QELMsgOut_ptr& msg)
{
	if (IsWriteIdle() && QELTakeDirectSend())
		return WriteDirect(msg);
	m_queue.push_back(msg);
	m_queuedBytes += msg->m_data.size();
	AddUnderSendLock(m_queuedMessages, msg->m_messages);
	if (m_state >= 2 && !m_writing)
		PostWrite();
	return CountOutgoing(*msg);
}

bool CQELConnection::IsWriteIdle() const { return m_state >= 2 && !m_writing && m_queue.empty() && m_socket.is_open(); }

void CQELConnection::PostWrite()
{
	m_writing = true;
	auto self = shared_from_this();
	asio::post(m_io, [self] { self->StartWrite(); });
}

void CQELConnection::WrittenDirectly()
{
	m_lastActive = QELNetTickCount();
	AddUnderSendLock(m_writtenCount, 1u);
	if (m_closeAfterSend || m_peerClosed)
		CloseAfterSend();
}

bool CQELConnection::QueueUnwritten(const QELMsgOut_ptr& msg, std::size_t written)
{
	m_headOffset = written;
	m_queue.push_back(msg);
	m_queuedBytes += msg->m_data.size();
	AddUnderSendLock(m_queuedMessages, msg->m_messages);
	PostWrite();
	return CountOutgoing(*msg);
}

QELMsgOut_ptr CQELConnection::TakeBatch()
{
	QELMsgOut_ptr msg;
	if (!m_spareBatches.empty())
	{
		msg = std::move(m_spareBatches.back());
		m_spareBatches.pop_back();
	}
	else
		msg = new QELMsgOut();
	msg->m_data.clear();
	msg->m_messages = 1;
	msg->m_batch = true;
	return msg;
}

void CQELConnection::ReturnBatch(QELMsgOut_ptr& msg)
{
	if (msg->m_batch && msg->m_data.capacity() <= SpareBatchCapacity && m_spareBatches.size() < SpareBatches)
	{
		// a spare stays counted: the connection holds its memory
		msg->m_data.clear();
		m_spareBatches.push_back(std::move(msg));
		return;
	}
	ReleaseOutgoing(*msg);
	msg.reset();
}

int CQELConnection::WriteLargeDirect(const QELFileName& file, int fileId, const char* code, int length)
{
	const char* body = nullptr;
	int bodyLength = 0;
	if (!CQELMsgOut_gen::MsgBodyOf(code, length, body, bodyLength))
		return NotWritten; // the usual path logs the text it refuses
	std::unique_lock<CQELSendLock> lock(m_sendLock);
	if (!IsWriteIdle())
		return NotWritten;
	std::string head;
	CQELMsgOut_gen gen(head);
	gen.AddFirstLine(file, fileId);
	gen.AddBodyLength(bodyLength);
	const std::size_t bodySize = (std::size_t)bodyLength;
	iovec parts[2] = {{head.data(), head.size()}, {const_cast<char*>(body), bodySize}};
	msghdr out{};
	out.msg_iov = parts;
	out.msg_iovlen = 2;
	// As in WriteDirect: the socket is closed only under the send lock, and
	// no write is in flight.
	const ssize_t n = ::sendmsg(m_socket.native_handle(), &out, MSG_DONTWAIT | MSG_NOSIGNAL);
	const std::size_t total = head.size() + bodySize;
	AddUnderSendLock(m_queuedCount, 1);
	AddUnderSendLock(m_bytesSent, (int)total);
	if (n == (ssize_t)total)
	{
		WrittenDirectly();
		return 0;
	}
	// The rest (or, after an error, the whole message) goes through the I/O
	// thread, whose write also reports a broken connection.
	const std::size_t sent = n > 0 ? (std::size_t)n : 0;
	QELMsgOut_ptr rest(new QELMsgOut());
	rest->m_data.reserve(total - sent);
	if (sent < head.size())
	{
		rest->m_data.append(head, sent, std::string::npos);
		rest->m_data.append(body, bodySize);
	}
	else
		rest->m_data.append(body + (sent - head.size()), total - sent);
	rest->m_messages = 1;
	rest->m_batch = false;
	if (QueueUnwritten(rest, 0))
		return 0;
	lock.unlock();
	return Cut();
}

bool CQELConnection::WriteDirect(const QELMsgOut_ptr& msg)
{
	// The socket is closed only under the send lock (handle_stop), so its
	// descriptor stays valid for this call; the I/O thread has no write in
	// flight, so these bytes cannot interleave with another message's.
	const std::size_t size = msg->m_data.size();
	const ssize_t n = ::send(m_socket.native_handle(), msg->m_data.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
	if (n == (ssize_t)size)
	{
		QELMsgOut_ptr done = msg;
		ReturnBatch(done);
		WrittenDirectly();
		return true;
	}
	// The rest (or, after an error, the whole message) goes through the I/O
	// thread, whose write also reports a broken connection.
	return QueueUnwritten(msg, n > 0 ? (std::size_t)n : 0);
}

// On the I/O thread, which alone touches the socket, with the writing flag
// set. The lock is held only to take the batch from the queue: the write
// itself (which may send at once) runs outside it, so senders on other threads
// never wait for a system call.
void CQELConnection::StartWrite()
{
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		if (!TakeWriteBuffers())
			return;
	}
	IssueWrite();
}

bool CQELConnection::TakeWriteBuffers()
{
	m_writeBuffers.clear();
	if (m_state < 2 || m_queue.empty() || !m_socket.is_open())
	{
		m_writing = false;
		return false;
	}
	// Everything queued goes out in one gathered write (up to a batch
	// limit): one system call for many buffers, the same bytes in the
	// same order. The buffers stay queued (and alive) until written, and
	// no later message is appended to them.
	std::size_t bytes = 0;
	for (const QELMsgOut_ptr& msg : m_queue)
	{
		if (!m_writeBuffers.empty() && (m_writeBuffers.size() >= MaxMessagesPerWrite || bytes + msg->m_data.size() > MaxBytesPerWrite))
			break;
		// the first buffer may have been written in part already
		const std::size_t skip = m_writeBuffers.empty() ? m_headOffset : 0;
		m_writeBuffers.push_back(asio::buffer(msg->m_data.data() + skip, msg->m_data.size() - skip));
		bytes += msg->m_data.size() - skip;
	}
	m_inFlight = m_writeBuffers.size();
	return true;
}

void CQELConnection::IssueWrite()
{
	auto self = shared_from_this();
	const std::size_t count = m_writeBuffers.size();
	asio::async_write(m_socket, m_writeBuffers,
		[self, count](const boost::system::error_code& e, std::size_t) { self->handle_write(e, count); });
}

void CQELConnection::handle_write(const boost::system::error_code& e, std::size_t count)
{
	if (!e)
	{
		m_lastActive = QELNetTickCount();
		// One lock for the written buffers and the next batch: the senders
		// meet this thread on the lock once per write, not three times.
		bool more;
		{
			std::lock_guard<CQELSendLock> lock(m_sendLock);
			uint32_t messages = 0;
			for (std::size_t i = 0; i < count && !m_queue.empty(); ++i)
			{
				QELMsgOut_ptr done = std::move(m_queue.front());
				m_queue.pop_front();
				messages += done->m_messages;
				m_queuedBytes -= std::min(m_queuedBytes, done->m_data.size());
				ReturnBatch(done);
			}
			const std::size_t queued = m_queuedMessages.load(std::memory_order_relaxed);
			m_queuedMessages.store(queued - std::min<std::size_t>(messages, queued), std::memory_order_relaxed);
			AddUnderSendLock(m_writtenCount, messages);
			m_inFlight = 0;
			m_headOffset = 0;
			more = TakeWriteBuffers();
		}
		m_deliveredSinceWrite = 0;
		if (more)
			IssueWrite();
		else if (m_closeAfterSend || m_peerClosed)
			CloseAfterSend();
		return;
	}
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		m_writing = false;
		m_inFlight = 0;
	}
	if (e == asio::error::operation_aborted)
	{
		if (m_state != 0 && !m_givenBack && LogAllowed())
			CLogger::GetSingleton().WriteFormated("warning: handle_write operation aborted. nid %s \n", GetNID().c_str());
		return;
	}
	if (m_state != 0 && LogAllowed())
		CLogger::GetSingleton().WriteFormated("warning: handle_write stopped. connection will be closed \n");
	m_manager.stop(shared_from_this(), 0);
}

// ---------------------------------------------------------------------------
// stopping

void CQELConnection::stop(bool withManager, int reason)
{
	m_stopReason = reason;
	if (withManager)
	{
		m_manager.stop(shared_from_this(), reason);
		return;
	}
	if (reason < 0)
	{
		CloseAfterSend();
		return;
	}
	if (reason == 1)
		SendMessage("connect_overriden", "");
	auto self = shared_from_this();
	asio::post(m_io, [self] { self->handle_stop(); });
}

void CQELConnection::handle_stop()
{
	if (m_state == 0)
		return;
	// a connection told its nid was taken over gets that message out first
	if (m_stopReason == 1)
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		if (m_writing && m_socket.is_open())
		{
			m_closeAfterSend = true;
			return;
		}
	}
	// messages sent while it connected were answered 0: the log says they are lost
	const bool neverConnected = m_state == 1;
	{
		std::lock_guard<CQELSendLock> lock(m_sendLock);
		m_state = 0;
		boost::system::error_code ec;
		if (m_resolver)
			m_resolver->cancel();
		if (m_socket.is_open() && m_socket.close(ec))
			CLogger::GetSingleton().WriteFormated_WithTime("warning: m_socket.close failed in handle_stop, because %s\n", ec.message().c_str());
	}
	if (const std::size_t lost = m_queuedMessages.load(std::memory_order_relaxed); neverConnected && lost != 0)
		CLogger::GetSingleton().WriteFormated("warning: %zu messages to %s were not sent: no connection could be made\n", lost, GetNID().c_str());
	handleDisconnect(m_stopReason);
	m_dispatcher.RemoveQELConnection(shared_from_this());
	if (m_address && LogAllowed())
		CLogger::GetSingleton().WriteFormated_WithTime("connection closed (%s/%s) with id (%s). \n",
			m_address->GetHost().c_str(), m_address->GetPort().c_str(), GetNID().c_str());
	// what was not logged one by one is summed up (once a window per host)
	m_parser.GetBudget().Host().ReaderGone();
	// its place among the host's connections and its descriptor are free
	m_ledger.Close();
	if (m_retryTimer)
		m_retryTimer->cancel();
}

void CQELConnection::CloseAfterSend()
{
	m_closeAfterSend = true;
	auto self = shared_from_this();
	asio::post(m_io, [self] {
		{
			std::lock_guard<CQELSendLock> lock(self->m_sendLock);
			if (self->m_writing || !self->m_queue.empty())
				return; // the write handler comes back here when the queue is empty
			boost::system::error_code ec;
			if (self->m_socket.is_open())
				self->m_socket.shutdown(tcp::socket::shutdown_both, ec);
		}
		// a peer that ended its stream is read no more: nothing else stops it
		if (self->m_peerClosed)
			self->m_manager.stop(self, 0);
	});
}

int CQELConnection::CheckIdleTimeout(uint32_t now)
{
	const uint32_t last = m_lastActive;
	// a peer that ended its stream waits for its replies a bounded time, even
	// with the idle check off
	const bool idleCheck = m_idleTimeout && m_idlePeriod != 0;
	const int period = idleCheck ? (int)m_idlePeriod : m_peerClosed ? (int)HalfClosedWaitMs : 0;
	if (period == 0 || last == 0 || (uint32_t)(last + (uint32_t)period) >= now)
		return 1;
	// keep-alive keeps a peer that may still send, not one that ended its stream
	if (m_keepAlive && !m_peerClosed)
		return -1;
	if (m_address && LogAllowed())
		CLogger::GetSingleton().WriteFormated_WithTime("connection time out (%s/%s) with id (%s). \n",
			m_address->GetHost().c_str(), m_address->GetPort().c_str(), GetNID().c_str());
	return 0;
}
} // namespace QEL
