#pragma once
// One-pass reader of the common form of message table text ("msg = {...}").
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace QEL
{
/** One string kept interned for a Lua state through a registry reference:
 * pushing it again is an array read instead of hashing its bytes and
 * searching the state's string table. The pushed value is the same string
 * object lua_pushlstring pushes. Its owner calls Reset whenever that state
 * is closed or replaced. */
class CLuaKeptString
{
public:
	/** Pushes s; a string other than the kept one is pushed and kept instead. */
	void Push(lua_State* L, std::string_view s);
	/** Forgets the string without touching the Lua state, which may be gone. */
	void Reset();

private:
	int m_ref = 0; // registry reference; 0 none
	std::string m_text;
};

/** Compiled constructors for the shapes of message tables a Lua state reads
 * again and again: for a table of name keys only (some values may be nil),
 * a cached Lua function `function(a,b,c) return {x=a,y=b,z=c} end` whose
 * table template the VM copies, instead of creating the table and setting
 * each key through the C API. A nil value is a constant of the template or
 * set from its argument, whichever makes the reader's table. A shape is
 * used only when the table it makes is laid out exactly like the one the
 * reader builds key by key, nil keys that keep a node included (checked
 * once, when it is learnt), so `next`, `pairs` and later insertions behave
 * the same. A fixed number of slots; a slot in use gives way to another
 * shape only after that one missed it many times, so two shapes that meet
 * in one slot do not recompile in turn. It also keeps the name msg interned. One cache serves one Lua
 * state (its main thread); its owner calls
 * Reset whenever that state is closed or replaced. */
class CMsgShapeCache
{
public:
	static constexpr int kMinKeys = 3; // fewer keys give a smaller template than the reader's table
	static constexpr int kMaxKeys = 16;

	/** With the n values of the keys on top of the stack (bit i of `nils`
	 * set when value i is nil), replaces them by the table when the shape
	 * has a constructor; otherwise leaves the stack as it is and returns
	 * false. A shape with a repeated key has none. */
	bool Construct(lua_State* L, const std::string_view* keys, int n, uint32_t nils);
	/** Pops the value on top into the global msg, as lua_setglobal(L, "msg") does. */
	void SetMsgGlobal(lua_State* L);
	/** Forgets every shape without touching the Lua state, which may be gone. */
	void Reset();

private:
	static constexpr std::size_t kSlots = 64;
	static constexpr int kMissesBeforeReplace = 32;
	struct Shape
	{
		std::string keys; // each key followed by a zero byte
		int count = 0;
		int ref = 0; // registry reference of the constructor; 0 none
		int misses = 0;
		uint32_t nils = 0; // bit i: value i is nil
	};
	void Learn(lua_State* L, Shape& shape, const std::string_view* keys, int n, uint32_t nils);
	std::array<Shape, kSlots> m_shapes;
	CLuaKeptString m_msgName;
};

/** Reads "msg = <value>" written in the plain form the table writers produce
 * (names, [number] and [string] keys, quoted strings with simple escapes,
 * decimal numbers, true/false/nil) in one pass over the bytes, and pushes the
 * value. Text in any other form, or text that is not message data at all,
 * returns false with the stack unchanged: the caller then reads it with the
 * full lexer, which decides and reports. The value pushed is the one the full
 * reader reads (`exact` as for it). Tables of name keys are made by the
 * constructors of `shapes` when given (a cache of the same Lua state). */
bool ReadMsgTextFast(const char* text, std::size_t length, lua_State* L, bool exact, CMsgShapeCache* shapes = nullptr);
} // namespace QEL
