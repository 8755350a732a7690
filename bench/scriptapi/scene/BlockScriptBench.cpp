// KelmBlockWorld.SetBlockId/GetBlockId and KelmTerrain.GetBlockTemplateByIdx
// through the script API against hand-written lua_CFunctions calling CBlockWorld
// on the same world, with the same checks (the handle's world looked up among the
// live worlds, the main-thread test, the argument kinds). Each benchmark
// iteration runs a Lua loop of 1000 calls.
#include "bench/RatioReporter.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "scriptapi/scene/KelmScriptingBlockWorld.h"
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "KelmScriptBindings/luabind/thread_place.hpp"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/render/BlockWorldClient.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using KelmEngine::BlockWorldClient;
using KelmEngine::CBlockWorld;

// Block index used for x and z of the test area. The Lua loops spell it out as the literal 1000,
// so the two must be changed together.
const int C = 1000;

// Tests the actual Lua type, so a numeric string such as '5' is refused although lua_tonumber
// would convert it.
bool CheckArgs(lua_State* L, int first, int count)
{
	for (int i = first; i < first + count; ++i)
		if (lua_type(L, i) != LUA_TNUMBER)
			return false;
	return true;
}

// Going through int64_t makes values outside 16 bits wrap: -1 becomes 65535 and 65536 becomes 0.
uint16_t U16(lua_State* L, int i) { return static_cast<uint16_t>(static_cast<int64_t>(lua_tonumber(L, i))); }

/** The handle's world after the checks the bound entries make. */
CBlockWorld* HandWorld(lua_State* L, const char* entry, int argCount)
{
	if (!luabind::on_main_thread())
		luaL_error(L, "%s: main thread only", entry);
	if (lua_type(L, 1) != LUA_TLIGHTUSERDATA || !CheckArgs(L, 2, argCount))
		luaL_error(L, "bad arguments");
	return KelmScripting::FindLiveBlockWorld(lua_touserdata(L, 1));
}

int HandSetBlockId(lua_State* L)
{
	CBlockWorld* w = HandWorld(L, "KelmBlockWorld.HandSetBlockId", 4);
	if (w)
		w->SetBlockTemplateIdByIdx(U16(L, 2), U16(L, 3), U16(L, 4), static_cast<uint16_t>(static_cast<uint32_t>(lua_tonumber(L, 5))));
	return 0;
}

// Pushes 0 when the handle matches no live world, so the script gets one number either way.
int HandGetBlockId(lua_State* L)
{
	CBlockWorld* w = HandWorld(L, "KelmBlockWorld.HandGetBlockId", 3);
	lua_pushnumber(L, w ? w->GetBlockTemplateIdByIdx(U16(L, 2), U16(L, 3), U16(L, 4)) : 0);
	return 1;
}

// There is no handle here, so the coordinates start at index 1 and the world comes from the
// singleton; that is why the checks are repeated instead of going through HandWorld.
int HandGetBlockTemplateByIdx(lua_State* L)
{
	if (!luabind::on_main_thread())
		luaL_error(L, "%s: main thread only", "KelmTerrain.HandGetBlockTemplateByIdx");
	if (!CheckArgs(L, 1, 3))
		luaL_error(L, "bad arguments");
	BlockWorldClient* w = BlockWorldClient::GetInstance();
	lua_pushnumber(L, w ? w->GetBlockTemplateIdByIdx(U16(L, 1), U16(L, 2), U16(L, 3)) : 0);
	return 1;
}

