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

	/** Runs kelm in server mode on a game loop that defines check() and exits with its result. */
	int RunCheckInKelm(const std::string& checkFunction)
	{
		SceneProgramFolder app, writable;
		AppTest::WriteFile(app.Path() + "/config/bootstrapper.xml",
			"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		AppTest::WriteFile(app.Path() + "/script/main_loop.lua",
			checkFunction + "QEL.this(function()\n    KelmGlobal.Exit(check())\nend)\n");
		return KelmTest::RunToExit(KELM_PROGRAM, app.Path(), {"servermode=true", "writablepath=" + writable.Path()});
	}
}

TEST(SceneProgram, ScriptsReachTheRootSceneFields)
{
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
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
    scene:SetField("PasueScene", true)
    if scene:GetField("PauseScene", false) ~= true then return 16 end
    scene:SetField("MaxNumShadowCaster", 5)
    if scene:GetField("SetShadow", true) ~= false then return 17 end
    scene:SetField("MaxLightsNum", 3)
    scene:SetField("FullScreenGlow", true)
    if scene:GetField("MaxLightsNum", -1) ~= 0 or scene:GetField("FullScreenGlow", true) ~= false then return 18 end
    local glow = scene:GetField("Glowness", {1, 1, 1, 1})
    if glow[1] ~= 0 or glow[4] ~= 0 then return 19 end
    scene:SetField("BackgroundColor", {0.5, 0.25, 1})
    local bg = scene:GetField("BackgroundColor", {0, 0, 0})
    if math.abs(bg[1] - 0.5) > 1 / 255 or math.abs(bg[2] - 0.25) > 1 / 255 or bg[3] ~= 1 then return 20 end
    if scene:GetField("AllMiniSceneGraphNames", "x") ~= "" then return 21 end
    if scene:GetField("OnClickDistance", 0) ~= 50 or scene:GetField("MaxCharTriangles", 0) ~= 50000 then return 22 end
    scene:SetField("BlockInput", true)
    if scene:GetField("BlockInput", false) ~= true then return 23 end
    local selection = KelmEngine.GetAttributeObject():GetChild("SelectionManager")
    if not selection:IsValid() then return 24 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, ScriptsReachTheViewports)
{
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    local manager = KelmEngine.GetAttributeObject():GetChild("ViewportManager")
    if not manager:IsValid() then return 10 end
    if manager:GetField("layout", -1) ~= 0 then return 11 end
    if manager:GetField("viewPortCount", 0) ~= 2 then return 12 end
    local scene = KelmEngine.GetViewportAttributeObject(1)
    if scene:GetField("name", "") ~= "scene" then return 13 end
    if scene:GetField("PipelineOrder", 0) ~= -1 then return 14 end
    scene:SetField("zorder", 7)
    if manager:GetChild("scene"):GetField("zorder", 0) ~= 7 then return 15 end
    manager:SetField("widthPerDegree", 0)
    if manager:GetField("widthPerDegree", 0) ~= 4 then return 16 end
    if KelmEngine.GetViewportAttributeObject(10):IsValid() then return 17 end
    manager:SetField("DeleteViewportByName", "GUI")
    if KelmEngine.GetViewportAttributeObject(0):GetField("name", "") ~= "scene" then return 18 end
    return 0
end
)LUA"));
}

TEST(SceneProgram, ScriptsReachTheCurrentCameraAndKeyMap)
{
	EXPECT_EQ(0, RunCheckInKelm(R"LUA(
local function check()
    if type(KelmCamera) ~= "table" or type(KelmScene.RegisterEvent) ~= "function" then return 10 end
    KelmCamera.SetKeyMap(2, 200)
    if KelmCamera.GetKeyMap(2) ~= 200 then return 11 end
    KelmCamera.SetKeyMap(12, 5)
    if KelmCamera.GetKeyMap(12) ~= 0 then return 12 end
    local camera = KelmCamera.GetAttributeObject()
    if not camera:IsValid() then return 13 end
    camera:SetField("Eye position", {1, 2, 3})
    local x, y, z = KelmCamera.GetPosition()
    if x ~= 1 or y ~= 2 or z ~= 3 then return 14 end
    return 0
end
)LUA"));
}
