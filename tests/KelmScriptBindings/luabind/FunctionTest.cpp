/*
 * Binds small native functions with luabind's def, namespace_ and class_, calls them from Lua
 * scripts and checks the results or the error text. Each native shows one trait of a call, such as
 * argument order, an out-value, a thrown exception or a null string. A test binds what it needs
 * into its own LuaTestState with module, then uses Run, where an empty string means the script
 * succeeded, or Get, which evaluates an expression. g_guards is shared by the natives that count
 * destructor runs, so a test that checks it resets it first. Two tests near the end also compare
 * the detail stack readers with the Lua API.
 */
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

using namespace luabind;

namespace {

int Add(int a, int b) { return a + b; }
// Each overload returns the name of the Lua type it stands for, so a script can see which one was
// chosen. Taking an address needs a cast, because the name alone is ambiguous.
std::string Kind(double) { return "number"; }
std::string Kind(const std::string&) { return "string"; }
std::string Kind(bool) { return "boolean"; }
int Arity0() { return 0; }
// An object parameter accepts a value of whatever type, nil included, so only the argument count
// separates the Arity functions.
int Arity1(const object&) { return 1; }
int Arity2(const object&, const object&) { return 2; }
const char* TextOrNull(const char* s) { return s ? "text" : "null"; }
const char* NullText() { return nullptr; }

// The two offsets differ so that swapped out-values would show: channel 5 gives 6 and 7.
void GetPair(int channel, int* priority, int* transport)
{
    *priority = channel + 1;
    *transport = channel + 2;
}

bool Divide(int a, int b, int& quotient)
{
    // Returns before writing quotient, so the script then sees whatever value the binding gave the
    // out-value beforehand; the test expects 0.
    if (b == 0)
        return false;
    quotient = a / b;
    return true;
}

// Leaves two values above its argument: they become its results.
void LeaveValues(const object& first, lua_State* L)
{
    // Push order is result order: the argument comes back first, then "two".
    first.push(L);
    lua_pushstring(L, "two");
}

int g_guards = 0;
// Counts destructor runs, which shows whether a native frame was unwound when it was left by an
// exception or a Lua error.
struct Guard {
    ~Guard() { ++g_guards; }
};

void Throws()
{
    // Has to be constructed before the throw, or there would be nothing to unwind and g_guards
    // would stay 0.
    Guard g;
    throw std::runtime_error("native failure");
}

void ThrowsInt()
{
    // An int is not a std::exception and carries no message, so the binding has to fall back to a
    // general text.
    throw 42;
}

// A Lua error raised inside the native unwinds through it.
double CheckedNumber(lua_State* L, const object& value)
{
    // luaL_checknumber does not return for a value it can't convert, so the lua_pop below is
    // skipped on that path. The guard is declared first so that its destructor runs either way.
    Guard g;
    value.push(L);
    const double d = luaL_checknumber(L, -1);
    lua_pop(L, 1);
    return d;
}

// Many plain functions of one signature, each telling which it is.
template <int K>
int Tagged(int x)
{
    // The last two digits tell K and the rest tell x, as long as K stays below 100: Tagged<3>(7)
    // is 703.
    return x * 100 + K;
}

// Expands to one module call per K, each reopening the namespace Tag, so this also relies on
// registrations adding to an existing table. The temporary name string lives until the whole
// expression ends, which keeps its c_str() valid during registration.
template <int... K>
void BindTagged(lua_State* L, std::integer_sequence<int, K...>)
{
    (module(L)[namespace_("Tag")[def(("f" + std::to_string(K)).c_str(), &Tagged<K>)]], ...);
}

// An error raised by fn has to travel through this native frame to reach the script that called
// it.
int CallBack(const object& fn, int x)
{
    return call_function<int>(fn, x);
}

// Natives whose every argument matters in its own place, of each kind of
// converter, with a state or an out-value between the Lua arguments.
std::string Join(const std::string& a, int b, bool c, const char* d, double e)
{
    // The double is cut to an int to keep the text short: 5 gives "5", not "5.000000". A null d is
    // written as "null", so nil can be told from a string.
    return a + "," + std::to_string(b) + "," + (c ? "T" : "F") + "," + (d ? d : "null") + "," + std::to_string(static_cast<int>(e));
}
std::string Around(int first, lua_State* L, int second, int* sum)
{
    *sum = first + second;
    // The height in the middle shows how many values the script passed. Neither L nor sum takes
    // one, so around(3, 4) gives "3:2:4" with 7 as the out-value.
    return std::to_string(first) + ":" + std::to_string(lua_gettop(L)) + ":" + std::to_string(second);
}
struct Offset {
    int base = 10;
    // Subtraction makes the argument order visible: with base 10, Minus(5, 2) is 13, while swapped
    // arguments would give 7.
    int Minus(int a, int b) const { return base + a - b; }
};
// The reference needs a real Offset, while the pointer also takes nil, which arrives as null. The
// numbers on both sides show that neither converter shifts its neighbours.
std::string Between(int a, const Offset& o, const Offset* p, int b)
{
    return std::to_string(a) + "," + std::to_string(o.base) + "," + (p ? std::to_string(p->base) : "null") + "," + std::to_string(b);
}
std::string Split(int first, const object& middle, int last)
{
    // Reports the type seen in the middle place, so nil shows up as an argument of its own:
    // split(1, nil, 3) gives "1,nil,3".
    return std::to_string(first) + "," + lua_typename(middle.interpreter(), middle.type()) + "," + std::to_string(last);
}

class BindingFunctionTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so names bound in one test don't exist in the
    // next.
    LuaTestState lua;
};

