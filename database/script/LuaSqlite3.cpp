#include "database/script/LuaSqlite3.h"

#include "database/sql/DatabaseSandbox.h"
#include "database/sql/ICDBManager.h"
#include "database/sql/WalReplication.h"
#include "math/NumberCast.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <lua.hpp>
#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace KelmInfoCenter
{
namespace
{
const char* const kBackupMeta = ":sqlite3:bu";
const uint32_t kDbTag = 0x4b444231;   // handle kinds, checked before a pointer is trusted
const uint32_t kStmtTag = 0x4b535431;
const uint32_t kCallbackTag = 0x4b434231;
const uint32_t kStateTag = 0x4b535231;
const char* const kStateKey = "kelm:sqlite3:state";

/// What the module keeps for one Lua state, in its registry: the state's
/// number, which makes the pool keys of its databases its own, and (as the
/// userdata's environment) a weak table of its database handles. When the
/// state is closed its __gc takes the handles' hooks off their connections
/// and closes the connections.
///
/// Connections are never shared between states: SQLite calls a hook or a user
/// function on the connection it was set on, from whichever thread runs a
/// statement there, and a state runs on one thread at a time.
struct StateRecord
{
	uint32_t tag;
	uint64_t id;
};

std::atomic<uint64_t> g_nextStateId{ 1 };

/// A database handle: the pool entity, the Lua state of its latest prepare,
/// step or exec, and the record of the state it belongs to.
struct DbHandle
{
	uint32_t tag;
	DBEntity* entity;
	uint64_t generation;
	lua_State* L;
	const StateRecord* record;
};

struct StmtHandle
{
	uint32_t tag;
	DbHandle* db;
	sqlite3_stmt* stmt;
};

/// What SQLite receives as a callback's argument: the handle and the slot's
/// key in the handle's callback table (the key follows the struct).
struct CallbackData
{
	uint32_t tag;
	DbHandle* db;
	const StateRecord* record; // the state that registered it
	int nargs;
	char key[1];
};

/// The module call running on this thread: the state it belongs to and the
/// Lua thread that made it. A hook or user function runs only inside a call
/// of its own state, on the Lua thread of that call.
struct ScriptCall
{
	const StateRecord* record = nullptr;
	lua_State* L = nullptr;
};
thread_local ScriptCall t_call;

/** Marks a module call that may run SQL (and so hooks) for its lifetime. */
class CallScope
{
public:
	CallScope(const StateRecord* record, lua_State* L) : m_outer(t_call) { t_call = ScriptCall{ record, L }; }
	~CallScope() { t_call = m_outer; }
	CallScope(const CallScope&) = delete;
	CallScope& operator=(const CallScope&) = delete;

private:
	ScriptCall m_outer;
};

/** The Lua thread a registered callback runs on now, or null when no call of
 * its own state runs on this thread (the callback is then left out). */
lua_State* HookState(const CallbackData* data)
{
	return data->record != nullptr && t_call.record == data->record ? t_call.L : nullptr;
}

// ---------------------------------------------------------------------------
// handles

/// The pool entities that the running module call uses: another state may
/// unload the databases (CICDBManager::Finalize) while this one's thread is
/// inside a statement, so each entity is held (BeginUse) from the call's
/// first look at it until the call returns or raises an error.
class CallHold
{
public:
	CallHold() : m_outer(t_current) { t_current = this; }
	~CallHold()
	{
		t_current = m_outer;
		for (int i = 0; i < m_count; ++i)
			CICDBManager::EndUse(m_entities[i]);
	}
	CallHold(const CallHold&) = delete;
	CallHold& operator=(const CallHold&) = delete;

	/** Holds the handle's entity for the running call; false when the pool
	 * freed it (or no call runs). */
	static bool Hold(DBEntity* entity, uint64_t generation)
	{
		CallHold* hold = t_current;
		if (!hold)
			return false;
		for (int i = 0; i < hold->m_count; ++i)
			if (hold->m_entities[i] == entity)
				return true;
		if (hold->m_count == kMaxEntities || !CICDBManager::BeginUse(entity, generation))
			return false;
		hold->m_entities[hold->m_count++] = entity;
		return true;
	}

private:
	// a call reaches at most two databases (a backup's two ends)
	static const int kMaxEntities = 2;
	static thread_local CallHold* t_current;

	CallHold* m_outer;
	DBEntity* m_entities[kMaxEntities];
	int m_count = 0;
};
thread_local CallHold* CallHold::t_current = nullptr;

/** The handle's connection, held until the running module call ends; null
 * when the handle is closed or its entity is gone (the pool was finalized). */
sqlite3* Connection(DbHandle* h)
{
	if (h->entity && !CallHold::Hold(h->entity, h->generation))
		h->entity = nullptr;
	return h->entity && h->entity->IsOpened() ? h->entity->GetDB() : nullptr;
}

DbHandle* CheckDb(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TUSERDATA)
		luaL_typerror(L, index, "userdata");
	DbHandle* h = (DbHandle*)lua_touserdata(L, index);
	if (lua_objlen(L, index) != sizeof(DbHandle) || h->tag != kDbTag)
		luaL_argerror(L, index, "database handle expected");
	return h;
}

StmtHandle* CheckStmt(lua_State* L, int index)
{
	// One call on the hot path: a light userdata has length 0 and fails the size test.
	StmtHandle* s = (StmtHandle*)lua_touserdata(L, index);
	if (!s)
		luaL_typerror(L, index, "userdata");
	if (lua_objlen(L, index) != sizeof(StmtHandle) || s->tag != kStmtTag)
		luaL_argerror(L, index, "statement handle expected");
	return s;
}

/** The statement when its database is still there, its entity held for the
 * call: stepping, resetting and finalizing can run hooks and end a transaction. */
sqlite3_stmt* LiveStmt(StmtHandle* s) { return s->stmt && Connection(s->db) ? s->stmt : nullptr; }

/** The statement for binding and reading values, when its database is still
 * there. Only the handle is looked at, no entity is held: those calls run no
 * callback, and SQLite keeps the connection of a statement that is not
 * finalized, whoever closes it. */
sqlite3_stmt* ValueStmt(StmtHandle* s)
{
	const DbHandle* h = s->db;
	return s->stmt && h->entity && h->generation == CICDBManager::GetGeneration() ? s->stmt : nullptr;
}

sqlite3_context* CheckContext(lua_State* L, int index)
{
	luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
	return (sqlite3_context*)lua_touserdata(L, index);
}

/** A script number as an int: saturated at the ends of the range, NaN as 0. */
int CheckInt(lua_State* L, int index)
{
	return KelmEngine::SaturatingCast<int>(luaL_checknumber(L, index));
}

/** The arguments of the user function that runs on this thread (nested calls stack up):
 * a script names one by the array it was handed and an index, both checked. */
struct FunctionArguments
{
	sqlite3_value** values = nullptr;
	int count = 0;
};
thread_local FunctionArguments t_arguments;

sqlite3_value* CheckValue(lua_State* L, int index)
{
	luaL_checktype(L, index, LUA_TLIGHTUSERDATA);
	sqlite3_value** values = (sqlite3_value**)lua_touserdata(L, index);
	const lua_Number i = luaL_checknumber(L, index + 1);
	if (values == nullptr || values != t_arguments.values || !(i >= 0 && i < t_arguments.count))
		luaL_argerror(L, index + 1, "no argument of the running function");
	return values[static_cast<int>(i)];
}

void CheckFunctionOrNil(lua_State* L, int index)
{
	const int t = lua_type(L, index);
	if (t != LUA_TNONE && t != LUA_TNIL && t != LUA_TFUNCTION)
		luaL_argerror(L, index, "nil, none or function");
}

int PushCode(lua_State* L, int code)
{
	lua_pushnumber(L, code);
	return 1;
}

const int kMisuse = SQLITE_MISUSE;

// ---------------------------------------------------------------------------
// callback table of a handle: registry[handle] = { [key] = function, [key.."#"] = data }

void PushCallbackTable(lua_State* L, DbHandle* h)
{
	lua_pushlightuserdata(L, h);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, -1))
		return;
	lua_pop(L, 1);
	lua_newtable(L);
	lua_pushlightuserdata(L, h);
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

