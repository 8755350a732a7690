/*
 * Writes bytes as Lua string literals, reads such literals back, and tells whether a text can
 * stand as a bare Lua name. The writer uses double quotes; the reader also takes single quotes and
 * more of the short escapes. Bytes from 0x80 up pass unchanged both ways, so UTF-8 text is kept.
 */
#include "core/LuaStringLiteral.h"

#include <cstdio>

namespace KelmEngine
{
	void AppendLuaStringLiteral(std::string& out, std::string_view text)
	{
		out.reserve(out.size() + text.size() + 2);
		out.push_back('"');
		// Unsigned, so that bytes from 0x80 up are not negative and taken for control characters
		// below.
		for (unsigned char c : text)
		{
			switch (c)
			{
			case '\\': out.append("\\\\"); break;
			case '"': out.append("\\\""); break;
			case '\n': out.append("\\n"); break;
			case '\r': out.append("\\r"); break;
			default:
				if (c < 0x20 || c == 0x7f)
				{
					// Always three digits, so a following digit cannot join the escape.
					char buf[8];
					snprintf(buf, sizeof(buf), "\\%03u", (unsigned)c);
					out.append(buf);
				}
				else
				{
					out.push_back((char)c);
				}
			}
		}
		out.push_back('"');
	}

	// So "speed_2" is a name, while "2speed", "end" and an empty text are not.
	bool IsLuaName(std::string_view text)
	{
		if (text.empty() || (text[0] >= '0' && text[0] <= '9'))
			return false;
		for (char c : text)
		{
			if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
				return false;
		}
		static const char* const s_reserved[] = {"and", "break", "do", "else", "elseif", "end", "false", "for",
			"function", "goto", "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true",
			"until", "while"};
		for (const char* word : s_reserved)
		{
			if (text == word)
				return false;
		}
		return true;
	}

	std::string ToLuaStringLiteral(std::string_view text)
	{
		std::string out;
		AppendLuaStringLiteral(out, text);
		return out;
	}

	// The outputs are written only on success. The consumed count includes both quotes: for "ab"
	// in quotes it is 4, whatever follows.
	bool ReadLuaStringLiteral(std::string_view input, std::string& text, size_t* pConsumed)
	{
		if (input.empty() || (input[0] != '"' && input[0] != '\''))
			return false;
		const char quote = input[0];
		std::string result;
		size_t i = 1;
		while (i < input.size())
		{
			char c = input[i];
			if (c == quote)
			{
				text = std::move(result);
				if (pConsumed)
					*pConsumed = i + 1;
				return true;
			}
			if (c == '\n' || c == '\r')
				return false; // an unescaped line break ends no literal
			if (c != '\\')
			{
				result.push_back(c);
				++i;
				continue;
			}
			if (++i >= input.size())
				return false;
			char e = input[i];
			switch (e)
			{
			case 'a': result.push_back('\a'); ++i; break;
			case 'b': result.push_back('\b'); ++i; break;
			case 'f': result.push_back('\f'); ++i; break;
			case 'n': result.push_back('\n'); ++i; break;
			case 'r': result.push_back('\r'); ++i; break;
			case 't': result.push_back('\t'); ++i; break;
			case 'v': result.push_back('\v'); ++i; break;
			// A backslash before a real line feed puts that line feed into the text.
			case '\\': case '"': case '\'': case '\n':
				result.push_back(e); ++i; break;
			default:
				if (e >= '0' && e <= '9')
				{
					int value = 0;
					int digits = 0;
					// Stops after three digits, so \0655 reads as 'A' (65) followed by the
					// character '5'.
					while (digits < 3 && i < input.size() && input[i] >= '0' && input[i] <= '9')
					{
						value = value * 10 + (input[i] - '0');
						++i;
						++digits;
					}
					// Three digits reach 999, but one byte holds at most 255.
					if (value > 255)
						return false;
					result.push_back((char)value);
				}
				else
				{
					return false;
				}
			}
		}
		return false;
	}
}
