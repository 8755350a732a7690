/*
 * Backs the script functions for logging, clocks, random numbers, shared values, the game loop and
 * the platform shell, plus print and format. Many entries forward to the application log or to the
 * object GetScriptAppServices returns, so they can also run before an application has registered
 * one. Shared values and the selected object live in one process-wide GlobalStore, while texts
 * returned to scripts wait in a buffer per thread. SelectAttributeObject records an object in that
 * store, and the exported field functions later reach its fields by name from there. Register puts
 * the entries into one Lua state; LuaPrint and LuaFormat are plain Lua C functions that it does
 * not install.
 */
#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "io/FileServices.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/IAttributeFields.h"
#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "KelmScriptBindings/luabind/c_exports.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "math/DVector3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"
#include "util/ServiceLogger.h"
#include "util/StringHelper.h"
#include "util/TimeDate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

using KelmEngine::CLogger;

namespace KelmScripting
{
namespace
{
/** One value of the named value store: kind 1 text, kind 0 number. */
struct StoredValue
{
	// Tells which of the two members below is valid. The other may hold a leftover: saving "abc"
	// and then 5 under one name gives kind 0, number 5 and the old text.
	int kind = 0;
	double number = 0.0;
	std::string text;
};

/** The process-wide named value store and the selected attribute object,
 * shared by every runtime state (some on threads of their own), so every
 * access holds the lock. */
struct GlobalStore
{
	// Guards every member below. AccessSelectedField holds it during the field accessor too, and
	// std::mutex is not recursive, so an accessor must not come back into this store on the same
	// thread.
	std::mutex mutex;
	std::map<std::string, StoredValue> values;
	// The object's weak-reference cell rather than the object, so that IsValid can be asked before
	// the object is touched. Null means nothing is selected.
	KelmEngine::ref_ptr<KelmEngine::IObject::WeakRefObject> selected;
	// Taken from the handle at selection time; field names are looked up in it. It must change
	// together with the cell, under one lock.
	KelmEngine::CAttributeClass* selectedClass = nullptr;
	// the selected object lives on the main thread (anything but the runtime and its
	// states): only the main thread reaches its fields
	bool selectedOnMainThread = false;
};

// The function-local static is built on the first call, which C++ makes thread-safe, so no
// start-up order between source files matters.
GlobalStore& Store()
{
	static GlobalStore s_store;
	return s_store;
}

// Gives the text of a Lua string and null for every other type. Numbers are refused on purpose of
// lifetime: lua_tostring would convert only the pushed copy, and the new string would lose its
// last reference at the pop. A real string is still held by the object, so the pointer outlives
// the pop for as long as the object does.
const char* StringOf(const luabind::object& o)
{
	lua_State* L = o.interpreter();
	o.push(L);
	const char* s = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
	lua_pop(L, 1);
	return s;
}

/** Calls the selected object's field accessor; data points to a value of the field's type. */
bool AccessSelectedField(const char* name, void* data, bool write)
{
	using namespace KelmEngine;
	GlobalStore& store = Store();
	// Held until the return, so no other thread can select a different object between the tests
	// and the accessor call.
	std::lock_guard<std::mutex> lock(store.mutex);
	if (!store.selected || !store.selected->IsValid() || !store.selectedClass || !name || !data)
		return false;
	if (store.selectedOnMainThread && !luabind::on_main_thread())
		return false;
	// a shared object (the runtime, a state) is reached as its handle's entries reach it
	std::unique_lock<std::recursive_mutex> shared;
	// The lock order is the store's mutex first and the shared-object mutex second. Code that took
	// them the other way round could deadlock with this function.
	if (!store.selectedOnMainThread)
		shared = std::unique_lock<std::recursive_mutex>(KelmAttributeObject::SharedObjectMutex());
	auto* obj = static_cast<IAttributeFields*>(store.selected->get());
	CAttributeField* f = store.selectedClass->GetField(name);
	// A field may lack one accessor: a write needs the setter and a read needs the getter,
	// otherwise the call fails with data untouched.
	if (!f || (write ? f->m_setter == nullptr : f->m_getter == nullptr))
		return false;
	// The cast in each case below fixes the type of p, and T follows from it, so that one lambda
	// yields Set<int>, Set<float> and so on. Nothing checks the caller's memory against that type.
	auto access = [&](auto* p) {
		using T = std::remove_pointer_t<decltype(p)>;
		if (write)
			f->Set<T>(obj, *p);
		else
			f->Get(obj, p);
	};
	switch (f->m_type)
	{
	// A field without a value: writing calls it and reading does nothing but still ends in true.
	// The caller must pass a non-null data even so, because of the test further up.
	case FieldType_void: if (write) f->Call(obj); break;
	case FieldType_Int:
	case FieldType_Enum: access(static_cast<int*>(data)); break;
	case FieldType_Bool:
		// the byte a caller's memory holds, any value: only 0 is false
		if (write)
			f->Set<bool>(obj, *static_cast<const unsigned char*>(data) != 0);
		else
			access(static_cast<bool*>(data));
		break;
	case FieldType_Float: access(static_cast<float*>(data)); break;
	case FieldType_Double: access(static_cast<double*>(data)); break;
	case FieldType_DWORD: access(static_cast<uint32_t*>(data)); break;
	// Here data is the address of a char pointer. A write passes on the pointer found there, and a
	// read stores a pointer there rather than characters.
	case FieldType_String:
		if (write)
			f->Set<const char*>(obj, *static_cast<const char**>(data));
		else
			f->Get(obj, static_cast<const char**>(data));
		break;
	case FieldType_Vector2: access(static_cast<Vector2*>(data)); break;
	case FieldType_Vector3: access(static_cast<Vector3*>(data)); break;
	case FieldType_Vector4: access(static_cast<Vector4*>(data)); break;
	case FieldType_Quaternion: access(static_cast<Quaternion*>(data)); break;
	case FieldType_DVector3: access(static_cast<DVector3*>(data)); break;
	// Set by const reference, which the lambda's Set<T> by value would not match, so the call is
	// spelled out.
	case FieldType_Matrix4:
		if (write)
			f->Set<const Matrix4&>(obj, *static_cast<Matrix4*>(data));
		else
			f->Get(obj, static_cast<Matrix4*>(data));
		break;
	case FieldType_void_pointer:
		// raw engine data is read only
		if (write)
			return false;
		f->Get(obj, static_cast<void**>(data));
		break;
	// Field types without a case are refused, so a new type needs its own case before scripts can
	// reach it.
	default: return false;
	}
	// True says the type was handled; whatever the setter itself made of the value is not
	// reported.
	return true;
}
} // namespace

// One buffer serves GetDateFormat, GetTimeFormat and GenerateUniqueID, so a C++ caller must copy
// the first result before it asks for the second. The parameter is taken by value, so text built
// from the old buffer is complete before the buffer is replaced.
const char* KeepScriptText(std::string text)
{
	thread_local std::string s_text;
	s_text = std::move(text);
	return s_text.c_str();
}

// ---------------------------------------------------------------------------
// KelmServiceLogger

CLogger& KelmServiceLogger::Target() const { return m_logger ? static_cast<CLogger&>(*m_logger) : CLogger::GetSingleton(); }
int KelmServiceLogger::GetLevel() const { return Target().GetLevel(); }
void KelmServiceLogger::SetLevel(int level) { Target().SetLevel(level); }
bool KelmServiceLogger::IsEnabledFor(int level) const { return Target().IsEnabledFor(level); }
void KelmServiceLogger::SetAppendMode(bool append) { Target().SetAppendMode(append); }
void KelmServiceLogger::SetForceFlush(bool flush) { Target().SetForceFlush(flush); }

// A null path leaves the current log file in place.
void KelmServiceLogger::SetLogFile(const char* path)
{
	// a script names a file in the log folder, never a path elsewhere
	if (path)
		Target().SetLogFile(KelmEngine::CLogService::ToPlainFileName(path));
}

// Anything but a Lua string is dropped without an error: a log call with the number 42 writes
// nothing, because StringOf gives null for it.
void KelmServiceLogger::log(int level, const luabind::object& text)
{
	if (const char* s = StringOf(text))
		Target().log(level, s);
}

// ---------------------------------------------------------------------------
// KelmGlobal

void KelmGlobal::WriteToLogFile(const char* text)
{
	if (text)
		CLogger::GetSingleton().AddLogStr(text);
}

void KelmGlobal::WriteToConsole(const char* text)
{
	// a script's text as it wrote it, its line breaks its own
	if (text)
		CLogger::GetSingleton().AddLogStr(text);
}

int KelmGlobal::GetLogPos() { return CLogger::GetSingleton().GetPos(); }

const char* KelmGlobal::GetLog(int from, int count)
{
	// A null from the logger becomes an empty text, so the result always points to a string.
	const char* s = CLogger::GetSingleton().GetLog(from, count);
	return s ? s : "";
}

KelmServiceLogger KelmGlobal::GetLogger(const luabind::object& name)
{
	// A nil, empty or non-string name gives an empty handle, whose calls then reach the
	// application log through Target.
	const char* s = StringOf(name);
	if (!s || !*s)
		return KelmServiceLogger();
	return KelmServiceLogger(KelmEngine::CServiceLogger::GetLogger(s));
}

void KelmGlobal::ExitApp() { GetScriptAppServices().Exit(0); }
void KelmGlobal::Exit(int code) { GetScriptAppServices().Exit(code); }
// The service counts seconds and scripts get milliseconds: 2.5 becomes 2500.
double KelmGlobal::GetGameTime() { return GetScriptAppServices().GetGameTime() * 1000.0; }

// A format that is not a string, such as nil, arrives at the formatter as a null pointer.
const char* KelmGlobal::GetDateFormat(const luabind::object& format)
{
	return KeepScriptText(KelmEngine::GetDateFormat(StringOf(format)));
}

const char* KelmGlobal::GetTimeFormat(const luabind::object& format)
{
	// A formatter that throws gives the script an empty text instead of an error, and the text
	// kept from an earlier call stays as it was.
	try
	{
		return KeepScriptText(KelmEngine::GetTimeFormat(StringOf(format)));
	}
	catch (const std::exception&)
	{
		return "";
	}
}

uint32_t KelmGlobal::timeGetTime() { return GetScriptAppServices().GetTickCount(); }

double KelmGlobal::getAccurateTime()
{
	// wall clock in microseconds; the first call fixes the origin
	static std::once_flag s_once;
	static int64_t s_originUs = 0;
	static int64_t s_firstMs = 0;
	const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
	std::call_once(s_once, [&] { s_originUs = nowUs; });
	// Integer division drops the part below a millisecond, so the result moves in steps of 0.001
	// s. A call 1234567 microseconds after the origin gives ms 1234 and, with s_firstMs 0, returns
	// 1.234.
	const int64_t ms = (nowUs - s_originUs) / 1000;
	static std::once_flag s_first;
	// The second origin is the first millisecond count to arrive here, normally 0. call_once also
	// makes the written value visible to the other threads, so the plain statics need no lock.
	std::call_once(s_first, [&] { s_firstMs = ms; });
	return (double)(ms - s_firstMs) / 1000.0;
}

double KelmGlobal::GetSysDateTime() { return KelmEngine::GetSysDateTime(); }

// Yields one of 1000 even steps from 0 to 1, both ends included. A draw of 32767 leaves the
// remainder 767 and returns 767 / 999, about 0.768.
double KelmGlobal::random() { return (double)(GetScriptAppServices().Rand() % 1000) / 999.0; }

const char* KelmGlobal::GenerateUniqueID() { return KeepScriptText(KelmEngine::GenerateUniqueIDByTime()); }

void KelmGlobal::SetGameLoop(const char* file)
{
	if (file)
		GetScriptAppServices().SetGameLoop(file);
}

void KelmGlobal::SetGameLoopInterval(float seconds) { GetScriptAppServices().SetGameLoopInterval(seconds); }

void KelmGlobal::SaveObject(const char* name, const luabind::object& value)
{
	if (!name)
		return;
	lua_State* L = value.interpreter();
	value.push(L);
	// The exact type is asked because lua_isstring also accepts numbers, which would then be
	// stored as text.
	const int t = lua_type(L, -1);
	GlobalStore& store = Store();
	{
		std::lock_guard<std::mutex> lock(store.mutex);
		// Nil deletes the entry. Tables, booleans and other types match no branch, so an earlier
		// value under that name stays.
		if (t == LUA_TNIL)
			store.values.erase(name);
		else if (t == LUA_TSTRING)
		{
			std::size_t n = 0;
			// The length is fetched along with the text so that zero bytes inside it survive. The
			// bytes are copied into the store because the Lua string belongs to this state alone.
			const char* s = lua_tolstring(L, -1, &n);
			StoredValue& v = store.values[name];
			v.kind = 1;
			v.text.assign(s, n);
		}
		else if (t == LUA_TNUMBER)
		{
			StoredValue& v = store.values[name];
			v.kind = 0;
			v.number = lua_tonumber(L, -1);
		}
	}
	lua_pop(L, 1);
}

// Copies the entry under the lock and builds the Lua value after the lock is released, since
// pushing a string can allocate and raise a Lua error. A missing entry or a key that is not a
// string gives nil.
luabind::object KelmGlobal::LoadObject(const luabind::object& name)
{
	lua_State* L = name.interpreter();
	const char* key = StringOf(name);
	bool found = false;
	StoredValue copy;
	if (key)
	{
		GlobalStore& store = Store();
		std::lock_guard<std::mutex> lock(store.mutex);
		auto it = store.values.find(key);
		if (it != store.values.end())
		{
			found = true;
			copy = it->second;
		}
	}
	if (!found)
		lua_pushnil(L);
	else if (copy.kind == 1)
		lua_pushlstring(L, copy.text.data(), copy.text.size());
	else
		lua_pushnumber(L, copy.number);
	// The object takes its own reference from the stack slot, so the pop must come after it is
	// built.
	luabind::object result(luabind::from_stack(L, -1));
	lua_pop(L, 1);
	return result;
}

bool KelmGlobal::CreateProcess(const char* path, const char* arguments, bool wait)
{
	return GetScriptAppServices().CreateProcess(path, arguments, wait);
}

bool KelmGlobal::IsPortAvailable(const char* address, int port)
{
	if (!address)
		throw luabind::error("IsPortAvailable: the address is missing");
	in_addr v4{};
	in6_addr v6{};
	// inet_pton reads numeric addresses only and does no name lookup, so "localhost" ends in the
	// error below.
	const bool isV4 = inet_pton(AF_INET, address, &v4) == 1;
	if (!isV4 && inet_pton(AF_INET6, address, &v6) != 1)
		throw luabind::error(std::string("IsPortAvailable: '") + address + "' is not an IP address");
	const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
	if (fd < 0)
		throw luabind::error("IsPortAvailable: the socket cannot be opened");
	// address reuse stays off, so a listening socket makes the bind fail
	bool available = true;
	if (isV4)
	{
		sockaddr_in sa{};
		sa.sin_family = AF_INET;
		sa.sin_port = htons((uint16_t)port);
		sa.sin_addr = v4;
		// Only EADDRINUSE means taken; a bind that fails for another cause, such as an address
		// this machine does not have, still answers true. errno is read before close, which could
		// change it.
		if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno == EADDRINUSE)
			available = false;
	}
	::close(fd);
	return available;
}

