// UDP datagrams from a python3 socket and from another runtime, and the
// HTTP request pools against a local test server.
#include "NetTestUtil.h"

#include "qel/net/QELNetClient.h"
#include "qel/runtime/QELFileName.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <future>
#include <iterator>
#include <thread>

using namespace NetTest;

namespace
{
int StartUdp(Peer& p, int idleMs = 120000)
{
	p.udp().SetIdleTimeoutPeriod(idleMs);
	for (int attempt = 0; attempt < 5; ++attempt)
	{
		const int port = 20000 + (int)((::getpid() * 13 + attempt * 977 + std::rand()) % 30000);
		p.udp().start("127.0.0.1", (unsigned short)port);
		if (p.udp().IsServerStarted())
			return p.udp().GetBoundPort();
	}
	return 0;
}
} // namespace

TEST(QELUDP, DatagramsFromPythonReachAScriptAsUntrustedSender)
{
	QELTest::TempDir dir;
	Peer b;
	const int port = StartUdp(b, 300);
	ASSERT_NE(port, 0);
	const std::string recv = dir.Write("udp.lua",
		"QEL_this(function() got = (got or 0) + 1; last_x = msg.x; last_nid = msg.nid; last_tid = msg.tid;"
		" last_udp = msg.isUDP and 1 or 0; last_data = msg.data end)");
	b.dispatcher().AddPublicFile(recv, 3);
	// a peer declared by name must not lend its name to whoever uses its
	// address (a host no other test sends from: the engine bounds the log
	// lines of each host, and this test looks for one)
	const int pyPort = port + 1;
	b.udp().GetDispatcher().AddQELUDPAddress(std::make_shared<QEL::QELUDPAddress>(0x7F000009u, (uint16_t)pyPort, "trusted"));

	const std::string py = dir.Write("send.py",
		"import socket\n"
		"s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
		"s.bind(('127.0.0.9', " + std::to_string(pyPort) + "))\n"
		"s.sendto(b'A 3\\n\\n11:x=7,nid=\"a\"', ('127.0.0.1', " + std::to_string(port) + "))\n"
		"s.sendto(b'B 3\\n\\n3:abc', ('127.0.0.1', " + std::to_string(port) + "))\n"
		"s.sendto(b'A 3\\n\\n9:x=os.exit', ('127.0.0.1', " + std::to_string(port) + "))\n");
	QELTest::LogCapture log;
	EXPECT_EQ(RunCommand("timeout 10 /usr/bin/python3 " + py + " 2>&1"), "");
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 2; }));
	EXPECT_EQ(b.String("last_nid"), "<nil>");
	EXPECT_EQ(b.String("last_tid"), "~udp127.0.0.9_" + std::to_string(pyPort));
	EXPECT_EQ(b.Number("last_udp"), 1);
	EXPECT_EQ(b.String("last_data"), "abc");
	PumpUntil({&b}, [&] { return log.Contains("not pure data"); }, 2000);
	EXPECT_TRUE(log.Contains("not pure data"));
	EXPECT_EQ(b.Number("got"), 2);

	// the sender's route expires; its temporary address goes with it
	EXPECT_GE(b.udp().GetRouteManager().get_route_count(), 1);
	PumpUntil({&b}, [&] { return b.udp().GetRouteManager().get_route_count() == 0; }, 3000);
	EXPECT_EQ(b.udp().GetRouteManager().get_route_count(), 0);
	EXPECT_FALSE(b.udp().GetDispatcher().GetQELUDPAddress("~udp127.0.0.9_" + std::to_string(pyPort)));
	EXPECT_TRUE(b.udp().GetDispatcher().GetQELUDPAddress("trusted"));
}

