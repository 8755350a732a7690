// kelm under a private Xvfb display with a script that builds a button and an edit box through
// KelmUI: xdotool clicks the button and types into the edit box, and the scripts' callbacks
// write what they saw (id, mouse button and point, the typed text) into the log; End and
// BackSpace take a surrogate pair out of an edit box whole. A list box clicked into keeps
// the keys while its own scroll bar is used.
#include "tests/KelmChildProcess.h"
#include "tests/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// The game loop: the first step builds the controls, later steps report the box's text.
const char* const kMainLoop = R"LUA(
local step = 0
QEL.this(function()
	if msg ~= nil then return end
	step = step + 1
	if step == 1 then
		local b = KelmUI.CreateUIObject("button", "ok_button", "_lt", 100, 100, 120, 40)
		b:AttachToRoot()
		b.text = "OK"
		b.onclick = "ui_events.lua;event_kind='click'"
		local e = KelmUI.CreateUIObject("editbox", "name_box", "_lt", 100, 200, 300, 30)
		e:AttachToRoot()
		e.onchange = "ui_events.lua;event_kind='change'"
		e.onfocusin = "ui_events.lua;event_kind='focus'"
		local ime = KelmUI.CreateUIObject("imeeditbox", "ime_box", "_lt", 100, 300, 300, 30)
		ime:AttachToRoot()
		ime.oninputmethod = "ui_events.lua;event_kind='ime'"
		ime.onfocusin = "ui_events.lua;event_kind='focus'"
		local emoji = KelmUI.CreateUIObject("editbox", "emoji_box", "_lt", 100, 400, 300, 30)
		emoji:AttachToRoot()
		emoji.text = "x\240\159\152\128"
		emoji.onfocusin = "ui_events.lua;event_kind='focus'"
		for i, case in ipairs(PAINT_CASES) do
			local painted = KelmUI.CreateUIObject("container", "painted" .. i, "_lt", case.left, 100, 100, 100)
			painted:AttachToRoot()
			painted:SetField("OwnerDraw", true)
			painted.ondraw = ";PAINTED = (PAINTED or 0) + 1; " .. case.pen .. "; KelmPainter.DrawRect(10, 10, 50, 50)"
		end
		log("ui: ready " .. b.id .. "\n")
	else
		log("ui: text=[" .. KelmUI.GetUIObject("name_box").text .. "] ime=[" .. KelmUI.GetUIObject("ime_box").text .. "] emoji=[" .. KelmUI.GetUIObject("emoji_box").text .. "]\n")
		if PAINTED then log("ui: painted by ondraw\n") end
	end
end)
)LUA";

// Owner-drawn containers, 100 x 100 at (left, 100), whose "ondraw" sets the pen and draws a
// 50 x 50 square at (10, 10): the square shows in the pen's colour.
struct PaintCase
{
	int left;
	const char* pen;
	int r, g, b;
};
const PaintCase kPaintCases[] = {
	{500, "KelmPainter.SetPen({color='#ff0000', brush={color='#ff0000'}})", 255, 0, 0},
	{650, "KelmPainter.SetPen(0xff0000ff)", 0, 0, 255},
};

/** The cases as the script's table PAINT_CASES. */
std::string PaintCasesScript()
{
	std::string out = "PAINT_CASES = {\n";
	for (const PaintCase& c : kPaintCases)
		out += "\t{left = " + std::to_string(c.left) + ", pen = [[" + c.pen + "]]},\n";
	return out + "}\n";
}

// The callbacks' file: the queued code set the parameters as globals before it runs.
const char* const kEvents = R"LUA(
QEL.this(function()
	if event_kind == "click" then
		log(string.format("ui: click id=%s button=%s x=%s y=%s\n", tostring(id), tostring(mouse_button), tostring(mouse_x), tostring(mouse_y)))
	elseif event_kind == "ime" then
		log("ui: ime msg=[" .. tostring(msg) .. "]\n")
	elseif event_kind == "focus" then
		log("ui: focus " .. tostring(id) .. "\n")
	elseif event_kind == "change" then
		log("ui: change [" .. KelmUI.GetUIObject("name_box").text .. "]\n")
	end
	event_kind = nil
end)
)LUA";

