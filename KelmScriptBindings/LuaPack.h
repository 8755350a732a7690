#pragma once

struct lua_State;

// The binary pack/unpack module that every scripting state can open: adds
// `string.pack(format, ...)` and `string.unpack(s, format [, init])` to the
// `string` table and returns nothing.
//
// Format letters: '<' little, '>' big, '=' native byte order (for numbers and
// length prefixes); 'z' zero-terminated string; 'p' string after a length
// byte; 'P' string after a 16-bit length; 'a' string after a size_t length;
// 'A' plain string; 'f' float; 'd' double; 'n' Lua number; 'c' char;
// 'b' unsigned char; 'h' short; 'H' unsigned short; 'i' int; 'I' unsigned
// int; 'l' long; 'L' unsigned long. A number after a letter repeats it; for
// 'A' in unpack it is the length of the string. Spaces are ignored.
//
// unpack returns the next unread position (1-based) first, then one value per
// letter, and stops early, without an error, where the data runs out.
extern "C" int luaopen_lua_pack(lua_State* L);
