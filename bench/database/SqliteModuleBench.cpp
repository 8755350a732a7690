// 10,000 inserts in one transaction and a full scan of them, through the
// scripts' SQLite module (prepare, bind, step, reset; step, column) and
// through the SQLite C API. After the runs the module's times are printed as
// ratios of the C API's (goals: inserts at most 1.3x, reads at most 2x).
#include "database/script/LuaSqlite3.h"
#include "database/sql/ICDBManager.h"
#include "io/FileUtils.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace
{
const int kRows = 10000;

/** A writable folder of its own for the pool's databases. */
const std::string& Folder()
{
	static const std::string s_folder = [] {
		const std::string folder = "/tmp/kelm_db_bench_" + std::to_string(::getpid()) + "/";
		std::filesystem::create_directories(folder);
		KelmEngine::CFileUtils::SetWritablePath(folder);
		return folder;
	}();
	return s_folder;
}

const char* const kModuleScript = R"LUA(
local s = luaopen_sqlite3()
local _, db = s.open(DB_NAME)
s.exec(db, "CREATE TABLE IF NOT EXISTS t(id INTEGER, name TEXT)")
function Clear() s.exec(db, "DELETE FROM t") end
-- Hot loops keep the module's functions in locals, as scripts do.
local bind_int, bind_text, step, reset = s.bind_int, s.bind_text, s.step, s.reset
local column_int, column_text = s.column_int, s.column_text
function Insert(n)
	s.exec(db, "BEGIN")
	local _, stmt = s.prepare(db, "INSERT INTO t VALUES(?, ?)")
	for i = 1, n do
		bind_int(stmt, 1, i)
		bind_text(stmt, 2, "name")
		step(stmt)
		reset(stmt)
	end
	s.finalize(stmt)
	s.exec(db, "COMMIT")
end
function Scan()
	local _, stmt = s.prepare(db, "SELECT id, name FROM t")
	local sum = 0
	while step(stmt) == 100 do
		sum = sum + column_int(stmt, 0)
		local name = column_text(stmt, 1)
	end
	s.finalize(stmt)
	return sum
end
)LUA";

struct ModuleState
{
	explicit ModuleState(const char* name)
	{
		Folder();
		L = luaL_newstate();
		luaL_openlibs(L);
		lua_pushcfunction(L, &KelmInfoCenter::luaopen_sqlite3);
		lua_setglobal(L, "luaopen_sqlite3");
		lua_pushstring(L, name);
		lua_setglobal(L, "DB_NAME");
		Run(kModuleScript);
	}
	~ModuleState() { lua_close(L); }
	void Run(const char* code)
	{
		if (luaL_dostring(L, code) != 0)
			Report();
	}
	/** Calls a global function of the script, as the engine calls script entries:
	 * compiling a fresh chunk per call would leave LuaJIT a new caller every time
	 * and make it keep growing side traces for the return. */
	void Call(const char* function, int argument = -1)
	{
		lua_getglobal(L, function);
		int nargs = 0;
		if (argument >= 0)
		{
			lua_pushinteger(L, argument);
			nargs = 1;
		}
		if (lua_pcall(L, nargs, 0, 0) != 0)
			Report();
	}
	void Report()
	{
		std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_pop(L, 1);
	}
	lua_State* L;
};

struct CApiState
{
	explicit CApiState(const char* name)
	{
		sqlite3_open_v2((Folder() + name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
			KelmInfoCenter::CICDBManager::GetVfsName());
		sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t(id INTEGER, name TEXT)", nullptr, nullptr, nullptr);
	}
	~CApiState() { sqlite3_close(db); }
	void Clear() { sqlite3_exec(db, "DELETE FROM t", nullptr, nullptr, nullptr); }
	void Insert(int n)
	{
		sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
		sqlite3_stmt* stmt = nullptr;
		sqlite3_prepare(db, "INSERT INTO t VALUES(?, ?)", -1, &stmt, nullptr);
		for (int i = 1; i <= n; ++i)
		{
			sqlite3_bind_int(stmt, 1, i);
			sqlite3_bind_text(stmt, 2, "name", 4, SQLITE_TRANSIENT);
			sqlite3_step(stmt);
			sqlite3_reset(stmt);
		}
		sqlite3_finalize(stmt);
		sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
	}
	long long Scan()
	{
		sqlite3_stmt* stmt = nullptr;
		sqlite3_prepare(db, "SELECT id, name FROM t", -1, &stmt, nullptr);
		long long sum = 0;
		while (sqlite3_step(stmt) == SQLITE_ROW)
		{
			sum += sqlite3_column_int(stmt, 0);
			const unsigned char* name = sqlite3_column_text(stmt, 1);
			benchmark::DoNotOptimize(name);
			benchmark::DoNotOptimize(sqlite3_column_bytes(stmt, 1));
		}
		sqlite3_finalize(stmt);
		return sum;
	}
	sqlite3* db = nullptr;
};

void BM_InsertModule(benchmark::State& state)
{
	ModuleState s("insert_module.db");
	for (auto _ : state)
	{
		state.PauseTiming();
		s.Call("Clear");
		state.ResumeTiming();
		s.Call("Insert", kRows);
	}
	state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertCApi(benchmark::State& state)
{
	CApiState s("insert_capi.db");
	for (auto _ : state)
	{
		state.PauseTiming();
		s.Clear();
		state.ResumeTiming();
		s.Insert(kRows);
	}
	state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ScanModule(benchmark::State& state)
{
	ModuleState s("scan_module.db");
	s.Call("Clear");
	s.Call("Insert", kRows);
	for (auto _ : state)
		s.Call("Scan");
	state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ScanCApi(benchmark::State& state)
{
	CApiState s("scan_capi.db");
	s.Clear();
	s.Insert(kRows);
	for (auto _ : state)
		benchmark::DoNotOptimize(s.Scan());
	state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_InsertModule)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_InsertCApi)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ScanModule)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ScanCApi)->Unit(benchmark::kMillisecond)->Repetitions(5);

/** The console output, keeping each benchmark's fastest CPU time per iteration
 * over its repetitions (the commits' disk syncs make wall-clock times noisy, and
 * the slower repetitions of a shared machine measure the neighbours). */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		for (const Run& run : runs)
		{
			if (run.run_type != Run::RT_Iteration)
				continue;
			const std::string name = run.run_name.function_name;
			const double time = run.GetAdjustedCPUTime();
			const auto known = times.find(name);
			if (known == times.end() || time < known->second)
				times[name] = time;
		}
		ConsoleReporter::ReportRuns(runs);
	}
	std::map<std::string, double> times;
};
} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	const auto ratio = [&](const char* module, const char* capi) {
		const auto m = reporter.times.find(module);
		const auto c = reporter.times.find(capi);
		return m == reporter.times.end() || c == reporter.times.end() || c->second <= 0 ? 0.0 : m->second / c->second;
	};
	std::printf("module / C API (CPU time): inserts %.2fx (goal <= 1.3x), reads %.2fx (goal <= 2x)\n",
		ratio("BM_InsertModule", "BM_InsertCApi"), ratio("BM_ScanModule", "BM_ScanCApi"));
	KelmInfoCenter::CICDBManager::Finalize();
	std::filesystem::remove_all(Folder());
	return 0;
}
