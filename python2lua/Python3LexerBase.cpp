#include "python2lua/Python3LexerBase.h"

#include "Python3Lexer.h"
#include "python2lua/PythonToLua.h"

namespace python2lua
{
namespace
{
bool IsLineBreak(size_t c) { return c == '\r' || c == '\n' || c == '\f'; }

/// Columns of an indentation: a tab advances to the next multiple of 8.
size_t IndentationOf(const std::string& spaces)
{
    size_t count = 0;
    for (char c : spaces)
        count = c == '\t' ? count + 8 - count % 8 : count + 1;
    return count;
}
} // namespace

Python3LexerBase::Python3LexerBase(antlr4::CharStream* input) : antlr4::Lexer(input) {}

std::unique_ptr<antlr4::Token> Python3LexerBase::nextToken()
{
    if (m_pending.empty())
    {
        // Line-break actions queue their tokens and skip the match, so the
        // token returned here is the one after them.
        std::unique_ptr<antlr4::Token> next = antlr4::Lexer::nextToken();
        if (next->getType() == antlr4::Token::EOF && !m_endHandled)
        {
            m_endHandled = true;
            CloseAtEndOfInput();
        }
        m_pending.push_back(std::move(next));
    }
    std::unique_ptr<antlr4::Token> token = std::move(m_pending.front());
    m_pending.pop_front();
    const size_t type = token->getType();
    const bool isSign = type == Python3Lexer::ADD || type == Python3Lexer::MINUS || type == Python3Lexer::NOT_OP;
    m_signRun = isSign ? m_signRun + 1 : 0;
    if (m_signRun > kMaxSignRun)
        throw KelmEngine::PythonTranslationError("source is nested too deeply");
    return token;
}

void Python3LexerBase::reset()
{
    m_pending.clear();
    m_indents.clear();
    m_opened = 0;
    m_signRun = 0;
    m_endHandled = false;
    antlr4::Lexer::reset();
}

void Python3LexerBase::openBrace()
{
    if (++m_opened > kMaxOpenBrackets)
        throw KelmEngine::PythonTranslationError("too many nested parentheses");
}

void Python3LexerBase::closeBrace()
{
    if (m_opened > 0)
        --m_opened;
}

void Python3LexerBase::onNewLine()
{
    const std::string matched = getText();
    size_t breakLength = 0;
    while (breakLength < matched.size() && IsLineBreak(static_cast<unsigned char>(matched[breakLength])))
        ++breakLength;
    skip();

    // Inside brackets, and before a blank or comment-only line, a line break
    // means nothing.
    const size_t next = _input->LA(1);
    const bool blankLineFollows = (IsLineBreak(next) || next == '#') && _input->LA(2) != antlr4::Token::EOF;
    if (m_opened > 0 || blankLineFollows)
        return;

    m_pending.push_back(MakeToken(Python3Lexer::NEWLINE, matched.substr(0, breakLength)));
    const std::string spaces = matched.substr(breakLength);
    // Trailing blanks at the end of input close every block.
    const size_t indent = next == antlr4::Token::EOF ? 0 : IndentationOf(spaces);
    const size_t previous = m_indents.empty() ? 0 : m_indents.back();
    if (indent > previous)
    {
        m_indents.push_back(indent);
        m_pending.push_back(MakeToken(Python3Lexer::INDENT, spaces));
        return;
    }
    // A DEDENT reads as the last character of the line break and indentation
    // before it.
    while (!m_indents.empty() && m_indents.back() > indent)
    {
        m_pending.push_back(MakeToken(Python3Lexer::DEDENT, matched.substr(matched.size() - 1)));
        m_indents.pop_back();
    }
}

void Python3LexerBase::CloseAtEndOfInput()
{
    if (m_indents.empty())
        return;
    // End the last statement, then close every open block.
    m_pending.push_back(MakeToken(Python3Lexer::NEWLINE, "\n"));
    for (size_t i = 0; i < m_indents.size(); ++i)
        m_pending.push_back(MakeToken(Python3Lexer::DEDENT, "\n"));
    m_indents.clear();
}

std::unique_ptr<antlr4::Token> Python3LexerBase::MakeToken(size_t type, std::string text)
{
    const size_t stop = _input->index() == 0 ? 0 : _input->index() - 1;
    auto token = std::make_unique<antlr4::CommonToken>(
        std::make_pair(static_cast<antlr4::TokenSource*>(this), _input), type, antlr4::Token::DEFAULT_CHANNEL,
        tokenStartCharIndex, stop);
    token->setLine(tokenStartLine);
    token->setCharPositionInLine(tokenStartCharPositionInLine);
    token->setText(std::move(text));
    return token;
}
} // namespace python2lua
