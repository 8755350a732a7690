#pragma once
// Shared helpers of the loopback network tests: two in-process runtimes with
// their own network layers, a small script API (raw sends, accept, protocol
// switch), free ports, raw socket peers and bounded waiting.
#include "qel/net/QELDispatcher.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELNetServer.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/net/QELUDPServer.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "tests/qel/LogCapture.h"
#include "tests/qel/TestScriptApi.h"
#include "util/StringHelper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace NetTest
{
inline std::mutex& LayerMutex()
{
	static std::mutex m;
	return m;
}
inline std::map<QEL::CQELRuntime*, QEL::CQELNetworkLayer*>& Layers()
{
	static std::map<QEL::CQELRuntime*, QEL::CQELNetworkLayer*> s;
	return s;
}
inline QEL::CQELNetworkLayer* LayerOf(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (!state || !state->GetRuntime())
		return nullptr;
	std::lock_guard<std::mutex> lock(LayerMutex());
	auto it = Layers().find(state->GetRuntime());
	return it != Layers().end() ? it->second : nullptr;
}

/** net_send(address, text): activates the address with the text as it is. */
inline int L_net_send(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	std::size_t n = 0;
	const char* text = luaL_checklstring(L, 2, &n);
	int r = -100;
	if (state && state->GetRuntime())
		r = state->GetRuntime()->QEL_Activate(state, luaL_checkstring(L, 1), text, (int)n, 0, 2, 3);
	lua_pushinteger(L, r);
	return 1;
}
/** net_accept(tid, nid) */
inline int L_net_accept(lua_State* L)
{
	if (auto* layer = LayerOf(L))
		layer->GetTcpServer().GetDispatcher().QEL_accept(luaL_checkstring(L, 1), luaL_checkstring(L, 2));
	return 0;
}
/** net_set_protocol(nid, mode) */
inline int L_net_set_protocol(lua_State* L)
{
	if (auto* layer = LayerOf(L))
		layer->GetTcpServer().GetDispatcher().QEL_SetProtocol(luaL_checkstring(L, 1), (int)luaL_checknumber(L, 2));
	return 0;
}
/** ws_accept(key): the Sec-WebSocket-Accept value of a handshake key. */
inline int L_ws_accept(lua_State* L)
{
	const std::string key = std::string(luaL_checkstring(L, 1)) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
	const std::string digest = KelmEngine::StringHelper::sha1(key, true);
	const std::string b64 = KelmEngine::StringHelper::base64(digest);
	lua_pushlstring(L, b64.data(), b64.size());
	return 1;
}

inline void RegisterNetApi()
{
	QELTest::RegisterTestApi();
	static std::once_flag once;
	std::call_once(once, [] {
		KelmScripting::CQELScriptingState::AddQELLibRegistration("nettest", [](KelmScripting::CQELScriptingState& s) {
			lua_State* L = s.GetLuaState();
			lua_register(L, "net_send", L_net_send);
			lua_register(L, "net_accept", L_net_accept);
			lua_register(L, "net_set_protocol", L_net_set_protocol);
			lua_register(L, "ws_accept", L_ws_accept);
		});
	});
}

/** A runtime with its own network layer. */
struct Peer
{
	Peer()
	{
		// A test process runs in seconds what a server meets over hours, from
		// many hosts: the bound of the log lines of all peers together is for
		// the tests of that bound only.
		static std::once_flag unbounded;
		std::call_once(unbounded, [] { KelmEngine::CLogger::SetOutsideLineBound(1 << 30); });
		RegisterNetApi();
		runtime = std::make_unique<QEL::CQELRuntime>();
		layer = std::make_unique<QEL::CQELNetworkLayer>(runtime.get());
		std::lock_guard<std::mutex> lock(LayerMutex());
		Layers()[runtime.get()] = layer.get();
	}
	~Peer()
	{
		layer->Cleanup();
		{
			std::lock_guard<std::mutex> lock(LayerMutex());
			Layers().erase(runtime.get());
		}
		layer.reset();
		runtime.reset();
	}
	QEL::CQELNetServer& tcp() { return layer->GetTcpServer(); }
	QEL::CQELDispatcher& dispatcher() { return layer->GetTcpServer().GetDispatcher(); }
	QEL::CQELNetUDPServer& udp() { return layer->GetUdpServer(); }
	QEL::CQELRuntimeState& main() { return *runtime->GetMainRuntimeState(); }
	/** Runs the main state's Lua code. */
	void Do(const std::string& code) { main().DoString(code.c_str(), (int)code.size(), nullptr, true); }
	double Number(const char* name) { return QELTest::GlobalNumber(main(), name); }
	std::string String(const char* name)
	{
		lua_State* L = main().GetLuaState();
		lua_getglobal(L, name);
		std::size_t n = 0;
		const char* s = lua_tolstring(L, -1, &n);
		std::string r = s ? std::string(s, n) : std::string("<nil>");
		lua_pop(L, 1);
		return r;
	}
	/** Starts listening on a free loopback port; returns it. */
	int Listen()
	{
		for (int attempt = 0; attempt < 5; ++attempt)
		{
			// summed unsigned: rand() alone may come close to INT_MAX
			const int port = 20000 + (int)(((unsigned)::getpid() * 7u + (unsigned)attempt * 131u + (unsigned)std::rand()) % 30000u);
			tcp().start("127.0.0.1", std::to_string(port).c_str());
			for (int i = 0; i < 200 && !tcp().IsServerStarted(); ++i)
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			if (tcp().IsServerStarted())
				return tcp().GetBoundPort();
			tcp().stop();
		}
		return 0;
	}

	std::unique_ptr<QEL::CQELRuntime> runtime;
	std::unique_ptr<QEL::CQELNetworkLayer> layer;
};

/** Pumps the runtimes until done() or the time runs out (5 s by default). */
inline bool PumpUntil(std::initializer_list<Peer*> peers, const std::function<bool()>& done, int ms = 5000)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	while (std::chrono::steady_clock::now() < end)
	{
		for (Peer* p : peers)
			p->runtime->Run();
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return false;
}

/** Binds fd to a free loopback port; returns that port, or 0 on failure. */
inline uint16_t BindLoopback(int fd)
{
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(addr);
	if (::bind(fd, (sockaddr*)&addr, sizeof(addr)) != 0 || ::getsockname(fd, (sockaddr*)&addr, &len) != 0)
		return 0;
	return ntohs(addr.sin_port);
}

/** A blocking loopback TCP client for crafted input. */
class RawClient
{
public:
	/** A client from host, an address of 127/8 (all of it is the loopback):
	 * the engine bounds the log lines of each host, so a test that looks for
	 * a line sends from a host no other test used. */
	explicit RawClient(int port, const char* host = "127.0.0.1")
	{
		m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
		int one = 1;
		::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		timeval tv{2, 0};
		::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
		// the source port is chosen by connect, for this destination only: closed
		// connections waiting out their time keep no port from the other tests
		::setsockopt(m_fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
		sockaddr_in self{};
		self.sin_family = AF_INET;
		::inet_pton(AF_INET, host, &self.sin_addr);
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_port = htons((uint16_t)port);
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		m_ok = ::bind(m_fd, (sockaddr*)&self, sizeof(self)) == 0 && ::connect(m_fd, (sockaddr*)&a, sizeof(a)) == 0;
	}
	~RawClient() { ::close(m_fd); }
	bool ok() const { return m_ok; }
	bool Send(const std::string& bytes, std::size_t step = 0)
	{
		if (step == 0)
			step = bytes.size();
		for (std::size_t off = 0; off < bytes.size(); off += step)
		{
			const std::size_t n = std::min(step, bytes.size() - off);
			if (::send(m_fd, bytes.data() + off, n, MSG_NOSIGNAL) != (ssize_t)n)
				return false;
		}
		return true;
	}
	/** Reads until the peer closes or 2 s pass; returns what arrived. */
	std::string ReadAll()
	{
		std::string out;
		char buf[4096];
		for (;;)
		{
			const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			out.append(buf, (std::size_t)n);
		}
		return out;
	}
	/** Reads until n bytes arrived, the peer closes or 2 s pass. */
	std::string Read(std::size_t n)
	{
		std::string out;
		char buf[4096];
		while (out.size() < n)
		{
			const ssize_t k = ::recv(m_fd, buf, std::min(sizeof(buf), n - out.size()), 0);
			if (k <= 0)
				break;
			out.append(buf, (std::size_t)k);
		}
		return out;
	}
	/** True when the server closed the connection within 2 s (a reset, when
	 * it closed with bytes of ours unread, counts too). */
	bool ClosedByPeer()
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

private:
	int m_fd = -1;
	bool m_ok = false;
};

/** Runs a shell command, returns its standard output. */
inline std::string RunCommand(const std::string& cmd)
{
	std::string out;
	FILE* f = ::popen(cmd.c_str(), "r");
	if (!f)
		return out;
	char buf[4096];
	std::size_t n;
	while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
		out.append(buf, n);
	::pclose(f);
	return out;
}
} // namespace NetTest
