// Translation speed on a generated 2,000-line module, against lexing and
// parsing the same text alone (the visitor's share of the work), with
// CPython's ast.parse of the same file as a reference point.
#include "python2lua/PythonToLua.h"

#include "Python3Lexer.h"
#include "Python3Parser.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace
{
// Measures how fast Python source is translated to Lua and puts that rate beside two yardsticks.
// One generated text feeds all the benchmarks, so their lines per second can be compared directly.
// The translation and the lex-and-parse pass are first timed separately, then back to back in one
// loop that yields a ratio. The CPython reference writes the text to a temporary file and takes
// its time from what the interpreter prints. Keep this a multiple of 20: the generator rounds down
// to whole units, while the item counts use the full value.
constexpr int kLines = 2000;

/// A module of functions, a class, loops, comprehensions and expressions;
/// every unit is 20 lines.
const std::string& Module()
{
    // Built on the first call and shared by reference afterwards, so later iterations don't pay
    // for generating it.
    static const std::string text = [] {
        std::string s;
        for (int unit = 0; unit < kLines / 20; ++unit)
        {
            const std::string n = std::to_string(unit);
            s += "def compute_" + n + "(a, b=2, *rest):\n";
            s += "    \"\"\"Sums and scales the values.\"\"\"\n";
            s += "    total = 0\n";
            s += "    for i in range(a):\n";
            s += "        if i % 3 == 0 and i not in rest:\n";
            s += "            total += i * b - -1\n";
            s += "        elif i > 10:\n";
            s += "            continue\n";
            s += "        else:\n";
            s += "            total = total // 2 + (i ** 2 if i < 5 else 0)\n";
            s += "    return [x * 2 for x in range(total) if x & 1]\n";
            s += "class Shape_" + n + "(Base):\n";
            s += "    sides = 0x1F\n";
            s += "    def area(self, scale=1.5):\n";
            s += "        values = {'w': self.w, 'h': self.h, 'tag': None}\n";
            s += "        while values['w'] > 0:\n";
            s += "            values['w'] -= 1\n";
            s += "        return self.w * self.h * scale\n";
            s += "result_" + n + " = compute_" + n + "(10, b=3)\n";
            s += "print(result_" + n + "[1:], len(result_" + n + "), Shape_" + n + ".sides)\n";
        }
        return s;
    }();
    return text;
}

void LexAndParse(const std::string& text)
{
    // Each stage keeps a pointer to the one before it, so the declaration order also ensures that
    // they are destroyed in reverse.
    antlr4::ANTLRInputStream input(text);
    python2lua::Python3Lexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    // Pulls every token up to end of file, so lexing is complete before the parser starts.
    tokens.fill();
    python2lua::Python3Parser parser(&tokens);
    // The parser owns the tree it returns, so freeing the tree on return is part of the measured
    // cost.
    benchmark::DoNotOptimize(parser.file_input());
}

void BM_PythonToLua_Translate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KelmEngine::KelmPythonToLua(Module()));
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel("items = lines");
}
BENCHMARK(BM_PythonToLua_Translate)->Unit(benchmark::kMillisecond);

void BM_PythonToLua_LexAndParseOnly(benchmark::State& state)
{
    for (auto _ : state)
        LexAndParse(Module());
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel("items = lines");
}
BENCHMARK(BM_PythonToLua_LexAndParseOnly)->Unit(benchmark::kMillisecond);

double ThreadCpuSeconds()
{
    // Counts only CPU time of the calling thread; waiting and work on other threads don't show.
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

/// Speed of the whole translation relative to lexing and parsing alone, in
/// thread CPU time (1.0: the visitor costs nothing; the goal is at least 0.7).
void BM_PythonToLua_RatioToLexAndParse(benchmark::State& state)
{
    // Summed over all iterations, so the result is a ratio of totals, not an average of ratios.
    double parseSeconds = 0, translateSeconds = 0;
    for (auto _ : state)
    {
        const double t0 = ThreadCpuSeconds();
        LexAndParse(Module());
        const double t1 = ThreadCpuSeconds();
        benchmark::DoNotOptimize(KelmEngine::KelmPythonToLua(Module()));
        const double t2 = ThreadCpuSeconds();
        parseSeconds += t1 - t0;
        translateSeconds += t2 - t1;
    }
    // With 0.7 s of parsing and 1.0 s of translating, the ratio is 0.7. A zero translation time
    // reports 0 instead of dividing by it.
    state.counters["ratio"] = translateSeconds > 0 ? parseSeconds / translateSeconds : 0;
}
BENCHMARK(BM_PythonToLua_RatioToLexAndParse)->Unit(benchmark::kMillisecond)->Iterations(10);

/// CPython parsing the same file, timed inside python3 (process start-up not
/// counted): a reference, not a goal.
void BM_CPython_AstParse(benchmark::State& state)
{
    // Must be a writable array: mkstemp replaces the X characters in place, and the result is the
    // name used below.
    char path[] = "/tmp/py2lua_bench_XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
    {
        state.SkipWithError("cannot create a temporary file");
        return;
    }
    ::close(fd);
    // The temporary stream closes at the end of this statement, so the text is flushed before
    // python3 opens the file.
    std::ofstream(path, std::ios::binary) << Module();
    // The script reads the source before it starts its clock, so file access isn't counted either.
    const std::string command = std::string("/usr/bin/python3 -c \"import ast,sys,time;s=open(sys.argv[1]).read();"
                                            "t=time.perf_counter();ast.parse(s);print(time.perf_counter()-t)\" ") +
                                path;
    for (auto _ : state)
    {
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = 0;
        // popen can succeed even when python3 can't be run, because it starts a shell; the missing
        // number is what reveals the failure.
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1)
        {
            if (pipe)
                ::pclose(pipe);
            // Leaves the loop instead of returning, so the temporary file is still removed.
            state.SkipWithError("python3 did not report a time");
            break;
        }
        ::pclose(pipe);
        state.SetIterationTime(seconds);
    }
    ::unlink(path);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.SetLabel("items = lines");
}
// Manual time makes the benchmark use the seconds python3 printed; the fixed count limits how many
// interpreters are started.
BENCHMARK(BM_CPython_AstParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
