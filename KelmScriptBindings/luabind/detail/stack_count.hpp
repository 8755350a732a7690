#pragma once

// The number of values in the frame of the running C function, as
// lua_gettop gives it, read without calling into LuaJIT.
//
// A bound entry checks the count of its arguments before it looks at them:
// as a call, that check is the one C API call a bound function makes on top
// of those a hand-written lua_CFunction with the same type checks makes.
// LuaJIT's lua_State keeps the frame's base and top at a fixed place
// (util/LuaJITStack.h); luabind::open compares what is read there with
// lua_gettop in a live state, at several heights, before the read is used. Until then, or when the two differ (another
// build of the VM), the count comes from lua_gettop.

#include "KelmScriptBindings/luabind/lua_include.hpp"
#include "util/LuaJITStack.h"

#include <atomic>
#include <cstddef>

namespace luabind::detail {

// Set by check_stack_layout once the layout was seen to match.
inline std::atomic<bool> g_stack_layout_known{false};

// The count from the fields, whatever they hold (only meaningful once checked).
inline int read_stack_count(lua_State* L) noexcept
{
    using namespace KelmEngine::LuaJITStack;
    return static_cast<int>((Top(L) - Base(L)) / static_cast<std::ptrdiff_t>(SlotSize));
}

inline int stack_count(lua_State* L) noexcept
{
    if (g_stack_layout_known.load(std::memory_order_relaxed))
        return read_stack_count(L);
    return lua_gettop(L);
}

// Compares read_stack_count with lua_gettop in L (leaving its stack as it
// was); the first state checked decides for the process. Called by open().
void check_stack_layout(lua_State* L);

} // namespace luabind::detail
