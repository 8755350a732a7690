// A script particle made by KelmScene.CreateObject in kelm on SDL's offscreen driver: the
// camera looks at a red square particle from the south and from the east, and the scene's
// render target, saved and read with Pillow, shows the square facing it both times.
#include "tests/KelmChildProcess.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	/** Tick 1 makes the view and the particle, tick 6 saves the render target and exits. */
	std::string ParticleScript(const std::string& rotation)
	{
		return R"LUA(
local ticks = 0
QEL.this(function()
    ticks = ticks + 1
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    if ticks == 1 then
        KelmScene.EnableScene(true)
        scene:SetField("EnableFog", false)
        scene:SetField("ShowSky", false)
        -- the clear colour is the fog colour
        scene:SetField("FogColor", {0, 0, 1})
        KelmEngine.GetViewportAttributeObject(1):SetField("RenderTargetName", "rt_view")
        local hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
        KelmScene.Attach(hero)
        hero:SetPosition(100, 0, 100)
        hero:ToCharacter():SetFocus()
        KelmCamera.ThirdPerson(0, 12, 0.05, )LUA" + rotation + R"LUA()
        local sparks = KelmScene.CreateObject("CScriptParticle", "sparks", 100, 1, 100)
        for _, name in ipairs({"width", "height", "depth"}) do sparks:SetField(name, 8) end
        local fields = sparks:GetAttributeObject()
        fields:SetField("mTexture", "white.png")
        fields:CallField("beginParticle")
        for name, value in pairs({mParticleWidth = 6, mParticleHeight = 6, mParticleColourR = 1, mParticleColourG = 0, mParticleColourB = 0}) do
            fields:SetField(name, value)
        end
        fields:CallField("endParticle")
        KelmScene.Attach(sparks)
    elseif ticks == 6 then
        scene:GetChild("CRenderTarget"):GetChild("rt_view"):SetField("SaveToFile", "rt_view.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA";
	}
}

TEST(ScriptParticleProgram, AParticleFacesTheCameraFromTheSouthAndFromTheEast)
{
	for (const char* rotation : { "0", "1.5708" })
	{
		SceneProgramTest::TempFolder app("kelm_particles_");
		fs::create_directories(app.Path() + "/config");
		fs::create_directories(app.Path() + "/script");
		std::ofstream(app.Path() + "/config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
		std::ofstream(app.Path() + "/script/main_loop.lua") << ParticleScript(rotation);
		ASSERT_EQ(0, std::system(("convert -size 8x8 xc:white '" + app.Path() + "/white.png'").c_str()));
		const int status = KelmTest::RunToExit(KELM_PROGRAM, app.Path(), { "writablepath=" + app.Path() }, { { "SDL_VIDEODRIVER", "offscreen" } }, 120.0);
		const std::string log = SceneProgramTest::ReadText(app.Path() + "/log.txt");
		ASSERT_EQ(status, 0) << rotation << "\n" << log;
		// the centre shows the particle's red, a corner the blue clear colour; the square is
		// seen face on: it covers a good share of the frame's middle rows
		const std::string out = SceneProgramTest::CommandOutput(
			"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
			"red = sum(1 for x in range(w) if (lambda p: p[0] > 200 and p[2] < 60)(im.getpixel((x, h // 2)))); "
			"print(w, *im.getpixel((w // 2, h // 2)), *im.getpixel((2, 2)), red)\" '" + app.Path() + "/rt_view.png'");
		int w = 0, r = -1, g = -1, b = -1, cr = -1, cg = -1, cb = -1, red = -1;
		ASSERT_EQ(8, std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d", &w, &r, &g, &b, &cr, &cg, &cb, &red)) << rotation << " " << out;
		EXPECT_GT(r, 200) << rotation << " " << out;
		EXPECT_LT(g, 60) << rotation << " " << out;
		EXPECT_LT(b, 60) << rotation << " " << out;
		EXPECT_GT(cb, 120) << rotation << " " << out;
		EXPECT_LT(cr, 60) << rotation << " " << out;
		EXPECT_GT(red, w / 8) << rotation << " " << out;
	}
}
