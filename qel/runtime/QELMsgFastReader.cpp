#include "qel/runtime/QELMsgFastReader.h"

#include "util/ByteReaders.h"

#include "qel/runtime/QELLex.h"

#include <lua.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace QEL
{
namespace
{
/** Byte classes, one table look-up per test. */
enum : uint8_t
{
	Class_Digit = 1,
	Class_NameStart = 2,
	Class_Space = 4,
	Class_Name = Class_Digit | Class_NameStart,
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

/** What a name is to the lexer. Most names are ruled out by their length and
 * first letter; the rest are compared with fixed-size compares. */
WordKind KindOfWord(std::string_view name)
{
	const std::size_t n = name.size();
	if (n < 2 || n > 8 || name[0] < 'a' || name[0] > 'z' || !((kReservedFirstLetters[n] >> (name[0] - 'a')) & 1))
		return Word_Name;
	// compared by hand: a library call costs more than these few bytes
	const char* p = name.data();
	switch (n)
	{
	case 3:
		if (p[0] == 'n' && p[1] == 'i' && p[2] == 'l')
			return Word_Nil;
		break;
	case 4:
		if (p[0] == 't' && p[1] == 'r' && p[2] == 'u' && p[3] == 'e')
			return Word_True;
		break;
	case 5:
		if (p[0] == 'f' && p[1] == 'a' && p[2] == 'l' && p[3] == 's' && p[4] == 'e')
			return Word_False;
		break;
	default:
		break;
	}
	return IsReservedWord(name) ? Word_Reserved : Word_Name;
}

/** The reader gives up (returns false) on anything outside the plain form;
 * the stack is then restored by the caller. */
class CFastReader
{
public:
	CFastReader(lua_State* L, const char* p, const char* end, bool exact)
		: m_L(L)
		, m_p(p)
		, m_end(end)
		, m_exact(exact)
	{
	}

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
		SkipSpace();
		if (!Value(0))
			return false;
		SkipSpace();
		if (m_p < m_end && *m_p == ';')
		{
			++m_p;
			SkipSpace();
		}
		return m_p == m_end;
	}

private:
	__attribute__((always_inline)) void SkipSpace()
	{
		while (m_p < m_end && HasClass(*m_p, Class_Space))
			++m_p;
	}

	/** A decimal numeral as the lexer reads it, converted whole; no sign. */
	bool Number(double& value)
	{
		// Digits up to 15 in all form a mantissa below 2^53; with at most 22
		// fraction digits mantissa / 10^k is then the correctly rounded value
		// (both exact doubles, one rounding). Anything else goes to from_chars.
		static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
			1e13, 1e14, 1e15};
		const char* start = m_p;
		uint64_t mantissa = 0;
		while (m_p < m_end && IsDigit(*m_p))
			mantissa = mantissa * 10 + (uint64_t)(*m_p++ - '0');
		long digits = m_p - start;
		long fraction = -1; // no point
		if (m_p < m_end && *m_p == '.')
		{
			const char* point = m_p++;
			while (m_p < m_end && IsDigit(*m_p))
				mantissa = mantissa * 10 + (uint64_t)(*m_p++ - '0');
			fraction = m_p - point - 1;
			digits += fraction;
		}
		const bool exponent = m_p < m_end && (*m_p == 'e' || *m_p == 'E');
		if (!exponent && digits <= 15 && fraction != 0)
			value = fraction > 0 ? (double)mantissa / kPow10[fraction] : (double)mantissa;
		else
		{
			if (exponent)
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
		}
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
			lua_pushlstring(m_L, start, (std::size_t)(m_p - start));
			++m_p;
			return true;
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
		lua_pushlstring(m_L, m_scratch.data(), m_scratch.size());
		return true;
	}

	bool Value(int depth)
	{
		if (m_p >= m_end)
			return false;
		const char c = *m_p;
		if (c == '{')
			return Table(depth + 1);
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
		case Word_Nil: lua_pushnil(m_L); return true;
		default: return false;
		}
	}

	bool Table(int depth)
	{
		if (depth > QELParser::MaxNestLevel || !lua_checkstack(m_L, 6))
			return false;
		++m_p;
		// room for a few named fields up front, as the full reader does
		lua_createtable(m_L, 0, 4);
		const int table = lua_gettop(m_L);
		int arrayCounter = 1;
		double lowestIntegerKey = HUGE_VAL;
		for (;;)
		{
			SkipSpace();
			if (m_p >= m_end)
				return false;
			const char c = *m_p;
			if (c == '}')
			{
				++m_p;
				return !(m_exact && lowestIntegerKey < arrayCounter);
			}
			std::string_view name;
			WordKind kind = Word_True; // not a name
			if (IsNameStart(c))
			{
				name = NameAt(m_p);
				kind = KindOfWord(name);
			}
			if (c == '[')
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
				if (!Assignment(table, depth))
					return false;
			}
			else if (kind == Word_Name || kind == Word_Reserved)
			{
				// a key name (true, false and nil are values of the list part)
				if (kind == Word_Reserved)
					return false;
				m_p += name.size();
				lua_pushlstring(m_L, name.data(), name.size());
				if (!Assignment(table, depth))
					return false;
			}
			else
			{
				if (!Value(depth))
					return false;
				lua_rawseti(m_L, table, arrayCounter++);
			}
			SkipSpace();
			if (m_p < m_end && *m_p == ',')
				++m_p;
			else if (m_p >= m_end || *m_p != '}')
				return false;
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

	/** "= value" after a key on the stack; stores the field. */
	bool Assignment(int table, int depth)
	{
		SkipSpace();
		if (m_p >= m_end || *m_p != '=')
			return false;
		++m_p;
		SkipSpace();
		if (!Value(depth))
			return false;
		lua_rawset(m_L, table);
		return true;
	}

	lua_State* m_L;
	const char* m_p;
	const char* m_end;
	bool m_exact;
	std::string m_scratch;
};
} // namespace

bool ReadMsgTextFast(const char* text, std::size_t length, lua_State* L, bool exact)
{
	if (text == nullptr || length == 0 || text[0] == '#')
		return false;
	const int top = lua_gettop(L);
	CFastReader reader(L, text, text + length, exact);
	if (reader.Message())
		return true;
	lua_settop(L, top);
	return false;
}
} // namespace QEL
