// kelm on SDL's offscreen driver with script painting away from the thread that draws: owner-
// drawn controls whose main state runs on a thread of its own show their "ondraw" drawing in
// every frame (read back from the engine's own screenshots), and a state on its own thread
// that calls the painter while the main thread paints gets the error, never the painter (the
// CI runs this under AddressSanitizer, whose leak check sees a weak reference made twice).
#include "tests/KelmChildProcess.h"
#include "tests/scriptapi/scene/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using SceneProgramTest::ReadText;

/** A script package of this suite's own. */
struct Package : SceneProgramTest::Package
{
	Package() : SceneProgramTest::Package("kelm_painter_thread_") {}
};

/** The RGB values at the points of each image, one line per image: "r g b,r g b,...". */
std::vector<std::string> Pixels(const std::vector<std::string>& images, const char* points)
{
	std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image\nfor f in sys.argv[1:]:\n"
						  " im = Image.open(f).convert('RGB'); print(*[' '.join(map(str, im.getpixel(p))) for p in (" +
		std::string(points) + ")], sep=',')\"";
	for (const std::string& image : images)
		command += " '" + image + "'";
	std::istringstream lines(KelmTest::CommandOutput(command));
	std::vector<std::string> out;
	for (std::string line; std::getline(lines, line);)
		out.push_back(line);
	return out;
}
} // namespace

