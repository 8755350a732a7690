/*
 * Uses Lua values from C++ through luabind's object: indexing, casts, iteration, calls, copies and
 * raw access. Values come from newtable, globals or an expression evaluated by Eval, and are
 * checked with object_cast or by a script that sees the same tables. Where a test ends by
 * expecting lua_gettop to be 0, it checks that the operations before it left nothing on the stack,
 * since a leak there would build up in long-running callers.
 */
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace luabind;

namespace {

class BindingObjectTest : public ::testing::Test {
protected:
    LuaTestState lua;
};

TEST_F(BindingObjectTest, IndexAssignAndType)
{
    object t = newtable(lua.L);
    EXPECT_EQ(type(t), LUA_TTABLE);
    t["k"] = 5;
    t[1] = "one";
    t["sub"] = newtable(lua.L);
    // Writes through to the table already stored in t, not to a copy, which the script below
    // confirms.
    t["sub"]["deep"] = true;
    globals(lua.L)["t"] = t;

    EXPECT_EQ(lua.Run("assert(t.k == 5 and t[1] == 'one' and t.sub.deep == true)"), "");
    EXPECT_EQ(object_cast<int>(t["k"]), 5);
    EXPECT_EQ(object_cast<std::string>(t[1]), "one");
    EXPECT_TRUE(object_cast<bool>(t["sub"]["deep"]));
    // Reading a missing key gives nil and throws nothing; only a cast of that nil would fail.
    EXPECT_EQ(type(t["missing"]), LUA_TNIL);
    EXPECT_FALSE(static_cast<bool>(t["missing"]));
    EXPECT_TRUE(static_cast<bool>(t["k"]));
    // An object without a value reports LUA_TNONE, which keeps it apart from one that holds nil.
    EXPECT_EQ(object().type(), LUA_TNONE);
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

TEST_F(BindingObjectTest, CastsThrowOnMismatch)
{
    // Lua itself would convert between '12' and 12 and treat 1 as true; the casts demand the exact
    // type.
    EXPECT_THROW(object_cast<int>(lua.Eval("'12'")), cast_failed);
    EXPECT_THROW(object_cast<std::string>(lua.Eval("12")), cast_failed);
    EXPECT_THROW(object_cast<bool>(lua.Eval("1")), cast_failed);
    EXPECT_THROW(object_cast<int>(object()), cast_failed);
    EXPECT_FALSE(object_cast_nothrow<int>(lua.Eval("{}")).has_value());
    EXPECT_EQ(object_cast_nothrow<int>(lua.Eval("3")).value_or(0), 3);
    try {
        // The message uses Lua type names, so a failed cast to int says "number". FAIL is reached
        // only if nothing is thrown.
        object_cast<int>(lua.Eval("'x'"));
        FAIL();
    } catch (const cast_failed& e) {
        EXPECT_STREQ(e.what(), "cannot cast a string value to number");
    }
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

TEST_F(BindingObjectTest, IteratesKeyValuePairs)
{
    std::map<std::string, int> seen;
    const object t = lua.Eval("{a = 1, b = 2, 30}");
    // A default-constructed iterator marks the end. Lua gives no fixed order for keys, so the
    // pairs are gathered in a map before comparing.
    for (iterator it(t), end; it != end; ++it) {
        // The positional value 30 has the number 1 as its key, which a cast to std::string would
        // refuse, so it is turned into "1" by way of int.
        const std::string key = type(it.key()) == LUA_TSTRING ? object_cast<std::string>(it.key())
                                                               : std::to_string(object_cast<int>(it.key()));
        seen[key] = object_cast<int>(*it);
    }
    EXPECT_EQ(seen, (std::map<std::string, int>{{"1", 30}, {"a", 1}, {"b", 2}}));
    EXPECT_TRUE(iterator(lua.Eval("nil")) == iterator());
    EXPECT_TRUE(iterator(newtable(lua.L)) == iterator());
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

TEST_F(BindingObjectTest, CallsFunctions)
{
    ASSERT_EQ(lua.Run("function add(a, b) return a + b end function fail() error('bad call') end"), "");
    EXPECT_EQ(object_cast<int>(globals(lua.L)["add"](2, 3)), 5);
    EXPECT_EQ(call_function<int>(lua.L, "add", 4, 5), 9);
    // A call through an object needs no lua_State argument, unlike a call by global name.
    EXPECT_EQ(call_function<std::string>(lua.Eval("string.rep"), "ab", 2), "abab");
    try {
        call_function<void>(lua.L, "fail");
        FAIL();
    } catch (const error& e) {
        EXPECT_NE(std::string(e.what()).find("bad call"), std::string::npos);
    }
    // Calling a global that doesn't exist also ends in error, just like a failing script function.
    EXPECT_THROW(call_function<int>(lua.L, "nothing"), error);
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

TEST_F(BindingObjectTest, ObjectsPassThroughBoundFunctionsByIdentity)
{
    // Comparing tables with == and no __eq tests identity, so same(t) == t fails if a copy comes
    // back.
    module(lua.L)[def("same", [](const object& o) { return o; }), def("makeTable", [](lua_State* L) {
                      object t = newtable(L);
                      t["made"] = 1;
                      return t;
                  })];
    EXPECT_EQ(lua.Run("local t = {} assert(same(t) == t) assert(same(nil) == nil) assert(makeTable().made == 1)"), "");
}

TEST_F(BindingObjectTest, CopiesAndRawAccess)
{
    object a = lua.Eval("{x = 1}");
    object b = a;
    EXPECT_TRUE(a == b);
    // A move empties its source, while the copy above left a and b referring to one table.
    object moved = std::move(b);
    EXPECT_FALSE(b.is_valid());
    EXPECT_TRUE(moved == a);
    rawset(a, "y", 2);
    EXPECT_EQ(object_cast<int>(rawget(a, "y")), 2);
    EXPECT_EQ(type(getmetatable(a)), LUA_TNIL);
    object mt = newtable(lua.L);
    mt["__index"] = lua.Eval("{z = 3}");
    setmetatable(a, mt);
    // z is found through __index in the metatable, which rawget bypasses, so the raw read below
    // gives nil.
    EXPECT_EQ(object_cast<int>(a["z"]), 3);
    EXPECT_EQ(type(rawget(a, "z")), LUA_TNIL);
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

} // namespace