/** Stores the function at funcIndex (0 or a non-function removes the slot)
 * and returns the slot's callback data, or null when removed. With keepData
 * the data is made even without a function (a registration that owns
 * several slots). */
CallbackData* SetCallback(lua_State* L, DbHandle* h, int dbIndex, const std::string& key, int funcIndex, int nargs = 0,
	bool keepData = false)
{
	const bool hasFunction = funcIndex != 0 && lua_isfunction(L, funcIndex);
	PushCallbackTable(L, h);
	const int table = lua_gettop(L);
	// The table keeps the handle alive while a callback may reach it.
	lua_pushliteral(L, "db");
	lua_pushvalue(L, dbIndex);
	lua_rawset(L, table);
	lua_pushlstring(L, key.data(), key.size());
	if (hasFunction)
		lua_pushvalue(L, funcIndex);
	else
		lua_pushnil(L);
	lua_rawset(L, table);
	const std::string dataKey = key + "#";
	CallbackData* data = nullptr;
	lua_pushlstring(L, dataKey.data(), dataKey.size());
	if (hasFunction || keepData)
	{
		data = (CallbackData*)lua_newuserdata(L, sizeof(CallbackData) + key.size());
		data->tag = kCallbackTag;
		data->db = h;
		data->record = h->record;
		data->nargs = nargs;
		std::memcpy(data->key, key.c_str(), key.size() + 1);
	}
	else
		lua_pushnil(L);
	lua_rawset(L, table);
	lua_pop(L, 1);
	return data;
}

/** Pushes the slot's function on the handle's state; false (nothing pushed) when none. */
bool PushCallback(lua_State* L, DbHandle* h, const char* key)
{
	PushCallbackTable(L, h);
	lua_getfield(L, -1, key);
	lua_remove(L, -2);
	if (lua_isfunction(L, -1))
		return true;
	lua_pop(L, 1);
	return false;
}

/** The answer of a hook function called with lua_pcall (result on the stack). */
int HookAnswer(lua_State* L, int status, int onError)
{
	if (status != 0)
	{
		lua_pop(L, 1);
		return onError;
	}
	int answer;
	if (lua_isnil(L, -1))
		answer = 0;
	else if (lua_isboolean(L, -1))
		answer = lua_toboolean(L, -1);
	else if (lua_isnumber(L, -1))
		answer = KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1));
	else
		answer = 1;
	lua_pop(L, 1);
	return answer;
}

int CallHook(lua_State* L, int nargsPushed, int onError) { return HookAnswer(L, lua_pcall(L, nargsPushed, 1, 0), onError); }

// ---------------------------------------------------------------------------
// hooks

int CommitHook(void* arg)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return 0;
	return CallHook(L, 0, 1);
}

int ProgressHook(void* arg) { return CommitHook(arg); }

int BusyHook(void* arg, int count)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return 0;
	lua_pushnumber(L, count);
	return CallHook(L, 1, 0);
}

void TraceHook(void* arg, const char* sql)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return;
	lua_pushstring(L, sql);
	if (lua_pcall(L, 1, 0, 0) != 0)
		lua_pop(L, 1);
}

void PushOptionalString(lua_State* L, const char* s)
{
	if (s)
		lua_pushstring(L, s);
	else
		lua_pushnil(L);
}

int AuthorizerHook(void* arg, int action, const char* a, const char* b, const char* c, const char* d)
{
	// the engine's rules first: a script's authorizer cannot allow what they refuse
	const int engine = AuthorizeSandboxed(action, a, b);
	if (engine != SQLITE_OK)
		return engine;
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L)
		return SQLITE_OK;
	if (!PushCallback(L, data->db, data->key))
		return SQLITE_DENY;
	lua_pushnumber(L, action);
	PushOptionalString(L, a);
	PushOptionalString(L, b);
	PushOptionalString(L, c);
	PushOptionalString(L, d);
	if (lua_pcall(L, 5, 1, 0) != 0)
	{
		lua_pop(L, 1);
		return SQLITE_DENY;
	}
	const int answer = lua_isnumber(L, -1) ? KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1)) : SQLITE_DENY;
	lua_pop(L, 1);
	return answer;
}

int CollationHook(void* arg, int na, const void* a, int nb, const void* b)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return 0;
	lua_pushlstring(L, (const char*)a, na);
	lua_pushlstring(L, (const char*)b, nb);
	if (lua_pcall(L, 2, 1, 0) != 0)
	{
		lua_pop(L, 1);
		return 0;
	}
	const int answer = lua_isnumber(L, -1) ? KelmEngine::SaturatingCast<int>(lua_tonumber(L, -1)) : 0;
	lua_pop(L, 1);
	return answer;
}

void CollationNeededHook(void* arg, sqlite3*, int, const char* name)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return;
	lua_pushstring(L, name);
	if (lua_pcall(L, 1, 0, 0) != 0)
		lua_pop(L, 1);
}

int WalPageHookCallback(void* arg, const void* page, int pageSize, unsigned pageNumber, unsigned dbSize, int isCommit)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return 0;
	lua_pushlstring(L, (const char*)page, pageSize);
	lua_pushnumber(L, pageNumber);
	lua_pushnumber(L, dbSize);
	lua_pushnumber(L, isCommit);
	return CallHook(L, 4, 1);
}

int WalCheckpointHookCallback(void* arg, sqlite3*)
{
	CallbackData* data = (CallbackData*)arg;
	lua_State* L = HookState(data);
	if (!L || !PushCallback(L, data->db, data->key))
		return 0;
	return CallHook(L, 0, 1);
}

/** The user function's, step's or final's slot key. */
std::string FunctionSlot(const char* key, char which) { return std::string(key) + "/" + which; }

void CallUserFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv, char which)
{
	CallbackData* data = (CallbackData*)sqlite3_user_data(ctx);
	lua_State* L = HookState(data);
	if (!L)
	{
		sqlite3_result_error(ctx, "libluasqlite3: the function belongs to another script state", -1);
		return;
	}
	if (!PushCallback(L, data->db, FunctionSlot(data->key, which).c_str()))
	{
		std::fputs("libluasqlite3: func_callback_wrapper: Warning: function is null\n", stderr);
		return;
	}
	lua_pushlightuserdata(L, ctx);
	int nargs = 1;
	if (which != 'z')
	{
		lua_pushnumber(L, argc);
		lua_pushlightuserdata(L, argv);
		nargs = 3;
	}
	const FunctionArguments outer = t_arguments;
	t_arguments = FunctionArguments{ argv, which != 'z' ? argc : 0 };
	const int status = lua_pcall(L, nargs, 0, 0);
	t_arguments = outer;
	if (status != 0)
	{
		const char* message = lua_tostring(L, -1);
		std::fprintf(stderr, "libluasqlite3: func_callback_wrapper: Warning: user function error: %s\n", message ? message : "");
		sqlite3_result_error(ctx, message ? message : "", -1);
		lua_pop(L, 1);
	}
}

void FunctionHook(sqlite3_context* ctx, int argc, sqlite3_value** argv) { CallUserFunction(ctx, argc, argv, 'f'); }
void StepHook(sqlite3_context* ctx, int argc, sqlite3_value** argv) { CallUserFunction(ctx, argc, argv, 's'); }
void FinalHook(sqlite3_context* ctx) { CallUserFunction(ctx, 0, nullptr, 'z'); }

// ---------------------------------------------------------------------------
// values shared by columns, arguments and results

bool IsInt32(double n) { return n == std::floor(n) && n >= -2147483648.0 && n <= 2147483647.0; }

void PushColumn(lua_State* L, sqlite3_stmt* stmt, int col)
{
	switch (sqlite3_column_type(stmt, col))
	{
	case SQLITE_INTEGER: lua_pushnumber(L, sqlite3_column_int(stmt, col)); break;
	case SQLITE_FLOAT: lua_pushnumber(L, sqlite3_column_double(stmt, col)); break;
	case SQLITE_TEXT:
	case SQLITE_BLOB:
		lua_pushlstring(L, (const char*)sqlite3_column_blob(stmt, col), sqlite3_column_bytes(stmt, col));
		break;
	case SQLITE_NULL: lua_pushnil(L); break;
	default: lua_pushboolean(L, 0); break;
	}
}

// ---------------------------------------------------------------------------
// database functions

/** The start of the pool keys of a state's databases: no key the engine or
 * another state uses begins with it. */
std::string StateKeyPrefix(const StateRecord* record) { return "\x01" + std::to_string(record->id) + "\x01"; }

void RemoveCallbacks(lua_State* L, DbHandle* h, sqlite3* db);

/** The state is being closed: every handle it still has lets go of its hooks,
 * and the connections of its pool keys close (their statements finalized). */
int CloseStateDatabases(lua_State* L)
{
	const StateRecord* record = (const StateRecord*)lua_touserdata(L, 1);
	if (!record || record->tag != kStateTag)
		return 0;
	lua_getfenv(L, 1);
	if (lua_istable(L, -1))
	{
		const int handles = lua_gettop(L);
		lua_pushnil(L);
		while (lua_next(L, handles) != 0)
		{
			lua_pop(L, 1);
			DbHandle* h = (DbHandle*)lua_touserdata(L, -1);
			if (h && h->tag == kDbTag)
			{
				CallHold hold;
				RemoveCallbacks(L, h, Connection(h));
				h->entity = nullptr;
			}
		}
	}
	lua_pop(L, 1);
	std::u16string prefix;
	KelmEngine::StringHelper::UTF8ToUTF16(StateKeyPrefix(record), prefix);
	CICDBManager::CloseEntitiesOfKeyPrefix(prefix);
	return 0;
}

/** The calling state's record, made on its first use. */
const StateRecord* GetStateRecord(lua_State* L)
{
	lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
	const StateRecord* found = (const StateRecord*)lua_touserdata(L, -1);
	lua_pop(L, 1);
	if (found && found->tag == kStateTag)
		return found;
	StateRecord* record = (StateRecord*)lua_newuserdata(L, sizeof(StateRecord));
	record->tag = kStateTag;
	record->id = g_nextStateId.fetch_add(1, std::memory_order_relaxed);
	lua_newtable(L);
	lua_createtable(L, 0, 1);
	lua_pushliteral(L, "k");
	lua_setfield(L, -2, "__mode");
	lua_setmetatable(L, -2);
	lua_setfenv(L, -2);
	lua_createtable(L, 0, 1);
	lua_pushcfunction(L, &CloseStateDatabases);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);
	return record;
}

/** Lists the handle at the top of the stack among its state's handles. */
void ListHandle(lua_State* L)
{
	lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
	lua_getfenv(L, -1);
	lua_pushvalue(L, -3);
	lua_pushboolean(L, 1);
	lua_rawset(L, -3);
	lua_pop(L, 2);
}

int l_open(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	if (!IsScriptDatabasePathAllowed(name))
	{
		lua_pushnumber(L, 1);
		lua_pushnil(L);
		return 2;
	}
	const StateRecord* record = GetStateRecord(L);
	// The state's own pool key for the name: its connection is nobody else's.
	const std::string key = StateKeyPrefix(record) + KelmEngine::StringHelper::AnsiToUTF8(name);
	DBEntity* entity;
	uint64_t generation;
	{
		// The reference is added, and the generation read, before another
		// thread can release or free the entity.
		std::lock_guard<std::recursive_mutex> lock(CICDBManager::GetMutex());
		entity = CICDBManager::OpenDBEntity(key.c_str(), name);
		if (entity && entity->IsOpened())
			entity->AddRef();
		else
			entity = nullptr;
		generation = CICDBManager::GetGeneration();
	}
	if (!entity)
	{
		lua_pushnumber(L, 1);
		lua_pushnil(L);
		return 2;
	}
	lua_pushnumber(L, 0);
	DbHandle* h = (DbHandle*)lua_newuserdata(L, sizeof(DbHandle));
	h->tag = kDbTag;
	h->entity = entity;
	h->generation = generation;
	h->L = L;
	h->record = record;
	ListHandle(L);
	return 2;
}

