#include "KelmScriptBindings/KelmQELRuntimeState.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingNetwork.h"
#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELMessage.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <cstdint>
#include <cstring>
#include <string>

using QEL::CQELRuntime;
using QEL::CQELRuntimeState;

namespace KelmScripting
{
namespace
{
luabind::object NewTable(lua_State* L)
{
	lua_newtable(L);
	luabind::object t(luabind::from_stack(L, -1));
	lua_pop(L, 1);
	return t;
}

/** Whether the calling Lua state may run the target state's Lua code now:
 * only the thread that consumes the target's queue may. That is the
 * caller's own state, or any main-thread state when the target is hosted on
 * the main thread too. */
bool MayRunOnCaller(lua_State* caller, CQELRuntimeState& target)
{
	std::shared_ptr<CQELRuntimeState> self = CQEL::GetCallingState(caller);
	if (!self)
		return false;
	if (self.get() == &target)
		return true;
	return target.IsHostedOnMainThread() && self->IsHostedOnMainThread() && !self->IsOnOwnThread();
}
} // namespace

KelmQELRuntimeState::KelmQELRuntimeState(CQELRuntimeState* state)
{
	if (state)
		m_state = state->weak_from_this();
}

const char* KelmQELRuntimeState::GetName() const
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	if (!s)
		return nullptr;
	// copied: the name is pushed into Lua right after the call, when the
	// state may already be gone
	thread_local std::string name;
	name = s->GetName();
	return name.c_str();
}

int KelmQELRuntimeState::Start()
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	if (!s)
		return 0;
	// a state hosted on the main thread moves to its own thread at the end of the frame
	if (CQELRuntime* runtime = s->GetRuntime())
		runtime->StartStateThread(s);
	else
		s->Run_Async();
	return 0;
}

void KelmQELRuntimeState::Reset()
{
	if (std::shared_ptr<CQELRuntimeState> s = lock())
		s->Reset(nullptr);
}

void KelmQELRuntimeState::Reset1(const char* code)
{
	if (std::shared_ptr<CQELRuntimeState> s = lock())
		s->Reset(code);
}

int KelmQELRuntimeState::GetCurrentQueueSize() const
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	return s ? s->GetCurrentQueueSize() : 0;
}

int KelmQELRuntimeState::GetProcessedMsgCount() const
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	return s ? s->GetProcessedMsgCount() : 0;
}

int KelmQELRuntimeState::GetMsgQueueSize() const
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	return s ? s->GetMsgQueueSize() : 0;
}

void KelmQELRuntimeState::SetMsgQueueSize(int size)
{
	if (std::shared_ptr<CQELRuntimeState> s = lock())
		s->SetMsgQueueSize(size);
}

int KelmQELRuntimeState::GetMsgQueueByteLimit() const
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	if (!s)
		return 0;
	const int64_t limit = s->GetMsgQueueByteLimit();
	return limit > INT32_MAX ? INT32_MAX : (int)limit;
}

void KelmQELRuntimeState::SetMsgQueueByteLimit(int bytes)
{
	if (std::shared_ptr<CQELRuntimeState> s = lock())
		s->SetMsgQueueByteLimit(bytes);
}

void KelmQELRuntimeState::WaitForMessage() { WaitForMessage1(-1); }

void KelmQELRuntimeState::WaitForMessage1(int count)
{
	if (std::shared_ptr<CQELRuntimeState> s = lock())
		s->WaitForMessage(count);
}

luabind::object KelmQELRuntimeState::GetField(const char* name, const luabind::object& defaultValue) const
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	std::lock_guard<std::recursive_mutex> shared(KelmAttributeObject::SharedObjectMutex());
	return KelmAttributeObject::GetFieldOf(s.get(), name, defaultValue);
}

void KelmQELRuntimeState::SetField(const char* name, const luabind::object& value)
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	std::lock_guard<std::recursive_mutex> shared(KelmAttributeObject::SharedObjectMutex());
	KelmAttributeObject::SetFieldOf(s.get(), name, value);
}

luabind::object KelmQELRuntimeState::PeekMessage(int index, const luabind::object& out) { return InspectMessage(index, out, false); }

luabind::object KelmQELRuntimeState::PopMessageAt(int index, const luabind::object& out) { return InspectMessage(index, out, true); }

