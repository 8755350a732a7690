#pragma once
// The values in the top slots of a LuaJIT stack, read without calling into
// LuaJIT: what the table text writer asks of each key and value lua_next
// leaves there (its type, a number, a string's bytes).
//
// LuaJIT's 64-bit build keeps a value in one 8-byte slot: a number as its
// double, anything else with a type tag in the top 17 bits and, for an object,
// its address in the low 47. A string's length and bytes follow its header at
// fixed places, and lua_State keeps the stack top at a fixed place
// (util/LuaJITStack.h). That is the VM's own layout, not its API:
// DirectReadsUsable() compares what is read this way with what the API gives,
// for every kind of value, in a state of its own, once per process. Until it has said yes, or when the two differ
// (another build of the VM), callers ask the API.

#include "util/LuaJITStack.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace QEL::LuaSlots
{
using KelmEngine::LuaJITStack::SlotSize;
using KelmEngine::LuaJITStack::Top;

/** Slots below this hold numbers; the tags start here. */
inline constexpr uint64_t FirstTagged = 0xfff9000000000000ull;
inline constexpr uint32_t TagFalse = 0x1fffe;
inline constexpr uint32_t TagTrue = 0x1fffd;
inline constexpr uint32_t TagString = 0x1fffb;
inline constexpr uint32_t TagTable = 0x1fff4;
inline constexpr uint64_t AddressMask = (uint64_t(1) << 47) - 1;
/** Where a string's length (32 bits) and first byte are, from its header. */
inline constexpr std::size_t StringLengthOffset = 20;
inline constexpr std::size_t StringBytesOffset = 24;

/** Whether the slots may be read directly: checked once per process, on first use. */
bool DirectReadsUsable();
/** Turns the direct reads off, or on again where the check allowed them:
 * for comparing the two ways of reading. */
void AllowDirectReads(bool allow);

/** The value `fromTop` slots below the top (1: the last value). */
inline uint64_t Slot(const unsigned char* top, int fromTop)
{
	uint64_t v = 0;
	std::memcpy(&v, top - (std::size_t)fromTop * SlotSize, sizeof v);
	return v;
}

inline uint32_t TagOf(uint64_t v) { return (uint32_t)(v >> 47); }

/** The Lua type of a number, string, table or boolean; LUA_TNONE for any
 * other kind, whose type the caller asks of lua_type. */
inline int TypeOf(uint64_t v)
{
	if (v < FirstTagged)
		return LUA_TNUMBER;
	switch (TagOf(v))
	{
	case TagString: return LUA_TSTRING;
	case TagTable: return LUA_TTABLE;
	case TagFalse:
	case TagTrue: return LUA_TBOOLEAN;
	default: return LUA_TNONE;
	}
}

inline double NumberOf(uint64_t v)
{
	double d;
	std::memcpy(&d, &v, sizeof d);
	return d;
}

inline bool BooleanOf(uint64_t v) { return TagOf(v) == TagTrue; }

/** The address lua_topointer gives for a string or a table. */
inline const void* ObjectOf(uint64_t v) { return reinterpret_cast<const void*>((uintptr_t)(v & AddressMask)); }

/** A string's bytes and length, as lua_tolstring gives them. */
inline const char* StringOf(uint64_t v, std::size_t& length)
{
	const char* s = static_cast<const char*>(ObjectOf(v));
	uint32_t n = 0;
	std::memcpy(&n, s + StringLengthOffset, sizeof n);
	length = n;
	return s + StringBytesOffset;
}
} // namespace QEL::LuaSlots