TEST(QELUDP, RuntimeToRuntimeByNidAddressAndBinary)
{
	QELTest::TempDir dir;
	Peer a, b;
	const int port = StartUdp(b);
	ASSERT_NE(port, 0);
	a.udp().start(nullptr, 0); // sends only
	ASSERT_TRUE(a.udp().IsServerStarted());
	const std::string recv = dir.Write("udp.lua", "QEL_this(function() got = (got or 0) + 1; last_x = msg.x; last_data = msg.data end)");
	b.dispatcher().AddPublicFile(recv, 4);
	a.udp().GetDispatcher().AddQELUDPAddress(std::make_shared<QEL::QELUDPAddress>(0x7F000001u, (uint16_t)port, "peerB"));
	auto main = a.runtime->GetMainRuntimeState();
	EXPECT_EQ(a.runtime->QEL_Activate(main, ("peerB:" + recv).c_str(), "msg={x=11}", 0, 0, 2, 0), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_x"), 11);
	const std::string addr = "\\\\127.0.0.1 " + std::to_string(port) + ":" + recv;
	EXPECT_EQ(a.runtime->QEL_Activate(main, addr.c_str(), "msg={x=12}", 0, 0, 2, 0), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 2; }));
	EXPECT_EQ(b.Number("last_x"), 12);
	const char binary[] = {'\0', 'x', 'y', 'z', 'w'};
	EXPECT_EQ(a.runtime->QEL_Activate(main, ("peerB:" + recv).c_str(), binary, 5, 0, 2, 0), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 3; }));
	EXPECT_EQ(b.String("last_data"), "xyzw");
	EXPECT_EQ(a.runtime->QEL_Activate(main, ("nobody:" + recv).c_str(), "msg={x=1}", 0, 0, 2, 0), 1);
}

// An id of two backslashes that is not a dotted address with a port (a host
// name, say) names a TCP peer even when UDP is asked for.
TEST(QELUDP, EndpointIdsWithoutADottedAddressGoByTcp)
{
	QELTest::TempDir dir;
	Peer a, b;
	const int port = b.Listen();
	ASSERT_NE(port, 0);
	const std::string recv = dir.Write("tcp.lua", "QEL_this(function() got = (got or 0) + 1; last_x = msg.x end)");
	b.dispatcher().AddPublicFile(recv, 4);
	a.tcp().start("127.0.0.1", "0");
	const std::string nid = "\\\\localhost " + std::to_string(port);
	a.dispatcher().AddQELRuntimeAddress(std::make_shared<QEL::QELRuntimeAddress>("127.0.0.1", std::to_string(port), nid));
	auto main = a.runtime->GetMainRuntimeState();
	EXPECT_EQ(a.runtime->QEL_Activate(main, (nid + ":" + recv).c_str(), "msg={x=5}", 0, 0, 2, 0), 0);
	ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_x"), 5);
	// forms that are no dotted address with a port, without a TCP peer of that id
	for (const char* id : {"\\\\127.0.0 80", "\\\\127.0.0.1 123456", "\\\\127.0.0.1  80", "\\\\127.0.0.1 80x", "\\\\1270.0.0.1 80"})
	{
		QELTest::LogCapture log;
		EXPECT_EQ(a.runtime->QEL_Activate(main, (std::string(id) + ":" + recv).c_str(), "msg={}", 0, 0, 2, 0), 1) << id;
		EXPECT_FALSE(log.Contains("is not an IPv4 address")) << id;
	}
}

// A datagram that is not a message, sent from a declared peer's address by
// anyone, leaves the peer's address and route alone.
TEST(QELUDP, JunkFromADeclaredPeersAddressKeepsThePeer)
{
	QELTest::TempDir dir;
	Peer b;
	const int port = StartUdp(b);
	ASSERT_NE(port, 0);
	const std::string recv = dir.Write("udp.lua", "QEL_this(function() got = (got or 0) + 1; last_x = msg.x end)");
	b.dispatcher().AddPublicFile(recv, 3);

	const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(fd, 0);
	const uint16_t peerPort = BindLoopback(fd);
	ASSERT_NE(peerPort, 0);
	b.udp().GetDispatcher().AddQELUDPAddress(std::make_shared<QEL::QELUDPAddress>(0x7F000001u, peerPort, "trusted"));
	// B talks to the peer first: its route exists when the junk comes
	EXPECT_EQ(b.runtime->QEL_Activate(b.runtime->GetMainRuntimeState(), ("trusted:" + recv).c_str(), "msg={x=1}", 0, 0, 2, 0), 0);
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.udp().GetRouteManager().get_route_count() >= 1; }));

	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	auto sendDatagram = [&](const std::string& bytes) {
		return ::sendto(fd, bytes.data(), bytes.size(), 0, (sockaddr*)&to, sizeof(to)) == (ssize_t)bytes.size();
	};
	const char* junk[] = {"\x01\x02junk", "A 3\n\nxyz", "A 3\n\n99999999999:x"};
	for (const char* j : junk)
		ASSERT_TRUE(sendDatagram(j));
	ASSERT_TRUE(sendDatagram("A 3\n\n3:x=5"));
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 1; }));
	EXPECT_EQ(b.Number("last_x"), 5);
	EXPECT_TRUE(b.udp().GetDispatcher().GetQELUDPAddress("trusted"));
	EXPECT_EQ(b.udp().GetRouteManager().get_route_count(), 1);
	::close(fd);
}