luabind::object KelmQELRuntimeState::InspectMessage(int index, const luabind::object& out, bool pop)
{
	std::shared_ptr<CQELRuntimeState> s = lock();
	lua_State* L = out.interpreter();
	if (!s || out.type() != LUA_TTABLE)
		return out;
	QEL::QELMessage_ptr msg = pop ? s->PopMessageAt(index) : s->PeekMessage(index);
	out.push(L);
	const int t = lua_gettop(L);
	if (!msg)
	{
		lua_pushboolean(L, 0);
		lua_setfield(L, t, "filename");
		lua_pop(L, 1);
		return out;
	}
	bool wantFile = false, wantCode = false, wantMsg = false, wantProcess = false;
	lua_pushnil(L);
	while (lua_next(L, t) != 0)
	{
		if (lua_type(L, -2) == LUA_TSTRING)
		{
			const char* key = lua_tostring(L, -2);
			wantFile |= std::strcmp(key, "filename") == 0;
			wantCode |= std::strcmp(key, "code") == 0;
			wantMsg |= std::strcmp(key, "msg") == 0;
			wantProcess |= pop && std::strcmp(key, "process") == 0;
		}
		lua_pop(L, 1);
	}
	const char* code = msg->GetCode();
	const int length = msg->GetCodeLength();
	if (wantFile)
	{
		lua_pushlstring(L, msg->GetFileName().data(), msg->GetFileName().size());
		lua_setfield(L, t, "filename");
	}
	if (wantCode)
	{
		lua_pushlstring(L, code, (std::size_t)length);
		lua_setfield(L, t, "code");
	}
	if (wantMsg && length >= 5 && std::strncmp(code, "msg=", 4) == 0)
	{
		if (!QEL::QELHelper::StringToLuaObject(code + 4, length - 4, L))
			lua_newtable(L);
		lua_setfield(L, t, "msg");
	}
	if (wantProcess)
	{
		// A state's Lua code runs only on the thread that consumes its queue:
		// from any other thread the message goes back to the front of the
		// state's queue and the result is that of the posting.
		const int result = MayRunOnCaller(L, *s) ? s->ProcessMsg(msg) : s->SendMessage(msg, 1);
		lua_pushinteger(L, result);
		lua_setfield(L, t, "result");
	}
	lua_pop(L, 1);
	return out;
}

luabind::object KelmQELRuntimeState::GetStats(lua_State* L, const luabind::object& names) const
{
	luabind::object result = NewTable(L);
	if (names.type() != LUA_TTABLE)
		return result;
	std::shared_ptr<CQELRuntimeState> s = lock();
	result.push(L);
	const int r = lua_gettop(L);
	names.push(L);
	const int n = lua_gettop(L);
	lua_pushnil(L);
	while (lua_next(L, n) != 0)
	{
		lua_pop(L, 1);
		if (lua_type(L, -1) != LUA_TSTRING)
			continue;
		const std::string key = lua_tostring(L, -1);
		IScriptNetworkPeers& peers = GetScriptNetworkPeers();
		if (key == "connection_count")
		{
			lua_pushinteger(L, peers.GetConnectionCount());
			lua_setfield(L, r, "connection_count");
		}
		else if (key == "nids_str")
		{
			std::string text;
			text.reserve(500);
			for (const std::string& nid : peers.GetAcceptedNids())
				text.append(nid).push_back(',');
			lua_pushlstring(L, text.data(), text.size());
			lua_setfield(L, r, "nids_str");
		}
		else if (key == "nids")
		{
			lua_newtable(L);
			int count = 0;
			for (const std::string& nid : peers.GetAcceptedNids())
			{
				lua_pushlstring(L, nid.data(), nid.size());
				lua_rawseti(L, -2, ++count);
			}
			lua_setfield(L, r, "nids");
		}
		else if (key == "loadedfiles" && s)
		{
			lua_newtable(L);
			for (const auto& [file, status] : s->CopyLoadedFiles())
			{
				lua_pushlstring(L, file.data(), file.size());
				lua_pushinteger(L, status);
				lua_rawset(L, -3);
			}
			lua_setfield(L, r, "loadedfiles");
		}
	}
	lua_settop(L, r - 1);
	return result;
}

// ---------------------------------------------------------------------------
// QEL entries over runtime states

KelmQELRuntimeState CQEL::CreateRuntimeState(lua_State* L, const char* name, int type)
{
	CQELRuntime* runtime = GetRuntime(L);
	return runtime ? KelmQELRuntimeState(runtime->CreateRuntimeState(name ? name : "", type)) : KelmQELRuntimeState();
}

KelmQELRuntimeState CQEL::GetRuntimeState(lua_State* L, const char* name)
{
	CQELRuntime* runtime = GetRuntime(L);
	return runtime ? KelmQELRuntimeState(runtime->GetRuntimeState(name ? name : "")) : KelmQELRuntimeState();
}

KelmQELRuntimeState CQEL::CreateGetRuntimeState(lua_State* L, const char* name, int type)
{
	CQELRuntime* runtime = GetRuntime(L);
	return runtime ? KelmQELRuntimeState(runtime->CreateGetRuntimeState(name ? name : "", type)) : KelmQELRuntimeState();
}

bool CQEL::DeleteRuntimeState(lua_State* L, const KelmQELRuntimeState& handle)
{
	std::shared_ptr<CQELRuntimeState> s = handle.lock();
	if (!s)
		return true;
	CQELRuntime* runtime = s->GetRuntime() ? s->GetRuntime() : GetRuntime(L);
	return runtime ? runtime->DeleteRuntimeState(s) : false;
}

luabind::object CQEL::GetStats(lua_State* L, const luabind::object& names)
{
	CQELRuntime* runtime = GetRuntime(L);
	const KelmQELRuntimeState main = runtime ? KelmQELRuntimeState(runtime->GetMainRuntimeState()) : KelmQELRuntimeState();
	return main.GetStats(L, names);
}

KelmAttributeObject CQEL::GetAttributeObject(lua_State* L)
{
	return KelmAttributeObject(GetRuntime(L));
}
} // namespace KelmScripting
