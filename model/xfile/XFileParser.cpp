/*
 * Turns the bytes between m_pos and m_end into tokens, numbers and small vectors. The constructor
 * takes the 16-byte header first, which settles text or binary and the float size, and swaps in
 * the inflated data of a compressed file; after that the readers advance one shared cursor. A text
 * number consumes the separator behind it, while binary numbers may sit in lists whose unread
 * remainder stays in m_pendingNumberCount between calls. Such a list must be used up by number
 * reads before the next token is asked for. The separator checks do nothing in binary, so one
 * sequence of calls serves both forms.
 */
#include "model/xfile/XFileParser.h"

#include "model/xfile/XFileScene.h"
#include "util/Logger.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		bool IsXDelimiter(unsigned char c)
		{
			return c == ',' || c == ';' || c == '{' || c == '}';
		}

		bool IsXDigit(unsigned char c)
		{
			return c >= '0' && c <= '9';
		}

		// Built byte by byte, so p may be unaligned and the host's byte order plays no part: 03 00
		// 00 00 gives 3.
		uint32_t XLoadU32(const unsigned char* p)
		{
			return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
		}

		uint16_t XLoadU16(const unsigned char* p)
		{
			return static_cast<uint16_t>(p[0] | (p[1] << 8));
		}

		[[noreturn]] void ThrowXNumberInvalid(const unsigned char* p, const unsigned char* end)
		{
			throw std::invalid_argument("The string \"" + std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p)) +
				"\" cannot be converted into a value.");
		}
	}

	XFileParser::XFileParser(const char* pData, size_t nLength, size_t maxInflatedBytes)
		: m_pos(reinterpret_cast<const unsigned char*>(pData)), m_end(reinterpret_cast<const unsigned char*>(pData) + nLength)
	{
		ParseHeader(maxInflatedBytes);
	}

	XFileParser::~XFileParser() = default;

	void XFileParser::ThrowException(const std::string& message) const
	{
		if (m_isBinary)
			CLogger::GetSingleton().WriteFormated("XFileParser::ThrowException %s\n", message.c_str());
		else
			CLogger::GetSingleton().WriteFormated("XFileParser::ThrowException Line %d: %s \n", static_cast<int>(m_lineNumber), message.c_str());
		throw DeadlyImportError(message);
	}

	void XFileParser::ParseHeader(size_t maxInflatedBytes)
	{
		if (BytesLeft() < 16 || std::memcmp(m_pos, "xof ", 4) != 0)
			throw DeadlyImportError("Header mismatch, file is not an XFile.");
		m_majorVersion = 10 * (m_pos[4] - '0') + (m_pos[5] - '0');
		m_minorVersion = 10 * (m_pos[6] - '0') + (m_pos[7] - '0');
		bool compressed = false;
		if (std::memcmp(m_pos + 8, "txt ", 4) == 0)
			m_isBinary = false;
		else if (std::memcmp(m_pos + 8, "bin ", 4) == 0)
			m_isBinary = true;
		else if (std::memcmp(m_pos + 8, "tzip", 4) == 0)
			compressed = true;
		else if (std::memcmp(m_pos + 8, "bzip", 4) == 0)
			m_isBinary = compressed = true;
		else
			ThrowException("Unsupported xfile format ");
		const int bits = 1000 * (m_pos[12] - '0') + 100 * (m_pos[13] - '0') + 10 * (m_pos[14] - '0') + (m_pos[15] - '0');
		if (bits != 32 && bits != 64)
			ThrowException("Unknown float size specified in xfile header.");
		m_floatSize = static_cast<uint32_t>(bits / 8);
		m_pos += 16;

		if (compressed)
			InflateMSZip(maxInflatedBytes);
		else if (!m_isBinary)
		{
			while (m_pos < m_end && *m_pos != '\r' && *m_pos != '\n')
				++m_pos;
			if (m_pos < m_end)
			{
				++m_pos;
				m_lineNumber = 1;
			}
		}
	}

	void XFileParser::SkipBytes(uint64_t n)
	{
		// The length is compared before it is added, so a huge n from the file stops at m_end and
		// no pointer past it is formed.
		m_pos = n >= BytesLeft() ? m_end : m_pos + n;
	}

	bool XFileParser::IsTextSpace(unsigned char c) const
	{
		return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
	}

	bool XFileParser::IsEndOfFile() const
	{
		return m_isBinary ? BytesLeft() < 2 : m_pos >= m_end;
	}

	void XFileParser::CheckCountFits(uint64_t count, uint64_t numbersPerItem, const char* what) const
	{
		// a binary number takes at least 4 bytes, a text one a digit and a separator
		const uint64_t perNumber = m_isBinary ? 4 : 2;
		// With 120 bytes left in a binary file and 3 numbers per item, 120 / 12 allows 10 items
		// and refuses 11. Dividing the bytes instead of multiplying the count keeps a huge count
		// from overflowing the test.
		if (count > BytesLeft() / (numbersPerItem * perNumber))
			ThrowException(std::string(what) + " count exceeds the remaining data");
	}

	// An empty string reports the end of the data, a truncated token or an unknown code, so a
	// caller that loops on tokens must stop on it. Binary numbers and GUIDs are stepped over and
	// come back only as placeholders such as "<integer>"; number values have to be fetched with
	// ReadInt or ReadFloat instead.
	std::string XFileParser::GetNextToken()
	{
		if (m_isBinary)
		{
			if (BytesLeft() < 2)
				return std::string();
			const uint16_t code = ReadBinWord();
			switch (code)
			{
			case 1:
			case 2:
			{
				if (BytesLeft() < 4)
					return std::string();
				const uint32_t len = ReadBinDWord();
				if (BytesLeft() < len)
					return std::string();
				std::string token(reinterpret_cast<const char*>(m_pos), len);
				m_pos += len;
				// A string, unlike a name, has 2 more bytes behind its text; left unread, they
				// would be taken for the next token's code.
				if (code == 2)
					SkipBytes(2);
				return token;
			}
			case 3: SkipBytes(4); return "<integer>";
			case 5: SkipBytes(16); return "<guid>";
			case 6:
			case 7:
			{
				if (BytesLeft() < 4)
					return std::string();
				// Held in 64 bits so that the byte length cannot wrap: 0xFFFFFFFF items of 8 bytes
				// still fit.
				const uint64_t count = ReadBinDWord();
				SkipBytes(count * (code == 6 ? 4 : m_floatSize));
				return code == 6 ? "<int_list>" : "<flt_list>";
			}
			case 10: return "{";
			case 11: return "}";
			case 12: return "(";
			case 13: return ")";
			case 14: return "[";
			case 15: return "]";
			case 16: return "<";
			case 17: return ">";
			case 18: return ".";
			case 19: return ",";
			case 20: return ";";
			case 31: return "template";
			case 40: return "WORD";
			case 41: return "DWORD";
			case 42: return "FLOAT";
			case 43: return "DOUBLE";
			case 44: return "CHAR";
			case 45: return "UCHAR";
			case 46: return "SWORD";
			case 47: return "SDWORD";
			case 48: return "void";
			case 49: return "string";
			case 50: return "unicode";
			case 51: return "cstring";
			case 52: return "array";
			default: return std::string();
			}
		}

		FindNextNoneWhiteSpace();
		const unsigned char* start = m_pos;
		while (m_pos < m_end && !IsTextSpace(*m_pos))
		{
			// A delimiter ends the token before it and is a token itself only in first place:
			// "Mesh{3;" gives "Mesh", "{", "3" and ";".
			if (IsXDelimiter(*m_pos))
			{
				if (m_pos == start)
					++m_pos;
				break;
			}
			++m_pos;
		}
		return std::string(reinterpret_cast<const char*>(start), static_cast<size_t>(m_pos - start));
	}

	void XFileParser::FindNextNoneWhiteSpace()
	{
		if (m_isBinary)
			return;
		for (;;)
		{
			while (m_pos < m_end && IsTextSpace(*m_pos))
			{
				if (*m_pos == '\n')
					++m_lineNumber;
				++m_pos;
			}
			if (m_pos >= m_end)
				return;
			if (*m_pos == '#' || (*m_pos == '/' && BytesLeft() > 1 && m_pos[1] == '/'))
				ReadUntilEndOfLine();
			else
				return;
		}
	}

	void XFileParser::ReadUntilEndOfLine()
	{
		if (m_isBinary)
			return;
		while (m_pos < m_end)
		{
			if (*m_pos == '\r' || *m_pos == '\n')
			{
				++m_pos;
				++m_lineNumber;
				return;
			}
			++m_pos;
		}
	}

	// In text the closing quote must be followed directly by a semicolon, and both are consumed.
	// GetNextToken cannot stand in for this there, since it would split the quoted text at its
	// first space.
	void XFileParser::GetNextTokenAsString(std::string& out)
	{
		if (m_isBinary)
		{
			out = GetNextToken();
			return;
		}
		FindNextNoneWhiteSpace();
		if (m_pos >= m_end)
			ThrowException("Unexpected end of file while parsing string");
		if (*m_pos != '"')
			ThrowException("Expected quotation mark.");
		++m_pos;
		const unsigned char* start = m_pos;
		while (m_pos < m_end && *m_pos != '"')
			++m_pos;
		out.append(reinterpret_cast<const char*>(start), static_cast<size_t>(m_pos - start));
		if (BytesLeft() < 2)
			ThrowException("Unexpected end of file while parsing string");
		if (m_pos[1] != ';')
			ThrowException("Expected quotation mark and semicolon at the end of a string.");
		m_pos += 2;
	}

	uint16_t XFileParser::ReadBinWord()
	{
		if (BytesLeft() < 2)
		{
			m_pos = m_end;
			return 0;
		}
		const uint16_t v = XLoadU16(m_pos);
		m_pos += 2;
		return v;
	}

	uint32_t XFileParser::ReadBinDWord()
	{
		if (BytesLeft() < 4)
		{
			m_pos = m_end;
			return 0;
		}
		const uint32_t v = XLoadU32(m_pos);
		m_pos += 4;
		return v;
	}

	// Leaves the cursor on a value and counts it as used, so the caller must read exactly one
	// value next. For a list of 3 the first call reads code and count and leaves 2 pending; the
	// next two calls touch no bytes.
	void XFileParser::NextBinaryNumber(uint16_t listCode)
	{
		// a list of the asked kind opens a run of numbers; any other code stands for one
		if (m_pendingNumberCount == 0 && BytesLeft() >= 2)
		{
			const uint16_t code = ReadBinWord();
			if (code == listCode && BytesLeft() >= 4)
				m_pendingNumberCount = ReadBinDWord();
			else
				m_pendingNumberCount = 1;
		}
		--m_pendingNumberCount;
	}

	uint32_t XFileParser::ReadInt()
	{
		if (!m_isBinary)
			return ReadTextInt();
		NextBinaryNumber(6);
		return ReadBinDWord();
	}

	void XFileParser::ReadIntArray(uint8_t* pOut, size_t count)
	{
		while (count > 0)
		{
			// The longest stretch that can be copied in one go, limited by the request, the open
			// list and the data. It is 0 in text or when no list is open, and then one ReadInt
			// call takes a single value and opens the next list.
			const size_t run = m_isBinary ? std::min<size_t>({count, m_pendingNumberCount, BytesLeft() / 4}) : 0;
			if (run == 0)
			{
				const uint32_t v = ReadInt();
				std::memcpy(pOut, &v, 4);
				pOut += 4;
				--count;
				continue;
			}
			std::memcpy(pOut, m_pos, 4 * run);
			m_pos += 4 * run;
			m_pendingNumberCount -= static_cast<uint32_t>(run);
			pOut += 4 * run;
			count -= run;
		}
	}

	float XFileParser::ReadFloat()
	{
		if (!m_isBinary)
			return ReadTextFloat();
		NextBinaryNumber(7);
		if (BytesLeft() < m_floatSize)
		{
			m_pos = m_end;
			return 0.f;
		}
		if (m_floatSize == 8)
		{
			double d;
			std::memcpy(&d, m_pos, 8);
			m_pos += 8;
			return static_cast<float>(d);
		}
		float f;
		std::memcpy(&f, m_pos, 4);
		m_pos += 4;
		return f;
	}

	uint32_t XFileParser::ReadTextInt()
	{
		FindNextNoneWhiteSpace();
		bool negative = false;
		if (m_pos < m_end && *m_pos == '-')
		{
			negative = true;
			++m_pos;
		}
		if (m_pos >= m_end || !IsXDigit(*m_pos))
			ThrowException("Number expected.");
		uint32_t value = 0;
		while (m_pos < m_end && IsXDigit(*m_pos))
			value = value * 10u + static_cast<uint32_t>(*m_pos++ - '0');
		CheckForSeparator();
		// The sign is applied modulo 2^32, so "-1;" returns 0xFFFFFFFF, which reads as -1 again
		// once cast to a signed 32-bit type.
		return negative ? 0u - value : value;
	}

	float XFileParser::ReadTextFloat()
	{
		FindNextNoneWhiteSpace();
		// These have to be matched before any digit is taken: "1.#QNAN0" would otherwise be read
		// as 1 and then be refused for the "#" after the dot. They count as 0.
		static const char* const kNotANumber[] = {"-1.#IND00", "1.#IND00", "1.#QNAN0"};
		for (const char* spelling : kNotANumber)
		{
			const size_t len = std::strlen(spelling);
			if (BytesLeft() >= len && std::memcmp(m_pos, spelling, len) == 0)
			{
				m_pos += len;
				CheckForSeparator();
				return 0.f;
			}
		}

		bool negative = false;
		if (m_pos < m_end && (*m_pos == '+' || *m_pos == '-'))
			negative = *m_pos++ == '-';
		if (m_pos >= m_end || !IsXDigit(*m_pos))
			ThrowXNumberInvalid(m_pos, m_end);
		const unsigned char* numberStart = m_pos;
		uint64_t integer = 0;
		while (m_pos < m_end && IsXDigit(*m_pos))
		{
			const uint64_t digit = static_cast<uint64_t>(*m_pos - '0');
			// Tests integer * 10 + digit against the 64-bit limit without computing it: after
			// 1844674407370955161 a 5 is still accepted and a 6 is refused.
			if (integer > (UINT64_MAX - digit) / 10)
				throw std::overflow_error("Converting the string \"" +
					std::string(reinterpret_cast<const char*>(numberStart), BytesLeft() + static_cast<size_t>(m_pos - numberStart)) +
					"\" into a value resulted in overflow.");
			integer = integer * 10 + digit;
			++m_pos;
		}
		float value = static_cast<float>(integer);

		bool fraction = false;
		if (m_pos < m_end && *m_pos == '.')
		{
			++m_pos;
			if (m_pos >= m_end || !IsXDigit(*m_pos))
				ThrowXNumberInvalid(m_pos, m_end);
			fraction = true;
		}
		else if (m_pos < m_end && *m_pos == ',' && BytesLeft() > 1 && IsXDigit(m_pos[1]))
		{
			// A comma counts as a decimal point only with a digit directly behind it: "0,5;" is
			// 0.5, while in "0, 5" it is left for CheckForSeparator.
			++m_pos;
			fraction = true;
		}
		if (fraction)
		{
			uint64_t digits = 0;
			int taken = 0;
			while (m_pos < m_end && IsXDigit(*m_pos))
			{
				// Fifteen digits stay exact in a double; later ones are consumed but dropped.
				// ".25" collects 25 with taken at 2, so 25 * 10^-2 is added.
				if (taken < 15)
				{
					digits = digits * 10 + static_cast<uint64_t>(*m_pos - '0');
					++taken;
				}
				++m_pos;
			}
			value += static_cast<float>(static_cast<double>(digits) * std::pow(10.0, -taken));
		}

		if (m_pos < m_end && (*m_pos == 'e' || *m_pos == 'E'))
		{
			++m_pos;
			bool negativeExponent = false;
			if (m_pos < m_end && (*m_pos == '+' || *m_pos == '-'))
				negativeExponent = *m_pos++ == '-';
			if (m_pos >= m_end || !IsXDigit(*m_pos))
				ThrowXNumberInvalid(m_pos, m_end);
			int exponent = 0;
			while (m_pos < m_end && IsXDigit(*m_pos))
			{
				// past a few hundred the result is 0 or infinity either way
				if (exponent < 1000)
					exponent = exponent * 10 + (*m_pos - '0');
				++m_pos;
			}
			value *= std::pow(10.f, static_cast<float>(negativeExponent ? -exponent : exponent));
		}
		if (negative)
			value = -value;
		CheckForSeparator();
		return value;
	}

	Vector2 XFileParser::ReadVector2()
	{
		// Each float takes its own separator and TestForSeparator the optional one closing the
		// vector: in "1.0;2.0;," the last comma. Separate statements keep the reads in file order.
		Vector2 v;
		v.x = ReadFloat();
		v.y = ReadFloat();
		TestForSeparator();
		return v;
	}

	Vector3 XFileParser::ReadVector3()
	{
		Vector3 v;
		v.x = ReadFloat();
		v.y = ReadFloat();
		v.z = ReadFloat();
		TestForSeparator();
		return v;
	}

	Vector3 XFileParser::ReadRGB()
	{
		return ReadVector3();
	}

	LinearColor XFileParser::ReadRGBA()
	{
		LinearColor c;
		c.r = ReadFloat();
		c.g = ReadFloat();
		c.b = ReadFloat();
		c.a = ReadFloat();
		TestForSeparator();
		return c;
	}

	// The characters are stored as numbers, one per item: in text "75;" yields the byte 75, an
	// ASCII "K", and "-1;" yields 0xFF. Only the low 8 bits count, and no terminating zero is
	// added, so pOut needs room for count bytes.
	void XFileParser::ReadCharArray(char* pOut, int count)
	{
		for (int i = 0; i < count; ++i)
		{
			if (m_isBinary)
			{
				pOut[i] = static_cast<char>(ReadInt() & 0xFF);
				continue;
			}
			const std::string token = GetNextToken();
			size_t k = 0;
			while (k < token.size() && IsTextSpace(static_cast<unsigned char>(token[k])))
				++k;
			bool negative = false;
			if (k < token.size() && (token[k] == '+' || token[k] == '-'))
				negative = token[k++] == '-';
			uint32_t value = 0;
			while (k < token.size() && IsXDigit(static_cast<unsigned char>(token[k])))
				value = value * 10u + static_cast<uint32_t>(token[k++] - '0');
			pOut[i] = static_cast<char>((negative ? 0u - value : value) & 0xFF);
			CheckForSeparator();
		}
	}

	void XFileParser::CheckForSeparator()
	{
		if (m_isBinary)
			return;
		const std::string token = GetNextToken();
		if (token != ";" && token != ",")
			ThrowException("Separator character (';' or ',') expected.");
	}

	void XFileParser::CheckForSemicolon()
	{
		if (m_isBinary)
			return;
		if (GetNextToken() != ";")
			ThrowException("Semicolon expected.");
	}

	// Not skipped for binary files as the separator checks are, because braces are real tokens in
	// both forms.
	void XFileParser::CheckForClosingBrace()
	{
		if (GetNextToken() != "}")
			ThrowException("Closing brace expected.");
	}

	void XFileParser::TestForSeparator()
	{
		if (m_isBinary)
			return;
		FindNextNoneWhiteSpace();
		if (m_pos < m_end && (*m_pos == ';' || *m_pos == ','))
			++m_pos;
	}
}