bool KelmGlobal::ShellExecute(const char* operation, const char* file, const char* parameters, const char*, int)
{
	// in sandbox mode the desktop opens web addresses only: another program would open a
	// file by its name, wherever it lies
	if (KelmEngine::GetFileAppServices()->IsSandboxMode())
	{
		const std::string target = file ? file : "";
		const bool web = target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
		// Already refused for want of a web prefix; the flag decides that the log names the
		// parameters, which say what explorer.exe was to open.
		const bool explorer = target == "explorer.exe";
		if (!web || explorer)
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to open %s with another program in sandbox mode, which is not allowed\r\n", explorer ? (parameters ? parameters : "") : target.c_str());
			return false;
		}
	}
	return GetScriptAppServices().ShellExecute(operation, file, parameters);
}

bool KelmGlobal::OpenFileDialog(const luabind::object& options)
{
	lua_State* L = options.interpreter();
	options.push(L);
	// lua_gettop is the absolute index of the pushed options, which stays right if the service
	// pushes more values. The service must leave the stack as it found it, as one value is popped
	// afterwards.
	const bool r = GetScriptAppServices().OpenFileDialog(L, lua_gettop(L));
	lua_pop(L, 1);
	return r;
}

// Ignores its arguments, logs the refusal and returns false, so a script that checks the result
// sees a failed write.
bool KelmGlobal::WriteRegStr(const char*, const char*, const char*, const char*)
{
	CLogger::GetSingleton().WriteFormated("WriteRegStr not supported for security reasons. ");
	return false;
}

