// QEL.LoadTableFromString as scripts call it, in a real runtime state with the
// engine's script API, against cjson.decode of the same data as JSON in the
// same state. Each side is a Lua loop of calls compiled in that state; the
// rates count each side's own text. Counters as in qel_cjson_peer_bench:
// MB/s of each side and ratio = ours / cjson's throughput (above 1: faster).

#include "bench/PeerSideBySide.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace
{

// The data of qel_cjson_peer_bench: `n` items of mixed fields, as table text
// and as JSON; and the two loops, each reading its text `reps` times.
const char* const kScript = R"LUA(
cjson = require('cjson')
local function sample(n)
	local t = {}
	for i = 1, n do
		t[i] = {id = i, name = 'item' .. i, x = i * 0.25, y = -i / 3, flag = (i % 2 == 0), tags = {'a', 'b\n', 'c"'}}
	end
	return {items = t, title = 'sample', count = n}
end
local function ours(text, reps)
	for i = 1, reps do
		if not QEL.LoadTableFromString(text) then error('table text not read') end
	end
end
local function theirs(json, reps)
	for i = 1, reps do
		if not cjson.decode(json) then error('JSON not read') end
	end
end
return function(n)
	local t = sample(n)
	return QEL.SerializeToSCode(nil, t), QEL.ToJson(t), ours, theirs
end
)LUA";

class CState
{
public:
	CState()
	{
		KelmScripting::RegisterScriptApis();
		m_runtime = std::make_unique<QEL::CQELRuntime>();
		L = m_runtime->GetMainRuntimeState()->GetLuaState();
	}
	~CState() { m_runtime.reset(); }

	lua_State* L = nullptr;

private:
	std::unique_ptr<QEL::CQELRuntime> m_runtime;
};

/** Calls the loop at `fn` with the text at `text` and the count; false on an error. */
bool RunLoop(benchmark::State& st, lua_State* L, int fn, int text, int reps)
{
	lua_pushvalue(L, fn);
	lua_pushvalue(L, text);
	lua_pushinteger(L, reps);
	if (lua_pcall(L, 2, 0, 0) == 0)
		return true;
	st.SkipWithError(lua_tostring(L, -1));
	lua_pop(L, 1);
	return false;
}

void BM_LoadTableFromString_VsCjsonDecode(benchmark::State& st)
{
	CState state;
	lua_State* L = state.L;
	const int top = lua_gettop(L);
	if (luaL_loadstring(L, kScript) != 0 || lua_pcall(L, 0, 1, 0) != 0)
	{
		st.SkipWithError(lua_tostring(L, -1)); // lua-cjson missing, or the script API
		lua_settop(L, top);
		return;
	}
	lua_pushinteger(L, st.range(0));
	if (lua_pcall(L, 1, 4, 0) != 0)
	{
		st.SkipWithError(lua_tostring(L, -1));
		lua_settop(L, top);
		return;
	}
	const int text = top + 1, json = top + 2, ours = top + 3, theirs = top + 4;
	std::size_t textBytes = 0, jsonBytes = 0;
	lua_tolstring(L, text, &textBytes);
	lua_tolstring(L, json, &jsonBytes);
	// one call per side per measured step, as SideBySide times single calls
	kelm_bench::SideBySide(
		st, (double)textBytes, (double)jsonBytes, [&] { RunLoop(st, L, ours, text, 1); },
		[&] { RunLoop(st, L, theirs, json, 1); });
	lua_settop(L, top);
}
// about 1 KB, 10 KB and 64 KB of text
BENCHMARK(BM_LoadTableFromString_VsCjsonDecode)->Arg(10)->Arg(100)->Arg(640);

} // namespace
