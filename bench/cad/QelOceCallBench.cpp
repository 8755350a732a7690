// A checked script method call (node:getId() through the QelOce module)
// against the same entry bound without checks or failure guard. Prints the
// ratio; the goal is 1.5x.

#include "bench/RatioReporter.h"
#include "cad/node/ShapeNode.h"
#include "cad/script/QelOceScripting.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <tolua++.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{

/// getId as a bare entry: the handle is trusted.
int uncheckedGetId(lua_State* L)
{
    auto* node = static_cast<qeloce::Node*>(tolua_tousertype(L, 1, nullptr));
    lua_pushstring(L, node->getId());
    return 1;
}

struct ScriptState
{
    lua_State* L = luaL_newstate();
    ScriptState()
    {
        luaL_openlibs(L);
        qeloce::RegisterQelOce(L);
        lua_getglobal(L, "QelOce");
        lua_getfield(L, -1, "ShapeNode");
        // The class table is its own metatable: set the entry raw, as the binding library does.
        lua_pushstring(L, "getIdUnchecked");
        lua_pushcfunction(L, uncheckedGetId);
        lua_rawset(L, -3);
        lua_pop(L, 2);
        if (luaL_dostring(L, "node = QelOce.ShapeNode.create('bench'); tolua.takeownership(node)\n"
                         "function checked(n) for i = 1, n do node:getId() end end\n"
                         "function unchecked(n) for i = 1, n do node:getIdUnchecked() end end\n") != 0)
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    }
    ~ScriptState()
    {
        lua_close(L);
        qeloce::UninstallCadScripting();
    }
};

ScriptState& script()
{
    static ScriptState shared;
    return shared;
}

void runLoop(benchmark::State& state, const char* function)
{
    lua_State* L = script().L;
    for (auto _ : state)
    {
        lua_getglobal(L, function);
        lua_pushinteger(L, 1000);
        if (lua_pcall(L, 1, 0, 0) != 0)
        {
            state.SkipWithError(lua_tostring(L, -1));
            lua_pop(L, 1);
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void CheckedGetId(benchmark::State& state) { runLoop(state, "checked"); }
BENCHMARK(CheckedGetId);

void UncheckedGetId(benchmark::State& state) { runLoop(state, "unchecked"); }
BENCHMARK(UncheckedGetId);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    kelm_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("CheckedGetId", "UncheckedGetId", 1.5);
    benchmark::Shutdown();
    return 0;
}