bool KelmGlobal::WriteRegDWORD(const char*, const char*, const char*, uint32_t)
{
	CLogger::GetSingleton().WriteFormated("WriteRegDWORD not supported for security reasons. ");
	return false;
}

void KelmGlobal::SelectAttributeObject(const KelmAttributeObject& object)
{
	// selecting takes the object's weak reference: another thread leaves a main-thread object alone
	if (object.IsMainThreadObject() && !luabind::on_main_thread())
		throw std::runtime_error("KelmGlobal.SelectAttributeObject: main thread only");
	KelmEngine::IAttributeFields* obj = object.get();
	// An empty handle gives a null cell, which clears the selection: later field calls then return
	// false.
	KelmEngine::IObject::WeakRefObject* cell = obj ? &obj->GetWeakReference() : nullptr;
	GlobalStore& store = Store();
	// The cell, the class and the thread flag change under one lock, so a reader never pairs one
	// object with the class of another.
	std::lock_guard<std::mutex> lock(store.mutex);
	if (store.selected.get() != cell)
		store.selected.reset(cell);
	store.selectedClass = object.GetClass();
	store.selectedOnMainThread = obj != nullptr && object.IsMainThreadObject();
}

// The namespace is open to any thread, and placed(main_thread_only) narrows single entries. An
// entry that touches the frame loop or a platform window needs that wrapper.
void KelmGlobal::Register(lua_State* L)
{
	using namespace luabind;
	typedef KelmServiceLogger SL;
	module(L)[def("log", &KelmGlobal::WriteToLogFile),
		namespace_("KelmGlobal", any_thread)[
			class_<SL>("KelmServiceLogger")
				.def(constructor<>())
				.def("GetLevel", &SL::GetLevel)
				.def("SetLevel", &SL::SetLevel)
				.def("IsEnabledFor", &SL::IsEnabledFor)
				.def("SetAppendMode", &SL::SetAppendMode)
				.def("SetForceFlush", &SL::SetForceFlush)
				.def("SetLogFile", &SL::SetLogFile)
				.def("log", &SL::log),
			def("ExitApp", &KelmGlobal::ExitApp),
			def("Exit", &KelmGlobal::Exit),
			def("WriteToConsole", &KelmGlobal::WriteToConsole),
			def("WriteToLogFile", &KelmGlobal::WriteToLogFile),
			def("GetLogPos", &KelmGlobal::GetLogPos),
			def("GetLog", &KelmGlobal::GetLog),
			def("GetLogger", &KelmGlobal::GetLogger),
			def("SetGameStatus", &KelmGlobal::SetGameStatus),
			def("GetGameTime", &KelmGlobal::GetGameTime),
			def("GetTimeFormat", &KelmGlobal::GetTimeFormat),
			def("GetDateFormat", &KelmGlobal::GetDateFormat),
			def("timeGetTime", &KelmGlobal::timeGetTime),
			def("getAccurateTime", &KelmGlobal::getAccurateTime),
			def("GetSysDateTime", &KelmGlobal::GetSysDateTime),
			def("random", &KelmGlobal::random),
			def("GenerateUniqueID", &KelmGlobal::GenerateUniqueID),
			// the frame loop's script and pace, read by the main thread without a lock
			placed(main_thread_only)[def("SetGameLoop", &KelmGlobal::SetGameLoop),
				def("SetGameLoopInterval", &KelmGlobal::SetGameLoopInterval)],
			def("SaveObject", &KelmGlobal::SaveObject),
			def("LoadObject", &KelmGlobal::LoadObject),
			def("CreateProcess", &KelmGlobal::CreateProcess),
			def("IsPortAvailable", &KelmGlobal::IsPortAvailable),
			def("Execute", &KelmGlobal::Execute),
			placed(main_thread_only)[def("ShellExecute", &KelmGlobal::ShellExecute)], // the platform shell opens web views
			placed(main_thread_only)[def("OpenFileDialog", &KelmGlobal::OpenFileDialog)], // a window of the platform
			def("WriteRegStr", &KelmGlobal::WriteRegStr),
			def("ReadRegStr", &KelmGlobal::ReadRegStr),
			def("ReadRegDWORD", &KelmGlobal::ReadRegDWORD),
			def("WriteRegDWORD", &KelmGlobal::WriteRegDWORD),
			def("SelectAttributeObject", &KelmGlobal::SelectAttributeObject)
		]];
	// log, KelmGlobal.log and KelmGlobal.WriteToLogFile are one function
	lua_getglobal(L, "KelmGlobal");
	// lua_setfield pops the function it stores, so the table is at -2 both times and one pop at
	// the end balances the stack. The second store replaces the WriteToLogFile registered above,
	// so the names compare equal in Lua.
	lua_getglobal(L, "log");
	lua_setfield(L, -2, "log");
	lua_getglobal(L, "log");
	lua_setfield(L, -2, "WriteToLogFile");
	lua_pop(L, 1);
}

