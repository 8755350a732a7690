#pragma once

// The number of values in the frame of the running C function, as
// lua_gettop gives it, read without calling into LuaJIT.
//
// A bound entry checks the count of its arguments before it looks at them:
// as a call, that check is the one C API call a bound function makes on top
// of those a hand-written lua_CFunction with the same type checks makes.
// LuaJIT's lua_State keeps the frame's base and top (pointers to 8-byte
// stack slots) next to each other at a fixed place; luabind::open compares
// what is read there with lua_gettop in a live state, at several heights,
// before the read is used. Until then, or when the two differ (another
// build of the VM), the count comes from lua_gettop.

#include "KelmScriptBindings/luabind/lua_include.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace luabind::detail {

// Offset of `base` in LuaJIT's lua_State (64-bit references); `top` follows it.
inline constexpr std::size_t stack_base_offset = 0x20;
inline constexpr std::size_t stack_slot_size = 8;

// Set by check_stack_layout once the layout was seen to match.
inline std::atomic<bool> g_stack_layout_known{false};

// The count from the fields, whatever they hold (only meaningful once checked).
inline int read_stack_count(lua_State* L) noexcept
{
    std::uintptr_t base = 0;
    std::uintptr_t top = 0;
    const auto* fields = reinterpret_cast<const unsigned char*>(L) + stack_base_offset;
    std::memcpy(&base, fields, sizeof base);
    std::memcpy(&top, fields + sizeof base, sizeof top);
    return static_cast<int>((top - base) / stack_slot_size);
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
