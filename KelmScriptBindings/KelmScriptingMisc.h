#pragma once
// The script namespace KelmMisc: character counts and substrings of UTF-8
// text, UTF-16 and code-page conversions, MD5 and SHA-1 digests, Base64, the
// engine's reversible text scrambling, the system clipboard, calls into the
// platform bridge and random numbers whose state a script table can keep.
// Text arguments may be nil (an empty result, false for the clipboard).
// The clipboard entries belong to the main thread: called from a state on
// its own thread they raise a script error.
#include "KelmScriptBindings/luabind/object.hpp"

#include <cstdint>
#include <string>

struct lua_State;

namespace KelmScripting
{
class KelmMisc
{
public:
	/** One xorshift step (21, 5, 4 on 32 bits) of a table-held random state. */
	static uint32_t NextSeed(uint32_t x);
	/** The seed table's next value; a table without a number in "_seed" raises the cast error. */
	static int32_t RandomLong(const luabind::object& seed);
	static double RandomDouble(const luabind::object& seed);

	/** Adds the namespace KelmMisc to the state (extending an existing table). */
	static void Register(lua_State* L);
};
} // namespace KelmScripting
