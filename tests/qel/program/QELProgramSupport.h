#pragma once
// What the kelm program tests of the runtime and the network share: a small
// application folder whose game loop is a given script, the engine's log,
// waiting on it with a bound, loopback peers (TCP and UDP sockets) and the
// engine process's memory.
#include "tests/KelmChildProcess.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace QELProgramTest
{
/** False where the engine's memory says nothing of what it holds (under
 * ThreadSanitizer, whose shadow memory is most of it). */
#if defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

/** The environment that starts the engine with the test's own ASAN_OPTIONS and
 * freed memory given back at once (no quarantine), so that the process's size
 * shows what it holds. */
inline KelmTest::ChildProcess::Environment MemoryMeasuringEnvironment()
{
	const char* asan = std::getenv("ASAN_OPTIONS");
	return {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0"}};
}

/** What the engine takes for many small blocks, for each byte it holds: under
 * AddressSanitizer the redzones around each block and their shadow take
 * about as much again. */
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryScale = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kMemoryScale = 2;
#else
constexpr long kMemoryScale = 1;
#endif
#else
constexpr long kMemoryScale = 1;
#endif

using SceneProgramTest::ReadText;
using SceneProgramTest::TempFolder;

inline void WriteText(const std::string& path, const std::string& text)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream(path, std::ios::binary) << text;
}

/** An application folder (bootstrapper and game loop "script/main_loop.lua")
 * with a writable folder of its own; the engine's log is log.txt there. */
class App
{
public:
	explicit App(const std::string& mainLoop)
	{
		WriteText(m_dir.Path() + "/config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		Write("script/main_loop.lua", mainLoop);
	}
	void Write(const std::string& relative, const std::string& text) { WriteText(m_dir.Path() + "/" + relative, text); }
	const std::string& Dir() const { return m_dir.Path(); }
	const std::string& WritableDir() const { return m_writable.Path(); }
	std::string Log() const { return ReadText(m_writable.Path() + "/log.txt"); }
	std::vector<std::string> Args() const { return {"servermode=true", "writablepath=" + m_writable.Path()}; }

private:
	TempFolder m_dir{"kelm_qel_app_"};
	TempFolder m_writable{"kelm_qel_writable_"};
};

/** Waits up to seconds for done(); false when the time ran out. */
inline bool WaitFor(const std::function<bool()>& done, double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return done();
}

inline int CountOf(const std::string& text, const std::string& what)
{
	int n = 0;
	for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
		++n;
	return n;
}

/** A loopback address and port; host is another address of 127/8 (Linux
 * answers all of it on the loopback), so that peers on one machine come from
 * several hosts. */
inline sockaddr_in Loopback(int port, const char* host = "127.0.0.1")
{
	sockaddr_in a{};
	a.sin_family = AF_INET;
	::inet_pton(AF_INET, host, &a.sin_addr);
	a.sin_port = htons((uint16_t)port);
	return a;
}

/** A loopback port of that socket type that was free a moment ago, or 0. */
inline int FreePort(int type)
{
	const int fd = ::socket(AF_INET, type, 0);
	sockaddr_in a = Loopback(0);
	socklen_t len = sizeof(a);
	int port = 0;
	if (fd >= 0 && ::bind(fd, (sockaddr*)&a, sizeof(a)) == 0 && ::getsockname(fd, (sockaddr*)&a, &len) == 0)
		port = ntohs(a.sin_port);
	if (fd >= 0)
		::close(fd);
	return port;
}

/** A blocking loopback TCP peer, from host (an address of 127/8). */
class TcpPeer
{
public:
	explicit TcpPeer(int port, const char* host = "127.0.0.1")
	{
		m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
		int one = 1;
		::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		timeval tv{5, 0};
		::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
		// The port is chosen by the connect, as for a peer that binds no
		// address: it then needs to differ only from those of the other
		// connections to the same engine port. A closed connection holds its
		// port for a while; chosen this way, the thousands a flood test
		// closes take none from its next run nor from other programs.
		::setsockopt(m_fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
		const sockaddr_in self = Loopback(0, host);
		const sockaddr_in a = Loopback(port);
		m_ok = ::bind(m_fd, (const sockaddr*)&self, sizeof(self)) == 0 && ::connect(m_fd, (const sockaddr*)&a, sizeof(a)) == 0;
	}
	~TcpPeer() { Close(); }
	TcpPeer(const TcpPeer&) = delete;
	TcpPeer& operator=(const TcpPeer&) = delete;

	bool Ok() const { return m_ok; }
	/** False when the engine closed or reset the connection. */
	bool Send(const std::string& bytes)
	{
		for (std::size_t off = 0; off < bytes.size();)
		{
			const ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
			if (n <= 0)
				return false;
			off += (std::size_t)n;
		}
		return true;
	}
	/** True when the engine closed (or reset) the connection within 5 s. */
	bool ClosedByEngine()
	{
		char buf[256];
		for (;;)
		{
			const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
			if (n == 0)
				return true;
			if (n < 0)
				return errno == ECONNRESET;
		}
	}
	/** True when the engine has closed (or reset) the connection by now. */
	bool ClosedNow()
	{
		char buf[256];
		for (;;)
		{
			const ssize_t n = ::recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT);
			if (n == 0)
				return true;
			if (n < 0)
				return errno != EAGAIN && errno != EWOULDBLOCK;
		}
	}
	void Close()
	{
		if (m_fd >= 0)
			::close(m_fd);
		m_fd = -1;
	}
	/** What the engine writes until it closes the connection, or seconds
	 * pass; closed tells which (true: it closed or reset the connection). */
	std::string ReadUntilClosed(double seconds, bool* closed = nullptr)
	{
		std::string got;
		bool ended = false;
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		char buf[4096];
		while (!ended && std::chrono::steady_clock::now() < end)
		{
			const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
			if (n > 0)
				got.append(buf, (std::size_t)n);
			else
				ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
		}
		if (closed)
			*closed = ended;
		return got;
	}
	/** Reads until n bytes came (or the engine closed, or seconds passed). */
	std::string Read(std::size_t n, double seconds)
	{
		std::string got;
		const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
		char buf[4096];
		while (got.size() < n && std::chrono::steady_clock::now() < end)
		{
			const ssize_t k = ::recv(m_fd, buf, std::min(sizeof(buf), n - got.size()), 0);
			if (k > 0)
				got.append(buf, (std::size_t)k);
			else if (k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
				break;
		}
		return got;
	}

private:
	int m_fd = -1;
	bool m_ok = false;
};

/** One datagram to the loopback port from a source port of its own, from
 * host (an address of 127/8). */
inline bool SendDatagramFromNewPort(int port, const std::string& bytes, const char* host = "127.0.0.1")
{
	const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return false;
	sockaddr_in self = Loopback(0, host);
	const sockaddr_in to = Loopback(port);
	const bool ok = ::bind(fd, (const sockaddr*)&self, sizeof(self)) == 0 &&
		::sendto(fd, bytes.data(), bytes.size(), 0, (const sockaddr*)&to, sizeof(to)) == (ssize_t)bytes.size();
	::close(fd);
	return ok;
}

/** A UDP socket bound to a port of its own on host (an address of 127/8). */
class UdpPeer
{
public:
	explicit UdpPeer(const char* host = "127.0.0.1")
	{
		m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
		const sockaddr_in self = Loopback(0, host);
		m_ok = m_fd >= 0 && ::bind(m_fd, (const sockaddr*)&self, sizeof(self)) == 0;
	}
	~UdpPeer()
	{
		if (m_fd >= 0)
			::close(m_fd);
	}
	UdpPeer(const UdpPeer&) = delete;
	UdpPeer& operator=(const UdpPeer&) = delete;
	bool Ok() const { return m_ok; }
	bool Send(int port, const std::string& bytes)
	{
		const sockaddr_in to = Loopback(port);
		return ::sendto(m_fd, bytes.data(), bytes.size(), 0, (const sockaddr*)&to, sizeof(to)) == (ssize_t)bytes.size();
	}
	/** The port this socket sends from. */
	int Port() const
	{
		sockaddr_in a{};
		socklen_t len = sizeof(a);
		return ::getsockname(m_fd, (sockaddr*)&a, &len) == 0 ? ntohs(a.sin_port) : 0;
	}

private:
	int m_fd = -1;
	bool m_ok = false;
};

/** A QEL activation on the wire: first line, then the body of "msg={body}". */
inline std::string WireMessage(const std::string& target, const std::string& body)
{
	return "A " + target + "\n\n" + std::to_string(body.size()) + ":" + body;
}

/** The engine on an application whose TCP server listens on a port of its
 * own: write(port) writes the application for a port that was free a
 * moment ago. Another program on the machine can take that port before the
 * engine binds it, and a peer would then talk to that program: the engine is
 * started again on another port until its log says that it listens (and,
 * when readyLine is given, holds that line too: an application that binds a
 * UDP port of its own logs it once it did, and a port taken there is tried
 * again as well). */
class ListeningEngine
{
public:
	using Writer = std::function<void(App& app, int port)>;
	explicit ListeningEngine(const Writer& write, const std::string& readyLine = "",
		const KelmTest::ChildProcess::Environment& env = {}, const KelmTest::ChildProcess::Preparation& prepare = {})
		: ListeningEngine()
	{
		Start(write, readyLine, env, prepare);
	}
	bool Ready() const { return listening; }
	/** Ends the engine by a message to its file target (a public file that
	 * calls KelmGlobal.Exit(0)): its exit status. */
	int Quit(const std::string& target = "9")
	{
		TcpPeer peer(port);
		peer.Send(WireMessage(target, ""));
		return kelm->WaitForExit(30);
	}
	/** Waits up to seconds until the log holds text. */
	bool LogHas(const std::string& text, double seconds = 30) const
	{
		return WaitFor([&] { return app.Log().find(text) != std::string::npos; }, seconds);
	}

	App app;
	int port = 0;
	std::unique_ptr<KelmTest::ChildProcess> kelm;
	bool listening = false;

protected:
	/** For a class of its own that starts it in its constructor (see Start). */
	ListeningEngine() : app(std::string()) {}
	/** Writes the application and starts the engine, as the constructor says. */
	void Start(const Writer& write, const std::string& readyLine = "", const KelmTest::ChildProcess::Environment& env = {},
		const KelmTest::ChildProcess::Preparation& prepare = {})
	{
		for (int attempt = 0; attempt < 8 && !listening; ++attempt)
		{
			kelm.reset();
			std::error_code ignored;
			std::filesystem::remove(app.WritableDir() + "/log.txt", ignored);
			port = FreePort(SOCK_STREAM);
			if (port == 0)
				continue;
			write(app, port);
			kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, app.Dir(), app.Args(), env, KelmTest::ChildProcess::Output{}, prepare);
			bool portTaken = false;
			WaitFor([&] {
				const std::string log = app.Log();
				portTaken = log.find("unable to accept QEL connection") != std::string::npos ||
					log.find("QEL UDP server error") != std::string::npos;
				listening = !portTaken && log.find("QEL max pending incoming connections allowed is") != std::string::npos &&
					(readyLine.empty() || log.find(readyLine) != std::string::npos);
				return portTaken || listening || kelm->Poll() >= 0;
			}, 60);
			if (!portTaken)
				break;
		}
	}
};


/** A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"), or -1. */
inline long StatusKB(pid_t pid, const std::string& field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line))
	{
		if (line.compare(0, field.size() + 1, field + ":") == 0)
			return std::stol(line.substr(field.size() + 1));
	}
	return -1;
}
} // namespace QELProgramTest
