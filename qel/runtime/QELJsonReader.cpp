#include "qel/runtime/QELJsonReader.h"

#include "qel/runtime/QELDecimal.h"
#include "qel/runtime/QELReadTables.h"

#include "util/ByteReaders.h"
#include "util/StringHelper.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QEL
{
namespace
{
/** One open container: its kind, for arrays the next element's slot, and
 * its first members or elements, held on the stack from `first` on until the
 * table is made with room for them (SPendingFields::kMax at most). */
struct SOpen
{
	bool array;
	int next;
	int first; // stack index of the table once made, else of the first held value
	int held; // members or elements held; -1 once the table is made
	int firstName; // the held members' names from here on in CJsonReader::m_names
	bool escapedName; // a held member's name has an escape
};

/** The bytes of a member's name in the text. */
struct SName
{
	const char* bytes;
	std::size_t length;
};

/** A stack of plain records kept in the reader itself up to N of them, on
 * the heap beyond: a read of most texts allocates nothing for it. */
template <class T, std::size_t N> class CSmallStack
{
public:
	CSmallStack() = default;
	CSmallStack(const CSmallStack&) = delete;
	CSmallStack& operator=(const CSmallStack&) = delete;
	void push_back(const T& v)
	{
		if (m_size == m_capacity)
			Grow();
		m_data[m_size++] = v;
	}
	T& back() { return m_data[m_size - 1]; }
	void pop_back() { --m_size; }
	bool empty() const { return m_size == 0; }
	std::size_t size() const { return m_size; }
	T* data() { return m_data; }
	/** Drops the records from n on. */
	void resize(std::size_t n) { m_size = n; }

private:
	void Grow()
	{
		m_heap.resize(m_capacity * 2);
		if (m_data == m_inline)
			std::copy(m_inline, m_inline + m_size, m_heap.begin());
		m_data = m_heap.data();
		m_capacity *= 2;
	}
	T m_inline[N];
	std::vector<T> m_heap;
	T* m_data = m_inline;
	std::size_t m_size = 0;
	std::size_t m_capacity = N;
};

class CJsonReader
{
public:
	CJsonReader(lua_State* L, std::string_view text)
		: m_L(L)
		, m_begin(text.data())
		, m_p(text.data())
		, m_end(text.data() + text.size())
	{
	}

	/** Parses the whole text; on success the filled top table is on the stack. */
	bool Run();
	const std::string& Error() const { return m_error; }

private:
	bool Fail(const char* what)
	{
		m_error = std::string(what) + " at byte " + std::to_string(m_p - m_begin);
		return false;
	}
	void SkipSpace()
	{
		// every space byte is below '!': most bytes are ruled out by one compare
		while (m_p < m_end && (unsigned char)*m_p <= ' ' && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
			++m_p;
	}
	bool Open(char c);
	/** Makes the table of the innermost container from what it holds. */
	void Make(SOpen& open);
	/** Stores the value on top (a member's name below it) into the innermost
	 * container; `null`: no value was pushed for a null element. */
	__attribute__((always_inline)) void Store(bool null);
	/** A string at its opening quote, pushed; a short one without escapes here. */
	__attribute__((always_inline)) bool PushString();
	/** The rest of PushString: m_p at the first quote or backslash of the
	 * string that starts at `start`, or at the end of its first bytes. */
	[[gnu::noinline]] bool PushOtherString(const char* start);
	bool PushNumber();
	bool Literal(const char* word, std::size_t n);
	bool AppendEscape(); // one escape after the backslash into m_scratch

	lua_State* m_L;
	const char* m_begin;
	const char* m_p;
	const char* m_end;
	CSmallStack<SOpen, 32> m_open; // the nesting of most texts
	CSmallStack<SName, 64> m_names; // of the members held by the open objects
	SName m_lastString{}; // the bytes of the last string read (between the quotes)
	bool m_lastEscaped = false; // the last string read has an escape
	std::string m_scratch; // string bytes with escapes decoded
	std::string m_error;
	CTextStrings m_strings;
};

bool CJsonReader::Open(char c)
{
	if ((int)m_open.size() >= MaxJsonNesting)
		return Fail("nesting too deep");
	// a stack too full to hold members makes the table at once
	const bool hold = lua_checkstack(m_L, SPendingFields::kStackRoom);
	if (!hold && !lua_checkstack(m_L, 4))
		return Fail("nesting too deep for the Lua stack");
	m_open.push_back({c == '[', 1, lua_gettop(m_L) + 1, 0, (int)m_names.size(), false});
	if (!hold)
		Make(m_open.back());
	++m_p;
	return true;
}

/** Whether two of the names repeat (byte for byte). */
bool AnyRepeated(const SName* names, int n)
{
	for (int i = 1; i < n; ++i)
		for (int j = 0; j < i; ++j)
			if (names[i].length == names[j].length && SameBytes(names[i].bytes, names[j].bytes, names[i].length))
				return true;
	return false;
}

void CJsonReader::Make(SOpen& open)
{
	const int held = open.held;
	lua_createtable(m_L, open.array ? held : 0, open.array ? 0 : held);
	// the elements of an array go each to its slot, the members of an object
	// whose names do not repeat each to its own key: set from the top, the
	// held values need no copies (when names repeat, the last one read wins,
	// so they are set in the order read)
	if (held > 0 && (open.array || (!open.escapedName && !AnyRepeated(m_names.data() + open.firstName, held))))
	{
		lua_insert(m_L, open.first);
		for (int i = held; i > 0; --i)
			if (open.array)
				lua_rawseti(m_L, open.first, i);
			else
				lua_rawset(m_L, open.first);
		m_names.resize((std::size_t)open.firstName);
		open.next = held + 1;
		open.held = -1;
		return;
	}
	const int table = lua_gettop(m_L);
	for (int i = 0; i < held; ++i)
	{
		if (open.array)
		{
			lua_pushvalue(m_L, open.first + i);
			lua_rawseti(m_L, table, i + 1);
		}
		else
		{
			lua_pushvalue(m_L, open.first + 2 * i);
			lua_pushvalue(m_L, open.first + 2 * i + 1);
			lua_rawset(m_L, table);
		}
	}
	if (table != open.first)
	{
		lua_replace(m_L, open.first);
		lua_settop(m_L, open.first);
	}
	m_names.resize((std::size_t)open.firstName);
	open.next = held + 1;
	open.held = -1;
}

inline void CJsonReader::Store(bool null)
{
	SOpen& open = m_open.back();
	if (open.held >= 0)
	{
		// a null element holds its slot as nil
		if (null)
			lua_pushnil(m_L);
		if (++open.held == SPendingFields::kMax)
			Make(open);
		return;
	}
	if (open.array)
	{
		if (!null)
			lua_rawseti(m_L, open.first, open.next);
		++open.next;
	}
	else
		lua_rawset(m_L, open.first);
}

bool CJsonReader::Literal(const char* word, std::size_t n)
{
	if ((std::size_t)(m_end - m_p) < n || !SameBytes(m_p, word, n))
		return Fail("invalid value");
	m_p += n;
	return true;
}

/** Reads four hex digits at p; -1 when they are not there. */
long ReadHex4(const char* p, const char* end)
{
	if (end - p < 4)
		return -1;
	long v = 0;
	for (int i = 0; i < 4; ++i)
	{
		const int d = KelmEngine::HexDigitValue(p[i]);
		if (d < 0)
			return -1;
		v = v * 16 + d;
	}
	return v;
}

bool CJsonReader::AppendEscape()
{
	if (m_p >= m_end)
		return Fail("unterminated string");
	const char c = *m_p++;
	switch (c)
	{
	case '"': m_scratch += '"'; return true;
	case '\\': m_scratch += '\\'; return true;
	case '/': m_scratch += '/'; return true;
	case 'b': m_scratch += '\b'; return true;
	case 'f': m_scratch += '\f'; return true;
	case 'n': m_scratch += '\n'; return true;
	case 'r': m_scratch += '\r'; return true;
	case 't': m_scratch += '\t'; return true;
	case 'u': break;
	default: --m_p; return Fail("invalid escape");
	}
	long cp = ReadHex4(m_p, m_end);
	if (cp < 0)
		return Fail("invalid \\u escape");
	m_p += 4;
	if (cp >= 0xD800 && cp < 0xDC00)
	{
		// the first half of a surrogate pair: the second must follow
		const long low = (m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') ? ReadHex4(m_p + 2, m_end) : -1;
		if (low < 0xDC00 || low > 0xDFFF)
			return Fail("unpaired surrogate in \\u escape");
		m_p += 6;
		cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
	}
	KelmEngine::StringHelper::AppendUTF8(m_scratch, (char32_t)cp);
	return true;
}

inline bool CJsonReader::PushString()
{
	const char* const start = m_p + 1; // after the opening quote
	// a short run byte by byte (most names and values), a longer one many
	// bytes a step up to a quote, a backslash or a line break (taken as it is)
	const char* const shortEnd = m_end - start > 24 ? start + 24 : m_end;
	const char* p = start;
	while (p < shortEnd && *p != '"' && *p != '\\')
		++p;
	if (p < shortEnd && *p == '"')
	{
		// no escapes: the Lua string is the slice of the input
		m_lastString = {start, (std::size_t)(p - start)};
		m_lastEscaped = false;
		m_p = p + 1;
		m_strings.Push(m_L, start, (std::size_t)(p - start));
		return true;
	}
	m_p = p;
	return PushOtherString(start);
}

bool CJsonReader::PushOtherString(const char* start)
{
	const char* const shortEnd = m_end - start > 24 ? start + 24 : m_end;
	if (m_p == shortEnd)
		for (;;)
		{
			m_p = KelmEngine::FindQuotedStringStop(m_p, m_end, '"');
			if (m_p >= m_end || *m_p == '"' || *m_p == '\\')
				break;
			++m_p;
		}
	if (m_p >= m_end)
		return Fail("unterminated string");
	if (*m_p == '"')
	{
		// no escapes: the Lua string is the slice of the input
		m_lastString = {start, (std::size_t)(m_p - start)};
		m_lastEscaped = false;
		m_strings.Push(m_L, start, (std::size_t)(m_p - start));
		++m_p;
		return true;
	}
	// the bytes of a string kept before give its string again without
	// decoding it: an escape takes the byte after its backslash with it
	for (const char* q = m_p; m_end - q >= 2;)
	{
		for (q += 2; q < m_end && *q != '"' && *q != '\\'; ++q)
		{
		}
		if (q >= m_end)
			break;
		if (*q == '"')
		{
			const std::size_t rawLength = (std::size_t)(q - start);
			if (!m_strings.PushKept(m_L, start, rawLength))
				break;
			m_lastString = {start, rawLength};
			m_lastEscaped = true;
			m_p = q + 1;
			return true;
		}
	}
	m_scratch.assign(start, (std::size_t)(m_p - start));
	for (;;)
	{
		if (m_p >= m_end)
			return Fail("unterminated string");
		const char c = *m_p++;
		if (c == '"')
			break;
		if (c != '\\')
		{
			m_scratch += c;
			continue;
		}
		if (!AppendEscape())
			return false;
	}
	// the same escaped text of one read gives the same string
	m_lastString = {start, (std::size_t)(m_p - 1 - start)};
	m_lastEscaped = true;
	m_strings.Push(m_L, start, (std::size_t)(m_p - 1 - start), m_scratch.data(), m_scratch.size());
	return true;
}

bool IsJsonDigit(char c) { return c >= '0' && c <= '9'; }

bool CJsonReader::PushNumber()
{
	const char* start = m_p;
	if (*m_p == '-')
		++m_p;
	if (m_p >= m_end || !IsJsonDigit(*m_p))
		return Fail("invalid number");
	// the digits as one integer (19 of them fit in 64 bits)
	uint64_t mantissa = 0;
	int digits = 0;
	if (*m_p == '0')
		++m_p, digits = 1;
	else
		for (; m_p < m_end && IsJsonDigit(*m_p); ++m_p, ++digits)
			mantissa = mantissa * 10 + (uint64_t)(*m_p - '0');
	int fraction = 0;
	if (m_p < m_end && *m_p == '.')
	{
		++m_p;
		if (m_p >= m_end || !IsJsonDigit(*m_p))
			return Fail("invalid number");
		for (; m_p < m_end && IsJsonDigit(*m_p); ++m_p, ++fraction)
			mantissa = mantissa * 10 + (uint64_t)(*m_p - '0');
	}
	bool exponent = false;
	if (m_p < m_end && (*m_p == 'e' || *m_p == 'E'))
	{
		exponent = true;
		++m_p;
		if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
			++m_p;
		if (m_p >= m_end || !IsJsonDigit(*m_p))
			return Fail("invalid number");
		while (m_p < m_end && IsJsonDigit(*m_p))
			++m_p;
	}
	// up to 19 digits without an exponent: the correctly rounded value without strtod
	if (!exponent && digits + fraction <= 19)
	{
		const double v = DecimalToDouble(mantissa, fraction);
		lua_pushnumber(m_L, *start == '-' ? -v : v);
		return true;
	}
	double v = 0;
	const auto r = std::from_chars(start, m_p, v);
	if (r.ec != std::errc() || r.ptr != m_p)
	{
		m_p = start;
		return Fail("number out of range");
	}
	lua_pushnumber(m_L, v);
	return true;
}

bool CJsonReader::Run()
{
	lua_State* L = m_L;
	if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
		m_p += 3;
	SkipSpace();
	if (m_p >= m_end || (*m_p != '{' && *m_p != '['))
		return Fail("the top value must be an array or an object");
	m_strings.Reserve(L);
	if (!Open(*m_p))
		return false;
	SkipSpace();
	bool closing = m_p < m_end && *m_p == (m_open.back().array ? ']' : '}');
	for (;;)
	{
		if (!closing)
		{
			// one element, or one member: name, colon, value
			SOpen& top = m_open.back();
			if (!top.array)
			{
				if (m_p >= m_end || *m_p != '"')
					return Fail("expected a member name");
				if (!PushString())
					return false;
				if (top.held >= 0)
				{
					// a held member's name, for the check of repeated names
					m_names.push_back(m_lastString);
					top.escapedName = top.escapedName || m_lastEscaped;
				}
				SkipSpace();
				if (m_p >= m_end || *m_p != ':')
					return Fail("expected ':'");
				++m_p;
				SkipSpace();
			}
			if (m_p >= m_end)
				return Fail("unexpected end of text");
			bool isNull = false;
			switch (*m_p)
			{
			case '{':
			case '[':
				if (!Open(*m_p))
					return false;
				SkipSpace();
				closing = m_p < m_end && *m_p == (m_open.back().array ? ']' : '}');
				continue;
			case '"':
				if (!PushString())
					return false;
				break;
			case 't':
				if (!Literal("true", 4))
					return false;
				lua_pushboolean(L, 1);
				break;
			case 'f':
				if (!Literal("false", 5))
					return false;
				lua_pushboolean(L, 0);
				break;
			case 'n':
				if (!Literal("null", 4))
					return false;
				isNull = true;
				break;
			default:
				if (*m_p != '-' && !IsJsonDigit(*m_p))
					return Fail("invalid value");
				if (!PushNumber())
					return false;
			}
			// store the value: a null member still replaces an earlier one of
			// the same name, a null element still takes its slot
			if (isNull && !top.array)
				lua_pushnil(L);
			Store(isNull && top.array);
		}
		else
		{
			// the container is complete: it is the value in its parent
			++m_p;
			if (m_open.back().held >= 0)
				Make(m_open.back());
			m_open.pop_back();
			if (m_open.empty())
				break;
			Store(false);
		}
		SkipSpace();
		if (m_p >= m_end)
			return Fail("unexpected end of text");
		const char close = m_open.back().array ? ']' : '}';
		if (*m_p == ',')
		{
			++m_p;
			SkipSpace();
			closing = false;
		}
		else if (*m_p == close)
			closing = true;
		else
			return Fail("expected ',' or a closing bracket");
	}
	SkipSpace();
	if (m_p != m_end)
		return Fail("text after the value");
	m_strings.Release(L);
	return true;
}
} // namespace

bool ReadJsonIntoTable(lua_State* L, int tableIndex, std::string_view text, std::string& error)
{
	const int top = lua_gettop(L);
	const int target = tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX ? top + tableIndex + 1 : tableIndex;
	// JSON has no NUL byte outside escapes
	if (std::memchr(text.data(), '\0', text.size()))
	{
		error = "NUL byte in the text";
		return false;
	}
	CJsonReader reader(L, text);
	if (!reader.Run())
	{
		error = reader.Error();
		lua_settop(L, top);
		return false;
	}
	// the text was read into a fresh table so that a failure leaves the given
	// table as it was; its entries now join the given table
	const int fresh = lua_gettop(L);
	lua_pushnil(L);
	while (lua_next(L, fresh))
	{
		lua_pushvalue(L, -2);
		lua_insert(L, -2);
		lua_rawset(L, target);
	}
	lua_settop(L, top);
	return true;
}
} // namespace QEL