/** Removes every SQLite hook and function the handle registered. */
void RemoveCallbacks(lua_State* L, DbHandle* h, sqlite3* db)
{
	lua_pushlightuserdata(L, h);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		return;
	}
	if (db)
	{
		lua_pushnil(L);
		while (lua_next(L, -2) != 0)
		{
			if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TUSERDATA)
			{
				const CallbackData* data = (const CallbackData*)lua_touserdata(L, -1);
				const std::string key = data->key;
				if (key.rfind("F:", 0) == 0)
					sqlite3_create_function(db, key.c_str() + 2, data->nargs, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr);
				else if (key.rfind("C:", 0) == 0)
					sqlite3_create_collation(db, key.c_str() + 2, SQLITE_UTF8, nullptr, nullptr);
			}
			lua_pop(L, 1);
		}
		sqlite3_collation_needed(db, nullptr, nullptr);
		InstallSandboxAuthorizer(db);
		sqlite3_progress_handler(db, 0, nullptr, nullptr);
		sqlite3_trace(db, nullptr, nullptr);
		sqlite3_busy_handler(db, nullptr, nullptr);
		sqlite3_commit_hook(db, nullptr, nullptr);
		WalSetPageHook(db, nullptr, nullptr);
		WalSetCheckpointHook(db, nullptr, nullptr);
	}
	lua_pop(L, 1);
	lua_pushlightuserdata(L, h);
	lua_pushnil(L);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

int l_close(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	sqlite3* db = Connection(h);
	RemoveCallbacks(L, h, db);
	if (h->entity)
	{
		h->entity->Release();
		h->entity = nullptr;
	}
	return PushCode(L, SQLITE_OK);
}

int l_prepare(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	size_t length = 0;
	const char* sql = luaL_checklstring(L, 2, &length);
	sqlite3* db = Connection(h);
	if (!db)
		return PushCode(L, kMisuse);
	h->L = L;
	sqlite3_stmt* stmt = nullptr;
	const char* tail = nullptr;
	int rc;
	{
		CallScope call(h->record, L);
		rc = sqlite3_prepare(db, sql, (int)length, &stmt, &tail);
	}
	lua_pushnumber(L, rc);
	StmtHandle* s = (StmtHandle*)lua_newuserdata(L, sizeof(StmtHandle));
	s->tag = kStmtTag;
	s->db = h;
	s->stmt = stmt;
	// The statement keeps its database handle alive.
	lua_createtable(L, 1, 0);
	lua_pushvalue(L, 1);
	lua_rawseti(L, -2, 1);
	lua_setfenv(L, -2);
	if (tail && tail < sql + length && *tail)
		lua_pushlstring(L, tail, sql + length - tail);
	else
		lua_pushnil(L);
	return 3;
}

struct ExecContext
{
	lua_State* L;
	int function;
};

int ExecRow(void* arg, int columns, char** values, char** names)
{
	ExecContext* ctx = (ExecContext*)arg;
	lua_State* L = ctx->L;
	lua_pushvalue(L, ctx->function);
	lua_createtable(L, columns, 0);
	for (int i = 0; i < columns; ++i)
	{
		if (values[i])
		{
			lua_pushstring(L, values[i]);
			lua_rawseti(L, -2, i + 1);
		}
	}
	lua_createtable(L, columns, 0);
	for (int i = 0; i < columns; ++i)
	{
		lua_pushstring(L, names[i] ? names[i] : "");
		lua_rawseti(L, -2, i + 1);
	}
	return HookAnswer(L, lua_pcall(L, 2, 1, 0), 1) != 0;
}

int l_exec(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	const char* sql = luaL_checkstring(L, 2);
	CheckFunctionOrNil(L, 3);
	sqlite3* db = Connection(h);
	if (!db)
		return PushCode(L, kMisuse);
	h->L = L;
	ExecContext ctx{ L, 3 };
	const bool withFunction = lua_isfunction(L, 3);
	int rc;
	{
		CallScope call(h->record, L);
		rc = sqlite3_exec(db, sql, withFunction ? ExecRow : nullptr, withFunction ? &ctx : nullptr, nullptr);
	}
	if (rc != SQLITE_OK)
		KelmEngine::CLogger::GetSingleton().WriteFormated("SQL error for statement: %s \nerror msg:%s \n", sql, sqlite3_errmsg(db));
	return PushCode(L, rc);
}

int l_errcode(lua_State* L)
{
	sqlite3* db = Connection(CheckDb(L, 1));
	return PushCode(L, db ? sqlite3_errcode(db) : kMisuse);
}

int l_errmsg(lua_State* L)
{
	sqlite3* db = Connection(CheckDb(L, 1));
	lua_pushstring(L, db ? sqlite3_errmsg(db) : sqlite3_errstr(kMisuse));
	return 1;
}

int l_changes(lua_State* L)
{
	sqlite3* db = Connection(CheckDb(L, 1));
	lua_pushnumber(L, db ? sqlite3_changes(db) : 0);
	return 1;
}

int l_total_changes(lua_State* L)
{
	sqlite3* db = Connection(CheckDb(L, 1));
	lua_pushnumber(L, db ? sqlite3_total_changes(db) : 0);
	return 1;
}

int l_last_insert_rowid(lua_State* L)
{
	sqlite3* db = Connection(CheckDb(L, 1));
	lua_pushnumber(L, db ? (lua_Number)sqlite3_last_insert_rowid(db) : 0);
	return 1;
}

int l_interrupt(lua_State* L)
{
	if (sqlite3* db = Connection(CheckDb(L, 1)))
		sqlite3_interrupt(db);
	return 0;
}

/** The shared start of the hook setters: the handle at 1, the function (or
 * nil) at funcIndex stored in the slot. False when the handle is closed. */
bool SetHookSlot(lua_State* L, int funcIndex, const std::string& key, sqlite3** db, CallbackData** data)
{
	DbHandle* h = CheckDb(L, 1);
	CheckFunctionOrNil(L, funcIndex);
	*db = Connection(h);
	if (!*db)
		return false;
	h->L = L;
	*data = SetCallback(L, h, 1, key, funcIndex);
	return true;
}

int l_busy_timeout(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	const int ms = CheckInt(L, 2);
	sqlite3* db = Connection(h);
	if (!db)
		return PushCode(L, kMisuse);
	SetCallback(L, h, 1, "busy", 0);
	return PushCode(L, sqlite3_busy_timeout(db, ms));
}

int l_busy_handler(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "busy", &db, &data))
		return PushCode(L, kMisuse);
	return PushCode(L, sqlite3_busy_handler(db, data ? BusyHook : nullptr, data));
}

int l_progress_handler(lua_State* L)
{
	const int steps = CheckInt(L, 2);
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 3, "progress", &db, &data))
		return PushCode(L, kMisuse);
	sqlite3_progress_handler(db, steps, data ? ProgressHook : nullptr, data);
	return PushCode(L, sqlite3_errcode(db));
}

int l_commit_hook(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "commit", &db, &data))
		return PushCode(L, kMisuse);
	sqlite3_commit_hook(db, data ? CommitHook : nullptr, data);
	return PushCode(L, sqlite3_errcode(db));
}

int l_trace(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "trace", &db, &data))
		return PushCode(L, kMisuse);
	sqlite3_trace(db, data ? TraceHook : nullptr, data);
	return PushCode(L, SQLITE_OK);
}

int l_set_authorizer(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "auth", &db, &data))
		return PushCode(L, kMisuse);
	if (!data)
	{
		// the engine's own rules stay
		InstallSandboxAuthorizer(db);
		return PushCode(L, SQLITE_OK);
	}
	return PushCode(L, sqlite3_set_authorizer(db, AuthorizerHook, data));
}