TEST_F(BindingFunctionTest, NamespaceExtendsAnExistingTable)
{
    // The table exists before the binding does, and keep has to survive: namespace_ must reuse the
    // table, not replace it.
    ASSERT_EQ(lua.Run("Ns = { keep = 1 }"), "");
    module(lua.L)[namespace_("Ns")[def("add", &Add)]];
    EXPECT_EQ(lua.Get<int>("Ns.keep"), 1);
    EXPECT_EQ(lua.Get<int>("Ns.add(2, 3)"), 5);
}

TEST_F(BindingFunctionTest, NestedNamespacesNamedModuleAndGlobals)
{
    module(lua.L)[namespace_("A")[namespace_("B")[def("add", &Add)], def("zero", &Arity0)], def("gadd", &Add)];
    // The name given to module places the entries in a global table; without it they go straight
    // into the globals.
    module(lua.L, "Mod")[def("add", &Add)];
    EXPECT_EQ(lua.Get<int>("A.B.add(1, 1)"), 2);
    EXPECT_EQ(lua.Get<int>("A.zero()"), 0);
    EXPECT_EQ(lua.Get<int>("gadd(4, 5)"), 9);
    EXPECT_EQ(lua.Get<int>("Mod.add(1, 2)"), 3);
}

TEST_F(BindingFunctionTest, OverloadsChosenByCountThenStrictType)
{
    // The arity overloads differ in count, so the count alone decides. The kind overloads all take
    // one argument, so its type has to decide.
    module(lua.L)[namespace_("Ns")[def("arity", &Arity0), def("arity", &Arity1), def("arity", &Arity2),
                                   def("kind", static_cast<std::string (*)(double)>(&Kind)),
                                   def("kind", static_cast<std::string (*)(const std::string&)>(&Kind))]];
    // A later registration adds to the same name.
    module(lua.L)[namespace_("Ns")[def("kind", static_cast<std::string (*)(bool)>(&Kind))]];

    // The calls are wrapped in tostring, so number and string results compare as text. An explicit
    // nil counts as an argument: arity(nil) picks Arity1, not Arity0.
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"Ns.arity()", "0"},          {"Ns.arity(nil)", "1"},       {"Ns.arity({}, 1)", "2"},
        {"Ns.kind(1)", "number"},     {"Ns.kind('1')", "string"},   {"Ns.kind(false)", "boolean"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lua.Get<std::string>(std::string("tostring(") + c.call + ")"), c.expected) << c.call;
}

