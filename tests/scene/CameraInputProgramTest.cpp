// kelm under a private Xvfb display: the player's camera takes the window's keyboard and
// mouse. xdotool holds W (the player walks), drags with the right button (the camera turns),
// turns the wheel (the camera zooms) and, with an edit box holding the key focus, holds W
// again (the box takes the keys and the player stays); after a click on the button beside
// the box, W walks the player again.
#include "tests/KelmChildProcess.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// The game loop: a character without a model as the scene's player, followed by the camera,
// and a panel with an edit box and a button; every later step logs the player's position, the camera's heading and
// distance and the box's text, with the step's number.
const char* const kMainLoop = R"LUA(
local step = 0
QEL.this(function()
	if msg ~= nil then return end
	if not hero then
		KelmScene.EnableScene(true)
		hero = KelmScene.CreateCharacter("hero", "", "", true, 0.35, 0, 1)
		hero:SetPosition(100, 0, 100)
		KelmScene.Attach(hero)
		hero:ToCharacter():SetFocus()
		local panel = KelmUI.CreateUIObject("container", "panel", "_lt", 20, 20, 300, 30)
		panel:AttachToRoot()
		local box = KelmUI.CreateUIObject("editbox", "name_box", "_lt", 0, 0, 200, 30)
		panel:AddChild(box)
		local button = KelmUI.CreateUIObject("button", "ok_button", "_lt", 210, 0, 80, 30)
		panel:AddChild(button)
		log("camera: ready\n")
		return
	end
	step = step + 1
	local x, y, z = KelmScene.GetPlayer():GetPosition()
	local camera = KelmCamera.GetAttributeObject()
	log(string.format("camera: player %.2f %.2f rot %.3f distance %.2f step %d text=[%s]\n", x, z,
		camera:GetField("CameraRotY", 0), camera:GetField("CameraObjectDistance", 0), step, KelmUI.GetUIObject("name_box").text))
end)
)LUA";

const char* const kConfig = R"LUA(
for _, name in ipairs({"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND"}) do
	Config.AppendTextValue("GUI_editbox_control_mapping", name)
end
for _, name in ipairs({"EM_MOUSE_LEFTDOWN", "EM_BTN_DOWN", "EM_MOUSE_LEFTUP", "EM_BTN_UP", "EM_MOUSE_LEFTCLICK", "EM_BTN_CLICK"}) do
	Config.AppendTextValue("GUI_button_control_mapping", name)
end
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

/** The values of the log's last "camera: player" line. */
struct CameraState
{
	float x = 0.f, z = 0.f, rot = 0.f, distance = 0.f;
	int step = 0;
	std::string text;
	bool valid = false;
};

CameraState LastState(const std::string& log)
{
	CameraState s;
	const size_t at = log.rfind("camera: player ");
	if (at == std::string::npos)
		return s;
	s.valid = std::sscanf(log.c_str() + at, "camera: player %f %f rot %f distance %f step %d", &s.x, &s.z, &s.rot, &s.distance, &s.step) == 5;
	const size_t open = log.find("text=[", at), close = log.find("]\n", at);
	if (open != std::string::npos && close != std::string::npos)
		s.text = log.substr(open + 6, close - open - 6);
	return s;
}
} // namespace

TEST(CameraInputProgramTest, KeysWalkThePlayerAndTheMouseTurnsAndZoomsTheCamera)
{
	KelmTest::XvfbDisplay display;
	ASSERT_TRUE(display.IsRunning()) << "the camera input test needs its display";
	char dir[] = "/tmp/kelm_camera_input_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string root = dir;
	fs::create_directories(root + "/script");
	std::ofstream(root + "/main_loop.lua") << kMainLoop;
	std::ofstream(root + "/script/config.lua") << kConfig;
	auto kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, root,
		std::vector<std::string>{"bootstrapper=main_loop.lua", "writablepath=" + root}, KelmTest::ChildProcess::Environment{{"ALSOFT_DRIVERS", "null"}});
	ASSERT_TRUE(kelm->Started());
	const auto log = [&] { return ReadFile(root + "/log.txt"); };
	ASSERT_TRUE(WaitUntil([&] { return LastState(log()).valid; }, 90.0)) << log();
	std::string window;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window), 0);
	window = window.substr(0, window.find('\n'));
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
	const CameraState start = LastState(log());
	EXPECT_NEAR(start.x, 100.f, 0.01f);
	EXPECT_NEAR(start.z, 100.f, 0.01f);

	// W walks the player forward, along the camera's heading (rotation 0: toward +x)
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keydown", "w"}), 0);
	const bool walked = WaitUntil([&] { return LastState(log()).x > start.x + 1.f; }, 30.0);
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keyup", "w"}), 0);
	ASSERT_TRUE(walked) << log();
	EXPECT_NEAR(LastState(log()).z, start.z, 0.05f) << log();

	// dragging with the right button held turns the camera
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "600", "400", "mousedown", "3"}), 0);
	for (int step = 1; step <= 10; ++step)
		ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, std::to_string(600 + 30 * step), "400", "sleep", "0.05"}), 0);
	const bool turned = WaitUntil([&] { return std::abs(LastState(log()).rot - start.rot) > 0.1f; }, 30.0);
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mouseup", "3"}), 0);
	EXPECT_TRUE(turned) << log();

	// the wheel toward the user's screen zooms in
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "click", "--repeat", "3", "--delay", "100", "4"}), 0);
	EXPECT_TRUE(WaitUntil([&] { return LastState(log()).distance < start.distance - 0.2f; }, 30.0)) << log();

	// with the edit box holding the key focus, W is typed into it and the player stays
	const CameraState before = LastState(log());
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "60", "35", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] {
		KelmTest::RunProgram({"xdotool", "type", "--delay", "100", "a"});
		return LastState(log()).text.find('a') != std::string::npos;
	}, 30.0)) << log();
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keydown", "w"}), 0);
	// the box shows the key; three game-loop steps (1.5 s) later W is still held
	bool typed = WaitUntil([&] { return LastState(log()).text.find('w') != std::string::npos; }, 30.0);
	const int typedStep = LastState(log()).step;
	typed = typed && WaitUntil([&] { return LastState(log()).step >= typedStep + 3; }, 30.0);
	const CameraState held = LastState(log());
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keyup", "w"}), 0);
	ASSERT_TRUE(typed) << log();
	EXPECT_NEAR(held.x, before.x, 0.01f) << log();
	EXPECT_NEAR(held.z, before.z, 0.01f) << log();

	// a click on the button beside the box (a control that cannot have the focus) takes the
	// focus from the box and its panel: W walks the player again and is no longer typed
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "270", "35", "click", "1"}), 0);
	const std::string text = LastState(log()).text;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keydown", "w"}), 0);
	const bool walkedAgain = WaitUntil([&] { return LastState(log()).x > held.x + 1.f; }, 30.0);
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keyup", "w"}), 0);
	EXPECT_TRUE(walkedAgain) << log();
	EXPECT_EQ(LastState(log()).text, text) << log();
	kelm.reset();
	std::error_code ec;
	fs::remove_all(root, ec);
}
