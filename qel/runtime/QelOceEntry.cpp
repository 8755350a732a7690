/*
 * Keeps two process-wide atomic pointers, the binding function and the module host, and reads them
 * anew on each call, so a later registration takes effect at once. Loading only installs
 * StaticInit in the global table; the bindings are made when a script calls it.
 */
#include "qel/runtime/QelOceEntry.h"

#include "util/Logger.h"

#include <lua.hpp>

#include <atomic>
#include <cstring>

using KelmEngine::CLogger;

namespace
{
std::atomic<QelOceScripting::RegisterFunc> s_register{nullptr};
std::atomic<QelOceScripting::IModuleHost*> s_host{nullptr};

/** QelOce.StaticInit(func): registers the bindings, then calls func. */
int StaticInit(lua_State* L)
{
	const int registered = QelOceScripting::Register(L);
	CLogger::GetSingleton().WriteFormated("lua registered:%d\n", registered);
	lua_pushvalue(L, 1);
	// The protected call keeps an error in func from unwinding into the caller; the error value is
	// popped here.
	if (lua_pcall(L, 0, 0, 0) != 0)
	{
		if (lua_type(L, -1) == LUA_TSTRING)
			CLogger::GetSingleton().WriteFormated("%s <Runtime error>\r\n", lua_tostring(L, -1));
		lua_pop(L, 1);
	}
	return 0;
}
} // namespace

namespace QelOceScripting
{
void SetRegisterFunc(RegisterFunc func) { s_register.store(func); }

int Register(lua_State* L)
{
	if (L == nullptr)
		return 0;
	RegisterFunc func = s_register.load();
	return func ? func(L) : 0;
}
} // namespace QelOceScripting

namespace QelOceScripting
{
void SetModuleHost(IModuleHost* host) { s_host.store(host); }
} // namespace QelOceScripting

void* GetCoreInterface()
{
	QelOceScripting::IModuleHost* host = s_host.load();
	return host ? host->GetCore() : nullptr;
}

extern "C"
{
void WriteLog(const char* text)
{
	if (text == nullptr)
		return;
	if (QelOceScripting::IModuleHost* host = s_host.load())
		host->WriteLog(text);
	else
		CLogger::GetSingleton().Write(text, (int)std::strlen(text));
}

bool QelOce_StaticLoad(lua_State* L)
{
	if (L == nullptr)
		return false;
	lua_getglobal(L, "QelOce");
	if (!lua_istable(L, -1))
	{
		lua_pop(L, 1);
		lua_newtable(L);
		// lua_setglobal pops its value, so a copy is pushed first and the table stays for
		// lua_setfield.
		lua_pushvalue(L, -1);
		lua_setglobal(L, "QelOce");
	}
	lua_pushcfunction(L, StaticInit);
	lua_setfield(L, -2, "StaticInit");
	lua_pop(L, 1);
	return true;
}

void QelOce_PlaceHolder() {}
}