TEST_F(BindingFunctionTest, NoMatchingOverloadNamesFunctionArgumentsAndCandidates)
{
    // None of the activate overloads takes zero arguments, so the empty call fails and the error
    // has to list each candidate. An object parameter is shown as "value" and an int as "number".
    module(lua.L)[namespace_("QEL")[def("activate", &Arity2), def("activate", [](const object&, const object&, int) { return 3; }),
                                    def("activate", &Arity1), def("add", &Add)]];
    std::string error = lua.Run("QEL.activate()");
    EXPECT_NE(error.find("test:1: No matching overload found for 'QEL.activate' with arguments ()"), std::string::npos)
        << error;
    EXPECT_NE(error.find("QEL.activate(value, value)"), std::string::npos) << error;
    EXPECT_NE(error.find("QEL.activate(value, value, number)"), std::string::npos) << error;
    EXPECT_NE(error.find("QEL.activate(value)"), std::string::npos) << error;

    // Strict types: a numeric string is not a number.
    error = lua.Run("QEL.add('1', 2)");
    EXPECT_NE(error.find("No matching overload found for 'QEL.add' with arguments (string, number)"), std::string::npos)
        << error;
    EXPECT_NE(error.find("QEL.add(number, number)"), std::string::npos) << error;
    // Extra arguments do not fit either.
    EXPECT_NE(lua.Run("QEL.add(1, 2, 3)"), "");
}

TEST_F(BindingFunctionTest, NativeExceptionsBecomeScriptErrors)
{
    module(lua.L)[def("throws", &Throws), def("throwsInt", &ThrowsInt)];
    // The counter is global to the process, so counts left by other tests must be cleared.
    g_guards = 0;
    EXPECT_EQ(lua.Run("local ok, e = pcall(throws); assert(not ok); assert(e:find('native failure'), e)"), "");
    EXPECT_EQ(g_guards, 1);
    // Uncaught, the exception's message also carries the script position where the native was
    // called.
    EXPECT_NE(lua.Run("throws()").find("test:1: native failure"), std::string::npos);
    EXPECT_NE(lua.Run("throwsInt()").find("unknown native exception"), std::string::npos);
    // The state keeps working.
    EXPECT_EQ(lua.Get<int>("1 + 1"), 2);
}

TEST_F(BindingFunctionTest, LuaErrorsPassThroughNativeFramesUnchanged)
{
    module(lua.L)[def("checked", &CheckedNumber), def("callback", &CallBack)];
    g_guards = 0;
    // The normal return destroys one Guard and the failing call below a second, which gives the
    // total of 2.
    EXPECT_EQ(lua.Get<double>("checked(2.5)"), 2.5);
    const std::string error = lua.Run("checked('x')");
    EXPECT_NE(error.find("number expected"), std::string::npos) << error;
    EXPECT_EQ(g_guards, 2); // the native's destructors ran on both paths

    EXPECT_EQ(lua.Get<int>("callback(function(x) return x * 2 end, 21)"), 42);
    // The error starts in a Lua function, crosses the native CallBack and ends in the outer script
    // with its text still present.
    const std::string callbackError = lua.Run("callback(function() error('inner') end, 1)");
    EXPECT_NE(callbackError.find("inner"), std::string::npos) << callbackError;
}

TEST_F(BindingFunctionTest, PureOutValuesBecomeExtraResults)
{
    // Placeholders count the C++ parameters from 1, so _2 and _3 are priority and transport.
    // Pointers and references both work as out-values.
    module(lua.L)[namespace_("Ns")[def("GetPair", &GetPair, pure_out_value(_2) + pure_out_value(_3)),
                                   def("Divide", &Divide, pure_out_value(_3))]];
    // GetPair returns void, so its results start with the out-values. The nil in c shows there is
    // no third result.
    EXPECT_EQ(lua.Run("local a, b, c = Ns.GetPair(5); assert(a == 6 and b == 7 and c == nil)"), "");
    // The return value comes first and the out-values follow; 7 / 2 is cut to 3 by integer
    // division.
    EXPECT_EQ(lua.Run("local ok, q = Ns.Divide(7, 2); assert(ok == true and q == 3)"), "");
    EXPECT_EQ(lua.Run("local ok, q = Ns.Divide(7, 0); assert(ok == false and q == 0)"), "");
    // The out-values take no Lua argument.
    EXPECT_NE(lua.Run("Ns.GetPair(5, 1, 1)"), "");
}

