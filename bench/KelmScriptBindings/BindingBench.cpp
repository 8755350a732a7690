// A bound method on a handle taking two numbers, through the binding layer
// and through hand-written lua_CFunctions: one with the usual luaL_check*
// calls, one with the binding's strict typing. "WithProperties" is the bound
// class whose __index also looks for properties (a C function, not a table).
// "MainThread" are the same entries declared main thread only: each call
// first compares the calling thread with the main thread.

#include "KelmScriptBindings/luabind/luabind.hpp"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <thread>

namespace {

struct Point {
    double base = 1;
    double Add(double a, double b) const { return base + a + b; }
    double GetBase() const { return base; }
};

// A second class (a class has one registration per state) with a property.
struct PropertyPoint : Point {
};

// The class again, declared main thread only.
struct MainThreadPoint : Point {
};

int HandAdd(lua_State* L)
{
    auto* p = static_cast<Point*>(luaL_checkudata(L, 1, "HandPoint"));
    const double a = luaL_checknumber(L, 2);
    const double b = luaL_checknumber(L, 3);
    lua_pushnumber(L, p->Add(a, b));
    return 1;
}

// The same with the binding's strict typing: only numbers, no numeric strings.
int HandAddStrict(lua_State* L)
{
    auto* p = static_cast<Point*>(luaL_checkudata(L, 1, "HandPoint"));
    if (lua_type(L, 2) != LUA_TNUMBER || lua_type(L, 3) != LUA_TNUMBER)
        return luaL_error(L, "number expected");
    lua_pushnumber(L, p->Add(lua_tonumber(L, 2), lua_tonumber(L, 3)));
    return 1;
}

int HandNew(lua_State* L)
{
    new (lua_newuserdata(L, sizeof(Point))) Point();
    luaL_getmetatable(L, "HandPoint");
    lua_setmetatable(L, -2);
    return 1;
}

int HandFree(lua_State* L)
{
    const double a = luaL_checknumber(L, 1);
    const double b = luaL_checknumber(L, 2);
    lua_pushnumber(L, a + b);
    return 1;
}

int HandFreeStrict(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER)
        return luaL_error(L, "number expected");
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

double FreeAdd(double a, double b) { return a + b; }
double MainThreadAdd(double a, double b) { return a + b; }

constexpr int kCallsPerRun = 1000;

class BenchState {
public:
    BenchState()
        : L(luaL_newstate())
    {
        luaL_openlibs(L);
        using namespace luabind;
        module(L)[namespace_("Bound")[
            class_<Point>("Point").def(constructor<>()).def("Add", &Point::Add),
            class_<PropertyPoint>("PointWithProperty").def(constructor<>()).def("Add", &PropertyPoint::Add)
                .property("base", &PropertyPoint::GetBase),
            def("add", &FreeAdd)]];
        luabind::set_main_thread(std::this_thread::get_id());
        module(L)[namespace_("OnMain", main_thread_only)[
            class_<MainThreadPoint>("Point").def(constructor<>()).def("Add", &MainThreadPoint::Add),
            def("add", &MainThreadAdd)]];

        luaL_newmetatable(L, "HandPoint");
        lua_newtable(L);
        lua_pushcfunction(L, &HandAdd);
        lua_setfield(L, -2, "Add");
        lua_pushcfunction(L, &HandAddStrict);
        lua_setfield(L, -2, "AddStrict");
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        lua_register(L, "HandNew", &HandNew);
        lua_register(L, "HandAdd", &HandFree);
        lua_register(L, "HandAddStrict", &HandFreeStrict);

        const char* code = R"(
            local n = ...
            function run_bound() local h = Bound.Point() local s = 0 for i = 1, n do s = s + h:Add(i, 1) end return s end
            function run_hand() local h = HandNew() local s = 0 for i = 1, n do s = s + h:Add(i, 1) end return s end
            function run_hand_strict() local h = HandNew() local s = 0 for i = 1, n do s = s + h:AddStrict(i, 1) end return s end
            function run_property() local h = Bound.PointWithProperty() local s = 0 for i = 1, n do s = s + h:Add(i, 1) end return s end
            function run_free_bound() local f = Bound.add local s = 0 for i = 1, n do s = s + f(i, 1) end return s end
            function run_main_bound() local h = OnMain.Point() local s = 0 for i = 1, n do s = s + h:Add(i, 1) end return s end
            function run_main_free_bound() local f = OnMain.add local s = 0 for i = 1, n do s = s + f(i, 1) end return s end
            function run_free_hand_strict() local f = HandAddStrict local s = 0 for i = 1, n do s = s + f(i, 1) end return s end
            function run_free_hand() local f = HandAdd local s = 0 for i = 1, n do s = s + f(i, 1) end return s end
        )";
        if (luaL_loadstring(L, code) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
        lua_pushinteger(L, kCallsPerRun);
        if (lua_pcall(L, 1, 0, 0) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
    }
    ~BenchState() { lua_close(L); }

    void Run(const char* function)
    {
        lua_getglobal(L, function);
        if (lua_pcall(L, 0, 1, 0) != 0)
            throw std::runtime_error(lua_tostring(L, -1));
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }

    lua_State* L;
};

void RunCalls(benchmark::State& state, const char* function)
{
    BenchState lua;
    for (auto _ : state)
        lua.Run(function);
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_MethodBound(benchmark::State& state) { RunCalls(state, "run_bound"); }
void BM_MethodBoundWithProperties(benchmark::State& state) { RunCalls(state, "run_property"); }
void BM_MethodHandWritten(benchmark::State& state) { RunCalls(state, "run_hand"); }
void BM_MethodHandWrittenStrict(benchmark::State& state) { RunCalls(state, "run_hand_strict"); }
void BM_FunctionBound(benchmark::State& state) { RunCalls(state, "run_free_bound"); }
void BM_MethodBoundMainThread(benchmark::State& state) { RunCalls(state, "run_main_bound"); }
void BM_FunctionBoundMainThread(benchmark::State& state) { RunCalls(state, "run_main_free_bound"); }
void BM_FunctionHandWritten(benchmark::State& state) { RunCalls(state, "run_free_hand"); }
void BM_FunctionHandWrittenStrict(benchmark::State& state) { RunCalls(state, "run_free_hand_strict"); }

BENCHMARK(BM_MethodBound)->Repetitions(7);
BENCHMARK(BM_MethodBoundWithProperties)->Repetitions(7);
BENCHMARK(BM_MethodHandWritten)->Repetitions(7);
BENCHMARK(BM_MethodHandWrittenStrict)->Repetitions(7);
BENCHMARK(BM_FunctionBound)->Repetitions(7);
BENCHMARK(BM_MethodBoundMainThread)->Repetitions(7);
BENCHMARK(BM_FunctionBoundMainThread)->Repetitions(7);
BENCHMARK(BM_FunctionHandWritten)->Repetitions(7);
BENCHMARK(BM_FunctionHandWrittenStrict)->Repetitions(7);

} // namespace

// The ratios (medians of seven interleaved repetitions) of the bound calls against hand-written C functions with the same
// strict argument typing (the binding's goal), and against the usual luaL_check*
// form.
int main(int argc, char** argv)
{
    kelm_bench::InitializeInterleaved(&argc, argv);
    kelm_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_FunctionBound/repeats:7_median", "BM_FunctionHandWrittenStrict/repeats:7_median", 1.05);
    reporter.printRatio("BM_FunctionBound/repeats:7_median", "BM_FunctionHandWritten/repeats:7_median", 1.15);
    reporter.printRatio("BM_MethodBound/repeats:7_median", "BM_MethodHandWrittenStrict/repeats:7_median", 1.25);
    reporter.printRatio("BM_MethodBoundWithProperties/repeats:7_median", "BM_MethodHandWrittenStrict/repeats:7_median", 1.25);
    // The main-thread test costs a thread-id compare: the declared entries keep the same goals.
    reporter.printRatio("BM_FunctionBoundMainThread/repeats:7_median", "BM_FunctionHandWrittenStrict/repeats:7_median", 1.05);
    reporter.printRatio("BM_MethodBoundMainThread/repeats:7_median", "BM_MethodHandWrittenStrict/repeats:7_median", 1.25);
    benchmark::Shutdown();
    return 0;
}
