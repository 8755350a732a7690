/*
 * Drives the bridge that lets Lua scripts call native functions, using a real Lua state. Eval
 * turns a snippet of Lua into the argument object that LuaCallNative receives, and the answers are
 * compared with DeviceInfo's own. The last test goes the other way: it runs the text from
 * BuildCallbackMessage as Lua and reads the result back.
 */
#include "platform/PlatformBridge.h"

#include "platform/DeviceInfo.h"
#include "KelmScriptBindings/luabind/object.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace KelmEngine;

namespace
{
    class LuaFixture : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            L = luaL_newstate();
            luaL_openlibs(L);
        }
        void TearDown() override { lua_close(L); }

        luabind::object Eval(const char* expr)
        {
            // The prefix makes the chunk return its value, so expr must be an expression and not a
            // statement.
            std::string code = std::string("return ") + expr;
            EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
            // The object keeps its own reference to the value, so the stack slot can be popped. It
            // must be gone before TearDown closes the state.
            luabind::object o{luabind::from_stack(L, -1)};
            lua_pop(L, 1);
            return o;
        }

        lua_State* L = nullptr;
    };
}

TEST_F(LuaFixture, StringAndTableKeysGiveTheSameAnswer)
{
    const std::string bare = PlatformBridge::LuaCallNative(Eval("'getDeviceInfo'"));
    EXPECT_FALSE(bare.empty());
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("{key='getDeviceInfo'}")), bare);
    EXPECT_EQ(bare, DeviceInfo::getDeviceInfoJsonStr());
    // luafile without callbackIdx is still a synchronous call
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("{key='getDeviceInfo', luafile='a.lua'}")), bare);
}

TEST_F(LuaFixture, AsynchronousCallsAnswerEmptyAtOnce)
{
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("{key='getDeviceInfo', luafile='a.lua', callbackIdx=3}")), "");
    // A callbackIdx of false counts as absent, so the call stays synchronous and returns the full
    // answer.
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("{key='getDeviceInfo', luafile='a.lua', callbackIdx=false}")),
        DeviceInfo::getDeviceInfoJsonStr());
}

TEST_F(LuaFixture, OtherKeysAndArgumentsGiveEmptyText)
{
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("'noSuchKey'")), "");
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("42")), "");
    EXPECT_EQ(PlatformBridge::LuaCallNative(Eval("{}")), "");
    EXPECT_EQ(PlatformBridge::call_native("getChannelId", ""), DeviceInfo::getChannelId());
}

TEST_F(LuaFixture, WronglyTypedFieldsRaiseAnError)
{
    EXPECT_THROW(PlatformBridge::LuaCallNative(Eval("{key={}}")), luabind::error);
    EXPECT_THROW(PlatformBridge::LuaCallNative(Eval("{key='x', luafile='a.lua', callbackIdx={}}")), luabind::error);
}

TEST_F(LuaFixture, CallbackMessageCarriesAnyResultWhole)
{
    // Each text strains Lua's long brackets: an inner ]] would end the string early, a final ]
    // would merge with the closing bracket, and Lua drops a newline directly after the opening
    // one.
    const std::string results[] = {"plain", "with ]] inside", "]=] and ]]", "ends with ]", "\nleading line break", ""};
    for (const std::string& result : results)
    {
        const std::string msg = PlatformBridge::BuildCallbackMessage(7, result);
        // The prefix stops at the first bracket because the number of = signs after it may differ
        // with the text.
        ASSERT_EQ(msg.rfind("msg={_callbackIdx=7,ret=[", 0), 0u) << msg;
        ASSERT_EQ(luaL_dostring(L, msg.c_str()), 0) << msg << lua_tostring(L, -1);
        lua_getglobal(L, "msg");
        lua_getfield(L, -1, "ret");
        size_t len = 0;
        const char* ret = lua_tolstring(L, -1, &len);
        EXPECT_EQ(std::string(ret, len), result);
        // With ret on top of the stack, the msg table is now at -2.
        lua_getfield(L, -2, "_callbackIdx");
        EXPECT_EQ(lua_tointeger(L, -1), 7);
        lua_settop(L, 0);
    }
    EXPECT_EQ(PlatformBridge::BuildCallbackMessage(1, "x"), "msg={_callbackIdx=1,ret=[[x]]}\n");
}
