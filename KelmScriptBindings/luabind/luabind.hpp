#pragma once

// The engine's luabind-style binding layer over the Lua 5.1 C API of LuaJIT.
//
//   luabind::open(L);                                  // once per new state
//   luabind::module(L)[ namespace_("QEL")[ def(...), class_<H>("H")... ] ];
//
// Parameters of bound functions are converted by default_converter<T>
// (default_converter.hpp; specialise it for new types). Besides converted
// parameters a native may take:
//   - lua_State*: the calling Lua state, no Lua argument;
//   - const luabind::object&: any Lua value (nil included), tested by kind
//     inside the native;
//   - a T* or T& marked pure_out_value(_N): an extra result.
// A native without a result returns the values it pushed above its
// arguments. A C++ exception thrown by a native becomes a Lua error of the
// caller ("<where>what()"); Lua errors raised inside a native pass through it
// with its destructors run.
//
// Not provided: class inheritance, enum constants in class scope, static
// functions in class scope, ownership-transfer policies.

#include "KelmScriptBindings/luabind/class.hpp"
#include "KelmScriptBindings/luabind/default_converter.hpp"
#include "KelmScriptBindings/luabind/error.hpp"
#include "KelmScriptBindings/luabind/lua_include.hpp"
#include "KelmScriptBindings/luabind/object.hpp"
#include "KelmScriptBindings/luabind/open.hpp"
#include "KelmScriptBindings/luabind/policy.hpp"
#include "KelmScriptBindings/luabind/scope.hpp"
