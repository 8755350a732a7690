#pragma once
// Base of the generated Python lexer: turns line breaks and indentation into
// NEWLINE, INDENT and DEDENT tokens and counts open brackets, inside which
// line breaks carry no meaning.
#include "antlr4-runtime.h"

#include <deque>
#include <memory>
#include <vector>

namespace python2lua
{
class Python3LexerBase : public antlr4::Lexer
{
public:
    /// Deepest bracket nesting accepted; one more raises an error.
    static constexpr int kMaxOpenBrackets = 200;
    /// Longest run of consecutive "+", "-" and "~" accepted: each sign nests
    /// one more operator, and deciding where a run ends looks ahead over it.
    static constexpr int kMaxSignRun = 200;

    explicit Python3LexerBase(antlr4::CharStream* input);

    std::unique_ptr<antlr4::Token> nextToken() override;
    void reset() override;

protected:
    /// Lexer actions of the grammar.
    void openBrace();
    void closeBrace();
    void onNewLine();

private:
    std::unique_ptr<antlr4::Token> MakeToken(size_t type, std::string text);
    /// Closes the indentation levels still open at the end of input.
    void CloseAtEndOfInput();

    std::deque<std::unique_ptr<antlr4::Token>> m_pending;
    std::vector<size_t> m_indents;
    int m_opened = 0;
    int m_signRun = 0;
    bool m_lastWasNewLine = false;
    bool m_endHandled = false;
};
} // namespace python2lua
