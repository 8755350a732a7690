#pragma once
// The script namespace QEL: activation, loading and code, timers, table text,
// channels, runtime states, network entries, JSON and compression.
//
// Every entry is a static function without state. Entries that act in the
// calling state find it from the Lua state of their first argument (or the
// calling Lua state); a Lua state that belongs to no runtime state gives the
// entry's empty result.
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmQELRuntimeState.h"
#include "KelmScriptBindings/luabind/object.hpp"

#include <memory>
#include <string>

namespace QEL
{
class CQELRuntime;
class CQELRuntimeState;
} // namespace QEL

namespace KelmScripting
{
class CQEL
{
public:
	/** The runtime state owning the Lua state (or coroutine) L, or empty. */
	static std::shared_ptr<QEL::CQELRuntimeState> GetCallingState(lua_State* L);
	static std::shared_ptr<QEL::CQELRuntimeState> GetCallingState(const luabind::object& o);
	/** The runtime of the calling state, else the runtime singleton. */
	static QEL::CQELRuntime* GetRuntime(lua_State* L);

	// ---- activation, loading and code --------------------------------------
	static int activate(const luabind::object& address, const luabind::object& message);
	static int activate3(const luabind::object& address, const luabind::object& message, int channel);
	static int activate5(const luabind::object& address, const luabind::object& message, int channel, int priority, int transport);
	static int activate1(const luabind::object& address);
	static void call(const luabind::object& file, const luabind::object& message);
	static void load(lua_State* L, const luabind::object& file);
	static void load2(lua_State* L, const luabind::object& file, bool reload);
	static void this_(lua_State* L, const luabind::object& func);
	static void this2(lua_State* L, const luabind::object& func, const luabind::object& options);
	static int export_(lua_State* L);
	static int filename(lua_State* L);
	static void DoString(lua_State* L, const luabind::object& code);
	static void DoString2(lua_State* L, const luabind::object& code, const char* chunkName);
	static bool SetTimer(const luabind::object& id, float seconds, const luabind::object& callback);
	static bool KillTimer(const luabind::object& id);
	static bool ChangeTimer(const luabind::object& id, int dueTime, int period);
	static void ShowWindow(bool show);
	static void test(const luabind::object&) {}

	// ---- table text --------------------------------------------------------------
	static const char* SerializeToSCode(const char* name, const luabind::object& value);
	static const char* SerializeToSCode3(const char* name, const luabind::object& value, bool sort);
	/** The checks read every byte of the text, NUL bytes included; nil is not pure data. */
	static bool IsSCodePureData(luabind::text_or_nil text);
	static bool IsPureData(luabind::text_or_nil text);
	static bool IsPureTable(luabind::text_or_nil text);
	static luabind::object LoadTableFromString(const luabind::object& text);
	static luabind::object LoadObjectFromString(const luabind::object& text);
	static const char* GetSourceName() { return ""; }
	static void SetSourceName(const char*) {}

	// ---- channels --------------------------------------------------------------------
	static void SetDefaultChannel(lua_State* L, int channel);
	static int GetDefaultChannel(lua_State* L);
	static void SetChannelProperty(lua_State* L, int channel, int priority, int transport);
	static void ResetChannelProperties(lua_State* L);
	static void GetChannelProperty(lua_State* L, int channel, int* priority, int* transport);
	static luabind::object GetLuaState(const char* name, const luabind::object& out);

	// ---- runtime states ------------------------------------------------------------------
	static KelmQELRuntimeState CreateRuntimeState(lua_State* L, const char* name, int type);
	static KelmQELRuntimeState GetRuntimeState(lua_State* L, const char* name);
	static KelmQELRuntimeState CreateGetRuntimeState(lua_State* L, const char* name, int type);
	static bool DeleteRuntimeState(lua_State* L, const KelmQELRuntimeState& handle);
	static luabind::object GetStats(lua_State* L, const luabind::object& names);
	static KelmAttributeObject GetAttributeObject(lua_State* L);

	// ---- network -----------------------------------------------------------------------------
	static void StartNetServer(const luabind::object& host, const luabind::object& port);
	static void StopNetServer();
	static int Ping(const char* host, const char* port, int waitTime, bool tcp);
	static void AddPublicFile(const char* file, int id);
	static void ClearPublicFiles();
	static bool AddQELRuntimeAddress(const luabind::object& options);
	static const char* GetIP(const char* nid);
	static void accept(const luabind::object& tid, const luabind::object& nid);
	static void SetProtocol(const char* nid, int protocol);
	static void reject(const luabind::object& options);
	static void SetUseCompression(bool incoming, bool outgoing);
	static void SetCompressionKey(const luabind::object& options);
	static void EnableNetWork(bool, const char*, const char*) {}
	static void AddDNSRecord(const char*, const char*) {}
	static const char* GetExternalIP();
	static void RegisterWSCallBack(lua_State* L, const char* name, const char* callback);
	static void UnregisterWSCallBack(lua_State* L, const char* name);
	static void RegisterEvent(int type, const char* id, const char* script);
	static void UnregisterEvent(int type, const char* id);

	// ---- JSON and compression ------------------------------------------------------
	/** Reads every byte of the text as strict JSON (RFC 8259) into the table. */
	static bool FromJson(luabind::text_or_nil json, const luabind::object& output);
	static const char* ToJson(const luabind::object& value);
	static const char* ToJson2(const luabind::object& value, bool emptyTableAsArray);
	static bool Compress(const luabind::object& table);
	static bool Decompress(const luabind::object& table);

	// ---- native forms for engine code -------------------------------------------------
	static int activate_(const char* file, const char* code, int channel, int priority, int transport);
	static int activate2_(const char* file, const char* code);
	static void call_(const char* file, const char* code);
	static bool load_(const char* file, bool reload);
	static void DoString_(const char* code);
};

/** The QEL library registration: the QEL namespace, then the raw functions
 * QEL.export and QEL.filename, and QEL.LoadTableFromString of one text read
 * without the binding (other calls still go to the bound function). */
void LoadHAPI_QEL(lua_State* L);
/** The KelmNetwork namespace of the engine library. */
void LoadHAPI_Network(lua_State* L);
} // namespace KelmScripting
