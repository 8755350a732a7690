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
#include <cstdint>
#include <cstring>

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

// Set by check_stack_layout once a value's slot was seen to hold a number
// as its double, and anything else tagged at or above first_tagged_slot
// (LuaJIT's 64-bit build keeps a value in one 8-byte slot), for every kind
// of value the API can push.
inline std::atomic<bool> g_number_slots_known{false};
inline constexpr std::uint64_t first_tagged_slot = 0xfff9000000000000ull;

// The slot of the value at index (from the frame's base when positive, from
// the top when negative) into bits; false for a pseudo-index or an index
// outside the frame. read_value_slot reads only once the check allowed it.
inline bool read_value_slot_unchecked(lua_State* L, int index, std::uint64_t& bits) noexcept
{
    using namespace KelmEngine::LuaJITStack;
    const unsigned char* base = Base(L);
    const unsigned char* top = Top(L);
    const unsigned char* slot = index > 0 ? base + static_cast<std::ptrdiff_t>(index - 1) * static_cast<std::ptrdiff_t>(SlotSize)
                                          : top + static_cast<std::ptrdiff_t>(index) * static_cast<std::ptrdiff_t>(SlotSize);
    if (index == 0 || slot < base || slot >= top)
        return false;
    std::memcpy(&bits, slot, sizeof bits);
    return true;
}

inline bool read_value_slot(lua_State* L, int index, std::uint64_t& bits) noexcept
{
    return g_number_slots_known.load(std::memory_order_relaxed) && read_value_slot_unchecked(L, index, bits);
}

// Compares read_stack_count with lua_gettop in L (leaving its stack as it
// was), then what read_value_slot reads with lua_type and lua_tonumber for
// values of every kind; the first state checked decides for the process.
// Called by open().
void check_stack_layout(lua_State* L);

} // namespace luabind::detail
