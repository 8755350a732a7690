#include "qel/net/QELNetworkLayer.h"
#include "qel/net/QELUrlRequest.h"

#include "qel/net/ProtobufCodec.h"
#include "qel/net/QELConnection.h"
#include "qel/net/QELNetClient.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELNetServer.h"
#include "qel/net/QELUDPServer.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELRuntime.h"
#include "util/Logger.h"

#include <cstring>

using KelmEngine::CLogger;

namespace QEL
{
namespace
{
/** The decimal number at text[from]: its leading digits, 0 without any,
 * kept to its low 32 bits. */
uint32_t LeadingNumber(const std::string& text, std::size_t from)
{
	uint32_t n = 0;
	for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
		n = n * 10u + (uint32_t)(text[i] - '0');
	return n;
}

/** A run of first..last digits of text from pos; moves pos past it. */
bool Digits(const std::string& text, std::size_t& pos, std::size_t first, std::size_t last)
{
	std::size_t n = 0;
	while (pos + n < text.size() && n <= last && text[pos + n] >= '0' && text[pos + n] <= '9')
		++n;
	if (n < first || n > last)
		return false;
	pos += n;
	return true;
}

/** An id of exactly two backslashes, a dotted IPv4 address of four groups
 * of one to three digits, one blank and a port of one to five digits: the
 * address and the port's low 16 bits. */
bool ParseEndpointId(const std::string& nid, std::string& ip, unsigned short& port)
{
	if (nid.size() < 2 || nid[0] != '\\' || nid[1] != '\\')
		return false;
	std::size_t pos = 2;
	for (int group = 0; group < 4; ++group)
	{
		if (group > 0 && (pos >= nid.size() || nid[pos++] != '.'))
			return false;
		if (!Digits(nid, pos, 1, 3))
			return false;
	}
	const std::size_t ipEnd = pos;
	if (pos >= nid.size() || nid[pos++] != ' ')
		return false;
	const std::size_t portStart = pos;
	if (!Digits(nid, pos, 1, 5) || pos != nid.size())
		return false;
	ip.assign(nid, 2, ipEnd - 2);
	port = (unsigned short)LeadingNumber(nid, portStart);
	return true;
}

/** The dotted IPv4 address through which a UDP server serves the interface
 * of a TCP server on host: the address itself, the loopback for the IPv6
 * loopback, the any address for IPv6's, else the first IPv4 address the name
 * resolves to; empty when there is none. */
std::string UdpHostFor(const std::string& host)
{
	namespace ip = boost::asio::ip;
	boost::system::error_code ec;
	const ip::address a = ip::make_address(host, ec);
	if (!ec)
	{
		if (a.is_v4())
			return a.to_string();
		const ip::address_v6 v6 = a.to_v6();
		if (v6.is_v4_mapped())
			return ip::make_address_v4(ip::v4_mapped, v6).to_string();
		if (v6.is_loopback())
			return "127.0.0.1";
		if (v6.is_unspecified())
			return "0.0.0.0";
		return std::string();
	}
	boost::asio::io_context io;
	ip::udp::resolver resolver(io);
	const ip::udp::resolver::results_type results = resolver.resolve(ip::udp::v4(), host, "", ec);
	return !ec && !results.empty() ? results.begin()->endpoint().address().to_string() : std::string();
}
} // namespace

CQELNetworkLayer::CQELNetworkLayer(CQELRuntime* runtime)
	: m_runtime(runtime), m_tcp(new CQELNetServer(runtime)), m_udp(new CQELNetUDPServer(runtime, &m_tcp->GetDispatcher()))
{
	RegisterProtobufModule();
	if (m_runtime)
	{
		m_runtime->SetNetworkDispatcher(this);
		m_runtime->SetNetworkServices(this);
	}
}

CQELNetworkLayer::~CQELNetworkLayer()
{
	if (m_runtime)
	{
		if (m_runtime->GetNetworkServices() == this)
			m_runtime->SetNetworkServices(nullptr);
		m_runtime->SetNetworkDispatcher(nullptr);
	}
	Shutdown();
}

KelmEngine::CQELNetClient& CQELNetworkLayer::GetHttpClient()
{
	std::lock_guard<std::recursive_mutex> lock(m_httpMutex);
	if (!m_http)
		m_http.reset(new KelmEngine::CQELNetClient(m_runtime));
	return *m_http;
}

void CQELNetworkLayer::Shutdown()
{
	if (m_tcp->IsServerStarted())
		CLogger::GetSingleton().WriteFormated("QEL TCP server is stopped\n");
	m_tcp->stop();
	if (m_udp->IsServerStarted())
		CLogger::GetSingleton().WriteFormated("QEL UDP server is stopped\n");
	m_udp->stop();
	{
		std::lock_guard<std::recursive_mutex> lock(m_httpMutex);
		m_http.reset();
	}
	// nothing more comes in: what was not logged one by one is summed up
	QELPeerHost::FlushAll();
}

int CQELNetworkLayer::Activate(const QELFileName& address, const char* code, int length, int queueFlag, int transport)
{
	if (transport != 0)
		return m_tcp->GetDispatcher().Activate_Async(address, code, length, queueFlag);
	CQELUDPDispatcher& udp = m_udp->GetDispatcher();
	const std::string& nid = address.nid;
	if (!nid.empty() && nid[0] == '*')
	{
		unsigned short port;
		if (nid.size() > 1)
			port = (unsigned short)LeadingNumber(nid, 1);
		else
			port = m_udp->GetHostPort() != 0 ? m_udp->GetHostPort() : 8099;
		return udp.Broadcast_Async(address, port, code, length, queueFlag);
	}
	if (!nid.empty() && nid[0] == '\\')
	{
		// a dotted address and a port go by UDP; any other form (a host
		// name) is a TCP peer
		std::string ip;
		unsigned short port = 0;
		if (!ParseEndpointId(nid, ip, port))
			return m_tcp->GetDispatcher().Activate_Async(address, code, length, queueFlag);
		return udp.Activate_Async2(address, ip.c_str(), port, code, length, queueFlag);
	}
	return udp.Activate_Async(address, code, length, queueFlag);
}

// ---------------------------------------------------------------------------
// settings

int CQELNetworkLayer::GetSetting(QELNetSetting which)
{
	CQELNetServer& t = *m_tcp;
	CQELDispatcher& d = t.GetDispatcher();
	CQELNetUDPServer& u = *m_udp;
	CQELUDPDispatcher& ud = u.GetDispatcher();
	switch (which)
	{
	case QELNet_TCPKeepAlive: return t.IsTCPKeepAliveEnabled();
	case QELNet_KeepAlive: return t.IsKeepAliveEnabled();
	case QELNet_TCPNoDelay: return t.IsTcpNoDelay();
	case QELNet_IdleTimeout: return t.IsIdleTimeoutEnabled();
	case QELNet_IdleTimeoutPeriod: return t.GetIdleTimeoutPeriod();
	case QELNet_CompressionThreshold: return d.GetCompressionThreshold();
	case QELNet_CompressionLevel: return d.GetCompressionLevel();
	case QELNet_MaxPendingConnections: return t.GetMaxPendingConnections();
	case QELNet_EnableAnsiMode: return t.IsAnsiMode();
	case QELNet_UseCompressionIncoming: return d.IsUseCompressionIncomingConnection();
	case QELNet_UseCompressionOutgoing: return d.IsUseCompressionOutgoingConnection();
	case QELNet_IsServerStarted: return t.IsServerStarted();
	case QELNet_UDPIdleTimeout: return u.IsIdleTimeoutEnabled();
	case QELNet_UDPIdleTimeoutPeriod: return u.GetIdleTimeoutPeriod();
	case QELNet_UDPCompressionThreshold: return ud.GetCompressionThreshold();
	case QELNet_UDPCompressionLevel: return ud.GetCompressionLevel();
	case QELNet_UDPUseCompression: return ud.IsUseCompressionRoute();
	case QELNet_IsUDPServerStarted: return u.IsServerStarted();
	case QELNet_UDPHostPort: return u.GetHostPort();
	case QELNet_MaxConnectionsPerHost: return QELNetLimits::Load(QELNetLimits::Get().maxConnectionsPerHost);
	case QELNet_MaxOutgoingBytes: return (int)std::min<int64_t>(QELNetLimits::Load(QELNetLimits::Get().maxOutgoingBytes), INT32_MAX);
	case QELNet_UDPMaxBufferedBytes: return (int)std::min<int64_t>(QELNetLimits::Load(QELNetLimits::Get().maxUdpBuffered), INT32_MAX);
	case QELNet_UDPMessageTimeout: return QELNetLimits::Load(QELNetLimits::Get().udpMessageTimeoutMs);
	case QELNet_MaxPeerBufferedBytes: return (int)std::min<int64_t>(QELNetLimits::Load(QELNetLimits::Get().maxBufferedTotal), INT32_MAX);
	case QELNet_MaxPageBufferedBytes: return (int)std::min<int64_t>(QELNetLimits::Load(QELNetLimits::Get().maxPageBufferedTotal), INT32_MAX);
	case QELNet_MaxHttpResponseBytes: return QELNetLimits::Load(QELNetLimits::Get().maxHttpResponseLength);
	case QELNet_MaxHttpResponseTotal: return (int)std::min<int64_t>(QELNetLimits::Load(QELNetLimits::Get().maxHttpResponseTotal), INT32_MAX);
	case QELNet_MaxDownloadBytes: return (int)std::min<int64_t>(QELNetLimits::Load(QELNetLimits::Get().maxDownloadBytes), INT32_MAX);
	default: return 0;
	}
}

void CQELNetworkLayer::SetSetting(QELNetSetting which, int v)
{
	CQELNetServer& t = *m_tcp;
	CQELDispatcher& d = t.GetDispatcher();
	CQELNetUDPServer& u = *m_udp;
	CQELUDPDispatcher& ud = u.GetDispatcher();
	switch (which)
	{
	case QELNet_TCPKeepAlive: t.SetTCPKeepAlive(v != 0); break;
	case QELNet_KeepAlive: t.SetKeepAlive(v != 0); break;
	case QELNet_TCPNoDelay: t.SetTCPNoDelay(v != 0); break;
	case QELNet_IdleTimeout: t.EnableIdleTimeout(v != 0); break;
	case QELNet_IdleTimeoutPeriod: t.SetIdleTimeoutPeriod(v); break;
	case QELNet_CompressionThreshold: d.SetCompressionThreshold(v); break;
	case QELNet_CompressionLevel: d.SetCompressionLevel(v); break;
	case QELNet_MaxPendingConnections: t.SetMaxPendingConnections(v); break;
	case QELNet_EnableAnsiMode: t.EnableAnsiMode(v != 0); break;
	case QELNet_UseCompressionIncoming: d.SetUseCompressionIncomingConnection(v != 0); break;
	case QELNet_UseCompressionOutgoing: d.SetUseCompressionOutgoingConnection(v != 0); break;
	case QELNet_UDPIdleTimeout: u.EnableIdleTimeout(v != 0); break;
	case QELNet_UDPIdleTimeoutPeriod: u.SetIdleTimeoutPeriod(v); break;
	case QELNet_UDPCompressionThreshold: ud.SetCompressionThreshold(v); break;
	case QELNet_UDPCompressionLevel: ud.SetCompressionLevel(v); break;
	case QELNet_UDPUseCompression: ud.SetUseCompressionRoute(v != 0); break;
	// process-wide bounds: at least one connection, at least 64 KB
	case QELNet_MaxConnectionsPerHost: QELNetLimits::Store(QELNetLimits::Get().maxConnectionsPerHost, std::max(1, v)); break;
	case QELNet_MaxOutgoingBytes: QELNetLimits::Store(QELNetLimits::Get().maxOutgoingBytes, (int64_t)std::max(65536, v)); break;
	// at least one datagram's worth, at least 100 ms
	case QELNet_UDPMaxBufferedBytes:
		QELNetLimits::Store(QELNetLimits::Get().maxUdpBuffered, (int64_t)std::max((int)CQELNetUDPServer::ReceiveBufferSize, v));
		break;
	case QELNet_UDPMessageTimeout: QELNetLimits::Store(QELNetLimits::Get().udpMessageTimeoutMs, std::max(100, v)); break;
	// the caps of what peers, pages and answers hold: at least a megabyte, 64 KB for one answer or download
	case QELNet_MaxPeerBufferedBytes: QELNetLimits::Get().SetPeerCap(std::max(1 << 20, v)); break;
	case QELNet_MaxPageBufferedBytes: QELNetLimits::Store(QELNetLimits::Get().maxPageBufferedTotal, (int64_t)std::max(1 << 20, v)); break;
	case QELNet_MaxHttpResponseBytes: QELNetLimits::Store(QELNetLimits::Get().maxHttpResponseLength, std::max(65536, v)); break;
	case QELNet_MaxHttpResponseTotal: QELNetLimits::Store(QELNetLimits::Get().maxHttpResponseTotal, (int64_t)std::max(1 << 20, v)); break;
	case QELNet_MaxDownloadBytes: QELNetLimits::Store(QELNetLimits::Get().maxDownloadBytes, (int64_t)std::max(65536, v)); break;
	default: break; // read-only values
	}
}

std::string CQELNetworkLayer::GetText(QELNetText which)
{
	switch (which)
	{
	case QELNet_HostIP: return m_tcp->GetHostIP();
	case QELNet_HostPort: return m_tcp->GetHostPort();
	case QELNet_UDPHostIP: return m_udp->GetHostIP();
	case QELNet_ExternalIPList: return CQELNetServer::GetExternalIPList();
	case QELNet_BroadcastAddressList: return CQELNetServer::GetBroadcastAddressList();
	default: return std::string();
	}
}

// ---------------------------------------------------------------------------
// servers and connections

void CQELNetworkLayer::StartServer(const char* host, const char* port)
{
	m_tcp->start(host, port);
	// a UDP server started earlier on the TCP server's default host moves to
	// the host given now
	const std::string udpHost = UdpHostFor(m_tcp->GetHostIP());
	m_udp->FollowTcpHost(udpHost.empty() ? m_tcp->GetHostIP() : udpHost);
}

void CQELNetworkLayer::StopServer()
{
	if (m_tcp->IsServerStarted())
		CLogger::GetSingleton().WriteFormated("QEL TCP server is stopped\n");
	m_tcp->stop();
}

void CQELNetworkLayer::StartUDPServer(const char* host, unsigned short port)
{
	// Without a host of its own the UDP server serves the interface the TCP
	// server was given (or will be: its host setting, the loopback until a
	// start names another): a process listening on the loopback alone does
	// not take datagrams from every network.
	std::string tcpHost;
	const bool followsTcp = host == nullptr;
	if (followsTcp)
	{
		tcpHost = UdpHostFor(m_tcp->GetHostIP());
		if (tcpHost.empty())
			tcpHost = m_tcp->GetHostIP(); // not an IPv4 interface: the start says so
		host = tcpHost.c_str();
	}
	m_udp->start(host, port, followsTcp);
}

void CQELNetworkLayer::StopUDPServer()
{
	if (m_udp->IsServerStarted())
		CLogger::GetSingleton().WriteFormated("QEL UDP server is stopped\n");
	m_udp->stop();
}

int CQELNetworkLayer::Ping(const char* host, const char* port, int waitTimeMs)
{
	return CQELNetServer::Ping(host, port, (unsigned int)waitTimeMs);
}

void CQELNetworkLayer::AddPublicFile(const std::string& fileName, int id) { m_tcp->GetDispatcher().AddPublicFile(fileName, id); }
void CQELNetworkLayer::ClearPublicFiles() { m_tcp->GetDispatcher().ClearPublicFiles(); }

std::string CQELNetworkLayer::GetRemoteIP(const char* nid)
{
	CQELConnection_ptr c = nid ? m_tcp->GetDispatcher().GetQELConnectionByNID(nid) : CQELConnection_ptr();
	return c ? c->GetIP() : std::string();
}

void CQELNetworkLayer::Accept(const char* tid, const char* nid)
{
	if (tid && nid)
		m_tcp->GetDispatcher().QEL_accept(tid, nid);
}

void CQELNetworkLayer::Reject(const char* nid, int reason)
{
	CQELConnection_ptr c = nid ? m_tcp->GetDispatcher().GetQELConnectionByNID(nid) : CQELConnection_ptr();
	if (c)
		c->stop(true, reason);
}

void CQELNetworkLayer::SetProtocol(const char* nid, int protocol)
{
	if (nid)
		m_tcp->GetDispatcher().QEL_SetProtocol(nid, protocol);
}

// ---------------------------------------------------------------------------
// HTTP request pools

bool CQELNetworkLayer::AppendURLRequest(KelmEngine::CURLRequestTask* task, const char* poolName)
{
	std::lock_guard<std::recursive_mutex> lock(m_httpMutex);
	return GetHttpClient().AppendURLRequest(task, poolName);
}

bool CQELNetworkLayer::ChangeRequestPoolSize(const char* poolName, int size)
{
	std::lock_guard<std::recursive_mutex> lock(m_httpMutex);
	return GetHttpClient().ChangeRequestPoolSize(poolName, size);
}

bool CQELNetworkLayer::AsyncDownload(const char* url, const char* saveToFile, const char* callback)
{
	// downloads run on the asset loader (queue 1) through the request seam
	IQELUrlRequestSink* sink = GetQELUrlRequestSink();
	if (sink == nullptr || url == nullptr)
		return false;
	QELUrlRequestRecord request;
	request.url = url;
	request.destination = saveToFile ? saveToFile : "";
	request.callback = callback ? callback : "";
	request.queue = 1;
	return sink->AppendURLRequest(request);
}

void CQELNetworkLayer::ProcessFrame()
{
	// a state that resizes a pool meanwhile waits for this step (its callbacks run in the main state)
	std::lock_guard<std::recursive_mutex> lock(m_httpMutex);
	if (!m_http)
		return;
	m_http->ProcessResults();
	m_http->ProcessUrlRequests();
}
} // namespace QEL
