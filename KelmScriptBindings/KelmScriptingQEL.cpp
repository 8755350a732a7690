#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "KelmScriptBindings/KelmScriptingQELUrl.h"

#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "io/FileServices.h"
#include "qel/runtime/NeuronFileState.h"
#include "qel/runtime/QELFileName.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/StringBuilder.h"

#include <cstdint>
#include <cstring>
#include <string>

using QEL::CQELRuntime;
using QEL::CQELRuntimeState;
using QEL::QELHelper;

namespace KelmScripting
{
namespace
{
/** Pushes an object's value onto its own Lua state for the scope. */
struct Pushed
{
	lua_State* L;
	int index;
	explicit Pushed(const luabind::object& o) : L(o.interpreter())
	{
		o.push(L);
		index = lua_gettop(L);
	}
	~Pushed() { lua_pop(L, 1); }
	Pushed(const Pushed&) = delete;
	Pushed& operator=(const Pushed&) = delete;
	int type() const { return lua_type(L, index); }
	/** The string's bytes (with its length), or null for other kinds. */
	const char* string(std::size_t* length = nullptr) const
	{
		if (type() != LUA_TSTRING)
			return nullptr;
		return lua_tolstring(L, index, length);
	}
};

luabind::object NilObject(lua_State* L)
{
	lua_pushnil(L);
	luabind::object o(luabind::from_stack(L, -1));
	lua_pop(L, 1);
	return o;
}

int IdOf(const luabind::object& id)
{
	Pushed v(id);
	return v.type() == LUA_TNUMBER ? luabind::detail::number_cast<int>(lua_tonumber(v.L, v.index)) : 0;
}

/** The message text of a script value: a string as it is (up to its first NUL
 * when toFirstNul), else the value written as table text under "msg". */
template <class Buffer>
const char* MessageText(const Pushed& message, Buffer& buffer, int* length, bool toFirstNul)
{
	std::size_t n = 0;
	if (const char* s = message.string(&n))
	{
		*length = toFirstNul ? (int)std::strlen(s) : (int)n;
		return s;
	}
	buffer.reserve(100);
	QELHelper::SerializeToSCode("msg", message.L, message.index, buffer, 0, nullptr, false);
	*length = (int)buffer.size();
	return buffer.c_str();
}
} // namespace

// ---------------------------------------------------------------------------
// calling state and runtime

std::shared_ptr<CQELRuntimeState> CQEL::GetCallingState(lua_State* L) { return CQELScriptingState::GetRuntimeStateFromLuaState(L); }

std::shared_ptr<CQELRuntimeState> CQEL::GetCallingState(const luabind::object& o) { return GetCallingState(o.interpreter()); }

CQELRuntime* CQEL::GetRuntime(lua_State* L)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	if (state && state->GetRuntime())
		return state->GetRuntime();
	return CQELRuntime::GetInstance();
}

// ---------------------------------------------------------------------------
// activation

int CQEL::activate5(const luabind::object& address, const luabind::object& message, int channel, int priority, int transport)
{
	Pushed addr(address);
	Pushed msg(message);
	const char* file = addr.string();
	KelmEngine::StringBuilder buffer;
	int length = 0;
	const char* code = MessageText(msg, buffer, &length, false);
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(addr.L);
	CQELRuntime* runtime = GetRuntime(addr.L);
	if (!runtime)
		return -1;
	return runtime->QEL_Activate(state, file, code, length, channel, priority, transport);
}

int CQEL::activate3(const luabind::object& address, const luabind::object& message, int channel)
{
	int priority = 2, transport = 3;
	if (CQELRuntime* runtime = GetRuntime(address.interpreter()))
		runtime->QEL_GetChannelProperty(channel, &priority, &transport);
	return activate5(address, message, channel, priority, transport);
}

int CQEL::activate(const luabind::object& address, const luabind::object& message)
{
	CQELRuntime* runtime = GetRuntime(address.interpreter());
	return activate3(address, message, runtime ? runtime->QEL_GetDefaultChannel() : 0);
}

