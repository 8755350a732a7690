#pragma once
// Turns a Python parse tree into Lua source text in one pass: every rule
// yields a text, rules without a translation of their own join their
// children's texts. Scopes decide where "local " is written.
#include "Python3ParserBaseVisitor.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace python2lua
{
class Python3ToLuaVisitor : public Python3ParserBaseVisitor
{
public:
    /// The names declared in one function, lambda or the module.
    struct Scope
    {
        std::shared_ptr<Scope> parent;
        std::unordered_set<std::string> names;
        /// Parameters of the function: already Lua locals.
        std::unordered_set<std::string> params;
        /// Names first assigned inside a nested block, declared once at the
        /// top of the function or module so that they outlive the block.
        std::vector<std::string> blockLocals;

        bool isDeclared(const std::string& name) const;
        /// Records a name assigned in this scope; answers whether it is new.
        bool declare(const std::string& name);
    };

    Python3ToLuaVisitor();

    /// The Lua text of a whole module.
    std::string Translate(Python3Parser::File_inputContext* tree);

    antlrcpp::Any visitChildren(antlr4::tree::ParseTree* node) override;
    antlrcpp::Any visitTerminal(antlr4::tree::TerminalNode* node) override;
    antlrcpp::Any visitErrorNode(antlr4::tree::ErrorNode* node) override;

    // Definitions, classes and imports.
    antlrcpp::Any visitFuncdef(Python3Parser::FuncdefContext* ctx) override;
    antlrcpp::Any visitTypedargslist(Python3Parser::TypedargslistContext* ctx) override;
    antlrcpp::Any visitVarargslist(Python3Parser::VarargslistContext* ctx) override;
    antlrcpp::Any visitLambdef(Python3Parser::LambdefContext* ctx) override;
    antlrcpp::Any visitLambdef_nocond(Python3Parser::Lambdef_nocondContext* ctx) override;
    antlrcpp::Any visitDecorated(Python3Parser::DecoratedContext* ctx) override;
    antlrcpp::Any visitClassdef(Python3Parser::ClassdefContext* ctx) override;
    antlrcpp::Any visitName(Python3Parser::NameContext* ctx) override;
    antlrcpp::Any visitYield_expr(Python3Parser::Yield_exprContext* ctx) override;
    antlrcpp::Any visitImport_name(Python3Parser::Import_nameContext* ctx) override;
    antlrcpp::Any visitImport_from(Python3Parser::Import_fromContext* ctx) override;

    // Control flow.
    antlrcpp::Any visitIf_stmt(Python3Parser::If_stmtContext* ctx) override;
    antlrcpp::Any visitWhile_stmt(Python3Parser::While_stmtContext* ctx) override;
    antlrcpp::Any visitFor_stmt(Python3Parser::For_stmtContext* ctx) override;
    antlrcpp::Any visitBlock(Python3Parser::BlockContext* ctx) override;
    antlrcpp::Any visitBreak_stmt(Python3Parser::Break_stmtContext* ctx) override;
    antlrcpp::Any visitContinue_stmt(Python3Parser::Continue_stmtContext* ctx) override;

    // Operators and comparisons.
    antlrcpp::Any visitTest(Python3Parser::TestContext* ctx) override;
    antlrcpp::Any visitOr_test(Python3Parser::Or_testContext* ctx) override;
    antlrcpp::Any visitAnd_test(Python3Parser::And_testContext* ctx) override;
    antlrcpp::Any visitNot_test(Python3Parser::Not_testContext* ctx) override;
    antlrcpp::Any visitComparison(Python3Parser::ComparisonContext* ctx) override;
    antlrcpp::Any visitExpr(Python3Parser::ExprContext* ctx) override;

    // Atoms, literals, subscripts and comprehensions.
    antlrcpp::Any visitAtom(Python3Parser::AtomContext* ctx) override;
    antlrcpp::Any visitTrailer(Python3Parser::TrailerContext* ctx) override;
    antlrcpp::Any visitSubscript_(Python3Parser::Subscript_Context* ctx) override;
    antlrcpp::Any visitArgument(Python3Parser::ArgumentContext* ctx) override;
    antlrcpp::Any visitDictorsetmaker(Python3Parser::DictorsetmakerContext* ctx) override;
    antlrcpp::Any visitComp_for(Python3Parser::Comp_forContext* ctx) override;
    antlrcpp::Any visitComp_if(Python3Parser::Comp_ifContext* ctx) override;

    // Assignments and simple statements.
    antlrcpp::Any visitExpr_stmt(Python3Parser::Expr_stmtContext* ctx) override;
    antlrcpp::Any visitDel_stmt(Python3Parser::Del_stmtContext* ctx) override;
    antlrcpp::Any visitPass_stmt(Python3Parser::Pass_stmtContext* ctx) override;
    antlrcpp::Any visitAssert_stmt(Python3Parser::Assert_stmtContext* ctx) override;
    antlrcpp::Any visitGlobal_stmt(Python3Parser::Global_stmtContext* ctx) override;

private:
    /// A loop being translated: its else label, when it has an else block,
    /// and whether its body continues.
    struct LoopFrame
    {
        std::string elseLabel;
        bool continues = false;
    };

    /// Visits a node (nothing gives empty text) and takes the result as text.
    std::string visitText(antlr4::tree::ParseTree* node);
    /// Parameter lists of `def` and `lambda`: pieces and prologue lines.
    std::string ParameterList(antlr4::ParserRuleContext* ctx);
    /// A lambda: its parameters, `afterParams`, the prologue and the body.
    std::string Lambda(Python3Parser::VarargslistContext* params, const char* afterParams,
                       antlr4::tree::ParseTree* body);
    /// A compound statement's block, separated from its header.
    std::string Suite(Python3Parser::BlockContext* block);
    /// A loop header and body, then its else block and label.
    std::string LoopStatement(const std::string& header, Python3Parser::BlockContext* body,
                              Python3Parser::BlockContext* elseBlock);
    /// A comprehension: `prefix` LOOPS `suffix`, each element adding `element`.
    std::string Comprehension(const std::string& prefix, const std::string& element,
                              Python3Parser::Comp_forContext* loops, const std::string& suffix);
    std::string GeneratorExpression(const std::string& element, Python3Parser::Comp_forContext* loops);
    /// The translations of `nodes`, separated by `separator`.
    template <typename Node>
    std::string Joined(const std::vector<Node*>& nodes, const char* separator);
    static bool IsBinary(antlr4::tree::ParseTree* node);
    std::string BinaryChain(Python3Parser::ExprContext* ctx);
    std::string BinaryOperation(antlr4::tree::ParseTree* op, std::string a, std::string b);
    /// A run of unary signs before one operand.
    std::string SignRun(Python3Parser::ExprContext* ctx);
    std::string AugmentedAssignment(Python3Parser::Expr_stmtContext* ctx);
    std::string Assignment(Python3Parser::Expr_stmtContext* ctx);
    /// `local NAME` lines for the names of a scope first assigned in blocks.
    static std::string BlockLocalDeclarations(const Scope& scope);
    void PushScope();
    void PopScope();

    std::shared_ptr<Scope> scope;
    std::string currentName;
    std::string comprehensionBody;
    std::string paramPrologue;
    int32_t contextKind = 0;
    bool inGenerator = false;

    /// Depth of nested statement blocks inside the current function or module.
    int m_blockDepth = 0;
    std::vector<LoopFrame> m_loops;
    int m_labelCount = 0;
};
} // namespace python2lua
