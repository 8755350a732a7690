// Number formatting of message text against std::to_chars and snprintf.
#include "util/StringHelper.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <vector>

using KelmEngine::StringHelper;

namespace
{
    // The same 1024 values on every call, with alternating sign: 0.123456, then -(0.854456 * 2) =
    // -1.708912. The factor climbs to 1000 and restarts, so magnitudes spread from below 1 to
    // about 730,000.
    std::vector<double> Doubles()
    {
        std::vector<double> v;
        double x = 0.123456;
        for (int i = 0; i < 1024; ++i)
        {
            v.push_back((i % 2 ? -x : x) * (1 + i % 1000));
            x += 0.731;
        }
        return v;
    }
    // A repeatable sequence with alternating sign: 7, -234, 7271 and so on. The modulus caps
    // values at 11 digits, and x * 31 stays far below the 64-bit limit.
    std::vector<int64_t> Ints()
    {
        std::vector<int64_t> v;
        int64_t x = 7;
        for (int i = 0; i < 1024; ++i)
        {
            v.push_back(i % 2 ? -x : x);
            x = (x * 31 + 17) % 100000000000LL;
        }
        return v;
    }
}

static void BM_fast_dtoa(benchmark::State& state)
{
    auto values = Doubles();
    // Ample for this data: sign, six digits, point and five decimals take 13 characters.
    char buf[40];
    for (auto _ : state)
        for (double d : values)
            benchmark::DoNotOptimize(StringHelper::fast_dtoa(d, buf, sizeof(buf), 5, 10));
    // One item is one formatted number, so the reported rates compare directly between the
    // formatters.
    state.SetItemsProcessed(state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_fast_dtoa);

static void BM_to_chars_fixed5(benchmark::State& state)
{
    auto values = Doubles();
    char buf[40];
    for (auto _ : state)
        for (double d : values)
            benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::fixed, 5).ptr);
    state.SetItemsProcessed(state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_to_chars_fixed5);

static void BM_snprintf_f5(benchmark::State& state)
{
    auto values = Doubles();
    char buf[40];
    for (auto _ : state)
        for (double d : values)
            benchmark::DoNotOptimize(snprintf(buf, sizeof(buf), "%.5f", d));
    state.SetItemsProcessed(state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_snprintf_f5);

static void BM_fast_itoa(benchmark::State& state)
{
    auto values = Ints();
    char buf[32];
    for (auto _ : state)
        for (int64_t v : values)
            benchmark::DoNotOptimize(StringHelper::fast_itoa(v, buf, sizeof(buf), 10));
    state.SetItemsProcessed(state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_fast_itoa);

static void BM_to_chars_int(benchmark::State& state)
{
    auto values = Ints();
    char buf[32];
    for (auto _ : state)
        for (int64_t v : values)
            benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof(buf), v).ptr);
    state.SetItemsProcessed(state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_to_chars_int);

static void BM_snprintf_int(benchmark::State& state)
{
    auto values = Ints();
    char buf[32];
    for (auto _ : state)
        for (int64_t v : values)
            benchmark::DoNotOptimize(snprintf(buf, sizeof(buf), "%lld", (long long)v));
    state.SetItemsProcessed(state.iterations() * (int64_t)values.size());
}
BENCHMARK(BM_snprintf_int);