int CQEL::activate1(const luabind::object& address)
{
	Pushed addr(address);
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(addr.L);
	CQELRuntime* runtime = GetRuntime(addr.L);
	if (!runtime)
		return -1;
	return runtime->QEL_Activate(state, addr.string(), nullptr, 0, 0, 2, 3);
}

void CQEL::call(const luabind::object& file, const luabind::object& message)
{
	Pushed f(file);
	Pushed msg(message);
	std::string buffer;
	int length = 0;
	const char* code = MessageText(msg, buffer, &length, true);
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(f.L);
	const char* name = f.string();
	if (!state || !name)
		return;
	const QEL::QELFileName address(name);
	// the text is copied: running the file may collect the message value
	const std::string text(code, (std::size_t)length);
	state->LoadAnyFile(address.relativePath, false, f.L, true);
	state->ActivateAnyFile(address.relativePath, text.c_str(), (int)text.size());
}

void CQEL::load2(lua_State* L, const luabind::object& file, bool reload)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	std::string name;
	{
		Pushed f(file);
		if (!f.string())
			return;
		name = f.string();
	}
	if (!state)
		return;
	const QEL::QELFileName address(name);
	// what the load leaves above the arguments becomes the entry's results
	state->LoadAnyFile(address.relativePath, reload, L, false);
}

void CQEL::load(lua_State* L, const luabind::object& file) { load2(L, file, false); }

void CQEL::this_(lua_State* L, const luabind::object& func)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	if (!state)
		return;
	func.push(L);
	state->BindFileActivateFunc(L, lua_gettop(L), std::string());
	lua_pop(L, 1);
}

void CQEL::this2(lua_State* L, const luabind::object& func, const luabind::object& options)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	if (!state)
		return;
	int preemptiveCount = 0, queueSize = 0;
	bool clear = false;
	std::string name;
	{
		Pushed opt(options);
		if (opt.type() != LUA_TTABLE)
		{
			this_(L, func);
			return;
		}
		lua_pushnil(L);
		while (lua_next(L, opt.index) != 0)
		{
			if (lua_type(L, -2) == LUA_TSTRING)
			{
				const char* key = lua_tostring(L, -2);
				const int vt = lua_type(L, -1);
				if (vt == LUA_TNUMBER)
				{
					if (std::strcmp(key, "PreemptiveCount") == 0)
						preemptiveCount = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
					else if (std::strcmp(key, "MsgQueueSize") == 0)
						queueSize = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
				}
				else if (vt == LUA_TSTRING)
				{
					if (std::strcmp(key, "filename") == 0 || std::strcmp(key, "name") == 0)
						name = lua_tostring(L, -1);
				}
				else if (std::strcmp(key, "clear") == 0)
					clear = true;
			}
			lua_pop(L, 1);
		}
	}
	if (name.empty())
		name = state->GetFileName();
	if (QEL::CNeuronFileState* file = state->GetNeuronFileState(name, true))
	{
		if (preemptiveCount > 0)
			file->SetPreemptiveInstructionCount(preemptiveCount);
		if (queueSize > 0)
			file->SetMaxQueueSize(queueSize);
		if (clear)
			file->ClearMessage();
	}
	func.push(L);
	state->BindFileActivateFunc(L, lua_gettop(L), name);
	lua_pop(L, 1);
}

int CQEL::export_(lua_State* L)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	return state ? state->QEL_export(L) : 0;
}

int CQEL::filename(lua_State* L)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	if (!state)
		return 0;
	const std::string name = state->GetCurrentFileName(L);
	if (name.empty())
		return 0;
	lua_pushlstring(L, name.data(), name.size());
	return 1;
}