namespace
{
/** Binds a datagram socket to host:port with the reuse options given; true
 * when the bind succeeded. */
bool BindUdp(const char* host, int port, bool reuseAddress = false, bool reusePort = false)
{
	const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	int one = 1;
	if (reuseAddress)
		::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	if (reusePort)
		::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof(one));
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons((uint16_t)port);
	::inet_pton(AF_INET, host, &a.sin_addr);
	const bool ok = ::bind(fd, (sockaddr*)&a, sizeof(a)) == 0;
	::close(fd);
	return ok;
}

/** A UDP port free on every interface just now. */
int FreeUdpPort()
{
	const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	socklen_t len = sizeof(a);
	int port = 0;
	if (::bind(fd, (sockaddr*)&a, sizeof(a)) == 0 && ::getsockname(fd, (sockaddr*)&a, &len) == 0)
		port = ntohs(a.sin_port);
	::close(fd);
	return port;
}

/** A datagram socket bound to host (any port) sending to the loopback's port. */
class UdpSender
{
public:
	UdpSender(const char* host, int port)
	{
		m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in self{};
		self.sin_family = AF_INET;
		::inet_pton(AF_INET, host, &self.sin_addr);
		::bind(m_fd, (sockaddr*)&self, sizeof(self));
		m_to.sin_family = AF_INET;
		m_to.sin_port = htons((uint16_t)port);
		m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	}
	~UdpSender() { ::close(m_fd); }
	bool Send(const std::string& bytes)
	{
		return ::sendto(m_fd, bytes.data(), bytes.size(), 0, (sockaddr*)&m_to, sizeof(m_to)) == (ssize_t)bytes.size();
	}

private:
	int m_fd = -1;
	sockaddr_in m_to{};
};
} // namespace

// Another program cannot bind the engine's UDP port and take its datagrams,
// whatever reuse option it sets.
TEST(QELUDP, ThePortIsTheEnginesAlone)
{
	Peer b;
	const int port = StartUdp(b);
	ASSERT_NE(port, 0);
	struct Case { const char* name; bool reuseAddress, reusePort; };
	const Case cases[] = {{"no option", false, false}, {"SO_REUSEADDR", true, false}, {"SO_REUSEPORT", false, true}, {"both", true, true}};
	for (const Case& c : cases)
		EXPECT_FALSE(BindUdp("127.0.0.1", port, c.reuseAddress, c.reusePort)) << c.name;
}

// Without a host of its own the UDP server takes the TCP server's: the
// loopback before any start names another, and the host the TCP start
// names when it comes later. Every interface only when asked for.
TEST(QELUDP, BindsTheTcpHostWhicheverStartsFirst)
{
	Peer b;
	const int port = FreeUdpPort();
	ASSERT_NE(port, 0);
	b.layer->StartUDPServer(nullptr, (unsigned short)port);
	ASSERT_TRUE(b.udp().IsServerStarted());
	EXPECT_EQ(b.udp().GetHostIP(), "127.0.0.1");
	// bound to the loopback address alone: the port is free on another one
	EXPECT_FALSE(BindUdp("127.0.0.1", port));
	EXPECT_TRUE(BindUdp("127.0.0.4", port));

	// the application names its host when it starts the TCP server
	b.layer->StartServer("127.0.0.5", "0");
	ASSERT_TRUE(PumpUntil({&b}, [&] { return b.udp().IsServerStarted() && b.udp().GetHostIP() == "127.0.0.5"; }));
	EXPECT_EQ(b.udp().GetBoundPort(), port);
	EXPECT_FALSE(BindUdp("127.0.0.5", port));
	EXPECT_TRUE(BindUdp("127.0.0.1", port));
	b.layer->StopServer();
	b.layer->StopUDPServer();

	// asked for: every interface
	b.layer->StartUDPServer("0.0.0.0", (unsigned short)port);
	ASSERT_TRUE(b.udp().IsServerStarted());
	EXPECT_FALSE(BindUdp("127.0.0.6", port));
}