int l_create_function(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	const char* name = luaL_checkstring(L, 2);
	const int nargs = CheckInt(L, 3);
	CheckFunctionOrNil(L, 4);
	CheckFunctionOrNil(L, 5);
	CheckFunctionOrNil(L, 6);
	sqlite3* db = Connection(h);
	if (!db)
		return PushCode(L, kMisuse);
	const std::string key = std::string("F:") + name;
	SetCallback(L, h, 1, FunctionSlot(key.c_str(), 'f'), 4);
	SetCallback(L, h, 1, FunctionSlot(key.c_str(), 's'), 5);
	SetCallback(L, h, 1, FunctionSlot(key.c_str(), 'z'), 6);
	const bool any = lua_isfunction(L, 4) || lua_isfunction(L, 5) || lua_isfunction(L, 6);
	// The registration's data, shared by its three slots.
	CallbackData* data = SetCallback(L, h, 1, key, 0, nargs, any);
	const bool scalar = lua_isfunction(L, 4);
	const int rc = sqlite3_create_function(db, name, nargs, SQLITE_UTF8, data, data && scalar ? FunctionHook : nullptr,
		data && !scalar ? StepHook : nullptr, data && !scalar ? FinalHook : nullptr);
	return PushCode(L, rc);
}

int l_create_collation(lua_State* L)
{
	const char* name = luaL_checkstring(L, 2);
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 3, std::string("C:") + name, &db, &data))
		return PushCode(L, kMisuse);
	return PushCode(L, sqlite3_create_collation(db, name, SQLITE_UTF8, data, data ? CollationHook : nullptr));
}

int l_collation_needed(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "collneeded", &db, &data))
		return PushCode(L, kMisuse);
	return PushCode(L, sqlite3_collation_needed(db, data, data ? CollationNeededHook : nullptr));
}

int l_wal_page_hook(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "walpage", &db, &data))
		return PushCode(L, kMisuse);
	WalSetPageHook(db, data ? WalPageHookCallback : nullptr, data);
	return PushCode(L, sqlite3_errcode(db));
}

int l_wal_inject_page(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	size_t size = 0;
	const char* page = luaL_checklstring(L, 2, &size);
	const lua_Number pageNumber = luaL_checknumber(L, 3);
	const lua_Number dbSize = luaL_checknumber(L, 4);
	const int isCommit = lua_isboolean(L, 5) ? lua_toboolean(L, 5) : KelmEngine::SaturatingCast<int>(luaL_optnumber(L, 5, 0));
	sqlite3* db = Connection(h);
	if (!db)
		return PushCode(L, kMisuse);
	if (pageNumber < 1 || pageNumber > 4294967295.0 || dbSize < 0 || dbSize > 4294967295.0 || size > 65536)
		return PushCode(L, kMisuse);
	CallScope call(h->record, L);
	return PushCode(L, WalInjectPage(db, page, (int)size, (unsigned)pageNumber, (unsigned)dbSize, isCommit));
}

int l_wal_checkpoint_hook(lua_State* L)
{
	sqlite3* db;
	CallbackData* data;
	if (!SetHookSlot(L, 2, "walckpt", &db, &data))
		return PushCode(L, kMisuse);
	WalSetCheckpointHook(db, data ? WalCheckpointHookCallback : nullptr, data);
	return PushCode(L, sqlite3_errcode(db));
}

int l_wal_checkpoint(lua_State* L)
{
	DbHandle* h = CheckDb(L, 1);
	const char* name = luaL_optstring(L, 2, nullptr);
	sqlite3* db = Connection(h);
	if (!db)
		return PushCode(L, kMisuse);
	h->L = L;
	CallScope call(h->record, L);
	return PushCode(L, sqlite3_wal_checkpoint(db, name));
}

// ---------------------------------------------------------------------------
// statement functions

int l_step(lua_State* L)
{
	StmtHandle* s = CheckStmt(L, 1);
	sqlite3_stmt* stmt = LiveStmt(s);
	if (!stmt)
		return PushCode(L, kMisuse);
	s->db->L = L;
	CallScope call(s->db->record, L);
	return PushCode(L, sqlite3_step(stmt));
}

int l_reset(lua_State* L)
{
	StmtHandle* s = CheckStmt(L, 1);
	sqlite3_stmt* stmt = LiveStmt(s);
	if (!stmt)
		return PushCode(L, kMisuse);
	// ending a statement can end its transaction, and a commit runs the commit hook
	CallScope call(s->db->record, L);
	return PushCode(L, sqlite3_reset(stmt));
}

int l_finalize(lua_State* L)
{
	StmtHandle* s = CheckStmt(L, 1);
	// A statement outlives a closed database: its connection stays until it is
	// finalized. A live one is held: its end can end a transaction (hooks run).
	LiveStmt(s);
	CallScope call(s->db->record, L);
	const int rc = sqlite3_finalize(s->stmt);
	s->stmt = nullptr;
	return PushCode(L, rc);
}

int l_bind_null(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	return PushCode(L, stmt ? sqlite3_bind_null(stmt, index) : kMisuse);
}

int l_bind_text(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	size_t n;
	const char* text = luaL_checklstring(L, 3, &n);
	return PushCode(L, stmt ? sqlite3_bind_text(stmt, index, text, (int)n, SQLITE_TRANSIENT) : kMisuse);
}

int l_bind_blob(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	size_t n;
	const char* data = luaL_checklstring(L, 3, &n);
	return PushCode(L, stmt ? sqlite3_bind_blob(stmt, index, data, (int)n, SQLITE_TRANSIENT) : kMisuse);
}

int l_bind_int(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	const int value = CheckInt(L, 3);
	return PushCode(L, stmt ? sqlite3_bind_int(stmt, index, value) : kMisuse);
}

int l_bind_double(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	const double value = luaL_checknumber(L, 3);
	return PushCode(L, stmt ? sqlite3_bind_double(stmt, index, value) : kMisuse);
}

int BindNumber(sqlite3_stmt* stmt, int index, double n)
{
	return IsInt32(n) ? sqlite3_bind_int(stmt, index, (int)n) : sqlite3_bind_double(stmt, index, n);
}

int l_bind_number(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	const double value = luaL_checknumber(L, 3);
	return PushCode(L, stmt ? BindNumber(stmt, index, value) : kMisuse);
}

int l_bind(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	int rc = kMisuse;
	switch (lua_type(L, 3))
	{
	case LUA_TNONE:
	case LUA_TNIL:
		if (stmt)
			rc = sqlite3_bind_null(stmt, index);
		break;
	case LUA_TBOOLEAN:
		if (stmt)
			rc = sqlite3_bind_int(stmt, index, lua_toboolean(L, 3) ? 1 : 0);
		break;
	case LUA_TNUMBER:
		if (stmt)
			rc = BindNumber(stmt, index, lua_tonumber(L, 3));
		break;
	case LUA_TSTRING:
		if (stmt)
		{
			size_t n;
			const char* text = lua_tolstring(L, 3, &n);
			rc = sqlite3_bind_text(stmt, index, text, (int)n, SQLITE_TRANSIENT);
		}
		break;
	default: return luaL_argerror(L, 3, "nil, boolean, number or string expected");
	}
	return PushCode(L, rc);
}

