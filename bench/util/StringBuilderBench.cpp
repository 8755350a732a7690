// The pooled string builder against std::string for the message-text pattern:
// build a short text of pieces, use it, drop it.
#include "util/StringBuilder.h"

#include <benchmark/benchmark.h>

#include <string>

using KelmEngine::StringBuilder;

static void BM_StringBuilder_MessageText(benchmark::State& state)
{
    const int pieces = (int)state.range(0);
    for (auto _ : state)
    {
        // Constructed inside the loop, so obtaining and giving back the buffer is part of each
        // timed text.
        StringBuilder sb;
        sb.append("msg={");
        for (int i = 0; i < pieces; ++i)
        {
            // The literal is exactly 12 characters long; passing the length spares a scan for the
            // terminator.
            sb.append("key=\"value\",", 12);
            sb.append(i);
            sb.append(',');
        }
        sb.append('}');
        benchmark::DoNotOptimize(sb.c_str());
    }
    // Counted in pieces rather than texts, so rates for 4, 64 and 1024 pieces can be compared.
    state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_StringBuilder_MessageText)->Arg(4)->Arg(64)->Arg(1024);

static void BM_StdString_MessageText(benchmark::State& state)
{
    const int pieces = (int)state.range(0);
    for (auto _ : state)
    {
        std::string s;
        s.append("msg={");
        for (int i = 0; i < pieces; ++i)
        {
            s.append("key=\"value\",", 12);
            // std::string has no append for a number as text, so this side pays for a temporary
            // string per piece.
            s.append(std::to_string(i));
            s.push_back(',');
        }
        s.push_back('}');
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(BM_StdString_MessageText)->Arg(4)->Arg(64)->Arg(1024);

static void BM_StringBuilder_ReuseAfterClear(benchmark::State& state)
{
    // Lives outside the loop, so only clearing and refilling are timed: 64 appends of 16 bytes,
    // 1024 bytes an iteration.
    StringBuilder sb;
    for (auto _ : state)
    {
        sb.clear();
        for (int i = 0; i < 64; ++i)
            sb.append("0123456789abcdef", 16);
        benchmark::DoNotOptimize(sb.c_str());
    }
    state.SetBytesProcessed(state.iterations() * 64 * 16);
}
BENCHMARK(BM_StringBuilder_ReuseAfterClear);

static void BM_StringBuilder_AllocateRelease(benchmark::State& state)
{
    const auto size = (uint64_t)state.range(0);
    for (auto _ : state)
    {
        // Nothing is appended, which leaves construction at the given size and destruction as the
        // work measured.
        StringBuilder sb(size);
        benchmark::DoNotOptimize(sb.str());
    }
}
BENCHMARK(BM_StringBuilder_AllocateRelease)->Arg(32)->Arg(2048)->Arg(8192);