// Messages still arriving over UDP hold no more than the routes' budget,
// however many ports send parts of long messages, and one not complete in
// time is dropped; complete messages still get through.
TEST(QELUDP, MessagesStillArrivingHaveABudgetAndATimeout)
{
	QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	const QEL::QELNetLimits saved = limits;
	{
		QELTest::TempDir dir;
		Peer b;
		// the runtime's settings (its attribute fields UDPMaxBufferedBytes and UDPMessageTimeout)
		EXPECT_EQ(b.runtime->GetUDPMaxBufferedBytes(), 8 * 1024 * 1024);
		EXPECT_EQ(b.runtime->GetUDPMessageTimeout(), 5000);
		b.runtime->SetUDPMaxBufferedBytes(64 * 1024);
		b.runtime->SetUDPMessageTimeout(300);
		EXPECT_EQ(limits.maxUdpBuffered, 64 * 1024);
		const int port = StartUdp(b);
		ASSERT_NE(port, 0);
		const std::string recv = dir.Write("udp.lua", "QEL_this(function() got = (got or 0) + 1; last_x = msg.x end)");
		b.dispatcher().AddPublicFile(recv, 3);
		const int64_t before = QEL::QELNetBufferBudget::TotalHeld();

		QELTest::LogCapture log;
		// 40 ports of one host each begin a message of a megabyte
		const std::string part = "A 3\n\n1000000:x=\"" + std::string(7000, 'p');
		std::vector<std::unique_ptr<UdpSender> > senders;
		for (int i = 0; i < 40; ++i)
		{
			senders.push_back(std::make_unique<UdpSender>("127.3.0.1", port));
			ASSERT_TRUE(senders.back()->Send(part));
			ASSERT_TRUE(senders.back()->Send(std::string(7000, 'q')));
		}
		// datagrams to one socket are taken in order: once this one is
		// delivered, every part before it was read
		UdpSender honest("127.3.0.2", port);
		ASSERT_TRUE(honest.Send("A 3\n\n3:x=8"));
		ASSERT_TRUE(PumpUntil({&b}, [&] { return b.Number("got") >= 1; }));
		EXPECT_EQ(b.Number("last_x"), 8);
		EXPECT_LE(QEL::QELNetBufferBudget::TotalHeld() - before, 2 * limits.maxUdpBuffered);
		EXPECT_LE(b.udp().GetRoutesHeld(), 2 * limits.maxUdpBuffered);
		EXPECT_TRUE(log.Contains("UDP messages still arriving pass 65536 bytes")) << log.Text();

		// the parts still kept are dropped once their time is over (a host of
		// its own: the flood used up its host's log lines)
		UdpSender slow("127.3.0.3", port);
		ASSERT_TRUE(slow.Send("A 3\n\n100:x=1"));
		ASSERT_TRUE(PumpUntil({&b}, [&] { return log.Contains("UDP message from ~udp127.3.0.3_"); }, 8000)) << log.Text();
		EXPECT_TRUE(log.Contains("not complete after 300 ms; dropped")) << log.Text();
		// (the routes' parsers are the I/O thread's: what they hold is read
		// from the count they keep)
		EXPECT_TRUE(PumpUntil({&b}, [&] { return b.udp().GetRoutesHeld() == 0; }, 8000)) << b.udp().GetRoutesHeld();
	}
	limits = saved;
}

