// Loopback TCP throughput between two in-process runtimes (small messages and
// 64 KB bodies), next to a raw socket echo of the same sizes; the records of
// many remote hosts.
#include "qel/net/PeerLedger.h"
#include "qel/net/QELDispatcher.h"
#include "qel/net/QELNetServer.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/net/WebSocket.h"
#include "qel/runtime/IQELMainThreadWaker.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
int L_bench_this(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (state)
		state->BindFileActivateFunc(L, 1, "");
	return 0;
}

std::atomic<int> g_benchRoundTrips{0};

// bench_activate(address, table): the state's activation of the address with the table.
int L_bench_activate(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	std::string code;
	QEL::QELHelper::SerializeToSCode("msg", L, 2, code);
	int r = -100;
	if (state && state->GetRuntime())
		r = state->GetRuntime()->QEL_Activate(state, lua_tostring(L, 1), code.c_str(), (int)code.size());
	lua_pushinteger(L, r);
	return 1;
}

// bench_done(n): the round trips of the current exchange are over.
int L_bench_done(lua_State* L)
{
	g_benchRoundTrips.store((int)luaL_checkinteger(L, 1));
	return 0;
}

/** A thread that runs one job at a time: the sending side of a stream, as
 * the main thread of the sending process would be. */
class JobThread
{
public:
	JobThread() : m_thread([this] { Run(); }) {}
	~JobThread()
	{
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_stop = true;
		}
		m_cond.notify_all();
		m_thread.join();
	}
	void Start(std::function<void()> job)
	{
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_job = std::move(job);
		}
		m_cond.notify_all();
	}
	void Wait()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		m_cond.wait(lock, [this] { return !m_job; });
	}

private:
	void Run()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		for (;;)
		{
			m_cond.wait(lock, [this] { return m_stop || m_job; });
			if (m_stop)
				return;
			lock.unlock();
			m_job();
			lock.lock();
			m_job = nullptr;
			m_cond.notify_all();
		}
	}
	std::mutex m_mutex;
	std::condition_variable m_cond;
	std::function<void()> m_job;
	bool m_stop = false;
	std::thread m_thread;
};

/** The receiving process's main loop sleeps until a message for a state it
 * hosts arrives, as the application's loop does, instead of spinning. */
class MainLoopWaker : public QEL::IQELMainThreadWaker
{
public:
	void WakeMainThread() override
	{
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_woken = true;
		}
		m_cond.notify_one();
	}
	/** Sleeps until woken (a millisecond at most). */
	void Wait()
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		m_cond.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_woken; });
		m_woken = false;
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_cond;
	bool m_woken = false;
};