TEST_F(BindingFunctionTest, FunctionWithoutResultReturnsWhatItLeftOnTheStack)
{
    module(lua.L)[def("leave", &LeaveValues)];
    EXPECT_EQ(lua.Run("local a, b, c = leave(1); assert(a == 1 and b == 'two' and c == nil)"), "");
    // Counts the results themselves, since a trailing nil would go unnoticed in the assignment
    // above.
    EXPECT_EQ(lua.Run("assert(select('#', leave({})) == 2)"), "");
}

TEST_F(BindingFunctionTest, CStringTakesNilAndNullGivesNil)
{
    module(lua.L)[def("text", &TextOrNull), def("null", &NullText)];
    EXPECT_EQ(lua.Get<std::string>("text('a')"), "text");
    EXPECT_EQ(lua.Get<std::string>("text(nil)"), "null");
    // Lua's API would turn the number 1 into a string, but the binding's strict types refuse it.
    EXPECT_NE(lua.Run("text(1)"), "");
    EXPECT_EQ(lua.Run("assert(null() == nil)"), "");
}

// Plain functions sharing a signature each reach their own native, in every
// state they are bound in and under every name; a mismatch names the name
// that was called.
TEST_F(BindingFunctionTest, PlainFunctionsOfOneSignatureEachCallTheirOwn)
{
    constexpr int count = 20;
    LuaTestState second;
    BindTagged(lua.L, std::make_integer_sequence<int, count>{});
    BindTagged(second.L, std::make_integer_sequence<int, count>{});
    // Binds one native under a second name in this state only, so an error has to give the name
    // called, Tag.again, and not Tag.f3.
    module(second.L)[namespace_("Tag")[def("again", &Tagged<3>)]];
    for (LuaTestState* state : {&lua, &second}) {
        for (int k = 0; k < count; ++k) {
            const std::string name = "Tag.f" + std::to_string(k);
            // With x fixed at 7 the result names the native reached: f0 gives 700 and f19 gives
            // 719.
            EXPECT_EQ(state->Get<int>(name + "(7)"), 700 + k) << name;
            const std::string error = state->Run(name + "('7')");
            EXPECT_NE(error.find("No matching overload found for '" + name + "'"), std::string::npos) << error;
        }
    }
    EXPECT_EQ(second.Get<int>("Tag.again(2)"), 203);
    EXPECT_NE(second.Run("Tag.again()").find("'Tag.again'"), std::string::npos);
}