namespace
{
/** Sends what the process writes to standard output to a file meanwhile. */
class StdoutCapture
{
public:
	explicit StdoutCapture(const std::string& path) : m_path(path)
	{
		std::fflush(stdout);
		m_saved = ::dup(1);
		const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		::dup2(fd, 1);
		::close(fd);
	}
	~StdoutCapture() { Restore(); }
	void Restore()
	{
		if (m_saved < 0)
			return;
		std::fflush(stdout);
		::dup2(m_saved, 1);
		::close(m_saved);
		m_saved = -1;
	}
	std::string Text()
	{
		std::fflush(stdout);
		std::ifstream in(m_path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

private:
	std::string m_path;
	int m_saved = -1;
};

std::size_t CountOf(const std::string& text, const std::string& needle)
{
	std::size_t n = 0;
	for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
		++n;
	return n;
}
} // namespace

// Junk from many addresses: each address has its own bound on the lines it
// causes, and all of them together one more, in the log file and on standard
// output alike; a line counts what was held back.
TEST(QELUDP, LinesFromManyAddressesHaveOneBoundTogether)
{
	QELTest::TempDir dir;
	Peer b;
	const int port = StartUdp(b);
	ASSERT_NE(port, 0);
	const std::string recv = dir.Write("udp.lua", "QEL_this(function() got = (got or 0) + 1 end)");
	b.dispatcher().AddPublicFile(recv, 3);
	const int bound = 20;
	// the lines come in a window of their own, not in one an earlier test's lines
	// began (and may have filled): with windows of a millisecond the earlier one is
	// over two milliseconds later, and the next due line begins a new one, which
	// then lasts the bound's length (that line takes one of its places)
	KelmEngine::CLogger::SetOutsideLineBound(bound, 1);
	std::this_thread::sleep_for(std::chrono::milliseconds(2));
	ASSERT_TRUE(KelmEngine::CLogger::AllowOutsideLine());
	KelmEngine::CLogger::SetOutsideLineBound(bound, 1500);
	QELTest::LogCapture log;
	StdoutCapture out(dir.Path() + "/stdout.txt");
	for (int i = 0; i < 200; ++i)
	{
		const std::string host = "127.5." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200);
		UdpSender junk(host.c_str(), port);
		ASSERT_TRUE(junk.Send("\x01\x02junk"));
	}
	UdpSender honest("127.5.9.1", port);
	ASSERT_TRUE(honest.Send("A 3\n\n3:x=1"));
	const bool delivered = PumpUntil({&b}, [&] { return b.Number("got") >= 1; });
	// the count of what was held back, once the window is over
	const bool summed = PumpUntil({&b}, [&] { return log.Contains("log lines caused from outside were not written one by one"); }, 8000);
	const std::string printed = out.Text();
	out.Restore();
	KelmEngine::CLogger::SetOutsideLineBound(1 << 30, KelmEngine::CLogger::OutsideWindowMs);
	EXPECT_TRUE(delivered);
	EXPECT_TRUE(summed) << log.Text();
	// (the burst may fall into two windows)
	const std::size_t written = CountOf(log.Text(), "message parsing failed");
	EXPECT_GT(written, 0u);
	EXPECT_LE(written, (std::size_t)(2 * bound));
	EXPECT_EQ(CountOf(printed, "message parsing failed"), written);
}

// ---------------------------------------------------------------------------
// HTTP request pools

namespace
{
class HttpPools : public ::testing::Test
{
protected:
	void SetUp() override
	{
		dir.Write("www/hello.txt", "hello web");
		// a small server on a free port that reports the port it took
		const std::string py = dir.Write("server.py",
			"import http.server, socketserver, sys, os\n"
			"os.chdir(sys.argv[1])\n"
			"class H(http.server.SimpleHTTPRequestHandler):\n"
			"    def log_message(self, *a): pass\n"
			"    def do_GET(self):\n"
			"        if self.path == '/redirect':\n"
			"            self.send_response(302); self.send_header('Location', 'file:///etc/passwd'); self.end_headers(); return\n"
			"        if self.path == '/big':\n"
			"            self.send_response(200); self.end_headers(); self.wfile.write(b'z' * 300000); return\n"
			"        return super().do_GET()\n"
			"with socketserver.TCPServer(('127.0.0.1', 0), H) as s:\n"
			"    print(s.server_address[1], flush=True)\n"
			"    s.timeout = 0.2\n"
			"    import time\n"
			"    end = time.time() + 30\n"
			"    while time.time() < end and not os.path.exists(sys.argv[2]):\n"
			"        s.handle_request()\n");
		stopFile = dir.Path() + "/stop";
		server = ::popen(("timeout 40 /usr/bin/python3 " + py + " " + dir.Path() + "/www " + stopFile).c_str(), "r");
		ASSERT_NE(server, nullptr);
		char line[32] = {0};
		ASSERT_NE(std::fgets(line, sizeof(line), server), nullptr);
		port = std::atoi(line);
		ASSERT_GT(port, 0);
	}
	void TearDown() override
	{
		dir.Write("stop", "");
		if (server)
			::pclose(server);
	}
	bool Pump(KelmEngine::CQELNetClient& client, Peer& p, const std::function<bool()>& done)
	{
		return PumpUntil({&p}, [&] {
			client.ProcessUrlRequests();
			return done();
		}, 8000);
	}
	std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port) + path; }

	QELTest::TempDir dir;
	std::string stopFile;
	FILE* server = nullptr;
	int port = 0;
};
} // namespace