void CQEL::DoString2(lua_State* L, const luabind::object& code, const char* chunkName)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(L);
	std::string text;
	{
		Pushed c(code);
		std::size_t n = 0;
		const char* s = c.string(&n);
		if (!s)
			return;
		text.assign(s, n);
	}
	if (!state)
		return;
	lua_State* own = state->GetLuaState();
	const std::string chunk = chunkName ? chunkName : "";
	if (own == L)
	{
		state->DoString(text.c_str(), (int)text.size(), chunkName ? chunk.c_str() : nullptr, false);
		return;
	}
	// Called from a coroutine: the chunk's results land on the state's own
	// stack, where nobody reads them; drop them.
	const int top = own ? lua_gettop(own) : 0;
	state->DoString(text.c_str(), (int)text.size(), chunkName ? chunk.c_str() : nullptr, false);
	if (own)
		lua_settop(own, top);
}

void CQEL::DoString(lua_State* L, const luabind::object& code) { DoString2(L, code, nullptr); }

bool CQEL::SetTimer(const luabind::object& id, float seconds, const luabind::object& callback)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(id);
	Pushed cb(callback);
	const char* text = cb.string();
	if (!state || !text || !state->GetRuntime())
		return false;
	return state->GetRuntime()->QEL_SetTimer(state, IdOf(id), seconds, text);
}

bool CQEL::KillTimer(const luabind::object& id)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(id);
	if (!state || !state->GetRuntime())
		return false;
	return state->GetRuntime()->QEL_KillTimer(state, IdOf(id));
}

bool CQEL::ChangeTimer(const luabind::object& id, int dueTime, int period)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(id);
	if (!state || !state->GetRuntime())
		return false;
	return state->GetRuntime()->QEL_ChangeTimer(state, IdOf(id), dueTime, period);
}

void CQEL::ShowWindow(bool show) { GetScriptAppServices().ShowWindow(show); }

// ---------------------------------------------------------------------------
// table text

const char* CQEL::SerializeToSCode3(const char* name, const luabind::object& value, bool sort)
{
	std::shared_ptr<CQELRuntimeState> state = GetCallingState(value);
	if (!state)
		return "";
	std::string& buffer = state->GetStringBuffer(0);
	buffer.clear();
	Pushed v(value);
	QELHelper::SerializeToSCode(name, v.L, v.index, buffer, 0, nullptr, sort);
	return buffer.c_str();
}

const char* CQEL::SerializeToSCode(const char* name, const luabind::object& value) { return SerializeToSCode3(name, value, false); }

bool CQEL::IsSCodePureData(luabind::text_or_nil t) { return !t.text.empty() && QELHelper::IsSCodePureData(t.text.data(), (int)t.text.size()); }
bool CQEL::IsPureData(luabind::text_or_nil t) { return !t.text.empty() && QELHelper::IsPureData(t.text.data(), (int)t.text.size()); }
bool CQEL::IsPureTable(luabind::text_or_nil t) { return !t.text.empty() && QELHelper::IsPureTable(t.text.data(), (int)t.text.size()); }

/** The table constructors learnt for the calling state, when L is its main thread. */
static QEL::CMsgShapeCache* ShapesOf(lua_State* L)
{
	std::shared_ptr<CQELRuntimeState> state = CQEL::GetCallingState(L);
	return state && state->GetLuaState() == L ? state->GetMsgShapes() : nullptr;
}

luabind::object CQEL::LoadTableFromString(const luabind::object& text)
{
	Pushed t(text);
	std::size_t n = 0;
	const char* s = t.string(&n);
	if (s && QELHelper::StringToLuaObject(s, (int)n, t.L, ShapesOf(t.L)))
	{
		luabind::object result(luabind::from_stack(t.L, -1));
		lua_pop(t.L, 1);
		return result;
	}
	return NilObject(t.L);
}

