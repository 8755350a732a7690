#pragma once
// What the readers of table text and JSON share to make Lua tables: the
// fields read before their table is made, and the strings of one text that
// come again and again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

struct lua_State;

namespace QEL
{
/** Whether the n bytes at a and b are the same: a few word compares for the
 * short runs of a text's keys and punctuation. */
__attribute__((always_inline)) inline bool SameBytes(const char* a, const char* b, std::size_t n)
{
	const auto word = [](const char* p, auto type) {
		decltype(type) v;
		std::memcpy(&v, p, sizeof(v));
		return v;
	};
	for (; n >= 8; a += 8, b += 8, n -= 8)
		if (word(a, uint64_t()) != word(b, uint64_t()))
			return false;
	// the rest as two words that may overlap
	if (n >= 4)
		return word(a, uint32_t()) == word(b, uint32_t()) && word(a + n - 4, uint32_t()) == word(b + n - 4, uint32_t());
	if (n >= 2)
		return word(a, uint16_t()) == word(b, uint16_t()) && word(a + n - 2, uint16_t()) == word(b + n - 2, uint16_t());
	return n == 0 || *a == *b;
}

/** The short strings of one text that a reader pushes more than once (the
 * keys of a list of records, values that repeat), pushed from stack slots of
 * the read's own instead of being hashed and looked up in the state's string
 * table each time. A string is kept from the second time its bytes come on:
 * the first kKeptInSlots in slots the reader reserves before it pushes
 * anything, the ones after in a table in the slot below them (made once that
 * many are kept). Without the slots every string is pushed as
 * lua_pushlstring does. The text must outlive the read. */
class CTextStrings
{
public:
	static constexpr std::size_t kMaxLength = 48;
	/** Strings kept in stack slots of their own; the ones after go to the table. */
	static constexpr int kKeptInSlots = 32;

	/** Reserves the slots (nil) before the read pushes anything; on a stack
	 * without room for them, only the slot of the table. */
	void Reserve(lua_State* L);
	/** The read's value, on top, takes the first reserved slot; the stack ends there. */
	void Release(lua_State* L);
	/** Pushes the string of the n bytes at p (the same object lua_pushlstring pushes). */
	__attribute__((always_inline)) void Push(lua_State* L, const char* p, std::size_t n) { Push(L, p, n, p, n); }
	/** Pushes the string of `length` bytes at `bytes`, that the `rawLength`
	 * bytes of the text at `raw` always give (a quoted string's escapes). */
	__attribute__((always_inline)) void Push(lua_State* L, const char* raw, std::size_t rawLength, const char* bytes,
		std::size_t length)
	{
		if (m_slot == 0 || rawLength == 0 || rawLength > kMaxLength)
		{
			PushPlain(L, bytes, length);
			return;
		}
		const std::size_t i = EntryOf(raw, rawLength);
		if (Holds(i, raw, rawLength) && m_entries[i].kept != 0)
			PushKept(L, m_entries[i].kept);
		else
			PushNew(L, i, raw, rawLength, bytes, length);
	}
	/** Pushes the kept string that the `rawLength` bytes of the text at `raw`
	 * give, and returns true; false, pushing nothing and keeping nothing,
	 * when no string of those bytes is kept. */
	__attribute__((always_inline)) bool PushKept(lua_State* L, const char* raw, std::size_t rawLength)
	{
		if (m_slot == 0 || rawLength == 0 || rawLength > kMaxLength)
			return false;
		const std::size_t i = EntryOf(raw, rawLength);
		if (!Holds(i, raw, rawLength) || m_entries[i].kept == 0)
			return PushKeptFromPair(L, i ^ 1, raw, rawLength);
		PushKept(L, m_entries[i].kept);
		return true;
	}

private:
	/** The entry of the bytes: their length and three of them. A string is
	 * remembered in its entry or in the other one of its pair (i ^ 1), so
	 * that two strings of one text that share an entry are both kept. */
	__attribute__((always_inline)) static std::size_t EntryOf(const char* raw, std::size_t rawLength)
	{
		const unsigned char* b = reinterpret_cast<const unsigned char*>(raw);
		const uint32_t h = ((uint32_t)rawLength << 24 ^ (uint32_t)b[0] << 16 ^ (uint32_t)b[rawLength - 1] << 8 ^
							   b[rawLength >> 1]) * 0x9E3779B1u;
		return h >> (32 - kEntryBits);
	}
	static constexpr int kEntryBits = 7;
	static constexpr std::size_t kEntries = std::size_t(1) << kEntryBits;
	struct SEntry
	{
		const char* bytes; // in the text
		uint32_t length;
		int kept; // its number among the kept strings (from 1); 0 while not kept
	};
	__attribute__((always_inline)) bool Used(std::size_t i) const { return (m_used[i >> 6] >> (i & 63) & 1) != 0; }
	/** Whether entry i holds a string of these bytes of this text. */
	__attribute__((always_inline)) bool Holds(std::size_t i, const char* raw, std::size_t rawLength) const
	{
		const SEntry& entry = m_entries[i];
		return Used(i) && entry.length == rawLength && SameBytes(entry.bytes, raw, rawLength);
	}
	static void PushPlain(lua_State* L, const char* p, std::size_t n);
	/** The string kept as number `kept`. */
	void PushKept(lua_State* L, int kept);
	/** PushKept(L, raw, rawLength) for the other entry j of the pair. */
	bool PushKeptFromPair(lua_State* L, std::size_t j, const char* raw, std::size_t rawLength);
	/** A string not kept in entry i: pushed from the other entry of its
	 * pair when kept there, else kept when either entry saw its bytes
	 * before, else remembered in one of them. */
	void PushNew(lua_State* L, std::size_t i, const char* raw, std::size_t rawLength, const char* bytes, std::size_t length);
	/** Keeps the string on top (leaving it there) as the next kept one. */
	int Keep(lua_State* L);

