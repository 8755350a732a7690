/*
 * Puts limits on an ANTLR parser and decides where a run of unary signs may begin. Ordinary rule
 * entries and exits reach the depth guard as listener events, while contexts pushed by
 * left-recursive rules are also counted per invocation and given back together when the rule
 * unrolls. Passing the depth limit or the error limit throws PythonTranslationError.
 */
#include "python2lua/Python3ParserBase.h"

#include "Python3Lexer.h"
#include "python2lua/PythonToLua.h"

namespace python2lua
{
Python3ParserBase::Python3ParserBase(antlr4::TokenStream* input) : antlr4::Parser(input)
{
    // Rule entries and exits, including the contexts that left-recursive
    // rules push, reach the guard as listener events.
    addParseListener(&m_depthGuard);
}

// The base class holds only a pointer to m_depthGuard, so it must let go while that member still
// exists.
Python3ParserBase::~Python3ParserBase() { removeParseListeners(); }

namespace
{
bool IsSign(size_t type)
{
    return type == Python3Lexer::ADD || type == Python3Lexer::MINUS || type == Python3Lexer::NOT_OP;
}

/// Tokens that end an operand, after which "+" and "-" are binary.
bool EndsOperand(size_t type)
{
    switch (type)
    {
    case Python3Lexer::NAME: case Python3Lexer::NUMBER: case Python3Lexer::STRING:
    case Python3Lexer::CLOSE_PAREN: case Python3Lexer::CLOSE_BRACK: case Python3Lexer::CLOSE_BRACE:
    case Python3Lexer::TRUE: case Python3Lexer::FALSE: case Python3Lexer::NONE:
    case Python3Lexer::ELLIPSIS: case Python3Lexer::UNDERSCORE: case Python3Lexer::MATCH: case Python3Lexer::CASE:
        return true;
    default:
        return false;
    }
}
} // namespace

bool Python3ParserBase::CanStartSignRun()
{
    antlr4::Token* previous = _input->LT(-1);
    if (!previous || !IsSign(previous->getType()))
        return true;
    antlr4::Token* beforePrevious = _input->LT(-2);
    // In "a - -b" the second minus may start a run, because the first one follows an operand and
    // is binary. In "- -b" it may not: nothing precedes the first sign. "~" is never binary.
    return previous->getType() != Python3Lexer::NOT_OP && beforePrevious && EndsOperand(beforePrevious->getType());
}

void Python3ParserBase::notifyErrorListeners(antlr4::Token* offendingToken, const std::string& message,
                                             std::exception_ptr error)
{
    // Twenty errors are reported; the twenty-first throws before it reaches the listeners.
    if (++m_syntaxErrors > kMaxSyntaxErrors)
        throw KelmEngine::PythonTranslationError("too many syntax errors");
    antlr4::Parser::notifyErrorListeners(offendingToken, message, error);
}

void Python3ParserBase::DepthGuard::Enter(int levels)
{
    m_depth += levels;
    if (m_depth > kMaxRuleDepth)
        throw KelmEngine::PythonTranslationError("source is nested too deeply");
}

void Python3ParserBase::enterRecursionRule(antlr4::ParserRuleContext* localctx, size_t state, size_t ruleIndex,
                                           int precedence)
{
    // One counter per active invocation, since these rules nest within each other.
    m_recursionPushes.push_back(0);
    antlr4::Parser::enterRecursionRule(localctx, state, ruleIndex, precedence);
}

void Python3ParserBase::pushNewRecursionContext(antlr4::ParserRuleContext* localctx, size_t state,
                                                size_t ruleIndex)
{
    antlr4::Parser::pushNewRecursionContext(localctx, state, ruleIndex);
    ++m_recursionPushes.back();
    m_depthGuard.Enter(1);
}

void Python3ParserBase::unrollRecursionContexts(antlr4::ParserRuleContext* parentctx)
{
    antlr4::Parser::unrollRecursionContexts(parentctx);
    // Returns exactly what this invocation's pushes entered, so the depth does not drift.
    m_depthGuard.Leave(m_recursionPushes.back());
    m_recursionPushes.pop_back();
}
} // namespace python2lua
