#pragma once

// The Lua 5.1 C API of LuaJIT, with C linkage.
#include <lua.hpp>
