// kelm on SDL's offscreen driver draws small scenes of box meshes; the engine's own
// screenshots (KelmMovie.TakeScreenShot) are read back as pixels with Debian's Pillow:
// stereo layouts through the viewports, a viewport with a camera of its own, viewports
// whose render script deletes them, a mesh physics object drawn with its technique.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
	std::string ReadFile(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		return out.str();
	}

	void WriteFile(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	/** A unit box from (-0.5, 0, -0.5) to (0.5, 1, 0.5) as a text X mesh textured with the
	* image (white.png unless another is named): six faces with their own normals, each drawn
	* from both sides. */
	std::string BoxMesh(const std::string& texture = "white.png")
	{
		struct Face
		{
			float n[3];
			float c[4][3];
		};
		const Face faces[6] = {
			{{1, 0, 0}, {{0.5f, 0, -0.5f}, {0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0, 0.5f}}},
			{{-1, 0, 0}, {{-0.5f, 0, 0.5f}, {-0.5f, 1, 0.5f}, {-0.5f, 1, -0.5f}, {-0.5f, 0, -0.5f}}},
			{{0, 1, 0}, {{-0.5f, 1, -0.5f}, {-0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 1, -0.5f}}},
			{{0, -1, 0}, {{-0.5f, 0, 0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}}},
			{{0, 0, 1}, {{0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {-0.5f, 1, 0.5f}, {-0.5f, 0, 0.5f}}},
			{{0, 0, -1}, {{-0.5f, 0, -0.5f}, {-0.5f, 1, -0.5f}, {0.5f, 1, -0.5f}, {0.5f, 0, -0.5f}}},
		};
		std::ostringstream positions, normals, uvs, tris, normalTris;
		for (int f = 0; f < 6; ++f)
		{
			for (int k = 0; k < 4; ++k)
			{
				positions << faces[f].c[k][0] << ";" << faces[f].c[k][1] << ";" << faces[f].c[k][2] << ";" << (f == 5 && k == 3 ? ";" : ",") << "\n";
				normals << faces[f].n[0] << ";" << faces[f].n[1] << ";" << faces[f].n[2] << ";" << (f == 5 && k == 3 ? ";" : ",") << "\n";
				uvs << (k >= 2 ? 1 : 0) << ";" << (k == 1 || k == 2 ? 0 : 1) << ";" << (f == 5 && k == 3 ? ";" : ",") << "\n";
			}
			const int b = 4 * f;
			const int order[4][3] = {{b, b + 1, b + 2}, {b, b + 2, b + 3}, {b, b + 2, b + 1}, {b, b + 3, b + 2}};
			for (int t = 0; t < 4; ++t)
			{
				const bool last = f == 5 && t == 3;
				tris << "3;" << order[t][0] << "," << order[t][1] << "," << order[t][2] << ";" << (last ? ";" : ",") << "\n";
			}
		}
		std::ostringstream x;
		x << "xof 0303txt 0032\nMesh {\n24;\n" << positions.str() << "24;\n" << tris.str()
		  << "MeshNormals {\n24;\n" << normals.str() << "24;\n" << tris.str() << "}\n"
		  << "MeshTextureCoords {\n24;\n" << uvs.str() << "}\n"
		  << "MeshMaterialList { 1; 24; ";
		for (int i = 0; i < 24; ++i)
			x << "0" << (i == 23 ? ";;" : ", ");
		x << "\n Material { 0.5;0.5;0.5;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"" << texture << "\"; } } }\n}\n";
		return x.str();
	}

	/** A kelm run on the offscreen driver in a folder of its own; the app folder is also the writable one. */
	class ScenePixelProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_scene_pixels_" + std::to_string(getpid()));
			fs::remove_all(m_dir);
			WriteFile(m_dir / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
			WriteFile(m_dir / "model/box.x", BoxMesh());
			// the letter r names a mesh that receives shadows and casts none
			WriteFile(m_dir / "model/box_r.x", BoxMesh());
			// a character of two blocks, for dynamic physics
			WriteFile(m_dir / "model/column.bmax", "<ke:blocktemplate><ke:blocks>{{0,0,0,100,0},{0,1,0,100,0}}</ke:blocks></ke:blocktemplate>");
			KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (255, 255, 255)).save(sys.argv[1])\" '" +
				(m_dir / "model/white.png").string() + "'");
			WriteFile(m_dir / "model/red_box.x", BoxMesh("red.png"));
			KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (255, 0, 0)).save(sys.argv[1])\" '" +
				(m_dir / "model/red.png").string() + "'");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		/** Runs the game loop (prefixed with the scene set-up helpers) until it exits. */
		int Run(const std::string& script)
		{
			WriteFile(m_dir / "script/main_loop.lua", std::string(kHelpers) + script);
			return KelmTest::RunToExit(KELM_PROGRAM, m_dir.string(), {"writablepath=" + m_dir.string()},
				{{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 120.0);
		}
		std::string Log() const { return ReadFile(m_dir / "log.txt"); }

		/** Runs Pillow on a screenshot of the folder; the snippet sees it as im (RGB). */
		std::string Pixels(const std::string& file, const std::string& snippet) const
		{
			return KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); " +
				snippet + "\" '" + (m_dir / file).string() + "'");
		}
		/** How many pixels of a screenshot meet the condition, a Python expression of r, g and b. */
		int CountPixels(const std::string& file, const std::string& condition) const
		{
			return std::atoi(Pixels(file, "print(sum(1 for r, g, b in im.getdata() if " + condition + "))").c_str());
		}
		/** The first and last bright (red above 150) column of a row between two columns; -1 -1 when none. */
		std::pair<int, int> BrightSpan(const std::string& file, int row, int from, int to) const
		{
			const std::string out = Pixels(file, "xs = [x for x in range(" + std::to_string(from) + ", " + std::to_string(to) + ") if im.getpixel((x, " +
				std::to_string(row) + "))[0] > 150]; print(xs[0] if xs else -1, xs[-1] if xs else -1)");
			int a = -2, b = -2;
			std::sscanf(out.c_str(), "%d %d", &a, &b);
			return {a, b};
		}

		/** Scene helpers of the game loops: a lit scene without fog or sky on a dark blue
		* clear colour, boxes of the white mesh, a player the camera follows, screen positions. */
		static constexpr const char* kHelpers = R"LUA(