	int m_slot = 0; // stack index of the table (nil until made), the kept slots above it; 0 none
	int m_kept = 0; // strings kept
	int m_inSlots = 0; // kept strings that have a slot of their own: kKeptInSlots or 0
	uint64_t m_used[2] = {0, 0}; // bit i: entry i holds a string of this text
	SEntry m_entries[kEntries];
};

/** The first fields of a table, held on the stack (from `first` on) until the
 * table is made with room for all of them: a table of a few fields is made
 * once at its size instead of growing field by field. Every reader of table
 * text makes its tables this way (and the constructors of message shapes,
 * CMsgShapeCache, make the same tables), so that a text gives the same table
 * (also in the order `next` goes) whichever reader reads it. */
struct SPendingFields
{
	/** Fields held at most; the ones after are set straight into the table. */
	static constexpr int kMax = 16;
	/** Stack room a table's held fields take. */
	static constexpr int kStackRoom = 2 * kMax + 4;
	enum Kind : uint8_t
	{
		Positional, // its value on the stack; the next array index
		Keyed, // its key and value on the stack
		Named, // its value on the stack; the key's bytes in `names`
	};

	explicit SPendingFields(int firstSlot)
		: first(firstSlot)
	{
	}
	void Add(Kind kind)
	{
		kinds[count++] = kind;
		positional += kind == Positional;
	}
	/** Makes the table with room for the held fields, sets them in their
	 * order (positional values from index 1 on) and leaves the table at
	 * `first`, the top of the stack. Returns the next array index. */
	int MakeTable(lua_State* L, CTextStrings& strings);

	int first;
	int count = 0;
	int positional = 0;
	Kind kinds[kMax];
	/** Left unset until a field sets its name: a table is read at each level
	 * of a text, and clearing these costs more than most fields. */
	union UNames
	{
		UNames() {}
		std::string_view at[kMax];
	} names;
};
} // namespace QEL
