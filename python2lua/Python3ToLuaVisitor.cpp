/*
 * Turns a parsed Python file into Lua source: each visit returns the text of its node, and parents
 * paste the texts of their children together. Nodes without a rule of their own concatenate their
 * children, so the line breaks and indentation held by tokens carry over into the Lua text.
 * Context travels beside the text in members: the scope chain, the enclosing class or function,
 * the loop stack, the parameter prologue and the comprehension body. A visit that changes one of
 * these for a nested construct restores it before returning. Variable declarations are collected
 * while a body is visited, so the body has to be visited before the text in front of it is
 * assembled.
 */
#include "python2lua/Python3ToLuaVisitor.h"

#include <cstdint>

namespace python2lua
{
using antlr4::tree::ParseTree;
using antlr4::tree::TerminalNode;

namespace
{
/// The i-th element, or nothing: after a syntax error a rule context can lack
/// any of its parts.
template <typename T>
T* At(const std::vector<T*>& items, size_t i)
{
    return i < items.size() ? items[i] : nullptr;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string Join(const std::vector<std::string>& pieces, const char* separator)
{
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

// Gives INVALID_TYPE for a rule node or a null pointer, so callers can switch on the result
// without checking the node first.
size_t TokenTypeOf(ParseTree* node)
{
    auto* terminal = dynamic_cast<TerminalNode*>(node);
    return terminal ? terminal->getSymbol()->getType() : antlr4::Token::INVALID_TYPE;
}

/// A triple-quoted string without prefix becomes a Lua block comment. The
/// comment's brackets get as many "=" as needed so that no "]]" inside the
/// text can close it early.
std::string BlockComment(const std::string& content)
{
    std::string level;
    for (;;)
    {
        const std::string close = "]" + level + "]";
        // The closing bracket is searched for in content plus close, not in content alone, because
        // the end of the text can merge with it. For the content "a]" the joined text is "a]]]",
        // where "]]" is found at 1 instead of 2; the next level looks for "]=]", finds it at 2 and
        // yields "--[=[a]]=]". The loop ends because a long enough level cannot occur in the
        // content.
        if ((content + close).find(close) == content.size())
            return "--[" + level + "[" + content + close;
        level += '=';
    }
}

std::string StringToken(const std::string& text)
{
    // Six characters are the least that hold an opening and a closing triple, so the two never
    // overlap and the length passed to substr cannot wrap below zero. Other strings go out exactly
    // as written.
    if (text.size() >= 6)
    {
        for (const char* quotes : {"\"\"\"", "'''"})
            if (StartsWith(text, quotes) && text.compare(text.size() - 3, 3, quotes) == 0)
                return BlockComment(text.substr(3, text.size() - 6));
    }
    return text;
}

// "not" and "return" get a trailing blank because visitChildren joins texts with nothing between
// them. NEWLINE, INDENT and DEDENT take the default branch, which is how the layout of the source
// ends up in the Lua text. EOF must be dropped, since its token text is not part of the source.
std::string TokenText(antlr4::Token* token)
{
    switch (token->getType())
    {
    case antlr4::Token::EOF: return {};
    case Python3Parser::NOT: return "not ";
    case Python3Parser::RETURN: return "return ";
    case Python3Parser::STRING: return StringToken(token->getText());
    default: return token->getText();
    }
}

/// Integer literals with a base prefix are written as their decimal value,
/// digit separators dropped, as long as a double holds the value exactly.
std::string NumberLiteral(const std::string& text)
{
    // Shorter texts and those without a leading zero cannot be a prefixed literal with digits.
    // "0x1F" becomes "31" and "0b1_01" becomes "5", while "0.5" leaves through the default case
    // below.
    if (text.size() < 3 || text[0] != '0')
        return text;
    unsigned base = 0;
    switch (text[1])
    {
    case 'b': case 'B': base = 2; break;
    case 'o': case 'O': base = 8; break;
    case 'x': case 'X': base = 16; break;
    default: return text;
    }
    constexpr uint64_t kLargestExact = uint64_t(1) << 53;
    uint64_t value = 0;
    for (size_t i = 2; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '_')
            continue;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return text;
        // A digit outside the base, such as the 2 in "0b12", gives the literal back unchanged.
        if (digit >= base)
            return text;
        value = value * base + digit;
        // Checked after every digit, so value is at most 2^53 before the next multiplication and
        // the 64-bit arithmetic cannot overflow. 2^53 itself is still converted; anything larger
        // is returned as it was written.
        if (value > kLargestExact)
            return text;
    }
    return std::to_string(value);
}

/// Lua reads "--" as the start of a comment: a minus before a text that
/// starts with a minus gets a space.
std::string Negate(const std::string& operand)
{
    // Negating "x" gives "-x", and negating "-x" gives "- -x". Since the result again starts with
    // a minus, repeated calls keep the signs apart.
    return (operand.empty() || operand[0] != '-' ? "-" : "- ") + operand;
}

/// Whether a right-hand side is a single operand (a name, literal, call,
/// subscript or attribute chain) that needs no parentheses after an operator.
bool IsSingleOperand(Python3Parser::TestContext* test)
{
    // A lambda has no or_test, so the size check rejects it along with conditional expressions.
    // Further down, a "not" has no comparison, and a binary or signed expression has no atom_expr,
    // so each of these ends up in parentheses.
    if (!test || test->IF() || test->or_test().size() != 1)
        return false;
    auto* orTest = test->or_test(0);
    if (orTest->and_test().size() != 1 || orTest->and_test(0)->not_test().size() != 1)
        return false;
    auto* comparison = orTest->and_test(0)->not_test(0)->comparison();
    if (!comparison || !comparison->comp_op().empty())
        return false;
    auto* operand = comparison->expr(0);
    return operand && operand->atom_expr() != nullptr;
}

/// Whether a comparison uses an operator that Lua's "not" would bind tighter
/// than (Python's "not" applies to the whole comparison).
bool HasRelationalOperator(Python3Parser::ComparisonContext* comparison)
{
    for (auto* op : comparison->comp_op())
        if (!op->IN() && !op->IS())
            return true;
    return false;
}
} // namespace

// ---------------------------------------------------------------------------
// Scopes

bool Python3ToLuaVisitor::Scope::isDeclared(const std::string& name) const
{
    // The walk goes outwards to the module scope, so a name declared in an enclosing function or
    // in the module counts as declared here too.
    for (const Scope* s = this; s; s = s->parent.get())
        if (s->names.count(name))
            return true;
    return false;
}

bool Python3ToLuaVisitor::Scope::declare(const std::string& name)
{
    // Returns true only for a plain name seen for the first time, which is what makes Assignment
    // emit its declaration once. Attribute and subscript targets contain "." or "[" and name an
    // existing table, so they can never be local; names prefixed with their class are turned away
    // by the same test.
    if (name == "_G" || name.find_first_of(".[") != std::string::npos || isDeclared(name))
        return false;
    names.insert(name);
    return true;
}

// ---------------------------------------------------------------------------
// Frame

Python3ToLuaVisitor::Python3ToLuaVisitor() : scope(std::make_shared<Scope>()) {}

std::string Python3ToLuaVisitor::Translate(Python3Parser::File_inputContext* tree)
{
    // The visit fills scope->blockLocals, so the declarations can only be written once the whole
    // body text exists.
    std::string body = visitText(tree);
    return BlockLocalDeclarations(*scope) + body;
}

std::string Python3ToLuaVisitor::visitText(ParseTree* node)
{
    if (!node)
        return {};
    antlrcpp::Any result = node->accept(this);
    // Every visit method must hand back a std::string: as<std::string>() throws if the Any holds
    // another type. That is why methods returning a fixed text wrap it in std::string(...); a bare
    // literal would be stored as a const char*.
    return std::move(result.as<std::string>());
}

antlrcpp::Any Python3ToLuaVisitor::visitChildren(ParseTree* node)
{
    // Most nodes of an expression have one child: its text is theirs.
    if (node->children.size() == 1)
        return node->children[0]->accept(this);
    std::string text;
    for (ParseTree* child : node->children)
    {
        // ANTLR's error nodes are terminal nodes as well, so they are excluded here and go through
        // visitErrorNode, which gives them no text. Tokens caught up in a syntax error therefore
        // leave nothing in the Lua output.
        if (auto* terminal = dynamic_cast<TerminalNode*>(child); terminal && !dynamic_cast<antlr4::tree::ErrorNode*>(child))
            text += TokenText(terminal->getSymbol());
        else
            text += visitText(child);
    }
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitTerminal(TerminalNode* node) { return TokenText(node->getSymbol()); }

antlrcpp::Any Python3ToLuaVisitor::visitErrorNode(antlr4::tree::ErrorNode*) { return std::string(); }

template <typename Node>
std::string Python3ToLuaVisitor::Joined(const std::vector<Node*>& nodes, const char* separator)
{
    std::vector<std::string> texts;
    for (Node* node : nodes)
        texts.push_back(visitText(node));
    return Join(texts, separator);
}

void Python3ToLuaVisitor::PushScope()
{
    auto inner = std::make_shared<Scope>();
    inner->parent = scope;
    scope = std::move(inner);
}

// Call only after a matching PushScope. The module scope has no parent, and popping it would leave
// scope null for the next declaration.
void Python3ToLuaVisitor::PopScope() { scope = scope->parent; }

// Each name stands on a line of its own without a value, so it starts as nil, and the assignments
// inside nested blocks then write to this one variable.
std::string Python3ToLuaVisitor::BlockLocalDeclarations(const Scope& s)
{
    std::string out;
    for (const std::string& name : s.blockLocals)
        out += "local " + name + "\n";
    return out;
}

// ---------------------------------------------------------------------------
// Definitions, classes and imports

antlrcpp::Any Python3ToLuaVisitor::visitFuncdef(Python3Parser::FuncdefContext* ctx)
{
    PushScope();
    // The name is read while contextKind still describes the surroundings, so a method m of class
    // C becomes "function C.m". Once contextKind is 3, names inside the function stay unprefixed.
    const std::string name = visitText(ctx->name());

    const std::string savedName = currentName;
    const int32_t savedKind = contextKind;
    const bool savedGenerator = inGenerator;
    const std::string savedPrologue = paramPrologue;
    const int savedBlockDepth = m_blockDepth;
    std::vector<LoopFrame> savedLoops;
    // Taking the loop stack away keeps a "break" or "continue" in this function from targeting a
    // loop around the definition, whose label lies in another Lua function and cannot be reached
    // by goto.
    savedLoops.swap(m_loops);
    currentName = name;
    contextKind = 3;
    inGenerator = false;
    paramPrologue.clear();
    m_blockDepth = 0;

    const std::string params = visitText(ctx->parameters());
    // Copied before the body is visited, because paramPrologue is working storage that nested
    // functions and lambdas use too.
    const std::string prologue = paramPrologue;
    const std::string body = visitText(ctx->block());

    // "def f(a, b=1)" gives "function f(a,b)", then "if b == nil then b = 1 end", then the block
    // locals, then the body. The defaults come first so that the body sees them applied.
    std::string text = "function " + name + params + "\n" + prologue + BlockLocalDeclarations(*scope) + body + "end\n";
    // inGenerator was cleared above and is set by visitYield_expr during the body visit. Because
    // it is restored below, a yield in a nested function marks that function and not the one
    // around it.
    if (inGenerator)
        text += name + " = meta_generator(" + name + ")\n";

    currentName = savedName;
    contextKind = savedKind;
    inGenerator = savedGenerator;
    paramPrologue = savedPrologue;
    m_blockDepth = savedBlockDepth;
    m_loops.swap(savedLoops);
    PopScope();
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitTypedargslist(Python3Parser::TypedargslistContext* ctx)
{
    return ParameterList(ctx);
}

antlrcpp::Any Python3ToLuaVisitor::visitVarargslist(Python3Parser::VarargslistContext* ctx)
{
    return ParameterList(ctx);
}

std::string Python3ToLuaVisitor::ParameterList(antlr4::ParserRuleContext* ctx)
{
    paramPrologue.clear();
    std::vector<std::string> pieces;
    const auto& children = ctx->children;
    for (size_t i = 0; i < children.size(); ++i)
    {
        ParseTree* child = children[i];
        std::string text = visitText(child);
        // Parameters are rule contexts, while commas, "=" and "*" are terminals. The distinction
        // is what lets the text comparisons below look at punctuation only.
        const bool isParameter = dynamic_cast<antlr4::ParserRuleContext*>(child) != nullptr;
        if (!isParameter && text == "=" && !pieces.empty() && i + 1 < children.size())
        {
            // A default applies when the argument is absent (nil), not when
            // it is a false value.
            const std::string& param = pieces.back();
            // The parameter itself is already in pieces, so only its default moves into the
            // prologue. The extra ++i steps over the default expression, which would otherwise be
            // added to the Lua parameter list.
            paramPrologue += "if " + param + " == nil then " + param + " = " + visitText(children[i + 1]) + " end\n";
            ++i;
        }
        else if (!isParameter && text == "*")
        {
            // Lua's "..." has no name, so "(a, *rest)" becomes "(a,...)" and the prologue gains
            // "local rest = list({...})". A lone "*" with no parameter after it adds only the
            // "...".
            pieces.push_back("...");
            if (i + 1 < children.size() && dynamic_cast<antlr4::ParserRuleContext*>(children[i + 1]))
            {
                const std::string star = visitText(children[i + 1]);
                paramPrologue += "local " + star + " = list({...})\n";
                scope->params.insert(star);
                ++i;
            }
        }
        else
        {
            if (isParameter)
                scope->params.insert(text);
            pieces.push_back(std::move(text));
        }
    }
    return Join(pieces, "");
}

antlrcpp::Any Python3ToLuaVisitor::visitLambdef(Python3Parser::LambdefContext* ctx)
{
    return Lambda(ctx->varargslist(), ")\n", ctx->test());
}

antlrcpp::Any Python3ToLuaVisitor::visitLambdef_nocond(Python3Parser::Lambdef_nocondContext* ctx)
{
    return Lambda(ctx->varargslist(), ") \n", ctx->test_nocond());
}

std::string Python3ToLuaVisitor::Lambda(Python3Parser::VarargslistContext* params, const char* afterParams,
                                        ParseTree* body)
{
    PushScope();
    const std::string savedPrologue = paramPrologue;
    // A lambda without parameters never reaches ParameterList, which would clear this text.
    // Without the reset here it would repeat the prologue of the function around it.
    paramPrologue.clear();
    const std::string paramText = visitText(params);
    const std::string bodyText = visitText(body);
    std::string text = "function(" + paramText + afterParams + paramPrologue + " return " + bodyText + "\nend";
    paramPrologue = savedPrologue;
    PopScope();
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitDecorated(Python3Parser::DecoratedContext* ctx)
{
    std::string text;
    Python3Parser::NameContext* nameNode = nullptr;
    if (auto* cls = ctx->classdef())
    {
        text = visitText(cls);
        nameNode = cls->name();
    }
    else if (auto* fn = ctx->funcdef())
    {
        text = visitText(fn);
        nameNode = fn->name();
    }
    else if (auto* async = ctx->async_funcdef())
    {
        text = visitText(async);
        nameNode = async->funcdef() ? async->funcdef()->name() : nullptr;
    }
    // Read after the definition's visit has put currentName and contextKind back, so a decorated
    // method carries the same class prefix here as in its definition.
    const std::string name = visitText(nameNode);
    text += name + " = ";
    for (auto* decorator : ctx->decorators()->decorator())
        text += "(" + visitText(decorator->dotted_name()) + "(" + visitText(decorator->arglist()) + "))";
    text += "(" + name + ")\n";
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitClassdef(Python3Parser::ClassdefContext* ctx)
{
    // For "class A(B)" with the body "x = 1", the pieces are "local A = class(function(A)", the
    // body with its target written as "A.x", then "return A" and "end, {B}, 'A')". The class name
    // is the parameter of the inner function, so prefixed assignments fill the table passed in.
    const std::string name = visitText(ctx->name());
    std::string text = "local " + name + " = class(function(" + name + ")";

    const std::string savedName = currentName;
    const int32_t savedKind = contextKind;
    // The body becomes a function of its own: loops around the class are
    // not its loops.
    std::vector<LoopFrame> savedLoops;
    savedLoops.swap(m_loops);
    currentName = name;
    contextKind = 2;
    text += visitText(ctx->block());
    currentName = savedName;
    contextKind = savedKind;
    m_loops.swap(savedLoops);

    // The base classes are visited only after contextKind is restored; while it is 2, a base B
    // would come out as "A.B".
    text += "return " + name + "\n" + "end, {" + visitText(ctx->arglist()) + "}, '" + name + "')\n";
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitName(Python3Parser::NameContext* ctx)
{
    std::string text = ctx->children.empty() ? std::string() : visitText(ctx->children[0]);
    // In a class body, outside its methods, names are members of the class table and need its
    // prefix. A method body runs with contextKind 3 and so refers to its names directly.
    if (contextKind == 2 && !currentName.empty())
        return currentName + "." + text;
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitYield_expr(Python3Parser::Yield_exprContext* ctx)
{
    // Tells the enclosing visitFuncdef to wrap the finished function in meta_generator.
    inGenerator = true;
    std::string arg;
    if (auto* yieldArg = ctx->yield_arg())
        arg = yieldArg->test() ? visitText(yieldArg->test()) : visitText(yieldArg->testlist());
    return "coroutine.yield(" + arg + ")";
}

antlrcpp::Any Python3ToLuaVisitor::visitImport_name(Python3Parser::Import_nameContext* ctx)
{
    std::string text;
    if (!ctx->dotted_as_names())
        return text;
    for (auto* imported : ctx->dotted_as_names()->dotted_as_name())
    {
        const std::string module = visitText(imported->dotted_name());
        // "import a.b as c" gives 'local c = _require("a.b")': the dotted path stays whole inside
        // the string.
        const std::string alias = imported->name() ? visitText(imported->name()) : module;
        text += "local " + alias + " = _require(\"" + module + "\")\n";
    }
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitImport_from(Python3Parser::Import_fromContext* ctx)
{
    // A star import, an import without a module name and one left incomplete by a syntax error all
    // produce no text.
    if (!ctx->dotted_name() || ctx->STAR() || !ctx->import_as_names())
        return std::string();
    const std::string module = visitText(ctx->dotted_name());
    std::string text;
    for (auto* imported : ctx->import_as_names()->import_as_name())
    {
        const std::string name = visitText(imported->name(0));
        // "from m import x as y" holds two names, the member and its alias, and gives 'local y =
        // _require("m").x'. With a single name the local is called after the member.
        const std::string alias = imported->name().size() > 1 ? visitText(imported->name(1)) : name;
        text += "local " + alias + " = _require(\"" + module + "\")." + name + "\n";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Control flow

antlrcpp::Any Python3ToLuaVisitor::visitBlock(Python3Parser::BlockContext* ctx)
{
    // Function and class bodies are where their names live; every other
    // block is nested inside its function or module.
    const bool nested = !dynamic_cast<Python3Parser::FuncdefContext*>(ctx->parent) &&
                        !dynamic_cast<Python3Parser::ClassdefContext*>(ctx->parent);
    // Assignment reads this depth to decide where a declaration goes. visitFuncdef resets it to 0,
    // so it counts only blocks inside the current function.
    m_blockDepth += nested;
    antlrcpp::Any text = visitChildren(ctx);
    m_blockDepth -= nested;
    return text;
}

std::string Python3ToLuaVisitor::Suite(Python3Parser::BlockContext* block)
{
    std::string text = visitText(block);
    // A body on the header's own line starts with its first statement, so a blank must separate it
    // from "then" or "do". An indented body already begins with the text of its NEWLINE token.
    if (block && block->simple_stmts())
        return " " + text;
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitIf_stmt(Python3Parser::If_stmtContext* ctx)
{
    const auto tests = ctx->test();
    const auto blocks = ctx->block();
    // Each test is paired with the block of the same index. At and Suite turn a block lost to a
    // syntax error into empty text, so the statement still closes with its "end".
    std::string text = "if (" + visitText(At(tests, 0)) + ") then" + Suite(At(blocks, 0));
    for (size_t i = 1; i < tests.size(); ++i)
        text += "elseif (" + visitText(tests[i]) + ") then" + Suite(At(blocks, i));
    // Only a block beyond those owned by the tests belongs to the else. Without the size check, an
    // else whose block is missing would repeat the last elif block.
    if (ctx->ELSE() && blocks.size() > tests.size())
        text += "else" + Suite(blocks.back());
    text += "end\n";
    return text;
}

std::string Python3ToLuaVisitor::LoopStatement(const std::string& header, Python3Parser::BlockContext* body,
                                               Python3Parser::BlockContext* elseBlock)
{
    // A loop with an else block ends in a label that its breaks jump to, so
    // that the else block runs only when the loop was not broken.
    LoopFrame frame;
    if (elseBlock)
        frame.elseLabel = "loop_else_" + std::to_string(++m_labelCount);
    m_loops.push_back(frame);
    std::string text = header + Suite(body);
    // The stack holds a copy of frame, and visitContinue_stmt sets the flag on that copy, so it
    // has to be read back before the pop.
    frame = m_loops.back();
    m_loops.pop_back();
    // The label stands last in the loop body, so a jump to it skips the remaining statements and
    // goes on to the next iteration. It is written only if some "continue" uses it.
    if (frame.continues)
        text += "::continue::\n";
    text += "end\n";
    // For the first loop with an else, a break becomes "goto loop_else_1", which jumps over the
    // "do ... end" holding the else text, while a normal end of the loop runs into it. The else
    // block is visited after the pop, so a break inside it belongs to the next loop out.
    if (elseBlock)
        text += "do" + Suite(elseBlock) + "end\n::" + frame.elseLabel + "::\n";
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitWhile_stmt(Python3Parser::While_stmtContext* ctx)
{
    const auto blocks = ctx->block();
    return LoopStatement("while (" + visitText(ctx->test()) + ") do", At(blocks, 0), At(blocks, 1));
}

antlrcpp::Any Python3ToLuaVisitor::visitFor_stmt(Python3Parser::For_stmtContext* ctx)
{
    const auto blocks = ctx->block();
    // The loop keeps the second value of each iteration step and discards the first in "_".
    // Several targets, as in "for a, b in ...", continue the Lua variable list.
    const std::string header =
        "for _, " + visitText(ctx->exprlist()) + " in " + visitText(ctx->testlist()) + " do";
    return LoopStatement(header, At(blocks, 0), At(blocks, 1));
}

antlrcpp::Any Python3ToLuaVisitor::visitBreak_stmt(Python3Parser::Break_stmtContext*)
{
    if (!m_loops.empty() && !m_loops.back().elseLabel.empty())
        return "goto " + m_loops.back().elseLabel;
    return std::string("break");
}

antlrcpp::Any Python3ToLuaVisitor::visitContinue_stmt(Python3Parser::Continue_stmtContext* ctx)
{
    // Outside a loop there is no frame to mark, so the keyword goes through as plain text.
    if (m_loops.empty())
        return visitChildren(ctx);
    m_loops.back().continues = true;
    return std::string("goto continue");
}

// ---------------------------------------------------------------------------
// Operators and comparisons

antlrcpp::Any Python3ToLuaVisitor::visitTest(Python3Parser::TestContext* ctx)
{
    if (ctx->children.size() == 1)
        return ctx->children[0]->accept(this);
    if (ctx->IF())
    {
        const std::string value = visitText(ctx->or_test(0));
        const std::string condition = visitText(ctx->or_test(1));
        const std::string alternative = visitText(ctx->test());
        return "(" + condition + ") and (" + value + ") or (" + alternative + ")";
    }
    if (ctx->lambdef())
        return visitText(ctx->lambdef());
    if (ctx->or_test().size() == 1)
        return visitText(ctx->or_test(0));
    return visitChildren(ctx);
}

antlrcpp::Any Python3ToLuaVisitor::visitOr_test(Python3Parser::Or_testContext* ctx)
{
    if (ctx->children.size() == 1)
        return ctx->children[0]->accept(this);
    // The token text of "or" carries no blanks, so plain concatenation would fuse it with its
    // operands; joining with " or " replaces the token. visitAnd_test does the same with "and".
    return Joined(ctx->and_test(), " or ");
}

antlrcpp::Any Python3ToLuaVisitor::visitAnd_test(Python3Parser::And_testContext* ctx)
{
    if (ctx->children.size() == 1)
        return ctx->children[0]->accept(this);
    return Joined(ctx->not_test(), " and ");
}

antlrcpp::Any Python3ToLuaVisitor::visitNot_test(Python3Parser::Not_testContext* ctx)
{
    // Lua's "not" binds tighter than its comparisons; Python's applies to
    // the whole comparison.
    auto* operand = ctx->not_test();
    if (ctx->NOT() && operand && operand->comparison() && HasRelationalOperator(operand->comparison()))
        return "not (" + visitText(operand) + ")";
    return visitChildren(ctx);
}

antlrcpp::Any Python3ToLuaVisitor::visitComparison(Python3Parser::ComparisonContext* ctx)
{
    if (ctx->children.size() == 1)
        return ctx->children[0]->accept(this);
    const auto operands = ctx->expr();
    const auto operators = ctx->comp_op();
    std::string text = visitText(At(operands, 0));
    for (size_t i = 0; i < operators.size() && i + 1 < operands.size(); ++i)
    {
        // Blanks between source tokens are not kept, but TokenText adds one after "not". "is not"
        // therefore arrives as "isnot ", and "not in" as "not in". The operators that become calls
        // wrap all the text built so far as their first argument.
        const std::string op = visitText(operators[i]);
        const std::string right = visitText(operands[i + 1]);
        if (op == "!=")
            text += " ~= " + right;
        else if (op == "is")
            text = "operator_is(" + text + "," + right + ")";
        else if (op == "isnot " || op == "is not")
            text = "not operator_is(" + text + "," + right + ")";
        else if (op == "in")
            text = "operator_in(" + text + "," + right + ")";
        else if (op == "not in")
            text = "not operator_in(" + text + "," + right + ")";
        else
            text += " " + op + " " + right;
    }
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitExpr(Python3Parser::ExprContext* ctx)
{
    if (ctx->children.size() <= 1)
        return visitChildren(ctx);
    // The binary test has to come first: a binary node also ends in an expression, and SignRun
    // would take its left operand for a sign.
    if (IsBinary(ctx))
        return BinaryChain(ctx);
    if (dynamic_cast<Python3Parser::ExprContext*>(ctx->children.back()))
        return SignRun(ctx);
    return visitChildren(ctx);
}

bool Python3ToLuaVisitor::IsBinary(ParseTree* node)
{
    // Three children alone are not enough, since "+ - a" has three as well; there the first child
    // is a sign and not an expression.
    return node->children.size() == 3 && dynamic_cast<Python3Parser::ExprContext*>(node->children[0]) &&
           dynamic_cast<Python3Parser::ExprContext*>(node->children[2]);
}

std::string Python3ToLuaVisitor::BinaryChain(Python3Parser::ExprContext* ctx)
{
    // A chain such as a + b + c + ... nests to the left as deep as it is
    // long: walk down its left operands in a loop, then build the text back
    // up, so that only right operands recurse.
    std::vector<ParseTree*> spine{ctx};
    ParseTree* left = ctx->children[0];
    while (IsBinary(left))
    {
        spine.push_back(left);
        left = left->children[0];
    }
    // For a + b + c the spine holds the whole sum and then a + b, and left stops at a. Going
    // through the spine backwards builds "a+b" and then "a+b+c", keeping the grouping to the left.
    std::string text = visitText(left);
    for (size_t i = spine.size(); i-- > 0;)
        text = BinaryOperation(spine[i]->children[1], std::move(text), visitText(spine[i]->children[2]));
    return text;
}

std::string Python3ToLuaVisitor::BinaryOperation(ParseTree* op, std::string a, std::string b)
{
    // Operators written as Lua calls need no parentheses, because their commas already separate
    // the operands. The default branch pastes the operator between its operands and relies on
    // visitAtom having kept the parentheses of the source. MINUS goes through Negate because b may
    // start with a minus: a - -b must become "a- -b".
    switch (TokenTypeOf(op))
    {
    case Python3Parser::POWER: return "math.pow(" + a + ", " + b + ")";
    case Python3Parser::MOD: return "mod_operator(" + a + ", " + b + ")";
    case Python3Parser::IDIV: return "math.floor(" + a + " / " + b + ")";
    case Python3Parser::LEFT_SHIFT: return "bit.blshift(" + a + ", " + b + ")";
    case Python3Parser::RIGHT_SHIFT: return "bit.brshift(" + a + ", " + b + ")";
    case Python3Parser::AND_OP: return "bit.band(" + a + ", " + b + ")";
    case Python3Parser::XOR: return "bit.bxor(" + a + ", " + b + ")";
    case Python3Parser::OR_OP: return "bit.bor(" + a + ", " + b + ")";
    case Python3Parser::MINUS: return a + Negate(b);
    default: return a + visitText(op) + b;
    }
}

std::string Python3ToLuaVisitor::SignRun(Python3Parser::ExprContext* ctx)
{
    const std::string operand = visitText(ctx->children.back());
    const size_t signs = ctx->children.size() - 1;
    size_t plus = 0, minus = 0, invert = 0;
    for (size_t i = 0; i < signs; ++i)
    {
        const size_t type = TokenTypeOf(ctx->children[i]);
        plus += type == Python3Parser::ADD;
        minus += type == Python3Parser::MINUS;
        invert += type == Python3Parser::NOT_OP;
    }
    // Uniform runs collapse by parity: "---x" becomes "-x", and "~~x" becomes "x". This also keeps
    // the output short for long runs.
    if (minus + invert == 0)
        return operand;
    if (plus + invert == 0)
        return minus % 2 ? Negate(operand) : operand;
    if (plus + minus == 0)
        return invert % 2 ? "bit.bnot(" + operand + ")" : operand;
    // Mixed signs: each applies, innermost first.
    std::string text = operand;
    // The sign nearest the operand is the last one before it, hence the walk from the end. "-~x"
    // gives "-bit.bnot(x)", and "~-x" gives "bit.bnot(-x)". A plus adds nothing.
    for (size_t i = signs; i-- > 0;)
    {
        const size_t type = TokenTypeOf(ctx->children[i]);
        if (type == Python3Parser::MINUS)
            text = Negate(text);
        else if (type == Python3Parser::NOT_OP)
            text = "bit.bnot(" + text + ")";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Atoms, literals, subscripts and comprehensions

antlrcpp::Any Python3ToLuaVisitor::visitAtom(Python3Parser::AtomContext* ctx)
{
    if (ctx->TRUE())
        return std::string("true");
    if (ctx->FALSE())
        return std::string("false");
    if (ctx->NONE())
        return std::string("nil");
    if (auto* number = ctx->NUMBER())
        return NumberLiteral(number->getText());
    auto* items = ctx->testlist_comp();
    if (ctx->OPEN_PAREN() && ctx->CLOSE_PAREN())
    {
        if (ctx->yield_expr())
            return visitText(ctx->yield_expr());
        if (!items)
            return std::string("tuple({})");
        // Comprehensions must be recognised before the comma test and the plain case, which look
        // only at the list of tests and would lose the loops.
        if (items->comp_for())
            return GeneratorExpression(visitText(items->test(0)), items->comp_for());
        // The comma makes the tuple, not the parentheses: "(a,)" gives "tuple({a})", while "(a)"
        // stays "(a)". Keeping those parentheses matters, because operators are pasted around this
        // text and "(a + b) * c" would otherwise regroup.
        if (!items->COMMA().empty())
            return "tuple({" + Joined(items->test(), ", ") + "})";
        return "(" + Joined(items->test(), ", ") + ")";
    }
    if (ctx->OPEN_BRACK() && ctx->CLOSE_BRACK())
    {
        if (!items)
            return std::string("list({_to_null()})");
        if (items->comp_for())
            return Comprehension("(function()\nlocal __comp_for_list__ = list({})\n",
                                 "__comp_for_list__.append(" + visitText(items->test(0)) + ")", items->comp_for(),
                                 "return __comp_for_list__\nend)()");
        return "list({_to_null(" + Joined(items->test(), ", ") + ")})";
    }
    if (ctx->OPEN_BRACE() && ctx->CLOSE_BRACE())
    {
        auto* maker = ctx->dictorsetmaker();
        if (!maker)
            return std::string("dict({})");
        // A set or dict comprehension already builds its own container, so its text is used
        // without another "set({...})" or "dict({...})" around it.
        if (maker->comp_for())
            return visitText(maker);
        if (maker->COLON().empty())
            return "set({" + visitText(maker) + "})";
        return "dict({" + visitText(maker) + "})";
    }
    return visitChildren(ctx);
}

antlrcpp::Any Python3ToLuaVisitor::visitDictorsetmaker(Python3Parser::DictorsetmakerContext* ctx)
{
    const auto tests = ctx->test();
    if (auto* loops = ctx->comp_for())
    {
        // A colon is what tells a dict from a set. Each comprehension runs in its own Lua function
        // that is called on the spot, so its statements can stand where an expression is expected
        // and its accumulator cannot clash with that of a nested one.
        if (ctx->COLON().empty())
            return Comprehension("(function()\nlocal __comp_for_set__ = set({})\n",
                                 "__comp_for_set__.add(" + visitText(At(tests, 0)) + ")", loops,
                                 "return __comp_for_set__\nend)()");
        const std::string key = visitText(At(tests, 0));
        const std::string value = visitText(At(tests, 1));
        return Comprehension("(function()\nlocal __comp_for_dict__ = dict({})\n",
                             "__comp_for_dict__[" + key + "] = " + value, loops,
                             "return __comp_for_dict__\nend)()");
    }
    if (ctx->COLON().empty())
        return "_to_null(" + Joined(tests, ", ") + ")";
    std::vector<std::string> pairs;
    // Tests alternate between key and value, so {1: 2} gives "[_to_null(1)] = _to_null(2)". A last
    // key without a value, left by a syntax error, is skipped.
    for (size_t i = 0; i + 1 < tests.size(); i += 2)
        pairs.push_back("[_to_null(" + visitText(tests[i]) + ")] = _to_null(" + visitText(tests[i + 1]) + ")");
    return Join(pairs, ", ");
}

std::string Python3ToLuaVisitor::Comprehension(const std::string& prefix, const std::string& element,
                                               Python3Parser::Comp_forContext* loops, const std::string& suffix)
{
    // comprehensionBody carries the element text down to the innermost loop or condition. It is
    // saved because the iterable or a condition can hold another comprehension, which would
    // otherwise replace the text before this one has used it.
    std::string saved = std::move(comprehensionBody);
    comprehensionBody = element;
    std::string text = prefix + visitText(loops) + suffix;
    comprehensionBody = std::move(saved);
    return text;
}

std::string Python3ToLuaVisitor::GeneratorExpression(const std::string& element,
                                                     Python3Parser::Comp_forContext* loops)
{
    // Emits coroutine.yield without touching inGenerator: the yield belongs to the coroutine made
    // here, and the function around the expression does not become a generator through it.
    return Comprehension("coroutine_wrap(function()\n", "coroutine.yield(" + element + ")", loops, " end)");
}

antlrcpp::Any Python3ToLuaVisitor::visitComp_for(Python3Parser::Comp_forContext* ctx)
{
    // Clauses nest in source order, and the last one takes the element. "[x for x in xs if x]"
    // gives "for _, x in xs do", inside it "if (x) then", and inside that the append of x; each
    // clause adds its own "end".
    const std::string inner = ctx->comp_iter() ? visitText(ctx->comp_iter()) : comprehensionBody;
    return "for _, " + visitText(ctx->exprlist()) + " in " + visitText(ctx->or_test()) + " do\n" + inner + "\nend\n";
}

antlrcpp::Any Python3ToLuaVisitor::visitComp_if(Python3Parser::Comp_ifContext* ctx)
{
    const std::string condition = visitText(ctx->test_nocond());
    const std::string inner = ctx->comp_iter() ? visitText(ctx->comp_iter()) : comprehensionBody;
    return "if (" + condition + ") then\n" + inner + "\nend\n";
}

antlrcpp::Any Python3ToLuaVisitor::visitTrailer(Python3Parser::TrailerContext* ctx)
{
    if (ctx->OPEN_BRACK())
        return "[_to_null(" + visitText(ctx->subscriptlist()) + ")]";
    auto* args = ctx->arglist();
    if (!ctx->OPEN_PAREN() || !args)
        return visitChildren(ctx);
    std::vector<std::string> positional, keywords;
    for (auto* argument : args->argument())
    {
        // Lua has no keyword arguments, so they are gathered into one table that follows the
        // positional ones: "f(1, a=2)" becomes "f(1, {a = 2})", and "f(a=2)" becomes "f({a = 2})".
        if (argument->ASSIGN())
            keywords.push_back(visitText(argument->name()) + " = " + visitText(argument->test()));
        else
            positional.push_back(visitText(argument));
    }
    std::string text = "(" + Join(positional, ", ");
    if (!keywords.empty())
        text += (positional.empty() ? "{" : ", {") + Join(keywords, ", ") + "}";
    return text + ")";
}

antlrcpp::Any Python3ToLuaVisitor::visitArgument(Python3Parser::ArgumentContext* ctx)
{
    // "f(*xs)" becomes "f(unpack(xs))". Lua passes on all the values of unpack only when it is the
    // last argument.
    if (ctx->STAR())
        return "unpack(" + visitText(ctx->test()) + ")";
    // A generator expression as the only argument, written without its own
    // parentheses.
    if (ctx->comp_for())
        return GeneratorExpression(visitText(ctx->test()), ctx->comp_for());
    return visitChildren(ctx);
}

antlrcpp::Any Python3ToLuaVisitor::visitSubscript_(Python3Parser::Subscript_Context* ctx)
{
    const auto tests = ctx->test();
    auto* colon = ctx->COLON();
    if (!colon)
        return visitText(At(tests, 0));
    auto* sliceop = ctx->sliceop();
    // The step belongs to the sliceop node and is not among tests, so "a[::2]" has no tests and
    // ends as "slice(nil, nil, 2)".
    const std::string step = sliceop && sliceop->test() ? visitText(sliceop->test()) : std::string("nil");
    if (tests.size() >= 2)
        return "slice(" + visitText(tests[0]) + ", " + visitText(tests[1]) + ", " + step + ")";
    if (tests.size() == 1)
    {
        // With a single bound, only its position relative to the colon tells start from end:
        // "a[1:]" gives "slice(1, nil, nil)" and "a[:2]" gives "slice(nil, 2, nil)".
        const bool isStart = tests[0]->getStart()->getTokenIndex() < colon->getSymbol()->getTokenIndex();
        const std::string bound = visitText(tests[0]);
        return isStart ? "slice(" + bound + ", nil, " + step + ")" : "slice(nil, " + bound + ", " + step + ")";
    }
    return "slice(nil, nil, " + step + ")";
}

// ---------------------------------------------------------------------------
// Assignments and simple statements

antlrcpp::Any Python3ToLuaVisitor::visitExpr_stmt(Python3Parser::Expr_stmtContext* ctx)
{
    if (ctx->augassign())
        return AugmentedAssignment(ctx);
    if (ctx->ASSIGN().empty())
        return visitChildren(ctx);
    return Assignment(ctx);
}

std::string Python3ToLuaVisitor::Assignment(Python3Parser::Expr_stmtContext* ctx)
{
    auto lists = ctx->testlist_star_expr();
    if (lists.empty())
        return visitChildren(ctx);
    std::string value;
    const auto yields = ctx->yield_expr();
    // When the value is a yield, it is not among lists, so every list is a target. Otherwise the
    // last list is the value and must be removed before the targets are walked.
    if (!yields.empty())
        value = visitText(yields.back());
    else
    {
        value = visitText(lists.back());
        lists.pop_back();
    }
    std::string text;
    // A chain is split from right to left: "a = b = f()" gives "b=f()" and then "a=b". Handing the
    // target on as the next value keeps f() from being called twice.
    for (size_t k = lists.size(); k-- > 0;)
    {
        bool isLocal = false;
        for (auto* target : lists[k]->test())
        {
            const std::string name = visitText(target);
            if (!scope->declare(name))
                continue;
            // At depth 0 the statement can carry "local" itself. Deeper down, such a local would
            // end with its Lua block although the Python name lives on, so the declaration moves
            // to the top of the function or module. Parameters are left out there, because a bare
            // "local p" ahead of the body would hide the argument behind nil.
            if (m_blockDepth == 0)
                isLocal = true;
            else if (!scope->params.count(name))
                scope->blockLocals.push_back(name);
        }
        const std::string lhs = visitText(lists[k]);
        text += (isLocal ? "local " : "") + lhs + "=" + value + "\n";
        value = lhs;
    }
    return text;
}

std::string Python3ToLuaVisitor::AugmentedAssignment(Python3Parser::Expr_stmtContext* ctx)
{
    const std::string op = ctx->augassign()->getText();
    if (!ctx->testlist_star_expr(0))
        return {};
    const auto targets = ctx->testlist_star_expr(0)->test();
    std::vector<Python3Parser::TestContext*> values;
    if (auto* testlist = ctx->testlist())
        values = testlist->test();
    std::string text;
    for (size_t k = targets.size(); k-- > 0;)
    {
        // A syntax error can leave a target without a value; it is skipped instead of being paired
        // with a missing node.
        if (k >= values.size())
            continue;
        const std::string l = visitText(targets[k]);
        const std::string r = visitText(values[k]);
        // Operators written out keep the right side together.
        const std::string grouped = IsSingleOperand(values[k]) ? r : "(" + r + ")";
        // "x -= a - b" has to become "x = x - (a - b)", or the second minus would apply to x. The
        // branches that emit a call pass r as an argument of its own and need no grouping.
        if (op == "+=")
            text += l + " = " + l + " + " + grouped + "\n";
        else if (op == "-=")
            text += l + " = " + l + " - " + grouped + "\n";
        else if (op == "*=")
            text += l + " = " + l + " * " + grouped + "\n";
        else if (op == "/=")
            text += l + " = " + l + " / " + grouped + "\n";
        else if (op == "%=")
            text += l + " = mod_operator(" + l + ", " + r + ")\n";
        else if (op == "//=")
            text += l + " = math.floor(" + l + " / " + grouped + ")\n";
        else if (op == "**=")
            text += l + " = math.pow(" + l + ", " + r + ")\n";
        else if (op == "&=")
            text += l + " = bit.band(" + l + ", " + r + ")\n";
        else if (op == "|=")
            text += l + " = bit.bor(" + l + ", " + r + ")\n";
        else if (op == "^=")
            text += l + " = bit.bxor(" + l + ", " + r + ")\n";
        else if (op == "<<=")
            text += l + " = bit.blshift(" + l + ", " + r + ")\n";
        else if (op == ">>=")
            text += l + " = bit.brshift(" + l + ", " + r + ")\n";
    }
    return text;
}

antlrcpp::Any Python3ToLuaVisitor::visitDel_stmt(Python3Parser::Del_stmtContext* ctx)
{
    // "del a, b" becomes "a,b = nil". Lua fills missing values with nil, so one nil clears all the
    // targets.
    return visitText(ctx->exprlist()) + " = nil";
}

// Empty text is enough, as Lua accepts a block without statements.
antlrcpp::Any Python3ToLuaVisitor::visitPass_stmt(Python3Parser::Pass_stmtContext*) { return std::string(); }

antlrcpp::Any Python3ToLuaVisitor::visitAssert_stmt(Python3Parser::Assert_stmtContext* ctx)
{
    // The condition and the optional message keep their order, which is also that of Lua's assert.
    return "assert(" + Joined(ctx->test(), ", ") + ")";
}

antlrcpp::Any Python3ToLuaVisitor::visitGlobal_stmt(Python3Parser::Global_stmtContext* ctx)
{
    // Registering the name in the outermost scope makes later declare calls from any inner scope
    // return false. After "global n", the assignment "n = 1" in a function is therefore written as
    // "n=1" without "local". This affects only assignments translated after the statement.
    Scope* module = scope.get();
    while (module->parent)
        module = module->parent.get();
    for (auto* name : ctx->name())
        module->declare(visitText(name));
    return std::string();
}
} // namespace python2lua
