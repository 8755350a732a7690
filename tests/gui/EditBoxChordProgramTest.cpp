// kelm under a private Xvfb display with an edit box that has the key focus:
// a Ctrl chord whose keys come between two frames (as tools that type for a
// user send them) acts as the shortcut. Here Ctrl goes down in one frame and
// the frame waits, so that the letter and Ctrl's release reach the next frame
// together; the letter must still find Ctrl held.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/qel/program/QELProgramSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using QELProgramTest::ReadText;
using QELProgramTest::WaitFor;
using QELProgramTest::WriteText;

namespace
{
// The game loop: the first step builds the edit box; each later step logs its
// text when it changed, and waits when Ctrl has just gone down until the test
// has sent the rest of the chord (the file release<n> appears).
const char* const kMainLoop = R"LUA(
local step, presses, ctrlWasDown, lastText = 0, 0, false, nil
local dir = KelmEngine.GetAppCommandLineByParam("testdir", "")
QEL.this(function()
	if msg ~= nil then return end
	step = step + 1
	if step == 1 then
		KelmGlobal.SetGameLoopInterval(0.01)
		KelmMisc.CopyTextToClipboard("before")
		local e = KelmUI.CreateUIObject("editbox", "box", "_lt", 100, 200, 300, 30)
		e:AttachToRoot()
		e.text = "hello"
		e.onfocusin = "chord_events.lua;"
		log("chord: ready\n")
		return
	end
	local down = KelmUI.IsKeyPressed(29)
	if down and not ctrlWasDown then
		presses = presses + 1
		log("chord: ctrl held " .. presses .. "\n")
		local release = dir .. "/release" .. presses
		local stop = KelmGlobal.timeGetTime() + 20000
		while not KelmIO.DoesFileExist(release) and KelmGlobal.timeGetTime() < stop do end
	end
	ctrlWasDown = down
	local text = KelmUI.GetUIObject("box").text
	if text ~= lastText then
		lastText = text
		log("chord: text=[" .. text .. "]\n")
	end
end)
)LUA";

// The edit box's mouse mapping of the sample's configuration: a click gives it the key focus.
const char* const kConfig = R"LUA(
for _, name in ipairs({"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND"}) do
	Config.AppendTextValue("GUI_editbox_control_mapping", name)
end
)LUA";

std::string Clipboard()
{
	std::string out;
	KelmTest::RunProgram({"xclip", "-o", "-selection", "clipboard"}, {}, &out, 10.0);
	return out;
}
} // namespace

TEST(EditBoxChordProgramTest, AChordWhoseKeysComeBetweenTwoFramesActsAsTheShortcut)
{
	KelmTest::XvfbDisplay display;
	ASSERT_TRUE(display.IsRunning()) << "the window test needs its display";
	const QELProgramTest::TempFolder folder("kelm_chord_");
	const std::string& root = folder.Path();
	WriteText(root + "/main_loop.lua", kMainLoop);
	WriteText(root + "/script/config.lua", kConfig);
	WriteText(root + "/chord_events.lua", "QEL.this(function() log('chord: focus\\n') end)\n");
	auto kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, root,
		std::vector<std::string>{"bootstrapper=main_loop.lua", "writablepath=" + root, "testdir=" + root},
		KelmTest::ChildProcess::Environment{{"ALSOFT_DRIVERS", "null"}});
	ASSERT_TRUE(kelm->Started());
	const auto log = [&] { return ReadText(root + "/log.txt"); };
	const auto logged = [&](const std::string& line) { return WaitFor([&] { return log().find(line) != std::string::npos; }, 30.0); };
	ASSERT_TRUE(logged("chord: ready")) << log();

	std::string window;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window), 0);
	window = window.substr(0, window.find('\n'));
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "150", "215", "click", "1"}), 0);
	ASSERT_TRUE(logged("chord: focus")) << log();

	// each chord: Ctrl down, then (while the frame waits) the letter and Ctrl's release
	const struct
	{
		const char* letter;
		const char* after;             // typed once the chord is handled
		std::function<bool()> done;    // what the shortcut did
	} cases[] = {
		{"a", "x", [&] { return log().find("chord: text=[x]") != std::string::npos; }},          // all selected, then replaced
		{"c", nullptr, [&] { return Clipboard() == "x"; }},                                        // the text copied
	};
	int press = 0;
	for (const auto& c : cases)
	{
		++press;
		ASSERT_EQ(KelmTest::RunProgram({"xdotool", "keydown", "ctrl"}), 0);
		ASSERT_TRUE(logged("chord: ctrl held " + std::to_string(press))) << log();
		ASSERT_EQ(KelmTest::RunProgram({"xdotool", "key", c.letter, "keyup", "ctrl"}), 0);
		WriteText(root + "/release" + std::to_string(press), "");
		if (c.after)
			ASSERT_EQ(KelmTest::RunProgram({"xdotool", "type", c.after}), 0);
		EXPECT_TRUE(WaitFor(c.done, 20.0)) << "Ctrl+" << c.letter << "\n" << log() << "\nclipboard: " << Clipboard();
	}
	kelm.reset();
}
