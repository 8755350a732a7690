#pragma once
// Base of the generated Python parser. Besides the grammar's two predicates it
// bounds the depth of nested rules, so that deeply nested source is refused
// with an error instead of exhausting the stack of the parser or of the
// visitor that walks the tree afterwards.
#include "antlr4-runtime.h"

namespace python2lua
{
class Python3ParserBase : public antlr4::Parser
{
public:
    /// Deepest nesting of rule contexts accepted; enough for the deepest
    /// bracket nesting the lexer allows.
    static constexpr int kMaxRuleDepth = 3000;

    explicit Python3ParserBase(antlr4::TokenStream* input);
    ~Python3ParserBase() override;

protected:
    bool CannotBePlusMinus() const { return true; }
    bool CannotBeDotLpEq() const { return true; }

private:
    class DepthGuard : public antlr4::tree::ParseTreeListener
    {
    public:
        void enterEveryRule(antlr4::ParserRuleContext* ctx) override;
        void exitEveryRule(antlr4::ParserRuleContext* ctx) override;
        void visitTerminal(antlr4::tree::TerminalNode*) override {}
        void visitErrorNode(antlr4::tree::ErrorNode*) override {}

    private:
        int m_depth = 0;
    };
    DepthGuard m_depthGuard;
};
} // namespace python2lua
