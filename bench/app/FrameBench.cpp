// One empty frame of a server-mode application: FrameMove with the script
// frame (game-loop clock, events, the runtime's main-thread states) and the
// end-of-frame release pool. The counter "fps" is frames per second.
#include "app/KelmEngineAppOSX.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace KelmEngine;

static void BM_EmptyServerFrame(benchmark::State& state)
{
    // The benchmark runs this function several times, each with its own application.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kelm_frame_bench_XXXXXX").string();
    const std::string dir = ::mkdtemp(tmpl.data());
    CKelmEngineAppOSX* app = CreateKelmEngineApp();
    // No game-loop file: the frame does all its work but activates no script.
    const std::string cmd = "servermode=\"true\" writablepath=\"" + dir + "/\" bootstrapper=\"none.lua\"";
    if (!app->InitApp(nullptr, cmd.c_str()))
    {
        state.SkipWithError("InitApp failed");
        delete app;
        return;
    }
    double time = 1000.0;
    for (auto _ : state)
    {
        time += 1.0 / 60.0;
        benchmark::DoNotOptimize(app->FrameMove(time));
    }
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    delete app;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_EmptyServerFrame);
