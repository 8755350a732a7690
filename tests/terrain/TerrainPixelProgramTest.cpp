// Starts kelm on SDL's offscreen driver (Mesa llvmpipe) with a world written by the test:
// a focused character makes the scene draw, the camera looks down on the terrain, the scene
// viewport draws into a render target that a later frame saves, and Pillow reads the PNG.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	/** Runs a shell command and returns what it printed. */
	std::string CommandOutput(const std::string& command)
	{
		std::string out;
		if (FILE* pipe = ::popen(command.c_str(), "r"))
		{
			char buffer[256];
			while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
				out += buffer;
			::pclose(pipe);
		}
		return out;
	}

	std::string Floats(const std::vector<float>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float)); }

	/** 16 x 16 PNGs of one colour each, written by ImageMagick */
	void WriteTextures(const std::string& folder)
	{
		AppTest::WriteFile(folder + "/.keep", "");
		const char* colours[][2] = { { "white", "white" }, { "green", "rgb(0,255,0)" }, { "red", "rgb(255,0,0)" } };
		for (const auto& c : colours)
			ASSERT_EQ(0, std::system(("convert -size 16x16 'xc:" + std::string(c[1]) + "' '" + folder + "/" + c[0] + ".png'").c_str())) << c[0];
	}

	/** A lattice world of 64-unit tiles, 33 x 33 heights each, white base and green common
	* texture; the tiles (x, y) for x, y below side, heights height(world column, world row). */
	void WriteWorld(const std::string& app, int side, float (*height)(int, int))
	{
		WriteTextures(app + "/worlds/w/tex");
		std::string config = "type = lattice\nTileSize = 64\n";
		for (int x = 0; x < side; ++x)
			for (int y = 0; y < side; ++y)
			{
				const std::string name = "t_" + std::to_string(x) + "_" + std::to_string(y);
				config += "(" + std::to_string(x) + "," + std::to_string(y) + ") = %WORLD%/config/" + name + ".config.txt\n";
				AppTest::WriteFile(app + "/worlds/w/config/" + name + ".config.txt",
					"Heightmapfile = %WORLD%/elev/" + name + ".raw\nMainTextureFile = %WORLD%/tex/white.png\n"
					"CommonTextureFile = %WORLD%/tex/green.png\nElevScale = 1\nMaxBlockSize = 8\n");
				std::vector<float> h(33 * 33);
				for (int r = 0; r < 33; ++r)
					for (int c = 0; c < 33; ++c)
						h[static_cast<size_t>(r * 33 + c)] = height(x * 32 + c, y * 32 + r);
				AppTest::WriteFile(app + "/worlds/w/elev/" + name + ".raw", Floats(h));
			}
		AppTest::WriteFile(app + "/worlds/w/w.worldconfig.txt", config);
	}

	float Flat(int, int) { return 0.f; }

	/** small bumps: blocks far from the eye are drawn coarse beside finer neighbours */
	float Rough(int c, int r) { return 0.15f * static_cast<float>((c * 7 + r * 3) % 5) + 0.1f * static_cast<float>((c * c + r) % 3); }

	/** Frame 1 makes the world and the view, frame 20 saves the render target and exits. */
	void WriteScript(const std::string& app, float centre, float liftUp, const std::string& edits)
	{
		AppTest::WriteFile(app + "/config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		const std::string c = std::to_string(centre);
		AppTest::WriteFile(app + "/script/main_loop.lua", R"LUA(
frames = frames or 0
QEL.this(function()
    frames = frames + 1
    local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
    if frames == 1 then
        KelmScene.EnableScene(true)
        KelmScene.CreateWorld("w", 128, "worlds/w/w.worldconfig.txt")
        -- the terrain effect draws vertices with normals
        KelmTerrain.EnableLighting(true)
        scene:SetField("EnableFog", false)
        scene:SetField("ShowSky", false)
        -- the clear colour is the fog colour
        scene:SetField("FogColor", {1, 0, 1})
        scene:SetField("FogDensity", 1)
        KelmEngine.GetViewportAttributeObject(1):SetField("RenderTargetName", "rt_view")
        hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
        KelmScene.Attach(hero)
        hero:SetPosition()LUA" + c + ", 0, " + c + R"LUA()
        hero:ToCharacter():SetFocus()
        KelmCamera.ThirdPerson(0, 20, )LUA" + std::to_string(liftUp) + R"LUA(, 0)
)LUA" + edits + R"LUA(
    elseif frames == 20 then
        scene:GetChild("CRenderTarget"):GetChild("rt_view"):SetField("SaveToFile", "rt_view.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA");
	}

	struct Pixels
	{
		int width = 0, height = 0;
		int centre[3] = { -1, -1, -1 };
		int corner[3] = { -1, -1, -1 };
		/** pixels of the magenta clear colour (the scene tints its fog colour), pixels of the common texture's green */
		int clear = -1, green = -1;
	};

	/** Debian's own python3 reads the PNG with Pillow. */
	Pixels ReadPixels(const std::string& png)
	{
		const std::string out = CommandOutput(
			"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
			"px = list(im.getdata()); near = lambda p, q: all(abs(a - b) <= 8 for a, b in zip(p, q)); "
			"print(w, h, *im.getpixel((w // 2, h // 2)), *im.getpixel((w // 16, h // 16)), "
			"sum(1 for p in px if p[0] > 120 and p[2] > 120 and p[1] < 100), sum(1 for p in px if near(p, (0, 255, 0))))\" '" + png + "'");
		Pixels p;
		std::sscanf(out.c_str(), "%d %d %d %d %d %d %d %d %d %d", &p.width, &p.height, &p.centre[0], &p.centre[1], &p.centre[2], &p.corner[0],
			&p.corner[1], &p.corner[2], &p.clear, &p.green);
		return p;
	}
}

TEST(TerrainPixelProgram, TheTerrainDrawsItsTexturesPaintAndHolesInKelmsFrame)
{
	struct Row
	{
		const char* name;
		const char* edits;
		int centre[3];
	};
	const Row rows[] = {
		// the white base texture multiplies the green common texture
		{ "common texture", "", { 0, 255, 0 } },
		{ "painted", "        KelmTerrain.Paint(\"worlds/w/tex/red.png\", 6, 1, 1, false, 32, 32)\n", { 255, 0, 0 } },
		{ "hole",
			"        for x = 26, 38 do for z = 26, 38 do KelmTerrain.SetHole(x, z, true) end end\n"
			"        KelmTerrain.UpdateHoles(32, 32)\n",
			{ 255, 0, 255 } },
	};
	for (const Row& row : rows)
	{
		KelmTest::TempDir dir;
		const std::string app = dir.path() + "app";
		WriteWorld(app, 1, Flat);
		WriteScript(app, 32.f, 1.5f, row.edits);
		ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app, { "writablepath=" + app }, { { "SDL_VIDEODRIVER", "offscreen" } }, 120.0)) << row.name;
		const Pixels p = ReadPixels(app + "/rt_view.png");
		ASSERT_GT(p.width, 0) << row.name;
		EXPECT_EQ(p.clear > 0, row.centre[2] > 0) << row.name;
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_NEAR(p.centre[i], row.centre[i], 40) << row.name << " channel " << i;
			// far from the edit the ground keeps the common texture's green
			EXPECT_NEAR(p.corner[i], i == 1 ? 255 : 0, 8) << row.name << " channel " << i;
		}
	}
}

TEST(TerrainPixelProgram, ARoughLatticeSeenObliquelyHasNoCracks)
{
	// The eye stands over the middle tile of a 3 x 3 lattice and every view ray meets the
	// ground: a pixel of the clear colour is a crack within or between tiles.
	KelmTest::TempDir dir;
	const std::string app = dir.path() + "app";
	WriteWorld(app, 3, Rough);
	WriteScript(app, 96.f, 1.0f, "");
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app, { "writablepath=" + app }, { { "SDL_VIDEODRIVER", "offscreen" } }, 120.0));
	const Pixels p = ReadPixels(app + "/rt_view.png");
	ASSERT_GT(p.width, 0);
	EXPECT_EQ(p.clear, 0);
	EXPECT_GT(p.green, p.width * p.height / 2);
}
