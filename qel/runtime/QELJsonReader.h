#pragma once
// JSON text read straight into Lua tables in one pass over the bytes.
#include <string>
#include <string_view>

struct lua_State;

namespace QEL
{
/** Deepest container nesting the reader accepts. */
constexpr int MaxJsonNesting = 1000;

/** Reads JSON text (RFC 8259: the top value an array or an object, no comments,
 * nothing but white space after it) and stores its members or elements into the
 * table at `tableIndex`. Numbers become Lua numbers; null members and elements
 * are left out. On failure the table is left untouched, `error` says why and at
 * which byte, and false is returned. The stack is left as it was found. */
bool ReadJsonIntoTable(lua_State* L, int tableIndex, std::string_view text, std::string& error);
} // namespace QEL
