#include "python2lua/Python3ParserBase.h"

#include "python2lua/PythonToLua.h"

namespace python2lua
{
Python3ParserBase::Python3ParserBase(antlr4::TokenStream* input) : antlr4::Parser(input)
{
    // Rule entries and exits, including the contexts that left-recursive
    // rules push, reach the guard as listener events.
    addParseListener(&m_depthGuard);
}

Python3ParserBase::~Python3ParserBase() { removeParseListeners(); }

void Python3ParserBase::DepthGuard::Enter(int levels)
{
    m_depth += levels;
    if (m_depth > kMaxRuleDepth)
        throw KelmEngine::PythonTranslationError("source is nested too deeply");
}

void Python3ParserBase::enterRecursionRule(antlr4::ParserRuleContext* localctx, size_t state, size_t ruleIndex,
                                           int precedence)
{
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
    m_depthGuard.Leave(m_recursionPushes.back());
    m_recursionPushes.pop_back();
}
} // namespace python2lua
