// The translator through the engine program: a script translates Python with a
// syntax error through the engine setting "PythonToLua"; the error reaches the
// script's world as an "error:" line of the log with its line and column, and
// the recognised parts still come back translated.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace
{
void WriteProgramFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadProgramFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}
} // namespace

TEST(PythonToLuaProgram, SyntaxErrorsReachTheLogWithLineAndColumn)
{
    const std::string dir = std::filesystem::temp_directory_path() / ("kelm_py2lua_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string app = dir + "/app/";
    const std::string writable = dir + "/writable";
    std::filesystem::create_directories(writable);
    WriteProgramFile(app + "config/bootstrapper.xml",
                     "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
    WriteProgramFile(app + "script/main_loop.lua", R"LUA(
QEL.this(function()
  local settings = KelmEngine.GetAttributeObject()
  settings:SetField("PythonToLua", "x = 1\ny = (2 +\nz = 3\n")
  log("translated: " .. settings:GetField("PythonToLua", ""):gsub("\n", "|") .. "\n")
  KelmGlobal.Exit(0)
end)
)LUA");
    ASSERT_EQ(KelmTest::RunToExit(KELM_PROGRAM, app, {"servermode=true", "writablepath=" + writable}), 0);
    const std::string log = ReadProgramFile(writable + "/log.txt");
    const size_t error = log.find("error: PythonToLua: line 3:2 ");
    EXPECT_NE(error, std::string::npos) << log;
    EXPECT_NE(log.find("translated: local x=1|"), std::string::npos) << log;
    std::filesystem::remove_all(dir);
}
