// kelm on SDL's offscreen driver with scripts that build GUI trees through KelmUI: a saved
// layout rebuilds the same tree in a fresh engine; the tree entries, a modal control, the
// cursor entries and numbers at the ends of the int range; "ondraw" scripts that destroy
// controls while the GUI draws (the CI runs this under AddressSanitizer), read back from the
// engine's own screenshot.
#include "tests/KelmChildProcess.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
using SceneProgramTest::ReadText;

/** A script package of this suite's own. */
struct Package : SceneProgramTest::Package
{
	Package() : SceneProgramTest::Package("kelm_ui_tree_") {}
};

/** The game loop with its checks: fail(code, text) logs and exits with the code; 0 when every
 * check passed. */
std::string Checked(const char* body)
{
	std::string out = "local function fail(code, text) log('ui tree check failed: ' .. tostring(text) .. '\\n'); KelmGlobal.Exit(code) end\n";
	out.append(body);
	return out;
}
} // namespace

// A container holding a button and a text is saved by one engine; a second engine runs the
// saved file and writes its own tree: the two texts are the same, and hold the whole tree
// wrapped in its activation function (not only the root's own line). Design mode writes no
// wrapper and leaves out the controls named "__...", but not their children.
TEST(KelmUITreeProgram, SavedLayoutRebuildsTheSameTreeInAFreshEngine)
{
	Package first;
	first.Write("script/main_loop.lua", Checked(R"LUA(
QEL.this(function()
	local panel = KelmUI.CreateUIObject("container", "panel", "_lt", 10, 20, 300, 200)
	panel:AttachToRoot()
	local ok = KelmUI.CreateUIObject("button", "ok", "_lt", 5, 6, 80, 30)
	ok.text = 'say "hi"'
	panel:AddChild(ok)
	local label = KelmUI.CreateUIObject("text", "label", "_lt", 5, 50, 120, 20)
	label.text = "two\nlines"
	panel:AddChild(label)
	if not KelmUI.SaveLayout("layout.lua") then return fail(10, "save") end
	local hidden = KelmUI.CreateUIObject("container", "__hidden", "_lt", 0, 0, 50, 50)
	hidden:AttachToRoot()
	hidden:AddChild(KelmUI.CreateUIObject("button", "inner", "_lt", 1, 1, 10, 10))
	KelmUI.SetDesignTime(true)
	local design = KelmUI.ToScript()
	KelmUI.SetDesignTime(false)
	if design:find("activate", 1, true) or design:find("__hidden", 1, true) then return fail(11, design) end
	if not design:find('KelmUI.CreateUIObject("button","inner", "_lt",1,1,10,10);\n__this:AttachToRoot();', 1, true) then return fail(12, design) end
	if not KelmUI.ToScript():find("__hidden", 1, true) then return fail(13, "outside design mode every control is written") end
	KelmGlobal.Exit(0)
end)
)LUA"));
	ASSERT_EQ(first.Run(), 0) << first.Log();
	const std::string saved = ReadText(first.Writable() + "/layout.lua");
	EXPECT_EQ(saved.rfind("local function activate(intensity)\nlocal __this,__parent,__res1,__res2;\n", 0), 0u) << saved;
	EXPECT_NE(saved.find("__this=KelmUI.CreateUIObject(\"container\",\"panel\", \"_lt\",10,20,300,200);\n__this:AttachToRoot();\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("__this=KelmUI.CreateUIObject(\"button\",\"ok\", \"_lt\",5,6,80,30);\n__parent=KelmUI.GetUIObject(\"panel\");__parent:AddChild(__this);\n__this.text=\"say \\\"hi\\\"\";\n"),
		std::string::npos) << saved;
	EXPECT_NE(saved.find("__this.text=\"two\\nlines\";\n"), std::string::npos) << saved;
	EXPECT_LT(saved.find("\"panel\""), saved.find("\"ok\"")) << "a parent before its children";
	const std::string ending = "end\nQEL.this(activate);\n";
	EXPECT_TRUE(saved.size() > ending.size() && saved.compare(saved.size() - ending.size(), ending.size(), ending) == 0) << saved;

	Package second;
	second.Write("script/layout.lua", saved);
	second.Write("script/main_loop.lua", Checked(R"LUA(
frames = frames or 0
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		QEL.activate("script/layout.lua")
	elseif frames == 3 then
		if KelmUI.GetUIObject("ok").parent.name ~= "panel" then return fail(20, "rebuilt tree") end
		if not KelmUI.SaveLayout("again.lua") then return fail(21, "save again") end
		KelmGlobal.Exit(0)
	end
end)
)LUA"));
	ASSERT_EQ(second.Run(), 0) << second.Log();
	EXPECT_EQ(ReadText(second.Writable() + "/again.lua"), saved);
}

// The tree entries of the handle and the namespace, through one script: list boxes and
// containers emptied, a modal container hiding what lies behind it from the point look-up,
// the properties and look-ups of the handle, the root's name and fields, the cursor entries,
// and numbers at the ends of the int range (a track of INT_MIN to INT_MAX, a life time whose
// milliseconds pass INT_MAX, a mouse position of NaN and 1e300).
TEST(KelmUITreeProgram, TreeEntriesModalControlsCursorsAndNumbersAtTheIntLimits)
{
	Package package;
	package.Write("script/main_loop.lua", Checked(R"LUA(
frames = frames or 0
QEL.this(function()
	frames = frames + 1
	if frames == 2 then
		local list = KelmUI.CreateUIObject("listbox", "list", "_lt", 10, 10, 100, 100)
		list:AttachToRoot()
		list:AddTextItem("a"); list:AddTextItem("b"); list:AddTextItem("c")
		list.value = 2
		if list.text ~= "c" then return fail(10, "items " .. list.text) end
		list:RemoveAll()
		list.value = 2
		if list.text ~= "" then return fail(11, "RemoveAll left " .. list.text) end
		list:AddTextItem("d"); list.value = 0
		if list.text ~= "d" then return fail(12, "the list after RemoveAll") end

		-- a modal container: a point outside it finds the container, inside it its own controls
		local behind = KelmUI.CreateUIObject("button", "behind", "_lt", 400, 400, 100, 40)
		behind:AttachToRoot()
		local dialog = KelmUI.CreateUIObject("container", "dialog", "_lt", 100, 100, 200, 150)
		dialog:AttachToRoot()
		local ok = KelmUI.CreateUIObject("button", "dialog_ok", "_lt", 10, 10, 80, 30)
		dialog:AddChild(ok)
		if KelmUI.GetUIObjectAtPoint(420, 410).name ~= "behind" then return fail(20, "before the dialog is modal") end
		dialog:SetTopLevel(true)
		if KelmUI.GetUIObjectAtPoint(420, 410).name ~= "dialog" then return fail(21, "behind a modal dialog: " .. KelmUI.GetUIObjectAtPoint(420, 410).name) end
		if KelmUI.GetUIObjectAtPoint(120, 120).name ~= "dialog_ok" then return fail(22, "inside the dialog") end
		dialog:SetTopLevel(false)
		if KelmUI.GetUIObjectAtPoint(420, 410).name ~= "behind" then return fail(23, "after the dialog") end

		-- the handle's properties and look-ups
		ok.depth = 0.25; ok.zdepth = 0.5; ok.receivedrag = true
		if ok.depth ~= 0.25 or ok.zdepth ~= 0.5 or ok.receivedrag ~= true then return fail(30, "depth, zdepth, receivedrag") end
		dialog.popup = 1; ok.popup = 1
		if dialog.popup ~= 1 or ok.popup ~= 0 then return fail(31, "popup on containers only") end
		if dialog:GetChildByID(ok.id).name ~= "dialog_ok" or dialog:GetChildByName("dialog_ok").id ~= ok.id then return fail(32, "children by id and name") end
		if ok:GetChildByName("dialog_ok"):IsValid() or ok:GetChildByID(ok.id):IsValid() then return fail(33, "a button has no children") end
		ok.zorder = 5
		if ok.zorder ~= 5 then return fail(34, "zorder") end
		ok:InvalidateRect(); ok:UpdateRect()
		dialog:RemoveAll()
		if ok:IsValid() or dialog:GetChildCount() ~= 0 then return fail(35, "RemoveAll of a container destroys its children") end

		-- the root, its fields and the cursor
		local root = KelmUI.GetUIObject("root")
		if root.name ~= "__root" then return fail(40, "root name " .. root.name) end
		KelmUI.Destroy("root")
		if not root:IsValid() then return fail(41, "the root is never destroyed") end
		if KelmUI.GetUseSystemCursor() or root:GetField("UseSystemCursor", true) then return fail(42, "system cursor off") end
		KelmUI.SetUseSystemCursor(true)
		if not KelmUI.GetUseSystemCursor() or not root:GetField("UseSystemCursor", false) then return fail(43, "system cursor on") end
		root:SetField("HasIMEFocus", true); root:SetField("EnableIME", true)
		if root:GetField("HasIMEFocus", false) ~= true or root:GetField("EnableIME", true) ~= false then return fail(44, "input-method fields") end
		KelmUI.SetCursorText(nil)
		KelmUI.SetCursorText("text")
		KelmUI.SetCursorTexture("no_such_cursor.png", "#ffffff", 1)
		KelmUI.SetCursorFont("no_such_font", "255 255 255", 1)
		KelmUI.SetCursorFromFile("cursor.cur", 1, 2)
		KelmUI.SetCursorFromFile("cursor.cur")

		-- numbers at the ends of the int range
		local bar = KelmUI.CreateUIObject("scrollbar", "bar", "_lt", 10, 300, 20, 200)
		bar:AttachToRoot()
		bar:SetTrackRange(-2147483648, 2147483647)
		bar.value = 2147483647
		local a, b = bar:GetTrackRange()
		if a ~= -2147483648 or b ~= 2147483647 or bar.value ~= 2147483646 then return fail(50, "scroll bar " .. a .. " " .. b .. " " .. bar.value) end
		bar.value = -2147483648
		if bar.value ~= -2147483648 then return fail(51, "scroll bar at the start") end
		local slider = KelmUI.CreateUIObject("slider", "slider", "_lt", 10, 550, 200, 20)
		slider:AttachToRoot()
		slider:SetTrackRange(-2147483648, 2147483647)
		slider.value = 2147483647
		if slider.value ~= 2147483647 then return fail(52, "slider " .. slider.value) end
		KelmUI.SetMousePosition(0 / 0, 1e300)
		local x, y = KelmUI.GetMousePosition()
		if x ~= 0 or y ~= 2147483647 then return fail(53, "mouse " .. x .. " " .. y) end
		KelmUI.SetMousePosition(10, 20)
		long_lived = KelmUI.CreateUIObject("text", "long_lived", "_lt", 600, 10, 50, 20)
		long_lived:AttachToRoot()
		long_lived.lifetime = 3000000
		if long_lived.lifetime ~= 2147483 then return fail(54, "a life time past INT_MAX milliseconds reads " .. long_lived.lifetime) end
		short_lived = KelmUI.CreateUIObject("text", "short_lived", "_lt", 600, 40, 50, 20)
		short_lived:AttachToRoot()
		short_lived.lifetime = 0
	elseif frames == 6 then
		if not long_lived:IsValid() or short_lived:IsValid() then return fail(60, "life times: long " .. tostring(long_lived:IsValid()) .. ", zero " .. tostring(short_lived:IsValid())) end
		-- the reset makes the tool tip again at once
		KelmUI.ResetUI()
		if not KelmUI.GetUIObject("__tooltip"):IsValid() or KelmUI.GetUIObject("list"):IsValid() then return fail(61, "reset") end
		KelmGlobal.Exit(0)
	end
end)
)LUA"));
	ASSERT_EQ(package.Run(), 0) << package.Log();
	const std::string log = package.Log();
	EXPECT_NE(log.find("\nSetCursorText: Input text is nil."), std::string::npos) << log;
	EXPECT_EQ(log.find("SetCursorText: Input text is nil.", log.find("SetCursorText: Input text is nil.") + 1), std::string::npos) << "a text logs nothing";
	EXPECT_NE(log.find("warning: KelmUI.SetCursorTexture, texture no_such_cursor.png does not exist \n"), std::string::npos) << log;
	EXPECT_NE(log.find("warning: Font no_such_font does not exist \n"), std::string::npos) << log;
}

// "ondraw" scripts destroy controls while the GUI draws them: the control itself, a sibling
// drawn after it, the parent whose drawing is under way (with children still to draw), and
// a sibling of that parent at the root. The controls that live on still draw: the engine's
// screenshot shows their squares. KelmPainter.DrawSceneObject takes a scene object handle.
TEST(KelmUITreeProgram, OndrawScriptsThatDestroyControlsLeaveTheDrawingSound)
{
	Package package;
	package.Write("script/main_loop.lua", Checked(R"LUA(
frames = frames or 0
local function square(name, parent, left, colour, ondraw)
	local c = KelmUI.CreateUIObject("container", name, "_lt", left, 100, 100, 100)
	if parent then parent:AddChild(c) else c:AttachToRoot() end
	c:SetField("OwnerDraw", true)
	c.ondraw = ";KelmPainter.SetPen('" .. colour .. "'); KelmPainter.DrawRect(20, 20, 60, 60);" .. (ondraw or "")
	return c
end
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		lamp = KelmScene.CreateObject("CLightObject", "lamp", 0, 0, 0)
		-- at the root: one that destroys itself, one that destroys the next sibling, then a
		-- parent whose first child destroys that parent and a later root sibling
		square("self_killer", nil, 0, "#0000ff", "KelmUI.Destroy('self_killer')")
		square("sibling_killer", nil, 110, "#ff0000", "KelmUI.Destroy('victim')")
		square("victim", nil, 220, "#ffff00")
		local parent = KelmUI.CreateUIObject("container", "doomed_parent", "_lt", 330, 0, 500, 300)
		parent:AttachToRoot()
		square("parent_killer", parent, 0, "#ff00ff", "KelmUI.Destroy('doomed_parent'); KelmUI.Destroy('later_root_sibling'); KelmPainter.DrawSceneObject(lamp, 0)")
		square("doomed_child", parent, 110, "#00ffff")
		square("later_root_sibling", nil, 880, "#808080")
		square("survivor", nil, 990, "#00ff00", "KelmPainter.DrawSceneObject(lamp, 0); KelmPainter.DrawSceneObject(KelmScene.GetObject('none'), 0); survived = (survived or 0) + 1")
	elseif frames == 8 then
		for _, name in ipairs({"self_killer", "victim", "doomed_parent", "parent_killer", "doomed_child", "later_root_sibling"}) do
			if KelmUI.GetUIObject(name):IsValid() then return fail(10, name .. " lives on") end
		end
		if not KelmUI.GetUIObject("sibling_killer"):IsValid() or not (survived and survived > 0) then return fail(11, "survivors") end
		if not KelmMovie.TakeScreenShot("shot.png") then return fail(12, "screenshot") end
	elseif frames == 9 then
		KelmGlobal.Exit(0)
	end
end)
)LUA"));
	ASSERT_EQ(package.Run(), 0) << package.Log();
	// the centre of each square: the red one that destroyed the sibling after it and the
	// green one at the end show; where the yellow victim was, nothing does
	const std::string pixels = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
													 "print(*[' '.join(map(str, im.getpixel((x, 150)))) for x in (160, 270, 1040)], sep=',')\" '" +
		package.Writable() + "/shot.png'");
	int r1 = -1, g1 = -1, b1 = -1, r2 = -1, g2 = -1, b2 = -1, r3 = -1, g3 = -1, b3 = -1;
	ASSERT_EQ(std::sscanf(pixels.c_str(), "%d %d %d,%d %d %d,%d %d %d", &r1, &g1, &b1, &r2, &g2, &b2, &r3, &g3, &b3), 9) << pixels;
	EXPECT_TRUE(r1 > 200 && g1 < 60 && b1 < 60) << "the red square: " << pixels;
	EXPECT_FALSE(r2 > 200 && g2 > 200 && b2 < 60) << "no yellow square: " << pixels;
	EXPECT_TRUE(r3 < 60 && g3 > 200 && b3 < 60) << "the green square: " << pixels;
}

// A script reaches a container's scroll bars by name or through the container and destroys
// them, or attaches one elsewhere before destroying the container: the container forgets a
// bar that is gone, lays out, scrolls, draws and is destroyed without it, and a bar placed
// elsewhere leaves its new parent when its container goes (the CI runs this under
// AddressSanitizer).
TEST(KelmUITreeProgram, DestroyingAContainersScrollBarLeavesTheContainerSound)
{
	Package package;
	package.Write("script/main_loop.lua", Checked(R"LUA(
frames = frames or 0
local function scrolling(name)
	local box = KelmUI.CreateUIObject("container", name, "_lt", 10, 10, 200, 100)
	box.scrollable = true
	box:AttachToRoot()
	box:AddChild(KelmUI.CreateUIObject("button", name .. "_tall", "_lt", 0, 0, 400, 500))
	return box
end
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		scrolling("by_name")
		KelmUI.Destroy("by_name.vscrollbar")
		local by_handle = scrolling("by_handle")
		KelmUI.DestroyUIObject(by_handle:GetChild("by_handle.hscrollbar"))
		KelmUI.Destroy(KelmUI.GetUIObject("by_handle.vscrollbar"):GetID())
		local moved = scrolling("moved")
		moved:GetChild("moved.vscrollbar"):AttachToRoot()
		local list = KelmUI.CreateUIObject("listbox", "list", "_lt", 300, 10, 200, 60)
		list:AttachToRoot()
		for i = 1, 20 do list:AddTextItem("item " .. i) end
		KelmUI.Destroy("list.vscrollbar")
		for i = 21, 40 do list:AddTextItem("item " .. i) end
	elseif frames == 3 then
		for _, name in ipairs({"by_name.vscrollbar", "by_handle.hscrollbar", "by_handle.vscrollbar", "list.vscrollbar"}) do
			if KelmUI.GetUIObject(name):IsValid() then return fail(10, name .. " lives on") end
		end
		local by_name = KelmUI.GetUIObject("by_name")
		if not by_name:IsValid() or not by_name:GetChild("by_name.hscrollbar"):IsValid() then return fail(11, "the container or its other bar") end
		-- the containers without their bars lay out, scroll and draw
		for _, name in ipairs({"by_name", "by_handle"}) do
			local box = KelmUI.GetUIObject(name)
			box.scrollbarwidth = 20
			box:InvalidateRect()
			box:UpdateRect()
		end
		KelmUI.Destroy("moved")
	elseif frames == 5 then
		if KelmUI.GetUIObject("moved.vscrollbar"):IsValid() then return fail(12, "the moved bar lives on") end
		KelmUI.Destroy("by_name")
		KelmUI.Destroy("by_handle")
		KelmUI.Destroy("list")
	elseif frames == 7 then
		KelmGlobal.Exit(0)
	end
end)
)LUA"));
	EXPECT_EQ(package.Run(), 0) << package.Log();
}
