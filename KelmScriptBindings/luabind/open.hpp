#pragma once

#include "KelmScriptBindings/luabind/lua_include.hpp"

namespace luabind {

// Prepares a Lua state for bindings (registry entries of the layer). Safe to
// call more than once; module() calls it too.
void open(lua_State* L);

} // namespace luabind
