// JSON text read into Lua tables, against lua-cjson's decoder on the same text
// in the same run. Counters: MB/s of each side and ratio = ours / cjson's.
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELJsonReader.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <string>

namespace
{
/** JSON of a table of typical message content: `items` entries of mixed fields. */
std::string SampleJson(int items)
{
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	const std::string code = "local t = {} for i = 1, " + std::to_string(items) +
		" do t[i] = {id = i, name = 'item' .. i, x = i * 0.25, y = -i / 3, flag = (i % 2 == 0), "
		"tags = {'a', 'b\\n', 'c\"'}} end return {items = t, title = 'sample', count = " +
		std::to_string(items) + "}";
	luaL_dostring(L, code.c_str());
	std::string out;
	QEL::QELHelper::SerializeToJson(L, lua_gettop(L), out);
	lua_close(L);
	return out;
}

using Clock = std::chrono::steady_clock;

void BM_FromJson_VsCjson(benchmark::State& st)
{
	const std::string json = SampleJson((int)st.range(0));
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	if (luaL_dostring(L, "cjson = require('cjson')") != 0)
	{
		st.SkipWithError("lua-cjson is not installed");
		lua_close(L);
		return;
	}
	lua_getglobal(L, "cjson");
	lua_getfield(L, -1, "decode");
	const int decode = lua_gettop(L);
	std::string error;
	double ours = 0, peer = 0;
	const int reps = 20;
	for (auto _ : st)
	{
		auto t0 = Clock::now();
		for (int i = 0; i < reps; ++i)
		{
			lua_createtable(L, 0, 0);
			if (!QEL::ReadJsonIntoTable(L, -1, json, error))
				st.SkipWithError(error.c_str());
			lua_pop(L, 1);
		}
		auto t1 = Clock::now();
		for (int i = 0; i < reps; ++i)
		{
			lua_pushvalue(L, decode);
			lua_pushlstring(L, json.data(), json.size());
			if (lua_pcall(L, 1, 1, 0) != 0)
				st.SkipWithError("cjson.decode failed");
			lua_pop(L, 1);
		}
		auto t2 = Clock::now();
		ours += std::chrono::duration<double>(t1 - t0).count();
		peer += std::chrono::duration<double>(t2 - t1).count();
	}
	const double bytes = (double)json.size() * reps * (double)st.iterations();
	st.counters["kelm_MBps"] = bytes / ours / 1e6;
	st.counters["cjson_MBps"] = bytes / peer / 1e6;
	st.counters["ratio"] = peer / ours;
	st.counters["bytes"] = (double)json.size();
	lua_close(L);
}
// about 1 KB, 10 KB and 64 KB of text
BENCHMARK(BM_FromJson_VsCjson)->Arg(10)->Arg(100)->Arg(640);
} // namespace
