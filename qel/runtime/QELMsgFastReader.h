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
/** Keeps the value on top of the stack (left there) in the registry under ref:
 * the reference is set again when ref is not 0, else made. */
void KeepTopInRegistry(lua_State* L, int& ref);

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

/** A constant name kept interned for a Lua state through a registry
 * reference, as CLuaKeptString keeps one that may change, without comparing
 * it each time. Its owner calls Reset whenever that state is closed or
 * replaced. */
class CLuaKeptName
{
public:
	explicit constexpr CLuaKeptName(const char* name) : m_name(name) {}
	void Push(lua_State* L);
	/** Forgets the string without touching the Lua state, which may be gone. */
	void Reset() { m_ref = 0; }

private:
	const char* m_name;
	int m_ref = 0; // registry reference; 0 none
};

/** The string each value of a kept text layout (see CMsgShapeCache) had
 * last, kept interned for a Lua state through a registry reference once two
 * texts of the layout in a row had it there: a stream of messages whose
 * strings repeat (a sender's name, a kind of message) pushes each by an array
 * read instead of hashing its bytes and searching the state's string table.
 * The pushed value is the same string object lua_pushlstring pushes. A value
 * whose string changes from text to text costs a copy of its bytes. */
class CFormValueStrings
{
public:
	static constexpr int kMaxValues = 16;
	static constexpr std::size_t kMaxLength = 32;
	/** Pushes the string of the n bytes at p as value i. */
	void Push(lua_State* L, int i, const char* p, std::size_t n);
	/** When the bytes at p (before end) are value i's last string followed
	 * by a closing quote, pushes it as Push does and returns its length;
	 * otherwise pushes nothing and returns -1. The kept bytes hold no byte
	 * that ends a plain quoted string, so a match reads as a scan to the
	 * quote would. With `bySlot` a kept string is pushed by its slot
	 * (LuaSlots::PushSlot: usable, with room made). */
	inline int PushIfLast(lua_State* L, int i, const char* p, const char* end, bool bySlot);
	/** The layout is another text's now: no string is kept for it any more
	 * (its references stay, to be used again). A new value (the cache's
	 * Reset) forgets everything without touching the Lua state. */
	void Clear();

private:
	struct SValue
	{
		int ref = 0; // registry reference; 0 none
		uint64_t slot = 0; // the kept string's stack slot (LuaSlots::TopSlot)
		bool seen = false; // bytes holds the string the value had last
		bool kept = false; // and ref holds it
		uint8_t length = 0;
		char bytes[kMaxLength];
	};
	void PushSame(lua_State* L, SValue& v, const char* p, std::size_t n);
	std::array<SValue, kMaxValues> m_values{};
};

/** Compiled constructors for the shapes of message tables a Lua state reads
 * again and again: for a table of name keys only (some values may be nil),
 * a cached Lua function
 * `function(G,a,b,c,K) local t = {x=a,y=b,z=c} if G then G.msg = t end ... return t end`
 * whose table template the VM copies, instead of creating the table and
 * setting each key through the C API; given the globals as G it also sets
 * msg, as lua_setglobal does, in the same call, and given a file name as K
 * it then calls that file's activate function (PushActivationByForm), so
 * that a message from outside is read and activates its file in one call
 * from C into the VM. A nil value is a constant of the template or set from
 * its argument, whichever makes the reader's table. A shape is used only when the table it makes is laid out exactly
 * like the one the reader builds key by key, nil keys that keep a node
 * included (checked once, when it is learnt), so `next`, `pairs` and later
 * insertions behave the same. A fixed number of slots; a slot in use gives
 * way to another shape only after that one missed it many times, so two
 * shapes that meet in one slot do not recompile in turn. It also keeps the
 * name msg interned. One cache serves one Lua state (its main thread); its
 * owner calls Reset whenever that state is closed or replaced. */
class CMsgShapeCache
{
public:
	// fewer keys give a smaller template than the reader's table; those set
	// to nil do not count
	static constexpr int kMinKeys = 3;
	static constexpr int kMaxKeys = 16;
	static_assert(kMaxKeys <= CFormValueStrings::kMaxValues, "a kept string for each value of a layout");

