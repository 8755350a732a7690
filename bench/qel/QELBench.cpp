// Throughput of the runtime's message path and of the table text writer and
// readers.
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELLex.h"
#include "qel/runtime/QELMessageQueue.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace QEL;

namespace
{
const char* const kSmallMessage = "msg={x=1,y=2.5,name=\"abc\",ok=true}";

int L_this(lua_State* L)
{
	auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
	if (state)
		state->BindFileActivateFunc(L, 1, "");
	return 0;
}

void RegisterApi()
{
	static std::once_flag once;
	std::call_once(once, [] {
		KelmScripting::CQELScriptingState::AddQELLibRegistration("bench", [](KelmScripting::CQELScriptingState& s) {
			lua_register(s.GetLuaState(), "QEL_this", L_this);
		});
	});
}

std::string WriteScript()
{
	static const std::string path = "/tmp/kelm_qel_bench_" + std::to_string(::getpid()) + ".lua";
	std::ofstream(path) << "count = 0 QEL_this(function() count = count + msg.x end)";
	return path;
}

void BM_LocalActivation_MainToMain(benchmark::State& st)
{
	RegisterApi();
	const std::string file = WriteScript();
	CQELRuntime runtime;
	CQELRuntimeState_ptr main = runtime.GetMainRuntimeState();
	main->SetMsgQueueSize(5000);
	const int batch = 1000;
	for (auto _ : st)
	{
		for (int i = 0; i < batch; ++i)
			runtime.QEL_Activate(main, file.c_str(), kSmallMessage, 0);
		main->Process();
	}
	st.SetItemsProcessed(st.iterations() * batch);
	std::filesystem::remove(file);
}
BENCHMARK(BM_LocalActivation_MainToMain)->Unit(benchmark::kMillisecond);

void BM_Activation_MainToThreadedState(benchmark::State& st)
{
	RegisterApi();
	const std::string file = WriteScript();
	CQELRuntime runtime;
	CQELRuntimeState_ptr main = runtime.GetMainRuntimeState();
	CQELRuntimeState_ptr worker = runtime.CreateRuntimeState("worker", 0);
	worker->SetMsgQueueSize(5000);
	worker->Run_Async();
	const std::string address = "(worker)" + file;
	const int batch = 1000;
	int64_t sent = 0;
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : st)
	{
		for (int i = 0; i < batch; ++i)
		{
			while (runtime.QEL_Activate(main, address.c_str(), kSmallMessage, 0) == QEL_QueueIsFull)
				std::this_thread::yield();
			++sent;
		}
	}
	// wait until the worker has handled everything that was sent
	while (worker->GetProcessedMsgCount() < sent)
		std::this_thread::yield();
	const double activationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	st.SetItemsProcessed(sent);
	// the peer in the same run: writing the same table to text and reading it back
	lua_State* L = luaL_newstate();
	luaL_dostring(L, kSmallMessage);
	lua_getglobal(L, "msg");
	const int table = lua_gettop(L);
	std::string text;
	const int64_t rounds = std::max<int64_t>(sent, 10000);
	const auto peerStart = std::chrono::steady_clock::now();
	for (int64_t i = 0; i < rounds; ++i)
	{
		text.clear();
		QELHelper::SerializeToSCode("msg", L, table, text, 0);
		QELHelper::MsgStringToLuaObjectExact(text.c_str(), (int)text.size(), L);
	}
	const double peerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
	lua_close(L);
	// activation cost per message over write+read cost per message (goal: at most 1.5)
	st.counters["vs_write_read"] = (activationSeconds / (double)sent) / (peerSeconds / (double)rounds);
	std::filesystem::remove(file);
}
BENCHMARK(BM_Activation_MainToThreadedState)->Unit(benchmark::kMillisecond)->UseRealTime();

/** The queue alone between two threads: one pushes messages (retrying while
 * the queue is full), the other takes them as a state's thread does. What a
 * hand-off costs apart from reading and running the message. */
void BM_MessageQueue_HandOff(benchmark::State& st)
{
	CQELMessageQueue queue(5000);
	const int batch = 10000;
	std::atomic<int64_t> sent{0};
	std::atomic<bool> done{false};
	std::thread reader([&] {
		int64_t taken = 0;
		for (;;)
		{
			QELMessage_ptr msg;
			queue.wait_and_pop(msg);
			if (msg->m_type == QELMessageType_Exit)
				break;
			benchmark::DoNotOptimize(msg->GetCodeLength());
			++taken;
		}
		benchmark::DoNotOptimize(taken);
		done.store(true);
	});
	for (auto _ : st)
	{
		for (int i = 0; i < batch; ++i)
		{
			for (;;)
			{
				// as a state's sender does: no message is made for a full queue
				if (queue.seems_full())
				{
					std::this_thread::yield();
					continue;
				}
				QELMessage_ptr msg = QELMessage::Create();
				msg->SetCode(kSmallMessage, std::strlen(kSmallMessage));
				if (queue.try_push(msg) != CQELMessageQueue::Push_Full)
					break;
				std::this_thread::yield();
			}
		}
		sent += batch;
	}
	// a refused push empties the message: each try sends a new one
	for (;;)
	{
		QELMessage_ptr exit = QELMessage::Create();
		exit->m_type = QELMessageType_Exit;
		if (queue.try_push(exit) != CQELMessageQueue::Push_Full)
			break;
		std::this_thread::yield();
	}
	reader.join();
	st.SetItemsProcessed(sent.load());
}
BENCHMARK(BM_MessageQueue_HandOff)->Unit(benchmark::kMillisecond)->UseRealTime();

