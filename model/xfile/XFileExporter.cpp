/*
 * Writes the binary form of an X file: a text header, then little-endian tokens with their
 * payloads. Numbers are not written at once but queued, so that a run of integers or floats
 * becomes one list token. Queueing one kind first flushes the other, which keeps stream order and
 * leaves at most one queue filled. Tokens flush both, so a sequence of calls must end with a token
 * or WriteIntAndFloatArray for its last numbers to reach the stream.
 */
#include "model/xfile/XFileExporter.h"

#include "math/Color.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cstring>
#include <ostream>
#include <unordered_map>

namespace KelmEngine
{
	// Writes the header at once and does not keep the stream. Later calls must pass the same one,
	// since the queues are shared whatever stream is given.
	XFileExporter::XFileExporter(std::ostream& out)
	{
		WriteHeader(out);
	}

	void XFileExporter::WriteHeader(std::ostream& out)
	{
		// Sixteen characters without a terminator: the magic, format version 3.3, the binary
		// marker and the float width of 32 bits.
		out.write("xof 0303bin 0032", 16);
	}

	void XFileExporter::WriteInt(std::ostream& out, uint32_t value)
	{
		WriteFloatArray(out);
		m_pendingIntegers.push_back(value);
	}

	// Takes a full 32-bit slot, so shorts and ints can share one integer list.
	void XFileExporter::WriteShort(std::ostream& out, uint16_t value)
	{
		WriteInt(out, value);
	}

	void XFileExporter::WriteCharArray(std::ostream& out, const char* chars, int count)
	{
		// Going through signed char makes the result the same on platforms where plain char is
		// unsigned: byte 0x80 becomes -128 and is queued as 0xFFFFFF80.
		for (int i = 0; i < count; ++i)
			WriteInt(out, static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(chars[i]))));
	}

	void XFileExporter::WriteFloat(std::ostream& out, float value)
	{
		WriteIntArray(out);
		m_pendingFloats.push_back(value);
	}

	void XFileExporter::WriteVector2(std::ostream& out, const Vector2& v)
	{
		WriteFloat(out, v.x);
		WriteFloat(out, v.y);
	}

	void XFileExporter::WriteVector3(std::ostream& out, const Vector3& v)
	{
		WriteFloat(out, v.x);
		WriteFloat(out, v.y);
		WriteFloat(out, v.z);
	}

	void XFileExporter::WriteRGB(std::ostream& out, const Vector3& v)
	{
		WriteVector3(out, v);
	}

	void XFileExporter::WriteRGBA(std::ostream& out, const LinearColor& c)
	{
		WriteFloat(out, c.r);
		WriteFloat(out, c.g);
		WriteFloat(out, c.b);
		WriteFloat(out, c.a);
	}

	void XFileExporter::WriteIntArray(std::ostream& out)
	{
		// An empty queue writes nothing, so extra flushes add no zero-length lists. Three integers
		// take 2 + 4 + 3 × 4 = 18 bytes.
		if (m_pendingIntegers.empty())
			return;
		WriteBinWord(out, static_cast<uint16_t>(XFileToken::TokenIntegerList));
		WriteBinDWord(out, static_cast<uint32_t>(m_pendingIntegers.size()));
		for (uint32_t v : m_pendingIntegers)
			WriteBinDWord(out, v);
		m_pendingIntegers.clear();
	}

	void XFileExporter::WriteFloatArray(std::ostream& out)
	{
		if (m_pendingFloats.empty())
			return;
		WriteBinWord(out, static_cast<uint16_t>(XFileToken::TokenFloatList));
		WriteBinDWord(out, static_cast<uint32_t>(m_pendingFloats.size()));
		for (float f : m_pendingFloats)
		{
			uint32_t bits;
			std::memcpy(&bits, &f, 4);
			WriteBinDWord(out, bits);
		}
		m_pendingFloats.clear();
	}

	void XFileExporter::WriteIntAndFloatArray(std::ostream& out)
	{
		// The order of the two calls does not matter, as at most one queue holds values.
		WriteIntArray(out);
		WriteFloatArray(out);
	}

	void XFileExporter::WriteToken(std::ostream& out, XFileToken token)
	{
		WriteIntAndFloatArray(out);
		WriteBinWord(out, static_cast<uint16_t>(token));
	}

	// Unknown text returns false with nothing written and the queued numbers left waiting.
	bool XFileExporter::WriteToken(std::ostream& out, const std::string& text)
	{
		static const std::unordered_map<std::string, XFileToken> kTextTokens = {
			{"{", XFileToken::TokenOpenBrace}, {"}", XFileToken::TokenCloseBrace},
			{"(", XFileToken::TokenOpenParen}, {")", XFileToken::TokenCloseParen},
			{"[", XFileToken::TokenOpenBracket}, {"]", XFileToken::TokenCloseBracket},
			{"<", XFileToken::TokenOpenAngle}, {">", XFileToken::TokenCloseAngle},
			{".", XFileToken::TokenDot}, {",", XFileToken::TokenComma},
			{";", XFileToken::TokenSemicolon}, {"WORD", XFileToken::TokenWord},
			{"DWORD", XFileToken::TokenDword}, {"FLOAT", XFileToken::TokenFloat},
			{"DOUBLE", XFileToken::TokenDouble}, {"CHAR", XFileToken::TokenChar},
			{"UCHAR", XFileToken::TokenUchar}, {"SWORD", XFileToken::TokenSword},
			{"SDWORD", XFileToken::TokenSdword}, {"STRING", XFileToken::TokenStringKeyword},
		};
		const auto it = kTextTokens.find(text);
		if (it == kTextTokens.end())
			return false;
		WriteToken(out, it->second);
		return true;
	}

	void XFileExporter::WriteName(std::ostream& out, const std::string& name)
	{
		// An unnamed object simply has no name token. Otherwise the length counts bytes and no
		// terminator follows: "XBones" takes 2 + 4 + 6 = 12 bytes.
		if (name.empty())
			return;
		WriteToken(out, XFileToken::TokenName);
		WriteBinDWord(out, static_cast<uint32_t>(name.size()));
		out.write(name.data(), static_cast<std::streamsize>(name.size()));
	}

	// Unlike a name, an empty string is still written, with length 0. The closing semicolon can
	// bypass WriteToken because the first token has already emptied the queues.
	void XFileExporter::WriteString(std::ostream& out, const std::string& text)
	{
		WriteToken(out, XFileToken::TokenString);
		WriteBinDWord(out, static_cast<uint32_t>(text.size()));
		out.write(text.data(), static_cast<std::streamsize>(text.size()));
		WriteBinWord(out, static_cast<uint16_t>(XFileToken::TokenSemicolon));
	}

	void XFileExporter::WriteBinWord(std::ostream& out, uint16_t value)
	{
		// Shifting the bytes out gives little-endian order on any host: 0x1234 is written as 34
		// 12.
		const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
		out.write(bytes, 2);
	}

	void XFileExporter::WriteBinDWord(std::ostream& out, uint32_t value)
	{
		const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
			static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
		out.write(bytes, 4);
	}
}
