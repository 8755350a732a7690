// The translator's exact output for each construct, and the input it refuses.
#include "python2lua/PythonToLua.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using KelmEngine::KelmPythonToLua;
using KelmEngine::PythonTranslationError;

namespace
{
// One row of the table: Python source and the Lua text it has to become, compared character by
// character, blank lines included.
struct Translation
{
    // Becomes the last part of the test's name: unique, and only letters, digits and underscores.
    const char* name;
    const char* python;
    const char* lua;
};

// Found by GoogleTest through the namespace of Translation; keeps failure output to the row's name
// instead of the bytes of three pointers.
void PrintTo(const Translation& translation, std::ostream* out) { *out << translation.name; }

// An assignment writes its own line break and the Python line adds another, so "x = 1" ends in two
// while "f()" ends in one. Only the first assignment to a name gets "local", and names first
// assigned inside a block are declared ahead of it. A break becomes a goto past the else part only
// when its loop has one. Prefixed integers turn decimal up to 2^53, 9007199254740992, the end of
// the range where a double holds every integer; one more and the literal is copied. Rows fix the
// text only; PythonSnippetTest.cpp runs translated programs.
const Translation kTranslations[] = {
    {"EmptySource", "",
     ""},
    {"PassKeepsItsLineBreak", "pass\n",
     "\n"},
    {"ByteOrderMarkIsDropped", "\xef""\xbb""\xbf""x = 1\n",
     "local x=1\n\n"},
    {"SecondAssignmentIsNotLocal", "x = 1\nx = 2\n",
     "local x=1\n\nx=2\n\n"},
    {"ChainAssignsRightToLeft", "a = b = 0\n",
     "local b=0\nlocal a=b\n\n"},
    {"ChainOfOneName", "a = a = 1\n",
     "local a=1\na=a\n\n"},
    {"TupleAssignment", "a, b = 1, 2\n",
     "local a,b=1,2\n\n"},
    {"FloorDivisionAssignment", "x //= 2\n",
     "x = math.floor(x / 2)\n\n"},
    {"AddAssignment", "x += 1\n",
     "x = x + 1\n\n"},
    {"MatrixAssignmentWritesNothing", "x @= m\n",
     "\n"},
    {"AugmentedRightSideIsGrouped", "x *= a + b\n",
     "x = x * (a+b)\n\n"},
    {"AugmentedNegativeRightSide", "x -= -1\n",
     "x = x - (-1)\n\n"},
    {"AugmentedPositionWithoutValue", "a, b += 1\n",
     "a = a + 1\n\n"},
    {"PowerAndModuloAssignments", "x **= 2\nx %= 3\n",
     "x = math.pow(x, 2)\n\nx = mod_operator(x, 3)\n\n"},
    {"BitAssignments", "x &= 1\nx |= 2\nx ^= 3\nx <<= 4\nx >>= 5\n",
     "x = bit.band(x, 1)\n\nx = bit.bor(x, 2)\n\nx = bit.bxor(x, 3)\n\nx = bit.blshift(x, 4)\n\nx = bit.brshift(x, 5)\n\n"},
    {"Delete", "del a, b\n",
     "a,b = nil\n"},
    {"KeywordArgument", "f(a, b=1)\n",
     "f(a, {b = 1})\n"},
    {"KeywordArgumentsOnly", "f(b=1, c=2)\n",
     "f({b = 1, c = 2})\n"},
    {"StarArgument", "f(*args)\n",
     "f(unpack(args))\n"},
    {"CallWithoutArguments", "f()\n",
     "f()\n"},
    {"ListWithNone", "[1, None]\n",
     "list({_to_null(1, nil)})\n"},
    {"Dict", "{k: v}\n",
     "dict({[_to_null(k)] = _to_null(v)})\n"},
    {"EmptyBraces", "{}\n",
     "dict({})\n"},
    {"Set", "{1, 2}\n",
     "set({_to_null(1, 2)})\n"},
    {"TrueFalseNone", "x = [True, False, None]\n",
     "local x=list({_to_null(true, false, nil)})\n\n"},
    {"Hexadecimal", "0x1F\n",
     "31\n"},
    {"Octal", "0o17\n",
     "15\n"},
    {"Binary", "0b101\n",
     "5\n"},
    {"PrefixedWithSeparators", "0x_FF_FF\n",
     "65535\n"},
    {"PrefixedLargestExact", "0x20000000000000\n",
     "9007199254740992\n"},
    {"PrefixedTooLargeIsCopied", "0x20000000000001\n",
     "0x20000000000001\n"},
    {"DecimalAndFloatAreCopied", "1.5e3 + 10 + 0\n",
     "1.5e3+10+0\n"},
    {"NotIn", "x not in y\n",
     "not operator_in(x,y)\n"},
    {"In", "x in y\n",
     "operator_in(x,y)\n"},
    {"IsNotNone", "a is not None\n",
     "not operator_is(a,nil)\n"},
    {"Is", "a is b\n",
     "operator_is(a,b)\n"},
    {"NotEqual", "a != b\n",
     "a ~= b\n"},
    {"Equal", "a == b\n",
     "a == b\n"},
    {"ChainIsKept", "a < b < c\n",
     "a < b < c\n"},
    {"MembershipTakesTextSoFar", "a < b in c\n",
     "operator_in(a < b,c)\n"},
    {"ParenthesisedExpression", "(1)\n",
     "(1)\n"},
    {"OneElementTuple", "(1,)\n",
     "tuple({1})\n"},
    {"EmptyTuple", "()\n",
     "tuple({})\n"},
    {"EmptyList", "[]\n",
     "list({_to_null()})\n"},
    {"OnlyStarredItems", "[*a]\n",
     "list({_to_null()})\n"},
    {"AdjacentStrings", "'a' 'b'\n",
     "'a''b'\n"},
    {"ListComprehension", "[x * 2 for x in xs if x]\n",
     "(function()\nlocal __comp_for_list__ = list({})\nfor _, x in xs do\nif (x) then\n__comp_for_list__.append(x*2)\nend\n\nend\nreturn __comp_for_list__\nend)()\n"},
    {"SetComprehension", "{x for x in xs}\n",
     "(function()\nlocal __comp_for_set__ = set({})\nfor _, x in xs do\n__comp_for_set__.add(x)\nend\nreturn __comp_for_set__\nend)()\n"},
    {"DictComprehension", "{k: v for k, v in items}\n",
     "(function()\nlocal __comp_for_dict__ = dict({})\nfor _, k,v in items do\n__comp_for_dict__[k] = v\nend\nreturn __comp_for_dict__\nend)()\n"},
    {"NestedComprehensionLoops", "[x for a in b for x in a]\n",
     "(function()\nlocal __comp_for_list__ = list({})\nfor _, a in b do\nfor _, x in a do\n__comp_for_list__.append(x)\nend\n\nend\nreturn __comp_for_list__\nend)()\n"},
    {"GeneratorExpression", "(x for x in xs)\n",
     "coroutine_wrap(function()\nfor _, x in xs do\ncoroutine.yield(x)\nend\n end)\n"},
    {"GeneratorExpressionAsOnlyArgument", "sum(x for x in xs)\n",
     "sum(coroutine_wrap(function()\nfor _, x in xs do\ncoroutine.yield(x)\nend\n end))\n"},
    {"Subscript", "a[i]\n",
     "a[_to_null(i)]\n"},
    {"SliceFrom", "a[1:]\n",
     "a[_to_null(slice(1, nil, nil))]\n"},
    {"ReversingSlice", "a[::-1]\n",
     "a[_to_null(slice(nil, nil, -1))]\n"},
    {"SliceTo", "a[:2]\n",
     "a[_to_null(slice(nil, 2, nil))]\n"},
    {"FullSlice", "a[1:2:3]\n",
     "a[_to_null(slice(1, 2, 3))]\n"},
    {"EmptySlice", "a[:]\n",
     "a[_to_null(slice(nil, nil, nil))]\n"},
    {"Attribute", "a.b.c\n",
     "a.b.c\n"},
    {"DecoratorsInSourceOrder", "@a\n@b(1)\ndef f():\n    pass\n",
     "function f()\n\n    \n\nend\nf = (a())(b(1))(f)\n"},
    {"DecoratedClass", "@d\nclass C:\n    pass\n",
     "local C = class(function(C)\n    \n\nreturn C\nend, {}, 'C')\nC = (d())(C)\n"},
    {"Generator", "def g():\n    yield 1\n",
     "function g()\n\n    coroutine.yield(1)\n\nend\ng = meta_generator(g)\n"},
    {"NestedGeneratorMarksOnlyItself", "def outer():\n    def inner():\n        yield 1\n    return inner\n",
     "function outer()\n\n    function inner()\n\n        coroutine.yield(1)\n end\ninner = meta_generator(inner)\nreturn inner\n\nend\n"},
    {"YieldFrom", "def f():\n    yield from g()\n",
     "function f()\n\n    coroutine.yield(g())\n\nend\nf = meta_generator(f)\n"},
    {"YieldAsValue", "def f():\n    x = yield 2\n",
     "function f()\n\n    local x=coroutine.yield(2)\n\n\nend\nf = meta_generator(f)\n"},
    {"LambdaWithoutParameters", "lambda: 0\n",
     "function()\n return 0\nend\n"},
    {"LambdaWithDefault", "lambda a, b=2: a\n",
     "function(a,b)\nif b == nil then b = 2 end\n return a\nend\n"},
    {"LambdaInComprehensionCondition", "[x for x in y if lambda: x]\n",
     "(function()\nlocal __comp_for_list__ = list({})\nfor _, x in y do\nif (function() \n return x\nend) then\n__comp_for_list__.append(x)\nend\n\nend\nreturn __comp_for_list__\nend)()\n"},
    {"ClassWithFieldAndMethod", "class A:\n    x = 1\n    def f(self):\n        return self\n",
     "local A = class(function(A)\n    A.x=1\n\nfunction A.f(self)\n\n        return self\n\nend\n\nreturn A\nend, {}, 'A')\n"},
    {"ClassQualifiesAttributeNames", "class C:\n    o.a\n",
     "local C = class(function(C)\n    C.o.C.a\n\nreturn C\nend, {}, 'C')\n"},
    {"ClassBasesAndKeywords", "class A(B, metaclass=M):\n    pass\n",
     "local A = class(function(A)\n    \n\nreturn A\nend, {B,metaclass=M}, 'A')\n"},
    {"ImportAs", "import os.path as p\n",
     "local p = _require(\"os.path\")\n\n"},
    {"Import", "import m\n",
     "local m = _require(\"m\")\n\n"},
    {"ImportFrom", "from m import x\n",
     "local x = _require(\"m\").x\n\n"},
    {"RelativeImportOfPackage", "from . import x\n",
     "\n"},
    {"ImportEveryName", "from m import *\n",
     "\n"},
    {"RelativeImportDropsDots", "from .m import a as b\n",
     "local b = _require(\"m\").a\n\n"},
    {"DefaultsAndStarParameter", "def f(a, b=2, *rest):\n    return b\n",
     "function f(a,b,...)\nif b == nil then b = 2 end\nlocal rest = list({...})\n\n    return b\n\nend\n"},
    {"KeywordOnlyMarker", "def f(a, *, b):\n    pass\n",
     "function f(a,...,b)\n\n    \n\nend\n"},
    {"DoubleStarParameterIsCopied", "def f(**kw):\n    pass\n",
     "function f(**kw)\n\n    \n\nend\n"},
    {"NestedFunctionHasNoPrologue", "def f(a, b=2):\n    def g():\n        return 1\n    return g\n",
     "function f(a,b)\nif b == nil then b = 2 end\n\n    function g()\n\n        return 1\n end\nreturn g\n\nend\n"},
    {"NameFirstAssignedInBranches", "if a:\n    x = 1\nelse:\n    x = 2\nprint(x)\n",
     "local x\nif (a) then\n    x=1\n\n\nelse\n    x=2\n\n\nend\nprint(x)\n"},
    {"BlockLocalsFollowThePrologue", "def f(x, n=1):\n    if x:\n        x = 1\n        y = 2\n    return y\n",
     "function f(x,n)\nif n == nil then n = 1 end\nlocal y\n\n    if (x) then\n        x=1\n\ny=2\n\n end\nreturn y\n\nend\n"},
    {"NameAssignedBeforeTheBlock", "x = 0\nwhile x:\n    x = 1\n",
     "local x=0\n\nwhile (x) do\n    x=1\n\n\nend\n"},
    {"OneLineSuites", "if a: b()\nelif c: d()\nelif e: f()\nelse: g()\n",
     "if (a) then b()\nelseif (c) then d()\nelseif (e) then f()\nelse g()\nend\n"},
    {"IfElse", "if a:\n    b()\nelse:\n    c()\n",
     "if (a) then\n    b()\n\nelse\n    c()\n\nend\n"},
    {"WhileElse", "while a:\n    if b: break\nelse:\n    c()\n",
     "while (a) do\n    if (b) then goto loop_else_1\nend\n\nend\ndo\n    c()\n\nend\n::loop_else_1::\n"},
    {"ForTargets", "for k, v in items:\n    print(k)\n",
     "for _, k,v in items do\n    print(k)\n\nend\n"},
    {"ForElse", "for x in y:\n    if x: break\nelse:\n    z()\n",
     "for _, x in y do\n    if (x) then goto loop_else_1\nend\n\nend\ndo\n    z()\n\nend\n::loop_else_1::\n"},
    {"BreakInNestedLoopOfElseLoop", "for x in y:\n    while 1:\n        break\nelse:\n    z()\n",
     "for _, x in y do\n    while (1) do\n        break\n\nend\n\nend\ndo\n    z()\n\nend\n::loop_else_1::\n"},
    {"Continue", "for x in y:\n    if x: continue\n    f(x)\n",
     "for _, x in y do\n    if (x) then goto continue\nend\nf(x)\n\n::continue::\nend\n"},
    {"Break", "while 1:\n    break\n",
     "while (1) do\n    break\n\nend\n"},
    {"ReturnBare", "def f():\n    return\n",
     "function f()\n\n    return \n\nend\n"},
    {"ReturnValues", "def f():\n    return 1, 2\n",
     "function f()\n\n    return 1,2\n\nend\n"},
    {"Raise", "raise E\n",
     "raiseE\n"},
    {"AssertWithMessage", "assert x, 'msg'\n",
     "assert(x, 'msg')\n"},
    {"Assert", "assert x\n",
     "assert(x)\n"},
    {"GlobalStatement", "def f():\n    global g\n    g = 5\n",
     "function f()\n\n    \ng=5\n\n\nend\n"},
    {"WithoutGlobalStatement", "def f():\n    g = 5\n",
     "function f()\n\n    local g=5\n\n\nend\n"},
    {"EnclosingNameIsNotRedeclared", "x = 1\ndef f():\n    x = 2\n",
     "local x=1\n\nfunction f()\n\n    x=2\n\n\nend\n"},
    {"AttributeSubscriptAndGlobalsTable", "obj.attr = 1\nd[k] = 2\n_G = 3\n",
     "obj.attr=1\n\nd[_to_null(k)]=2\n\n_G=3\n\n"},
    {"SubtractNegative", "a - -b\n",
     "a- -b\n"},
    {"DoubleMinus", "--x\n",
     "x\n"},
    {"Minus", "-x\n",
     "-x\n"},
    {"Invert", "~m\n",
     "bit.bnot(m)\n"},
    {"DoubleInvert", "~~m\n",
     "m\n"},
    {"Plus", "+x\n",
     "x\n"},
    {"PlusMinusKeepsTheMinus", "+-x\n",
     "-x\n"},
    {"MinusInvert", "-~x\n",
     "-bit.bnot(x)\n"},
    {"InvertMinus", "~-x\n",
     "bit.bnot(-x)\n"},
    {"PowerThenModulo", "2 ** 3 % 5\n",
     "mod_operator(math.pow(2, 3), 5)\n"},
    {"FloorDivision", "a // b\n",
     "math.floor(a / b)\n"},
    {"BitOperators", "a << 1 | b >> 2 & c ^ d\n",
     "bit.bor(bit.blshift(a, 1), bit.bxor(bit.band(bit.brshift(b, 2), c), d))\n"},
    {"ParenthesesKept", "(a + b) * c\n",
     "(a+b)*c\n"},
    {"OrAnd", "a or b and c\n",
     "a or b and c\n"},
    {"Not", "not a\n",
     "not a\n"},
    {"NotOfComparisonIsGrouped", "not a == b\n",
     "not (a == b)\n"},
    {"NotOfMembership", "not x in y\n",
     "not operator_in(x,y)\n"},
    {"ConditionalExpression", "a if c else b\n",
     "(c) and (a) or (b)\n"},
    {"Docstring", "\"\"\"doc\"\"\"\n",
     "--[[doc]]\n"},
    {"DocstringWithClosingBrackets", "\"\"\"a]]b\"\"\"\n",
     "--[=[a]]b]=]\n"},
    {"DocstringEndingInBracket", "'''a]'''\n",
     "--[=[a]]=]\n"},
    {"PrefixedStringIsCopied", "r'x'\n",
     "r'x'\n"},
    {"NoFinalLineBreak", "x = 1",
     "local x=1\n"},
    {"EndOfInputInsideBlock", "if a:\n    print(x)",
     "if (a) then\n    print(x)\n\nend\n"},
    {"SyntaxErrorStillTranslates", "print(x",
     "print(x)"},
    {"AnnotatedAssignment", "x: int = 5\n",
     "x:int=5\n"},
    {"TryIsJoined", "try:\n    a()\nexcept E as e:\n    b()\n",
     "try:\n    a()\n\nexceptEase:\n    b()\n\n"},
    {"CrLfLineBreaks", "x = 1\r\nprint(x)\r\n",
     "local x=1\n\r\nprint(x)\r\n"},
    {"StatementList", "a = 1; b = 2\n",
     "local a=1\n;local b=2\n\n"},
    {"CommentsAndBlankLines", "# c\nx = 1\n\n\n# d\ny = 2\n",
     "\nlocal x=1\n\nlocal y=2\n\n"},
    {"NonAsciiNamesAndStrings", "caf\xc3""\xa9"" = '\xc3""\xbc""'\n",
     "local caf\xc3""\xa9""='\xc3""\xbc""'\n\n"},
};

// Adds nothing to the base; a suite needs a fixture class of its own to tie TEST_P to the
// parameter type and to the instantiation below.
class PythonToLuaTranslation : public testing::TestWithParam<Translation>
{
};

// Runs once per row. The whole output is compared, so a change in spacing or line breaks fails
// here even when the Lua would behave the same.
TEST_P(PythonToLuaTranslation, GivesExactLuaText)
{
    // Some rows hold syntax errors, such as "print(x" without its closing bracket, and the
    // translator reports those on standard error. Capturing keeps them out of the test log.
    testing::internal::CaptureStderr();
    const std::string lua = KelmPythonToLua(GetParam().python);
    // The text is thrown away, but the call is needed: it ends the capture, and GoogleTest allows
    // only one at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(lua, GetParam().lua);
}

// The generator names a case after its row, for example
// Constructs/PythonToLuaTranslation.GivesExactLuaText/EmptySource, so one construct can be picked
// with a filter. Without it cases would be numbered and shift whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Constructs, PythonToLuaTranslation, testing::ValuesIn(kTranslations),
                         [](const testing::TestParamInfo<Translation>& info) { return info.param.name; });