namespace
{
/** QEL.LoadTableFromString as scripts call it most: one string, read and the
 * table (or nil) returned straight from the stack, as the bound function at
 * upvalue 1 returns it. Any other call goes to that function, which answers
 * it (and reports a wrong one) as it always has. */
int LoadTableFromStringOfText(lua_State* L)
{
	if (lua_gettop(L) == 1 && lua_type(L, 1) == LUA_TSTRING)
	{
		std::size_t n = 0;
		const char* s = lua_tolstring(L, 1, &n);
		if (!QELHelper::StringToLuaObject(s, (int)n, L, ShapesOf(L)))
			lua_pushnil(L);
		return 1;
	}
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
	return lua_gettop(L);
}
} // namespace

luabind::object CQEL::LoadObjectFromString(const luabind::object& text)
{
	Pushed t(text);
	std::size_t n = 0;
	const char* s = t.string(&n);
	if (s && QELHelper::StringToAnyObject(s, (int)n, t.L, ShapesOf(t.L)))
	{
		luabind::object result(luabind::from_stack(t.L, -1));
		lua_pop(t.L, 1);
		return result;
	}
	return NilObject(t.L);
}

// ---------------------------------------------------------------------------
// channels

void CQEL::SetDefaultChannel(lua_State* L, int channel)
{
	if (CQELRuntime* runtime = GetRuntime(L))
		runtime->QEL_SetDefaultChannel(channel);
}

int CQEL::GetDefaultChannel(lua_State* L)
{
	CQELRuntime* runtime = GetRuntime(L);
	return runtime ? runtime->QEL_GetDefaultChannel() : 0;
}

void CQEL::SetChannelProperty(lua_State* L, int channel, int priority, int transport)
{
	if (CQELRuntime* runtime = GetRuntime(L))
		runtime->QEL_SetChannelProperty(channel, priority, transport);
}

void CQEL::ResetChannelProperties(lua_State* L)
{
	if (CQELRuntime* runtime = GetRuntime(L))
		runtime->QEL_ResetChannelProperties();
}

void CQEL::GetChannelProperty(lua_State* L, int channel, int* priority, int* transport)
{
	*priority = 0;
	*transport = 0;
	if (CQELRuntime* runtime = GetRuntime(L))
		runtime->QEL_GetChannelProperty(channel, priority, transport);
}

luabind::object CQEL::GetLuaState(const char* name, const luabind::object& out)
{
	// A raw Lua state lets a script reach past every check of the API: not in sandbox mode.
	if (KelmEngine::IFileAppServices* files = KelmEngine::GetFileAppServices(); files && files->IsSandboxMode())
		return out;
	CQELRuntime* runtime = GetRuntime(out.interpreter());
	std::shared_ptr<CQELRuntimeState> state = runtime ? runtime->GetRuntimeState(name ? name : "") : nullptr;
	if (!state)
		return out;
	Pushed t(out);
	if (t.type() != LUA_TTABLE)
		return out;
	const uint64_t address = (uint64_t)(uintptr_t)state->GetLuaState();
	lua_pushnumber(t.L, (lua_Number)address);
	lua_setfield(t.L, t.index, "value");
	lua_pushnumber(t.L, (lua_Number)(uint32_t)(address >> 32));
	lua_setfield(t.L, t.index, "high");
	lua_pushnumber(t.L, (lua_Number)(uint32_t)(address & 0xFFFFFFFFu));
	lua_setfield(t.L, t.index, "low");
	return out;
}

// ---------------------------------------------------------------------------
// native forms

int CQEL::activate_(const char* file, const char* code, int channel, int priority, int transport)
{
	CQELRuntime* runtime = CQELRuntime::GetInstance();
	return runtime->QEL_Activate(runtime->GetMainRuntimeState(), file, code, 0, channel, priority, transport);
}

int CQEL::activate2_(const char* file, const char* code)
{
	CQELRuntime* runtime = CQELRuntime::GetInstance();
	return activate_(file, code, runtime->QEL_GetDefaultChannel(), 2, 3);
}

