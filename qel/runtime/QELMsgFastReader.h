#pragma once
// One-pass reader of the common form of message table text ("msg = {...}").
#include <cstddef>

struct lua_State;

namespace QEL
{
/** Reads "msg = <value>" written in the plain form the table writers produce
 * (names, [number] and [string] keys, quoted strings with simple escapes,
 * decimal numbers, true/false/nil) in one pass over the bytes, and pushes the
 * value. Text in any other form, or text that is not message data at all,
 * returns false with the stack unchanged: the caller then reads it with the
 * full lexer, which decides and reports. The value pushed is the one the full
 * reader reads (`exact` as for it). */
bool ReadMsgTextFast(const char* text, std::size_t length, lua_State* L, bool exact);
} // namespace QEL
