#include "qel/net/QELNetServer.h"

#include "qel/net/QELConnection.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELWireFormat.h"
#include "qel/runtime/QELSpinWait.h"
#include "util/Logger.h"

#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <thread>

using KelmEngine::CLogger;
namespace asio = boost::asio;
using asio::ip::tcp;

namespace QEL
{
namespace
{
const char* const kServerVersion = "0.1";
const char* Bool(bool v) { return v ? "true" : "false"; }

/** The I/O thread's spin window (see CQELSpinWait): long enough to span a
 * round trip whose other side pays wake-ups on a loaded host. With a tenth
 * of it, the I/O threads there slept through most request/response round
 * trips between two threaded states, each of which then waited for the
 * wake-ups of all four threads it crosses (two to seven times slower,
 * measured). */
constexpr std::chrono::microseconds IoSpin{1000};

/** Runs the I/O context until it stops. After a handler ran, the thread
 * keeps polling for more before it sleeps in the reactor. */
void RunIoContext(asio::io_context& io)
{
	CQELSpinWait spin(IoSpin);
	while (!io.stopped())
	{
		if (io.poll() > 0)
		{
			spin.Found();
			continue;
		}
		if (spin.KeepSpinning())
		{
			// a thread that waits for this processor (the one that will
			// send the awaited bytes, on a loaded machine) runs first
			std::this_thread::yield();
			continue;
		}
		spin.Sleeping();
		if (io.run_one() > 0)
			spin.Woken();
	}
}
} // namespace

struct CQELNetServer::Impl
{
	asio::io_context io;
	std::unique_ptr<std::thread> thread;
	tcp::resolver resolver{io};
	tcp::acceptor acceptor{io};
	asio::steady_timer idleTimer{io};
	std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type> > work;
	CQELConnection_ptr next;
	std::atomic<bool> acceptorClosed{true};
	/** Failures to accept come from outside too (a flood that takes every
	 * descriptor): their lines are bounded as the hosts' lines are. */
	QELRefusalLog acceptLog{"warning: %lld lines about accepting connections on %s were not written one by one\n"};
	/** Waits before the next accept (out of descriptors or memory). */
	asio::steady_timer acceptTimer{io};
	std::string listenName;
};

CQELNetServer::CQELNetServer(CQELRuntime* runtime) : m_impl(new Impl()), m_dispatcher(this, runtime) {}

CQELNetServer::~CQELNetServer() { stop(); }

std::string CQELNetServer::GetHostPort()
{
	std::lock_guard<std::mutex> lock(m_addressMutex);
	return m_port;
}

std::string CQELNetServer::GetHostIP()
{
	std::lock_guard<std::mutex> lock(m_addressMutex);
	return m_host;
}

void CQELNetServer::SetTCPKeepAlive(bool v)
{
	m_tcpKeepAlive = v;
	if (m_impl->acceptor.is_open())
	{
		boost::system::error_code ec;
		m_impl->acceptor.set_option(asio::socket_base::keep_alive(v), ec);
	}
}

void CQELNetServer::SetTCPNoDelay(bool v)
{
	m_tcpNoDelay = v;
	if (m_impl->acceptor.is_open())
	{
		boost::system::error_code ec;
		m_impl->acceptor.set_option(tcp::no_delay(v), ec);
	}
}

void CQELNetServer::SetKeepAlive(bool v)
{
	m_keepAlive = v;
	if (v)
		m_idleTimeout = true;
}

void CQELNetServer::SetIdleTimeoutPeriod(int ms)
{
	m_idlePeriod = ms;
	if (ms <= 0)
	{
		CLogger::GetSingleton().WriteFormated("warning: IdleTimeoutPeriod is 0, we will disable idle time out, otherwise connection will be closed immediately.\n");
		m_idleTimeout = false;
	}
}

void CQELNetServer::EnableAnsiMode(bool v) { CQELMsgOut_gen::g_enable_ansi_mode = v; }
bool CQELNetServer::IsAnsiMode() const { return CQELMsgOut_gen::g_enable_ansi_mode; }

void CQELNetServer::ArmIdleTimer(int64_t ms)
{
	m_impl->idleTimer.expires_after(std::chrono::milliseconds(ms > 0 ? ms : 1));
	m_impl->idleTimer.async_wait([this](const boost::system::error_code& e) {
		if (e)
			return; // cancelled at stop
		if (m_idleTimeout)
			m_manager.CheckIdleTimeout();
		// what hosts' peers caused of the log and was not written is summed up
		QELPeerHost::Sweep();
		m_impl->acceptLog.Sweep(m_impl->listenName, QELNetTickCount());
		ArmIdleTimer(2000);
	});
}

void CQELNetServer::start(const char* host, const char* port)
{
	// A resolution that ended before a stop cancelled it still completes: the
	// start it belongs to is told by its epoch, and a stopped one listens on nothing.
	const uint64_t epoch = m_epoch.load();
	auto resolveAndListen = [this, epoch] {
		const std::string host = GetHostIP();
		const std::string port = GetHostPort();
		CLogger::GetSingleton().WriteFormated("QEL server %s is listening on %s:%s\n", kServerVersion, host.c_str(), port.c_str());
		m_impl->resolver.async_resolve(host, port, tcp::resolver::address_configured,
			[this, host, port, epoch](const boost::system::error_code& e, tcp::resolver::results_type results) {
				if (epoch != m_epoch.load())
					return;
				if (e || results.empty())
				{
					handle_resolve_local(1, e ? e.message() : "no address");
					return;
				}
				// listen on the first endpoint
				boost::system::error_code ec;
				const tcp::endpoint ep = results.begin()->endpoint();
				tcp::acceptor& a = m_impl->acceptor;
				a.open(ep.protocol(), ec);
				if (!ec)
					a.set_option(tcp::acceptor::reuse_address(true), ec);
				if (!ec)
					a.set_option(asio::socket_base::enable_connection_aborted(true), ec);
				if (!ec)
					a.bind(ep, ec);
				if (!ec && m_tcpKeepAlive)
					a.set_option(asio::socket_base::keep_alive(true), ec);
				if (!ec && m_tcpNoDelay)
					a.set_option(tcp::no_delay(true), ec);
				if (!ec)
					a.listen(m_maxPending, ec);
				if (ec)
				{
					CLogger::GetSingleton().WriteFormated_WithTime("warning: unable to accept QEL connection, because %s\n", ec.message().c_str());
					boost::system::error_code ignored;
					a.close(ignored);
					return;
				}
				m_impl->acceptorClosed = false;
				m_boundPort = a.local_endpoint(ec).port();
				m_impl->listenName = host + ":" + port;
				m_started = true;
				CLogger::GetSingleton().WriteFormated("QEL max pending incoming connections allowed is %d\n", (int)m_maxPending);
				StartAccept();
			});
	};

	std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
	if (m_impl->thread)
	{
		std::unique_lock<std::mutex> lock(m_addressMutex);
		if (m_port == "0" && port && std::string(port) != "0")
		{
			m_port = port;
			lock.unlock();
			asio::post(m_impl->io, resolveAndListen);
		}
		return;
	}
	std::string hostNow, portNow;
	{
		std::lock_guard<std::mutex> lock(m_addressMutex);
		if (host)
			m_host = host;
		if (port)
			m_port = port;
		hostNow = m_host;
		portNow = m_port;
	}
	for (const char* nid : {"localhost", "local", "127.0.0.1"})
		m_dispatcher.AddQELRuntimeAddress(std::make_shared<QELRuntimeAddress>(hostNow, portNow, nid));
	if (portNow != "0")
		asio::post(m_impl->io, resolveAndListen);
	CLogger& log = CLogger::GetSingleton();
	log.WriteFormated("TCPKeepAlive: %s\n", Bool(m_tcpKeepAlive));
	log.WriteFormated("AppKeepAlive: %s\n", Bool(m_keepAlive));
	log.WriteFormated("IdleTimeout: %s\n", Bool(m_idleTimeout));
	log.WriteFormated("TCPNoDelay: %s\n", Bool(m_tcpNoDelay));
	log.WriteFormated("IdleTimeoutPeriod: %d\n", (int)m_idlePeriod);
	log.WriteFormated("UseCompression(incoming): %s\n", Bool(m_dispatcher.IsUseCompressionIncomingConnection()));
	log.WriteFormated("CompressionLevel: %d\n", m_dispatcher.GetCompressionLevel());
	log.WriteFormated("CompressionThreshold: %d\n", m_dispatcher.GetCompressionThreshold());
	ArmIdleTimer(m_idlePeriod);
	m_impl->work.reset(new asio::executor_work_guard<asio::io_context::executor_type>(m_impl->io.get_executor()));
	m_impl->thread.reset(new std::thread([this] {
		// this thread reads every connection: its manager makes room in the
		// peers' cap for a host that holds little
		QELPeerHost::SetThreadRoomMaker(&m_manager);
		for (;;)
		{
			try
			{
				RunIoContext(m_impl->io);
				break;
			}
			catch (const std::exception& e)
			{
				CLogger::GetSingleton().WriteFormated("CQELNetServer error: %s\n", e.what());
			}
		}
	}));
	m_running = true;
}

void CQELNetServer::handle_resolve_local(int, const std::string& message)
{
	CLogger::GetSingleton().WriteFormated("warning: CQELNetServer unable to resolve TCP end point %s \n", message.c_str());
}

void CQELNetServer::RetryAccept(int ms)
{
	m_impl->acceptTimer.expires_after(std::chrono::milliseconds(ms));
	m_impl->acceptTimer.async_wait([this](const boost::system::error_code& te) {
		if (!te && m_impl->next)
			StartAccept();
	});
}

void CQELNetServer::StartAccept()
{
	if (!m_impl->acceptor.is_open())
		return;
	// Near the process's descriptor limit no connection is taken: the last
	// descriptors are the engine's own, and what waits is accepted once
	// connections close.
	if (!QELDescriptorLedger::Room())
	{
		if (m_impl->acceptLog.Allow(m_impl->listenName))
			CLogger::GetSingleton().WriteFormated("warning: CQELNetServer accepts no connection for now: %d descriptors of peers are open, %d are kept for the engine of its %d\n",
				QELDescriptorLedger::Held(), QELDescriptorLedger::Kept(), QELDescriptorLedger::Limit());
		m_impl->next = std::make_shared<CQELConnection>(m_impl->io, m_manager, m_dispatcher);
		RetryAccept(100);
		return;
	}
	m_impl->next = std::make_shared<CQELConnection>(m_impl->io, m_manager, m_dispatcher);
	CQELConnection_ptr c = m_impl->next;
	m_impl->acceptor.async_accept(c->socket(), [this, c](const boost::system::error_code& e) {
		if (!m_impl->next)
			return; // stopped
		if (!e)
		{
			c->EnableIdleTimeout(m_idleTimeout);
			c->SetIdleTimeoutPeriod(m_idlePeriod);
			c->SetKeepAlive(m_keepAlive);
			c->SetNoDelay(m_tcpNoDelay);
			m_manager.start(c);
		}
		else
		{
			if (e == asio::error::operation_aborted && !m_impl->acceptor.is_open())
				return;
			if (m_impl->acceptLog.Allow(m_impl->listenName))
			{
				if (e == asio::error::connection_aborted)
					CLogger::GetSingleton().WriteFormated("warning: CQELNetServer aborted incoming connection, because: %s\n", e.message().c_str());
				else
					CLogger::GetSingleton().WriteFormated("error: CQELNetServer unable to accept incoming connection, because: %s\n", e.message().c_str());
				CLogger::GetSingleton().WriteFormated("current connections %d\n", m_manager.get_connection_count());
			}
			if (e == asio::error::no_descriptors || e == asio::error::no_buffer_space || e == asio::error::no_memory)
			{
				// out of resources: try again a little later rather than spin
				RetryAccept(100);
				return;
			}
		}
		// one failed accept does not stop the server accepting
		StartAccept();
	});
}

CQELConnection_ptr CQELNetServer::CreateConnection(const QELRuntimeAddress_ptr& address)
{
	// a stop waits for this connection to be made: it then stops it with the others
	std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
	if (!m_impl->thread)
		return CQELConnection_ptr();
	CQELConnection_ptr c = std::make_shared<CQELConnection>(m_impl->io, m_manager, m_dispatcher);
	c->SetQELRuntimeAddress(address);
	// With no-delay asked for, the connections this server opens write
	// without delay too: they gather their queued messages into one write
	// themselves, and the kernel's own delay on top of that would hold a
	// streamed batch back until the peer's delayed acknowledgement.
	if (m_tcpNoDelay)
		c->SetNoDelay(true);
	m_manager.add(c);
	c->connect();
	return c;
}

void CQELNetServer::stop()
{
	std::lock_guard<std::recursive_mutex> lifecycle(m_lifecycle);
	if (!m_impl->thread)
		return;
	m_running = false;
	++m_epoch;
	std::atomic<bool> stopped{false};
	// The timer and the resolver belong to the I/O thread (the idle sweep
	// re-arms the timer there): they are cancelled there too.
	asio::post(m_impl->io, [this, &stopped] {
		try
		{
			m_impl->idleTimer.cancel();
			m_impl->acceptTimer.cancel();
			m_impl->resolver.cancel();
		}
		catch (const std::exception& e)
		{
			CLogger::GetSingleton().WriteFormated("CQELNetServer error: %s\n", e.what());
		}
		m_impl->next.reset();
		boost::system::error_code ec;
		if (m_impl->acceptor.is_open() && m_impl->acceptor.close(ec))
			CLogger::GetSingleton().WriteFormated_WithTime("warning: m_acceptor.close() failed, because %s\n", ec.message().c_str());
		m_impl->acceptorClosed = true;
		m_manager.stop_all();
		stopped = true;
	});
	m_impl->work.reset();
	// the handler above closes the acceptor and the connections on the I/O thread
	if (std::this_thread::get_id() != m_impl->thread->get_id())
	{
		for (int i = 0; i < 500 && !stopped; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		m_impl->io.stop();
		m_impl->thread->join();
		// the connections' own stop handlers (close, events, unregistering)
		// still run, on this thread now that the I/O thread is gone
		m_impl->io.restart();
		m_impl->io.poll();
		// nothing listens once stopped, whatever ran on the I/O thread last
		boost::system::error_code ignored;
		if (m_impl->acceptor.is_open())
			m_impl->acceptor.close(ignored);
		m_impl->acceptorClosed = true;
	}
	else
	{
		// on the I/O thread itself: nothing else touches the timer now
		boost::system::error_code ignored;
		m_impl->idleTimer.cancel(ignored);
		m_impl->io.stop();
		m_impl->thread->detach();
	}
	m_impl->thread.reset();
	m_dispatcher.Cleanup();
	m_impl->io.restart();
	m_impl->next.reset();
	m_started = false;
	m_boundPort = 0;
}

int CQELNetServer::Ping(const char* host, const char* port, unsigned int)
{
	if (host == nullptr || port == nullptr || !host[0] || !port[0])
		return -1;
	const uint32_t start = QELNetTickCount();
	try
	{
		asio::io_context io;
		tcp::resolver resolver(io);
		tcp::socket socket(io);
		asio::connect(socket, resolver.resolve(host, port));
	}
	catch (...)
	{
		return -1;
	}
	const int ms = (int)(QELNetTickCount() - start);
	CLogger::GetSingleton().WriteFormated("time : %d\n", ms);
	return ms;
}

namespace
{
std::vector<asio::ip::address> ResolveOwnHost(bool& failed)
{
	std::vector<asio::ip::address> out;
	failed = false;
	try
	{
		asio::io_context io;
		tcp::resolver resolver(io);
		for (const auto& r : resolver.resolve(asio::ip::host_name(), "", tcp::resolver::address_configured))
			out.push_back(r.endpoint().address());
	}
	catch (...)
	{
		failed = true;
	}
	return out;
}
} // namespace

std::string CQELNetServer::BroadcastAddressOf(const std::string& ipv4)
{
	boost::system::error_code ec;
	const asio::ip::address_v4 a = asio::ip::make_address_v4(ipv4, ec);
	if (ec)
		return std::string();
	auto b = a.to_bytes();
	const bool isPrivate = b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
	if (!isPrivate)
		return std::string();
	b[3] = 255;
	return asio::ip::address_v4(b).to_string();
}

std::string CQELNetServer::GetExternalIPList()
{
	bool failed;
	std::string out;
	for (const auto& a : ResolveOwnHost(failed))
	{
		if (!a.is_v4())
			continue;
		if (!out.empty())
			out += ",";
		out += a.to_string();
	}
	if (failed)
		CLogger::GetSingleton().WriteFormated_WithTime("warning: failed getting external ip in CQELNetServer::GetExternalIPList()\n");
	return out;
}

std::string CQELNetServer::GetBroadcastAddressList()
{
	bool failed;
	std::string out;
	for (const auto& a : ResolveOwnHost(failed))
	{
		if (!a.is_v4())
			continue;
		const std::string b = BroadcastAddressOf(a.to_string());
		if (b.empty())
			continue;
		if (!out.empty())
			out += ",";
		out += b;
	}
	if (failed)
		CLogger::GetSingleton().WriteFormated_WithTime("warning: failed getting external ip in CQELNetServer::GetExternalIPList()\n");
	return out;
}

std::string CQELNetServer::GetExternalIP()
{
	bool failed;
	std::string first;
	for (const auto& a : ResolveOwnHost(failed))
	{
		CLogger::GetSingleton().WriteFormated("ip %s\n", a.to_string().c_str());
		if (first.empty() && a.is_v4())
			first = a.to_string();
	}
	if (failed)
		CLogger::GetSingleton().WriteFormated_WithTime("warning: failed getting external ip in CQELNetServer::GetExternalIP()\n");
	return first;
}
} // namespace QEL
