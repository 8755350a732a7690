#include "qel/runtime/QELHelper.h"

#include "math/NumberCast.h"
#include "qel/runtime/QELLex.h"
#include "qel/runtime/QELLuaSlots.h"
#include "qel/runtime/QELMsgFastReader.h"
#include "qel/runtime/QELReadTables.h"
#include "util/ByteReaders.h"
#include "util/Logger.h"
#include "util/StringBuilder.h"
#include "util/StringHelper.h"

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

using KelmEngine::StringHelper;

namespace QEL
{
namespace
{
/** A name the writers must quote: the lexer's reserved words and goto, which
 * LuaJIT reserves as well. */
bool IsReservedKey(const char* s, std::size_t n)
{
	const std::string_view name(s, n);
	return IsReservedWord(name) || name == "goto";
}

/** Truncates toward zero into the 32-bit range (saturating; NaN gives 0). */
int32_t ToInt32Trunc(double v)
{
	return KelmEngine::SaturatingCast<int32_t>(v);
}

template <class Buffer> inline void Cut(Buffer& buf, std::size_t pos)
{
	if (buf.size() > pos)
		buf.resize(pos);
}
template <class Buffer> inline void Put(Buffer& buf, const char* s, std::size_t n) { buf.append(s, n); }
template <class Buffer> inline void Put(Buffer& buf, char c) { buf.append(&c, 1); }

/** Writes a string key as a named field or a bracketed key, followed by '='. */
template <class Buffer> void AppendStringKey(Buffer& buf, const char* key, std::size_t n)
{
	if (QELParser::IsIdentifier(key, (int)n) && !IsReservedKey(key, n))
	{
		Put(buf, key, n);
		Put(buf, '=');
	}
	else
	{
		Put(buf, '[');
		QELHelper::EncodeStringInQuotation(buf, (int)buf.size(), key, (int)n);
		Put(buf, "]=", 2);
	}
}

template <class Buffer> void AppendNumberKey(Buffer& buf, double key)
{
	Put(buf, '[');
	QELHelper::AppendNumber(buf, key);
	Put(buf, "]=", 2);
}

struct SortKey
{
	int type; // LUA_TSTRING first, then LUA_TNUMBER
	double number;
	const char* str;
	std::size_t len;
};

bool SortKeyLess(const SortKey& a, const SortKey& b)
{
	if (a.type != b.type)
		return a.type == LUA_TSTRING;
	if (a.type == LUA_TNUMBER)
		return a.number < b.number;
	const std::size_t n = std::min(a.len, b.len);
	int c = std::memcmp(a.str, b.str, n);
	if (c != 0)
		return c < 0;
	return a.len < b.len;
}
} // namespace

// ---------------------------------------------------------------------------
// number text and string quoting

namespace
{
/** "00".."99": two decimal digits per table read. */
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
							   "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
							   "8081828384858687888990919293949596979899";

/** Writes the decimal digits of u so that they end at end; returns the first digit. */
inline char* WriteDigitsBackward(uint64_t u, char* end)
{
	char* p = end;
	while (u >= 100)
	{
		const unsigned pair = (unsigned)(u % 100) * 2;
		u /= 100;
		p -= 2;
		p[0] = kDigitPairs[pair];
		p[1] = kDigitPairs[pair + 1];
	}
	if (u >= 10)
	{
		p -= 2;
		p[0] = kDigitPairs[u * 2];
		p[1] = kDigitPairs[u * 2 + 1];
	}
	else
		*--p = (char)('0' + u);
	return p;
}

/** Number of decimal digits of u. */
inline int DigitCount(uint64_t u)
{
	int n = 1;
	while (u >= 10000)
	{
		u /= 10000;
		n += 4;
	}
	if (u >= 10)
		++n;
	if (u >= 100)
		++n;
	if (u >= 1000)
		++n;
	return n;
}

/** Writes the decimal digits of u at out; returns the end. */
inline char* WriteDigits(uint64_t u, char* out)
{
	char* const end = out + DigitCount(u);
	WriteDigitsBackward(u, end);
	return end;
}

/** Room the number text needs: the longest is an exponent form or 22 whole digits. */
constexpr std::size_t NumberTextRoom = 48;

/** Writes the number text of value at out (NumberTextRoom bytes) and returns its
 * length. Integers below 1e15 are written whole; non-integers whose value x 1e6
 * stays below 2^53 are written here with StringHelper::fast_dtoa's fixed-point
 * rules (five decimals, the sixth rounds half away from zero by its sign,
 * trailing zeros dropped); everything else goes to fast_dtoa itself. */
std::size_t FormatNumberText(double value, char* out)
{
	if (value > -1e15 && value < 1e15)
	{
		const int64_t whole = (int64_t)value;
		if ((double)whole == value)
		{
			char* o = out;
			if (whole < 0)
				*o++ = '-';
			o = WriteDigits(whole < 0 ? (uint64_t)0 - (uint64_t)whole : (uint64_t)whole, o);
			return (std::size_t)(o - out);
		}
		if (std::fabs(value) * 1e6 < 9007199254740992.0)
		{
			// value is not integral here: the products below 2^53 keep every digit
			int64_t scaled = (int64_t)(value * 100000.0);
			const int64_t next = (int64_t)(value * 1000000.0);
			const bool negative = next < 0;
			const int64_t nextDigit = negative ? -(next % 10) : next % 10;
			if (nextDigit >= 5)
				scaled += negative ? -1 : 1;
			// below one unit the integer part is 0 and the sign is that of the
			// sixth decimal (so -0.000001 gives -0)
			const bool belowUnit = (scaled < 0 ? -scaled : scaled) < 100000;
			const bool minus = belowUnit ? negative : scaled < 0;
			const uint64_t magnitude = scaled < 0 ? (uint64_t)0 - (uint64_t)scaled : (uint64_t)scaled;
			char* o = out;
			if (minus)
				*o++ = '-';
			o = WriteDigits(magnitude / 100000, o);
			const uint32_t fraction = (uint32_t)(magnitude % 100000);
			if (fraction != 0)
			{
				// the five decimals with their leading zeros, then without
				// their trailing ones (one of them is not zero)
				*o++ = '.';
				const uint32_t low = fraction % 10000;
				o[0] = (char)('0' + fraction / 10000);
				std::memcpy(o + 1, kDigitPairs + low / 100 * 2, 2);
				std::memcpy(o + 3, kDigitPairs + low % 100 * 2, 2);
				o += 5;
				while (o[-1] == '0')
					--o;
			}
			return (std::size_t)(o - out);
		}
	}
	const int n = StringHelper::fast_dtoa(value, out, 40, 5, 10);
	if (n > 0)
		return (std::size_t)n;
	out[0] = '0';
	return 1;
}
} // namespace

template <class Buffer> void QELHelper::AppendNumber(Buffer& buf, double value)
{
	char text[NumberTextRoom];
	Put(buf, text, FormatNumberText(value, text));
}

namespace
{
/** Bytes the quoted form escapes: NUL, line breaks, quote and backslash. */
constexpr std::array<bool, 256> MakeQuoteEscapeTable()
{
	std::array<bool, 256> t{};
	t[0] = t['\n'] = t['\r'] = t['"'] = t['\\'] = true;
	return t;
}
constexpr std::array<bool, 256> kQuoteEscape = MakeQuoteEscapeTable();

/** Hands the quoted form of n bytes (without the quotes) to emit(bytes, count):
 * runs that need no escape go out whole. */
template <class Emit> inline void ForEachQuotedPiece(const char* text, std::size_t n, Emit&& emit)
{
	std::size_t start = 0;
	for (std::size_t i = 0; i < n; ++i)
	{
		const unsigned char c = (unsigned char)text[i];
		if (!kQuoteEscape[c])
			continue;
		if (i > start)
			emit(text + start, i - start);
		switch (c)
		{
		case '\0': emit("\\000", 4); break;
		case '\n': emit("\\n", 2); break;
		case '\r': emit("\\r", 2); break;
		case '"': emit("\\\"", 2); break;
		default: emit("\\\\", 2); break;
		}
		start = i + 1;
	}
	if (n > start)
		emit(text + start, n - start);
}
} // namespace

template <class Buffer> void QELHelper::EncodeStringInQuotation(Buffer& buf, int pos, const char* text, int length)
{
	Cut(buf, (std::size_t)pos);
	if (text == nullptr)
		text = "";
	const std::size_t n = length < 0 ? std::strlen(text) : (std::size_t)length;
	Put(buf, '"');
	ForEachQuotedPiece(text, n, [&](const char* p, std::size_t k) { Put(buf, p, k); });
	Put(buf, '"');
}

std::size_t QELHelper::QuotedStringSize(const char* text, std::size_t length)
{
	std::size_t n = 2;
	ForEachQuotedPiece(text ? text : "", text ? length : 0, [&](const char*, std::size_t k) { n += k; });
	return n;
}

bool QELHelper::CanEncodeStringInDoubleBrackets(const char* text, int length)
{
	if (text == nullptr || length <= 0)
		return true;
	for (int i = 0; i < length; ++i)
	{
		const char c = text[i];
		if (c == '\0')
			return false;
		if (i + 1 < length && ((c == '[' && text[i + 1] == '[') || (c == ']' && text[i + 1] == ']')))
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------
// Lua value -> message table text

namespace
{
std::atomic<QELHelper::UserdataMessageWriter> s_userdataWriter{nullptr};
}

void QELHelper::SetUserdataMessageWriter(UserdataMessageWriter writer) { s_userdataWriter.store(writer); }

namespace
{
/** Name bytes: 1 for letters and '_', 2 for digits (a name may not start with one). */
constexpr std::array<unsigned char, 256> MakeNameCharTable()
{
	std::array<unsigned char, 256> t{};
	for (int c = 'a'; c <= 'z'; ++c)
		t[(std::size_t)c] = 1;
	for (int c = 'A'; c <= 'Z'; ++c)
		t[(std::size_t)c] = 1;
	t['_'] = 1;
	for (int c = '0'; c <= '9'; ++c)
		t[(std::size_t)c] = 2;
	return t;
}
constexpr std::array<unsigned char, 256> kNameChar = MakeNameCharTable();

/** Per first letter a..z: bit n is set when a reserved word (or goto) of that
 * letter has n letters. */
constexpr std::array<uint16_t, 26> MakeReservedLengthTable()
{
	std::array<uint16_t, 26> t{};
	constexpr std::string_view words[] = {"and", "break", "do", "else", "elseif", "end", "false", "for", "function",
		"goto", "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};
	for (std::string_view w : words)
		t[(std::size_t)(w[0] - 'a')] |= (uint16_t)(1u << w.size());
	return t;
}
constexpr std::array<uint16_t, 26> kReservedLengths = MakeReservedLengthTable();

/** The key is written as a bare name: an identifier that is no reserved word. */
inline bool IsBareKey(const char* k, std::size_t n)
{
	if (n == 0 || kNameChar[(unsigned char)k[0]] != 1)
		return false;
	for (std::size_t i = 1; i < n; ++i)
		if (kNameChar[(unsigned char)k[i]] == 0)
			return false;
	// every reserved word is 2 to 8 lower-case letters; most names are ruled out
	// by their first letter and length before any compare
	if (n < 2 || n > 8 || k[0] < 'a' || k[0] > 'z')
		return true;
	if ((kReservedLengths[(std::size_t)(k[0] - 'a')] & (1u << n)) == 0)
		return true;
	return !IsReservedKey(k, n);
}

/** Staging for the table text writer: bytes gather in a local block and reach
 * the caller's buffer in large appends, so a value costs a few stores instead
 * of several buffer appends. Flush() hands the staged bytes over; nothing is
 * handed over implicitly. */
template <class Buffer> class TextSink
{
public:
	static constexpr std::size_t BlockSize = 4096;

	explicit TextSink(Buffer& buf) : m_buf(buf), m_p(m_block) { std::memset(m_keys, 0, sizeof(m_keys)); }
	TextSink(const TextSink&) = delete;
	TextSink& operator=(const TextSink&) = delete;

	/** Bytes written so far: in the buffer and staged. */
	std::size_t Size() const { return (std::size_t)m_buf.size() + (std::size_t)(m_p - m_block); }
	/** n (at most BlockSize) free bytes at the returned pointer; Advance() keeps what was written. */
	char* Room(std::size_t n)
	{
		if ((std::size_t)(m_block + BlockSize - m_p) < n)
			Flush();
		return m_p;
	}
	void Advance(char* end) { m_p = end; }
	void Put(char c)
	{
		Room(1);
		*m_p++ = c;
	}
	void Put(const char* s, std::size_t n)
	{
		if ((std::size_t)(m_block + BlockSize - m_p) < n)
		{
			Flush();
			if (n >= BlockSize / 2)
			{
				m_buf.append(s, n);
				return;
			}
		}
		std::memcpy(m_p, s, n);
		m_p += n;
	}
	/** A literal of known length: the copy is a few fixed stores. */
	template <std::size_t N> void PutLiteral(const char (&s)[N])
	{
		char* p = Room(N - 1);
		std::memcpy(p, s, N - 1);
		m_p = p + (N - 1);
	}
	/** Drops everything written after mark (a Size() taken earlier). */
	void CutTo(std::size_t mark)
	{
		const std::size_t flushed = (std::size_t)m_buf.size();
		if (mark >= flushed)
			m_p = m_block + (mark - flushed);
		else
		{
			m_p = m_block;
			Cut(m_buf, mark);
		}
	}
	void Flush()
	{
		if (m_p != m_block)
		{
			m_buf.append(m_block, (std::size_t)(m_p - m_block));
			m_p = m_block;
		}
	}

	/** Whether the stack has `extra` free slots above `top`: asked of
	 * Lua once for a run of levels, as nothing the writer does between two
	 * asks (no allocation) lets the collector shrink the stack. */
	bool HasStackRoom(lua_State* L, int top, int extra)
	{
		if (top + extra <= m_stackRoom)
			return true;
		if (lua_checkstack(L, extra + StackRoomAhead))
		{
			m_stackRoom = top + extra + StackRoomAhead;
			return true;
		}
		if (!lua_checkstack(L, extra))
			return false;
		m_stackRoom = top + extra;
		return true;
	}
	/** After a call that may allocate: the room is asked for again. */
	void ForgetStackRoom() { m_stackRoom = 0; }

	/** Whether the string key whose bytes are at k is written as a bare name,
	 * remembered by the key's address for the rest of the write (a list of
	 * records repeats its keys): the keys of the tables being written live
	 * as long as the write. */
	bool IsBare(const char* k, std::size_t n)
	{
		const uintptr_t a = reinterpret_cast<uintptr_t>(k);
		SKey& key = m_keys[(a >> 3 ^ a >> 9) & (KeyEntries - 1)];
		if (key.bytes != k)
		{
			key.bytes = k;
			key.bare = IsBareKey(k, n);
		}
		return key.bare;
	}

private:
	static constexpr std::size_t KeyEntries = 64;
	/** Slots asked for beyond the need: room for several levels at once. */
	static constexpr int StackRoomAhead = 32;
	struct SKey
	{
		const char* bytes;
		bool bare;
	};
	Buffer& m_buf;
	char* m_p;
	int m_stackRoom = 0; // the stack has room up to this absolute index
	SKey m_keys[KeyEntries];
	char m_block[BlockSize];
};

/** Strings up to this length are quoted in one pass straight into the block. */
constexpr std::size_t ShortQuoted = 256;

template <class Buffer> void PutQuoted(TextSink<Buffer>& out, const char* s, std::size_t n)
{
	if (n <= ShortQuoted)
	{
		// room for the quotes and every byte escaped as \000
		char* p = out.Room(n * 4 + 2);
		*p++ = '"';
		for (std::size_t i = 0; i < n; ++i)
		{
			const char c = s[i];
			if (!kQuoteEscape[(unsigned char)c])
			{
				*p++ = c;
				continue;
			}
			switch (c)
			{
			case '\0': std::memcpy(p, "\\000", 4); p += 4; break;
			case '\n': p[0] = '\\'; p[1] = 'n'; p += 2; break;
			case '\r': p[0] = '\\'; p[1] = 'r'; p += 2; break;
			default: p[0] = '\\'; p[1] = c; p += 2; break; // quote and backslash
			}
		}
		*p++ = '"';
		out.Advance(p);
		return;
	}
	out.Put('"');
	ForEachQuotedPiece(s, n, [&](const char* p, std::size_t k) { out.Put(p, k); });
	out.Put('"');
}

template <class Buffer> void PutNumber(TextSink<Buffer>& out, double value)
{
	char* p = out.Room(NumberTextRoom);
	out.Advance(p + FormatNumberText(value, p));
}

template <class Buffer, bool Direct>
bool WriteSCodeTable(TextSink<Buffer>& out, lua_State* L, int index, int top, const STableStack* chain, bool sort);

/** Writes the Lua value at the absolute index, of type `type`, with `top` the
 * stack top; false (leaving what it wrote for the caller to cut) when the
 * value cannot be written. Direct: the keys and values of tables are read
 * from their stack slots (LuaSlots) instead of through the API. */
template <class Buffer, bool Direct>
bool WriteSCodeValue(TextSink<Buffer>& out, lua_State* L, int index, int type, int top, const STableStack* chain, bool sort)
{
	switch (type)
	{
	case LUA_TBOOLEAN:
		if (lua_toboolean(L, index))
			out.PutLiteral("true");
		else
			out.PutLiteral("false");
		return true;
	case LUA_TNUMBER:
		PutNumber(out, lua_tonumber(L, index));
		return true;
	case LUA_TSTRING:
	{
		std::size_t len = 0;
		const char* s = lua_tolstring(L, index, &len);
		PutQuoted(out, s, len);
		return true;
	}
	case LUA_TUSERDATA:
	{
		std::string text;
		const QELHelper::UserdataMessageWriter writer = s_userdataWriter.load();
		const int written = writer ? writer(L, index, text) : 0;
		// the writer may have run the collector, which may shrink the stack
		out.ForgetStackRoom();
		if (written < 0)
			return false;
		if (written > 0)
			out.Put(text.data(), text.size());
		else
			out.PutLiteral("\"\"");
		return true;
	}
	case LUA_TTABLE:
		return WriteSCodeTable<Buffer, Direct>(out, L, index, top, chain, sort);
	default:
		return false;
	}
}

/** Copies the n bytes (at most 16) at s to p in a few fixed-size moves that
 * may overlap; no byte outside the n is read. */
__attribute__((always_inline)) inline void CopyShort(char* p, const char* s, std::size_t n)
{
	if (n >= 8)
	{
		uint64_t a, b;
		std::memcpy(&a, s, 8);
		std::memcpy(&b, s + n - 8, 8);
		std::memcpy(p, &a, 8);
		std::memcpy(p + n - 8, &b, 8);
	}
	else if (n >= 4)
	{
		uint32_t a, b;
		std::memcpy(&a, s, 4);
		std::memcpy(&b, s + n - 4, 4);
		std::memcpy(p, &a, 4);
		std::memcpy(p + n - 4, &b, 4);
	}
	else if (n > 0)
	{
		p[0] = s[0];
		p[n >> 1] = s[n >> 1];
		p[n - 1] = s[n - 1];
	}
}

/** Writes the table at the absolute index (`top` the stack top); false
 * (leaving what it wrote for the caller to cut) when it cannot be written. */
template <class Buffer, bool Direct>
bool WriteSCodeTable(TextSink<Buffer>& out, lua_State* L, int index, int top, const STableStack* chain, bool sort)
{
	const void* self = lua_topointer(L, index);
	const int depth = chain ? chain->m_depth + 1 : 1;
	for (const STableStack* p = chain; p != nullptr; p = p->m_prev)
		if (p->m_table == self)
			return false;
	// the key and the value of each pair take two slots above the top
	if (depth > QELHelper::MaxNestLevel || !out.HasStackRoom(L, top, 4))
		return false;
	const STableStack link{self, chain, depth};
	out.Put('{');

	int arrayCounter = 1;
	bool positional = true;
	// the key is at -2 and the value at -1, the top (indices from the top
	// take LuaJIT fewer steps); a table value is written at its own index
	const int valueAt = top + 2;
	auto writePair = [&]() __attribute__((always_inline)) {
		const std::size_t mark = out.Size();
		// Direct: the key's and the value's slots, read once
		uint64_t keySlot = 0, valueSlot = 0;
		if constexpr (Direct)
		{
			const unsigned char* slots = LuaSlots::Top(L);
			keySlot = LuaSlots::Slot(slots, 2);
			valueSlot = LuaSlots::Slot(slots, 1);
		}
		// any other kind of key (LUA_TNONE when read directly) is not written
		const int kt = Direct ? LuaSlots::TypeOf(keySlot) : lua_type(L, -2);
		bool numberKey = false;
		bool asPosition = false;
		if (kt == LUA_TSTRING)
		{
			std::size_t klen = 0;
			const char* k = Direct ? LuaSlots::StringOf(keySlot, klen) : lua_tolstring(L, -2, &klen);
			if (out.IsBare(k, klen))
			{
				if (klen <= 16)
				{
					char* p = out.Room(17);
					CopyShort(p, k, klen);
					p[klen] = '=';
					out.Advance(p + klen + 1);
				}
				else if (klen <= ShortQuoted)
				{
					char* p = out.Room(klen + 1);
					std::memcpy(p, k, klen);
					p[klen] = '=';
					out.Advance(p + klen + 1);
				}
				else
				{
					out.Put(k, klen);
					out.Put('=');
				}
			}
			else
			{
				out.Put('[');
				PutQuoted(out, k, klen);
				out.PutLiteral("]=");
			}
		}
		else if (kt == LUA_TNUMBER)
		{
			numberKey = true;
			const double k = Direct ? LuaSlots::NumberOf(keySlot) : lua_tonumber(L, -2);
			asPosition = positional && k == (double)arrayCounter;
			if (!asPosition)
			{
				out.Put('[');
				PutNumber(out, k);
				out.PutLiteral("]=");
			}
		}
		else
			return;
		// plain values are written here; tables and userdata go through the full writer
		bool written = true;
		int vt = Direct ? LuaSlots::TypeOf(valueSlot) : lua_type(L, -1);
		if (Direct && vt == LUA_TNONE)
			vt = lua_type(L, -1);
		switch (vt)
		{
		case LUA_TNUMBER:
			PutNumber(out, Direct ? LuaSlots::NumberOf(valueSlot) : lua_tonumber(L, -1));
			break;
		case LUA_TSTRING:
		{
			std::size_t len = 0;
			const char* s = Direct ? LuaSlots::StringOf(valueSlot, len) : lua_tolstring(L, -1, &len);
			PutQuoted(out, s, len);
			break;
		}
		case LUA_TBOOLEAN:
			if (Direct ? LuaSlots::BooleanOf(valueSlot) : lua_toboolean(L, -1) != 0)
				out.PutLiteral("true");
			else
				out.PutLiteral("false");
			break;
		case LUA_TTABLE:
			written = WriteSCodeTable<Buffer, Direct>(out, L, valueAt, valueAt, &link, sort);
			break;
		default:
			written = WriteSCodeValue<Buffer, Direct>(out, L, valueAt, vt, valueAt, &link, sort);
		}
		if (written)
		{
			out.Put(',');
			if (asPosition)
				++arrayCounter;
		}
		else
		{
			out.CutTo(mark);
			if (numberKey)
				positional = false;
		}
	};

	if (!sort)
	{
		lua_pushnil(L);
		while (lua_next(L, index) != 0)
		{
			writePair();
			lua_pop(L, 1);
		}
	}
	else
	{
		std::vector<SortKey> keys;
		lua_pushnil(L);
		while (lua_next(L, index) != 0)
		{
			const int kt = lua_type(L, -2);
			if (kt == LUA_TSTRING)
			{
				SortKey k{LUA_TSTRING, 0, nullptr, 0};
				// the key string stays alive: it is a key of the table being written
				k.str = lua_tolstring(L, -2, &k.len);
				keys.push_back(k);
			}
			else if (kt == LUA_TNUMBER)
				keys.push_back(SortKey{LUA_TNUMBER, lua_tonumber(L, -2), nullptr, 0});
			lua_pop(L, 1);
		}
		std::sort(keys.begin(), keys.end(), SortKeyLess);
		for (const SortKey& k : keys)
		{
			if (k.type == LUA_TSTRING)
				lua_pushlstring(L, k.str, k.len);
			else
				lua_pushnumber(L, k.number);
			// pushing may have run the collector, which may shrink the stack
			out.ForgetStackRoom();
			lua_pushvalue(L, -1);
			lua_rawget(L, index);
			writePair();
			lua_pop(L, 2);
		}
	}
	out.Put('}');
	return true;
}
} // namespace

template <class Buffer>
bool QELHelper::SerializeToSCode(const char* name, lua_State* L, int index, Buffer& buf, int pos,
	const STableStack* chain, bool sort)
{
	const std::size_t start = (std::size_t)pos;
	Cut(buf, start);
	if (index < 0 && index > LUA_REGISTRYINDEX)
		index = lua_gettop(L) + index + 1;
	bool written;
	{
		TextSink<Buffer> out(buf);
		if (name != nullptr && name[0] != '\0')
		{
			out.Put(name, std::strlen(name));
			out.Put('=');
		}
		const int top = lua_gettop(L);
		const int type = lua_type(L, index);
		written = LuaSlots::DirectReadsUsable() ? WriteSCodeValue<Buffer, true>(out, L, index, type, top, chain, sort)
												: WriteSCodeValue<Buffer, false>(out, L, index, type, top, chain, sort);
		if (written)
			out.Flush();
	}
	if (!written)
		Cut(buf, start);
	return written;
}

// ---------------------------------------------------------------------------
// native table -> message table text

template <class Buffer>
static bool SerializeQELValue(const char* name, const QELObjectProxy& value, Buffer& buf, std::size_t start, int depth)
{
	Cut(buf, start);
	if (name != nullptr && name[0] != '\0')
	{
		Put(buf, name, std::strlen(name));
		Put(buf, '=');
	}
	QELObjectBase* obj = value.get();
	switch (value.GetType())
	{
	case QELObjectType_Number:
		QELHelper::AppendNumber(buf, static_cast<QELNumberObject*>(obj)->m_value);
		return true;
	case QELObjectType_String:
	{
		const std::string& s = static_cast<QELStringObject*>(obj)->m_value;
		QELHelper::EncodeStringInQuotation(buf, (int)buf.size(), s.data(), (int)s.size());
		return true;
	}
	case QELObjectType_Bool:
		if (static_cast<QELBoolObject*>(obj)->m_value)
			Put(buf, "true", 4);
		else
			Put(buf, "false", 5);
		return true;
	case QELObjectType_Table:
		break;
	default:
		Cut(buf, start);
		return false;
	}
	if (depth > QELHelper::MaxNestLevel)
	{
		Cut(buf, start);
		return false;
	}
	QELTable* table = static_cast<QELTable*>(obj);
	Put(buf, '{');
	int arrayCounter = 1;
	bool positional = true;
	for (auto& kv : table->m_index_fields)
	{
		const std::size_t mark = buf.size();
		const bool asPosition = positional && kv.first == arrayCounter;
		if (!asPosition)
		{
			char tmp[24];
			int n = StringHelper::fast_itoa(kv.first, tmp, (int)sizeof(tmp), 10);
			Put(buf, '[');
			Put(buf, tmp, (std::size_t)n);
			Put(buf, "]=", 2);
		}
		if (SerializeQELValue(nullptr, kv.second, buf, buf.size(), depth + 1))
		{
			Put(buf, ',');
			if (asPosition)
				++arrayCounter;
		}
		else
		{
			Cut(buf, mark);
			positional = false;
		}
	}
	for (auto& kv : table->m_fields)
	{
		const std::size_t mark = buf.size();
		AppendStringKey(buf, kv.first.data(), kv.first.size());
		if (SerializeQELValue(nullptr, kv.second, buf, buf.size(), depth + 1))
			Put(buf, ',');
		else
			Cut(buf, mark);
	}
	Put(buf, '}');
	return true;
}

template <class Buffer>
bool QELHelper::SerializeQELTableToString(const char* name, const QELObjectProxy& value, Buffer& buf, int pos)
{
	return SerializeQELValue(name, value, buf, (std::size_t)pos, 1);
}

bool QELHelper::QELTableToString(const char* name, const QELObjectProxy& value, std::string& buf, int pos)
{
	return SerializeQELTableToString(name, value, buf, pos);
}

bool QELHelper::IsSCodePureData(const char* text, int length) { return QELParser::IsMsgData(text, length < 0 ? 0 : length); }
bool QELHelper::IsSCodePureDataWithFields(const char* text, int length, int fieldsAt)
{
	return QELParser::IsMsgDataEndingWithFields(text, length < 0 ? 0 : length, fieldsAt);
}
bool QELHelper::IsPureData(const char* text, int length) { return QELParser::IsPureData(text, length < 0 ? 0 : length); }
bool QELHelper::IsPureTable(const char* text, int length) { return QELParser::IsPureTable(text, length < 0 ? 0 : length); }

// ---------------------------------------------------------------------------
// readers

bool DeserializePureDataBlock(LexState* ls, lua_State* L, bool exact)
{
	switch (ls->token)
	{
	case TK_NIL:
		lua_pushnil(L);
		QELParser::next(ls);
		return true;
	case TK_TRUE:
	case TK_FALSE:
		lua_pushboolean(L, ls->token == TK_TRUE);
		QELParser::next(ls);
		return true;
	case TK_NUMBER:
		lua_pushnumber(L, ls->t.r);
		QELParser::next(ls);
		return true;
	case TK_STRING:
		lua_pushlstring(L, ls->t.ts.data(), ls->t.ts.size());
		QELParser::next(ls);
		return true;
	case '-':
		QELParser::next(ls);
		if (ls->token != TK_NUMBER)
			return false;
		lua_pushnumber(L, -ls->t.r);
		QELParser::next(ls);
		return true;
	case '{':
		break;
	default:
		return false;
	}
	QELParser::EnterLevel(ls);
	// the first fields onto the stack, then the table with room for them,
	// as the one-pass reader makes it (SPendingFields); a stack too full to
	// hold fields makes the table at once
	const int hold = lua_checkstack(L, SPendingFields::kStackRoom) ? SPendingFields::kMax : 0;
	if (hold == 0 && !lua_checkstack(L, 6))
		QELLex::luaX_syntaxerror(ls, "too many syntax levels");
	const int base = lua_gettop(L);
	SPendingFields pending(base + 1);
	CTextStrings strings; // without a slot: the keys here are pushed as they come
	int table = 0; // its stack index once made
	QELParser::next(ls);
	int arrayCounter = 1;
	// Lua assigns positional values after the keyed fields of a constructor:
	// an integer key that a positional value also takes may read differently
	double lowestIntegerKey = HUGE_VAL;
	const auto fail = [&] {
		lua_settop(L, base);
		return false;
	};
	// a field read: set into the table, or held until the table is made
	const auto store = [&](SPendingFields::Kind kind) {
		if (table != 0)
		{
			if (kind == SPendingFields::Positional)
				lua_rawseti(L, table, arrayCounter++);
			else
				lua_rawset(L, table);
		}
		else
		{
			pending.Add(kind);
			arrayCounter += kind == SPendingFields::Positional;
		}
	};
	for (;;)
	{
		if (table == 0 && (pending.count == hold || ls->token == '}'))
		{
			pending.MakeTable(L, strings);
			table = base + 1;
		}
		switch (ls->token)
		{
		case '}':
			if (exact && lowestIntegerKey < arrayCounter)
				return fail();
			--ls->nestlevel;
			QELParser::next(ls);
			return true;
		case '[':
		{
			QELParser::next(ls);
			if (ls->token == TK_NUMBER)
			{
				lua_pushnumber(L, ls->t.r);
				if (ls->t.r >= 1 && ls->t.r < lowestIntegerKey && ls->t.r == std::floor(ls->t.r))
					lowestIntegerKey = ls->t.r;
			}
			else if (ls->token == '-')
			{
				QELParser::next(ls);
				if (ls->token != TK_NUMBER)
					return fail();
				lua_pushnumber(L, exact ? -ls->t.r : (double)ToInt32Trunc(-ls->t.r));
			}
			else if (ls->token == TK_STRING)
				lua_pushlstring(L, ls->t.ts.data(), ls->t.ts.size());
			else
				return fail();
			QELParser::next(ls);
			if (ls->token != ']')
			{
				if (exact)
					return fail(); // Lua reads no such field
				lua_pop(L, 1); // the key is dropped; go on at this token
				continue;
			}
			QELParser::next(ls);
			if (ls->token != '=')
				return fail();
			QELParser::next(ls);
			if (!DeserializePureDataBlock(ls, L, exact))
				return fail();
			store(SPendingFields::Keyed);
			break;
		}
		case TK_NAME:
			lua_pushlstring(L, ls->t.ts.data(), ls->t.ts.size());
			QELParser::next(ls);
			if (ls->token != '=')
				return fail();
			QELParser::next(ls);
			if (!DeserializePureDataBlock(ls, L, exact))
				return fail();
			store(SPendingFields::Keyed);
			break;
		default:
			if (!DeserializePureDataBlock(ls, L, exact))
				return fail();
			store(SPendingFields::Positional);
			break;
		}
		// fields without a separator are table text, but not Lua
		if (!QELParser::testnext(ls, ',') && exact && ls->token != '}')
			return fail();
	}
}

bool DeserializePureQELDataBlock(LexState* ls, QELObjectProxy& value)
{
	switch (ls->token)
	{
	case TK_NIL:
		value.MakeNil();
		QELParser::next(ls);
		return true;
	case TK_TRUE:
	case TK_FALSE:
		value = (ls->token == TK_TRUE);
		QELParser::next(ls);
		return true;
	case TK_NUMBER:
		value = ls->t.r;
		QELParser::next(ls);
		return true;
	case TK_STRING:
		value = ls->t.ts;
		QELParser::next(ls);
		return true;
	case '-':
		QELParser::next(ls);
		if (ls->token != TK_NUMBER)
			return false;
		value = -ls->t.r;
		QELParser::next(ls);
		return true;
	case '{':
		break;
	default:
		return false;
	}
	QELParser::EnterLevel(ls);
	QELParser::next(ls);
	QELObjectProxy tableValue(new QELTable());
	QELTable& table = tableValue.AsTable();
	int arrayCounter = 1;
	for (;;)
	{
		switch (ls->token)
		{
		case '}':
			--ls->nestlevel;
			QELParser::next(ls);
			value = tableValue;
			return true;
		case '[':
		{
			QELParser::next(ls);
			bool isIndex = true;
			int index = 0;
			std::string key;
			if (ls->token == TK_NUMBER)
				index = ToInt32Trunc(ls->t.r);
			else if (ls->token == '-')
			{
				QELParser::next(ls);
				if (ls->token != TK_NUMBER)
					return false;
				index = ToInt32Trunc(-ls->t.r);
			}
			else if (ls->token == TK_STRING)
			{
				if (ls->t.ts.empty())
					return false;
				isIndex = false;
				key = ls->t.ts;
			}
			else
				return false;
			QELParser::next(ls);
			if (ls->token != ']')
				continue;
			QELParser::next(ls);
			if (ls->token != '=')
				return false;
			QELParser::next(ls);
			QELObjectProxy field;
			if (!DeserializePureQELDataBlock(ls, field))
				return false;
			if (isIndex)
				table.SetField(index, field);
			else
				table.SetField(key, field);
			break;
		}
		case TK_NAME:
		{
			std::string key = ls->t.ts;
			QELParser::next(ls);
			if (ls->token != '=')
				return false;
			QELParser::next(ls);
			QELObjectProxy field;
			if (!DeserializePureQELDataBlock(ls, field))
				return false;
			table.SetField(key, field);
			break;
		}
		default:
		{
			QELObjectProxy field;
			if (!DeserializePureQELDataBlock(ls, field))
				return false;
			table.SetField(arrayCounter++, field);
			break;
		}
		}
		QELParser::testnext(ls, ',');
	}
}

namespace
{
enum class LuaReadForm { Table, Any };

bool ReadIntoTmp(const char* text, int length, lua_State* L, LuaReadForm form, const char* opName, CMsgShapeCache* shapes)
{
	if (L == nullptr || text == nullptr)
		return false;
	// the plain form in one pass; the lexer reads the rest and reports
	if (ReadTableTextFast(text, length > 0 ? (std::size_t)length : std::strlen(text), L, form == LuaReadForm::Table, shapes))
	{
		lua_pushvalue(L, -1);
		lua_setglobal(L, "__tmp");
		return true;
	}
	const int top = lua_gettop(L);
	try
	{
		QELLex lex;
		LexState* ls = lex.SetInput(text, length);
		ls->nestlevel = 0;
		QELParser::next(ls);
		if (form == LuaReadForm::Table && ls->token != '{')
			return false;
		if (!DeserializePureDataBlock(ls, L))
		{
			lua_settop(L, top);
			return false;
		}
		lua_pushvalue(L, -1);
		lua_setglobal(L, "__tmp");
		QELParser::testnext(ls, ';');
		if (ls->token != TK_EOS)
		{
			lua_settop(L, top);
			return false;
		}
		return true;
	}
	catch (const QELLexError& e)
	{
		lua_settop(L, top);
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: %s in QELHelper::%s()\n", e.what(), opName);
	}
	catch (...)
	{
		lua_settop(L, top);
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: unknown error in QELHelper::%s()\n", opName);
	}
	return false;
}

enum class QELReadForm { Table, Msg };

QELObjectProxy ReadQEL(const char* text, int length, QELReadForm form)
{
	QELObjectProxy result;
	if (text == nullptr)
		return result;
	try
	{
		QELLex lex;
		LexState* ls = lex.SetInput(text, length);
		ls->nestlevel = 0;
		QELParser::next(ls);
		if (form == QELReadForm::Msg)
		{
			if (ls->token != TK_NAME || ls->t.ts != "msg")
				return result;
			QELParser::next(ls);
			if (ls->token != '=')
				return result;
			QELParser::next(ls);
		}
		else if (ls->token != '{')
			return result;
		QELObjectProxy value;
		if (!DeserializePureQELDataBlock(ls, value))
			return result;
		QELParser::testnext(ls, ';');
		if (ls->token != TK_EOS)
			return result;
		return value;
	}
	catch (const QELLexError& e)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: %s in QELHelper::StringToQELTable()\n", e.what());
	}
	catch (...)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: unknown error in QELHelper::StringToQELTable()\n");
	}
	return QELObjectProxy();
}
} // namespace

bool QELHelper::StringToLuaObject(const char* text, int length, lua_State* L, CMsgShapeCache* shapes)
{
	return ReadIntoTmp(text, length, L, LuaReadForm::Table, "StringToLuaObject", shapes);
}

bool QELHelper::StringToAnyObject(const char* text, int length, lua_State* L, CMsgShapeCache* shapes)
{
	return ReadIntoTmp(text, length, L, LuaReadForm::Any, "StringToAnyObject", shapes);
}

namespace
{
/** The one-pass reading of message text into msg, with the shapes when
 * given; false, with msg unchanged, when it leaves the text to the lexer. */
bool MsgTextToLuaFast(const char* text, int length, lua_State* L, CMsgShapeCache* shapes, bool exact)
{
	const std::size_t size = length > 0 ? (std::size_t)length : std::strlen(text);
	if (shapes)
		return shapes->ReadIntoMsg(L, text, size, exact);
	if (!ReadMsgTextFast(text, size, L, exact))
		return false;
	lua_setglobal(L, "msg");
	return true;
}

// The lexer's readings of message text, for what the one-pass reader leaves:
// out of line, so that the common path does not carry their frames.
[[gnu::noinline]] bool MsgTextToLuaByLexer(const char* text, int length, lua_State* L)
{
	const int top = lua_gettop(L);
	try
	{
		QELLex lex;
		LexState* ls = lex.SetInput(text, length);
		ls->nestlevel = 0;
		QELParser::next(ls);
		if (ls->token != TK_NAME || ls->t.ts != "msg")
			return false;
		QELParser::next(ls);
		if (ls->token != '=')
			return false;
		QELParser::next(ls);
		if (!DeserializePureDataBlock(ls, L))
		{
			lua_settop(L, top);
			return false;
		}
		lua_setglobal(L, "msg");
		QELParser::testnext(ls, ';');
		return ls->token == TK_EOS;
	}
	catch (const QELLexError& e)
	{
		lua_settop(L, top);
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: %s in QELHelper::MsgStringToLuaObject()\n", e.what());
	}
	catch (...)
	{
		lua_settop(L, top);
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: unknown error in QELHelper::MsgStringToLuaObject()\n");
	}
	return false;
}

[[gnu::noinline]] bool MsgTextToLuaByLexerExact(const char* text, int length, lua_State* L)
{
	const int top = lua_gettop(L);
	try
	{
		QELLex lex;
		LexState* ls = lex.SetInput(text, length);
		if (text[0] == '#')
			return false; // the VM does not skip a first '#' line in code text
		ls->nestlevel = 0;
		QELParser::next(ls);
		if (ls->token != TK_NAME || ls->t.ts != "msg")
			return false;
		QELParser::next(ls);
		if (ls->token != '=')
			return false;
		QELParser::next(ls);
		if (!DeserializePureDataBlock(ls, L, true))
		{
			lua_settop(L, top);
			return false;
		}
		QELParser::testnext(ls, ';');
		if (ls->token != TK_EOS || ls->notExact)
		{
			lua_settop(L, top);
			return false;
		}
		lua_setglobal(L, "msg");
		return true;
	}
	catch (...)
	{
		lua_settop(L, top);
	}
	return false;
}
} // namespace

bool QELHelper::MsgStringToLuaObject(const char* text, int length, lua_State* L, CMsgShapeCache* shapes)
{
	return L != nullptr && text != nullptr &&
		(MsgTextToLuaFast(text, length, L, shapes, false) || MsgTextToLuaByLexer(text, length, L));
}

bool QELHelper::MsgStringToLuaObjectExact(const char* text, int length, lua_State* L, CMsgShapeCache* shapes)
{
	return L != nullptr && text != nullptr &&
		(MsgTextToLuaFast(text, length, L, shapes, true) || MsgTextToLuaByLexerExact(text, length, L));
}

QELObjectProxy QELHelper::StringToQELTable(const char* text, int length) { return ReadQEL(text, length, QELReadForm::Table); }
QELObjectProxy QELHelper::MsgStringToQELTable(const char* text, int length) { return ReadQEL(text, length, QELReadForm::Msg); }

// ---------------------------------------------------------------------------
// JSON

template <class Buffer> void QELHelper::EncodeJsonStringInQuotation(Buffer& buf, int pos, const char* text, int length)
{
	Cut(buf, (std::size_t)pos);
	if (text == nullptr)
		text = "";
	const std::size_t n = length < 0 ? std::strlen(text) : (std::size_t)length;
	static const char hex[] = "0123456789abcdef";
	Put(buf, '"');
	std::size_t start = 0;
	for (std::size_t i = 0; i < n; ++i)
	{
		const unsigned char c = (unsigned char)text[i];
		char esc[6];
		std::size_t escLen = 2;
		esc[0] = '\\';
		if (c == '"' || c == '\\')
			esc[1] = (char)c;
		else if (c == 8)
			esc[1] = 'b';
		else if (c == 9)
			esc[1] = 't';
		else if (c == 10)
			esc[1] = 'n';
		else if (c == 13)
			esc[1] = 'r';
		else if (c < 32)
		{
			esc[1] = 'u';
			esc[2] = '0';
			esc[3] = '0';
			esc[4] = hex[c >> 4];
			esc[5] = hex[c & 15];
			escLen = 6;
		}
		else
			continue;
		if (i > start)
			Put(buf, text + start, i - start);
		Put(buf, esc, escLen);
		start = i + 1;
	}
	if (n > start)
		Put(buf, text + start, n - start);
	Put(buf, '"');
}

template <class Buffer>
bool QELHelper::SerializeToJson(lua_State* L, int index, Buffer& buf, int pos, const STableStack* chain, bool emptyTableAsArray)
{
	const std::size_t start = (std::size_t)pos;
	Cut(buf, start);
	if (index < 0 && index > LUA_REGISTRYINDEX)
		index = lua_gettop(L) + index + 1;
	switch (lua_type(L, index))
	{
	case LUA_TNIL:
		Put(buf, "null", 4);
		return true;
	case LUA_TBOOLEAN:
		if (lua_toboolean(L, index))
			Put(buf, "true", 4);
		else
			Put(buf, "false", 5);
		return true;
	case LUA_TNUMBER:
		AppendNumber(buf, lua_tonumber(L, index));
		return true;
	case LUA_TSTRING:
	{
		std::size_t len = 0;
		const char* s = lua_tolstring(L, index, &len);
		EncodeJsonStringInQuotation(buf, (int)buf.size(), s, (int)len);
		return true;
	}
	case LUA_TTABLE:
		break;
	default:
		return false;
	}
	const void* self = lua_topointer(L, index);
	const int depth = chain ? chain->m_depth + 1 : 1;
	for (const STableStack* p = chain; p != nullptr; p = p->m_prev)
	{
		if (p->m_table == self)
			return false;
	}
	if (depth > MaxNestLevel || !lua_checkstack(L, 4))
		return false;
	STableStack link{self, chain, depth};

	// The first pair with a number or string key decides the form: the key 1
	// makes an array, any other an object. An array takes the elements 1, 2,
	// ... while they follow in traversal order and can be written; it ends at
	// a later number key (a hole, or one after an element left out), and
	// string keys beside it are skipped.
	enum { Undecided, Array, Object } form = Undecided;
	const std::size_t open = buf.size();
	Put(buf, '{');
	double counter = 1;
	bool leftOut = false;
	bool any = false;
	lua_pushnil(L);
	while (lua_next(L, index) != 0)
	{
		const int kt = lua_type(L, -2);
		const std::size_t mark = buf.size();
		bool write = false;
		bool numberKey = false;
		if (kt == LUA_TSTRING && form != Array)
		{
			std::size_t klen = 0;
			const char* k = lua_tolstring(L, -2, &klen);
			EncodeJsonStringInQuotation(buf, (int)buf.size(), k, (int)klen);
			Put(buf, ':');
			form = Object;
			write = true;
		}
		else if (kt == LUA_TNUMBER)
		{
			numberKey = true;
			const double k = lua_tonumber(L, -2);
			if (form != Object && k == counter && !leftOut)
			{
				counter += 1;
				form = Array;
				write = true;
			}
			else if (form == Array)
			{
				lua_pop(L, 2); // the value and the key: the traversal ends here
				break;
			}
			else
			{
				Put(buf, '"');
				AppendNumber(buf, k);
				Put(buf, '"');
				Put(buf, ':');
				form = Object;
				write = true;
			}
		}
		if (write)
		{
			if (SerializeToJson(L, lua_gettop(L), buf, (int)buf.size(), &link, emptyTableAsArray))
			{
				Put(buf, ',');
				any = true;
			}
			else
			{
				Cut(buf, mark);
				leftOut = leftOut || numberKey;
			}
		}
		lua_pop(L, 1);
	}
	if (form == Undecided)
	{
		Cut(buf, open);
		Put(buf, emptyTableAsArray ? "[]" : "{}", 2);
		return true;
	}
	if (form == Array)
		buf[open] = '[';
	if (any)
		buf.resize(buf.size() - 1);
	Put(buf, form == Array ? ']' : '}');
	return true;
}

// ---------------------------------------------------------------------------
// conversions

const char* QELHelper::LuaObjectToString(lua_State* L, int index, int* length)
{
	if (L == nullptr || lua_type(L, index) != LUA_TSTRING)
		return nullptr;
	std::size_t len = 0;
	const char* s = lua_tolstring(L, index, &len);
	if (length)
		*length = (int)len;
	return s;
}

bool QELHelper::LuaObjectToString(lua_State* L, int index, std::string& out)
{
	if (L == nullptr || lua_type(L, index) != LUA_TSTRING)
		return false;
	std::size_t len = 0;
	const char* s = lua_tolstring(L, index, &len);
	out.assign(s, len);
	return true;
}

int QELHelper::LuaObjectToInt(lua_State* L, int index, int defaultValue)
{
	return (L && lua_type(L, index) == LUA_TNUMBER) ? KelmEngine::SaturatingCast<int>(lua_tonumber(L, index)) : defaultValue;
}

float QELHelper::LuaObjectToFloat(lua_State* L, int index, float defaultValue)
{
	return (L && lua_type(L, index) == LUA_TNUMBER) ? (float)lua_tonumber(L, index) : defaultValue;
}

double QELHelper::LuaObjectToDouble(lua_State* L, int index, double defaultValue)
{
	return (L && lua_type(L, index) == LUA_TNUMBER) ? (double)lua_tonumber(L, index) : defaultValue;
}

bool QELHelper::LuaObjectToBool(lua_State* L, int index, bool defaultValue)
{
	if (L == nullptr)
		return defaultValue;
	const int t = lua_type(L, index);
	if (t == LUA_TBOOLEAN)
		return lua_toboolean(L, index) != 0;
	if (t == LUA_TSTRING)
	{
		std::size_t len = 0;
		const char* s = lua_tolstring(L, index, &len);
		return len == 4 && std::memcmp(s, "true", 4) == 0;
	}
	return defaultValue;
}

bool QELHelper::LuaObjectIsTable(lua_State* L, int index) { return L && lua_type(L, index) == LUA_TTABLE; }

namespace
{
/** Colour text: "#rrggbb" / "#rrggbbaa", or up to four decimal numbers
 * "r g b a" (missing ones 255, low byte kept). Packed as ARGB. */
uint32_t ParseColorText(const char* s)
{
	if (s == nullptr || *s == '\0')
		return 0;
	if (s[0] == '#')
	{
		const std::size_t n = std::strlen(s + 1);
		if (n == 6 || n == 8)
		{
			uint32_t v[4] = {0, 0, 0, 255};
			for (std::size_t i = 0; i < n / 2; ++i)
			{
				int hi = KelmEngine::HexDigitValue(s[1 + 2 * i]), lo = KelmEngine::HexDigitValue(s[2 + 2 * i]);
				if (hi < 0 || lo < 0)
					return 0;
				v[i] = (uint32_t)(hi * 16 + lo);
			}
			return (v[3] << 24) | (v[0] << 16) | (v[1] << 8) | v[2];
		}
	}
	uint32_t v[4] = {255, 255, 255, 255};
	int count = 0;
	const char* p = s;
	while (*p && count < 4)
	{
		while (*p == ' ')
			++p;
		if (!*p)
			break;
		char* end = nullptr;
		long x = std::strtol(p, &end, 10);
		if (end == p)
			break;
		v[count++] = (uint32_t)x & 0xFF;
		p = end;
	}
	return (v[3] << 24) | (v[0] << 16) | (v[1] << 8) | v[2];
}
} // namespace

uint32_t QELHelper::LuaObjectToColor(lua_State* L, int index, uint32_t defaultValue)
{
	if (L == nullptr)
		return defaultValue;
	const int t = lua_type(L, index);
	if (t == LUA_TNUMBER)
	{
		const double d = lua_tonumber(L, index);
		// A number no 64-bit integer holds (or NaN) names no colour.
		if (!(d > -9.2e18 && d < 9.2e18))
			return defaultValue;
		return (uint32_t)(uint64_t)(int64_t)d;
	}
	if (t == LUA_TSTRING)
		return ParseColorText(lua_tostring(L, index));
	return defaultValue;
}

namespace
{
bool LuaToQEL(lua_State* L, int index, QELObjectProxy& out, const STableStack* chain)
{
	switch (lua_type(L, index))
	{
	case LUA_TSTRING:
	{
		std::size_t len = 0;
		const char* s = lua_tolstring(L, index, &len);
		out = std::string(s, len);
		return true;
	}
	case LUA_TNUMBER:
		out = (double)lua_tonumber(L, index);
		return true;
	case LUA_TBOOLEAN:
		out = (bool)(lua_toboolean(L, index) != 0);
		return true;
	case LUA_TTABLE:
		break;
	default:
		return false;
	}
	const void* self = lua_topointer(L, index);
	for (const STableStack* p = chain; p != nullptr; p = p->m_prev)
		if (p->m_table == self)
			return false;
	const int depth = chain ? chain->m_depth + 1 : 1;
	if (depth > QELHelper::MaxNestLevel || !lua_checkstack(L, 4))
		return false;
	STableStack link{self, chain, depth};
	QELTable& table = out.AsTable();
	lua_pushnil(L);
	while (lua_next(L, index) != 0)
	{
		const int kt = lua_type(L, -2);
		if (kt == LUA_TSTRING || kt == LUA_TNUMBER)
		{
			QELObjectProxy field;
			if (LuaToQEL(L, lua_gettop(L), field, &link))
			{
				if (kt == LUA_TSTRING)
				{
					std::size_t len = 0;
					const char* k = lua_tolstring(L, -2, &len);
					table.SetField(std::string(k, len), field);
				}
				else
					table.SetField(KelmEngine::SaturatingCast<int>(lua_tonumber(L, -2)), field);
			}
		}
		lua_pop(L, 1);
	}
	return true;
}
} // namespace

bool QELHelper::LuaObjectToQELObject(lua_State* L, int index, QELObjectProxy& out)
{
	if (L == nullptr)
		return false;
	if (index < 0 && index > LUA_REGISTRYINDEX)
		index = lua_gettop(L) + index + 1;
	return LuaToQEL(L, index, out, nullptr);
}

void QELHelper::DevideString(const std::string& input, std::string& head, std::string& tail, char separator)
{
	head.clear();
	tail.clear();
	const std::size_t nul = input.find('\0');
	const std::string_view text(input.data(), nul == std::string::npos ? input.size() : nul);
	const std::size_t at = text.find(separator);
	if (at == std::string_view::npos)
		head.assign(text);
	else
	{
		head.assign(text.substr(0, at));
		tail.assign(text.substr(at + 1));
	}
}

bool QELHelper::isControlCharacter(char ch) { return ch > 0 && ch <= 0x1F; }

bool QELHelper::containsControlCharacter(const char* str)
{
	if (str == nullptr)
		return false;
	for (; *str; ++str)
		if (isControlCharacter(*str))
			return true;
	return false;
}

// ---------------------------------------------------------------------------
// explicit instantiations for the two buffer types

#define QEL_INSTANTIATE_WRITERS(Buffer)                                                                          \
	template bool QELHelper::SerializeToSCode<Buffer>(const char*, lua_State*, int, Buffer&, int, const STableStack*, bool); \
	template bool QELHelper::SerializeQELTableToString<Buffer>(const char*, const QELObjectProxy&, Buffer&, int);        \
	template void QELHelper::EncodeStringInQuotation<Buffer>(Buffer&, int, const char*, int);                            \
	template void QELHelper::AppendNumber<Buffer>(Buffer&, double);                                                       \
	template bool QELHelper::SerializeToJson<Buffer>(lua_State*, int, Buffer&, int, const STableStack*, bool);           \
	template void QELHelper::EncodeJsonStringInQuotation<Buffer>(Buffer&, int, const char*, int);

QEL_INSTANTIATE_WRITERS(std::string)
QEL_INSTANTIATE_WRITERS(KelmEngine::StringBuilder)
} // namespace QEL
