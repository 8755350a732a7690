// JSON reading and table text reading and writing, each against lua-cjson on
// the same data in the same run. Counters: MB/s of each side and
// ratio = ours / cjson's throughput (above 1: faster than cjson).
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELJsonReader.h"
#include "bench/PeerSideBySide.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <string>

namespace
{
using kelm_bench::SideBySide;

/** Pushes a table of typical message content: `items` entries of mixed fields. */
void PushSample(lua_State* L, int items)
{
	const std::string code = "local t = {} for i = 1, " + std::to_string(items) +
		" do t[i] = {id = i, name = 'item' .. i, x = i * 0.25, y = -i / 3, flag = (i % 2 == 0), "
		"tags = {'a', 'b\\n', 'c\"'}} end return {items = t, title = 'sample', count = " +
		std::to_string(items) + "}";
	luaL_dostring(L, code.c_str());
}

/** A state with cjson loaded, its decode and encode functions at stack slots 1 and 2. */
lua_State* CjsonState(benchmark::State& st)
{
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	if (luaL_dostring(L, "cjson = require('cjson')") != 0)
	{
		st.SkipWithError("lua-cjson is not installed");
		lua_close(L);
		return nullptr;
	}
	lua_getglobal(L, "cjson");
	lua_getfield(L, -1, "decode");
	lua_getfield(L, -2, "encode");
	lua_remove(L, 1);
	return L;
}

/** cjson.decode (slot 1) of `json`, result dropped. */
void CjsonDecode(benchmark::State& st, lua_State* L, const std::string& json)
{
	lua_pushvalue(L, 1);
	lua_pushlstring(L, json.data(), json.size());
	if (lua_pcall(L, 1, 1, 0) != 0)
		st.SkipWithError("cjson.decode failed");
	lua_pop(L, 1);
}

void BM_FromJson_VsCjson(benchmark::State& st)
{
	lua_State* L = CjsonState(st);
	if (!L)
		return;
	PushSample(L, (int)st.range(0));
	std::string json;
	QEL::QELHelper::SerializeToJson(L, lua_gettop(L), json);
	lua_pop(L, 1);
	std::string error;
	SideBySide(
		st, (double)json.size(), (double)json.size(),
		[&] {
			lua_createtable(L, 0, 0);
			if (!QEL::ReadJsonIntoTable(L, -1, json, error))
				st.SkipWithError(error.c_str());
			lua_pop(L, 1);
		},
		[&] { CjsonDecode(st, L, json); });
	lua_close(L);
}
// about 1 KB, 10 KB and 64 KB of text
BENCHMARK(BM_FromJson_VsCjson)->Arg(10)->Arg(100)->Arg(640);

// Table text read into msg against cjson.decode of the same data as JSON; the
// rates count each side's own text.
void BM_TableTextRead_VsCjsonDecode(benchmark::State& st)
{
	lua_State* L = CjsonState(st);
	if (!L)
		return;
	PushSample(L, (int)st.range(0));
	std::string json, text;
	QEL::QELHelper::SerializeToJson(L, lua_gettop(L), json);
	QEL::QELHelper::SerializeToSCode("msg", L, lua_gettop(L), text, 0);
	lua_pop(L, 1);
	SideBySide(
		st, (double)text.size(), (double)json.size(),
		[&] {
			if (!QEL::QELHelper::MsgStringToLuaObjectExact(text.c_str(), (int)text.size(), L))
				st.SkipWithError("table text not read");
		},
		[&] { CjsonDecode(st, L, json); });
	lua_close(L);
}
BENCHMARK(BM_TableTextRead_VsCjsonDecode)->Arg(10)->Arg(100)->Arg(640);

// Table text written from a table against cjson.encode of the same table.
void BM_TableTextWrite_VsCjsonEncode(benchmark::State& st)
{
	lua_State* L = CjsonState(st);
	if (!L)
		return;
	PushSample(L, (int)st.range(0));
	const int table = lua_gettop(L);
	std::string text, json;
	QEL::QELHelper::SerializeToSCode("msg", L, table, text, 0);
	QEL::QELHelper::SerializeToJson(L, table, json);
	SideBySide(
		st, (double)text.size(), (double)json.size(),
		[&] {
			text.clear();
			QEL::QELHelper::SerializeToSCode("msg", L, table, text, 0);
			benchmark::DoNotOptimize(text.data());
		},
		[&] {
			lua_pushvalue(L, 2);
			lua_pushvalue(L, table);
			if (lua_pcall(L, 1, 1, 0) != 0)
				st.SkipWithError("cjson.encode failed");
			lua_pop(L, 1);
		});
	lua_close(L);
}
BENCHMARK(BM_TableTextWrite_VsCjsonEncode)->Arg(10)->Arg(100)->Arg(640);
} // namespace