// Covers the reporting side that the table ignores: where an error is said to be, how many are
// written, and that translation goes on after one.
TEST(PythonToLua, SyntaxErrorsAreReportedOnStandardError)
{
    testing::internal::CaptureStderr();
    const std::string lua = KelmPythonToLua("x = (1 +\ny = 2\n");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("line 2:"), std::string::npos) << errors;
    // An ordinary syntax error does not raise; the caller still receives the parts that were
    // recognised.
    EXPECT_FALSE(lua.empty());

    testing::internal::CaptureStderr();
    KelmPythonToLua("x = 1\n");
    // Valid source must leave standard error empty, so text appearing there can be taken as a sign
    // of an error.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Up to the limit, every error is reported and the rest still translates.
    testing::internal::CaptureStderr();
    const std::string partial = KelmPythonToLua("x = )\ny = 2\n");
    const std::string reported = testing::internal::GetCapturedStderr();
    // rfind with position 0 can only match at the start, so this is a prefix test. Lines count
    // from 1 and columns from 0: in "x = )" the bracket is the fifth character, column 4.
    EXPECT_EQ(reported.rfind("line 1:4 mismatched input ')'", 0), 0u) << reported;
    // One line break means one message: the parser recovers without a string of follow-up errors
    // for the same bracket.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    // Recovery reaches the next statement, which comes out just as it would on its own, "local"
    // included.
    EXPECT_NE(partial.find("local y=2\n"), std::string::npos) << partial;
}