int l_bind_parameter_count(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	lua_pushnumber(L, stmt ? sqlite3_bind_parameter_count(stmt) : 0);
	return 1;
}

int l_bind_parameter_name(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	PushOptionalString(L, stmt ? sqlite3_bind_parameter_name(stmt, index) : nullptr);
	return 1;
}

int l_bind_parameter_name_x(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int index = CheckInt(L, 2);
	const char* name = stmt ? sqlite3_bind_parameter_name(stmt, index) : nullptr;
	PushOptionalString(L, name && *name ? name + 1 : nullptr);
	return 1;
}

/** The live statement and a column index in range, or null. */
sqlite3_stmt* StmtColumn(lua_State* L, int* col)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	*col = KelmEngine::SaturatingCast<int>(lua_tonumber(L, 2));
	if (*col == 0 && !lua_isnumber(L, 2))
		luaL_typerror(L, 2, "number");
	return stmt;
}

int l_column_blob(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	if (!stmt)
		return PushCode(L, kMisuse);
	const void* data = sqlite3_column_blob(stmt, col);
	lua_pushlstring(L, data ? (const char*)data : "", data ? sqlite3_column_bytes(stmt, col) : 0);
	return 1;
}

int l_column_text(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	if (!stmt)
		return PushCode(L, kMisuse);
	const unsigned char* text = sqlite3_column_text(stmt, col);
	lua_pushlstring(L, text ? (const char*)text : "", text ? sqlite3_column_bytes(stmt, col) : 0);
	return 1;
}

int l_column_int(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	return PushCode(L, stmt ? sqlite3_column_int(stmt, col) : 0);
}

int l_column_double(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	lua_pushnumber(L, stmt ? sqlite3_column_double(stmt, col) : 0);
	return 1;
}

int l_column_number(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	if (!stmt)
		lua_pushnumber(L, 0);
	else if (sqlite3_column_type(stmt, col) == SQLITE_INTEGER)
		lua_pushnumber(L, sqlite3_column_int(stmt, col));
	else
		lua_pushnumber(L, sqlite3_column_double(stmt, col));
	return 1;
}

int l_column(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	if (!stmt)
		lua_pushnil(L);
	else
		PushColumn(L, stmt, col);
	return 1;
}

int l_column_type(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	return PushCode(L, stmt ? sqlite3_column_type(stmt, col) : SQLITE_NULL);
}

int l_column_count(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	return PushCode(L, stmt ? sqlite3_column_count(stmt) : 0);
}

int l_data_count(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	return PushCode(L, stmt ? sqlite3_data_count(stmt) : 0);
}

int l_column_decltype(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	const char* text = stmt ? sqlite3_column_decltype(stmt, col) : nullptr;
	lua_pushstring(L, text ? text : "");
	return 1;
}

int l_column_name(lua_State* L)
{
	int col;
	sqlite3_stmt* stmt = StmtColumn(L, &col);
	const char* text = stmt ? sqlite3_column_name(stmt, col) : nullptr;
	lua_pushstring(L, text ? text : "");
	return 1;
}

int l_drow(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	if (!stmt)
		return 0;
	const int n = sqlite3_data_count(stmt);
	luaL_checkstack(L, n, "too many columns");
	for (int i = 0; i < n; ++i)
		PushColumn(L, stmt, i);
	return n;
}

int l_irow(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int n = stmt ? sqlite3_data_count(stmt) : 0;
	if (lua_istable(L, -1) && lua_gettop(L) >= 2)
		lua_settop(L, 2);
	else
		lua_createtable(L, n, 0);
	for (int i = 0; i < n; ++i)
	{
		PushColumn(L, stmt, i);
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

int l_arow(lua_State* L)
{
	sqlite3_stmt* stmt = ValueStmt(CheckStmt(L, 1));
	const int n = stmt ? sqlite3_data_count(stmt) : 0;
	if (lua_istable(L, -1) && lua_gettop(L) >= 2)
		lua_settop(L, 2);
	else
		lua_createtable(L, 0, n);
	for (int i = 0; i < n; ++i)
	{
		const char* name = sqlite3_column_name(stmt, i);
		lua_pushstring(L, name ? name : "");
		PushColumn(L, stmt, i);
		lua_rawset(L, -3);
	}
	return 1;
}

int l_complete(lua_State* L)
{
	lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)));
	return 1;
}

int l_libversion(lua_State* L)
{
	lua_pushstring(L, sqlite3_libversion());
	return 1;
}

// ---------------------------------------------------------------------------
// user-function results and arguments

int l_result_null(lua_State* L)
{
	sqlite3_result_null(CheckContext(L, 1));
	return 0;
}

int l_result_error(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	size_t n;
	const char* message = luaL_checklstring(L, 2, &n);
	sqlite3_result_error(ctx, message, (int)n);
	return 0;
}

int l_result_int(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	sqlite3_result_int(ctx, CheckInt(L, 2));
	return 0;
}

int l_result_double(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	sqlite3_result_double(ctx, luaL_checknumber(L, 2));
	return 0;
}

void ResultNumber(sqlite3_context* ctx, double n)
{
	if (IsInt32(n))
		sqlite3_result_int(ctx, (int)n);
	else
		sqlite3_result_double(ctx, n);
}

int l_result_number(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	ResultNumber(ctx, luaL_checknumber(L, 2));
	return 0;
}

int l_result_text(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	size_t n;
	const char* text = luaL_checklstring(L, 2, &n);
	sqlite3_result_text(ctx, text, (int)n, SQLITE_TRANSIENT);
	return 0;
}

int l_result_blob(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	size_t n;
	const char* data = luaL_checklstring(L, 2, &n);
	sqlite3_result_blob(ctx, data, (int)n, SQLITE_TRANSIENT);
	return 0;
}

int l_result_value(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	sqlite3_result_value(ctx, CheckValue(L, 2));
	return 0;
}

int l_result(lua_State* L)
{
	sqlite3_context* ctx = CheckContext(L, 1);
	switch (lua_type(L, 2))
	{
	case LUA_TNONE:
	case LUA_TNIL: sqlite3_result_null(ctx); break;
	case LUA_TBOOLEAN: sqlite3_result_int(ctx, lua_toboolean(L, 2) ? 1 : 0); break;
	case LUA_TNUMBER: ResultNumber(ctx, lua_tonumber(L, 2)); break;
	case LUA_TSTRING:
	{
		size_t n;
		const char* text = lua_tolstring(L, 2, &n);
		sqlite3_result_text(ctx, text, (int)n, SQLITE_TRANSIENT);
		break;
	}
	default:
		lua_settop(L, 0);
		lua_pushliteral(L, "libluasqlite3: Api usage error: Invalid argument to l_sqlite3_result:");
		return lua_error(L);
	}
	return 0;
}