// A configuration script that appends each control's raw-mouse to control-event pairs
// (mappings: the fields of a Lua table, one list of names per control kind).
std::string MappingConfig(const std::string& mappings)
{
	return "local mappings = {\n" + mappings + "}\n"
		   "for key, names in pairs(mappings) do\n"
		   "\tfor _, name in ipairs(names) do\n"
		   "\t\tConfig.AppendTextValue(key, name);\n"
		   "\tend\n"
		   "end\n";
}

// The raw-mouse to control-event pairs of the sample's configuration.
const std::string kConfig = MappingConfig(R"LUA(
	GUI_button_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_BTN_DOWN", "EM_MOUSE_LEFTUP", "EM_BTN_UP", "EM_MOUSE_LEFTCLICK", "EM_BTN_CLICK"},
	GUI_editbox_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND",
		"EM_MOUSE_LEFTCLICK", "EM_EB_SELECTEND", "EM_MOUSE_LEFTDBCLICK", "EM_EB_SELECTALL"},
)LUA");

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

size_t Count(const std::string& text, const std::string& needle)
{
	size_t n = 0;
	for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
		++n;
	return n;
}
} // namespace

TEST(KelmUIProgramTest, AScriptBuildsControlsThatTakeClicksAndTypedText)
{
	KelmTest::XvfbDisplay display;
	ASSERT_TRUE(display.IsRunning()) << "the GUI test needs its display";
	char dir[] = "/tmp/kelm_ui_program_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string root = dir;
	fs::create_directories(root + "/script");
	std::ofstream(root + "/main_loop.lua") << PaintCasesScript() << kMainLoop;
	std::ofstream(root + "/ui_events.lua") << kEvents;
	std::ofstream(root + "/script/config.lua") << kConfig;
	auto kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, root,
		std::vector<std::string>{"bootstrapper=main_loop.lua", "writablepath=" + root}, KelmTest::ChildProcess::Environment{{"ALSOFT_DRIVERS", "null"}});
	ASSERT_TRUE(kelm->Started());
	const auto log = [&] { return ReadFile(root + "/log.txt"); };
	ASSERT_TRUE(WaitUntil([&] { return log().find("ui: ready ") != std::string::npos; }, 60.0)) << log();
	const std::string text = log();
	const size_t at = text.find("ui: ready ") + 10;
	const std::string id = text.substr(at, text.find('\n', at) - at);

	std::string window;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window), 0);
	window = window.substr(0, window.find('\n'));
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
	// the GUI runs at scale 1 from the window's corner: window pixels are GUI points
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "160", "120", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] { return log().find("ui: click ") != std::string::npos; }, 20.0)) << log();
	// keys are typed once the click has given the box the key focus (a loaded machine may take a while)
	const auto focused = [&](size_t times) {
		const std::string text = log();
		size_t count = 0;
		for (size_t at = text.find("ui: focus "); at != std::string::npos; at = text.find("ui: focus ", at + 1))
			++count;
		return count >= times;
	};
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "150", "215", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] { return focused(1); }, 20.0)) << log();
	// xdotool types a character the keyboard map lacks (é, ö, 中) by binding it to a spare key
	// for the length of its delay; a program that looks the key up after the binding is undone
	// reads nothing, so a loaded machine needs a long delay.
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "type", "--delay", "300", "h\xC3\xA9llo w\xC3\xB6rld"}, {}, nullptr, 30.0), 0);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "key", "Return"}), 0);
	EXPECT_TRUE(WaitUntil([&] { return log().find("ui: change [") != std::string::npos; }, 20.0)) << log();
	EXPECT_TRUE(WaitUntil([&] { return log().find("ui: text=[h\xC3\xA9llo w\xC3\xB6rld]") != std::string::npos; }, 20.0)) << log();

	// committed text of the input method reaches the input-method edit box whole
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "150", "315", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] { return focused(2); }, 20.0)) << log();
	// one character at a time, each awaited before the next is bound to the spare key
	for (const std::string character : {"\xE4\xB8\xAD", "\xE6\x96\x87"})
	{
		ASSERT_EQ(KelmTest::RunProgram({"xdotool", "type", "--delay", "500", character}, {}, nullptr, 30.0), 0);
		ASSERT_TRUE(WaitUntil([&] { return log().find("ui: ime msg=[" + character + "]") != std::string::npos; }, 20.0)) << log();
	}
	EXPECT_TRUE(WaitUntil([&] { return log().find("ime=[\xE4\xB8\xAD\xE6\x96\x87]") != std::string::npos; }, 20.0)) << log();

	// what the window shows (window pixels are GUI points from its corner): the owner-drawn
	// containers' squares show in their pens' colours, and the focused input-method box
	// shows its caret
	const std::string shot = root + "/screen.png";
	std::string geometry;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, {}, &geometry), 0);
	const auto field = [&](const std::string& key) {
		const size_t at = geometry.find("\n" + key + "=");
		return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 2));
	};
	const int wx = field("X"), wy = field("Y");
	const auto probe = [&](int x, int y, int w, int h, const std::string& format) {
		std::string out;
		const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(wx + x) + "+" + std::to_string(wy + y);
		KelmTest::RunProgram({"convert", shot, "-crop", crop, "+repage", "-format", format, "info:"}, {}, &out, 30.0);
		return out;
	};
	const std::string rgb = "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]";
	// the caret blinks: a few shots a quarter second apart, one of which finds it on
	bool caretSeen = false;
	for (int shotIndex = 0; shotIndex < 8 && !caretSeen; ++shotIndex)
	{
		if (shotIndex > 0)
			std::this_thread::sleep_for(std::chrono::milliseconds(250));
		ASSERT_EQ(KelmTest::RunProgram({"import", "-window", "root", shot}, {}, nullptr, 30.0), 0);
		caretSeen = std::stoi("0" + probe(100, 300, 300, 30, "%k")) > 1;
	}
	EXPECT_TRUE(caretSeen) << "the caret in the focused box";
	// inside each square, away from its edges; a channel within 60 of its value allows for smoothing
	for (const PaintCase& c : kPaintCases)
	{
		const std::string seen = probe(c.left + 35, 135, 1, 1, rgb);
		int r = -1, g = -1, b = -1;
		std::sscanf(seen.c_str(), "%d,%d,%d", &r, &g, &b);
		EXPECT_TRUE(std::abs(r - c.r) < 60 && std::abs(g - c.g) < 60 && std::abs(b - c.b) < 60)
			<< "the ondraw square of " << c.pen << " shows " << seen << " (background " << probe(450, 130, 1, 1, rgb) << ")";
	}
	// End then BackSpace in a box holding "x" and a character outside the BMP (a surrogate
	// pair) removes the pair whole
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "150", "415", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] { return focused(3); }, 20.0)) << log();
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "key", "--delay", "200", "End", "BackSpace"}), 0);
	EXPECT_TRUE(WaitUntil([&] { return log().find("emoji=[x]") != std::string::npos; }, 20.0)) << log();
	kelm.reset();

	const std::string all = log();
	EXPECT_NE(all.find("ui: painted by ondraw\n"), std::string::npos) << "the owner-drawn container's script ran while the GUI was drawn";
	EXPECT_EQ(Count(all, "ui: click "), 1u) << all;
	EXPECT_NE(all.find("ui: click id=" + id + " button=left x=160 y=120\n"), std::string::npos) << all;
	EXPECT_EQ(Count(all, "ui: change ["), 1u) << all;
	EXPECT_NE(all.find("ui: change [h\xC3\xA9llo w\xC3\xB6rld]\n"), std::string::npos) << all;
	EXPECT_NE(all.find("ui: ime msg=[\xE4\xB8\xAD]\n"), std::string::npos) << all;
	EXPECT_NE(all.find("ui: ime msg=[\xE6\x96\x87]\n"), std::string::npos) << all;
	std::error_code ec;
	fs::remove_all(root, ec);
}

