// Costs on the per-frame and per-input paths of the application base.
#include "app/CommandLineParams.h"
#include "app/Event.h"
#include "app/EventBinding.h"
#include "app/EventHandler.h"
#include "app/EventsCenter.h"
#include "app/FrameRateController.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace KelmEngine;

namespace
{
// Times five paths of the application base: event-mapping tests, firing a key event, posting and
// firing queued events, parsing a command line and stepping the frame-rate controller. The two
// event benchmarks install a runner that executes nothing, so they measure dispatch without the
// cost of a script. That runner lives on the benchmark's stack while the pointer to it is set
// through a static call, so each of the two resets the pointer before it returns.
class NullRunner : public IEventScriptRunner
{
public:
    int QELActivate(const char*, const char* code, int length) override
    {
        benchmark::DoNotOptimize(code);
        return length;
    }
    int QELDoString(const char* code, int length) override
    {
        benchmark::DoNotOptimize(code);
        return length;
    }
};

void BM_IsMapTo(benchmark::State& state)
{
    const CEventBinding& b = *CEventBinding::GetDefaultBinding();
    int from = EM_MOUSE_LEFTDOWN;
    for (auto _ : state)
    {
        // The bitwise | makes all three lookups run; with || the first true result would end the
        // expression.
        bool r = b.IsMapTo(from, EM_MOUSE_DOWN) | b.IsMapTo(from, EM_MOUSE_LEFT) | b.IsMapTo(from, EM_MOUSE);
        benchmark::DoNotOptimize(r);
        // Alternates between two events, so the lookups do not see one constant input.
        from = from == EM_MOUSE_LEFTDOWN ? EM_MOUSE_RIGHTUP : EM_MOUSE_LEFTDOWN;
    }
}
BENCHMARK(BM_IsMapTo);

void BM_FireKeyEvent(benchmark::State& state)
{
    NullRunner runner;
    CEventsCenter::SetScriptRunner(&runner);
    CEventsCenter center;
    for (int i = 0; i < state.range(0); ++i)
        center.RegisterEvent("_k" + std::to_string(i), "script/key.lua");
    // Built once before the loop, so only the firing is timed.
    KeyEvent e(0x80, EM_KEY_A, IEvent::EVENT_KEY);
    for (auto _ : state)
        benchmark::DoNotOptimize(center.FireEvent(e));
    CEventsCenter::SetScriptRunner(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FireKeyEvent)->Arg(1)->Arg(16);

void BM_PostAndFireAll(benchmark::State& state)
{
    NullRunner runner;
    CEventsCenter::SetScriptRunner(&runner);
    CEventsCenter center;
    center.RegisterEvent("_nnet", "script/net.lua");
    const Event e(4, "msg={code=9,nid=\"peer\",};");
    for (auto _ : state)
    {
        // Posting and firing are both timed, and the item count below uses the same 100.
        for (int i = 0; i < 100; ++i)
            center.PostEvent(e, true);
        center.FireAllUnhandledEvents();
    }
    CEventsCenter::SetScriptRunner(nullptr);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_PostAndFireAll);

void BM_CommandLineParse(benchmark::State& state)
{
    // Mixes quoted and bare values, three separators (space, comma, semicolon) and semicolons
    // inside quotes; the parameter looked up comes last.
    const char* line = R"(bootstrapper="script/apps/main.lua" writablepath="/tmp/w" loadpackage="a/;b/",servermode=true;dev=.)";
    for (auto _ : state)
    {
        CCommandLineParams params(line);
        benchmark::DoNotOptimize(params.GetAppCommandLineByParam("dev", nullptr));
    }
}
BENCHMARK(BM_CommandLineParse);

void BM_FrameMove(benchmark::State& state)
{
    CFrameRateController c((int)state.range(0));
    double t = 0;
    for (auto _ : state)
    {
        t += 0.004;
        benchmark::DoNotOptimize(c.FrameMove(t));
    }
}
BENCHMARK(BM_FrameMove)->Arg(0)->Arg(3)->Arg(6);
} // namespace
