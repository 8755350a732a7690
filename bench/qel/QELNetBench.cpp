// Loopback TCP throughput between two in-process runtimes (small messages and
// 64 KB bodies), next to a raw socket echo of the same sizes.
#include "qel/net/QELDispatcher.h"
#include "qel/net/QELNetServer.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/net/WebSocket.h"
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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
int L_bench_this(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (state)
		state->BindFileActivateFunc(L, 1, "");
	return 0;
}

struct Pair
{
	Pair()
	{
		static std::once_flag once;
		std::call_once(once, [] {
			KelmEngine::CLogger::GetSingleton().SetLogFile("/tmp/kelm_qel_net_bench.log");
			KelmScripting::CQELScriptingState::AddQELLibRegistration("bench", [](KelmScripting::CQELScriptingState& s) {
				lua_register(s.GetLuaState(), "bench_this", L_bench_this);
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
		address = "b:" + file;
	}
	~Pair()
	{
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
	// Sends count messages and waits until all arrived (10 s at most).
	bool Exchange(const std::string& text, int count)
	{
		const double start = Count();
		auto state = a->GetMainRuntimeState();
		int sent = 0;
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < end)
		{
			while (sent < count && a->QEL_Activate(state, address.c_str(), text.c_str(), (int)text.size()) == 0)
				++sent;
			b->Run();
			if (Count() - start >= count)
				return true;
		}
		return false;
	}
	std::string dir, file, address;
	std::unique_ptr<QEL::CQELRuntime> a, b;
	std::unique_ptr<QEL::CQELNetworkLayer> la, lb;
	int port = 0;
};

Pair& GetPair()
{
	static Pair s_pair;
	return s_pair;
}

void BM_QELSmallMessages(benchmark::State& state)
{
	Pair& p = GetPair();
	const std::string text = "msg={x=1,name=\"small\"}";
	const int batch = 1000;
	for (auto _ : state)
		if (!p.Exchange(text, batch))
			state.SkipWithError("messages lost");
	state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QELSmallMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QEL64KBodies(benchmark::State& state)
{
	Pair& p = GetPair();
	const std::string text = "msg={s=\"" + std::string(65536, 'q') + "\"}";
	const int batch = 100;
	for (auto _ : state)
		if (!p.Exchange(text, batch))
			state.SkipWithError("messages lost");
	state.SetBytesProcessed(state.iterations() * batch * (int64_t)text.size());
	state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QEL64KBodies)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain TCP echo over loopback: send count messages, read them all back.
void BM_RawSocketEcho(benchmark::State& state)
{
	const std::size_t size = (std::size_t)state.range(0);
	const int count = size > 1024 ? 100 : 1000;
	int ls = ::socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in addr{};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	::bind(ls, (sockaddr*)&addr, sizeof(addr));
	socklen_t len = sizeof(addr);
	::getsockname(ls, (sockaddr*)&addr, &len);
	::listen(ls, 1);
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
	std::string wire = {(char)0x82, (char)0x7F};
	for (int i = 7; i >= 0; --i)
		wire.push_back((char)(n >> (8 * i)));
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
		benchmark::DoNotOptimize(reader.getFrame().getPayload().size());
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)n);
}
BENCHMARK(BM_WebSocketAssembly)->Arg(1)->Arg(4)->Arg(24)->Unit(benchmark::kMillisecond);

} // namespace