// A list box that has the keys keeps them when its scroll bar (a part of it that cannot have
// the focus) is clicked: the root's key focus stays the list box, so the keys do not go to
// the scene.
TEST(KelmUIProgramTest, AListBoxKeepsTheKeysWhenItsScrollBarIsClicked)
{
	KelmTest::XvfbDisplay display;
	ASSERT_TRUE(display.IsRunning()) << "the GUI test needs its display";
	char dir[] = "/tmp/kelm_ui_list_XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string root = dir;
	fs::create_directories(root + "/script");
	std::ofstream(root + "/main_loop.lua") << R"LUA(
local step = 0
QEL.this(function()
	if msg ~= nil then return end
	step = step + 1
	local list = KelmUI.GetUIObject("pick_list")
	if step == 1 then
		list = KelmUI.CreateUIObject("listbox", "pick_list", "_lt", 100, 100, 200, 120)
		list:AttachToRoot()
		for i = 1, 30 do list:AddTextItem("item " .. i) end
	else
		log(string.format("ui: list %d value=%d first=%d focus=%d\n", list.id, list.value, KelmUI.GetUIObject("pick_list.vscrollbar").value,
			KelmUI.GetUIObject("root"):GetField("KeyFocusObjectId", -2)))
	end
end)
)LUA";
	std::ofstream(root + "/script/config.lua") << MappingConfig(R"LUA(
	GUI_scrollbar_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_SB_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_SB_ACTIONEND"},
	GUI_listbox_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_LB_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_LB_ACTIONEND",
		"EM_MOUSE_LEFTCLICK", "EM_LB_ACTIONEND", "EM_MOUSE_LEFTDBCLICK", "EM_CTRL_CHANGE"},
)LUA");
	auto kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, root,
		std::vector<std::string>{"bootstrapper=main_loop.lua", "writablepath=" + root}, KelmTest::ChildProcess::Environment{{"ALSOFT_DRIVERS", "null"}});
	ASSERT_TRUE(kelm->Started());
	const auto log = [&] { return ReadFile(root + "/log.txt"); };
	// the last state the game loop logged
	struct State
	{
		int list = -1, value = -1, first = -1, focus = -1;
	} last;
	const auto state = [&] {
		const std::string text = log();
		const size_t at = text.rfind("ui: list ");
		return at != std::string::npos && std::sscanf(text.c_str() + at, "ui: list %d value=%d first=%d focus=%d", &last.list, &last.value, &last.first, &last.focus) == 4;
	};
	ASSERT_TRUE(WaitUntil(state, 60.0)) << log();

	std::string window;
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window), 0);
	window = window.substr(0, window.find('\n'));
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", window}), 0);
	// a click on the first row selects it and gives the list box the keys
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "150", "110", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] { return state() && last.value == 0 && last.focus == last.list; }, 20.0)) << log();
	// the scroll bar's track below its thumb pages the rows down; the keys stay
	ASSERT_EQ(KelmTest::RunProgram({"xdotool", "mousemove", "--window", window, "293", "200", "click", "1"}), 0);
	ASSERT_TRUE(WaitUntil([&] { return state() && last.first > 0; }, 20.0)) << log();
	ASSERT_TRUE(state()) << log();
	EXPECT_EQ(last.focus, last.list) << "the keys stay with the list box\n" << log();
	kelm.reset();
	std::error_code ec;
	fs::remove_all(root, ec);
}
