#pragma once

#include "KelmScriptBindings/luabind/luabind.hpp"

#include <string>

// A fresh Lua state with the standard libraries, for Lua-side tests.
class LuaTestState {
public:
    LuaTestState()
        : L(luaL_newstate())
    {
        luaL_openlibs(L);
        luabind::open(L);
    }
    ~LuaTestState() { lua_close(L); }
    LuaTestState(const LuaTestState&) = delete;
    LuaTestState& operator=(const LuaTestState&) = delete;

    // Runs a chunk; returns "" on success, else the error message.
    std::string Run(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string error;
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
        lua_settop(L, top);
        return error;
    }

    // Evaluates an expression (or several, comma-separated; the first counts).
    luabind::object Eval(const std::string& expression)
    {
        const std::string code = "return " + expression;
        const int top = lua_gettop(L);
        if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string error = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(non-string error)";
            lua_settop(L, top);
            throw luabind::error(error);
        }
        luabind::object result(luabind::from_stack(L, -1));
        lua_settop(L, top);
        return result;
    }

    template <class T>
    T Get(const std::string& expression)
    {
        return luabind::object_cast<T>(Eval(expression));
    }

    lua_State* const L;
};