/** A table of about 10 KB of typical message content. */
void PushSampleTable(lua_State* L)
{
	luaL_dostring(L,
		"local t = {} for i = 1, 100 do t[i] = {id = i, name = 'item' .. i, x = i * 0.25, y = -i / 3, "
		"flag = (i % 2 == 0), tags = {'a', 'b\\n', 'c\"'}} end return {items = t, title = 'sample', count = 100}");
}

void BM_TableTextWrite(benchmark::State& st)
{
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	PushSampleTable(L);
	std::string out;
	for (auto _ : st)
	{
		QELHelper::SerializeToSCode("msg", L, -1, out, 0);
		benchmark::DoNotOptimize(out.data());
	}
	st.SetBytesProcessed(st.iterations() * (int64_t)out.size());
	lua_close(L);
}
BENCHMARK(BM_TableTextWrite);

std::string SampleText()
{
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	PushSampleTable(L);
	std::string out;
	QELHelper::SerializeToSCode("msg", L, -1, out, 0);
	lua_close(L);
	return out;
}

void BM_TableTextParseToLua(benchmark::State& st)
{
	const std::string text = SampleText();
	lua_State* L = luaL_newstate();
	for (auto _ : st)
	{
		QELHelper::MsgStringToLuaObject(text.c_str(), (int)text.size(), L);
		lua_settop(L, 0);
	}
	st.SetBytesProcessed(st.iterations() * (int64_t)text.size());
	lua_close(L);
}
BENCHMARK(BM_TableTextParseToLua);

void BM_TableTextParseToNative(benchmark::State& st)
{
	const std::string text = SampleText();
	for (auto _ : st)
	{
		QELObjectProxy t = QELHelper::MsgStringToQELTable(text.c_str(), (int)text.size());
		benchmark::DoNotOptimize(t.get());
	}
	st.SetBytesProcessed(st.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_TableTextParseToNative);

void BM_TableTextPureDataCheck(benchmark::State& st)
{
	const std::string text = SampleText();
	for (auto _ : st)
		benchmark::DoNotOptimize(QELParser::IsMsgData(text.c_str(), (int)text.size()));
	st.SetBytesProcessed(st.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_TableTextPureDataCheck);
} // namespace

namespace
{
// One frame's timer step with many timers of which none is due: the cost the
// runtime pays every frame for idle timers.
void BM_TickTimers_Idle(benchmark::State& st)
{
	CQELRuntime runtime;
	CQELRuntimeState_ptr main = runtime.GetMainRuntimeState();
	const int timers = (int)st.range(0);
	for (int id = 1; id <= timers; ++id)
		runtime.QEL_SetTimer(main, id, 1000.f, "never.lua");
	uint32_t now = 1;
	for (auto _ : st)
		benchmark::DoNotOptimize(main->TickTimers(++now));
	st.SetItemsProcessed(st.iterations() * timers);
}
BENCHMARK(BM_TickTimers_Idle)->Arg(10)->Arg(1000);

// A preemptive file: messages that each finish within one slice, one tick
// per batch (file queue, coroutine, count hook).
void BM_PreemptiveShortMessages(benchmark::State& st)
{
	RegisterApi();
	static const std::string path = "/tmp/kelm_qel_bench_pre_" + std::to_string(::getpid()) + ".lua";
	std::ofstream(path) << "count = 0 QEL_this(function() count = count + msg.x end)";
	CQELRuntime runtime;
	CQELRuntimeState_ptr main = runtime.GetMainRuntimeState();
	main->SetMsgQueueSize(5000);
	main->LoadAnyFile(path);
	CNeuronFileState* file = main->GetNeuronFileState(path, true);
	file->SetPreemptiveInstructionCount(100000);
	file->SetMaxQueueSize(5000);
	const int batch = 1000;
	for (auto _ : st)
	{
		for (int i = 0; i < batch; ++i)
			main->ActivateLocal(path.c_str(), kSmallMessage, 0, 0);
		main->Process();      // into the file's queue
		main->FrameMoveTick(); // all of them run
	}
	st.SetItemsProcessed(st.iterations() * batch);
	std::filesystem::remove(path);
}
BENCHMARK(BM_PreemptiveShortMessages)->Unit(benchmark::kMillisecond);
} // namespace
