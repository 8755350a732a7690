#include "qel/runtime/QELJsonReader.h"

#include "util/ByteReaders.h"
#include "util/StringHelper.h"

#include <lua.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace QEL
{
namespace
{
/** One open container: its kind and, for arrays, the next element's slot. */
struct SOpen
{
	bool array;
	int next;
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
		while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
			++m_p;
	}
	bool Open(char c);
	bool PushString();
	bool PushNumber();
	bool Literal(const char* word, std::size_t n);
	bool AppendEscape(); // one escape after the backslash into m_scratch

	lua_State* m_L;
	const char* m_begin;
	const char* m_p;
	const char* m_end;
	std::vector<SOpen> m_open;
	std::string m_scratch; // string bytes with escapes decoded
	std::string m_error;
};

bool CJsonReader::Open(char c)
{
	if ((int)m_open.size() >= MaxJsonNesting)
		return Fail("nesting too deep");
	if (!lua_checkstack(m_L, 4))
		return Fail("nesting too deep for the Lua stack");
	lua_createtable(m_L, 0, 0);
	m_open.push_back({c == '[', 1});
	++m_p;
	return true;
}

bool CJsonReader::Literal(const char* word, std::size_t n)
{
	if ((std::size_t)(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0)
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

bool CJsonReader::PushString()
{
	++m_p; // the opening quote
	const char* start = m_p;
	while (m_p < m_end && *m_p != '"' && *m_p != '\\')
		++m_p;
	if (m_p >= m_end)
		return Fail("unterminated string");
	if (*m_p == '"')
	{
		// no escapes: the Lua string is the slice of the input
		lua_pushlstring(m_L, start, (std::size_t)(m_p - start));
		++m_p;
		return true;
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
	lua_pushlstring(m_L, m_scratch.data(), m_scratch.size());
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
	uint64_t whole = 0;
	int digits = 0;
	if (*m_p == '0')
		++m_p, digits = 1;
	else
		for (; m_p < m_end && IsJsonDigit(*m_p); ++m_p, ++digits)
			whole = whole * 10 + (uint64_t)(*m_p - '0');
	bool integral = true;
	if (m_p < m_end && *m_p == '.')
	{
		integral = false;
		++m_p;
		if (m_p >= m_end || !IsJsonDigit(*m_p))
			return Fail("invalid number");
		while (m_p < m_end && IsJsonDigit(*m_p))
			++m_p;
	}
	if (m_p < m_end && (*m_p == 'e' || *m_p == 'E'))
	{
		integral = false;
		++m_p;
		if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
			++m_p;
		if (m_p >= m_end || !IsJsonDigit(*m_p))
			return Fail("invalid number");
		while (m_p < m_end && IsJsonDigit(*m_p))
			++m_p;
	}
	// integers below 2^53 are exact as doubles
	if (integral && digits <= 15)
	{
		const double v = (double)whole;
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
			if (top.array)
			{
				if (!isNull)
					lua_rawseti(L, -2, top.next);
				++top.next;
			}
			else
			{
				if (isNull)
					lua_pushnil(L);
				lua_rawset(L, -3);
			}
		}
		else
		{
			// the container is complete: it is the value in its parent
			++m_p;
			m_open.pop_back();
			if (m_open.empty())
				break;
			SOpen& parent = m_open.back();
			if (parent.array)
				lua_rawseti(L, -2, parent.next++);
			else
				lua_rawset(L, -3);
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