struct Fixture
{
	Fixture()
	{
		KelmScripting::RegisterSceneScriptApi();
		KelmScripting::RegisterScriptApis();
		world = std::make_unique<BlockWorldClient>();
		world->SetUseAsyncLoadWorld(false);
		world->GetWorldInfo().ResetWorldName("kelm_bench_no_world");
		// Positions are in world units, so the block index is multiplied by the block size to
		// enter at block 1000.
		world->EnterWorld("", C * KelmEngine::BlockConfig::g_blockSize, 10.f, C * KelmEngine::BlockConfig::g_blockSize);
		// Creates the region at block (1000, 10, 1000), where the loops start, before any
		// benchmark reads or writes there.
		world->CreateGetRegion(C, 10, C);
		// Id 5 is the one the SetBlockId loops write, so it needs a template first.
		world->RegisterTemplate(5, KelmEngine::BlockTemplate::ATT_SOLID | KelmEngine::BlockTemplate::ATT_CUBE_MODEL, 0);
		runtime = std::make_unique<QEL::CQELRuntime>();
		L = runtime->GetMainRuntimeState()->GetLuaState();
		// Stores the handle in the global w, which the chunk built by RunLoop reads. It needs the
		// world created above.
		luaL_dostring(L, "w = KelmBlockWorld.GetWorld(nil)");
		lua_register(L, "HandSetBlockId", &HandSetBlockId);
		lua_register(L, "HandGetBlockId", &HandGetBlockId);
		lua_register(L, "HandGetBlockTemplateByIdx", &HandGetBlockTemplateByIdx);
	}
	~Fixture()
	{
		// The Lua state holds a handle to the world, so it is torn down before the world is left.
		runtime.reset();
		world->LeaveWorld();
	}
	void RunLoop(benchmark::State& state, const std::string& body)
	{
		// The chunk returns a function, so compiling happens once outside the timing. The local w
		// spares a global lookup per call, and x cycles through 1000 to 1015.
		const std::string code = "return function() local w = w for i = 1, 1000 do local x = 1000 + i % 16 " + body + " end end";
		luaL_loadstring(L, code.c_str());
		lua_call(L, 0, 1);
		// luaL_ref pops the function and keeps it in the registry, which also protects it from
		// garbage collection.
		const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
		for (auto _ : state)
		{
			// lua_pcall consumes the function it calls, so it is pushed again for each iteration.
			lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
			if (lua_pcall(L, 0, 0, 0) != 0)
			{
				state.SkipWithError(lua_tostring(L, -1));
				lua_pop(L, 1);
				break;
			}
		}
		// 1000 is the loop count in the Lua code above; the rate is then per call.
		state.SetItemsProcessed(state.iterations() * 1000);
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
	}

	std::unique_ptr<BlockWorldClient> world;
	std::unique_ptr<QEL::CQELRuntime> runtime;
	lua_State* L = nullptr;
};

Fixture& Shared()
{
	static Fixture s_fixture;
	return s_fixture;
}

// The bound bodies find a table and then its field on each call, while the hand-written ones find
// a single global, so that extra lookup is part of the measured difference.
void BM_SetBlockIdBound(benchmark::State& s) { Shared().RunLoop(s, "KelmBlockWorld.SetBlockId(w, x, 10, 1000, 5)"); }
void BM_SetBlockIdHand(benchmark::State& s) { Shared().RunLoop(s, "HandSetBlockId(w, x, 10, 1000, 5)"); }
void BM_GetBlockIdBound(benchmark::State& s) { Shared().RunLoop(s, "KelmBlockWorld.GetBlockId(w, x, 10, 1000)"); }
void BM_GetBlockIdHand(benchmark::State& s) { Shared().RunLoop(s, "HandGetBlockId(w, x, 10, 1000)"); }
void BM_GetBlockTemplateByIdxBound(benchmark::State& s) { Shared().RunLoop(s, "KelmTerrain.GetBlockTemplateByIdx(x, 10, 1000)"); }
void BM_GetBlockTemplateByIdxHand(benchmark::State& s) { Shared().RunLoop(s, "HandGetBlockTemplateByIdx(x, 10, 1000)"); }

BENCHMARK(BM_SetBlockIdBound);
BENCHMARK(BM_SetBlockIdHand);
BENCHMARK(BM_GetBlockIdBound);
BENCHMARK(BM_GetBlockIdHand);
BENCHMARK(BM_GetBlockTemplateByIdxBound);
BENCHMARK(BM_GetBlockTemplateByIdxHand);
} // namespace

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_SetBlockIdBound", "BM_SetBlockIdHand", 1.5);
	reporter.printRatio("BM_GetBlockIdBound", "BM_GetBlockIdHand", 1.5);
	reporter.printRatio("BM_GetBlockTemplateByIdxBound", "BM_GetBlockTemplateByIdxHand", 1.5);
	benchmark::Shutdown();
	return 0;
}
