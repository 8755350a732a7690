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

void Python3ParserBase::DepthGuard::enterEveryRule(antlr4::ParserRuleContext*)
{
    if (++m_depth > kMaxRuleDepth)
        throw KelmEngine::PythonTranslationError("source is nested too deeply");
}

void Python3ParserBase::DepthGuard::exitEveryRule(antlr4::ParserRuleContext*) { --m_depth; }
} // namespace python2lua