// A name bound to one overload takes exactly its arguments, each from its own
// place, whatever the converters and however many values the call passes.
TEST_F(BindingFunctionTest, SingleOverloadsReadEachArgumentFromItsPlace)
{
    // Each name here has a single overload. between is listed before class_<Offset>, which works
    // because the scripts that call it run after the whole registration.
    module(lua.L)[namespace_("Ns")[def("join", &Join), def("around", &Around, pure_out_value(_4)), def("split", &Split),
                                   def("minus", [](double a, double b) { return a - b; }), def("between", &Between),
                                   class_<Offset>("Offset").def(constructor<>()).def("Minus", &Offset::Minus)]];
    // o is a global so that the separate chunks run below can reach it.
    ASSERT_EQ(lua.Run("o = Ns.Offset()"), "");
    // The parentheses around Ns.around(3, 4) keep its first result only, while select(2, ...)
    // skips that one and leaves the sum. The colon calls pass o as the first argument, so their
    // errors list Offset first.
    struct Case {
        const char* call;
        const char* expected; // the result, or a part of the error
    } cases[] = {
        {"Ns.join('a', 2, true, 'd', 5)", "a,2,T,d,5"},
        {"Ns.join('a', 2, false, nil, 5)", "a,2,F,null,5"},
        {"Ns.join('a', 2, true, 'd')", "with arguments (string, number, boolean, string)"},
        {"Ns.join('a', 2, true, 'd', 5, 6)", "with arguments (string, number, boolean, string, number, number)"},
        {"Ns.join(2, 'a', true, 'd', 5)", "with arguments (number, string, boolean, string, number)"},
        {"Ns.join('a', 2, true, 'd', nil)", "with arguments (string, number, boolean, string, nil)"},
        {"(Ns.around(3, 4))", "3:2:4"},
        {"select(2, Ns.around(3, 4))", "7"},
        {"Ns.around(3)", "with arguments (number)"},
        {"Ns.around(3, 4, 5)", "with arguments (number, number, number)"},
        {"Ns.split(1, {}, 3)", "1,table,3"},
        {"Ns.split(1, nil, 3)", "1,nil,3"},
        {"Ns.split(1, 2)", "with arguments (number, number)"},
        {"Ns.split(1, 2, 3, 4)", "with arguments (number, number, number, number)"},
        {"Ns.minus(10, 4)", "6"},
        {"Ns.minus(10, 4, 1)", "with arguments (number, number, number)"},
        {"Ns.minus()", "with arguments ()"},
        {"o:Minus(5, 2)", "13"},
        {"o:Minus(5)", "with arguments (Offset, number)"},
        {"o:Minus(5, 2, 1)", "with arguments (Offset, number, number, number)"},
        {"Ns.between(1, o, o, 2)", "1,10,10,2"},
        {"Ns.between(1, o, nil, 2)", "1,10,null,2"},
        {"Ns.between(1, nil, o, 2)", "with arguments (number, nil, Offset, number)"},
        {"Ns.between(1, o, o)", "with arguments (number, Offset, Offset)"},
    };
    for (const Case& c : cases) {
        const std::string code = std::string("result = tostring(") + c.call + ")";
        const std::string error = lua.Run(code);
        // A row doesn't say which outcome it expects, yet the wrong one still fails: a call that
        // should be refused would give a result unlike "with arguments", and an unexpected error
        // would not contain the expected result.
        if (error.empty())
            EXPECT_EQ(lua.Get<std::string>("result"), c.expected) << c.call;
        else
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.call << ": " << error;
    }
}

// Bound entries count their arguments without calling into the VM: the count
// is lua_gettop's in the main state and in coroutines, at every height, and
// with the LuaJIT the engine links it is read directly.
TEST_F(BindingFunctionTest, ArgumentCountIsTheStackHeightInEveryThread)
{
    // Without the known layout stack_count would itself be lua_gettop, and the comparisons below
    // would prove nothing.
    EXPECT_TRUE(detail::g_stack_layout_known.load()) << "bound calls fall back to lua_gettop with this LuaJIT";
    // Saved so that the numbers pushed while comparing heights can be dropped before the scripts
    // run.
    const int top = lua_gettop(lua.L);
    for (int k = 0; k < 40; ++k) {
        EXPECT_EQ(detail::stack_count(lua.L), lua_gettop(lua.L));
        lua_pushinteger(lua.L, k);
    }
    lua_settop(lua.L, top);

    // count returns -1 when the two counts disagree, so comparing it with 2 checks both the
    // agreement and the value. Its lua_State parameter takes no Lua argument.
    module(lua.L)[namespace_("Ns")[
        def("count", [](lua_State* L, const object&, const object&) { return detail::stack_count(L) == lua_gettop(L) ? lua_gettop(L) : -1; }),
        def("minus", [](double a, double b) { return a - b; })]];
    EXPECT_EQ(lua.Get<int>("Ns.count(1, 2)"), 2);
    // co(3) yields 3, the next resumes yield 2 and 1, and the last call reaches inner(0), which
    // returns 'done'. Accepted and refused calls are thus mixed in a coroutine that is suspended
    // and resumed between them. The %( in the last pattern matches a literal parenthesis.
    EXPECT_EQ(lua.Run(R"lua(
        local function inner(depth)
            assert(Ns.count(depth, {}) == 2)
            assert(Ns.minus(depth, 1) == depth - 1)
            assert(not pcall(Ns.minus, depth, 1, 0))
            assert(not pcall(Ns.minus, depth))
            if depth > 0 then coroutine.yield(depth) return inner(depth - 1) end
            return 'done'
        end
        local co = coroutine.wrap(function(...) return inner(...) end)
        for i = 3, 1, -1 do assert(co(3) == i) end
        assert(co() == 'done')
        local ok, e = coroutine.resume(coroutine.create(function() return Ns.minus(1, 2, 3) end))
        assert(not ok and e:find("No matching overload found for 'Ns.minus' with arguments %(number, number, number%)"), e)
    )lua"),
              "");
}

