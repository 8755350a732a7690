/*
 * Feeds effect text from a string, file or stream through one path: the HLSL block is fenced with
 * tag lines, then the scanner and parser run over the result. The parser gets the driver itself,
 * which carries the tree, the current scanner and the error output.
 */
#include "renderer/effects/DxEffectsDriver.h"

#include "DxEffectsScanner.h"
#include "renderer/effects/DxEffectsTree.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace DxEffectsParser
{
	bool Driver::parse_stream(std::istream& in, const std::string& sname)
	{
		std::istringstream tagged(InsertCodeBlockTag(in));
		streamname = sname;
		Scanner scanner(&tagged);
		scanner.set_debug(trace_scanning);
		lexer = &scanner;
		Parser parser(*this);
		parser.set_debug_level(trace_parsing);
		const bool ok = parser.parse() == 0;
		// The scanner is local to this call, so the pointer must not outlast it.
		lexer = nullptr;
		return ok;
	}

	bool Driver::parse_file(const std::string& filename)
	{
		std::ifstream in(filename.c_str());
		if (!in.good())
			return false;
		return parse_stream(in, filename);
	}

	bool Driver::parse_string(const std::string& input, const std::string& sname)
	{
		std::istringstream iss(input);
		return parse_stream(iss, sname);
	}

	std::string Driver::InsertCodeBlockTag(std::istream& in)
	{
		static const std::string kBegin = "//HLSL_CODE_BEGIN";
		static const std::string kEnd = "//HLSL_CODE_END";
		std::string before, after, line;
		bool beginFound = false, endFound = false, techniqueFound = false;
		while (std::getline(in, line))
		{
			if (!beginFound && line == kBegin)
				beginFound = true;
			if (!endFound && line == kEnd)
				endFound = true;
			if (!techniqueFound)
			{
				// Only blanks may precede the word, so a comment such as "// technique" does not
				// end the code part.
				const size_t at = line.find("technique");
				if (at != std::string::npos && line.find_first_not_of(" \t") >= at)
					techniqueFound = true;
			}
			std::string& out = techniqueFound ? after : before;
			out += line;
			out += '\n';
		}
		std::string result;
		// The two tags take 17 and 15 characters, plus a newline each: 34.
		result.reserve(before.size() + after.size() + 34);
		if (!beginFound)
			result += kBegin + "\n";
		result += before;
		// Without a technique line the whole text is in before, and the end tag follows it.
		if (!endFound)
			result += kEnd + "\n";
		result += after;
		return result;
	}

	void Driver::error(const location& l, const std::string& m)
	{
		if (l.begin.filename)
			std::cerr << *l.begin.filename;
		std::cerr << ':' << l.begin.line << '.' << l.begin.column;
		const int endColumn = l.end.column > 1 ? l.end.column - 1 : 1;
		if (l.end.line != l.begin.line)
			std::cerr << '-' << l.end.line << '.' << endColumn;
		else if (l.begin.column < endColumn)
			std::cerr << '-' << endColumn;
		std::cerr << ": " << m << std::endl;
	}

	void Driver::error(const std::string& m) { std::cerr << m << std::endl; }
}