// ---------------------------------------------------------------------------
// print and format

int LuaPrint(lua_State* L)
{
	// Counted before anything is pushed, or tostring itself would be printed as an argument.
	const int n = lua_gettop(L);
	// Looked up on each call, so a tostring that a script has replaced is honoured.
	lua_getglobal(L, "tostring");
	CLogger& log = CLogger::GetSingleton();
	for (int i = 1; i <= n; ++i)
	{
		// Each round leaves the stack as it found it, so -1 is tostring again. print(1, nil)
		// writes "1", a tab, "nil" and the line break.
		lua_pushvalue(L, -1);
		lua_pushvalue(L, i);
		lua_call(L, 1, 1);
		const char* s = lua_tostring(L, -1);
		// Possible when a replaced tostring returns another type. Pieces written before the error
		// stay in the log.
		if (s == nullptr)
			return luaL_error(L, "`tostring' must return a string to `print'");
		// the pieces of one line: a formatted message would be a line of its own
		if (i > 1)
			log.AddLogStr("\t");
		log.AddLogStr(s);
		lua_pop(L, 1);
	}
	log.AddLogStr("\r\n");
	return 0;
}

int LuaFormat(lua_State* L)
{
	std::size_t length = 0;
	const char* fmt = luaL_checklstring(L, 1, &length);
	const char* const end = fmt + length;
	// Argument 1 is the format itself, so the first option reads argument 2. The positive index
	// also stays valid while the luaL_Buffer keeps pieces of its own on the stack.
	int arg = 1;
	luaL_Buffer b;
	luaL_buffinit(L, &b);
	while (fmt < end)
	{
		if (*fmt != '%')
		{
			luaL_addchar(&b, *fmt++);
			continue;
		}
		++fmt;
		// a '%' at the very end meets the string's terminating zero
		const char option = fmt < end ? *fmt : '\0';
		// For a lone '%' at the end this steps one past the terminator, but the zero option raises
		// the error below before fmt is used again.
		++fmt;
		switch (option)
		{
		case '%': luaL_addchar(&b, '%'); break;
		case 'd':
		{
			// the whole integer, however many digits it has
			char buf[32];
			const int64_t v = luabind::detail::number_cast<int64_t>(luaL_checknumber(L, ++arg));
			// The longest int64_t in base 10 has 20 characters with its sign, so 32 bytes are
			// enough.
			const int n = KelmEngine::StringHelper::fast_itoa(v, buf, (int)sizeof buf, 10);
			luaL_addlstring(&b, buf, (std::size_t)n);
			break;
		}
		case 'f':
		{
			char buf[40];
			const int n = KelmEngine::StringHelper::fast_dtoa(luaL_checknumber(L, ++arg), buf, (int)sizeof buf, 2, 10);
			luaL_addlstring(&b, buf, (std::size_t)n);
			break;
		}
		case 's':
		{
			std::size_t l = 0;
			const char* s = luaL_checklstring(L, ++arg, &l);
			if (l >= 100)
			{
				// luaL_addvalue takes its text from the top of the stack, so a long string is
				// pushed first instead of being copied piece by piece through the buffer.
				lua_pushvalue(L, arg);
				luaL_addvalue(&b);
			}
			else
				luaL_addlstring(&b, s, l);
			break;
		}
		// Widths and precisions are not parsed: "%5d" stops here with the option '5'.
		default: return luaL_error(L, "invalid option '%%%c' to 'format'", option);
		}
	}
	luaL_pushresult(&b);
	return 1;
}
} // namespace KelmScripting