int l_aggregate_count(lua_State* L)
{
	return PushCode(L, sqlite3_aggregate_count(CheckContext(L, 1)));
}

int l_aggregate_context(lua_State* L)
{
	lua_pushlightuserdata(L, sqlite3_aggregate_context(CheckContext(L, 1), 1));
	return 1;
}

int l_value_int(lua_State* L) { return PushCode(L, sqlite3_value_int(CheckValue(L, 1))); }

int l_value_double(lua_State* L)
{
	lua_pushnumber(L, sqlite3_value_double(CheckValue(L, 1)));
	return 1;
}

int l_value_number(lua_State* L)
{
	sqlite3_value* v = CheckValue(L, 1);
	if (sqlite3_value_type(v) == SQLITE_INTEGER)
		lua_pushnumber(L, sqlite3_value_int(v));
	else
		lua_pushnumber(L, sqlite3_value_double(v));
	return 1;
}

int l_value_text(lua_State* L)
{
	sqlite3_value* v = CheckValue(L, 1);
	const unsigned char* text = sqlite3_value_text(v);
	lua_pushlstring(L, text ? (const char*)text : "", text ? sqlite3_value_bytes(v) : 0);
	return 1;
}

int l_value_blob(lua_State* L)
{
	sqlite3_value* v = CheckValue(L, 1);
	const void* data = sqlite3_value_blob(v);
	lua_pushlstring(L, data ? (const char*)data : "", data ? sqlite3_value_bytes(v) : 0);
	return 1;
}

int l_value_type(lua_State* L) { return PushCode(L, sqlite3_value_type(CheckValue(L, 1))); }

int l_value(lua_State* L)
{
	sqlite3_value* v = CheckValue(L, 1);
	switch (sqlite3_value_type(v))
	{
	case SQLITE_INTEGER: lua_pushnumber(L, sqlite3_value_int(v)); break;
	case SQLITE_FLOAT: lua_pushnumber(L, sqlite3_value_double(v)); break;
	case SQLITE_TEXT:
	case SQLITE_BLOB: lua_pushlstring(L, (const char*)sqlite3_value_blob(v), sqlite3_value_bytes(v)); break;
	case SQLITE_NULL: lua_pushnil(L); break;
	default:
		lua_settop(L, 0);
		lua_pushliteral(L, "libluasqlite3: Internal error: Unknonw SQLITE data type.");
		return lua_error(L);
	}
	return 1;
}

// ---------------------------------------------------------------------------
// online backup

struct BackupHandle
{
	sqlite3_backup* backup;
	const StateRecord* record; // of the destination, whose log hook a step may run
	DbHandle* dst;			   // both kept alive by the registry while the backup is open
	DbHandle* src;
};

BackupHandle* CheckBackup(lua_State* L)
{
	BackupHandle* b = (BackupHandle*)luaL_checkudata(L, 1, kBackupMeta);
	if (!b->backup)
		luaL_argerror(L, 1, "attempt to use closed sqlite database backup");
	return b;
}

/** luaL_checkudata with the module's own type name in the error. */
int CheckBackupType(lua_State* L)
{
	void* p = lua_touserdata(L, 1);
	if (p && lua_getmetatable(L, 1))
	{
		luaL_getmetatable(L, kBackupMeta);
		const bool same = lua_rawequal(L, -1, -2);
		lua_pop(L, 2);
		if (same)
			return 0;
	}
	return luaL_typerror(L, 1, "sqlite database backup");
}

int FinishBackup(lua_State* L, BackupHandle* b)
{
	const int rc = sqlite3_backup_finish(b->backup);
	lua_pushlightuserdata(L, b->backup);
	lua_pushnil(L);
	lua_rawset(L, LUA_REGISTRYINDEX);
	b->backup = nullptr;
	return rc;
}

int l_backup_step(lua_State* L)
{
	CheckBackupType(L);
	BackupHandle* b = CheckBackup(L);
	const int pages = CheckInt(L, 2);
	// a step locks both connections and may run the destination's hooks;
	// ends the pool has freed are left to the backup, which keeps them open
	Connection(b->dst);
	Connection(b->src);
	CallScope call(b->record, L);
	return PushCode(L, sqlite3_backup_step(b->backup, pages));
}

int l_backup_remaining(lua_State* L)
{
	CheckBackupType(L);
	return PushCode(L, sqlite3_backup_remaining(CheckBackup(L)->backup));
}

int l_backup_pagecount(lua_State* L)
{
	CheckBackupType(L);
	return PushCode(L, sqlite3_backup_pagecount(CheckBackup(L)->backup));
}

int l_backup_finish(lua_State* L)
{
	CheckBackupType(L);
	return PushCode(L, FinishBackup(L, CheckBackup(L)));
}

int l_backup_gc(lua_State* L)
{
	BackupHandle* b = (BackupHandle*)luaL_checkudata(L, 1, kBackupMeta);
	if (b->backup)
		FinishBackup(L, b);
	return 0;
}

int l_backup_init(lua_State* L)
{
	DbHandle* dst = CheckDb(L, 1);
	const char* dstName = luaL_checkstring(L, 2);
	DbHandle* src = CheckDb(L, 3);
	const char* srcName = luaL_checkstring(L, 4);
	sqlite3* dstDb = Connection(dst);
	sqlite3* srcDb = Connection(src);
	if (!dstDb || !srcDb)
		return 0;
	sqlite3_backup* backup = sqlite3_backup_init(dstDb, dstName, srcDb, srcName);
	if (!backup)
		return 0;
	BackupHandle* b = (BackupHandle*)lua_newuserdata(L, sizeof(BackupHandle));
	b->backup = backup;
	b->record = dst->record;
	b->dst = dst;
	b->src = src;
	luaL_getmetatable(L, kBackupMeta);
	lua_setmetatable(L, -2);
	// Both handles stay alive while the backup is open.
	lua_pushlightuserdata(L, backup);
	lua_createtable(L, 2, 0);
	lua_pushvalue(L, 1);
	lua_rawseti(L, -2, 1);
	lua_pushvalue(L, 3);
	lua_rawseti(L, -2, 2);
	lua_rawset(L, LUA_REGISTRYINDEX);
	return 1;
}

// ---------------------------------------------------------------------------
// the module's tables