	/** With the n values of the keys on top of the stack (bit i of `nils`
	 * set when value i is nil), replaces them by the table when the shape
	 * has a constructor; otherwise leaves the stack as it is and returns
	 * false. A shape with a repeated key has none. `slot` receives the
	 * shape's slot when it was already known (-1 when it was just learnt). */
	bool Construct(lua_State* L, const std::string_view* keys, int n, uint32_t nils, int* slot = nullptr);
	/** Reads a whole message text laid out as one read before: the same
	 * bytes around its values, which are read and given to that text's
	 * constructor. Pushes the table, or with `intoMsg` sets the global msg
	 * to it as lua_setglobal(L, "msg") does, and returns true; returns false
	 * with the stack unchanged when the text departs from every kept layout. */
	bool ReadByForm(lua_State* L, const char* text, std::size_t length, bool intoMsg);
	/** A message's activation in one protected call: pushes what reads a
	 * whole message text as ReadByForm does into msg and then, in the same
	 * call of the constructor, looks up and calls the activate function of
	 * the file whose name the registry holds at fileRef as
	 * CQELScriptingState's ActivateFile does after reading msg (__act as
	 * lua_getglobal reads it; the file's function as lua_rawget reads it;
	 * nothing is called when __act is no table), and returns the number of
	 * arguments to call it with: lua_pcall(L, that, LUA_MULTRET, errfunc)
	 * then leaves what the function's own protected call would leave (its
	 * results or its error). For a file without an activate function in
	 * __act the call leaves one value, which IsNoActivateFunction tells.
	 * Returns -1 with the stack unchanged (nothing pushed) when the text
	 * departs from every kept layout, or KeepLookups was not called for the
	 * Lua state. `fileSlot` is the file name's stack slot
	 * (LuaSlots::TopSlot, taken when the reference was set), or 0. */
	int PushActivationByForm(lua_State* L, const char* text, std::size_t length, int fileRef, uint64_t fileSlot);
	/** Whether the value at index is what that call leaves for a file without an activate function. */
	static bool IsNoActivateFunction(lua_State* L, int index);
	/** Keeps the library's rawget and type as the Lua state has them now
	 * (called once the libraries are opened, before any script runs), for
	 * the look-up of PushActivationByForm: a script that sets those globals
	 * later does not change what the look-up does. */
	void KeepLookups(lua_State* L);
	/** Keeps the layout of a message text whose table was made by the
	 * constructor in `slot`: `valueStarts`/`valueEnds` bound its n values
	 * (none a table), `close` is just past the table's '}'. */
	void KeepForm(const char* text, const char* const* valueStarts, const char* const* valueEnds, int n, uint32_t nils,
		const char* close, int slot);
	/** The slot a shape takes: shapes of one slot compete for it. */
	static std::size_t SlotFor(const std::string_view* keys, int n, uint32_t nils);
	/** Reads a message text as ReadMsgTextFast does, with this cache, into
	 * the global msg (set as lua_setglobal(L, "msg") does). False, with the
	 * stack and msg unchanged, when that reader leaves the text to the lexer. */
	bool ReadIntoMsg(lua_State* L, const char* text, std::size_t length, bool exact);
	/** Forgets every shape without touching the Lua state, which may be gone. */
	void Reset();

private:
	static constexpr std::size_t kSlots = 64;
	static constexpr int kMissesBeforeReplace = 32;
	static constexpr std::size_t kForms = 8;
	static constexpr std::size_t kMaxFormBytes = 1024;
	struct Shape
	{
		std::string keys; // each key followed by a zero byte
		int count = 0;
		int ref = 0; // registry reference of the constructor; 0 none
		uint64_t slot = 0; // the constructor's stack slot (LuaSlots::TopSlot)
		int misses = 0;
		uint32_t nils = 0; // bit i: value i is nil
		uint32_t generation = 0; // changes whenever the slot learns a shape
		bool activates = false; // the constructor has the look-up (KeepLookups came first)
	};
public:
	// what the read by a kept layout goes through (the reader's code uses them)
	/** A run of a kept layout's bytes: at `offset` in its literal, and its
	 * first bytes (up to eight) as a word and the mask of those in a word,
	 * so that a text with room for a word after the run's start compares
	 * them in one step. */
	struct Piece
	{
		uint64_t head = 0;
		uint64_t mask = 0;
		uint16_t offset = 0;
		uint16_t length = 0;
	};
	/** A value of a layout that is not nil, then the nil values after it
	 * (their "nil" part of the bytes that follow) and the bytes up to the
	 * next value that is not nil, or to the table's '}'. */
	struct Step
	{
		uint8_t value = 0; // its index among the values
		uint8_t nilsAfter = 0;
		Piece piece;
	};
private:
	/** The bytes of a message text but its values that are not nil: a nil
	 * value has only one way to be written, so it is compared as part of
	 * the bytes around it. The text up to its first value that is not nil
	 * is the prefix; each of those values is then followed by its step's
	 * piece. */
	struct Form
	{
		std::string literal;
		std::array<Step, kMaxKeys> steps{};
		int stepCount = 0;
		uint16_t prefix = 0; // bytes of literal before the first value that is not nil
		uint8_t leadingNils = 0; // nil values in the prefix
		int count = 0; // values; 0 for an empty form
		int slot = 0; // of the constructor
		uint32_t generation = 0; // of that slot when kept
		bool used = false; // read by since the clock hand last passed
		CFormValueStrings strings;
	};
	void Learn(lua_State* L, Shape& shape, const std::string_view* keys, int n, uint32_t nils);
	/** The constructor of the kept layout the text has and its arguments
	 * (the globals or nil, the values, the file name at fileRef unless 0):
	 * pushed, their number returned; -1 with the stack unchanged when the
	 * text departs from every kept layout. */
	int PushByForm(lua_State* L, const char* text, std::size_t length, bool intoMsg, int fileRef, uint64_t fileSlot);
	/** What a constructor returns for a file without an activate function. */
	static void* NoActivateFunctionMark();
	std::array<Shape, kSlots> m_shapes;
	std::array<Form, kForms> m_forms;
	std::size_t m_lastForm = 0;
	std::size_t m_formClock = 0;
	uint32_t m_generations = 0;
	CLuaKeptName m_msgName{"msg"};
	bool m_lookupsKept = false; // KeepLookups kept them for the Lua state
	static constexpr const char* kKeptRawget = "QEL.msg.rawget"; // their names in the registry
	static constexpr const char* kKeptType = "QEL.msg.type";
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

/** Reads a whole table text ("{...}"; any value form when not `tableOnly`)
 * with an optional ';' after it, as the lexer's reader reads it, in the one
 * pass and the plain form of ReadMsgTextFast, and pushes the value. Text in
 * any other form returns false with the stack unchanged, for the lexer.
 * `shapes` as for ReadMsgTextFast. */
bool ReadTableTextFast(const char* text, std::size_t length, lua_State* L, bool tableOnly, CMsgShapeCache* shapes = nullptr);
} // namespace QEL