// Input that has to raise PythonTranslationError, with the complete message expected from it.
struct Refusal
{
    const char* name;
    // An owning string, unlike the other two fields, because many inputs are put together at run
    // time by Repeat and no literal would keep them alive.
    std::string python;
    const char* message;
};

// Joins count copies without a separator, and gives an empty string for 0. The piece may be longer
// than one character: "[{(" taken 67 times opens 201 brackets.
std::string Repeat(const std::string& piece, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

// Prints the name alone; the inputs run to tens of thousands of characters and would bury a
// failure message.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

// Separate from PythonToLuaTranslation because a fixture is bound to one parameter type.
class PythonToLuaRefusal : public testing::TestWithParam<Refusal>
{
};

// Passes only when the call raises the translator's own error type with the right text. An
// exception of another type is not caught here and makes GoogleTest fail the case.
TEST_P(PythonToLuaRefusal, RaisesAnError)
{
    // Started outside the try block so that the normal path and the caught error both reach the
    // matching call at the end. Syntax errors may be written before the limit on them is hit.
    testing::internal::CaptureStderr();
    try
    {
        KelmPythonToLua(GetParam().python);
        // Reached only when the call returned; the failure is recorded and the test carries on to
        // end the capture.
        ADD_FAILURE() << "no error raised";
    }
    catch (const PythonTranslationError& e)
    {
        // Compares the characters; EXPECT_EQ on two C strings would compare the pointers.
        EXPECT_STREQ(e.what(), GetParam().message);
    }
    // Must run before the test ends, or the capture would still be open when the next test starts
    // its own.
    testing::internal::GetCapturedStderr();
}

// The counted rows sit just past a limit: 201 brackets, whether of one kind or mixed, 201 signs in
// a row, 21 broken lines. The tests below accept 200 brackets and 200 signs, so each pair pins its
// boundary from both sides. The rows with 5000 repeats lie far beyond any sensible depth and ask
// for an orderly error instead of an exhausted stack. The first four cover malformed UTF-8: a byte
// that never occurs, a sequence cut short, a needlessly long form and a surrogate.
INSTANTIATE_TEST_SUITE_P(
    Input, PythonToLuaRefusal,
    testing::Values(
        Refusal{"InvalidByte", "x = '\xff'\n", "UTF-8 string contains an illegal byte sequence"},
        Refusal{"TruncatedSequence", "x = '\xc3", "UTF-8 string contains an illegal byte sequence"},
        Refusal{"OverlongForm", "x = '\xc0\xaf'\n", "UTF-8 string contains an illegal byte sequence"},
        Refusal{"Surrogate", "x = '\xed\xa0\x80'\n", "UTF-8 string contains an illegal byte sequence"},
        Refusal{"TooManyBrackets", Repeat("(", 201) + "1" + Repeat(")", 201) + "\n", "too many nested parentheses"},
        Refusal{"TooManyOpenBracketsOfAnyKind", Repeat("[{(", 67) + "\n", "too many nested parentheses"},
        Refusal{"LongSignRun", "x = " + Repeat("-", 201) + "y\n", "source is nested too deeply"},
        Refusal{"TooManySyntaxErrors", Repeat("x = )\n", 21), "too many syntax errors"},
        Refusal{"DeepNegation", Repeat("not ", 5000) + "x\n", "source is nested too deeply"},
        Refusal{"DeepLambdas", Repeat("lambda: ", 5000) + "x\n", "source is nested too deeply"},
        Refusal{"DeepConditionals", "x = " + Repeat("a if b else ", 5000) + "c\n", "source is nested too deeply"},
        Refusal{"LongOperatorChain", "x = 1" + Repeat(" + 1", 5000) + "\n", "source is nested too deeply"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Guards the rules that read children of the syntax tree: each one has to cope with a child that
// is absent. Only the lack of an exception is checked; the text produced for such input is left
// open.
TEST(PythonToLua, IncompleteStatementsStillTranslate)
{
    // After a syntax error the tree lacks parts that each rule would read.
    const char* const broken[] = {
        "for x in y:\n", "for x in range(6) if x\n", "while a:", "if a:\nelif b:\nelse:", "if", "def", "def f(",
        "class A(", "import", "from . import", "from m import (", "x +=", "a, b += ", "a = ", "@d\n", "async", "async def",
        "lambda", "[x for", "{*a for a in b}", "{k: for k in v}", "a[", "a[1:", "f(*)", "f(a=)", "not", "x if", "yield from",
        "match x:\n    case", "x = 1 +\n", "a < ", "- ", "(", "[*a]\nprint(", "try:\n", "with", "del", "assert",
        "global", "return *", "x = \"\"\"unterminated\n", "\t\tx = 1\n  y = 2\n", "\\\n", "$ ? !",
    };
    // An input added here has to stay under the limits on nesting and on the number of syntax
    // errors, since going past them raises by design.
    for (const char* python : broken)
    {
        // Opened and closed inside the loop, because a second capture cannot begin while the first
        // is running.
        testing::internal::CaptureStderr();
        // A non-fatal check, so the remaining inputs are still tried; the source is printed to
        // tell which one raised.
        EXPECT_NO_THROW(KelmPythonToLua(python)) << python;
        testing::internal::GetCapturedStderr();
    }
}

// The accepted side of the bracket limit; the TooManyBrackets row holds the refused side with 201.
TEST(PythonToLua, AcceptsTheDeepestAllowedBrackets)
{
    const std::string lua = KelmPythonToLua(Repeat("(", 200) + "1" + Repeat(")", 200) + "\n");
    // Parentheses around a plain expression are copied, not simplified, so all 200 pairs come back
    // and input and output are the same text.
    EXPECT_EQ(lua, Repeat("(", 200) + "1" + Repeat(")", 200) + "\n");
}

// The accepted side of the sign limit, and a check that long runs are reduced.
TEST(PythonToLua, AcceptsTheLongestAllowedSignRun)
{
    // The first of the 200 signs subtracts and the other 199 negate. Negations cancel in pairs,
    // which leaves one. The space in "- -" has to stay: two adjacent minus signs start a comment
    // in Lua and would swallow the rest of the line.
    EXPECT_EQ(KelmPythonToLua("x = a" + Repeat("-", 200) + "b\n"), "local x=a- -b\n\n");
}

// Within one source a second "x = 1" would lose its "local", as the row SecondAssignmentIsNotLocal
// shows.
TEST(PythonToLua, EachCallStartsFromFreshScopes)
{
    EXPECT_EQ(KelmPythonToLua("x = 1\n"), "local x=1\n\n");
    // Getting "local" again proves that the name recorded by the first call is gone; a leftover
    // would yield "x=1" and make the result depend on earlier translations.
    EXPECT_EQ(KelmPythonToLua("x = 1\n"), "local x=1\n\n");
}
} // namespace