/** The functions that reach a connection: each call holds what it uses (CallHold). */
const luaL_Reg kFunctions[] = {
	{ "open", l_open },
	{ "close", l_close },
	{ "prepare", l_prepare },
	{ "step", l_step },
	{ "reset", l_reset },
	{ "finalize", l_finalize },
	{ "exec", l_exec },
	{ "errcode", l_errcode },
	{ "errmsg", l_errmsg },
	{ "changes", l_changes },
	{ "total_changes", l_total_changes },
	{ "last_insert_rowid", l_last_insert_rowid },
	{ "interrupt", l_interrupt },
	{ "busy_timeout", l_busy_timeout },
	{ "busy_handler", l_busy_handler },
	{ "progress_handler", l_progress_handler },
	{ "commit_hook", l_commit_hook },
	{ "trace", l_trace },
	{ "set_authorizer", l_set_authorizer },
	{ "create_function", l_create_function },
	{ "create_collation", l_create_collation },
	{ "collation_needed", l_collation_needed },
	{ "wal_page_hook", l_wal_page_hook },
	{ "wal_inject_page", l_wal_inject_page },
	{ "wal_checkpoint_hook", l_wal_checkpoint_hook },
	{ "wal_checkpoint", l_wal_checkpoint },
	{ "backup_init", l_backup_init },
	{ nullptr, nullptr },
};

/** The functions on a statement's values and a user function's arguments and
 * result: they reach no connection and hold nothing. */
const luaL_Reg kValueFunctions[] = {
	{ "bind_null", l_bind_null },
	{ "bind_text", l_bind_text },
	{ "bind_blob", l_bind_blob },
	{ "bind_int", l_bind_int },
	{ "bind_double", l_bind_double },
	{ "bind_number", l_bind_number },
	{ "bind", l_bind },
	{ "bind_parameter_count", l_bind_parameter_count },
	{ "bind_parameter_name", l_bind_parameter_name },
	{ "bind_parameter_name_x", l_bind_parameter_name_x },
	{ "column_blob", l_column_blob },
	{ "column_text", l_column_text },
	{ "column_int", l_column_int },
	{ "column_double", l_column_double },
	{ "column_number", l_column_number },
	{ "column", l_column },
	{ "column_type", l_column_type },
	{ "column_count", l_column_count },
	{ "data_count", l_data_count },
	{ "column_decltype", l_column_decltype },
	{ "column_name", l_column_name },
	{ "drow", l_drow },
	{ "irow", l_irow },
	{ "arow", l_arow },
	{ "complete", l_complete },
	{ "result_null", l_result_null },
	{ "result_error", l_result_error },
	{ "result_int", l_result_int },
	{ "result_double", l_result_double },
	{ "result_number", l_result_number },
	{ "result_text", l_result_text },
	{ "result_blob", l_result_blob },
	{ "result_value", l_result_value },
	{ "result", l_result },
	{ "aggregate_count", l_aggregate_count },
	{ "aggregate_context", l_aggregate_context },
	{ "value_int", l_value_int },
	{ "value_double", l_value_double },
	{ "value_number", l_value_number },
	{ "value_text", l_value_text },
	{ "value_blob", l_value_blob },
	{ "value_type", l_value_type },
	{ "value", l_value },
	{ "libversion", l_libversion },
	{ nullptr, nullptr },
};

struct NamedValue
{
	const char* name;
	int value;
};

const NamedValue kResultCodes[] = {
	{ "OK", 0 }, { "ERROR", 1 }, { "INTERNAL", 2 }, { "PERM", 3 }, { "ABORT", 4 }, { "BUSY", 5 }, { "LOCKED", 6 },
	{ "NOMEM", 7 }, { "READONLY", 8 }, { "INTERRUPT", 9 }, { "IOERR", 10 }, { "CORRUPT", 11 }, { "NOTFOUND", 12 },
	{ "FULL", 13 }, { "CANTOPEN", 14 }, { "PROTOCOL", 15 }, { "EMPTY", 16 }, { "SCHEMA", 17 }, { "TOOBIG", 18 },
	{ "CONSTRAINT", 19 }, { "MISMATCH", 20 }, { "MISUSE", 21 }, { "NOLFS", 22 }, { "AUTH", 23 }, { "ROW", 100 },
	{ "DONE", 101 }, { "DENY", 1 }, { "IGNORE", 2 }, { nullptr, 0 },
};

const NamedValue kTypeCodes[] = {
	{ "INTEGER", 1 }, { "INT", 1 }, { "FLOAT", 2 }, { "DOUBLE", 2 }, { "TEXT", 3 }, { "BLOB", 4 }, { "NULL", 5 }, { nullptr, 0 },
};

const NamedValue kAuthorizerCodes[] = {
	{ "CREATE_INDEX", 1 }, { "CREATE_TABLE", 2 }, { "CREATE_TEMP_INDEX", 3 }, { "CREATE_TEMP_TABLE", 4 },
	{ "CREATE_TEMP_TRIGGER", 5 }, { "CREATE_TEMP_VIEW", 6 }, { "CREATE_TRIGGER", 7 }, { "CREATE_VIEW", 8 },
	{ "DROP_INDEX", 10 }, { "DROP_TABLE", 11 }, { "DROP_TEMP_INDEX", 12 }, { "DROP_TEMP_TABLE", 13 },
	{ "DROP_TEMP_TRIGGER", 14 }, { "DROP_TEMP_VIEW", 15 }, { "DROP_TRIGGER", 16 }, { "DROP_VIEW", 17 }, { "INSERT", 18 },
	{ "PRAGMA", 19 }, { "READ", 20 }, { "SELECT", 21 }, { "TRANSACTION", 22 }, { "UPDATE", 23 }, { "ATTACH", 24 },
	{ "DETACH", 25 }, { nullptr, 0 },
};

void PushValues(lua_State* L, const NamedValue* values)
{
	lua_newtable(L);
	for (; values->name; ++values)
	{
		lua_pushnumber(L, values->value);
		lua_setfield(L, -2, values->name);
	}
}

/** Runs the module function whose entry is the upvalue with a hold for the
 * entities it uses. */
int HeldCall(lua_State* L)
{
	const luaL_Reg* entry = (const luaL_Reg*)lua_touserdata(L, lua_upvalueindex(1));
	CallHold hold;
	return entry->func(L);
}

void SetHeldFunctions(lua_State* L, const luaL_Reg* entries)
{
	for (const luaL_Reg* entry = entries; entry->name; ++entry)
	{
		lua_pushlightuserdata(L, (void*)entry);
		lua_pushcclosure(L, &HeldCall, 1);
		lua_setfield(L, -2, entry->name);
	}
}

const luaL_Reg kBackupMethods[] = {
	{ "step", l_backup_step },
	{ "remaining", l_backup_remaining },
	{ "pagecount", l_backup_pagecount },
	{ "finish", l_backup_finish },
	{ "__gc", l_backup_gc },
	{ nullptr, nullptr },
};
} // namespace

int luaopen_sqlite3(lua_State* L)
{
	if (luaL_newmetatable(L, kBackupMeta))
	{
		lua_pushvalue(L, -1);
		lua_setfield(L, -2, "__index");
		SetHeldFunctions(L, kBackupMethods);
	}
	lua_pop(L, 1);
	lua_newtable(L);
	SetHeldFunctions(L, kFunctions);
	luaL_register(L, nullptr, kValueFunctions);
	PushValues(L, kResultCodes);
	PushValues(L, kTypeCodes);
	PushValues(L, kAuthorizerCodes);
	return 4;
}
} // namespace KelmInfoCenter
