#pragma once
// Where LuaJIT's 64-bit build keeps the frame of a lua_State's stack: the
// `base` and `top` fields (pointers to 8-byte value slots) next to each other
// at a fixed place. That is the VM's own layout, not its API: a reader of it
// compares what it reads with the API in a live state before it uses it (the
// bindings' argument count, the table text writer's slot reads), and asks the
// API where the two differ.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct lua_State;

namespace KelmEngine::LuaJITStack
{
inline constexpr std::size_t BaseOffset = 0x20;
inline constexpr std::size_t TopOffset = 0x28;
inline constexpr std::size_t SlotSize = 8;

/** The first slot of the running frame. */
inline const unsigned char* Base(lua_State* L)
{
	std::uintptr_t base = 0;
	std::memcpy(&base, reinterpret_cast<const unsigned char*>(L) + BaseOffset, sizeof base);
	return reinterpret_cast<const unsigned char*>(base);
}

/** The first byte above the stack's last value. */
inline const unsigned char* Top(lua_State* L)
{
	std::uintptr_t top = 0;
	std::memcpy(&top, reinterpret_cast<const unsigned char*>(L) + TopOffset, sizeof top);
	return reinterpret_cast<const unsigned char*>(top);
}
} // namespace KelmEngine::LuaJITStack