struct Pair
{
	Pair()
	{
		static std::once_flag once;
		std::call_once(once, [] {
			KelmEngine::CLogger::GetSingleton().SetLogFile("/tmp/kelm_qel_net_bench.log");
			KelmScripting::CQELScriptingState::AddQELLibRegistration("bench", [](KelmScripting::CQELScriptingState& s) {
				lua_register(s.GetLuaState(), "bench_this", L_bench_this);
				lua_register(s.GetLuaState(), "bench_activate", L_bench_activate);
				lua_register(s.GetLuaState(), "bench_done", L_bench_done);
			});
		});
		dir = "/tmp/kelm_qel_net_bench_" + std::to_string(::getpid());
		std::filesystem::create_directories(dir);
		file = dir + "/count.lua";
		std::ofstream(file) << "bench_this(function() n = (n or 0) + 1 end)";
		a = std::make_unique<QEL::CQELRuntime>();
		b = std::make_unique<QEL::CQELRuntime>();
		la = std::make_unique<QEL::CQELNetworkLayer>(a.get());
		lb = std::make_unique<QEL::CQELNetworkLayer>(b.get());
		// as the raw peers are set up: small writes leave at once
		la->GetTcpServer().SetTCPNoDelay(true);
		lb->GetTcpServer().SetTCPNoDelay(true);
		for (int attempt = 0; attempt < 5 && port == 0; ++attempt)
		{
			lb->GetTcpServer().start("127.0.0.1", std::to_string(30000 + (::getpid() + attempt * 101) % 20000).c_str());
			for (int i = 0; i < 200 && !lb->GetTcpServer().IsServerStarted(); ++i)
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			port = lb->GetTcpServer().GetBoundPort();
			if (port == 0)
				lb->GetTcpServer().stop();
		}
		la->GetTcpServer().start("127.0.0.1", "0");
		la->GetTcpServer().GetDispatcher().AddQELRuntimeAddress(std::make_shared<QEL::QELRuntimeAddress>("127.0.0.1", std::to_string(port), "b"));
		lb->GetTcpServer().GetDispatcher().AddPublicFile(file, 1);
		b->GetMainRuntimeState()->SetMsgQueueSize(100000);
		b->SetMainThreadWaker(&waker);
		address = "b:" + file;

		// request/response between a state on its own thread in each runtime:
		// the server answers the sender's connection, the client asks again
		ping = dir + "/ping.lua";
		pong = dir + "/pong.lua";
		std::ofstream(ping) << "bench_this(function() bench_activate('(client)' .. msg.tid .. ':' .. msg.pong, {n = msg.n, total = msg.total, pong = msg.pong, ping = msg.ping}) end)";
		std::ofstream(pong) << "bench_this(function() if msg.n < msg.total then "
							   "bench_activate('(server)b:' .. msg.ping, {n = msg.n + 1, total = msg.total, pong = msg.pong, ping = msg.ping}) "
							   "else bench_done(msg.n) end end)";
		lb->GetTcpServer().GetDispatcher().AddPublicFile(ping, 2);
		la->GetTcpServer().GetDispatcher().AddPublicFile(pong, 3);
		a->CreateRuntimeState("client", 0)->Run_Async();
		b->CreateRuntimeState("server", 0)->Run_Async();
	}
	~Pair()
	{
		b->SetMainThreadWaker(nullptr);
		la.reset();
		lb.reset();
		a.reset();
		b.reset();
		std::filesystem::remove_all(dir);
	}
	double Count()
	{
		lua_State* L = b->GetMainRuntimeState()->GetLuaState();
		lua_getglobal(L, "n");
		const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
		lua_pop(L, 1);
		return v;
	}
	// Sends count messages and waits until all arrived (10 s at most). The
	// sender runs on a thread of its own, as the main thread of the sending
	// process does: this thread is the receiving process's main thread.
	bool Exchange(const std::string& text, int count)
	{
		const double start = Count();
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		sender.Start([this, &text, count, end] {
			auto state = a->GetMainRuntimeState();
			int sent = 0;
			while (sent < count && std::chrono::steady_clock::now() < end)
			{
				// a full connection queue refuses the message: try again
				while (sent < count && a->QEL_Activate(state, address.c_str(), text.c_str(), (int)text.size()) == 0)
					++sent;
				if (sent < count)
					std::this_thread::yield();
			}
		});
		bool arrived = false;
		double seen = start;
		while (!arrived && std::chrono::steady_clock::now() < end)
		{
			// the receiving runtime's message processing alone: a whole frame
			// here would also tick every running state on each turn of this
			// loop, which measures the ticks rather than the transport
			b->ProcessMainThreadMessages();
			const double now = Count();
			arrived = now - start >= count;
			// nothing came: sleep until the network thread queues more
			if (!arrived && now == seen)
				waker.Wait();
			seen = now;
		}
		sender.Wait();
		return arrived;
	}
	/** Runs count request/response round trips between the threaded states (10 s at most). */
	bool RoundTrips(int count)
	{
		g_benchRoundTrips.store(0);
		const std::string first = "msg={n=1,total=" + std::to_string(count) + ",ping=\"" + ping + "\",pong=\"" + pong + "\"}";
		if (a->QEL_Activate(a->GetRuntimeState("client"), ("(server)b:" + ping).c_str(), first.c_str(), (int)first.size()) != 0)
			return false;
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (g_benchRoundTrips.load() != count)
		{
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
		return true;
	}
	std::string dir, file, address, ping, pong;
	std::unique_ptr<QEL::CQELRuntime> a, b;
	std::unique_ptr<QEL::CQELNetworkLayer> la, lb;
	int port = 0;
	MainLoopWaker waker;
	JobThread sender;
};

Pair& GetPair()
{
	static Pair s_pair;
	return s_pair;
}

/** A listening socket on a free loopback port, whose address goes to addr. */
int ListenOnLoopback(sockaddr_in& addr)
{
	const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
	addr = sockaddr_in{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	::bind(ls, (sockaddr*)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	::getsockname(ls, (sockaddr*)&addr, &len);
	::listen(ls, 1);
	return ls;
}

/** The peer: seconds a raw loopback TCP stream takes to carry count copies of
 * payload from one socket to another, 64 of them per send. */
double RawStreamSeconds(const std::string& payload, int64_t count)
{
	sockaddr_in addr{};
	const int ls = ListenOnLoopback(addr);
	const std::size_t want = payload.size() * (std::size_t)count;
	std::thread reader([ls, want] {
		const int c = ::accept(ls, nullptr, nullptr);
		std::vector<char> buf(1 << 16);
		std::size_t got = 0;
		while (got < want)
		{
			const ssize_t n = ::recv(c, buf.data(), buf.size(), 0);
			if (n <= 0)
				break;
			got += (std::size_t)n;
		}
		::close(c);
	});
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	::connect(fd, (sockaddr*)&addr, sizeof(addr));
	// 64 messages per send, as a sender that batches its writes does
	std::string block;
	for (int i = 0; i < 64; ++i)
		block += payload;
	const auto start = std::chrono::steady_clock::now();
	for (int64_t sent = 0; sent < count;)
	{
		const int64_t n = std::min<int64_t>(64, count - sent);
		const std::size_t bytes = payload.size() * (std::size_t)n;
		for (std::size_t off = 0; off < bytes;)
		{
			const ssize_t w = ::send(fd, block.data() + off, bytes - off, MSG_NOSIGNAL);
			if (w <= 0)
				break;
			off += (std::size_t)w;
		}
		sent += n;
	}
	reader.join();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	::close(fd);
	::close(ls);
	return seconds;
}

/** Streams batch messages per iteration between the two runtimes and prints
 * the rate against the raw stream of the same payloads (vs_raw, goal 1.0
 * for small messages in messages per second, 0.5 for 64 KB bodies). */
void StreamBetweenRuntimes(benchmark::State& state, const std::string& text, int batch)
{
	Pair& p = GetPair();
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state)
		if (!p.Exchange(text, batch))
			state.SkipWithError("messages lost");
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const int64_t messages = state.iterations() * batch;
	state.SetItemsProcessed(messages);
	state.SetBytesProcessed(messages * (int64_t)text.size());
	state.counters["vs_raw"] = RawStreamSeconds(text, messages) / seconds;
}

void BM_QELSmallMessages(benchmark::State& state) { StreamBetweenRuntimes(state, "msg={x=1,name=\"small\"}", 10000); }
BENCHMARK(BM_QELSmallMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QEL64KBodies(benchmark::State& state) { StreamBetweenRuntimes(state, "msg={s=\"" + std::string(65536, 'q') + "\"}", 100); }
BENCHMARK(BM_QEL64KBodies)->Unit(benchmark::kMillisecond)->UseRealTime();

/** The peer: seconds count request/response round trips of payload take over
 * a raw loopback socket pair with TCP_NODELAY. */
double RawPingPongSeconds(const std::string& payload, int count)
{
	sockaddr_in addr{};
	const int ls = ListenOnLoopback(addr);
	std::thread echo([ls, size = payload.size()] {
		const int c = ::accept(ls, nullptr, nullptr);
		int on = 1;
		::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
		std::vector<char> buf(size);
		for (;;)
		{
			std::size_t got = 0;
			while (got < size)
			{
				const ssize_t n = ::recv(c, buf.data() + got, size - got, 0);
				if (n <= 0)
				{
					::close(c);
					return;
				}
				got += (std::size_t)n;
			}
			if (::send(c, buf.data(), size, MSG_NOSIGNAL) <= 0)
				break;
		}
		::close(c);
	});
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	int on = 1;
	::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
	::connect(fd, (sockaddr*)&addr, sizeof(addr));
	std::vector<char> in(payload.size());
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < count; ++i)
	{
		::send(fd, payload.data(), payload.size(), MSG_NOSIGNAL);
		std::size_t got = 0;
		while (got < payload.size())
		{
			const ssize_t n = ::recv(fd, in.data() + got, in.size() - got, 0);
			if (n <= 0)
				break;
			got += (std::size_t)n;
		}
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	::shutdown(fd, SHUT_RDWR);
	::close(fd);
	echo.join();
	::close(ls);
	return seconds;
}

/** Small request/response round trips between two threaded states over
 * loopback TCP, against raw socket ping-pong (vs_raw, goal at least 1/1.5). */
void BM_QELRequestResponse(benchmark::State& state)
{
	Pair& p = GetPair();
	const int count = 200;
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state)
		if (!p.RoundTrips(count))
			state.SkipWithError("round trips lost");
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const int64_t trips = state.iterations() * count;
	state.SetItemsProcessed(trips);
	// the raw peer carries a message of the same size as one request on the wire
	state.counters["vs_raw"] = RawPingPongSeconds(std::string(96, 'p'), (int)trips) / seconds;
}
BENCHMARK(BM_QELRequestResponse)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain TCP echo over loopback: send count messages, read them all back.
void BM_RawSocketEcho(benchmark::State& state)
{
	const std::size_t size = (std::size_t)state.range(0);
	const int count = size > 1024 ? 100 : 1000;
	sockaddr_in addr{};
	const int ls = ListenOnLoopback(addr);
	std::thread echo([ls] {
		int c = ::accept(ls, nullptr, nullptr);
		int on = 1;
		::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
		char buf[65536];
		for (;;)
		{
			const ssize_t n = ::recv(c, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			ssize_t off = 0;
			while (off < n)
			{
				const ssize_t w = ::send(c, buf + off, (std::size_t)(n - off), MSG_NOSIGNAL);
				if (w <= 0)
					break;
				off += w;
			}
		}
		::close(c);
	});
	int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	int one = 1;
	::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
	::connect(fd, (sockaddr*)&addr, sizeof(addr));
	const std::string msg(size, 'r');
	std::vector<char> in(65536);
	for (auto _ : state)
	{
		std::thread writer([&] {
			for (int i = 0; i < count; ++i)
				::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
		});
		std::size_t want = size * (std::size_t)count, got = 0;
		while (got < want)
		{
			const ssize_t n = ::recv(fd, in.data(), in.size(), 0);
			if (n <= 0)
				break;
			got += (std::size_t)n;
		}
		writer.join();
	}
	::shutdown(fd, SHUT_RDWR);
	::close(fd);
	echo.join();
	::close(ls);
	state.SetItemsProcessed(state.iterations() * count);
	state.SetBytesProcessed(state.iterations() * count * (int64_t)size);
}
BENCHMARK(BM_RawSocketEcho)->Arg(22)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();
// One WebSocket payload of N MB arriving in 8 KB reads: time per MB stays
// flat as N grows when assembly is linear.
void BM_WebSocketAssembly(benchmark::State& state)
{
	using namespace QEL::WebSocket;
	const std::size_t n = (std::size_t)state.range(0) << 20;
	// a client's frame: masked (with a key of zeros)
	std::string wire = {(char)0x82, (char)0xFF};
	for (int i = 7; i >= 0; --i)
		wire.push_back((char)(n >> (8 * i)));
	wire.append(4, '\0');
	wire.append(n, 'w');
	for (auto _ : state)
	{
		WebSocketReader reader;
		reader.setMaxPayloadLength((int64_t)n);
		for (std::size_t off = 0; off < wire.size(); off += 8192)
		{
			ByteBuffer buf = WebSocketReader::load(wire.data() + off, (int)std::min<std::size_t>(8192, wire.size() - off));
			reader.parseFrame(buf);
		}
		if (reader.getStatus() != WebSocketReader::Status_Complete)
		{
			state.SkipWithError("the frame was not read whole");
			break;
		}
		benchmark::DoNotOptimize(reader.getFrame().getPayload().size());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}
BENCHMARK(BM_WebSocketAssembly)->Arg(1)->Arg(4)->Arg(24)->Unit(benchmark::kMillisecond);

// The records of n remote hosts, each held as an accepted connection holds its
// host's, then let go and swept: what one host costs stays the same however
// many the table holds (the time per item does not grow with n).
void BM_PeerHostsOfManyAddresses(benchmark::State& state)
{
	const int n = (int)state.range(0);
	std::vector<QEL::QELPeerHost*> held;
	held.reserve((std::size_t)n);
	for (auto _ : state)
	{
		for (int i = 0; i < n; ++i)
			held.push_back(QEL::QELPeerHost::Get("10.9." + std::to_string(i >> 8) + "." + std::to_string(i & 255)));
		for (QEL::QELPeerHost* host : held)
			host->Release();
		held.clear();
		QEL::QELPeerHost::Sweep();
	}
	state.SetItemsProcessed((int64_t)state.iterations() * n);
}
BENCHMARK(BM_PeerHostsOfManyAddresses)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

} // namespace
