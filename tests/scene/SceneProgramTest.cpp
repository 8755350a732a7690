// Starts kelm in server mode with a game loop that reads and writes the root
// scene's fields through the engine's attribute tree, as scripts meet them.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
	class SceneProgramFolder
	{
	public:
		SceneProgramFolder()
		{
			std::string tmpl = (fs::temp_directory_path() / "kelm_scene_XXXXXX").string();
			m_path = ::mkdtemp(tmpl.data());
		}
		~SceneProgramFolder()
		{
			std::error_code ec;
			fs::remove_all(m_path, ec);
		}
		const std::string& Path() const { return m_path; }

	private:
		std::string m_path;
	};
}

TEST(SceneProgram, ScriptsReachTheRootSceneFields)
{
	SceneProgramFolder app, writable;
	AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
		"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	AppTest::WriteFile(app.Path() + "/script/main_loop.lua", R"LUA(
local function check()
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    if not scene:IsValid() then return 10 end
    if scene:GetField("FogEnd", 0) ~= 100 then return 11 end
    scene:SetField("FogDensity", 0.5)
    if math.abs(scene:GetField("FogDensity", 0) - 0.5) > 1e-6 then return 12 end
    scene:SetField("EnableScene", true)
    if scene:GetField("EnableScene", false) ~= true then return 13 end
    scene:SetField("MaxNumShadowCaster", 0)
    if scene:GetField("SetShadow", true) ~= false then return 14 end
    if not scene:GetChild("SceneState"):IsValid() then return 15 end
    return 0
end
QEL.this(function()
    KelmGlobal.Exit(check())
end)
)LUA");
	const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"servermode=true", "writablepath=" + writable.Path()});
	EXPECT_EQ(0, status);
}