// Three owner-drawn controls, then the main state starts a thread of its own, where their
// "ondraw" scripts run from then on, and a fourth control made after that. A state hosted on the main thread takes five screenshots
// in a row: each shows the four squares, the red one drawn at the control's corner, the green
// one through the painter's state stack, transform and pen table, the blue one through the
// exported functions, the yellow one in a control that paints into its own render target. Read back in the script,
// the painter's transform is the control's place, as on the main thread.
TEST(KelmPainterThreadProgram, OwnerDrawnControlsOfAThreadedMainStateDrawInEveryFrame)
{
	Package package;
	package.Write("script/host.lua", R"LUA(
QEL.this(function()
	if msg.create then
		-- made once the main state has its own thread: it paints into its own render target,
		-- which is repainted when the recording of its script changes
		local c = KelmUI.CreateUIObject("container", "yellow_square", "_lt", 330, 100, 100, 100)
		c:AttachToRoot()
		c:SetField("OwnerDraw", true)
		c:SetField("SelfPaint", true)
		c.ondraw = ";KelmPainter.SetPen('#ffff00'); KelmPainter.DrawRect(20, 20, 60, 60)"
	elseif msg.shot then
		if not KelmMovie.TakeScreenShot("shot" .. msg.shot .. ".png") then log("painter thread: no screenshot\n") end
	elseif msg.exit then
		log("painter thread: ondraw transform " .. tostring(msg.dx) .. " " .. tostring(msg.dy) .. "\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
	package.Write("script/main_loop.lua", R"LUA(
local function square(name, left, ondraw)
	local c = KelmUI.CreateUIObject("container", name, "_lt", left, 100, 100, 100)
	c:AttachToRoot()
	c:SetField("OwnerDraw", true)
	-- the script text after the ';' (before it: a file name, none here)
	c.ondraw = ondraw
end
QEL.this(function()
	frames = (frames or 0) + 1
	if frames == 1 then
		KelmGlobal.SetGameLoopInterval(0.01)
		QEL.CreateGetRuntimeState("host", 0)
		square("red_square", 0, ";KelmPainter.SetPen('#ff0000'); KelmPainter.DrawRect(20, 20, 60, 60); ondraws = (ondraws or 0) + 1")
		square("green_square", 110, [[;
local t = KelmPainter.GetTransform({})
seen = {dx = t.dx, dy = t.dy}
KelmPainter.Save()
KelmPainter.Translate(20, 20)
KelmPainter.SetPen({color = '#00ff00', width = 2})
KelmPainter.DrawRect(0, 0, 60, 60)
KelmPainter.Restore()]])
		square("blue_square", 220, [[;
local ffi = require("ffi")
if not exportsDeclared then
	ffi.cdef("void KelmPainter_SetPenInt(uint32_t color); void KelmPainter_DrawRect(float x, float y, float w, float h);")
	exportsDeclared = true
end
ffi.C.KelmPainter_SetPenInt(0xff0000ff)
ffi.C.KelmPainter_DrawRect(20, 20, 60, 60)]])
	elseif frames == 3 then
		started = ondraws or 0
		QEL.GetRuntimeState("main"):Start()
	elseif frames == 4 then
		QEL.activate("(host)script/host.lua", {create = true})
	elseif frames > 4 then
		-- the screenshots start once the scripts have run many times on the new thread
		if not shots and (ondraws or 0) - started >= 30 then shots = 0 end
		if shots and shots < 6 then
			shots = shots + 1
			if shots <= 5 then
				QEL.activate("(host)script/host.lua", {shot = shots})
			else
				QEL.activate("(host)script/host.lua", {exit = true, dx = seen and seen.dx, dy = seen and seen.dy})
			end
		end
	end
end)
)LUA");
	ASSERT_EQ(package.Run(), 0) << package.Log();
	const std::string log = package.Log();
	EXPECT_NE(log.find("painter thread: ondraw transform 110 100"), std::string::npos) << log;
	std::vector<std::string> shots;
	for (int i = 1; i <= 5; ++i)
		shots.push_back(package.Writable() + "/shot" + std::to_string(i) + ".png");
	const std::vector<std::string> pixels = Pixels(shots, "(50, 150), (160, 150), (270, 150), (380, 150)");
	ASSERT_EQ(pixels.size(), shots.size()) << log;
	for (size_t i = 0; i < pixels.size(); ++i)
	{
		int r1 = -1, g1 = -1, b1 = -1, r2 = -1, g2 = -1, b2 = -1, r3 = -1, g3 = -1, b3 = -1, r4 = -1, g4 = -1, b4 = -1;
		ASSERT_EQ(std::sscanf(pixels[i].c_str(), "%d %d %d,%d %d %d,%d %d %d,%d %d %d", &r1, &g1, &b1, &r2, &g2, &b2, &r3, &g3, &b3,
					  &r4, &g4, &b4),
			12)
			<< pixels[i];
		EXPECT_TRUE(r1 > 200 && g1 < 60 && b1 < 60) << "the red square in shot " << i + 1 << ": " << pixels[i];
		EXPECT_TRUE(r2 < 60 && g2 > 200 && b2 < 60) << "the green square in shot " << i + 1 << ": " << pixels[i];
		EXPECT_TRUE(r3 < 60 && g3 < 60 && b3 > 200) << "the blue square in shot " << i + 1 << ": " << pixels[i];
		EXPECT_TRUE(r4 > 200 && g4 > 200 && b4 < 60) << "the yellow square in shot " << i + 1 << ": " << pixels[i];
	}
}

// A state on its own thread calls painter entries over and over while the main thread paints
// an owner-drawn control whose script takes the painter's attribute object. Off the main
// thread each entry raises "main thread only" and hands out no handle on the main thread's
// painter; on the main thread the script still gets it.
TEST(KelmPainterThreadProgram, PainterEntriesOfAThreadedStateRaiseAndTouchNoPainter)
{
	Package package;
	package.Write("script/paint_thread.lua", R"LUA(
QEL.this(function()
	local entries = {
		{"SetPen", function() KelmPainter.SetPen("#ff0000") end},
		{"DrawRect", function() KelmPainter.DrawRect(0, 0, 10, 10) end},
		{"DrawText", function() KelmPainter.DrawText(0, 0, "x") end},
		{"GetAttributeObject", function() return KelmPainter.GetAttributeObject() end},
	}
	local calls, raised, handles, other = 0, 0, 0, "none"
	for i = 1, 5000 do
		for _, e in ipairs(entries) do
			calls = calls + 1
			local ok, r = pcall(e[2])
			if not ok and string.find(tostring(r), "KelmPainter." .. e[1] .. ": main thread only", 1, true) then
				raised = raised + 1
			elseif ok and e[1] == "GetAttributeObject" and r:IsValid() then
				handles = handles + 1
			else
				other = e[1] .. " " .. tostring(r)
			end
		end
	end
	log(string.format("painter thread: raised %d of %d, handles %d, other %s\n", raised, calls, handles, other))
	QEL.activate("(main)script/main_loop.lua", {done = true})
end)
)LUA");
	package.Write("script/main_loop.lua", R"LUA(
QEL.this(function()
	if msg and msg.done then
		log("painter thread: main handles " .. tostring((mainHandles or 0) > 0) .. "\n")
		KelmGlobal.Exit(0)
		return
	end
	frames = (frames or 0) + 1
	if frames == 1 then
		KelmGlobal.SetGameLoopInterval(0.01)
		local c = KelmUI.CreateUIObject("container", "blue_square", "_lt", 0, 100, 100, 100)
		c:AttachToRoot()
		c:SetField("OwnerDraw", true)
		c.ondraw = ";if KelmPainter.GetAttributeObject():IsValid() then mainHandles = (mainHandles or 0) + 1 end; KelmPainter.SetPen('#0000ff'); KelmPainter.DrawRect(20, 20, 60, 60)"
	elseif frames == 3 then
		local pt = QEL.CreateGetRuntimeState("pt", 0)
		pt:Start()
		QEL.activate("(pt)script/paint_thread.lua", {})
	end
end)
)LUA");
	ASSERT_EQ(package.Run(), 0) << package.Log();
	const std::string log = package.Log();
	EXPECT_NE(log.find("painter thread: raised 20000 of 20000, handles 0, other none"), std::string::npos) << log;
	EXPECT_NE(log.find("painter thread: main handles true"), std::string::npos) << log;
}