// Number arguments are read from their slots with the LuaJIT the engine
// links: every class of double arrives bit for bit as the API gives it,
// nothing else passes for a number (numeric strings included), and an index
// outside the frame or a pseudo-index is left to the API.
TEST_F(BindingFunctionTest, NumberArgumentsReadFromTheirSlotsAsTheApiGivesThem)
{
    // If the slots were not known, the scripts below would only test the API path.
    EXPECT_TRUE(detail::g_number_slots_known.load()) << "bound calls ask lua_type and lua_tonumber with this LuaJIT";
    module(lua.L)[namespace_("Ns")[
        def("echo", [](double a) { return a; }),
        def("sum", [](double a, int b, float c) { return a + b + c; })]];
    // NaN is unequal to itself, so it is checked with y ~= y, and 1 / y tells 0 from negative
    // zero, which == treats as equal. nil is tried on its own at the end, because ipairs would
    // stop at it.
    EXPECT_EQ(lua.Run(R"lua(
        local numbers = {0, -0, 1, -1.5, 0.1, 2^52 + 0.5, 2^53 + 1, 1e308, -1e308, 5e-324, 1/0, -1/0, 0/0}
        for _, x in ipairs(numbers) do
            local y = Ns.echo(x)
            if x ~= x then assert(y ~= y, "nan")
            else assert(y == x and 1 / y == 1 / x, tostring(x)) end
        end
        assert(Ns.sum(1.5, 2, 0.25) == 3.75)
        for _, v in ipairs({"12", "", true, false, {}, print, coroutine.create(print), io.stdout}) do
            local ok, e = pcall(Ns.echo, v)
            assert(not ok and e:find("No matching overload found for 'Ns.echo'"), tostring(v))
        end
        assert(not pcall(Ns.echo, nil))
    )lua"),
              "");

    const int top = lua_gettop(lua.L);
    // These two values take the slots top + 1 and top + 2, so -2 is the number and -1 the string.
    lua_pushnumber(lua.L, -2.5);
    lua_pushstring(lua.L, "3");
    std::uint64_t bits = 0;
    ASSERT_TRUE(detail::read_value_slot(lua.L, -2, bits));
    double d = 0;
    // Copies the bits, since reading the integer through a double pointer would break the aliasing
    // rules.
    std::memcpy(&d, &bits, sizeof d);
    EXPECT_EQ(d, -2.5);
    ASSERT_TRUE(detail::read_value_slot(lua.L, top + 2, bits));
    // A string's slot holds a tagged value from this bound upwards, so "3" can't pass for a number
    // although the API could convert it.
    EXPECT_GE(bits, detail::first_tagged_slot);
    // Zero is no valid index, top + 3 lies one above the last value and -(top + 3) one below the
    // first. Refusing them leaves these cases to the API.
    EXPECT_FALSE(detail::read_value_slot(lua.L, 0, bits));
    EXPECT_FALSE(detail::read_value_slot(lua.L, top + 3, bits));
    EXPECT_FALSE(detail::read_value_slot(lua.L, -(top + 3), bits));
    EXPECT_FALSE(detail::read_value_slot(lua.L, LUA_REGISTRYINDEX, bits));
    EXPECT_FALSE(detail::read_value_slot(lua.L, LUA_GLOBALSINDEX, bits));
    lua_settop(lua.L, top);
}

TEST_F(BindingFunctionTest, LambdasBind)
{
    // The lambda holds this local by reference, so twice must not be called after the test body
    // returns.
    int calls = 0;
    module(lua.L)[def("twice", [&calls](int x) {
        ++calls;
        return x * 2;
    })];
    EXPECT_EQ(lua.Get<int>("twice(4)"), 8);
    EXPECT_EQ(calls, 1);
}

} // namespace