scene = KelmEngine.GetAttributeObject():GetChild("Scene")
function SetUpScene()
    KelmScene.EnableScene(true)
    scene:SetField("EnableFog", false)
    scene:SetField("ShowSky", false)
    scene:SetField("FogColor", {0, 0, 0.5})
    scene:SetField("FogDensity", 1)
    KelmScene.SetTimeOfDaySTD(0)
    boxAsset = KelmAsset.LoadStaticMesh("", "model/box.x")
    boxAsset:LoadAsset()
    receiverAsset = KelmAsset.LoadStaticMesh("", "model/box_r.x")
    receiverAsset:LoadAsset()
end
function Box(name, x, y, z, sx, sy, sz, asset)
    local box = KelmScene.CreateMeshObject(name, asset or boxAsset, sx, sy, sz, 0, true,
        string.format("%g,0,0,0,%g,0,0,0,%g,0,0,0", sx, sy, sz))
    box:SetPosition(x, y, z)
    -- built at once: no construction effect
    box:SetField("progress", 1)
    KelmScene.Attach(box)
    return box
end
function Player(x, y, z)
    local hero = KelmScene.CreateCharacter("g_hero", "", "", true, 0.35, 0, 1)
    hero:SetPosition(x, y, z)
    KelmScene.Attach(hero)
    hero:ToCharacter():SetFocus()
    return hero
end
-- the screen pixel of a world point, rounded
function Screen(x, y, z)
    local t = {}
    KelmScene.GetScreenPosFrom3DPoint(x, y, z, t)
    return math.floor(t.x + 0.5), math.floor(t.y + 0.5)
end
function Shoot(file)
    log(string.format("shot %s: %s\n", file, tostring(KelmMovie.TakeScreenShot(file))))
end
)LUA";

		fs::path m_dir;
	};
}

