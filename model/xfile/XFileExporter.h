#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace KelmEngine
{
	class Vector2;
	class Vector3;
	class LinearColor;

	/** The 16-bit codes of the binary X token stream. */
	enum class XFileToken : uint16_t
	{
		TokenName = 1,
		TokenString = 2,
		TokenInteger = 3,
		TokenGuid = 5,
		TokenIntegerList = 6,
		TokenFloatList = 7,
		TokenOpenBrace = 10,
		TokenCloseBrace = 11,
		TokenOpenParen = 12,
		TokenCloseParen = 13,
		TokenOpenBracket = 14,
		TokenCloseBracket = 15,
		TokenOpenAngle = 16,
		TokenCloseAngle = 17,
		TokenDot = 18,
		TokenComma = 19,
		TokenSemicolon = 20,
		TokenTemplate = 31,
		TokenWord = 40,
		TokenDword = 41,
		TokenFloat = 42,
		TokenDouble = 43,
		TokenChar = 44,
		TokenUchar = 45,
		TokenSword = 46,
		TokenSdword = 47,
		TokenVoid = 48,
		TokenStringKeyword = 49,
		TokenUnicode = 50,
		TokenCstring = 51,
		TokenArray = 52,
	};

	/** Writes a binary X file ("xof 0303bin 0032") as tokens. Runs of numbers
	* of one kind are gathered and written as one list token; at most one of
	* the two pending lists is non-empty. Stream errors stay in the stream. */
	class XFileExporter
	{
	public:
		explicit XFileExporter(std::ostream& out);
		~XFileExporter() = default;

		void WriteHeader(std::ostream& out);

		void WriteInt(std::ostream& out, uint32_t value);
		void WriteShort(std::ostream& out, uint16_t value);
		void WriteCharArray(std::ostream& out, const char* chars, int count);
		void WriteFloat(std::ostream& out, float value);
		void WriteVector2(std::ostream& out, const Vector2& v);
		void WriteVector3(std::ostream& out, const Vector3& v);
		void WriteRGB(std::ostream& out, const Vector3& v);
		void WriteRGBA(std::ostream& out, const LinearColor& c);

		void WriteIntArray(std::ostream& out);
		void WriteFloatArray(std::ostream& out);
		void WriteIntAndFloatArray(std::ostream& out);

		void WriteToken(std::ostream& out, XFileToken token);
		/** Writes the code of a punctuation or primitive-type text; false (and
		* nothing written) for any other text. */
		bool WriteToken(std::ostream& out, const std::string& text);
		void WriteName(std::ostream& out, const std::string& name);
		void WriteString(std::ostream& out, const std::string& text);

		/** Raw little-endian words, written at once; only while no list is pending. */
		void WriteBinWord(std::ostream& out, uint16_t value);
		void WriteBinDWord(std::ostream& out, uint32_t value);

	private:
		std::vector<uint32_t> m_pendingIntegers;
		std::vector<float> m_pendingFloats;
	};
}