// ---------------------------------------------------------------------------
// exported C functions

extern "C"
{
uint32_t KelmGlobal_timeGetTime() { return KelmScripting::KelmGlobal::timeGetTime(); }

double KelmGlobal_getAccurateTime() { return KelmScripting::KelmGlobal::getAccurateTime(); }

int KelmGlobal_WriteToLogFile(const char* text)
{
	// A null text is ignored there, and the result is 0 either way.
	KelmScripting::KelmGlobal::WriteToLogFile(text);
	return 0;
}

// Acts on the object last passed to SelectAttributeObject; data must match the type of the named
// field.
bool KelmGlobal_SetFieldCData(const char* name, void* data) { return KelmScripting::AccessSelectedField(name, data, true); }

bool KelmGlobal_GetFieldCData(const char* name, void* data) { return KelmScripting::AccessSelectedField(name, data, false); }

void* KelmGlobal_GetLuaState(const char* name)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	// The shared pointer ends with this call, so the returned Lua state is not kept alive for the
	// caller. Without a runtime the answer is null.
	std::shared_ptr<QEL::CQELRuntimeState> state = runtime ? runtime->GetRuntimeState(name ? name : "") : nullptr;
	// only the Lua state of a state the calling thread runs: no other thread may enter it
	return state && runtime->IsProcessedByCallingThread(*state) ? state->GetLuaState() : nullptr;
}
}

namespace
{
// All entries are open to any thread because those that need a thread test make it themselves, in
// AccessSelectedField and KelmGlobal_GetLuaState.
const luabind::c_export_list kGlobalExports{
	luabind::c_export<&KelmGlobal_timeGetTime>("KelmGlobal_timeGetTime", luabind::any_thread),
	luabind::c_export<&KelmGlobal_getAccurateTime>("KelmGlobal_getAccurateTime", luabind::any_thread),
	luabind::c_export<&KelmGlobal_WriteToLogFile>("KelmGlobal_WriteToLogFile", luabind::any_thread),
	luabind::c_export<&KelmGlobal_SetFieldCData>("KelmGlobal_SetFieldCData", luabind::any_thread),
	luabind::c_export<&KelmGlobal_GetFieldCData>("KelmGlobal_GetFieldCData", luabind::any_thread),
	luabind::c_export<&KelmGlobal_GetLuaState>("KelmGlobal_GetLuaState", luabind::any_thread)};
} // namespace
