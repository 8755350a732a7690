#pragma once
// Base of the generated Python parser. Besides the grammar's two predicates it
// bounds the depth of nested rules, so that deeply nested source is refused
// with an error instead of exhausting the stack of the parser or of the
// visitor that walks the tree afterwards.
#include "antlr4-runtime.h"

#include <vector>

namespace python2lua
{
class Python3ParserBase : public antlr4::Parser
{
public:
    /// Deepest nesting of rule contexts accepted; enough for the deepest
    /// bracket nesting the lexer allows.
    static constexpr int kMaxRuleDepth = 3000;
    /// Syntax errors reported before the parse gives up: recovering from an
    /// error costs time in proportion to the nesting around it.
    static constexpr int kMaxSyntaxErrors = 20;

    explicit Python3ParserBase(antlr4::TokenStream* input);
    ~Python3ParserBase() override;

    // A left-recursive rule nests one more context per operator it loops
    // over; those contexts count towards the depth as well.
    void enterRecursionRule(antlr4::ParserRuleContext* localctx, size_t state, size_t ruleIndex,
                            int precedence) override;
    void pushNewRecursionContext(antlr4::ParserRuleContext* localctx, size_t state, size_t ruleIndex) override;
    void unrollRecursionContexts(antlr4::ParserRuleContext* parentctx) override;

    using antlr4::Parser::notifyErrorListeners;
    void notifyErrorListeners(antlr4::Token* offendingToken, const std::string& message,
                              std::exception_ptr error) override;

protected:
    bool CannotBePlusMinus() const { return true; }
    bool CannotBeDotLpEq() const { return true; }
    /// A run of unary signs starts anywhere except right after a unary sign:
    /// consecutive signs belong to one run.
    bool CanStartSignRun();

private:
    class DepthGuard : public antlr4::tree::ParseTreeListener
    {
    public:
        void Enter(int levels);
        void Leave(int levels) { m_depth -= levels; }

        void enterEveryRule(antlr4::ParserRuleContext*) override { Enter(1); }
        void exitEveryRule(antlr4::ParserRuleContext*) override { Leave(1); }
        void visitTerminal(antlr4::tree::TerminalNode*) override {}
        void visitErrorNode(antlr4::tree::ErrorNode*) override {}

    private:
        int m_depth = 0;
    };
    DepthGuard m_depthGuard;
    /// Contexts pushed by each active left-recursive rule invocation.
    std::vector<int> m_recursionPushes;
    int m_syntaxErrors = 0;
};
} // namespace python2lua
