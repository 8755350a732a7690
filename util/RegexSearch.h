#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace KelmEngine
{
	/** A regular expression of the ECMAScript grammar, searched over byte text by
	* simulating its automaton: time is linear in the text's length times the
	* expression's size and no call recurses per character of the text, so outside
	* text of any length is safe to search.
	*
	* Supported: literals and escapes, '.', classes ([a-z], [^...], \d \w \s and
	* their negations), groups ( ) and (?: ), alternation, the quantifiers * + ?
	* {n} {n,} {n,m} and their lazy forms, and the assertions ^ $ \b \B.
	* Back-references and look-ahead are refused when compiling. */
	class CRegexSearch
	{
	public:
		/** Compiles the expression; on failure returns false and describes why. */
		bool Compile(std::string_view pattern, std::string* pError = nullptr);

		/** True when some part of the text matches (a search, not a whole match). */
		bool Search(std::string_view text) const;

		/** True when the whole text matches. */
		bool Match(std::string_view text) const;

	private:
		enum class Op : uint8_t { Char, Any, Class, Split, Jump, Begin, End, WordBoundary, NotWordBoundary, Accept };
		struct Instruction
		{
			Op op;
			uint8_t ch = 0;
			int x = 0; // class index, or jump target
			int y = 0; // second target of Split
		};
		friend class CRegexCompiler;

		bool Run(std::string_view text, bool bAnchored) const;

		std::vector<Instruction> m_program;
		std::vector<std::vector<bool>> m_classes;
	};
}