void CQEL::call_(const char* file, const char* code)
{
	CQELRuntime* runtime = CQELRuntime::GetInstance();
	std::shared_ptr<CQELRuntimeState> main = runtime->GetMainRuntimeState();
	if (!main || !file)
		return;
	const std::string path = QEL::QELFileName(file).relativePath;
	// only the thread that processes the main state runs it; any other queues the activation
	if (runtime->IsProcessedByCallingThread(*main))
		main->ActivateAnyFile(path, code, 0);
	else
		main->ActivateLocal(path.c_str(), code, 0, 0);
}

bool CQEL::load_(const char* file, bool reload)
{
	CQELRuntime* runtime = CQELRuntime::GetInstance();
	return runtime->QEL_LoadFile(runtime->GetMainRuntimeState(), file, reload);
}

void CQEL::DoString_(const char* code)
{
	CQELRuntime* runtime = CQELRuntime::GetInstance();
	std::shared_ptr<CQELRuntimeState> main = runtime->GetMainRuntimeState();
	if (main && code)
		runtime->DoStringInState(*main, code, (int)std::strlen(code));
}

// ---------------------------------------------------------------------------
// registration

void LoadHAPI_QEL(lua_State* L)
{
	using namespace luabind;
	typedef KelmQELRuntimeState H;
	module(L)[namespace_("QEL", any_thread)[
		class_<H>("KelmQELRuntimeState")
			.def(constructor<>())
			.def("IsValid", &H::IsValid)
			.def("GetName", &H::GetName)
			.def("Start", &H::Start)
			.def("Stop", &H::Stop)
			.def("Reset", &H::Reset)
			.def("Reset", &H::Reset1)
			.def("GetCurrentQueueSize", &H::GetCurrentQueueSize)
			.def("GetProcessedMsgCount", &H::GetProcessedMsgCount)
			.def("SetMsgQueueSize", &H::SetMsgQueueSize)
			.def("GetMsgQueueSize", &H::GetMsgQueueSize)
			.def("SetMsgQueueByteLimit", &H::SetMsgQueueByteLimit)
			.def("GetMsgQueueByteLimit", &H::GetMsgQueueByteLimit)
			.def("WaitForMessage", &H::WaitForMessage)
			.def("WaitForMessage", &H::WaitForMessage1)
			.def("GetField", &H::GetField)
			.def("SetField", &H::SetField)
			.def("PeekMessage", &H::PeekMessage)
			.def("PopMessageAt", &H::PopMessageAt)
			.def("GetStats", &H::GetStats),
		def("activate", &CQEL::activate),
		def("activate", &CQEL::activate3),
		def("activate", &CQEL::activate5),
		def("activate", &CQEL::activate1),
		def("call", &CQEL::call),
		placed(main_thread_only)[def("ShowWindow", &CQEL::ShowWindow)],
		def("load", &CQEL::load),
		def("load", &CQEL::load2),
		def("StartNetServer", &CQEL::StartNetServer),
		def("StopNetServer", &CQEL::StopNetServer),
		def("Ping", &CQEL::Ping),
		def("AddPublicFile", &CQEL::AddPublicFile),
		def("ClearPublicFiles", &CQEL::ClearPublicFiles),
		def("AddQELRuntimeAddress", &CQEL::AddQELRuntimeAddress),
		def("GetIP", &CQEL::GetIP),
		def("accept", &CQEL::accept),
		def("SetProtocol", &CQEL::SetProtocol),
		def("reject", &CQEL::reject),
		def("SetUseCompression", &CQEL::SetUseCompression),
		def("SetCompressionKey", &CQEL::SetCompressionKey),
		def("GetAttributeObject", &CQEL::GetAttributeObject),
		def("EnableNetWork", &CQEL::EnableNetWork),
		def("AddDNSRecord", &CQEL::AddDNSRecord),
		def("GetExternalIP", &CQEL::GetExternalIP),
		def("SetTimer", &CQEL::SetTimer),
		def("KillTimer", &CQEL::KillTimer),
		def("ChangeTimer", &CQEL::ChangeTimer),
		def("Compile", &CQELUrl::Compile),
		def("DoString", &CQEL::DoString),
		def("DoString", &CQEL::DoString2),
		def("test", &CQEL::test),
		def("SerializeToSCode", &CQEL::SerializeToSCode),
		def("SerializeToSCode", &CQEL::SerializeToSCode3),
		def("IsSCodePureData", &CQEL::IsSCodePureData),
		def("IsPureData", &CQEL::IsPureData),
		def("IsPureTable", &CQEL::IsPureTable),
		def("LoadTableFromString", &CQEL::LoadTableFromString),
		def("LoadObjectFromString", &CQEL::LoadObjectFromString),
		def("GetSourceName", &CQEL::GetSourceName),
		def("SetSourceName", &CQEL::SetSourceName),
		def("SetDefaultChannel", &CQEL::SetDefaultChannel),
		def("GetDefaultChannel", &CQEL::GetDefaultChannel),
		def("SetChannelProperty", &CQEL::SetChannelProperty),
		def("ResetChannelProperties", &CQEL::ResetChannelProperties),
		def("GetChannelProperty", &CQEL::GetChannelProperty, pure_out_value(_3) + pure_out_value(_4)),
		def("RegisterWSCallBack", &CQEL::RegisterWSCallBack),
		def("UnregisterWSCallBack", &CQEL::UnregisterWSCallBack),
		def("AsyncDownload", &CQELUrl::AsyncDownload),
		def("AsyncDownload", &CQELUrl::AsyncDownload3),
		def("CancelDownload", &CQELUrl::CancelDownload),
		def("Download", &CQELUrl::Download),
		def("CreateRuntimeState", &CQEL::CreateRuntimeState),
		def("GetRuntimeState", &CQEL::GetRuntimeState),
		def("DeleteRuntimeState", &CQEL::DeleteRuntimeState),
		def("CreateGetRuntimeState", &CQEL::CreateGetRuntimeState),
		def("AppendURLRequest", &CQELUrl::AppendURLRequest1),
		def("AppendURLRequest", &CQELUrl::AppendURLRequest2),
		def("AppendURLRequest", &CQELUrl::AppendURLRequest3),
		def("EncodeURLQuery", &CQELUrl::EncodeURLQuery),
		def("EncodeURLQuery", &CQELUrl::EncodeURLQuery1),
		def("ChangeRequestPoolSize", &CQELUrl::ChangeRequestPoolSize),
		def("RegisterEvent", &CQEL::RegisterEvent),
		def("UnregisterEvent", &CQEL::UnregisterEvent),
		def("GetStats", &CQEL::GetStats),
		def("GetLuaState", &CQEL::GetLuaState),
		def("FromJson", &CQEL::FromJson),
		def("ToJson", &CQEL::ToJson),
		def("ToJson", &CQEL::ToJson2),
		def("Compress", &CQEL::Compress),
		def("Decompress", &CQEL::Decompress),
		def("this", &CQEL::this2),
		def("this", &CQEL::this_)
	]];

	// the raw functions work on the whole Lua stack
	lua_getglobal(L, "QEL");
	if (lua_istable(L, -1))
	{
		lua_pushstring(L, "export");
		lua_pushcfunction(L, &CQEL::export_);
		lua_rawset(L, -3);
		lua_pushstring(L, "filename");
		lua_pushcfunction(L, &CQEL::filename);
		lua_rawset(L, -3);
		// LoadTableFromString of one text without the binding's conversions
		// (a registry reference for the argument and one for the result)
		lua_pushstring(L, "LoadTableFromString");
		lua_pushstring(L, "LoadTableFromString");
		lua_rawget(L, -3);
		lua_pushcclosure(L, &LoadTableFromStringOfText, 1);
		lua_rawset(L, -3);
	}
	lua_pop(L, 1);
}
} // namespace KelmScripting
