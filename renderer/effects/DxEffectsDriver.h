#pragma once

#include <iosfwd>
#include <string>

class DxEffectsTree;

namespace DxEffectsParser
{
	class Scanner;
	class location;

	/** Parses effect text into a DxEffectsTree: fences the HLSL code with tag
	* lines where the text lacks them, then scans and parses it. Syntax errors
	* go to the standard error stream as "name:line.column: message". One parse
	* at a time per driver. */
	class Driver
	{
	public:
		explicit Driver(DxEffectsTree& tree) : m_tree(tree) {}

		/** True when the whole text parsed; sname names it in error messages. */
		bool parse_string(const std::string& input, const std::string& sname = "string stream");
		bool parse_stream(std::istream& in, const std::string& sname = "stream input");
		/** False without a message when the file cannot be opened. */
		bool parse_file(const std::string& filename);

		/** The text with "//HLSL_CODE_BEGIN" and "//HLSL_CODE_END" lines added
		* around the code in front of the first technique line, where missing. */
		static std::string InsertCodeBlockTag(std::istream& in);

		void error(const location& l, const std::string& m);
		void error(const std::string& m);

		DxEffectsTree& GetTree() { return m_tree; }

		bool trace_scanning = false;
		bool trace_parsing = false;
		std::string streamname;
		Scanner* lexer = nullptr;

	private:
		DxEffectsTree& m_tree;
	};
}
