#include "qel/runtime/QELMsgFastReader.h"

#include "util/ByteReaders.h"

#include "qel/runtime/QELDecimal.h"
#include "qel/runtime/QELLex.h"
#include "qel/runtime/QELLuaSlots.h"
#include "qel/runtime/QELReadTables.h"

#include <lua.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace QEL
{
__attribute__((always_inline)) inline int CFormValueStrings::PushIfLast(
	lua_State* L, int i, const char* p, const char* end, bool bySlot)
{
	SValue& v = m_values[(std::size_t)i];
	if (!v.seen || (std::size_t)(end - p) <= v.length || p[v.length] != '"' || !SameBytes(v.bytes, p, v.length))
		return -1;
	if (v.kept && bySlot)
		LuaSlots::PushSlot(L, v.slot);
	else if (v.kept)
		lua_rawgeti(L, LUA_REGISTRYINDEX, v.ref);
	else
		PushSame(L, v, p, v.length);
	return v.length;
}

namespace
{
/** Byte classes, one table look-up per test. */
enum : uint8_t
{
	Class_Digit = 1,
	Class_NameStart = 2,
	Class_Space = 4,
	Class_Name = Class_Digit | Class_NameStart,
	Class_StringStop = 8, // ends a run of plain bytes in a quoted string
};

constexpr std::array<uint8_t, 256> MakeClasses()
{
	std::array<uint8_t, 256> classes{};
	for (int c = '0'; c <= '9'; ++c)
		classes[c] = Class_Digit;
	for (int c = 'a'; c <= 'z'; ++c)
		classes[c] = Class_NameStart;
	for (int c = 'A'; c <= 'Z'; ++c)
		classes[c] = Class_NameStart;
	classes['_'] = Class_NameStart;
	for (char c : {' ', '\n', '\t', '\r', '\v', '\f'})
		classes[(unsigned char)c] = Class_Space;
	for (char c : {'"', '\\', '\n', '\r'})
		classes[(unsigned char)c] |= Class_StringStop;
	return classes;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

inline bool HasClass(char c, uint8_t mask) { return (kClasses[(unsigned char)c] & mask) != 0; }
inline bool IsDigit(char c) { return HasClass(c, Class_Digit); }
inline bool IsNameStart(char c) { return HasClass(c, Class_NameStart); }
inline bool IsNameChar(char c) { return HasClass(c, Class_Name); }

enum WordKind { Word_Name, Word_True, Word_False, Word_Nil, Word_Reserved };

/** Per length, a bit for each letter (bit 0: 'a') that starts a reserved word
 * of that length. */
constexpr uint32_t Letters(const char* first)
{
	uint32_t bits = 0;
	for (; *first; ++first)
		bits |= 1u << (*first - 'a');
	return bits;
}
constexpr uint32_t kReservedFirstLetters[9] = {0, 0, Letters("dio"), Letters("aefn"), Letters("egt"), Letters("bfluw"),
	Letters("er"), 0, Letters("f")};

/** The N bytes at p as one integer, for compares of whole words. */
template <std::size_t N> inline uint64_t WordBits(const char* p)
{
	uint64_t v = 0;
	std::memcpy(&v, p, N);
	return v;
}

WordKind KindOfLikelyWord(std::string_view name);

/** What a name is to the lexer. Most names are ruled out by their length and
 * first letter, here without a call; the rest are compared as whole words. */
__attribute__((always_inline)) inline WordKind KindOfWord(std::string_view name)
{
	const std::size_t n = name.size();
	if (n < 2 || n > 8 || name[0] < 'a' || name[0] > 'z' || !((kReservedFirstLetters[n] >> (name[0] - 'a')) & 1))
		return Word_Name;
	return KindOfLikelyWord(name);
}

/** KindOfWord of a name of a reserved word's length and first letter: its
 * bytes compared as whole words, a library call costing more than these few. */
WordKind KindOfLikelyWord(std::string_view name)
{
	const std::size_t n = name.size();
	const char* p = name.data();
	const auto is = [p](const auto& word) { return WordBits<sizeof(word) - 1>(p) == WordBits<sizeof(word) - 1>(word); };
	switch (n)
	{
	case 2: return is("do") || is("if") || is("in") || is("or") ? Word_Reserved : Word_Name;
	case 3:
		if (is("nil"))
			return Word_Nil;
		return is("and") || is("end") || is("for") || is("not") ? Word_Reserved : Word_Name;
	case 4:
		if (is("true"))
			return Word_True;
		return is("else") || is("then") ? Word_Reserved : Word_Name;
	case 5:
		if (is("false"))
			return Word_False;
		return is("break") || is("local") || is("until") || is("while") ? Word_Reserved : Word_Name;
	case 6: return is("elseif") || is("repeat") || is("return") ? Word_Reserved : Word_Name;
	case 8: return is("function") ? Word_Reserved : Word_Name;
	default: return Word_Name;
	}
}

/** A decimal numeral of at most 19 digits, with or without a fraction, and
 * no byte after it that the lexer would read on with: converted and skipped.
 * False, with pos unchanged, for any other numeral. The digits form a 64-bit
 * mantissa, converted by DecimalToDouble to the correctly rounded value. */
__attribute__((always_inline)) inline bool ShortNumeral(const char*& pos, const char* end, double& value)
{
	const char* p = pos;
	uint64_t mantissa = 0;
	while (p < end && IsDigit(*p))
		mantissa = mantissa * 10 + (uint64_t)(*p++ - '0');
	long digits = p - pos;
	long fraction = 0;
	if (p < end && *p == '.')
	{
		const char* point = p++;
		while (p < end && IsDigit(*p))
			mantissa = mantissa * 10 + (uint64_t)(*p++ - '0');
		fraction = p - point - 1;
		if (fraction == 0)
			return false; // "1."
		digits += fraction;
	}
	// an exponent, "1x" or "1..": not read here
	if (digits == 0 || digits > 19 || (p < end && (IsNameChar(*p) || *p == '.')))
		return false;
	value = DecimalToDouble(mantissa, (int)fraction);
	pos = p;
	return true;
}

/** Reads and pushes the value at pos when it is one of the plainest forms,
 * in few steps and as the rest of the reader would: a short numeral (with or
 * without a sign), a short string of plain bytes in double quotes, true,
 * false or nil (`nil` set then). Anything else returns false with pos where
 * it was and nothing pushed. A string is pushed by `pushLast(p)` when that
 * knows the bytes at p (after the opening quote) and returns their length,
 * else by `push(p, n)`. Shared by the reader and the read by a kept layout,
 * which keeps its state in registers and, with `bySlot`, pushes a number or
 * nil by its slot (LuaSlots::PushSlot: usable, with room made). */
template <class PushLast, class Push>
__attribute__((always_inline)) inline bool ReadPlainValue(
	lua_State* L, const char*& pos, const char* end, bool& nil, PushLast&& pushLast, Push&& push, bool bySlot = false)
{
	const auto pushNumber = [&](double v) __attribute__((always_inline)) {
		// a short numeral is never a NaN
		if (bySlot)
			LuaSlots::PushSlot(L, LuaSlots::NumberSlot(v));
		else
			lua_pushnumber(L, v);
	};
	const char* p = pos;
	if (p >= end)
		return false;
	const char c = *p;
	if (IsDigit(c))
	{
		double v;
		if (!ShortNumeral(p, end, v))
			return false;
		pushNumber(v);
		pos = p;
		return true;
	}
	if (c == '-' && end - p > 1 && IsDigit(p[1]))
	{
		double v;
		++p;
		if (!ShortNumeral(p, end, v))
			return false;
		pushNumber(-v);
		pos = p;
		return true;
	}
	if (c == '"')
	{
		// most often the string this value had in the last text of the form
		const int n = pushLast(p + 1);
		if (n >= 0)
		{
			pos = p + 2 + n;
			return true;
		}
		// a short run of plain bytes up to the closing quote
		const char* stop = end - p > 33 ? p + 33 : end;
		for (++p; p < stop; ++p)
		{
			// one look-up rules out most bytes
			if (!HasClass(*p, Class_StringStop))
				continue;
			if (*p == '"')
			{
				push(pos + 1, (std::size_t)(p - pos - 1));
				pos = p + 1;
				return true;
			}
			return false; // a backslash or a line break
		}
		return false;
	}
	// the word's bytes compared in place: a library call costs more than these few
	const auto word = [&](const char* w, std::size_t n) __attribute__((always_inline)) {
		return (std::size_t)(end - p) >= n && SameBytes(p, w, n) && ((std::size_t)(end - p) == n || !IsNameChar(p[n]));
	};
	if (c == 't' && word("true", 4))
	{
		lua_pushboolean(L, 1);
		pos = p + 4;
		return true;
	}
	if (c == 'f' && word("false", 5))
	{
		lua_pushboolean(L, 0);
		pos = p + 5;
		return true;
	}
	if (c == 'n' && word("nil", 3))
	{
		if (bySlot)
			LuaSlots::PushSlot(L, LuaSlots::NilSlot);
		else
			lua_pushnil(L);
		nil = true;
		pos = p + 3;
		return true;
	}
	return false;
}

/** The reader gives up (returns false) on anything outside the plain form;
 * the stack is then restored by the caller. */
class CFastReader
{
public:
	CFastReader(lua_State* L, const char* p, const char* end, bool exact, CMsgShapeCache* shapes)
		: m_L(L)
		, m_begin(p)
		, m_p(p)
		, m_end(end)
		, m_exact(exact)
		, m_shapes(shapes)
	{
	}

	/** "msg = value" and what may follow it; the value pushed. */
	bool Message()
	{
		SkipSpace();
		if (m_end - m_p < 3 || std::memcmp(m_p, "msg", 3) != 0)
			return false;
		m_p += 3;
		if (m_p < m_end && IsNameChar(*m_p))
			return false;
		SkipSpace();
		if (m_p >= m_end || *m_p != '=')
			return false;
		++m_p;
		return WholeValue(false);
	}

	/** A value and what may follow it up to the end of the text; `tableOnly`:
	 * the value must be a table. The value is pushed. */
	bool WholeValue(bool tableOnly)
	{
		SkipSpace();
		if (tableOnly && (m_p >= m_end || *m_p != '{'))
			return false;
		m_strings.Reserve(m_L);
		if (!Value(0) || !AtEnd())
			return false;
		m_strings.Release(m_L);
		return true;
	}

	/** Value i of a text read by a kept layout (`strings` its strings), in
	 * a form ReadPlainValue does not read and no table: pushed, `nil` set
	 * when it is nil; the position after it is Position(). */
	bool FormValue(CFormValueStrings& strings, int i, bool& nil)
	{
		m_formStrings = &strings;
		m_formValue = i;
		if (m_p >= m_end || *m_p == '{' || !Value(1))
			return false;
		nil = m_pushedNil;
		return true;
	}

	const char* Position() const { return m_p; }

private:
	/** What may follow the message's value: spaces and one ';'. */
	bool AtEnd()
	{
		SkipSpace();
		if (m_p < m_end && *m_p == ';')
		{
			++m_p;
			SkipSpace();
		}
		return m_p == m_end;
	}

	__attribute__((always_inline)) void SkipSpace()
	{
		// every space byte is below '!': most bytes are ruled out by one compare
		while (m_p < m_end && (unsigned char)*m_p <= ' ' && HasClass(*m_p, Class_Space))
			++m_p;
	}

	/** Reads and pushes the value at p when it is one of the plainest forms
	 * (see ReadPlainValue); anything else returns false with p where it was. */
	__attribute__((always_inline)) bool PlainValue(const char*& pos, const char* end)
	{
		bool nil = false;
		const bool read = ReadPlainValue(
			m_L, pos, end, nil,
			[&](const char* p) __attribute__((always_inline)) {
				return m_formStrings != nullptr ? m_formStrings->PushIfLast(m_L, m_formValue, p, end, false) : -1;
			},
			[&](const char* p, std::size_t n) __attribute__((always_inline)) {
				if (m_formStrings != nullptr)
					m_formStrings->Push(m_L, m_formValue, p, n);
				else
					m_strings.Push(m_L, p, n);
			});
		if (nil)
			m_pushedNil = true;
		return read;
	}

	/** A decimal numeral as the lexer reads it, converted whole; no sign. */
	bool Number(double& value)
	{
		if (ShortNumeral(m_p, m_end, value))
			return true;
		// longer numerals and exponents: converted by from_chars
		const char* start = m_p;
		while (m_p < m_end && IsDigit(*m_p))
			++m_p;
		if (m_p < m_end && *m_p == '.')
		{
			++m_p;
			while (m_p < m_end && IsDigit(*m_p))
				++m_p;
		}
		if (m_p < m_end && (*m_p == 'e' || *m_p == 'E'))
		{
			++m_p;
			if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
				++m_p;
			while (m_p < m_end && IsDigit(*m_p))
				++m_p;
		}
		const auto r = std::from_chars(start, m_p, value, std::chars_format::general);
		if (r.ec != std::errc() || r.ptr != m_p)
			return false;
		// "1x" or "1.." read differently by the lexer
		return m_p == m_end || !(IsNameChar(*m_p) || *m_p == '.');
	}

	/** A quoted string with the escapes the writers use; pushed. */
	bool String()
	{
		const char quote = *m_p++;
		const char* start = m_p;
		m_p = KelmEngine::FindQuotedStringStop(m_p, m_end, quote);
		if (m_p >= m_end || *m_p == '\n' || *m_p == '\r')
			return false;
		if (*m_p == quote)
		{
			m_strings.Push(m_L, start, (std::size_t)(m_p - start));
			++m_p;
			return true;
		}
		// the bytes of a string kept before give its string again without
		// decoding it: an escape takes the byte after its backslash with it
		for (const char* q = m_p; m_end - q >= 2;)
		{
			q = KelmEngine::FindQuotedStringStop(q + 2, m_end, quote);
			if (q >= m_end || *q == '\n' || *q == '\r')
				break;
			if (*q == quote)
			{
				if (!m_strings.PushKept(m_L, start, (std::size_t)(q - start)))
					break;
				m_p = q + 1;
				return true;
			}
		}
		m_scratch.assign(start, (std::size_t)(m_p - start));
		for (;;)
		{
			if (m_p >= m_end)
				return false;
			const char c = *m_p++;
			if (c == quote)
				break;
			if (c == '\n' || c == '\r')
				return false;
			if (c != '\\')
			{
				// the plain run up to the next escape or end in one piece
				const char* stop = KelmEngine::FindQuotedStringStop(m_p, m_end, quote);
				m_scratch += c;
				m_scratch.append(m_p, (std::size_t)(stop - m_p));
				m_p = stop;
				continue;
			}
			if (m_p >= m_end)
				return false;
			const char e = *m_p++;
			switch (e)
			{
			case 'a': m_scratch += '\a'; break;
			case 'b': m_scratch += '\b'; break;
			case 'f': m_scratch += '\f'; break;
			case 'n': m_scratch += '\n'; break;
			case 'r': m_scratch += '\r'; break;
			case 't': m_scratch += '\t'; break;
			case 'v': m_scratch += '\v'; break;
			case '\\':
			case '"':
			case '\'': m_scratch += e; break;
			default:
			{
				if (!IsDigit(e))
					return false;
				int v = e - '0';
				for (int i = 1; i < 3 && m_p < m_end && IsDigit(*m_p); ++i)
					v = v * 10 + (*m_p++ - '0');
				if (v > 255)
					return false;
				m_scratch += (char)v;
			}
			}
		}
		// the same escaped text of one read gives the same string
		m_strings.Push(m_L, start, (std::size_t)(m_p - 1 - start), m_scratch.data(), m_scratch.size());
		return true;
	}

	/** One value at the current byte, pushed; m_pushedNil says whether it is nil. */
	__attribute__((always_inline)) bool Value(int depth)
	{
		m_pushedNil = false;
		const char* p = m_p;
		if (PlainValue(p, m_end))
		{
			m_p = p;
			return true;
		}
		return OtherValue(depth);
	}

	/** A value in a form that PlainValue does not read. */
	[[gnu::noinline]] bool OtherValue(int depth)
	{
		if (m_p >= m_end)
			return false;
		const char c = *m_p;
		if (c == '{')
		{
			const bool ok = Table(depth + 1);
			m_pushedNil = false; // not what a field of it pushed
			return ok;
		}
		if (c == '"' || c == '\'')
			return String();
		double v = 0;
		if (IsDigit(c))
		{
			if (!Number(v))
				return false;
			lua_pushnumber(m_L, v);
			return true;
		}
		if (c == '-')
		{
			++m_p;
			if (m_p >= m_end || !IsDigit(*m_p) || !Number(v))
				return false;
			lua_pushnumber(m_L, -v);
			return true;
		}
		if (!IsNameStart(c))
			return false;
		const std::string_view name = NameAt(m_p);
		m_p += name.size();
		switch (KindOfWord(name))
		{
		case Word_True: lua_pushboolean(m_L, 1); return true;
		case Word_False: lua_pushboolean(m_L, 0); return true;
		case Word_Nil: lua_pushnil(m_L); m_pushedNil = true; return true;
		default: return false;
		}
	}

	/** The first byte at or after p that is no space. */
	__attribute__((always_inline)) const char* Skip(const char* p) const
	{
		// every space byte is below '!': most bytes are ruled out by one
		// compare, and the writers put no space between tokens
		if (p < m_end && (unsigned char)*p > ' ')
			return p;
		while (p < m_end && (unsigned char)*p <= ' ' && HasClass(*p, Class_Space))
			++p;
		return p;
	}

	/** The value at p, pushed, m_p after it; the plainest forms without a call. */
	__attribute__((always_inline)) bool ValueAt(const char* p, int depth)
	{
		m_pushedNil = false;
		if (PlainValue(p, m_end))
		{
			m_p = p;
			return true;
		}
		m_p = p;
		return OtherValue(depth);
	}

	/** One field of a table at the current byte (no space), up to its
	 * separator: for a name key its value is pushed (and the key too before
	 * it when `pushName`) and `valueAt` set where the value starts, for a
	 * [key] the key and the value, for a positional value the value. False
	 * when the text is not read by this reader. The position is kept in a local where the calls that push
	 * would otherwise make it a load and a store each time. */
	__attribute__((always_inline)) bool Field(int depth, bool pushName, SPendingFields::Kind& kind, std::string_view& name,
		const char*& valueAt, int& arrayCounter, double& lowestIntegerKey)
	{
		const char* p = m_p;
		const char c = *p;
		if (IsNameStart(c))
		{
			const char* q = p + 1;
			while (q < m_end && IsNameChar(*q))
				++q;
			name = std::string_view(p, (std::size_t)(q - p));
			const WordKind word = KindOfWord(name);
			if (word == Word_Reserved)
				return false;
			if (word == Word_Name)
			{
				// a key name (true, false and nil are values of the list part)
				p = q < m_end && *q == '=' ? q : Skip(q);
				if (p >= m_end || *p != '=')
					return false;
				p = Skip(p + 1);
				if (pushName)
					m_strings.Push(m_L, name.data(), name.size());
				kind = SPendingFields::Named;
				valueAt = p;
				return ValueAt(p, depth);
			}
		}
		else if (c == '[')
		{
			kind = SPendingFields::Keyed;
			return KeyedField(depth, lowestIntegerKey);
		}
		kind = SPendingFields::Positional;
		++arrayCounter;
		return ValueAt(p, depth);
	}

	/** A "[key] = value" field at the current '['; the key and the value pushed. */
	[[gnu::noinline]] bool KeyedField(int depth, double& lowestIntegerKey)
	{
		++m_p;
		SkipSpace();
		if (m_p >= m_end)
			return false;
		if (IsDigit(*m_p))
		{
			double k = 0;
			if (!Number(k))
				return false;
			lua_pushnumber(m_L, k);
			if (k >= 1 && k < lowestIntegerKey && k == std::floor(k))
				lowestIntegerKey = k;
		}
		else if (*m_p == '"' || *m_p == '\'')
		{
			if (!String())
				return false;
		}
		else if (*m_p == '-' && m_end - m_p > 1 && IsDigit(m_p[1]))
		{
			// a negative integer key reads the same in either mode; other
			// negative keys are truncated by the lexer's reader
			++m_p;
			double k = 0;
			if (!Number(k) || k != std::floor(k) || k > 2147483648.0)
				return false;
			lua_pushnumber(m_L, -k);
		}
		else
			return false; // long strings and other forms
		SkipSpace();
		if (m_p >= m_end || *m_p != ']')
			return false;
		++m_p;
		return Assignment(depth);
	}

	/** After a field: at its ',' or at the '}' that follows; false for anything else. */
	__attribute__((always_inline)) bool Separator()
	{
		m_p = Skip(m_p);
		return m_p < m_end && (*m_p == ',' || *m_p == '}');
	}

	bool Table(int depth)
	{
		if (depth > QELParser::MaxNestLevel)
			return false;
		// a stack too full to hold fields makes the table at once
		const int hold = lua_checkstack(m_L, SPendingFields::kStackRoom) ? SPendingFields::kMax : 0;
		if (hold == 0 && !lua_checkstack(m_L, 6))
			return false;
		m_p = Skip(m_p + 1);
		if (m_p >= m_end)
			return false;
		if (*m_p == '}')
		{
			++m_p;
			lua_createtable(m_L, 0, 0);
			return true;
		}
		const int top = lua_gettop(m_L);
		// a table at a level whose last table had a size: made at that size
		// first, its fields set as they are read, which makes the table the
		// held fields make when the size is the same
		SSize* size = !m_shapes && hold != 0 && depth < kSizedLevels ? &SizeAt(depth) : nullptr;
		if (size && size->positional >= 0)
		{
			const char* start = m_p;
			const int read = TableOfSize(size->positional, size->others, depth, top + 1);
			if (read > 0)
				return true;
			if (read < 0)
				return false;
			// of another size: read again as any table, the level's size forgotten
			lua_settop(m_L, top);
			m_p = start;
			size->positional = -1;
			size = nullptr;
			SizeAt(depth).off = true;
		}
		// the first fields onto the stack, then the table with room for them
		SPendingFields pending(top + 1);
		int arrayCounter = 1;
		double lowestIntegerKey = HUGE_VAL;
		uint32_t nils = 0; // bit i: named field i is nil
		bool onlyNamed = true; // every field so far has a name key
		bool closed = false;
		for (;;)
		{
			const int i = pending.count;
			SPendingFields::Kind kind;
			const char* valueAt = nullptr;
			if (!Field(depth, false, kind, pending.names.at[i], valueAt, arrayCounter, lowestIntegerKey))
				return false;
			if (kind == SPendingFields::Named)
			{
				if (m_pushedNil)
					nils |= 1u << i;
				if (depth == 1)
				{
					// where the message table's values lie, for its form
					m_flat = m_flat && *valueAt != '{';
					m_valueStarts[i] = valueAt;
					m_valueEnds[i] = m_p;
				}
			}
			else
				onlyNamed = false;
			pending.Add(kind);
			if (!Separator())
				return false;
			m_p = Skip(m_p + (*m_p == ','));
			if (m_p >= m_end)
				return false;
			if (*m_p == '}')
			{
				++m_p;
				closed = true;
				break;
			}
			// the table is made once the held fields fill the room (a stack
			// without room for them, hold 0, makes it after the first field)
			if (pending.count >= hold)
				break;
		}
		if (closed && m_exact && lowestIntegerKey < arrayCounter)
			return false;
		if (closed && onlyNamed && m_shapes)
		{
			// a table of name keys only may come from a constructor of its shape
			int slot = -1;
			if (pending.count >= CMsgShapeCache::kMinKeys && m_shapes->Construct(m_L, pending.names.at, pending.count, nils, &slot))
			{
				// a message table of a known shape: its text's layout is kept
				// so that the next message laid out alike skips to its values
				if (depth == 1 && m_flat && slot >= 0)
					m_shapes->KeepForm(m_begin, m_valueStarts, m_valueEnds, pending.count, nils, m_p, slot);
				return true;
			}
		}
		if (closed && size && !size->off)
		{
			size->positional = pending.positional;
			size->others = pending.count - pending.positional;
		}
		arrayCounter = pending.MakeTable(m_L, m_strings);
		return closed || Fields(depth, pending.first, arrayCounter, lowestIntegerKey);
	}

	/** A table (after its '{' and the spaces after it, not at its '}') that
	 * is made with room for `positional` positional fields and `others`
	 * other fields before they are read, each set as it is read, so that the
	 * table is the one SPendingFields::MakeTable makes of the same fields
	 * when it has as many of each. Returns 1 with the table pushed, 0 for a
	 * table of another size (what was pushed is left for the caller to drop),
	 * -1 for text this reader does not read. */
	int TableOfSize(int positional, int others, int depth, int table)
	{
		lua_createtable(m_L, positional, others);
		int arrayCounter = 1;
		double lowestIntegerKey = HUGE_VAL;
		int fields = 0;
		int positionalFields = 0;
		for (;;)
		{
			if (fields == positional + others)
				return 0; // more fields than that
			SPendingFields::Kind kind;
			std::string_view name;
			const char* valueAt;
			const int index = arrayCounter;
			if (!Field(depth, true, kind, name, valueAt, arrayCounter, lowestIntegerKey))
				return -1;
			if (kind == SPendingFields::Positional)
			{
				lua_rawseti(m_L, table, index);
				++positionalFields;
			}
			else
				lua_rawset(m_L, table);
			++fields;
			if (!Separator())
				return -1;
			m_p = Skip(m_p + (*m_p == ','));
			if (m_p >= m_end)
				return -1;
			if (*m_p == '}')
			{
				++m_p;
				break;
			}
		}
		if (fields != positional + others || positionalFields != positional)
			return 0;
		return m_exact && lowestIntegerKey < arrayCounter ? -1 : 1;
	}

	/** The fields after those held, each set straight into the table at
	 * `table`, up to its '}'. */
	bool Fields(int depth, int table, int arrayCounter, double lowestIntegerKey)
	{
		for (;;)
		{
			m_p = Skip(m_p);
			if (m_p >= m_end)
				return false;
			if (*m_p == '}')
			{
				++m_p;
				return !(m_exact && lowestIntegerKey < arrayCounter);
			}
			SPendingFields::Kind kind;
			std::string_view name;
			const char* valueAt;
			const int index = arrayCounter;
			if (!Field(depth, true, kind, name, valueAt, arrayCounter, lowestIntegerKey))
				return false;
			if (kind == SPendingFields::Positional)
				lua_rawseti(m_L, table, index);
			else
				lua_rawset(m_L, table);
			if (!Separator())
				return false;
			m_p += *m_p == ',';
		}
	}

	/** The run of name characters at p. */
	std::string_view NameAt(const char* p) const
	{
		const char* q = p;
		while (q < m_end && IsNameChar(*q))
			++q;
		return std::string_view(p, (std::size_t)(q - p));
	}

	/** "= value" after a key; the value pushed. */
	bool Assignment(int depth)
	{
		SkipSpace();
		if (m_p >= m_end || *m_p != '=')
			return false;
		++m_p;
		SkipSpace();
		return Value(depth);
	}

	lua_State* m_L;
	const char* m_begin;
	const char* m_p;
	const char* m_end;
	bool m_exact;
	CMsgShapeCache* m_shapes;
	bool m_pushedNil = false; // the last Value pushed nil
	/** While a text is read by a kept layout: its strings, and the value being read. */
	CFormValueStrings* m_formStrings = nullptr;
	int m_formValue = 0;
	bool m_flat = true; // no value of the message table is a table
	const char* m_valueStarts[SPendingFields::kMax];
	const char* m_valueEnds[SPendingFields::kMax];
	std::string m_scratch;
	CTextStrings m_strings;
	/** Per level of nesting, the size of the last table read there. */
	struct SSize
	{
		int positional; // -1: none yet
		int others;
		bool off; // a table of another size came: no more sizes
	};
	/** The size kept for level depth (below kSizedLevels). The levels are
	 * set as a read first reaches them: a read by a kept layout reaches none. */
	SSize& SizeAt(int depth)
	{
		for (; m_sizedLevels <= depth; ++m_sizedLevels)
			m_sizes[m_sizedLevels] = SSize{-1, 0, false};
		return m_sizes[depth];
	}
	static constexpr int kSizedLevels = 8;
	int m_sizedLevels = 0; // the levels of m_sizes set so far
	SSize m_sizes[kSizedLevels];
};

bool IsReadable(const char* text, std::size_t length) { return text != nullptr && length != 0 && text[0] != '#'; }

/** Value i of a text read by a kept layout, at p, in a form the plain read
 * does not take, read by the whole reader: the position after it (nullptr
 * when that does not read it either) and whether it is nil. The position
 * is returned, not passed by reference, so that the caller's stays in a
 * register. */
struct SOtherFormValue
{
	const char* end;
	bool nil;
};
[[gnu::noinline]] SOtherFormValue OtherFormValue(lua_State* L, const char* p, const char* end, CFormValueStrings& strings, int i)
{
	CFastReader reader(L, p, end, false, nullptr);
	bool nil = false;
	if (!reader.FormValue(strings, i, nil))
		return {nullptr, false};
	return {reader.Position(), nil};
}

/** Whether the text at p (before end) goes on with the bytes of `piece` of
 * `literal`. */
__attribute__((always_inline)) inline bool SamePiece(const char* p, const char* end, const char* literal, const CMsgShapeCache::Piece& piece)
{
	const std::size_t n = piece.length;
	const std::size_t room = (std::size_t)(end - p);
	if (room < n)
		return false;
	if (room < 8)
		return SameBytes(p, literal + piece.offset, n);
	uint64_t word;
	std::memcpy(&word, p, sizeof(word));
	return (word & piece.mask) == piece.head && (n <= 8 || SameBytes(p + 8, literal + piece.offset + 8, n - 8));
}

/** The values of a message text read as a kept layout says, from its first
 * value that is not nil on, at p (the text before it is the layout's
 * prefix): each such value, which is no table and no nil, must be followed by
 * its step's piece (its nil values pushed after it), and at the end only
 * what may follow a message's value. The values are pushed; false when the
 * text departs from the layout (the caller drops what was pushed). Whatever
 * the text holds, the reader would take the same bytes for the layout's keys,
 * punctuation and nil values, and read the other values with the same code.
 * The position and the value's index stay in registers, which the pushes
 * would make loads and stores in a reader's members. With `bySlot` (pushes by
 * slot usable, room made for every value) a number, nil or kept string is
 * pushed by its slot. */
__attribute__((always_inline)) inline bool ReadValuesByForm(lua_State* L, const char* p, const char* end,
	const char* literal, const CMsgShapeCache::Step* steps, int count, CFormValueStrings& strings, bool bySlot)
{
	for (int s = 0; s < count; ++s)
	{
		const CMsgShapeCache::Step& step = steps[s];
		const int i = step.value;
		bool nil = false;
		if (!ReadPlainValue(
				L, p, end, nil,
				[&](const char* q) __attribute__((always_inline)) { return strings.PushIfLast(L, i, q, end, bySlot); },
				[&](const char* q, std::size_t n) __attribute__((always_inline)) { strings.Push(L, i, q, n); }, bySlot))
		{
			const SOtherFormValue other = OtherFormValue(L, p, end, strings, i);
			if (other.end == nullptr)
				return false;
			p = other.end;
			nil = other.nil;
		}
		if (nil || !SamePiece(p, end, literal, step.piece))
			return false;
		p += step.piece.length;
		for (int k = step.nilsAfter; k > 0; --k)
			if (bySlot)
				LuaSlots::PushSlot(L, LuaSlots::NilSlot);
			else
				lua_pushnil(L);
	}
	// spaces and one ';'
	const auto skipSpace = [&]() __attribute__((always_inline)) {
		while (p < end && (unsigned char)*p <= ' ' && HasClass(*p, Class_Space))
			++p;
	};
	skipSpace();
	if (p < end && *p == ';')
	{
		++p;
		skipSpace();
	}
	return p == end;
}

/** Whether the lexer stops at the number of lines of the text (each line
 * break it skips counts, "\r\n" as two). Only a long text can have that many. */
bool HasTooManyLines(const char* text, std::size_t length)
{
	if (length < (std::size_t)QELLex::MaxLines)
		return false;
	std::size_t breaks = 0;
	for (std::size_t i = 0; i < length; ++i)
		breaks += text[i] == '\n' || text[i] == '\r';
	return breaks >= (std::size_t)QELLex::MaxLines;
}

/** The whole text read by the one-pass reader, the value pushed; false with
 * the stack unchanged when it leaves the text to the lexer. */
bool ReadWhole(const char* text, std::size_t length, lua_State* L, bool exact, CMsgShapeCache* shapes)
{
	const int top = lua_gettop(L);
	CFastReader reader(L, text, text + length, exact, shapes);
	if (reader.Message())
		return true;
	lua_settop(L, top);
	return false;
}

/** Pushes the value a shape's check gives key i: nil where bit i of `nils`
 * is set, else true. */
void PushProbeValue(lua_State* L, uint32_t nils, int i)
{
	if ((nils >> i) & 1)
		lua_pushnil(L);
	else
		lua_pushboolean(L, 1);
}

/** Pushes a table made key by key exactly as the reader makes it (a nil
 * value set too), the values those of PushProbeValue. */
void PushReaderTable(lua_State* L, const std::string_view* keys, int n, uint32_t nils)
{
	// the reader holds a shape's fields together and makes the table with
	// room for them
	static_assert(CMsgShapeCache::kMaxKeys <= SPendingFields::kMax, "a shape's fields are held together");
	lua_createtable(L, 0, n);
	for (int i = 0; i < n; ++i)
	{
		lua_pushlstring(L, keys[i].data(), keys[i].size());
		PushProbeValue(L, nils, i);
		lua_rawset(L, -3);
	}
}

/** lua_next(table, key) for a key that may have no node (an error then). */
int NextOf(lua_State* L)
{
	lua_settop(L, 2);
	if (lua_next(L, 1) == 0)
		return 0;
	lua_pop(L, 1);
	return 1;
}

/** Whether the tables at a and b (absolute) give their keys in the same
 * order, and `next` from each of the n keys (those with a nil value too,
 * which may keep a node or not) gives the same in both. */
bool SameOrder(lua_State* L, int a, int b, const std::string_view* keys, int n)
{
	const int top = lua_gettop(L);
	lua_pushnil(L); // the last key of a, at top + 1
	lua_pushnil(L); // the last key of b, at top + 2
	bool same = true;
	for (;;)
	{
		lua_pushvalue(L, top + 1);
		const bool moreA = lua_next(L, a) != 0;
		if (moreA)
		{
			lua_pop(L, 1);
			lua_replace(L, top + 1);
		}
		lua_pushvalue(L, top + 2);
		const bool moreB = lua_next(L, b) != 0;
		if (moreB)
		{
			lua_pop(L, 1);
			lua_replace(L, top + 2);
		}
		if (moreA != moreB || (moreA && !lua_rawequal(L, top + 1, top + 2)))
		{
			same = false;
			break;
		}
		if (!moreA)
			break;
	}
	// a key without a node makes next fail; one with a node gives the key
	// after it in node order
	for (int i = 0; same && i < n; ++i)
	{
		int results[2];
		for (int t : {a, b})
		{
			lua_pushcfunction(L, NextOf);
			lua_pushvalue(L, t);
			lua_pushlstring(L, keys[i].data(), keys[i].size());
			results[t == b] = lua_pcall(L, 2, 1, 0) == 0 ? 1 : 0;
		}
		same = results[0] == results[1] && lua_rawequal(L, -1, -2);
		lua_pop(L, 2);
	}
	lua_settop(L, top);
	return same;
}

/** Pushes the reader's table and the one the constructor at `fn` makes from
 * the same values; false (nothing pushed) when the constructor fails. */
bool PushBothTables(lua_State* L, int fn, const std::string_view* keys, int n, uint32_t nils)
{
	PushReaderTable(L, keys, n, nils);
	lua_pushvalue(L, fn);
	lua_pushnil(L); // no globals: the table is returned
	for (int i = 0; i < n; ++i)
		PushProbeValue(L, nils, i);
	if (lua_pcall(L, n + 1, 1, 0) != 0 || !lua_istable(L, -1))
	{
		lua_pop(L, 2);
		return false;
	}
	return true;
}

/** Sets probe key `i` of a series (a name no message key has) in the table at t. */
void SetProbe(lua_State* L, int t, char series, int i)
{
	char probe[16];
	const int len = std::snprintf(probe, sizeof(probe), "%c%d", series, i);
	lua_pushlstring(L, probe, (std::size_t)len);
	lua_pushboolean(L, 1);
	lua_rawset(L, t);
}

/** Whether the constructor on top, given the n values (nil where bit i of
 * `nils` is set), makes the table the reader makes, also after further
 * keys are added to both.
 *
 * Two tables whose keys come in the same order can still differ in where
 * their free nodes lie, which decides where later keys go and which node a
 * key set to nil leaves for the next one. A run of added keys shows only the
 * first few of those places, since the table then grows and both are laid
 * out again alike; so each of many single keys is also added to a fresh pair
 * of tables, enough that every node is the main position of some of them. */
bool MakesReaderTable(lua_State* L, const std::string_view* keys, int n, uint32_t nils)
{
	const int fn = lua_gettop(L);
	if (!PushBothTables(L, fn, keys, n, nils))
		return false;
	const int a = fn + 1, b = fn + 2;
	bool same = SameOrder(L, a, b, keys, n);
	// more keys than there are free nodes, so that collisions and growth show
	for (int i = 0; same && i < 2 * n + 4; ++i)
	{
		for (int t : {a, b})
			SetProbe(L, t, '\x01', i);
		same = SameOrder(L, a, b, keys, n);
	}
	lua_settop(L, fn);
	int nodes = 1;
	while (nodes < n)
		nodes *= 2;
	for (int i = 0; same && i < 8 * nodes; ++i)
	{
		if (!PushBothTables(L, fn, keys, n, nils))
			return false;
		for (int t : {a, b})
			SetProbe(L, t, '\x02', i);
		same = SameOrder(L, a, b, keys, n);
		lua_settop(L, fn);
	}
	return same;
}

/** Whether `stored` (each key followed by a zero byte) holds these keys. */
bool SameKeys(const std::string& stored, int count, const std::string_view* keys, int n)
{
	if (count != n)
		return false;
	const char* p = stored.data();
	const char* end = p + stored.size();
	for (int i = 0; i < n; ++i)
	{
		const std::string_view k = keys[i];
		if ((std::size_t)(end - p) < k.size() + 1)
			return false;
		// keys are short: a few word compares cost less than a library call
		if (!SameBytes(p, k.data(), k.size()) || p[k.size()] != '\0')
			return false;
		p += k.size() + 1;
	}
	return p == end;
}
} // namespace

/** Mixes the nil values and the length and the first and last byte of each key. */
std::size_t CMsgShapeCache::SlotFor(const std::string_view* keys, int n, uint32_t nils)
{
	uint32_t h = (uint32_t)n ^ nils << 5;
	for (int i = 0; i < n; ++i)
	{
		const std::string_view k = keys[i];
		h = h * 0x01000193u ^ ((uint32_t)k.size() << 16 | (uint32_t)(unsigned char)k.front() << 8 | (unsigned char)k.back());
	}
	return (std::size_t)((h * 0x9E3779B1u) >> 26);
}

bool CMsgShapeCache::Construct(lua_State* L, const std::string_view* keys, int n, uint32_t nils, int* slot)
{
	// a hook would see the constructor run (and may not yield from it)
	// keys set to nil take no room in a template: its values count
	if ((nils != 0 ? n - __builtin_popcount(nils) : n) < kMinKeys || n > kMaxKeys || lua_gethookmask(L) != 0)
		return false;
	const std::size_t index = SlotFor(keys, n, nils);
	Shape& shape = m_shapes[index];
	bool learnt = false;
	if (shape.nils != nils || !SameKeys(shape.keys, shape.count, keys, n))
	{
		if (shape.count != 0 && ++shape.misses < kMissesBeforeReplace)
			return false;
		Learn(L, shape, keys, n, nils);
		learnt = true;
	}
	shape.misses = 0;
	if (shape.ref == 0)
		return false;
	if (slot)
		*slot = learnt ? -1 : (int)index;
	// the constructor and a nil in place of the globals below the values
	lua_rawgeti(L, LUA_REGISTRYINDEX, shape.ref);
	lua_insert(L, -(n + 1));
	lua_pushnil(L);
	lua_insert(L, -(n + 1));
	lua_call(L, n + 1, 1);
	return true;
}

void CMsgShapeCache::Learn(lua_State* L, Shape& shape, const std::string_view* keys, int n, uint32_t nils)
{
	if (shape.ref != 0)
		luaL_unref(L, LUA_REGISTRYINDEX, shape.ref);
	shape.ref = 0;
	shape.activates = false;
	shape.misses = 0;
	shape.generation = ++m_generations; // the forms that used the slot's constructor are void
	shape.count = n;
	shape.nils = nils;
	shape.keys.clear();
	for (int i = 0; i < n; ++i)
	{
		for (int j = 0; j < i; ++j)
			if (keys[j] == keys[i])
				return; // a repeated key: no constructor, the reader sets it twice
		shape.keys.append(keys[i]);
		shape.keys += '\0';
	}
	if (!lua_checkstack(L, n + 8))
		return;
	// The VM grows a template key by key from an empty table, the reader
	// makes its table with room for all its keys: the order in which the
	// template takes its keys decides whether the two agree, and the first
	// two decide it most often. A nil field is either a constant of the
	// template, which drops it when the template grows after it, or set from
	// its argument into the node the template keeps for it; the reader's
	// table keeps its node until it grows. Each form is tried until one makes
	// the reader's table. The last form, whose keys are no constants, makes
	// a table as the reader does: the VM makes it with room for all of its
	// keys and sets them in their order.
	for (int variant = 0; variant < 5 && shape.ref == 0; ++variant)
	{
		const bool keysAsValues = variant == 4;
		const bool swapFirstTwo = (variant & 1) != 0;
		const bool nilConstants = (variant & 2) == 0;
		if (!keysAsValues && !nilConstants && nils == 0)
			continue; // without a nil both forms are the same source
		// G: the globals to set msg in, or nil; K: the name of the file whose
		// activate function is called after that, or nil. S, rawget and type:
		// the mark of a file without one and the library's functions as the
		// Lua state had them when it was made (nil when not kept)
		std::string source = "local S,rawget,type";
		for (int i = 0; keysAsValues && i < n; ++i)
			source += ",k" + std::to_string(i);
		source += " = ... return function(G";
		for (int i = 0; i < n; ++i)
			source += ",a" + std::to_string(i);
		source += ",K) local t = {";
		for (int i = 0; i < n; ++i)
		{
			const int k = !keysAsValues && swapFirstTwo && i < 2 ? 1 - i : i;
			if (keysAsValues)
				source += "[k" + std::to_string(k) + "]";
			else
				source.append(keys[k]);
			source += !keysAsValues && nilConstants && ((nils >> k) & 1) ? "=nil," : "=a" + std::to_string(k) + ",";
		}
		// ActivateFile's look-up: __act as lua_getglobal reads it, the
		// file's function as lua_rawget reads it; the function is called as a
		// tail call, so that its frame is the one a protected call of its own
		// from C would have
		source += "} if G then G.msg = t end if K then local A = G.__act if type(A) == \"table\" then "
				  "local f = rawget(A, K) if type(f) == \"function\" then return f() end return S end return end "
				  "return t end";
		const int top = lua_gettop(L);
		if (luaL_loadbuffer(L, source.data(), source.size(), "=(msg)") == 0)
		{
			lua_pushlightuserdata(L, NoActivateFunctionMark());
			for (const char* kept : {kKeptRawget, kKeptType})
				if (m_lookupsKept)
					lua_getfield(L, LUA_REGISTRYINDEX, kept);
				else
					lua_pushnil(L);
			for (int i = 0; keysAsValues && i < n; ++i)
				lua_pushlstring(L, keys[i].data(), keys[i].size());
			if (lua_pcall(L, keysAsValues ? n + 3 : 3, 1, 0) == 0 && lua_isfunction(L, -1) && MakesReaderTable(L, keys, n, nils))
			{
				shape.slot = LuaSlots::TopSlot(L);
				shape.ref = luaL_ref(L, LUA_REGISTRYINDEX);
				shape.activates = m_lookupsKept;
			}
		}
		lua_settop(L, top);
	}
}

bool CMsgShapeCache::ReadIntoMsg(lua_State* L, const char* text, std::size_t length, bool exact)
{
	if (!IsReadable(text, length))
		return false;
	// a text of a kept form: its constructor sets msg itself
	if (ReadByForm(L, text, length, true))
		return true;
	// the key below the value, so that the value need not be moved under it
	m_msgName.Push(L);
	if (!ReadWhole(text, length, L, exact, this))
	{
		lua_pop(L, 1);
		return false;
	}
	lua_settable(L, LUA_GLOBALSINDEX);
	return true;
}

int CMsgShapeCache::PushByForm(lua_State* L, const char* text, std::size_t length, bool intoMsg, int fileRef, uint64_t fileSlot)
{
	// a hook would see the constructor run (and may not yield from it)
	if (lua_gethookmask(L) != 0)
		return -1;
	// the form read last first: a stream of messages is mostly of one form
	for (std::size_t k = 0; k < kForms; ++k)
	{
		const std::size_t i = (m_lastForm + k) % kForms;
		Form& form = m_forms[i];
		if (form.count == 0 || length < form.prefix || !SameBytes(text, form.literal.data(), form.prefix))
			continue;
		Shape& shape = m_shapes[(std::size_t)form.slot];
		if (shape.generation != form.generation || shape.ref == 0)
		{
			form.count = 0; // its constructor is gone
			continue;
		}
		if (fileRef != 0 && !shape.activates)
			return -1;
		// room for the constructor, the globals, the values and the file name
		if (!lua_checkstack(L, form.count + 5))
			return -1;
		const int top = lua_gettop(L);
		// what the registry keeps (the constructor, kept strings, the file
		// name) and the values read are pushed by their slots where that is
		// the API's push: no registry read for each of them
		const bool bySlot = LuaSlots::DirectPushesUsable();
		// the constructor and the globals to set msg in (or nil) below its values
		if (bySlot)
			LuaSlots::PushSlot(L, shape.slot);
		else
			lua_rawgeti(L, LUA_REGISTRYINDEX, shape.ref);
		if (intoMsg)
			lua_pushvalue(L, LUA_GLOBALSINDEX);
		else
			lua_pushnil(L);
		for (int k = form.leadingNils; k > 0; --k)
			lua_pushnil(L);
		if (!ReadValuesByForm(L, text + form.prefix, text + length, form.literal.data(), form.steps.data(), form.stepCount,
				form.strings, bySlot))
		{
			lua_settop(L, top);
			continue;
		}
		form.used = true;
		m_lastForm = i;
		shape.misses = 0; // as when the reader finds the shape
		if (fileRef == 0)
			return form.count + 1;
		// the file whose activate function the constructor calls once it has set msg
		if (bySlot && fileSlot != 0)
			LuaSlots::PushSlot(L, fileSlot);
		else
			lua_rawgeti(L, LUA_REGISTRYINDEX, fileRef);
		return form.count + 2;
	}
	return -1;
}

bool CMsgShapeCache::ReadByForm(lua_State* L, const char* text, std::size_t length, bool intoMsg)
{
	const int args = PushByForm(L, text, length, intoMsg, 0, 0);
	if (args < 0)
		return false;
	lua_call(L, args, intoMsg ? 0 : 1);
	return true;
}

int CMsgShapeCache::PushActivationByForm(lua_State* L, const char* text, std::size_t length, int fileRef, uint64_t fileSlot)
{
	if (!IsReadable(text, length) || !m_lookupsKept)
		return -1;
	return PushByForm(L, text, length, true, fileRef, fileSlot);
}

bool CMsgShapeCache::IsNoActivateFunction(lua_State* L, int index)
{
	return lua_touserdata(L, index) == NoActivateFunctionMark() && lua_islightuserdata(L, index);
}

void CMsgShapeCache::KeepLookups(lua_State* L)
{
	// under names in the registry: only a constructor being learnt reads them
	m_lookupsKept = false;
	for (auto [name, kept] : {std::pair<const char*, const char*>{"rawget", kKeptRawget}, {"type", kKeptType}})
	{
		lua_getfield(L, LUA_GLOBALSINDEX, name);
		if (!lua_iscfunction(L, -1))
		{
			lua_pop(L, 1);
			return;
		}
		lua_setfield(L, LUA_REGISTRYINDEX, kept);
	}
	m_lookupsKept = true;
}

void* CMsgShapeCache::NoActivateFunctionMark()
{
	static const char mark = 0;
	return const_cast<char*>(&mark);
}

void CMsgShapeCache::KeepForm(const char* text, const char* const* valueStarts, const char* const* valueEnds, int n,
	uint32_t nils, const char* close, int slot)
{
	std::size_t bytes = (std::size_t)(close - text);
	for (int i = 0; i < n; ++i)
		if (!((nils >> i) & 1))
			bytes -= (std::size_t)(valueEnds[i] - valueStarts[i]);
	if (bytes > kMaxFormBytes)
		return;
	// the slot of a form not read by since the clock hand last passed it,
	// tried first by the next message
	Form* victim = nullptr;
	while (victim == nullptr)
	{
		Form& form = m_forms[m_formClock];
		if (form.count == 0 || !form.used)
		{
			victim = &form;
			m_lastForm = m_formClock;
		}
		else
			form.used = false;
		m_formClock = (m_formClock + 1) % kForms;
	}
	// the literal: the text but its values that are not nil
	victim->literal.clear();
	victim->stepCount = 0;
	victim->leadingNils = 0;
	Step* step = nullptr;
	const auto closePiece = [&](Step* last) {
		if (last == nullptr)
			victim->prefix = (uint16_t)victim->literal.size();
		else
			last->piece.length = (uint16_t)(victim->literal.size() - last->piece.offset);
	};
	const char* from = text;
	for (int i = 0; i < n; ++i)
	{
		if ((nils >> i) & 1)
		{
			if (step != nullptr)
				++step->nilsAfter;
			else
				++victim->leadingNils;
			continue;
		}
		victim->literal.append(from, (std::size_t)(valueStarts[i] - from));
		closePiece(step);
		from = valueEnds[i];
		step = &victim->steps[(std::size_t)victim->stepCount++];
		*step = Step();
		step->value = (uint8_t)i;
		step->piece.offset = (uint16_t)victim->literal.size();
	}
	victim->literal.append(from, (std::size_t)(close - from));
	closePiece(step);
	// the first bytes of each piece as a word, for a compare in one step
	for (int s = 0; s < victim->stepCount; ++s)
	{
		Piece& piece = victim->steps[(std::size_t)s].piece;
		unsigned char head[8] = {}, mask[8] = {};
		const std::size_t bytes = piece.length < 8 ? piece.length : 8;
		std::memcpy(head, victim->literal.data() + piece.offset, bytes);
		std::memset(mask, 0xff, bytes);
		std::memcpy(&piece.head, head, sizeof(head));
		std::memcpy(&piece.mask, mask, sizeof(mask));
	}
	victim->strings.Clear();
	victim->count = n;
	victim->slot = slot;
	victim->generation = m_shapes[(std::size_t)slot].generation;
	victim->used = false;
}

void KeepTopInRegistry(lua_State* L, int& ref)
{
	lua_pushvalue(L, -1);
	if (ref != 0)
		lua_rawseti(L, LUA_REGISTRYINDEX, ref);
	else
		ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void CFormValueStrings::PushSame(lua_State* L, SValue& v, const char* p, std::size_t n)
{
	if (v.kept)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, v.ref);
		return;
	}
	// the second text in a row with this string here: kept from now on
	lua_pushlstring(L, p, n);
	KeepTopInRegistry(L, v.ref);
	v.slot = LuaSlots::TopSlot(L);
	v.kept = true;
}

void CFormValueStrings::Push(lua_State* L, int i, const char* p, std::size_t n)
{
	SValue& v = m_values[(std::size_t)i];
	if (v.seen && v.length == n && SameBytes(v.bytes, p, n))
	{
		PushSame(L, v, p, n);
		return;
	}
	lua_pushlstring(L, p, n);
	v.kept = false;
	v.seen = n <= kMaxLength;
	if (v.seen)
	{
		std::memcpy(v.bytes, p, n);
		v.length = (uint8_t)n;
	}
}

void CFormValueStrings::Clear()
{
	for (SValue& v : m_values)
		v.seen = v.kept = false;
}

void CMsgShapeCache::Reset()
{
	for (Shape& shape : m_shapes)
		shape = Shape();
	for (Form& form : m_forms)
		form = Form();
	m_lastForm = 0;
	m_formClock = 0;
	m_msgName.Reset();
	m_lookupsKept = false;
}

void CLuaKeptString::Push(lua_State* L, std::string_view s)
{
	if (m_ref != 0 && m_text == s)
	{
		lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
		return;
	}
	lua_pushlstring(L, s.data(), s.size());
	KeepTopInRegistry(L, m_ref);
	m_text.assign(s);
}

void CLuaKeptName::Push(lua_State* L)
{
	if (m_ref == 0)
	{
		lua_pushstring(L, m_name);
		m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
	}
	lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
}

void CLuaKeptString::Reset()
{
	m_ref = 0;
	m_text.clear();
}

bool ReadMsgTextFast(const char* text, std::size_t length, lua_State* L, bool exact, CMsgShapeCache* shapes)
{
	if (!IsReadable(text, length))
		return false;
	if (shapes && shapes->ReadByForm(L, text, length, false))
		return true;
	return ReadWhole(text, length, L, exact, shapes);
}

bool ReadTableTextFast(const char* text, std::size_t length, lua_State* L, bool tableOnly, CMsgShapeCache* shapes)
{
	if (!IsReadable(text, length) || HasTooManyLines(text, length))
		return false;
	if (shapes && shapes->ReadByForm(L, text, length, false))
		return true;
	const int top = lua_gettop(L);
	CFastReader reader(L, text, text + length, false, shapes);
	if (reader.WholeValue(tableOnly))
		return true;
	lua_settop(L, top);
	return false;
}
} // namespace QEL
