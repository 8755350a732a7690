#pragma once
// The values in the top slots of a LuaJIT stack, read without calling into
// LuaJIT: what the table text writer asks of each key and value lua_next
// leaves there (its type, a number, a string's bytes); and values pushed by
// writing the slot above the top, for the read of a message by its kept
// layout, which pushes values it keeps (a constructor, interned strings) and
// numbers it reads.
//
// LuaJIT's 64-bit build keeps a value in one 8-byte slot: a number as its
// double, anything else with a type tag in the top 17 bits and, for an object,
// its address in the low 47. A string's length and bytes follow its header at
// fixed places, and lua_State keeps the stack top at a fixed place
// (util/LuaJITStack.h). That is the VM's own layout, not its API:
// DirectReadsUsable() compares what is read this way with what the API gives,
// for every kind of value, in a state of its own, once per process. Until it has said yes, or when the two differ
// (another build of the VM), callers ask the API. DirectPushesUsable() says
// the same of pushes: a value pushed by its slot is the one the API pushes.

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
/** The slot of nil. */
inline constexpr uint64_t NilSlot = ~uint64_t(0);
/** Where a string's length (32 bits) and first byte are, from its header. */
inline constexpr std::size_t StringLengthOffset = 20;
inline constexpr std::size_t StringBytesOffset = 24;

/** Whether the slots may be read directly: checked once per process, on first use. */
bool DirectReadsUsable();
/** Turns the direct reads off, or on again where the check allowed them:
 * for comparing the two ways of reading. */
void AllowDirectReads(bool allow);

/** Whether values may be pushed by PushSlot: checked once per process, on
 * first use, with the reads (which it needs). */
bool DirectPushesUsable();
/** Turns the pushes by slot off, or on again where the check allowed them. */
void AllowDirectPushes(bool allow);
/** The slot of the value on top, to push it by later (PushSlot); 0 where the
 * check found that pushes by slot do not match the API's (none is made then). */
uint64_t TopSlot(lua_State* L);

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
/** The slot of a number that is not a NaN (the VM keeps one NaN only). */
inline uint64_t NumberSlot(double d)
{
	uint64_t v;
	std::memcpy(&v, &d, sizeof v);
	return v;
}

/** Pushes the value whose slot is v, as the API pushes it, where
 * DirectPushesUsable() said yes and lua_checkstack made room for it. v is a
 * slot read from the stack of the same Lua state (Slot) whose object
 * something else keeps alive (a registry reference), NilSlot, or a
 * NumberSlot: an object's slot is no more than its address, which the
 * collector does not move, and the stack needs no write barrier. */
inline void PushSlot(lua_State* L, uint64_t v)
{
	unsigned char* const state = reinterpret_cast<unsigned char*>(L);
	std::uintptr_t top = 0;
	std::memcpy(&top, state + KelmEngine::LuaJITStack::TopOffset, sizeof top);
	std::memcpy(reinterpret_cast<void*>(top), &v, sizeof v);
	top += SlotSize;
	std::memcpy(state + KelmEngine::LuaJITStack::TopOffset, &top, sizeof top);
}
} // namespace QEL::LuaSlots
