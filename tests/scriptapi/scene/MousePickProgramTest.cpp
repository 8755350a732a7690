// kelm under a private Xvfb display: a scene script shows a mesh and reports what
// KelmScene.MousePick finds under the pointer while xdotool moves it over the mesh and
// out of the window.
#include "tests/KelmChildProcess.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// The game loop: a mesh in front of the camera; the eighth step logs where the point the
// camera looks at lies on screen, and every step from then on logs, when they change, the
// name MousePick finds under the pointer and the point its "point" pick hits.
const char* const kMainLoop = R"LUA(
local step = 0
local last
QEL.this(function()
	step = step + 1
	if step == 1 then
		KelmScene.EnableScene(true)
		asset = KelmAsset.LoadStaticMesh("", "model/unitbox.x")
	elseif step == 3 then
		-- a tall mesh box and, at its middle, the object the camera looks at
		mesh = KelmScene.CreateMeshObject("g_mesh", asset, 3, 3, 3, 0, true, "")
		mesh:SetPosition(100, 0, 100)
		KelmScene.Attach(mesh)
		anchor = KelmScene.CreateObject("CLightObject", "g_anchor", 100, 1.5, 100)
		KelmScene.Attach(anchor)
		KelmCamera.FollowObject(anchor)
		KelmCamera.ThirdPerson(0, 10, 0.3, 0)
	elseif step >= 8 then
		if not ready then
			ready = true
			local lx, ly, lz = KelmCamera.GetLookAtPosition()
			local t = {}
			KelmScene.GetScreenPosFrom3DPoint(lx, ly, lz, t)
			log(string.format("pick: ready, the camera looks at %d %d\n", math.floor(t.x + 0.5), math.floor(t.y + 0.5)))
		end
		local name = KelmScene.MousePick(100, "mesh"):GetName()
		local point = KelmScene.MousePick(100, "point")
		if point:IsValid() then
			local x, y, z = point:GetPosition()
			name = name .. string.format(" point at %.1f %.1f %.1f", x, y, z)
		end
		if name ~= last then
			last = name
			log("pick: name=[" .. name .. "]\n")
		end
	end
end)
)LUA";

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

bool WaitUntil(const std::function<bool()>& done, double seconds)
{
	const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (std::chrono::steady_clock::now() < end)
	{
		if (done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return done();
}
} // namespace

TEST(MousePickProgramTest, PointerOverTheMeshNamesItAndOutsideTheWindowPicksNothing)
{
	KelmTest::XvfbDisplay display;
	ASSERT_TRUE(display.IsRunning()) << "the pick test needs its display";
	char dir[] = "/tmp/kelm_mouse_pick_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string root = dir;
	fs::create_directories(root + "/model");
	fs::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/blockworld/blocks/meshes/unitbox.x", root + "/model/unitbox.x");
	std::ofstream(root + "/main_loop.lua") << kMainLoop;
	auto kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, root,
		std::vector<std::string>{"bootstrapper=main_loop.lua", "writablepath=" + root}, KelmTest::ChildProcess::Environment{{"ALSOFT_DRIVERS", "null"}});
	ASSERT_TRUE(kelm->Started());
	const auto log = [&] { return ReadFile(root + "/log.txt"); };
	ASSERT_TRUE(WaitUntil([&] { return log().find("pick: ready") != std::string::npos; }, 60.0)) << log();
	std::string window;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window), 0);
	window = window.substr(0, window.find('\n'));
	std::string geometry;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, {}, &geometry), 0);
	int wx = 0, wy = 0, ww = 0, wh = 0;
	std::sscanf(geometry.c_str() + geometry.find("X="), "X=%d", &wx);
	std::sscanf(geometry.c_str() + geometry.find("Y="), "Y=%d", &wy);
	std::sscanf(geometry.c_str() + geometry.find("WIDTH="), "WIDTH=%d", &ww);
	std::sscanf(geometry.c_str() + geometry.find("HEIGHT="), "HEIGHT=%d", &wh);
	// the point the camera looks at projects onto the middle of the window
	int lookX = -1, lookY = -1;
	{
		const std::string text = log();
		std::sscanf(text.c_str() + text.find("pick: ready"), "pick: ready, the camera looks at %d %d", &lookX, &lookY);
	}
	EXPECT_NEAR(lookX, ww / 2, 1) << log();
	EXPECT_NEAR(lookY, wh / 2, 1) << log();

	// the middle of the window, where the camera looks at the middle of the mesh; the pointer
	// may start there (the middle of the screen), so it comes from a corner to move at all
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "20", "20"}), 0);
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, std::to_string(ww / 2), std::to_string(wh / 2)}), 0);
	const char* const over = "pick: name=[g_mesh point at ";
	ASSERT_TRUE(WaitUntil([&] { return log().find(over) != std::string::npos; }, 20.0)) << geometry << log();
	// the point pick hits the ground behind the mesh, on the camera's line at z = 100
	float px = 0.f, py = -1.f, pz = 0.f;
	{
		const std::string text = log();
		ASSERT_EQ(std::sscanf(text.c_str() + text.find(over) + std::strlen(over), "%f %f %f", &px, &py, &pz), 3) << text;
	}
	EXPECT_GT(px, 101.5f);
	EXPECT_NEAR(py, 0.f, 0.05f);
	EXPECT_NEAR(pz, 100.f, 0.05f);

	// a point of the screen beside the window
	const bool roomAtCorner = wx > 10 || wy > 10;
	const int outX = roomAtCorner ? 2 : wx + ww + 10, outY = roomAtCorner ? 2 : wy + wh + 10;
	ASSERT_TRUE(outX < 1280 && outY < 1024) << geometry;
	const size_t seen = log().rfind(over);
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", std::to_string(outX), std::to_string(outY)}), 0);
	EXPECT_TRUE(WaitUntil([&] { return log().find("pick: name=[]", seen) != std::string::npos; }, 20.0)) << geometry << log();
	kelm.reset();
	std::error_code ec;
	fs::remove_all(root, ec);
}
