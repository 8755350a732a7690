#pragma once

#ifndef __FLEX_LEXER_H
#define yyFlexLexer DxEffectsParserFlexLexer
#include <FlexLexer.h>
#undef yyFlexLexer
#endif

#include "DxEffectsParser.hpp"

#include <string>

namespace DxEffectsParser
{
	/** The effect text scanner: longest-match rules in two start conditions
	* (INITIAL, and CODE for the fenced HLSL block, whose lines collect in the
	* scanner's code accumulator). */
	class Scanner : public DxEffectsParserFlexLexer
	{
	public:
		Scanner(std::istream* in = nullptr, std::ostream* out = nullptr) : DxEffectsParserFlexLexer(in, out) {}

		/** The next token number; fills its value and location. 0 at the end. */
		virtual int lex(Parser::semantic_type* yylval, Parser::location_type* yylloc);
		void set_debug(bool b) { yy_flex_debug = b; }

	private:
		std::string m_code;
	};
}
