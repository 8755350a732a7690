/*
 * Checks the passing of values between C++ and Lua: calling global and module functions, reading
 * results back by type, and converting nested tables both ways. Each fixture test gets its own Lua
 * state and runs small chunks to set up globals. Many checks end with the stack height, because
 * the wrapper must leave the caller's values in place.
 */
#include "cad/script/LuaParams.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#include <gtest/gtest.h>

#include <string>

namespace qeloce::test
{
namespace
{

class LuaParamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }
    // A failed assertion in here leaves this helper but not the calling test, which goes on.
    void run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }

    lua_State* L = nullptr;
};

TEST_F(LuaParamsTest, ExecuteFunctionPushesAndReadsBack)
{
    run("function pair(a, b) return b, a end  mod = { f = function(t) return t.k, #t end }  notTable = 5");
    lua_pushinteger(L, 99); // a value of the caller that must stay
    LuaAction action(L);
    action.setFunction("pair");
    action.addStringParam("s");
    action.addBoolParam(true);
    // The function returns two values in swapped order; asking for three makes Lua fill the last
    // with nil.
    ASSERT_TRUE(action.executeFunction(3));
    ASSERT_EQ(action.getResultNumber(), 3);
    EXPECT_TRUE(action.getBoolResult(0));
    EXPECT_EQ(action.getStringResult(1), "s");
    EXPECT_NE(dynamic_cast<const LuaParamNil*>(action.result(2)), nullptr);
    // Reading a result as the wrong type gives a neutral value, 0.0 or empty text, and an index
    // out of range gives false.
    EXPECT_EQ(action.getDoubleResult(1), 0.0);
    EXPECT_EQ(action.getStringResult(0), "");
    EXPECT_FALSE(action.getBoolResult(-1));

    LuaAction moduleCall(L);
    moduleCall.setModule("mod");
    moduleCall.setFunction("f");
    auto* table = new LuaParamTable();
    table->setString("k", "v");
    table->setDouble(1, 1);
    table->setDouble(2, 2);
    moduleCall.addTableParam(table);
    ASSERT_TRUE(moduleCall.executeFunction(2));
    EXPECT_EQ(moduleCall.getStringResult(0), "v");
    // Keys 1 and 2 form the array part, so the length operator returns 2.
    EXPECT_EQ(moduleCall.getDoubleResult(1), 2.0);

    // A module that is a number and one that is nil are both refused before any call.
    for (const char* module : {"notTable", "missing"})
    {
        LuaAction refused(L);
        refused.setModule(module);
        refused.setFunction("f");
        EXPECT_FALSE(refused.executeFunction(1));
    }
    LuaAction failing(L);
    run("function boom() error('x') end");
    failing.setFunction("boom");
    // The Lua error is caught and reported as false instead of leaving the call.
    EXPECT_FALSE(failing.executeFunction(0));

    EXPECT_EQ(action.pushErrFunction(), 0);
    // Just the caller's 99 remains, after successful, refused and failed calls alike.
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, 1), 99);
}

TEST_F(LuaParamsTest, TablesReadTwoNestedLevelsWithoutRecursion)
{
    run("t = {10, 20, x = 'a', {1, {2, {3}}}}  odd = {[1] = 'a', [5] = 'b'}");
    LuaParamTable table;
    ASSERT_TRUE(LuaAction::getTableFromField("t", &table, L));
    EXPECT_EQ(table.getDoubleByIndex(1), 10);
    EXPECT_EQ(table.getDoubleByIndex(2), 20);
    EXPECT_EQ(table.getStringByKey("x"), "a");
    LuaParamTable first, second;
    ASSERT_TRUE(table.swapTableByIndex(3, &first));
    EXPECT_EQ(first.getDoubleByIndex(1), 1);
    ASSERT_TRUE(first.swapTableByIndex(2, &second));
    EXPECT_EQ(second.getDoubleByIndex(1), 2);
    // The third nested level, {3}, is past the depth limit and is left out.
    EXPECT_EQ(second.byIndex(2), nullptr);
    // Index 1 holds a number, so there is no table to hand over.
    EXPECT_FALSE(table.swapTableByIndex(1, &first));

    LuaParamTable odd;
    ASSERT_TRUE(LuaAction::getTableFromField("odd", &odd, L));
    // Counts the integer keys present, 1 and 5, not the highest one.
    EXPECT_EQ(odd.getArraySize(), 2);
    EXPECT_FALSE(LuaAction::getTableFromField("", &odd, L));
    EXPECT_EQ(lua_gettop(L), 0);

    // Pushing gives the same table back.
    odd.push(L);
    // Takes the pushed table off the stack. Its contents also show that the refused read above
    // left the table as it was.
    lua_setglobal(L, "back");
    run("assert(back[1] == 'a' and back[5] == 'b')");
}

TEST_F(LuaParamsTest, ResultListStaysWithinTheStack)
{
    lua_pushnumber(L, 1);
    LuaAction reader(L);
    reader.setResultNumber(5);
    reader.loadResultList();
    // Five results are asked for, but the stack holds one value, so the number is cut to 1.
    EXPECT_EQ(reader.getResultNumber(), 1);
    reader.setResultNumber(-3);
    // Neither loading nor a negative number removes the caller's value.
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST(LuaParamDescriptionTest, TextsAndTruncation)
{
    EXPECT_STREQ(LuaParamBool(true).description(), "bool<1>");
    EXPECT_STREQ(LuaParamDouble(1.5).description(), "double<1.500000>");
    EXPECT_STREQ(LuaParamNil().description(), "nil");
    LuaParamString longText(std::string(200, 'a').c_str());
    // Long text is cut to 63 characters.
    EXPECT_EQ(std::string(longText.description()).size(), 63u);
    LuaParamTable table;
    table.setDouble(1, 1);
    table.setDouble(1, 2);
    // The second write to key 1 replaces the first, so one entry is counted.
    EXPECT_STREQ(table.description(), "table<1>");
}

} // namespace
} // namespace qeloce::test
