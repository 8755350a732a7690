#pragma once

#include <string>
#include <string_view>

namespace KelmEngine
{
	/** Appends text as a double-quoted Lua string literal that reads back as
	* exactly the same bytes: backslash, double quote, line feed and carriage
	* return are escaped with a backslash, NUL and every other control byte as a
	* three-digit decimal escape. Bytes of 128 and above are copied unchanged.
	* Use it for every name or text that goes into generated script text. */
	void AppendLuaStringLiteral(std::string& out, std::string_view text);

	/** True when the text can stand bare as a table key in Lua text: a name of
	* letters, digits and '_' that does not begin with a digit and is not a
	* reserved word (end, nil, and, goto ...). Other keys are written ["..."]. */
	bool IsLuaName(std::string_view text);

	/** The literal of AppendLuaStringLiteral as a new string. */
	std::string ToLuaStringLiteral(std::string_view text);

	/** Reads a double-quoted or single-quoted Lua string literal at the start of
	* input (the escapes of Lua 5.1). On success stores the text and the number
	* of bytes consumed (through the closing quote) and returns true. */
	bool ReadLuaStringLiteral(std::string_view input, std::string& text, size_t* pConsumed = nullptr);
}
