/*
 * Checks how Lua values become C++ arguments and results, mostly through functions that hand back
 * what they were given. The fixture binds them in namespace T, and the tests compare the results
 * or look for the overload error. Vec3 shows how a type joins in from outside the library: its
 * default_converter specialization supplies match, from, to and type_name, and must be declared
 * before the first binding that uses Vec3.
 */
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// A type of a later layer, read from and written as a table of three numbers.
struct Vec3 {
    double x = 0, y = 0, z = 0;
};

} // namespace

template <>
struct luabind::default_converter<Vec3> {
    // Returns -1 when the value does not fit and 0 when it does. lua_type is strict, so a numeric
    // string such as '1' is not taken for a number.
    static int match(lua_State* L, int index)
    {
        if (lua_type(L, index) != LUA_TTABLE)
            return -1;
        for (int i = 1; i <= 3; ++i) {
            lua_rawgeti(L, index, i);
            const bool number = lua_type(L, -1) == LUA_TNUMBER;
            // Popped before the early return, so the stack is as it was on every path and a
            // negative index still means the same slot in the next round.
            lua_pop(L, 1);
            if (!number)
                return -1;
        }
        return 0;
    }
    // Relies on match having accepted the value: lua_tonumber would quietly turn a missing or
    // unsuitable element into 0.
    static Vec3 from(lua_State* L, int index)
    {
        Vec3 v;
        double* parts[] = {&v.x, &v.y, &v.z};
        for (int i = 0; i < 3; ++i) {
            lua_rawgeti(L, index, i + 1);
            *parts[i] = lua_tonumber(L, -1);
            lua_pop(L, 1);
        }
        return v;
    }
    // Leaves exactly one new value, the table, on top of the stack.
    static void to(lua_State* L, const Vec3& v)
    {
        lua_createtable(L, 3, 0);
        const double parts[] = {v.x, v.y, v.z};
        for (int i = 0; i < 3; ++i) {
            lua_pushnumber(L, parts[i]);
            // The number is on top, so the table is at -2. The call pops the number and leaves the
            // table in place for the next one.
            lua_rawseti(L, -2, i + 1);
        }
    }
    // This name stands for the type in overload error messages, such as "T.scale(vector3,
    // number)".
    static std::string type_name(lua_State*) { return "vector3"; }
};

namespace {

using namespace luabind;

class BindingConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "i64" returns a double so that the result can be compared as a Lua number, and "cstr"
        // returns a marker text for a null pointer to tell it from an empty string.
        module(lua.L)[namespace_("T")[
            def("int", [](int v) { return v; }),
            def("uint", [](unsigned v) { return v; }),
            def("i64", [](std::int64_t v) { return static_cast<double>(v); }),
            def("float", [](float v) { return v; }),
            def("bool", [](bool v) { return v; }),
            def("str", [](const std::string& v) { return v; }),
            def("view", [](std::string_view v) { return v.size(); }),
            def("cstr", [](const char* v) { return v ? std::string(v) : std::string("<null>"); }),
            def("value", [](const object& v) { return type(v); }),
            def("scale", [](const Vec3& v, double k) { return Vec3{v.x * k, v.y * k, v.z * k}; })]];
    }

    LuaTestState lua;
};

TEST_F(BindingConverterTest, StrictMatching)
{
    struct Case {
        const char* call;
        bool fits;
    } cases[] = {
        {"T.int(1)", true},       {"T.int('1')", false},    {"T.int(true)", false},  {"T.int(nil)", false},
        {"T.bool(false)", true},  {"T.bool(0)", false},     {"T.bool(nil)", false},  {"T.str('s')", true},
        {"T.str(1)", false},      {"T.str(nil)", false},    {"T.cstr(nil)", true},   {"T.cstr(2)", false},
        {"T.value(nil)", true},   {"T.value(print)", true}, {"T.view('abc')", true}, {"T.view({})", false},
        {"T.scale({1, 2, 3}, 2)", true}, {"T.scale({1, 'x', 3}, 2)", false},
    };
    for (const Case& c : cases) {
        // The "return " prefix turns the bare call into a complete script.
        const std::string error = lua.Run(std::string("return ") + c.call);
        if (c.fits)
            EXPECT_EQ(error, "") << c.call;
        else
            EXPECT_NE(error.find("No matching overload"), std::string::npos) << c.call << ": " << error;
    }
}

TEST_F(BindingConverterTest, NumbersConvertWithoutUndefinedBehaviour)
{
    // In range, fractions are cut toward zero: 3.9 gives 3 and -3.7 gives -3. NaN gives 0. The
    // largest 64-bit integer has no exact double, so both the result and the expected literal
    // round to 2^63 and compare equal.
    struct Case {
        const char* call;
        double expected;
    } cases[] = {
        {"T.int(3.9)", 3},
        {"T.int(-3.7)", -3},
        {"T.int(0/0)", 0},
        // beyond the target's range a number stops at its nearest end, for every width
        {"T.int(2^31)", 2147483647.0},
        {"T.int(-2^31 - 1)", -2147483648.0},
        {"T.int(1/0)", 2147483647.0},
        {"T.uint(-1)", 0},
        {"T.uint(2^32 + 1)", 4294967295.0},
        {"T.i64(1e300)", 9223372036854775807.0},
        {"T.i64(-1e300)", -9223372036854775808.0},
        {"T.float(0.5)", 0.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lua.Get<double>(c.call), c.expected) << c.call;
}

TEST_F(BindingConverterTest, StringsKeepEmbeddedZeros)
{
    // C++ passes the escape on and Lua makes the zero byte, so the string is three bytes long: a,
    // zero, b. A conversion that stopped at the zero would give a size of 1.
    EXPECT_EQ(lua.Run("assert(T.str('a\\0b') == 'a\\0b')"), "");
    EXPECT_EQ(lua.Get<int>("T.view('a\\0b')"), 3);
    EXPECT_EQ(lua.Get<std::string>("T.cstr('abc')"), "abc");
    EXPECT_EQ(lua.Get<std::string>("T.cstr(nil)"), "<null>");
}

TEST_F(BindingConverterTest, LaterLayersAddTheirOwnTypes)
{
    EXPECT_EQ(lua.Run("local v = T.scale({1, 2, 3}, 2); assert(v[1] == 2 and v[2] == 4 and v[3] == 6)"), "");
    const std::string error = lua.Run("T.scale(1, 2)");
    EXPECT_NE(error.find("T.scale(vector3, number)"), std::string::npos) << error;
    // object_cast reads a Vec3 from a Lua value without a bound function call.
    const Vec3 v = object_cast<Vec3>(lua.Eval("{7, 8, 9}"));
    EXPECT_EQ(v.z, 9);
}

TEST_F(BindingConverterTest, ValueArgumentSeesTheLuaType)
{
    // An object parameter accepts nil as a value of its own, so the call matches and reports
    // LUA_TNIL.
    EXPECT_EQ(lua.Get<int>("T.value(nil)"), LUA_TNIL);
    EXPECT_EQ(lua.Get<int>("T.value({})"), LUA_TTABLE);
    EXPECT_EQ(lua.Get<int>("T.value('s')"), LUA_TSTRING);
}

} // namespace
