// Text and binary readers of the file object: they work on the file's buffer and move
// its position and end-of-file mark exactly as read and seek do.
#include "io/KelmFile.h"
#include "io/FileUtils.h"

#include <cstdio>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
		inline bool IsScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
	}

	uint32_t CKelmFile::ReadByte()
	{
		// The zero start value is what the caller gets when read stores nothing, so a byte read
		// past the end cannot be told from a real zero byte.
		uint8_t b = 0;
		read(&b, 1);
		return b;
	}

	// Copies the next non-empty, non-comment line into output and returns its length. Line ends
	// are swallowed in runs, so blank lines never reach the caller and 0 means the end of the file
	// or an unusable buffer. A line longer than nBufferSize - 1 comes out in pieces over several
	// calls.
	int CKelmFile::GetNextLine(char* output, int nBufferSize)
	{
		if (output == nullptr)
			return 0;
		if (nBufferSize < 2)
		{
			if (nBufferSize >= 1)
				output[0] = '\0';
			return 0;
		}
		int nRoom = nBufferSize - 1;
		for (;;)
		{
			if (m_bEOF || m_buffer == nullptr)
			{
				output[0] = '\0';
				return 0;
			}
			int n = 0;
			bool bFull = false;
			// True when the last call stopped in the middle of a line, so that a piece starting
			// with "--" is text and no comment. With nBufferSize 5 the line "abcd--ef" gives
			// "abcd" with the cut at 4, then "--ef". The mark is used once; UINT64_MAX matches no
			// position.
			const bool bContinues = m_curPos == m_lineCutAt;
			m_lineCutAt = UINT64_MAX;
			while (!m_bEOF)
			{
				char c = m_buffer[m_curPos];
				if (IsLineEnd(c))
				{
					// m_bEOF is tested before each access and renewed after each step, because
					// m_buffer[m_curPos] may be read only while m_curPos is below m_size.
					while (!m_bEOF && IsLineEnd(m_buffer[m_curPos]))
					{
						++m_curPos;
						m_bEOF = m_curPos >= m_size;
					}
					break;
				}
				if (bFull)
					break;
				output[n++] = c;
				++m_curPos;
				m_bEOF = m_curPos >= m_size;
				if (n >= nRoom)
					bFull = true;
				if (bFull)
					break;
			}
			output[n] = '\0';
			// the line goes on past the room of the buffer
			const bool bCut = bFull && !m_bEOF && !IsLineEnd(m_buffer[m_curPos]);
			// Nothing was copied: either the line is blank, or the last call filled its buffer
			// exactly up to the line end and left that end unread. The line end is consumed by
			// now, so the loop goes on to the next line.
			if (n == 0)
				continue;
			if (!bContinues && n >= 2 && output[0] == '-' && output[1] == '-')
			{
				// a comment line is skipped whole, also the part past the room
				while (bCut && !m_bEOF && !IsLineEnd(m_buffer[m_curPos]))
				{
					++m_curPos;
					m_bEOF = m_curPos >= m_size;
				}
				continue;
			}
			if (bCut)
				m_lineCutAt = m_curPos;
			return n;
		}
	}

	int CKelmFile::SkipString(const char* sStr)
	{
		if (m_bEOF || sStr == nullptr || m_buffer == nullptr)
			return 0;
		size_t nLen = strlen(sStr);
		// The length test comes before memcmp, which would otherwise read past the buffer. A
		// mismatch leaves the position where it was.
		if (nLen == 0 || m_curPos + nLen > m_size || memcmp(m_buffer + m_curPos, sStr, nLen) != 0)
			return 0;
		m_curPos += nLen;
		m_bEOF = m_curPos >= m_size;
		return static_cast<int>(nLen);
	}

	int CKelmFile::SkipEqualMark()
	{
		int nCount = 0;
		while (!m_bEOF && m_buffer != nullptr && (m_buffer[m_curPos] == ' ' || m_buffer[m_curPos] == '='))
		{
			++m_curPos;
			m_bEOF = m_curPos >= m_size;
			++nCount;
		}
		return nCount;
	}

	// Moves past one line-end character only, which the returned count leaves out. After "\r\n"
	// the '\n' is still ahead; SkipComment takes it as a blank.
	int CKelmFile::SkipCurrentLine()
	{
		int nCount = 0;
		while (!m_bEOF && m_buffer != nullptr)
		{
			char c = m_buffer[m_curPos];
			++m_curPos;
			m_bEOF = m_curPos >= m_size;
			if (IsLineEnd(c))
				break;
			++nCount;
		}
		return nCount;
	}

	// Skips spaces, line ends and "--" comments in any mix, and stops at the first other
	// character. A tab stops it too, as does a single '-', so a negative number is not taken for a
	// comment.
	int CKelmFile::SkipComment()
	{
		int nCount = 0;
		while (!m_bEOF && m_buffer != nullptr)
		{
			char c = m_buffer[m_curPos];
			if (c == ' ' || IsLineEnd(c))
			{
				++m_curPos;
				m_bEOF = m_curPos >= m_size;
				++nCount;
			}
			else if (c == '-' && m_curPos + 1 < m_size && m_buffer[m_curPos + 1] == '-')
			{
				m_curPos += 2;
				m_bEOF = m_curPos >= m_size;
				nCount += 2 + SkipCurrentLine();
			}
			else
			{
				break;
			}
		}
		return nCount;
	}

	namespace
	{
		/** the common start of every attribute reader: the name, then a run of ' ' and '=' */
		struct AttributeStart
		{
			static bool MatchName(const char* buffer, uint64_t size, uint64_t pos, const char* name, size_t& nLen)
			{
				if (name == nullptr || buffer == nullptr)
					return false;
				nLen = strlen(name);
				return nLen > 0 && pos + nLen <= size && memcmp(buffer + pos, name, nLen) == 0;
			}
		};
	}

	// Reads "name = value" up to the line end when the next attribute has this name. On failure
	// the position returns to the start of the name, past any comments, so that callers can try
	// one name after another; output is then unchanged.
	bool CKelmFile::GetNextAttribute(const char* sName, std::string& output)
	{
		SkipComment();
		if (m_bEOF)
			return false;
		uint64_t nStart = m_curPos;
		auto restore = [this, nStart]() {
			m_curPos = nStart;
			m_bEOF = m_curPos >= m_size;
			return false;
		};
		size_t nLen = 0;
		if (!AttributeStart::MatchName(m_buffer, m_size, m_curPos, sName, nLen))
			return restore();
		m_curPos += nLen;
		m_bEOF = m_curPos >= m_size;
		if (m_bEOF)
			return restore();
		// The name must end here, or "size" would also match "sizeMax = 3".
		if (m_buffer[m_curPos] != ' ' && m_buffer[m_curPos] != '=')
			return restore();
		SkipEqualMark();
		if (m_bEOF)
			return restore();
		uint64_t nValueStart = m_curPos;
		// The line end stays unread; the SkipComment of the next reader passes it. A value may be
		// empty, since SkipEqualMark does not cross a line end.
		while (!m_bEOF && !IsLineEnd(m_buffer[m_curPos]))
		{
			++m_curPos;
			m_bEOF = m_curPos >= m_size;
		}
		output.assign(m_buffer + nValueStart, static_cast<size_t>(m_curPos - nValueStart));
		CFileUtils::TrimString(output);
		return true;
	}

	namespace
	{
		/** copies the number text at pos (after white space) for a bounded scan */
		void CopyNumberText(const char* buffer, uint64_t size, uint64_t pos, char* out, size_t nOutSize)
		{
			while (pos < size && IsScanSpace(buffer[pos]))
				++pos;
			size_t n = 0;
			// The text is copied because sscanf needs a terminating zero and would otherwise run
			// on through the file buffer. At most nOutSize - 1 characters are taken.
			while (pos < size && n + 1 < nOutSize && buffer[pos] != '\0')
				out[n++] = buffer[pos++];
			out[n] = '\0';
		}
	}

	bool CKelmFile::ReadAttributeNumberText(const char* sName, char* text, size_t nTextSize)
	{
		SkipComment();
		if (m_bEOF)
			return false;
		uint64_t nStart = m_curPos;
		size_t nLen = 0;
		// All conditions are tested before the position moves past the name: it matches, a byte
		// follows it, and that byte is ' ' or '='.
		if (!AttributeStart::MatchName(m_buffer, m_size, m_curPos, sName, nLen) || m_curPos + nLen >= m_size
			|| (m_buffer[m_curPos + nLen] != ' ' && m_buffer[m_curPos + nLen] != '='))
		{
			m_curPos = nStart;
			m_bEOF = m_curPos >= m_size;
			return false;
		}
		m_curPos += nLen;
		SkipEqualMark();
		if (m_bEOF)
		{
			m_curPos = nStart;
			m_bEOF = m_curPos >= m_size;
			return false;
		}
		CopyNumberText(m_buffer, m_size, m_curPos, text, nTextSize);
		// The line is consumed here, before the caller parses the text. A value that is no number
		// therefore gives false with the position already past its line.
		SkipCurrentLine();
		return true;
	}

	bool CKelmFile::GetNextAttribute(const char* sName, float& output)
	{
		char text[128];
		float value = 0.f;
		if (!ReadAttributeNumberText(sName, text, sizeof(text)) || sscanf(text, "%f", &value) != 1)
			return false;
		output = value;
		return true;
	}

	bool CKelmFile::GetNextAttribute(const char* sName, int& output)
	{
		char text[128];
		int value = 0;
		if (!ReadAttributeNumberText(sName, text, sizeof(text)) || sscanf(text, "%d", &value) != 1)
			return false;
		output = value;
		return true;
	}

	bool CKelmFile::GetNextAttribute(const char* sName, double& output)
	{
		float value = 0.f;
		if (!GetNextAttribute(sName, value))
			return false;
		output = value;
		return true;
	}

	bool CKelmFile::GetNextAttribute(const char* sName, bool& output)
	{
		std::string value;
		if (!GetNextAttribute(sName, value))
			return false;
		// Everything but the exact texts "0" and "false" counts as true, an empty value and
		// "False" included.
		output = !(value == "0" || value == "false");
		return true;
	}

	bool CKelmFile::GetNextAttribute(const char* sName)
	{
		SkipComment();
		if (m_bEOF)
			return false;
		uint64_t nStart = m_curPos;
		size_t nLen = 0;
		if (!AttributeStart::MatchName(m_buffer, m_size, m_curPos, sName, nLen) || m_curPos + nLen >= m_size)
		{
			m_curPos = nStart;
			m_bEOF = m_curPos >= m_size;
			return false;
		}
		m_curPos += nLen;
		SkipCurrentLine();
		return true;
	}

	// Drops the unread bits of the current byte, so that the next readUBits starts on a whole
	// byte.
	void CKelmFile::synchBits()
	{
		m_curBits = 0;
		m_nBitPos = 0;
	}

	// Takes bits from the highest of each byte down and keeps the rest for the next call. With
	// bytes B4 C0, reading 3 bits gives 101 = 5 and leaves 10100; reading 7 more joins these with
	// the top two bits of C0: 20 * 4 + 3 = 83.
	uint32_t CKelmFile::readUBits(int numBits)
	{
		if (numBits <= 0)
			return 0;
		if (numBits > 32)
			numBits = 32;
		uint64_t result = 0;
		int nLeft = numBits;
		while (nLeft > 0)
		{
			if (m_nBitPos == 0)
			{
				m_curBits = ReadByte();
				m_nBitPos = 8;
			}
			if (static_cast<int>(m_nBitPos) >= nLeft)
			{
				uint32_t shift = m_nBitPos - static_cast<uint32_t>(nLeft);
				result = (result << nLeft) | ((m_curBits >> shift) & ((1u << nLeft) - 1u));
				m_nBitPos = shift;
				m_curBits &= (1u << m_nBitPos) - 1u;
				nLeft = 0;
			}
			else
			{
				result = (result << m_nBitPos) | (m_curBits & ((1u << m_nBitPos) - 1u));
				nLeft -= static_cast<int>(m_nBitPos);
				m_nBitPos = 0;
				m_curBits = 0;
			}
		}
		return static_cast<uint32_t>(result);
	}

	int32_t CKelmFile::readSBits(int numBits)
	{
		uint32_t value = readUBits(numBits);
		// Extends the sign bit: four bits 1101 are 13, and setting all higher bits makes -3. A
		// width of 32 is left out because the value is already complete and a shift by 32 is
		// undefined.
		if (numBits > 0 && numBits < 32 && ((value >> (numBits - 1)) & 1u))
			value |= ~0u << numBits;
		return static_cast<int32_t>(value);
	}

	uint32_t CKelmFile::ReadDWORD_LE()
	{
		if (m_bEOF)
			return 0;
		uint8_t b[4] = { 0, 0, 0, 0 };
		read(b, 4);
		// Builds the value from single bytes, so the result does not depend on the machine's byte
		// order: 78 56 34 12 gives 0x12345678.
		return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
	}

	uint16_t CKelmFile::ReadWORD_LE()
	{
		if (m_bEOF)
			return 0;
		uint8_t b[2] = { 0, 0 };
		read(b, 2);
		return static_cast<uint16_t>(b[0] | (b[1] << 8));
	}

	// Seven bits per byte, lowest group first, with the high bit set while more follow: AC 02 is
	// 44 + (2 << 7) = 300. A value cut short by the end of the file, or still going on after five
	// bytes, gives 0, the same as a stored zero.
	uint32_t CKelmFile::ReadEncodedUInt()
	{
		uint8_t b = 0;
		if (m_bEOF || read(&b, 1) != 1)
			return 0;
		if (b < 128)
			return b;
		uint32_t value = b & 0x7Fu;
		for (int i = 1; i < 5; ++i)
		{
			if (m_bEOF || read(&b, 1) != 1)
				return 0;
			value |= static_cast<uint32_t>(b & 0x7Fu) << (7 * i);
			if (b < 128)
				return value;
		}
		return 0;
	}

	int CKelmFile::WriteEncodedUInt(uint32_t value)
	{
		// Five bytes hold any 32-bit value: four groups of seven bits cover 28, the fifth the last
		// 4. 300 becomes 44 + 128 = AC, then 02.
		uint8_t bytes[5];
		int n = 0;
		while (value >= 128)
		{
			bytes[n++] = static_cast<uint8_t>((value & 0x7Fu) + 128u);
			value >>= 7;
		}
		bytes[n++] = static_cast<uint8_t>(value);
		return write(bytes, n);
	}
}
