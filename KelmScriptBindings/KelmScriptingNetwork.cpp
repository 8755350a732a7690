/*
 * Implements the network functions that scripts call, mostly by checking and converting Lua
 * arguments and passing them to the runtime singleton. Adding peer addresses and asking for the
 * external address go through a replaceable peers object instead, with a built-in default while
 * none is registered. WebSocket callbacks go to the runtime that belongs to the calling Lua state,
 * and events to the application services. Options tables are read by pushing them on the Lua
 * stack, and each path has to pop what it pushed before it returns or throws.
 */
#include "KelmScriptBindings/KelmScriptingNetwork.h"

#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELRuntime.h"
#include "util/Logger.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstdlib>
#include <string>

using QEL::CQELRuntime;

namespace KelmScripting
{
namespace
{
// Null selects the built-in default in GetScriptNetworkPeers. The object is not owned here, so
// whoever registers it must keep it alive while it can be used.
std::atomic<IScriptNetworkPeers*> g_peers{nullptr};

/** The string value of field `key` of the table at index, else `fallback`. */
std::string TextField(lua_State* L, int index, const char* key, const char* fallback)
{
	lua_getfield(L, index, key);
	// Only a real Lua string counts: port = 7000 written as a number gives the fallback, port =
	// "7000" is taken. The text is copied before the pop.
	std::string value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : fallback;
	lua_pop(L, 1);
	return value;
}

/** The value of an object as a C string when it is a Lua string, else null.
 * Valid while the object lives. */
const char* TextOf(const luabind::object& o)
{
	lua_State* L = o.interpreter();
	o.push(L);
	const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
	lua_pop(L, 1);
	return s;
}

} // namespace

std::string IScriptNetworkPeers::GetExternalIP()
{
	// the first address of the machine's list that reads as IPv4
	const std::string list = CQELRuntime::GetExternalIPList();
	// Splits at commas, semicolons and white space. In "x, y" the first item is "x" and pos moves
	// to 2; the space there gives an empty item, which is skipped, and the next round reads "y".
	// After the last item pos passes the end and the loop stops; with no match the result is
	// empty.
	std::size_t pos = 0;
	while (pos < list.size())
	{
		std::size_t end = list.find_first_of(",; \t\r\n", pos);
		if (end == std::string::npos)
			end = list.size();
		const std::string item = list.substr(pos, end - pos);
		in_addr a{};
		if (!item.empty() && inet_pton(AF_INET, item.c_str(), &a) == 1)
			return item;
		pos = end + 1;
	}
	return std::string();
}

IScriptNetworkPeers& GetScriptNetworkPeers()
{
	// Built on the first call and kept, so the function always has an object to return and callers
	// need no null test.
	static IScriptNetworkPeers s_default;
	IScriptNetworkPeers* peers = g_peers.load();
	return peers ? *peers : s_default;
}

void SetScriptNetworkPeers(IScriptNetworkPeers* peers) { g_peers.store(peers); }

// ---------------------------------------------------------------------------
// QEL network entries: forwards to the runtime's network surface

void CQEL::StartNetServer(const luabind::object& host, const luabind::object& port)
{
	// A host or port that is not a string is passed on as null. The pointers hold for the call
	// because both objects outlive it.
	CQELRuntime::GetInstance()->QEL_StartNetServer(TextOf(host), TextOf(port));
}

void CQEL::StopNetServer() { CQELRuntime::GetInstance()->QEL_StopNetServer(); }

int CQEL::Ping(const char* host, const char* port, int waitTime, bool tcp) { return CQELRuntime::QEL_Ping(host, port, waitTime, tcp); }

void CQEL::AddPublicFile(const char* file, int id)
{
	if (file)
		CQELRuntime::GetInstance()->QEL_AddPublicFile(file, id);
}

void CQEL::ClearPublicFiles() { CQELRuntime::GetInstance()->QEL_ClearPublicFiles(); }

bool CQEL::AddQELRuntimeAddress(const luabind::object& options)
{
	lua_State* L = options.interpreter();
	options.push(L);
	const int t = lua_gettop(L);
	if (!lua_istable(L, t))
	{
		lua_pop(L, 1);
		return false;
	}
	const std::string host = TextField(L, t, "host", "127.0.0.1");
	const std::string port = TextField(L, t, "port", "60001");
	const std::string nid = TextField(L, t, "nid", "localhost");
	lua_getfield(L, t, "isUDP");
	// Only the boolean true selects UDP; a value such as 1 or "true" leaves the address on TCP.
	const bool isUDP = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
	lua_pop(L, 2);
	if (!isUDP)
		return GetScriptNetworkPeers().AddTCPAddress(host, port, nid);
	// inet_pton resolves no names, so a UDP host must be numeric and "localhost" raises the error,
	// while the TCP path above hands the host text on as it is.
	in_addr address{};
	if (inet_pton(AF_INET, host.c_str(), &address) != 1)
		throw luabind::error("AddQELRuntimeAddress: the UDP host '" + host + "' is not a dotted IPv4 address");
	// Both address and port are handed over in network byte order: 60001 is 0xEA61 and is held as
	// 0x61EA on a little-endian machine.
	const uint16_t udpPort = htons((uint16_t)std::atoi(port.c_str()));
	return GetScriptNetworkPeers().AddUDPAddress(address.s_addr, udpPort, nid);
}

const char* CQEL::GetIP(const char* nid)
{
	if (!nid)
		return "";
	return KeepScriptText(CQELRuntime::QEL_GetIP(nid));
}

// Without a string tid nothing happens; a nid that is no string is passed on as null.
void CQEL::accept(const luabind::object& tid, const luabind::object& nid)
{
	const char* t = TextOf(tid);
	if (t)
		CQELRuntime::GetInstance()->QEL_accept(t, TextOf(nid));
}

void CQEL::SetProtocol(const char* nid, int protocol)
{
	if (nid)
		CQELRuntime::GetInstance()->QEL_SetProtocol(nid, protocol);
}

// Takes either the nid itself or a table with "nid" and "reason"; the plain string form leaves the
// reason at 0. The nid is copied, since the stack is popped before the runtime is called.
void CQEL::reject(const luabind::object& options)
{
	lua_State* L = options.interpreter();
	options.push(L);
	const int t = lua_gettop(L);
	std::string nid;
	// Tells a missing nid from an empty one: "" is still forwarded, a table without the field is
	// not.
	bool hasNid = false;
	int reason = 0;
	if (lua_type(L, t) == LUA_TSTRING)
	{
		nid = lua_tostring(L, t);
		hasNid = true;
	}
	else if (lua_istable(L, t))
	{
		lua_getfield(L, t, "nid");
		if (lua_type(L, -1) == LUA_TSTRING)
		{
			nid = lua_tostring(L, -1);
			hasNid = true;
		}
		lua_getfield(L, t, "reason");
		if (lua_type(L, -1) == LUA_TNUMBER)
			reason = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
		lua_pop(L, 2);
	}
	lua_pop(L, 1);
	if (hasNid)
		CQELRuntime::GetInstance()->QEL_reject(nid.c_str(), reason);
}

void CQEL::SetUseCompression(bool incoming, bool outgoing) { CQELRuntime::GetInstance()->SetUseCompression(incoming, outgoing); }

void CQEL::SetCompressionKey(const luabind::object& options)
{
	lua_State* L = options.interpreter();
	options.push(L);
	const int t = lua_gettop(L);
	if (!lua_istable(L, t))
	{
		lua_pop(L, 1);
		return;
	}
	lua_getfield(L, t, "key");
	const int kt = lua_type(L, -1);
	if (kt != LUA_TSTRING && kt != LUA_TNIL)
	{
		// Removes the key and the table before throwing, so that the error leaves the stack
		// balanced.
		lua_pop(L, 2);
		throw luabind::error("SetCompressionKey: key must be a string");
	}
	std::string key;
	if (kt == LUA_TSTRING)
	{
		std::size_t n = 0;
		const char* s = lua_tolstring(L, -1, &n);
		key.assign(s, n);
	}
	lua_getfield(L, t, "size");
	const int size = lua_type(L, -1) == LUA_TNUMBER ? luabind::detail::number_cast<int>(lua_tonumber(L, -1)) : 0;
	lua_getfield(L, t, "UsePlainTextEncoding");
	const int plain = lua_type(L, -1) == LUA_TNUMBER ? luabind::detail::number_cast<int>(lua_tonumber(L, -1)) : 0;
	lua_pop(L, 4);
	// never copy beyond the key text or the codec's 64 bytes
	int length = size < 0 ? 0 : size;
	// A key of 10 bytes with size 16 gives 10, one of 100 bytes with size 80 gives 64, and a
	// negative or absent size gives 0. A nil key is passed on as null with length 0.
	if (length > (int)key.size())
		length = (int)key.size();
	if (length > 64)
		length = 64;
	CQELRuntime::GetInstance()->SetCompressionKey(kt == LUA_TSTRING ? key.c_str() : nullptr, length, plain);
}

// The peers return a temporary string that dies with this statement, so the pointer given to the
// script has to come from KeepScriptText.
const char* CQEL::GetExternalIP() { return KeepScriptText(GetScriptNetworkPeers().GetExternalIP()); }

void CQEL::RegisterWSCallBack(lua_State* L, const char* name, const char* callback)
{
	// Uses the runtime of the calling state and not the singleton; a state without one ignores the
	// call.
	if (CQELRuntime* runtime = GetRuntime(L))
		runtime->QEL_RegisterWSCallBack(name, callback);
}

void CQEL::UnregisterWSCallBack(lua_State* L, const char* name)
{
	if (CQELRuntime* runtime = GetRuntime(L))
		runtime->QEL_UnregisterWSCallBack(name);
}

void CQEL::RegisterEvent(int type, const char* id, const char* script)
{
	// Types other than 0 are ignored without notice. The id gets a prefix, so "x" is registered as
	// "_nx"; UnregisterEvent has to build the same name to find it.
	if (type == 0 && id && script)
		GetScriptAppServices().RegisterEvent(std::string("_n") + id, script);
}

void CQEL::UnregisterEvent(int type, const char* id)
{
	if (type == 0 && id)
		GetScriptAppServices().UnregisterEvent(std::string("_n") + id);
}

// ---------------------------------------------------------------------------
// KelmNetwork

void KelmNetwork::SetNerveCenterAddress(const char*) { KelmEngine::CLogger::GetSingleton().ForcedLog(0, "OBSOLETED API", KELM_LOG_LOCATION); }

// The address is ignored and the call only logged. As the entry is still registered below, a
// script that uses it gets a log line and not an error about a nil value.
void KelmNetwork::SetNerveReceptorAddress(const char*) { KelmEngine::CLogger::GetSingleton().ForcedLog(0, "OBSOLETED API", KELM_LOG_LOCATION); }

void LoadHAPI_Network(lua_State* L)
{
	using namespace luabind;
	// any_thread lets states on their own threads call these entries, unlike the namespaces bound
	// to the main thread.
	module(L)[namespace_("KelmNetwork", any_thread)[
		def("IsNetworkLayerRunning", &KelmNetwork::IsNetworkLayerRunning),
		def("SetNerveCenterAddress", &KelmNetwork::SetNerveCenterAddress),
		def("SetNerveReceptorAddress", &KelmNetwork::SetNerveReceptorAddress),
		def("EnableNetwork", &KelmNetwork::EnableNetwork)
	]];
}
} // namespace KelmScripting
