/*
 * Supplies Lua C functions for scripts, and one installer that places them in the global tables of
 * a runtime state. RegisterAppScriptEntries hands the installer to the scripting state class; the
 * installer fills a name only where it is still nil, so a definition already present wins. The
 * functions keep no state of their own: those that need the runtime state or the application look
 * it up on the call, and do nothing, return nil or return -1 when it is null.
 */
#include "app/AppScriptEntries.h"

#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELScriptingState.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <string>

namespace KelmEngine
{
namespace
{
int L_log(lua_State* L)
{
    // lua_tostring gives null for values other than strings and numbers, so log(nil) or log({})
    // writes nothing.
    if (const char* text = lua_tostring(L, 1))
        CLogger::GetSingleton().AddLogStr(text);
    return 0;
}

int L_this(lua_State* L)
{
    if (!lua_isfunction(L, 1))
        return 0;
    if (auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L))
        state->BindFileActivateFunc(L, 1, "");
    return 0;
}

int L_activate(lua_State* L)
{
    const char* address = lua_tostring(L, 1);
    auto state = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
    // Failure is reported as the result -1, not raised as a Lua error, so the calling script
    // carries on.
    if (address == nullptr || !state || state->GetRuntime() == nullptr)
    {
        lua_pushinteger(L, -1);
        return 1;
    }
    std::string code;
    // A table becomes script text under the name msg; with another type, or no argument, the code
    // stays empty and the file is still activated.
    if (lua_type(L, 2) == LUA_TSTRING)
        code = lua_tostring(L, 2);
    else if (lua_type(L, 2) == LUA_TTABLE)
        QEL::QELHelper::SerializeToSCode("msg", L, 2, code);
    const int result = state->GetRuntime()->QEL_Activate(state, address, code.c_str(), (int)code.size(), 0, 2, 3);
    lua_pushinteger(L, result);
    return 1;
}

int L_exit(lua_State* L)
{
    if (CKelmEngineAppBase* app = CGlobals::GetApp())
        app->Exit((int)luaL_optinteger(L, 1, 0));
    return 0;
}

int L_exitApp(lua_State*)
{
    if (CKelmEngineAppBase* app = CGlobals::GetApp())
        app->Exit(0);
    return 0;
}

int L_getAppCommandLineByParam(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    const char* defaultValue = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    CKelmEngineAppBase* app = CGlobals::GetApp();
    const char* value = app && name ? app->GetAppCommandLineByParam(name, defaultValue) : nullptr;
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}

/// Puts the function into the global table tableName (made when missing),
/// unless the table already has the field.
void SetIfMissing(lua_State* L, const char* tableName, const char* field, lua_CFunction f)
{
    lua_getglobal(L, tableName);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setglobal pops the value it stores, so a second reference is pushed to keep the new
        // table on the stack for the steps below.
        lua_pushvalue(L, -1);
        lua_setglobal(L, tableName);
    }
    // This lookup honours metatables, so a field supplied through __index also counts as present.
    lua_getfield(L, -1, field);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!present)
    {
        lua_pushcfunction(L, f);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

void InstallEntries(KelmScripting::CQELScriptingState& state)
{
    lua_State* L = state.GetLuaState();
    if (L == nullptr)
        return;
    lua_getglobal(L, "log");
    const bool hasLog = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!hasLog)
        lua_register(L, "log", L_log);
    SetIfMissing(L, "QEL", "this", L_this);
    SetIfMissing(L, "QEL", "activate", L_activate);
    SetIfMissing(L, "KelmGlobal", "log", L_log);
    SetIfMissing(L, "KelmGlobal", "Exit", L_exit);
    SetIfMissing(L, "KelmGlobal", "ExitApp", L_exitApp);
    SetIfMissing(L, "KelmEngine", "GetAppCommandLineByParam", L_getAppCommandLineByParam);
}
} // namespace

void RegisterAppScriptEntries()
{
    KelmScripting::CQELScriptingState::AddKelmLibRegistration("app entries", &InstallEntries);
}
} // namespace KelmEngine