TEST_F(ScenePixelProgram, StereoCaptureDrawsEachEyeShiftedByTheEyeSeparation)
{
	// The camera looks along +x at the player 10 units ahead; a tall box stands 15 units
	// behind the player. Each eye keeps the look-at point, so the far box shows left of the
	// middle in the left eye's half and right of it in the right eye's.
	ASSERT_EQ(0, Run(R"LUA(
local frames = 0
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
        KelmMovie.GetAttributeObject():SetField("StereoEyeSeparation", 0.5)
    elseif frames == 3 then
        Box("g_far", 115, 0, 100, 0.6, 8, 0.6)
        Player(100, 0, 100)
        KelmCamera.ThirdPerson(0, 10, 0.1, 0)
        KelmMovie.SetStereoCaptureMode(2)
    elseif frames == 6 then
        local layout = KelmEngine.GetAttributeObject():GetChild("ViewportManager"):GetField("layout", -1)
        log(string.format("layout: %d\n", layout))
        Shoot("stereo.png")
        KelmMovie.GetAttributeObject():SetField("StereoEyeSeparation", 0)
    elseif frames == 8 then
        Shoot("mono.png")
        KelmMovie.SetStereoCaptureMode(0)
    elseif frames == 10 then
        Shoot("plain.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	ASSERT_NE(log.find("layout: 1"), std::string::npos) << log;
	for (const char* shot : {"shot stereo.png: true", "shot mono.png: true", "shot plain.png: true"})
		ASSERT_NE(log.find(shot), std::string::npos) << shot << "\n" << log;
	const std::string size = Pixels("stereo.png", "print(im.size[0], im.size[1])");
	int w = 0, h = 0;
	ASSERT_EQ(2, std::sscanf(size.c_str(), "%d %d", &w, &h)) << size;
	const int half = w / 2, row = h / 4;
	struct Shot
	{
		std::pair<int, int> left, right;
	};
	auto columns = [&](const std::string& file) {
		Shot s{BrightSpan(file, row, 0, half), BrightSpan(file, row, half, w)};
		s.right.first -= half;
		s.right.second -= half;
		return s;
	};
	const Shot stereo = columns("stereo.png"), mono = columns("mono.png");
	for (const Shot& s : {stereo, mono})
	{
		ASSERT_GE(s.left.first, 0) << "the box shows in the left half";
		ASSERT_GE(s.right.first, 0) << "the box shows in the right half";
	}
	// Without separation both eyes see the same picture, the box in the middle of each half.
	EXPECT_NEAR(mono.left.first, mono.right.first, 1);
	EXPECT_NEAR((mono.left.first + mono.left.second) / 2, half / 2, 3);
	// With it the left eye sees the far box left of where the right eye sees it, by about
	// the angle the two eyes make with it: 2 * 0.5 * (1/10 - 1/25) radians.
	const int disparity = stereo.right.first - stereo.left.first;
	EXPECT_GT(disparity, 20) << stereo.left.first << " " << stereo.right.first;
	EXPECT_LT(disparity, 160) << stereo.left.first << " " << stereo.right.first;
	EXPECT_LT(stereo.left.first, mono.left.first);
	EXPECT_GT(stereo.right.first, mono.right.first);
	// Back in the plain layout one full-width picture shows the box once, in the middle.
	const std::pair<int, int> plain = BrightSpan("plain.png", row, 0, w);
	EXPECT_NEAR((plain.first + plain.second) / 2, w / 2, 3);
}

TEST_F(ScenePixelProgram, AViewportWithACameraOfItsOwnShowsWhatThatCameraSees)
{
	// The scene camera looks along +x past a box that stands 20 units to its side; an inset
	// viewport in the top-left corner has its own camera looking straight at the box.
	ASSERT_EQ(0, Run(R"LUA(
local frames, inset = 0, nil
local function eye() return string.format("%.3f %.3f %.3f", KelmCamera.GetPosition()) end
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
    elseif frames == 3 then
        Box("g_box", 100, 0, 100, 2, 2, 2)
        Player(100, 0, 120)
        KelmCamera.ThirdPerson(0, 10, 0.1, 0)
        inset = KelmEngine.GetViewportAttributeObject(2)
        inset:SetField("name", "inset")
        inset:SetField("alignment", "_lt")
        inset:SetField("left", 0)
        inset:SetField("top", 0)
        inset:SetField("width", 320)
        inset:SetField("height", 180)
        inset:SetField("zorder", 10)
        log(string.format("before: scene camera=%s\n", tostring(inset:GetField("UseSceneCamera", false))))
        inset:SetField("UseSceneCamera", false)
        local camera = inset:GetChild("camera")
        camera:SetField("Eye position", {100, 1, 94})
        camera:SetField("Lookat position", {100, 1, 100})
        log(string.format("own: scene camera=%s class=%s\n", tostring(inset:GetField("UseSceneCamera", true)), camera:GetClassName()))
    elseif frames == 5 then
        log("eye before: " .. eye() .. "\n")
    elseif frames == 6 then
        Shoot("own.png")
        log("eye after: " .. eye() .. "\n")
        inset:SetField("UseSceneCamera", true)
    elseif frames == 8 then
        Shoot("scene.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	for (const char* line : {"before: scene camera=true", "own: scene camera=false class=CAutoCamera", "shot own.png: true", "shot scene.png: true"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
	// drawing through the inset's camera leaves the scene camera where it was
	const size_t before = log.find("eye before: "), after = log.find("eye after: ");
	ASSERT_NE(before, std::string::npos);
	ASSERT_NE(after, std::string::npos);
	EXPECT_EQ(log.substr(before + 12, log.find('\n', before) - before - 12), log.substr(after + 11, log.find('\n', after) - after - 11));
	auto bright = [&](const std::string& file, int x, int y) {
		const std::string out = Pixels(file, "print(im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + "))[0])");
		return std::atoi(out.c_str()) > 150;
	};
	// The inset's middle shows the box; the rest of the window shows the scene camera's view without it.
	EXPECT_TRUE(bright("own.png", 160, 90));
	EXPECT_FALSE(bright("own.png", 640, 360));
	EXPECT_FALSE(bright("own.png", 480, 90));
	// back on the scene camera the inset shows what the window shows: no box
	EXPECT_FALSE(bright("scene.png", 160, 90));
}

TEST_F(ScenePixelProgram, ARenderScriptMayDeleteItsViewportOrChangeTheLayout)
{
	// Two viewports whose render scripts end them: one deletes itself by name, the other
	// changes the layout (which deletes every viewport, itself among them).
	ASSERT_EQ(0, Run(R"LUA(
local frames = 0
QEL.this(function()
    frames = frames + 1
    local manager = KelmEngine.GetAttributeObject():GetChild("ViewportManager")
    if frames == 1 then
        SetUpScene()
    elseif frames == 3 then
        Box("g_box", 110, 0, 100, 2, 2, 2)
        Player(100, 0, 100)
        local quitter = KelmEngine.GetViewportAttributeObject(2)
        quitter:SetField("name", "quitter")
        quitter:SetField("UseSceneCamera", false)
        quitter:SetField("RenderScript", [[KelmEngine.GetAttributeObject():GetChild("ViewportManager"):SetField("DeleteViewportByName", "quitter")]])
    elseif frames == 5 then
        log(string.format("after self-deletion: count=%d quitter=%s\n", manager:GetField("viewPortCount", -1), tostring(manager:GetChild("quitter"):IsValid())))
        local switcher = KelmEngine.GetViewportAttributeObject(2)
        switcher:SetField("name", "switcher")
        switcher:SetField("UseSceneCamera", false)
        switcher:SetField("RenderScript", [[KelmMovie.SetStereoCaptureMode(2)]])
    elseif frames == 7 then
        log(string.format("after the layout change: layout=%d count=%d\n", manager:GetField("layout", -1), manager:GetField("viewPortCount", -1)))
        Shoot("after.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	for (const char* line : {"after self-deletion: count=2 quitter=false", "after the layout change: layout=1 count=4", "shot after.png: true"})
		EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ScenePixelProgram, AResetSceneStartsTheNextWorldWithoutTheOldSkyOrPhysics)
{
	// A sky box and a character resting on blocks through the block world's automatic
	// physics; after KelmScene.Reset a new world has no blocks: the sky is gone and a new
	// character dropped where the first one rested falls, since no block shape carried over.
	ASSERT_EQ(0, Run(R"LUA(
local bs = 1.0416666
local floorTop = 6 * bs
local frames, phase, watch = 0, 0, nil
local column
local function fail(text) log("reset script failed: " .. text .. "\n"); KelmGlobal.Exit(3) end
local function drop(name, stopBelow, done)
    local c = KelmScene.CreateCharacter(name, column, "", false, 0.4, 0, 1)
    c:SetPosition(100.5 * bs, floorTop + 2, 100.5 * bs)
    KelmScene.Attach(c)
    KelmCamera.FollowObject(c)
    c:SetField("EnableDynamicPhysics", true)
    watch = {c = c, last = floorTop + 2, still = 0, frames = 0, stopBelow = stopBelow, done = done}
end
QEL.this(function()
    frames = frames + 1
    if watch then
        local _, y = watch.c:GetPosition()
        watch.frames = watch.frames + 1
        if math.abs(y - watch.last) < 1e-4 then watch.still = watch.still + 1 else watch.still = 0 end
        watch.last = y
        if watch.still >= 5 or y < watch.stopBelow or watch.frames > 600 then
            local w = watch
            watch = nil
            w.done(y)
        end
        return
    end
    if frames == 1 then
        SetUpScene()
        scene:SetField("ShowSky", true)
        column = KelmAsset.LoadKelmX("column", "model/column.bmax")
        column:LoadAsset()
        local w = KelmBlockWorld.GetWorld(nil)
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        KelmBlockWorld.EnterWorld(w, "worlds/first/")
        KelmBlockWorld.LoadRegion(w, 100, 5, 100)
        if not KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45}) then return fail("template") end
        phase = 1
    elseif phase == 1 then
        if frames < 5 or not (column:IsLoaded() and boxAsset:IsLoaded()) then return end
        if not KelmScene.CreateSkyBox("old_sky", boxAsset, 50, 50, 50, 0) then return fail("sky") end
        local w = KelmBlockWorld.GetWorld(nil)
        for x = 95, 105 do
            for z = 95, 105 do
                KelmBlockWorld.SetBlockId(w, x, 5, z, 100)
            end
        end
        KelmBlockWorld.GetBlockAttributeObject(w):SetField("IsAutoPhysics", true)
        Player(100, floorTop, 90)
        phase = 2
        drop("first", floorTop - 3, function(y)
            log(string.format("first rests at: %.3f\n", y - floorTop))
            phase = 3
        end)
    elseif phase == 3 then
        Shoot("sky.png")
        KelmScene.Reset()
        -- the next world: no blocks where the first one had them, and no automatic block
        -- physics that would sweep block shapes left over in the simulation; skies stay on
        SetUpScene()
        scene:SetField("ShowSky", true)
        local w = KelmBlockWorld.GetWorld(nil)
        KelmBlockWorld.LeaveWorld(w)
        KelmBlockWorld.EnterWorld(w, "worlds/second/")
        KelmBlockWorld.LoadRegion(w, 100, 5, 100)
        KelmBlockWorld.GetBlockAttributeObject(w):SetField("IsAutoPhysics", false)
        Player(100, floorTop, 90)
        phase = 4
    elseif phase == 4 then
        if KelmBlockWorld.GetBlockId(KelmBlockWorld.GetWorld(nil), 100, 5, 100) ~= 0 then return fail("the second world has the old blocks") end
        phase = 5
        drop("second", floorTop - 3, function(y)
            log(string.format("second stops at: %.3f\n", y - floorTop))
            Shoot("reset.png")
            KelmGlobal.Exit(0)
        end)
    end
end)
)LUA"));
	const std::string log = Log();
	auto heightAfter = [&](const std::string& label) {
		const size_t at = log.find(label + ": ");
		double value = 1e9;
		if (at != std::string::npos)
			std::sscanf(log.c_str() + at + label.size() + 2, "%lf", &value);
		return value;
	};
	EXPECT_NEAR(heightAfter("first rests at"), 0.0, 0.05) << log;
	EXPECT_LT(heightAfter("second stops at"), -2.0) << log;
	// the sky filled the background before the reset; the clear colour shows after it
	auto blue = [&](const std::string& file) {
		int r = -1, g = -1, b = -1;
		std::sscanf(Pixels(file, "print(*im.getpixel((5, 5)))").c_str(), "%d %d %d", &r, &g, &b);
		return r < 30 && g < 30 && b > 100;
	};
	EXPECT_FALSE(blue("sky.png"));
	EXPECT_TRUE(blue("reset.png"));
}

TEST_F(ScenePixelProgram, ACastersShadowDarkensTheLitFloorThatReceivesIt)
{
	// A floor that receives shadows and a box held above it at noon: with shadows on, the
	// floor under the box is darker than with them off; the floor away from it is not.
	ASSERT_EQ(0, Run(R"LUA(
local frames = 0
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
    elseif frames == 3 then
        -- a sun that does not saturate the white floor
        local sun = KelmScene.GetAttributeObjectSunLight()
        sun:SetField("AutoSunColor", false)
        sun:SetField("Ambient", {0.2, 0.2, 0.2})
        sun:SetField("Diffuse", {0.6, 0.6, 0.6})
        local floor = Box("g_floor", 100, 0, 100, 24, 0.2, 24, receiverAsset)
        log(string.format("floor: receiver=%s caster=%s\n", tostring(floor:GetField("ShadowReceiver", false)), tostring(floor:GetField("ShadowCaster", true))))
        Box("g_caster", 100, 3, 100, 2, 1, 2)
        Player(100, 0, 100)
        KelmCamera.ThirdPerson(0, 15, 0.5, 0.3)
    elseif frames == 6 then
        log(string.format("under: %d %d\n", Screen(100, 0.2, 100)))
        log(string.format("away: %d %d\n", Screen(106, 0.2, 96)))
        Shoot("unshadowed.png")
        scene:SetField("SetShadow", true)
        log(string.format("shadows: %s\n", tostring(scene:GetField("SetShadow", false))))
    elseif frames == 8 then
        Shoot("shadowed.png")
        local map = KelmAsset.LoadTexture("_SMColorTexture_R32F", "_SMColorTexture_R32F", 0)
        log(string.format("map: %d\n", map:GetWidth()))
        scene:SetField("ShadowMapSize", 512)
    elseif frames == 10 then
        local map = KelmAsset.LoadTexture("_SMColorTexture_R32F", "_SMColorTexture_R32F", 0)
        log(string.format("resized map: %d\n", map:GetWidth()))
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	ASSERT_NE(log.find("shadows: true"), std::string::npos) << log;
	// the shadow map is 1024 texels square and takes the size "ShadowMapSize" gives it
	EXPECT_NE(log.find("map: 1024"), std::string::npos) << log;
	EXPECT_NE(log.find("resized map: 512"), std::string::npos) << log;
	ASSERT_NE(log.find("floor: receiver=true caster=false"), std::string::npos) << log;
	int ux = -1, uy = -1, ax = -1, ay = -1;
	ASSERT_EQ(2, std::sscanf(log.c_str() + log.find("under: "), "under: %d %d", &ux, &uy)) << log;
	ASSERT_EQ(2, std::sscanf(log.c_str() + log.find("away: "), "away: %d %d", &ax, &ay)) << log;
	auto red = [&](const std::string& file, int x, int y) {
		return std::atoi(Pixels(file, "print(im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + "))[0])").c_str());
	};
	const int litUnder = red("unshadowed.png", ux, uy), shadowUnder = red("shadowed.png", ux, uy);
	const int litAway = red("unshadowed.png", ax, ay), shadowAway = red("shadowed.png", ax, ay);
	// the floor shows lit in both pictures away from the box, and under it only without shadows
	EXPECT_GT(litUnder, 100) << log;
	EXPECT_NEAR(litAway, shadowAway, 3);
	EXPECT_LT(shadowUnder, litUnder - 30) << litUnder << " " << shadowUnder;
}

TEST_F(ScenePixelProgram, CubeCaptureTurnsEachFaceAndPutsTheSceneCameraBack)
{
	// The cube layout on a 1280 x 720 window: six 320-pixel faces, face 0 looking the way the
	// camera looks (level), face 2 the other way. A box straight ahead shows in face 0 only.
	ASSERT_EQ(0, Run(R"LUA(
local frames = 0
local function camera()
    local x, y, z = KelmCamera.GetPosition()
    local lx, ly, lz = KelmCamera.GetLookAtPosition()
    return string.format("%.3f %.3f %.3f / %.3f %.3f %.3f", x, y, z, lx, ly, lz)
end
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
    elseif frames == 3 then
        Box("g_ahead", 120, 0, 100, 4, 6, 4)
        Player(100, 0, 100)
        KelmCamera.ThirdPerson(0, 10, 0.1, 0)
    elseif frames == 5 then
        log("camera before: " .. camera() .. "\n")
        KelmMovie.SetStereoCaptureMode(8)
    elseif frames == 8 then
        local manager = KelmEngine.GetAttributeObject():GetChild("ViewportManager")
        log(string.format("layout: %d faces: %s\n", manager:GetField("layout", -1), manager:GetChild("scene_ods_cube_5"):GetField("name", "")))
        Shoot("cube.png")
        log("camera after: " .. camera() .. "\n")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	ASSERT_NE(log.find("layout: 6 faces: scene_ods_cube_5"), std::string::npos) << log;
	auto line = [&](const std::string& label) {
		const size_t at = log.find(label);
		return at == std::string::npos ? std::string() : log.substr(at + label.size(), log.find('\n', at) - at - label.size());
	};
	ASSERT_FALSE(line("camera before: ").empty()) << log;
	EXPECT_EQ(line("camera before: "), line("camera after: "));
	auto bright = [&](int x, int y) { return std::atoi(Pixels("cube.png", "print(im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + "))[0])").c_str()) > 100; };
	// the middles of face 0 (0, 0), face 1 (320, 0) and face 2 (640, 0)
	EXPECT_TRUE(bright(160, 160));
	EXPECT_FALSE(bright(480, 160));
	EXPECT_FALSE(bright(800, 160));
	// faces 4 and 5 look straight up and down, whichever face was drawn before them
	for (int face = 4; face <= 5; ++face)
	{
		const std::string out = Pixels("cube.png", "print(max(im.getpixel((x, y))[0] for x in range(" + std::to_string((face - 4) * 320) + ", " +
			std::to_string((face - 3) * 320) + ", 4) for y in range(320, 640, 4)))");
		EXPECT_LT(std::atoi(out.c_str()), 100) << "face " << face;
	}
}

TEST_F(ScenePixelProgram, AMeshWithoutTheDepthTestShowsThroughTheWallInFrontOfIt)
{
	// The camera looks along +x past the player at a wall; a red box stands behind the wall.
	// Opaque meshes draw front to back, so the wall is drawn first: the box shows through it
	// only while its "ztest" parameter is off, and is hidden again once it is back on.
	ASSERT_EQ(0, Run(R"LUA(
local frames, box, placed = 0, nil, nil
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
        redAsset = KelmAsset.LoadStaticMesh("", "model/red_box.x")
        redAsset:LoadAsset()
    elseif not placed then
        -- both meshes placed once loaded, however long the background loads take
        if not (boxAsset:IsLoaded() and redAsset:IsLoaded()) and frames < 200 then return end
        Box("g_wall", 104, 0, 100, 0.5, 8, 8)
        box = Box("g_red", 112, 1, 100, 1.5, 1.5, 1.5, redAsset)
        Player(100, 0, 100)
        KelmCamera.ThirdPerson(0, 10, 0.1, 0)
        placed = frames
    elseif frames == placed + 3 then
        Shoot("tested.png")
        box:GetEffectParamBlock():SetBoolean("ztest", false)
    elseif frames == placed + 5 then
        Shoot("untested.png")
        box:GetEffectParamBlock():SetBoolean("ztest", true)
    elseif frames == placed + 7 then
        Shoot("retested.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	for (const char* shot : {"shot tested.png: true", "shot untested.png: true", "shot retested.png: true"})
		ASSERT_NE(log.find(shot), std::string::npos) << shot << "\n" << log;
	auto redPixels = [&](const std::string& file) { return CountPixels(file, "r > 120 and g < 60 and b < 60"); };
	// the wall stands grey (lit white) over the upper middle of the picture
	const int wall = std::atoi(Pixels("tested.png", "print(min(im.getpixel((im.size[0] // 2, im.size[1] // 4))))").c_str());
	EXPECT_GT(wall, 60) << "the wall is in view";
	EXPECT_EQ(redPixels("tested.png"), 0) << "the wall hides the box";
	EXPECT_GT(redPixels("untested.png"), 500) << "without the depth test the box is drawn over the wall";
	EXPECT_EQ(redPixels("retested.png"), 0) << "with it back on the wall hides the box again";
}

TEST_F(ScenePixelProgram, TheTerrainsBlockSelectionTextureDrawsTheSelectedBlocks)
{
	// Blocks selected in front of the player show only once the terrain's
	// "BlockSelectionTexture" field has given the block world a selection texture.
	ASSERT_EQ(0, Run(R"LUA(
local frames, texture, shown = 0, nil, nil
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
        local w = KelmBlockWorld.GetWorld(nil)
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        KelmBlockWorld.EnterWorld(w, "worlds/selection/")
        KelmBlockWorld.LoadRegion(w, 100, 0, 96)
    elseif frames == 3 then
        Player(100, 0, 100)
        KelmCamera.ThirdPerson(0, 10, 0.1, 0)
        -- three blocks wide and high, about six units past the player, in selection group 2,
        -- which is drawn steadily (group 0 flashes)
        for x = 101, 103 do
            for y = 0, 2 do
                for z = 95, 97 do KelmTerrain.SelectBlock(x, y, z, true, 2) end
            end
        end
    elseif frames == 6 then
        Shoot("untextured.png")
        KelmTerrain.GetAttributeObject():SetField("BlockSelectionTexture", "2:model/red.png")
        -- the texture the block world asked for, under the same key
        texture = KelmAsset.LoadTexture("model/red.png", "model/red.png", 1)
        texture:LoadAsset()
    elseif texture and not shown then
        if texture:IsLoaded() or frames > 200 then shown = frames end
    elseif shown and frames == shown + 3 then
        Shoot("selected.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	for (const char* shot : {"shot untextured.png: true", "shot selected.png: true"})
		ASSERT_NE(log.find(shot), std::string::npos) << shot << "\n" << log;
	// the selection blends its red over the blue clear colour
	auto redPixels = [&](const std::string& file) { return CountPixels(file, "r > 60"); };
	EXPECT_EQ(redPixels("untextured.png"), 0) << "without a selection texture nothing is drawn";
	EXPECT_GT(redPixels("selected.png"), 2000) << log;
}

TEST_F(ScenePixelProgram, AMeshPhysicsObjectIsDrawnWithTheTechniqueItIsGiven)
{
	// A floor made as a mesh physics object reports and is drawn with its mesh's technique
	// (lit white); the single-colour technique a script gives it draws it otherwise, and a
	// handle without an effect draws nothing, so the clear colour shows.
	ASSERT_EQ(0, Run(R"LUA(
local frames, floor = 0, nil
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        SetUpScene()
    elseif frames == 3 then
        floor = KelmScene.CreateMeshPhysicsObject("g_floor", boxAsset, 24, 0.2, 24, false, "24,0,0,0,0.2,0,0,0,24,0,0,0")
        floor:SetPosition(100, 0, 100)
        floor:SetField("progress", 1)
        KelmScene.Attach(floor)
        Player(100, 0, 100)
        KelmCamera.ThirdPerson(0, 15, 0.5, 0.3)
    elseif frames == 6 then
        log(string.format("floor at: %d %d\n", Screen(106, 0.2, 96)))
        log(string.format("technique: %d\n", floor:GetField("render_tech", -7)))
        Shoot("own.png")
        floor:SetField("render_tech", 32)
    elseif frames == 8 then
        log(string.format("given technique: %d\n", floor:GetField("render_tech", -7)))
        Shoot("single.png")
        floor:SetField("render_tech", 100)
    elseif frames == 10 then
        Shoot("none.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	EXPECT_NE(log.find("technique: 3\n"), std::string::npos) << log;
	EXPECT_NE(log.find("given technique: 32\n"), std::string::npos) << log;
	int x = -1, y = -1;
	ASSERT_EQ(2, std::sscanf(log.c_str() + log.find("floor at: "), "floor at: %d %d", &x, &y)) << log;
	auto rgb = [&](const char* file) {
		int r = -1, g = -1, b = -1;
		std::sscanf(Pixels(file, "print(*im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + ")))").c_str(), "%d %d %d", &r, &g, &b);
		return std::vector<int>{r, g, b};
	};
	const std::vector<int> own = rgb("own.png"), single = rgb("single.png"), none = rgb("none.png");
	EXPECT_TRUE(own[0] > 200 && own[1] > 200 && own[2] > 200) << own[0] << " " << own[1] << " " << own[2];
	// nothing drawn: the dark blue clear colour
	EXPECT_TRUE(none[0] < 40 && none[1] < 40 && none[2] > 100) << none[0] << " " << none[1] << " " << none[2];
	EXPECT_NE(single, own);
	EXPECT_NE(single, none);
}

TEST_F(ScenePixelProgram, NightDarkensTheBlocksAndACharacterAmongThemIsLitAsTheyAre)
{
	// A floor of white blocks and, on it, a character of two blocks, seen from the side. The
	// floor at the day's end (standard time -1) is at most half as bright as at noon. At noon
	// the sun shines straight down, so the character's side facing the camera has only its
	// ambient light: among blocks that is the block world's daylight, as the blocks have it,
	// so a sun whose own colours are made dark leaves that side as it was.
	ASSERT_EQ(0, Run(R"LUA(
local frames, bs = 0, 1.0416666
local floorTop = 6 * bs
QEL.this(function()
    frames = frames + 1
    local w = KelmBlockWorld.GetWorld(nil)
    if frames == 1 then
        SetUpScene()
        column = KelmAsset.LoadKelmX("column", "model/column.bmax")
        column:LoadAsset()
        KelmBlockWorld.SetBlockWorldYOffset(w, 0)
        KelmBlockWorld.EnterWorld(w, "worlds/night/")
        KelmBlockWorld.LoadRegion(w, 100, 5, 100)
        KelmBlockWorld.RegisterBlockTemplate(w, 100, {attFlag = 0x45, texture = "model/white.png"})
    elseif frames == 4 then
        for x = 80, 127 do
            for z = 80, 127 do KelmBlockWorld.SetBlockId(w, x, 5, z, 100) end
        end
        -- a chunk column is drawn once it has a time stamp
        for x = 80, 127, 16 do
            for z = 80, 127, 16 do KelmTerrain.SetChunkColumnTimeStamp(x, z, 1) end
        end
        hero = KelmScene.CreateCharacter("g_hero", column, "", true, 0.35, 0, 1)
        hero:SetPosition(100.5 * bs, floorTop, 100.5 * bs)
        KelmScene.Attach(hero)
        hero:ToCharacter():SetFocus()
        KelmCamera.ThirdPerson(0, 6, 0.3, 0)
    elseif frames == 30 then
        log(string.format("floor: %d %d\n", Screen(97.5 * bs, floorTop, 100.5 * bs)))
        log(string.format("side: %d %d\n", Screen(100 * bs, floorTop + 0.5 * bs, 100.5 * bs)))
        Shoot("noon.png")
        KelmScene.SetTimeOfDaySTD(-1)
    elseif frames == 33 then
        Shoot("dusk.png")
        KelmScene.SetTimeOfDaySTD(0)
        local sun = KelmScene.GetAttributeObjectSunLight()
        sun:SetField("AutoSunColor", false)
        sun:SetField("Ambient", {0.05, 0.05, 0.05})
        sun:SetField("Diffuse", {0.05, 0.05, 0.05})
    elseif frames == 36 then
        Shoot("dark_sun.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA"));
	const std::string log = Log();
	int fx = -1, fy = -1, sx = -1, sy = -1;
	ASSERT_EQ(2, std::sscanf(log.c_str() + log.find("floor: "), "floor: %d %d", &fx, &fy)) << log;
	ASSERT_EQ(2, std::sscanf(log.c_str() + log.find("side: "), "side: %d %d", &sx, &sy)) << log;
	// the brightest channel of a pixel
	auto bright = [&](const std::string& file, int x, int y) {
		return std::atoi(Pixels(file, "print(max(im.getpixel((" + std::to_string(x) + ", " + std::to_string(y) + "))))").c_str());
	};
	const int floorNoon = bright("noon.png", fx, fy), floorDusk = bright("dusk.png", fx, fy);
	EXPECT_GT(floorNoon, 100) << log;
	EXPECT_LE(floorDusk, floorNoon / 2) << floorNoon << " " << floorDusk;
	const int sideNoon = bright("noon.png", sx, sy), sideDarkSun = bright("dark_sun.png", sx, sy);
	EXPECT_GT(sideNoon, 60) << log;
	EXPECT_NEAR(sideDarkSun, sideNoon, 12) << sideNoon << " " << sideDarkSun;
}
