/*
 * Runs CFileDialog::OpenFileDialog without a real dialog, by putting in a chooser that records the
 * extensions it is offered and either confirms a fixed path or cancels. The request and the answer
 * share one Lua table: the filter field goes in, and result and filename come out. Most tests call
 * the dialog directly from C++, and the last one goes through a script and KelmGlobal. The chooser
 * is global to the process, so the fixture installs it before a test and removes it afterwards.
 */
#include "platform/FileDialog.h"

#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "KelmScriptBindings/luabind/object.hpp"
#include "app/RuntimeServices.h"
#include "platform/PlatformScriptServices.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace KelmEngine;

namespace
{
    class FileDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            L = luaL_newstate();
            // The chooser writes the path and returns true to confirm. On a cancel it returns
            // false and leaves the path untouched. The call is counted before that choice, so
            // m_shown includes cancelled dialogs.
            CFileDialog::SetChooser([this](const std::vector<std::string>& ext, std::string& chosen) {
                m_lastExtensions = ext;
                ++m_shown;
                if (!m_confirm)
                    return false;
                chosen = "/tmp/pictures/a.png";
                return true;
            });
        }
        void TearDown() override
        {
            // The chooser captures this fixture, so it must be gone before the fixture is
            // destroyed.
            CFileDialog::SetChooser(nullptr);
            lua_close(L);
        }
        luabind::object Table(const char* expr)
        {
            EXPECT_EQ(luaL_dostring(L, (std::string("return ") + expr).c_str()), 0);
            luabind::object o{luabind::from_stack(L, -1)};
            lua_pop(L, 1);
            return o;
        }
        lua_State* L = nullptr;
        std::vector<std::string> m_lastExtensions;
        int m_shown = 0;
        bool m_confirm = true;
    };
}

TEST_F(FileDialogTest, ConfirmFillsResultAndFilename)
{
    luabind::object t = Table("{}");
    EXPECT_TRUE(CFileDialog::OpenFileDialog(t));
    // A table without a filter offers the image types.
    EXPECT_EQ(m_lastExtensions, (std::vector<std::string>{"jpg", "png", "jpeg"}));
    EXPECT_TRUE(luabind::object_cast<bool>(luabind::object(t["result"])));
    EXPECT_EQ(luabind::object_cast<std::string>(luabind::object(t["filename"])), "/tmp/pictures/a.png");
}

// The image filter gives three extensions, as no filter does. The text filter gives an empty list,
// and the chooser is still called with it.
TEST_F(FileDialogTest, FiltersChooseTheAllowedTypes)
{
    CFileDialog::OpenFileDialog(Table("{filter='image/*'}"));
    EXPECT_EQ(m_lastExtensions.size(), 3u);
    CFileDialog::OpenFileDialog(Table("{filter='text/*'}"));
    EXPECT_TRUE(m_lastExtensions.empty());
}

TEST_F(FileDialogTest, CancelLeavesTheTable)
{
    m_confirm = false;
    luabind::object t = Table("{filter='text/*'}");
    EXPECT_FALSE(CFileDialog::OpenFileDialog(t));
    // After a cancel neither field is written, so a script can tell it from a confirmed choice by
    // the table alone.
    EXPECT_EQ(luabind::object(t["result"]).type(), LUA_TNIL);
    EXPECT_EQ(luabind::object(t["filename"]).type(), LUA_TNIL);
}

TEST_F(FileDialogTest, AFilterOfAnotherTypeIsAScriptError)
{
    EXPECT_THROW(CFileDialog::OpenFileDialog(Table("{filter=5}")), luabind::error);
    // The error is raised before the chooser is called, so no dialog appears for a bad filter.
    EXPECT_EQ(m_shown, 0);
}

TEST_F(FileDialogTest, ScriptsReachTheDialogThroughKelmGlobal)
{
    RegisterAppScriptServices();
    PlatformScriptServices::Register();
    KelmScripting::KelmGlobal::Register(L);
    // The table is a global, so the fields written by the call can be read back by the script that
    // passed it in.
    ASSERT_EQ(luaL_dostring(L, "t = {filter='text/*'}; ok = KelmGlobal.OpenFileDialog(t); name = t.filename"), 0)
        << lua_tostring(L, -1);
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "/tmp/pictures/a.png");
    lua_settop(L, 0);
    EXPECT_TRUE(m_lastExtensions.empty());

    m_confirm = false;
    // A new table replaces the one filled above; otherwise its old result would still be there and
    // had would be true.
    ASSERT_EQ(luaL_dostring(L, "t = {}; ok = KelmGlobal.OpenFileDialog(t); had = t.result ~= nil"), 0);
    lua_getglobal(L, "ok");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "had");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_settop(L, 0);
    UnregisterAppScriptServices();
}