// Through the runtime: its request entry and its per-frame step.
TEST_F(HttpPools, RequestReturnsCodeHeaderAndData)
{
	Peer p;
	EXPECT_EQ(p.runtime->AppendURLRequest(new KelmEngine::CURLRequestTask(Url("/hello.txt"),
		"r_code = msg.code; r_rcode = msg.rcode; r_data = msg.data; r_header = msg.header"), "r"), 1);
	EXPECT_EQ(p.runtime->AppendURLRequest(new KelmEngine::CURLRequestTask(Url("/missing"), "m_rcode = msg.rcode"), "r"), 1);
	KelmEngine::CQELNetClient& client = p.layer->GetHttpClient();
	EXPECT_TRUE(client.HasPendingRequest(Url("/hello.txt").c_str()));
	ASSERT_TRUE(PumpUntil({&p}, [&] { return p.Number("m_rcode") != 0 && p.String("r_data") != "<nil>"; }, 8000));
	EXPECT_EQ(p.Number("r_code"), 0);
	EXPECT_EQ(p.Number("r_rcode"), 200);
	EXPECT_EQ(p.String("r_data"), "hello web");
	EXPECT_NE(p.String("r_header").find("HTTP/1.0 200"), std::string::npos);
	EXPECT_EQ(p.Number("m_rcode"), 404);
	EXPECT_FALSE(client.HasPendingRequest(Url("/hello.txt").c_str()));
}

// The callback of a request for a main state that runs on a thread of its
// own runs on that thread, not on the one whose frame completed the request.
TEST_F(HttpPools, TheCallbackForAMainStateOnItsOwnThreadRunsThere)
{
	Peer p;
	QEL::CQELRuntimeState_ptr host = p.runtime->CreateGetRuntimeState("host", 0);
	QEL::CQELRuntimeState_ptr main = p.runtime->GetMainRuntimeState();
	const std::string got = dir.Write("got.lua", "QEL_this(function() got_rcode = msg.rcode; got_thread = msg.thread end)");
	ASSERT_TRUE(p.runtime->StartStateThread(main));
	EXPECT_EQ(p.runtime->AppendURLRequest(new KelmEngine::CURLRequestTask(Url("/hello.txt"),
		"QEL_activate('(host)" + got + "', {rcode = msg.rcode, thread = thread_id()})"), "r"), 1);
	ASSERT_TRUE(PumpUntil({&p}, [&] { return QELTest::GlobalNumber(*host, "got_rcode") != 0; }, 8000));
	EXPECT_EQ(QELTest::GlobalNumber(*host, "got_rcode"), 200);
	const auto id = [](std::thread::id t) { return (double)(std::hash<std::thread::id>()(t) & 0xFFFFFFFFFFull); };
	EXPECT_NE(main->GetOwnerThread(), std::this_thread::get_id());
	EXPECT_EQ(QELTest::GlobalNumber(*host, "got_thread"), id(main->GetOwnerThread()));
}

TEST_F(HttpPools, OnlyWebSchemesAndBoundedBodies)
{
	Peer p;
	KelmEngine::CQELNetClient client(p.runtime.get());
	QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	const int saved = limits.maxHttpResponseLength;
	limits.maxHttpResponseLength = 100000;
	client.AppendURLRequest(new KelmEngine::CURLRequestTask("file:///etc/hostname", "f_code = msg.code; f_data = msg.data"), "a");
	client.AppendURLRequest(new KelmEngine::CURLRequestTask(Url("/big"), "b_code = msg.code; b_len = msg.data and #msg.data or 0"), "b");
	ASSERT_TRUE(Pump(client, p, [&] { return p.Number("f_code") != 0 && p.Number("b_code") != 0; }));
	EXPECT_EQ(p.Number("f_code"), 1); // unsupported protocol
	EXPECT_EQ(p.String("f_data"), "<nil>");
	EXPECT_NE(p.Number("b_code"), 0);
	EXPECT_LE(p.Number("b_len"), 100000);
	limits.maxHttpResponseLength = saved;
}

TEST(QELNetClient, PoolsAndCachePath)
{
	KelmEngine::CQELNetClient client(nullptr);
	for (int i = 0; i < 21; ++i)
		EXPECT_TRUE(client.ChangeRequestPoolSize(("p" + std::to_string(i)).c_str(), 2));
	QELTest::LogCapture log;
	auto* task = new KelmEngine::CURLRequestTask("http://127.0.0.1:1/x", "");
	EXPECT_FALSE(client.AppendURLRequest(task, "one too many"));
	delete task; // refused tasks stay the caller's
	EXPECT_TRUE(log.Contains("max number of pool numbers reached"));
	EXPECT_EQ(client.CreateGetRequestTaskPool("p3")->GetMaxTaskSlotsCount(), 2);
	const std::string path = KelmEngine::CQELNetClient::GetCachePath("abc");
	EXPECT_EQ(path, "temp/cache/900150983CD24FB0D6963F7D28E17F72");
}
