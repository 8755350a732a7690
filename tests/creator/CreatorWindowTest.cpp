// Creator, the bundled sample, in a real X window under a private Xvfb display: xdotool
// presses keys and clicks as a user would, the sample's own F2 screenshots (the engine's
// screenshot entry) are read as pixels and its log says what the world holds.
#include "tests/creator/CreatorTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/scene/NearPlaneProbe.h"

#include <algorithm>
#include <cmath>

using namespace CreatorTest;

namespace
{
/** The window's GUI is laid out at scale 1: window pixels are GUI points. */
struct Point
{
	int x, y;
};
// a point on the ground below and in front of the player at the start
constexpr Point kGround{640, 600};
// the world panel's Save button and the palette's fourth slot (Sand)
constexpr Point kSaveButton{1079, 32};
// the world panel's World box, which holds the world's name
constexpr Point kWorldBox{975, 32};
constexpr Point kSandSlot{572, 668};

/** Shares of sky-blue pixels in the window's upper third and grass-green pixels in its lower
 * half, from Pillow. */
std::pair<double, double> SkyAndGround(const fs::path& png)
{
	const std::string out = KelmTest::CommandOutput(
		"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
		"top = [im.getpixel((x, y)) for x in range(0, w, 8) for y in range(0, h // 3, 8)]; "
		"low = [im.getpixel((x, y)) for x in range(0, w, 8) for y in range(h // 2, h, 8)]; "
		"sky = sum(1 for r, g, b in top if b > 110 and b > r + 20 and b >= g); "
		"grass = sum(1 for r, g, b in low if g > r + 15 and g > b + 15); "
		"print(sky / len(top), grass / len(low))\" '" + png.string() + "' 2>/dev/null");
	double sky = -1, ground = -1;
	std::sscanf(out.c_str(), "%lf %lf", &sky, &ground);
	return {sky, ground};
}
/** The window's part under a screen row, clear of the GUI's panels and of the player in the
 * middle, as a Python condition on the pixel (x, y). */
std::string BelowRow(int row)
{
	const std::string top = std::to_string(std::max(row + 25, 60));
	return "((" + top + " <= y < 620 and (320 <= x < 540 or 740 < x < 1270)) or (" + top + " <= y < 715 and 960 < x < 1270))";
}

/** Pillow's share (0 to 1) of the pixels of a PNG where the region holds that meet the
 * condition on r, g and b, every fourth pixel each way; -1 when the region is empty. */
double ShareOf(const fs::path& png, const std::string& region, const std::string& condition)
{
	const std::string out = KelmTest::CommandOutput(
		"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
		"px = [im.getpixel((x, y)) for x in range(0, w, 4) for y in range(0, h, 4) if " +
		region + "]; print(sum(1 for r, g, b in px if " + condition + ") / len(px) if px else -1)\" '" + png.string() + "' 2>/dev/null");
	return out.empty() ? -2.0 : std::atof(out.c_str());
}

/** The mean of the brightest channel over the region of a PNG, every fourth pixel each way. */
double MeanBrightness(const fs::path& png, const std::string& region)
{
	const std::string out = KelmTest::CommandOutput(
		"/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
		"px = [max(im.getpixel((x, y))) for x in range(0, w, 4) for y in range(0, h, 4) if " +
		region + "]; print(sum(px) / len(px) if px else -1)\" '" + png.string() + "' 2>/dev/null");
	return out.empty() ? -2.0 : std::atof(out.c_str());
}

// Sky-blue, or near black as the clear colour: what shows where the eye sees through the ground.
constexpr const char* kSkyOrClear = "(b > 110 and b > r + 20 and b >= g) or max(r, g, b) < 25";

class CreatorWindowTest : public KelmTest::XvfbTest
{
protected:
	/** Starts the sample on a world of its own and waits for the world to be shown; with the
	 * probe, the test may run scripts in its game loop. */
	void Start(const std::vector<std::string>& args, bool probe = false)
	{
		m_kelm = std::make_unique<CreatorProcess>(m_writable.Path(), args, probe);
		ASSERT_TRUE(m_kelm->Started());
		ASSERT_TRUE(m_kelm->WaitForLog("creator: world ready", 240.0)) << m_kelm->Log();
		std::string window;
		ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window, 60.0), 0);
		m_window = window.substr(0, window.find('\n'));
		ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", m_window}), 0);
	}

	void Xdotool(const std::vector<std::string>& args)
	{
		std::vector<std::string> all = {"xdotool"};
		all.insert(all.end(), args.begin(), args.end());
		ASSERT_EQ(KelmTest::RunProgram(all, {}, nullptr, 60.0), 0);
	}

	void MoveTo(Point p) { Xdotool({"mousemove", "--window", m_window, std::to_string(p.x), std::to_string(p.y)}); }

	/** Presses F2 and returns the screenshot the sample wrote, or an empty path. */
	fs::path Screenshot()
	{
		const size_t from = m_kelm->Log().size();
		Xdotool({"key", "F2"});
		const std::string saved = "creator: screenshot ";
		if (!m_kelm->WaitForLog(" saved\n", 60.0, from))
			return {};
		const std::string log = m_kelm->Log();
		const size_t at = log.find(saved, from) + saved.size();
		m_shotAt = at;
		// the sample names its pictures by the second: a copy of each keeps it
		const fs::path shot = m_writable.Path() / ("shot_" + std::to_string(++m_shots) + ".png");
		std::error_code ec;
		fs::copy_file(m_writable.Path() / log.substr(at, log.find(' ', at) - at), shot, fs::copy_options::overwrite_existing, ec);
		return ec ? fs::path() : shot;
	}

	/** The camera's lift angle and the rows of the horizon and of the island's edge that the
	 * probe logged last before the last screenshot; false without such a line. */
	bool CameraAtShot(float& lift, int& horizon, int& ground)
	{
		const std::string log = m_kelm->Log();
		const size_t at = log.rfind("probe: camera lift ", m_shotAt);
		return at != std::string::npos &&
			std::sscanf(log.c_str() + at, "probe: camera lift %f horizon %d ground %d", &lift, &horizon, &ground) == 3;
	}

	/** Holds the right button and drags from the first point to the second in steps; then lets
	 * the camera come to rest (two probe scripts run, so two game steps pass). */
	void Drag(Point from, Point to)
	{
		// the pointer reaches the start in a frame of its own, or its way there would count
		MoveTo(from);
		ASSERT_TRUE(m_kelm->RunScript(""));
		Xdotool({"mousedown", "3"});
		for (int step = 1; step <= 10; ++step)
			Xdotool({"mousemove", "--window", m_window, std::to_string(from.x + (to.x - from.x) * step / 10),
				std::to_string(from.y + (to.y - from.y) * step / 10), "sleep", "0.03"});
		Xdotool({"mouseup", "3"});
		ASSERT_TRUE(m_kelm->RunScript(""));
		ASSERT_TRUE(m_kelm->RunScript(""));
	}

	/** Holds W until the player has walked 1.5 units along x; false when it did not. */
	bool WalkForward()
	{
		float start = 0.f;
		if (!WaitUntil([&] { return PlayerX(start); }, 60.0))
			return false;
		const size_t from = m_kelm->Log().size();
		Xdotool({"keydown", "w"});
		float now = start;
		const bool walked = WaitUntil([&] { return PlayerX(now, from) && std::abs(now - start) > 1.5f; }, 60.0);
		Xdotool({"keyup", "w"});
		return walked;
	}

	/** Moves the pointer to the point and waits until the status line, logged with the
	 * pointer's place, names the block under it there (of the given text, when one is given):
	 * its coordinates and face, or false. */
	bool HoverAt(Point p, int& x, int& y, int& z, std::string& face, const std::string& name = "")
	{
		// from somewhere else first, so that the pointer moves even when it is there already;
		// the status line is logged when the pointer or the block under it changes
		const auto pointerText = [](Point q) { return "   pointer " + std::to_string(q.x) + " " + std::to_string(q.y) + "\n"; };
		const Point away{p.x + 40, p.y - 40};
		size_t from = m_kelm->Log().size();
		MoveTo(away);
		if (!m_kelm->WaitForLog(pointerText(away), 60.0, from))
		{
			ADD_FAILURE() << "the pointer did not reach " << away.x << " " << away.y;
			return false;
		}
		from = m_kelm->Log().size();
		MoveTo(p);
		const std::string pointer = pointerText(p);
		std::string line;
		const bool seen = WaitUntil([&] {
			const std::string log = m_kelm->Log();
			const size_t end = log.rfind(pointer);
			if (end == std::string::npos || end < from)
				return false;
			const size_t begin = log.rfind("creator: status ", end);
			line = log.substr(begin, end - begin);
			return line.find("Block: " + name) != std::string::npos;
		}, 60.0);
		char faceText[16] = {};
		if (!seen || std::sscanf(line.c_str() + line.find(" at ", line.find("Block: ")), " at %d %d %d (%15[a-z])", &x, &y, &z, faceText) != 4)
		{
			ADD_FAILURE() << "the status line under " << p.x << " " << p.y << ": " << line;
			return false;
		}
		face = faceText;
		return true;
	}

	/** Waits until the window shows the sky above and the island below (the chunks are built
	 * in the background after the world is ready) and returns that screenshot. */
	fs::path ScreenshotOfTheWorld()
	{
		fs::path shot;
		WaitUntil([&] {
			shot = Screenshot();
			const auto [sky, ground] = SkyAndGround(shot);
			return sky > 0.15 && ground > 0.2;
		}, 120.0);
		return shot;
	}

	/** Holds the game loop in one frame while the test gives input: all of it reaches the
	 * window at once in the next frame, as on a machine too slow for the user. */
	void InOneFrame(const std::function<void()>& input)
	{
		const size_t from = m_kelm->Log().size();
		const std::string done = m_kelm->StartScript(R"LUA(
log("probe: holding the frame\n")
local go, till = KelmIO.GetWritablePath() .. "go", os.time() + 60
while not KelmIO.DoesFileExist(go, false) and os.time() < till do end
KelmIO.DeleteFile(go)
)LUA");
		ASSERT_TRUE(m_kelm->WaitForLog("probe: holding the frame", 60.0, from)) << m_kelm->Log();
		input();
		// xdotool has ended, so the X server has queued its events for the window
		std::ofstream(m_writable.Path() / "go") << "go";
		ASSERT_TRUE(m_kelm->WaitForLog(done + "ok", 90.0, from)) << m_kelm->Log().substr(from);
	}

	/** Clicks the World box and deletes the name in it (up to eight letters) from its end. */
	void EmptyWorldBox()
	{
		MoveTo(kWorldBox);
		Xdotool({"click", "1"});
		Xdotool({"key", "End"});
		Xdotool({"key", "--repeat", "8", "--delay", "30", "BackSpace"});
	}

	/** The text of the world box, from the probe; empty when it could not be read. */
	std::string WorldBoxText()
	{
		const size_t from = m_kelm->Log().size();
		if (!m_kelm->RunScript("return '[' .. KelmUI.GetUIObject('creator_world_name').text .. ']'"))
			return {};
		const std::string log = m_kelm->Log();
		const size_t open = log.find(" ok [", from), close = log.find("]\n", open);
		return open == std::string::npos || close == std::string::npos ? std::string() : log.substr(open + 5, close - open - 5);
	}

	/** The text of the world box once it reads `expected`, or what it reads after 30 s. The
	 * events that came while a frame was held are handled in the frames after it, which may
	 * come after the probe has read the box once. A text typed in the wrong order stays
	 * wrong, so it is what this returns. */
	std::string WorldBoxTextOnceItReads(const std::string& expected)
	{
		std::string text;
		WaitUntil([&] { return (text = WorldBoxText()) == expected; }, 30.0);
		return text;
	}

	/** The player's x from the log's last "player at" line, after the given log position. */
	bool PlayerX(float& x, size_t from = 0)
	{
		const std::string log = m_kelm->Log();
		const size_t at = log.rfind("creator: player at ");
		return at != std::string::npos && at >= from && std::sscanf(log.c_str() + at, "creator: player at %f", &x) == 1;
	}

	TempFolder m_writable;
	std::unique_ptr<CreatorProcess> m_kelm;
	std::string m_window;
	size_t m_shotAt = 0;
	int m_shots = 0;
};

} // namespace

TEST_F(CreatorWindowTest, TheWorldAndSkyShowAndWalkingMovesThePlayerAndThePicture)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Walk"}));
	// F2 writes a PNG of the window's size; the sky shows above and the island below
	const fs::path first = ScreenshotOfTheWorld();
	ASSERT_FALSE(first.empty()) << m_kelm->Log();
	const std::vector<int> size = PngProbe(first, {});
	ASSERT_EQ(size.size(), 2u);
	EXPECT_EQ(size[0], 1280);
	EXPECT_EQ(size[1], 720);
	const auto [sky, ground] = SkyAndGround(first);
	EXPECT_GT(sky, 0.15) << "sky-blue share of the upper third";
	EXPECT_GT(ground, 0.2) << "grass-green share of the lower half";

	// holding W walks the player forward (the camera looks along +x) with the walk animation,
	// three units: far enough that the hills ahead and round the start move in the picture
	float start = 0.f;
	ASSERT_TRUE(WaitUntil([&] { return PlayerX(start); }, 60.0)) << m_kelm->Log();
	const size_t from = m_kelm->Log().size();
	Xdotool({"keydown", "w"});
	float now = start;
	const bool walked = WaitUntil([&] { return PlayerX(now, from) && now > start + 3.f; }, 60.0);
	const std::string walking = m_kelm->Log().substr(from);
	Xdotool({"keyup", "w"});
	ASSERT_TRUE(walked) << m_kelm->Log().substr(from);
	EXPECT_NE(walking.find("creator: player animation 4\n"), std::string::npos) << walking;
	// standing again, the idle animation (the walk down a slope may show it for a moment before)
	const std::string idle = "creator: player animation 0\n";
	EXPECT_TRUE(WaitUntil([&] {
		const std::string log = m_kelm->Log();
		const size_t at = log.rfind("creator: player animation ");
		return at != std::string::npos && log.compare(at, idle.size(), idle) == 0;
	}, 60.0)) << m_kelm->Log().substr(from);

	const fs::path second = Screenshot();
	ASSERT_FALSE(second.empty()) << m_kelm->Log();
	EXPECT_GT(ChangedShare(first, second), 0.15) << "the picture changed as the player walked";
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

TEST_F(CreatorWindowTest, ClicksPlaceAndRemoveBlocksWhereThePickSaysAndTheWorldKeepsThem)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Build"}));
	int x = 0, y = 0, z = 0;
	std::string face;
	// the status line names the block under the pointer
	ASSERT_TRUE(HoverAt(kGround, x, y, z, face)) << m_kelm->Log();
	ASSERT_EQ(face, "top") << m_kelm->Log();

	// a right click places the chosen type (Grass) on the top face: the block above it
	size_t from = m_kelm->Log().size();
	Xdotool({"click", "3"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: placed ", 60.0, from)) << m_kelm->Log();
	int px = 0, py = 0, pz = 0;
	ASSERT_TRUE(LastTriple(m_kelm->Log(), "creator: placed Grass at ", px, py, pz)) << m_kelm->Log();
	EXPECT_EQ(px, x);
	EXPECT_EQ(py, y + 1);
	EXPECT_EQ(pz, z);
	EXPECT_NE(m_kelm->Log().find("(block id now 11)", from), std::string::npos) << m_kelm->Log();

	// the pointer is over the new block now; a left click removes it, also when the mouse
	// moves a pixel between the press and the release (less than the configured drag distance)
	int hx = 0, hy = 0, hz = 0;
	ASSERT_TRUE(HoverAt(kGround, hx, hy, hz, face, "Grass at " + std::to_string(px) + " " + std::to_string(py))) << m_kelm->Log();
	from = m_kelm->Log().size();
	Xdotool({"mousedown", "1"});
	Xdotool({"mousemove", "--window", m_window, std::to_string(kGround.x + 1), std::to_string(kGround.y)});
	Xdotool({"mouseup", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: removed ", 60.0, from)) << m_kelm->Log();
	int rx = 0, ry = 0, rz = 0;
	ASSERT_TRUE(LastTriple(m_kelm->Log(), "creator: removed Grass at ", rx, ry, rz)) << m_kelm->Log();
	EXPECT_EQ(std::vector<int>({rx, ry, rz}), std::vector<int>({px, py, pz}));
	EXPECT_NE(m_kelm->Log().find("(block id now 0)", from), std::string::npos) << m_kelm->Log();

	// choosing the palette's Sand slot places Sand
	from = m_kelm->Log().size();
	MoveTo(kSandSlot);
	Xdotool({"click", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: selected Sand", 60.0, from)) << m_kelm->Log();
	ASSERT_TRUE(HoverAt(kGround, hx, hy, hz, face, "Grass at " + std::to_string(x) + " " + std::to_string(y))) << m_kelm->Log();
	from = m_kelm->Log().size();
	Xdotool({"click", "3"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: placed Sand", 60.0, from)) << m_kelm->Log();
	ASSERT_TRUE(LastTriple(m_kelm->Log(), "creator: placed Sand at ", px, py, pz)) << m_kelm->Log();
	EXPECT_EQ(std::vector<int>({px, py, pz}), std::vector<int>({x, y + 1, z}));
	EXPECT_NE(m_kelm->Log().find("(block id now 14)", from), std::string::npos) << m_kelm->Log();

	// Save, then quit
	from = m_kelm->Log().size();
	MoveTo(kSaveButton);
	Xdotool({"click", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: saved world Build", 60.0, from)) << m_kelm->Log();
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();

	// started again, the world is loaded from its files and the Sand block is still there
	ASSERT_NO_FATAL_FAILURE(Start({"world=Build"}));
	EXPECT_TRUE(m_kelm->LogHas("creator: entering world Build (saved, seed 1)")) << m_kelm->Log();
	const std::string sand = "Sand at " + std::to_string(px) + " " + std::to_string(py) + " " + std::to_string(pz);
	EXPECT_TRUE(HoverAt(kGround, hx, hy, hz, face, sand)) << m_kelm->Log();
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// With the time of day held at noon: the camera dragged with the right button up to its lowest
// eye (a little over the player's eye height: the sample turns it no lower) and down to its
// highest never shows the ground from inside (under the horizon the picture stays ground, not
// sky nor the clear colour), and at both limits the player is in the picture without filling
// it. A sweep of directions and zooms under a tree and beside the hut keeps the player in the
// picture, never fills the window with it and never puts the eye inside a block; and midnight
// darkens the blocks of the same view to at most half of noon's brightness.
TEST_F(CreatorWindowTest, TheCameraStaysOverTheGroundKeepsThePlayerInViewAndMidnightIsDark)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Look"}, true));
	ASSERT_TRUE(m_kelm->RunScript("KelmScene.SetDayLength(100000); KelmScene.SetTimeOfDaySTD(0)")) << m_kelm->Log();
	ASSERT_FALSE(ScreenshotOfTheWorld().empty()) << m_kelm->Log();

	// The player in the present view: the share of the picture that changes when it is
	// hidden is more than a sliver (zoomed out to 20 the whole player is about 0.003 of it)
	// and less than a window filled by its body, and the block
	// that holds the eye is air, water or glass.
	const auto expectThePlayerInView = [&](const std::string& view) {
		ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local g, w = 1.0416666, KelmBlockWorld.GetWorld(nil)
local x, y, z = KelmCamera.GetPosition()
local id = KelmBlockWorld.GetBlockId(w, math.floor(x / g), math.floor(y / g), math.floor(z / g))
local lx, ly, lz = KelmCamera.GetLookAtPosition()
log(string.format("test: eye in block %d (eye %.2f %.2f %.2f, look-at %.2f %.2f %.2f)\n", id, x / g, y / g, z / g, lx / g, ly / g, lz / g))
)LUA")) << m_kelm->Log();
		const std::string log = m_kelm->Log();
		const size_t at = log.rfind("test: eye in block ");
		int id = -1;
		ASSERT_NE(at, std::string::npos);
		ASSERT_EQ(std::sscanf(log.c_str() + at, "test: eye in block %d", &id), 1);
		EXPECT_TRUE(id == 0 || id == 19 || id == 20) << view << ": the eye is inside block type " << id;
		const fs::path shown = Screenshot();
		ASSERT_TRUE(m_kelm->RunScript("KelmScene.GetPlayer():SetVisible(false)")) << m_kelm->Log();
		ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
		const fs::path hidden = Screenshot();
		ASSERT_TRUE(m_kelm->RunScript("KelmScene.GetPlayer():SetVisible(true)")) << m_kelm->Log();
		ASSERT_FALSE(shown.empty() || hidden.empty()) << m_kelm->Log();
		const double share = ChangedShare(shown, hidden);
		EXPECT_GT(share, 0.001) << view << ": the player in the picture (" << share << " of it): " << shown << " " << hidden;
		EXPECT_LT(share, 0.4) << view << ": the player fills the picture (" << share << " of it): " << shown << " " << hidden;
	};

	// up: the eye sinks toward the ground behind the player, to the sample's lowest lift of 0.1
	// radians; then down: it rises over the player to the engine's limit of 1.4137 radians
	// (a drag that came in too few frames to turn the camera is simply followed by the next)
	for (const int dy : {-100, 100})
	{
		float lift = 0.f;
		int horizon = -1, ground = -1;
		const bool reached = WaitUntil([&] {
			Drag(Point{640, 390 - dy / 2}, Point{640, 390 + dy / 2});
			const fs::path shot = Screenshot();
			if (shot.empty() || !CameraAtShot(lift, horizon, ground))
				return false;
			const double seen = ShareOf(shot, BelowRow(ground), kSkyOrClear);
			EXPECT_LT(seen, 0.02) << "lift " << lift << ", horizon at row " << horizon << ", the ground from row " << ground << ": " << shot;
			return dy < 0 ? lift < 0.101f : lift > 1.41f;
		}, 600.0);
		EXPECT_TRUE(reached) << "the drags reach the limit, lift " << lift;
		EXPECT_GE(lift, 0.099f) << "the camera turns no lower than the sample's lowest lift";
		ASSERT_NO_FATAL_FAILURE(expectThePlayerInView(dy < 0 ? "at the lowest lift" : "at the highest lift"));
	}

	// by a tree, a block outside its leaves, and beside the hut's wall: the camera all round the
	// player, at the sample's usual zoom and zoomed out
	ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local g, w = 1.0416666, KelmBlockWorld.GetWorld(nil)
-- a tree whose trunk stands on grass with open air four blocks east of it, over the ground
-- and up to the height of its leaves
local function open(x, y, z)
	for dy = 0, 5 do
		if KelmBlockWorld.GetBlockId(w, x, y + dy, z) ~= 0 then return false end
	end
	return KelmBlockWorld.GetBlockId(w, x, y - 1, z) ~= 0
end
for x = 19175, 19225 do
	for z = 19175, 19225 do
		for y = 5, 30 do
			if not trunk and KelmBlockWorld.GetBlockId(w, x, y, z) == 17 and KelmBlockWorld.GetBlockId(w, x, y - 1, z) == 11 and
				open(x + 4, y, z) then
				trunk = {x, y, z}
			end
		end
	end
end
-- the ground's top at a column: the first solid block from above
function TestGroundAt(x, z)
	local y = 40
	while y > 0 and (KelmBlockWorld.GetBlockId(w, x, y, z) == 0 or KelmBlockWorld.GetBlockId(w, x, y, z) == 18) do y = y - 1 end
	return y + 1
end
function TestStandAt(x, z)
	local y = TestGroundAt(x, z)
	KelmScene.GetPlayer():SetPosition((x + 0.5) * g, y * g, (z + 0.5) * g)
	log(string.format("test: the player at %d %d %d\n", x, y, z))
end
function TestView(rotY, distance)
	local camera = KelmCamera.GetAttributeObject()
	camera:SetField("CameraRotY", rotY)
	camera:SetField("CameraLiftupAngle", 0.45)
	-- the zoom the wheel would give: each step a tenth of the distance
	Creator.Camera.Zoom((1 - distance / Creator.Camera.WantedDistance()) / 0.1)
end
)LUA")) << m_kelm->Log();
	struct Place
	{
		const char* name;
		const char* stand; // Lua: where the player stands
		bool zoomOut;      // also zoomed out to 20
	};
	// the hut's west wall is at block x 19206, from z 19186 to 19190: the player stands two
	// blocks west of it, the wall behind it when the camera looks from the east. (Zoomed out
	// beside the hut, the hut's corner can hide the player's body while the camera's ray to
	// its head is clear: the zoomed-out views are the tree's.)
	const Place places[] = {{"by the tree", "TestStandAt(trunk[1] + 4, trunk[3])", true}, {"beside the hut", "TestStandAt(19204, 19188)", false}};
	for (const Place& place : places)
	{
		ASSERT_TRUE(m_kelm->RunScript(place.stand)) << m_kelm->Log();
		for (int turn = 0; turn < 6; ++turn)
			for (const double distance : {7.0, 20.0})
			{
				if (distance > 7.0 && (turn % 2 == 1 || !place.zoomOut))
					continue;
				const double rotY = turn * 3.14159265 / 3;
				ASSERT_TRUE(m_kelm->RunScript("TestView(" + std::to_string(rotY) + ", " + std::to_string(distance) + ")")) << m_kelm->Log();
				ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
				ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
				ASSERT_NO_FATAL_FAILURE(expectThePlayerInView(std::string(place.name) + ", turned " + std::to_string(rotY) + ", at " +
					std::to_string(distance)));
			}
	}

	// the same view at noon and at midnight, back on the open ground of the start
	ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local g = 1.0416666
KelmScene.GetPlayer():SetPosition(19200.5 * g, 30 * g, 19200.5 * g)
KelmScene.GetPlayer():ToCharacter():FallDown()
)LUA")) << m_kelm->Log();
	ASSERT_TRUE(WaitUntil([&] {
		float x = 0.f, y = 0.f, z = 0.f;
		const std::string log = m_kelm->Log();
		const size_t at = log.rfind("creator: player at ");
		return at != std::string::npos && std::sscanf(log.c_str() + at, "creator: player at %f %f %f", &x, &y, &z) == 3 && y < 25.f;
	}, 60.0)) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
	const std::string ground = "(380 <= y < 620 and (320 <= x < 540 or 740 < x < 1270))";
	const fs::path noon = Screenshot();
	ASSERT_TRUE(m_kelm->RunScript("KelmScene.SetTimeOfDaySTD(0.999)")) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
	const fs::path midnight = Screenshot();
	ASSERT_FALSE(noon.empty() || midnight.empty()) << m_kelm->Log();
	const double day = MeanBrightness(noon, ground), night = MeanBrightness(midnight, ground);
	EXPECT_GT(day, 60.0) << noon;
	EXPECT_LE(night, day / 2) << noon << " " << midnight;
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

/** The places of the camera's table, built in the island of seed 1 (a stone floor east of the
 * centre with a one-block ceiling, a wall, a tunnel's end; a tree of the island; the hut's
 * corner), and the probe's camera helpers: TestGoTo(i) puts the player at place i with the
 * camera behind it; TestView(i) logs the view as the last frame drew it: how many of a 3 x 3
 * grid of points on the near plane lie in a block or behind one seen from the eye, whether the
 * eye is in a block, the player's opacity, how far the eye is from the player's head and the
 * near plane's depth; TestState() answers what changes while the camera settles. */
constexpr const char* kCameraPlacesLua = R"LUA(
local g, w = 1.0416666, KelmBlockWorld.GetWorld(nil)
local function fill(x0, x1, y0, y1, z0, z1, id)
	for x = x0, x1 do for y = y0, y1 do for z = z0, z1 do KelmBlockWorld.SetBlockId(w, x, y, z, id) end end end
end
local F = 20
fill(19211, 19229, 5, F, 19203, 19221, 13)
fill(19211, 19229, F + 1, F + 12, 19203, 19221, 0)
-- a one-block ceiling: rows F+1 and F+2 free under it
fill(19211, 19229, F + 3, F + 3, 19203, 19208, 13)
-- a wall eight blocks high, its face at x 19214
fill(19213, 19213, F + 1, F + 8, 19211, 19217, 13)
-- a tunnel one block wide and two high, closed at its west end
fill(19219, 19228, F + 1, F + 3, 19218, 19218, 13)
fill(19219, 19228, F + 1, F + 3, 19220, 19220, 13)
fill(19219, 19228, F + 3, F + 3, 19219, 19219, 13)
fill(19219, 19219, F + 1, F + 2, 19219, 19219, 13)
-- a tree with open ground under its leaves east of the trunk, three blocks along +z
local function free2(x, y, z)
	return KelmBlockWorld.GetBlockId(w, x, y, z) == 0 and KelmBlockWorld.GetBlockId(w, x, y + 1, z) == 0 and KelmBlockWorld.GetBlockId(w, x, y - 1, z) ~= 0
end
local trunk
for x = 19175, 19225 do
	for z = 19175, 19225 do
		for y = 5, 30 do
			if not trunk and KelmBlockWorld.GetBlockId(w, x, y, z) == 17 and KelmBlockWorld.GetBlockId(w, x, y - 1, z) == 11 and free2(x + 1, y, z) and
				free2(x + 1, y, z + 1) and free2(x + 1, y, z + 2) and free2(x + 1, y, z + 3) and KelmBlockWorld.GetBlockId(w, x + 1, y + 2, z) == 18 then
				trunk = {x, y, z}
			end
		end
	end
end
local hutFloor
for y = 5, 40 do if KelmBlockWorld.GetBlockId(w, 19207, y, 19187) == 15 then hutFloor = y; break end end
TestPlaces = {
	{x = 19220.5 * g, y = (F + 1) * g, z = 19205.5 * g, heading = 0},
	{x = 19214 * g + 0.4, y = (F + 1) * g, z = 19214.5 * g, heading = 0},
	{x = (trunk[1] + 1.5) * g, y = trunk[2] * g, z = (trunk[3] + 0.5) * g, heading = math.pi / 2},
	{x = 19207.3 * g, y = (hutFloor + 1) * g, z = 19187.3 * g, heading = -math.pi / 4},
	{x = 19220.3 * g, y = (F + 1) * g, z = 19219.5 * g, heading = 0},
}
function TestGoTo(i)
	local p = TestPlaces[i]
	local player = KelmScene.GetPlayer()
	player:SetPosition(p.x, p.y, p.z)
	player:SetFacing(p.heading)
	KelmCamera.GetAttributeObject():SetField("CameraRotY", p.heading)
end
local function solidAt(x, y, z)
	local id = KelmBlockWorld.GetBlockId(w, math.floor(x / g), math.floor(y / g), math.floor(z / g))
	return id ~= 0 and id ~= 19 and id ~= 20
end
function TestView(i)
	local e = KelmCamera.GetAttributeObject():GetField("Eye position", {0, 0, 0})
	local n, bad = NearPlaneInBlocks(w)
	local player = KelmScene.GetPlayer()
	local hx, hy, hz = player:GetPosition()
	hy = hy + 0.875 * player:GetAttributeObject():GetField("height", 2)
	local fromHead = math.sqrt((e[1] - hx) ^ 2 + (e[2] - hy) ^ 2 + (e[3] - hz) ^ 2)
	log(string.format("test: view %d: near-plane points in blocks %d eye in a block %s opacity %.2f eye from the head %.3f near plane %.3f\n", i, bad,
		tostring(solidAt(e[1], e[2], e[3])), player:GetAttributeObject():GetField("opacity", -1), fromHead, n))
end
function TestState()
	local e = KelmCamera.GetAttributeObject():GetField("Eye position", {0, 0, 0})
	return string.format("[%.2f %.2f %.2f %.2f]", KelmScene.GetPlayer():GetAttributeObject():GetField("opacity", -1), e[1], e[2], e[3])
end
return "places"
)LUA";

/** The view of a place as TestView logged it. */
struct CameraView
{
	int pointsInBlocks = -1;
	bool eyeInBlock = true;
	double opacity = -1.0, fromHead = -1.0, nearPlane = -1.0;
};

// The camera's table. At each place (a one-block ceiling over the player, a wall 0.4 behind it,
// under a tree's leaves, in the hut's corner, at a tunnel's end), with the camera at the lowest
// and the highest lift the right-button drag gives and at the nearest and the farthest zoom the
// wheel gives, and then right after a restart with the player saved there: the near plane and
// the eye stay out of every block, the player is in the picture (hiding it changes the
// picture) wherever the blocks leave the camera room (under the ceiling and the leaves the
// camera goes lower, by the wall and in the corner higher) and fades out for the view from its
// head at the tunnel's end, and a farther zoom never brings the eye nearer.
TEST_F(CreatorWindowTest, TheCameraKeepsThePlayerInViewWhereThereIsRoomAndTheNearPlaneOutOfBlocks)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Camera"}, true));
	ASSERT_TRUE(m_kelm->RunScript("KelmScene.SetDayLength(100000); KelmScene.SetTimeOfDaySTD(0)")) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->RunScript(std::string(CameraTest::kNearPlaneProbeLua) + kCameraPlacesLua)) << m_kelm->Log();
	const struct
	{
		const char* name;
		bool inView;
	} places[] = {{"a one-block ceiling", true}, {"a wall 0.4 behind", true}, {"under a canopy", true}, {"a room's corner", true}, {"a tunnel's end", false}};
	constexpr int kPlaces = 5;

	// the camera at rest: the probe's answer the same for 0.6 s (a fade takes 0.45 s of frames)
	const auto settle = [&] {
		std::string last, now;
		auto since = std::chrono::steady_clock::now();
		const bool settled = WaitUntil([&] {
			const size_t from = m_kelm->Log().size();
			if (!m_kelm->RunScript("return TestState()"))
				return false;
			const std::string log = m_kelm->Log();
			const size_t at = log.find(" ok [", from);
			now = at == std::string::npos ? "" : log.substr(at, log.find(']', at) - at);
			if (now.empty() || now != last)
			{
				last = now;
				since = std::chrono::steady_clock::now();
				return false;
			}
			return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(600);
		}, 30.0);
		EXPECT_TRUE(settled) << "the camera did not come to rest: " << now;
	};
	const auto viewAt = [&](int place, CameraView& v) {
		const size_t from = m_kelm->Log().size();
		if (!m_kelm->RunScript("TestView(" + std::to_string(place + 1) + ")"))
			return false;
		const std::string log = m_kelm->Log();
		const std::string head = "test: view " + std::to_string(place + 1) + ": ";
		const size_t at = log.find(head, from);
		char eye[8] = {};
		return at != std::string::npos &&
			std::sscanf(log.c_str() + at + head.size(), "near-plane points in blocks %d eye in a block %7s opacity %lf eye from the head %lf near plane %lf",
				&v.pointsInBlocks, eye, &v.opacity, &v.fromHead, &v.nearPlane) == 5 &&
			(v.eyeInBlock = std::string(eye) != "false", true);
	};
	// the share of the picture that changes when the player is hidden
	int shots = 0;
	const auto playerShare = [&] {
		const std::string shown = "view_" + std::to_string(++shots) + ".png", hidden = "view_" + std::to_string(++shots) + ".png";
		if (!m_kelm->RunScript("assert(KelmMovie.TakeScreenShot('" + shown + "'))") || !m_kelm->RunScript("KelmScene.GetPlayer():SetVisible(false)") ||
			!m_kelm->RunScript("") || !m_kelm->RunScript("assert(KelmMovie.TakeScreenShot('" + hidden + "'))") ||
			!m_kelm->RunScript("KelmScene.GetPlayer():SetVisible(true)") || !m_kelm->RunScript(""))
			return -1.0;
		return ChangedShare(m_writable.Path() / shown, m_writable.Path() / hidden);
	};
	const auto check = [&](int place, const std::string& what, CameraView& v) {
		settle();
		ASSERT_TRUE(viewAt(place, v)) << m_kelm->Log();
		const std::string view = std::string(places[place].name) + ", " + what;
		EXPECT_EQ(v.pointsInBlocks, 0) << view << ": the near plane reaches into a block";
		EXPECT_FALSE(v.eyeInBlock) << view;
		if (places[place].inView)
		{
			EXPECT_EQ(v.opacity, 1.0) << view;
			const double share = playerShare();
			// (24 units away the whole player is about 0.002 of the picture)
			EXPECT_GT(share, 0.0005) << view << ": the player is not in the picture (" << share << " of it changes without it)";
		}
		else
			EXPECT_EQ(v.opacity, 0.0) << view << ": the view from the head";
	};

	// the lift and the zoom at their limits by the drag and the wheel, the pointer over the scene
	const struct
	{
		const char* name;
		int drag;  // pixels down
		int wheel; // steps, positive zooming in
		double lift, zoom;
	} limits[] = {
		{"the lowest lift, the nearest zoom", -400, 30, 0.1, 2.0},
		{"the lowest lift, the farthest zoom", -400, -40, 0.1, 24.0},
		{"the highest lift, the nearest zoom", 400, 30, 1.4137, 2.0},
		{"the highest lift, the farthest zoom", 400, -40, 1.4137, 24.0},
	};
	double nearestZoom[kPlaces][2] = {};
	for (const auto& limit : limits)
	{
		ASSERT_TRUE(m_kelm->RunScript("TestGoTo(1)")) << m_kelm->Log();
		Drag(Point{640, limit.drag < 0 ? 560 : 160}, Point{640, limit.drag < 0 ? 160 : 560});
		MoveTo(Point{640, 300});
		Xdotool({"click", "--repeat", std::to_string(std::abs(limit.wheel)), "--delay", "20", limit.wheel > 0 ? "4" : "5"});
		const size_t from = m_kelm->Log().size();
		ASSERT_TRUE(m_kelm->RunScript(
			"return string.format('zoom %.3f lift %.4f', Creator.Camera.WantedDistance(), KelmCamera.GetAttributeObject():GetField('CameraLiftupAngle', 0))"))
			<< m_kelm->Log();
		double zoom = 0.0, lift = 0.0;
		const std::string log = m_kelm->Log();
		ASSERT_EQ(std::sscanf(log.c_str() + log.find(" ok zoom ", from), " ok zoom %lf lift %lf", &zoom, &lift), 2) << log.substr(from);
		EXPECT_NEAR(zoom, limit.zoom, 0.01) << limit.name;
		EXPECT_NEAR(lift, limit.lift, 0.001) << limit.name;
		const bool highest = limit.lift > 1.0, nearest = limit.zoom < 3.0;
		for (int place = 0; place < kPlaces; ++place)
		{
			ASSERT_TRUE(m_kelm->RunScript("TestGoTo(" + std::to_string(place + 1) + ")")) << m_kelm->Log();
			CameraView v;
			ASSERT_NO_FATAL_FAILURE(check(place, limit.name, v));
			if (nearest)
				nearestZoom[place][highest] = v.fromHead;
			else
				EXPECT_GE(v.fromHead, nearestZoom[place][highest] - 0.05)
					<< places[place].name << ", " << (highest ? "the highest lift" : "the lowest lift") << ": the farther zoom brings the eye nearer";
		}
	}

	// saved at each place, the player is there again after a restart, in the first view
	for (int place = 0; place < kPlaces; ++place)
	{
		ASSERT_TRUE(m_kelm->RunScript("TestGoTo(" + std::to_string(place + 1) + ")")) << m_kelm->Log();
		ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
		ASSERT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
		ASSERT_NO_FATAL_FAILURE(Start({"world=Camera"}, true));
		ASSERT_TRUE(m_kelm->RunScript(std::string(CameraTest::kNearPlaneProbeLua) + kCameraPlacesLua)) << m_kelm->Log();
		CameraView v;
		ASSERT_NO_FATAL_FAILURE(check(place, "after a restart", v));
	}
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// The keys come back to the player after the GUI: holding W walks after a click on Save and
// after Enter in the World box. Save with another name in the box writes a copy under that name
// and enters it, the first world kept; a restart on the copy shows the island below the
// horizon in its first pictures.
TEST_F(CreatorWindowTest, TheKeysComeBackAfterTheGUIAndSaveAsKeepsBothWorldsForARestart)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Keys"}, true));
	ASSERT_TRUE(m_kelm->RunScript("KelmScene.SetDayLength(100000); KelmScene.SetTimeOfDaySTD(0)")) << m_kelm->Log();
	ASSERT_FALSE(ScreenshotOfTheWorld().empty()) << m_kelm->Log();

	// another name in the box, then Save: a copy named Copy, entered
	size_t from = m_kelm->Log().size();
	EmptyWorldBox();
	Xdotool({"type", "--delay", "50", "Copy"});
	MoveTo(kSaveButton);
	Xdotool({"click", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: saved world Keys as Copy", 60.0, from)) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->WaitForLog("creator: world ready Copy", 120.0, from)) << m_kelm->Log();
	for (const char* world : {"Keys", "Copy"})
	{
		EXPECT_TRUE(fs::exists(m_writable.Path() / "worlds" / world / "creator.txt")) << world;
		EXPECT_TRUE(fs::exists(m_writable.Path() / "worlds" / world / "blockWorld.lastsave/37_37.raw")) << world;
	}
	MoveTo(Point{640, 300});
	EXPECT_TRUE(WalkForward()) << "after Save\n" << m_kelm->Log().substr(from);

	// Save never replaces another world: the name of the first world in the box is refused and
	// its files stay as they were; with the box empty, Save saves the world entered (no world
	// "Island" appears)
	const fs::path keysSettings = m_writable.Path() / "worlds" / "Keys" / "creator.txt";
	const std::string keysBefore = ReadFile(keysSettings);
	from = m_kelm->Log().size();
	EmptyWorldBox();
	Xdotool({"type", "--delay", "50", "Keys"});
	MoveTo(kSaveButton);
	Xdotool({"click", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: not saved as Keys: a world of that name exists", 60.0, from)) << m_kelm->Log().substr(from);
	EXPECT_EQ(ReadFile(keysSettings), keysBefore);
	EXPECT_EQ(m_kelm->Log().find("creator: entering world Keys", from), std::string::npos) << m_kelm->Log().substr(from);
	from = m_kelm->Log().size();
	EmptyWorldBox();
	MoveTo(kSaveButton);
	Xdotool({"click", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: saved world Copy\n", 60.0, from)) << m_kelm->Log().substr(from);
	EXPECT_FALSE(fs::exists(m_writable.Path() / "worlds" / "Island"));
	EXPECT_EQ(ReadFile(keysSettings), keysBefore);
	ASSERT_TRUE(m_kelm->RunScript("KelmUI.GetUIObject('creator_world_name').text = 'Copy'")) << m_kelm->Log();

	// Enter in the box opens the world named there, and the keys are the player's again
	from = m_kelm->Log().size();
	MoveTo(kWorldBox);
	Xdotool({"click", "1"});
	Xdotool({"key", "Return"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: entering world Copy (saved", 60.0, from)) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->WaitForLog("creator: world ready Copy", 120.0, from)) << m_kelm->Log();
	MoveTo(Point{640, 300});
	EXPECT_TRUE(WalkForward()) << "after Enter\n" << m_kelm->Log().substr(from);
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();

	// started again on the copy: within 10 s of the world being ready the picture shows the
	// island under the horizon, and no sky nor clear colour there. An eye under the ground
	// sees sky or clear colour through most of that part; on a slow machine (two cores under
	// AddressSanitizer) a few distant chunks are still being built at 10 s and show up to
	// about 7 % of it, so the bound is 15 %.
	ASSERT_NO_FATAL_FAILURE(Start({"world=Copy"}, true));
	EXPECT_TRUE(m_kelm->LogHas("creator: entering world Copy (saved, seed 1)")) << m_kelm->Log();
	float lift = 0.f;
	int horizon = -1, ground = -1;
	fs::path shot;
	const bool seen = WaitUntil([&] {
		shot = Screenshot();
		return !shot.empty() && CameraAtShot(lift, horizon, ground) && SkyAndGround(shot).second > 0.2 &&
			ShareOf(shot, BelowRow(ground), kSkyOrClear) < 0.15;
	}, 10.0);
	EXPECT_TRUE(seen) << "lift " << lift << ", horizon at row " << horizon << ", the ground from row " << ground << ": grass "
					  << SkyAndGround(shot).second << ", sky or clear " << ShareOf(shot, BelowRow(ground), kSkyOrClear) << " in " << shot;
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// On a machine too slow for the user a frame gets everything done since the last one at once,
// and it keeps its order: a click on the World box gives it the keys and text that come after
// the click, a BackSpace typed between letters deletes the letter before it, and a click on Save
// after a move there is a click on Save, not on the box the pointer left.
TEST_F(CreatorWindowTest, InputThatComesWithinOneSlowFrameKeepsItsOrder)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Keys"}, true));
	ASSERT_FALSE(ScreenshotOfTheWorld().empty()) << m_kelm->Log();

	MoveTo(Point{640, 300});
	ASSERT_NO_FATAL_FAILURE(InOneFrame([&] {
		EmptyWorldBox();
		Xdotool({"type", "--delay", "50", "Cox"});
		Xdotool({"key", "BackSpace"});
		Xdotool({"type", "--delay", "50", "py"});
	}));
	EXPECT_EQ(WorldBoxTextOnceItReads("Copy"), "Copy") << m_kelm->Log();

	// the box is given its old name back, then a new one is typed and saved, all in one frame
	ASSERT_TRUE(m_kelm->RunScript("KelmUI.GetUIObject('creator_world_name').text = 'Keys'")) << m_kelm->Log();
	MoveTo(Point{640, 300});
	const size_t from = m_kelm->Log().size();
	ASSERT_NO_FATAL_FAILURE(InOneFrame([&] {
		EmptyWorldBox();
		Xdotool({"type", "--delay", "50", "Copy"});
		MoveTo(kSaveButton);
		Xdotool({"click", "1"});
	}));
	ASSERT_TRUE(m_kelm->WaitForLog("creator: saved world Keys as Copy", 60.0, from)) << m_kelm->Log().substr(from);
	ASSERT_TRUE(m_kelm->WaitForLog("creator: world ready Copy", 120.0, from)) << m_kelm->Log().substr(from);
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// Without verbose="true" the log (and so the standard output) keeps to what a user needs: no
// line for each move of the pointer or of the player. Three presses of F2 within a second
// write three pictures.
TEST_F(CreatorWindowTest, TheLogKeepsToWhatAUserNeedsAndEveryScreenshotIsKept)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Quiet", "verbose=false"}));
	for (int i = 0; i < 6; ++i)
	{
		MoveTo(Point{400 + 80 * i, 300 + 40 * i});
		Xdotool({"sleep", "0.1"});
	}
	const size_t from = m_kelm->Log().size();
	Xdotool({"key", "--delay", "100", "F2", "F2", "F2"});
	ASSERT_TRUE(WaitUntil([&] {
		const std::string log = m_kelm->Log().substr(from);
		size_t count = 0;
		for (size_t at = log.find(" saved\n"); at != std::string::npos; at = log.find(" saved\n", at + 1))
			++count;
		return count >= 3;
	}, 60.0)) << m_kelm->Log().substr(from);
	size_t pictures = 0;
	for (const auto& entry : fs::directory_iterator(m_writable.Path() / "screenshots"))
		pictures += entry.path().extension() == ".png";
	EXPECT_EQ(pictures, 3u);
	EXPECT_EQ(m_kelm->Log().find("creator: status "), std::string::npos) << m_kelm->Log();
	EXPECT_EQ(m_kelm->Log().find("creator: player at "), std::string::npos) << m_kelm->Log();
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// The pointer resting on a palette slot shows the slot's tool tip, "Sand (4)", in the sample's
// skin: above the slot, where the tip's box comes, the picture gains white text on the dark
// frame, not a box of one colour. The pictures come from a script (a key would hide the tip).
TEST_F(CreatorWindowTest, APaletteSlotShowsItsToolTipText)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Tips"}, true));
	const auto pointerAt = [&](Point p) {
		const size_t from = m_kelm->Log().size();
		MoveTo(p);
		return m_kelm->WaitForLog("   pointer " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n", 60.0, from);
	};
	int shots = 0;
	const auto shot = [&]() {
		const std::string name = "tip_" + std::to_string(++shots) + ".png";
		return m_kelm->RunScript("assert(KelmMovie.TakeScreenShot('" + name + "'))") ? m_writable.Path() / name : fs::path();
	};
	// Pixels over the palette round the slot (the tip goes above the pointer near the bottom)
	// that differ from the picture before: how many are light (the text) and how many dark
	// (the frame).
	const auto lightAndDark = [](const fs::path& before, const fs::path& after) {
		const std::string out = KelmTest::CommandOutput(
			"/usr/bin/python3 -c \"import sys; from PIL import Image; b, a = [Image.open(f).convert('RGB') for f in sys.argv[1:3]]; "
			"px = [a.getpixel((x, y)) for x in range(" + std::to_string(kSandSlot.x - 100) + ", " + std::to_string(kSandSlot.x + 100) +
			") for y in range(" + std::to_string(kSandSlot.y - 110) + ", " + std::to_string(kSandSlot.y - 28) + ") "
			"if sum(abs(u - v) for u, v in zip(a.getpixel((x, y)), b.getpixel((x, y)))) > 60]; "
			"print(sum(1 for p in px if min(p) > 180), sum(1 for p in px if max(p) < 70))\" '" + before.string() + "' '" +
			after.string() + "' 2>/dev/null");
		int light = -1, dark = -1;
		std::sscanf(out.c_str(), "%d %d", &light, &dark);
		return std::make_pair(light, dark);
	};
	// the tip shows for 3 s from the first frame on the slot: a slow frame may take the picture
	// later, so the pointer comes back to the slot for another try
	std::pair<int, int> seen{-1, -1};
	fs::path before, after;
	const bool shown = WaitUntil([&] {
		if (!pointerAt(Point{640, 300}) || (before = shot()).empty() || !pointerAt(kSandSlot) || (after = shot()).empty())
			return false;
		seen = lightAndDark(before, after);
		return seen.first > 30 && seen.second > 300 && seen.first < seen.second;
	}, 60.0);
	EXPECT_TRUE(shown) << "light " << seen.first << ", dark " << seen.second << " pixels: " << before << " " << after << "\n"
					   << m_kelm->Log();
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// A player on the world's floor under the island, at y = 0 beside its west shore (where a walk
// off the shore ends), is brought back to its start point; so is one that walks off the shore.
TEST_F(CreatorWindowTest, APlayerUnderTheIslandComesBackToTheStart)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Shore"}, true));
	const float start = 19200.5f * 1.0416666f;
	const auto backAtTheStart = [&](size_t from) {
		if (!m_kelm->WaitForLog("creator: the player fell off the island and is back at the start", 60.0, from))
			return false;
		float x = 0.f;
		return WaitUntil([&] { return PlayerX(x, m_kelm->Log().rfind("back at the start")); }, 60.0) && std::abs(x - start) < 3.f;
	};
	size_t from = m_kelm->Log().size();
	ASSERT_TRUE(m_kelm->RunScript("KelmScene.GetPlayer():SetPosition(19160.5 * 1.0416666, 0, 19200.5 * 1.0416666)")) << m_kelm->Log();
	EXPECT_TRUE(backAtTheStart(from)) << m_kelm->Log().substr(from);

	// on the west shore's ground, facing west (the camera behind it), then W
	ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local g, w = 1.0416666, KelmBlockWorld.GetWorld(nil)
local x, z = 19170, 19200
local y = 40
while y > 0 and KelmBlockWorld.GetBlockId(w, x, y, z) == 0 do y = y - 1 end
KelmScene.GetPlayer():SetPosition((x + 0.5) * g, (y + 1) * g, (z + 0.5) * g)
KelmScene.GetPlayer():SetFacing(math.pi)
KelmCamera.GetAttributeObject():SetField("CameraRotY", math.pi)
)LUA")) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
	from = m_kelm->Log().size();
	Xdotool({"keydown", "w"});
	const bool back = backAtTheStart(from);
	Xdotool({"keyup", "w"});
	EXPECT_TRUE(back) << m_kelm->Log().substr(from);
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// A right click does not place a block where it would stand inside the player's body, also in
// the column next to the one the player's centre is in; the same click places it once the
// player stands clear of that column.
TEST_F(CreatorWindowTest, ABlockIsNeverPlacedInsideThePlayersBody)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Body"}, true));
	// a flat floor with its top at row 20, the camera looking along -z at the player's side
	ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local g, w = 1.0416666, KelmBlockWorld.GetWorld(nil)
for x = 19190, 19200 do
	for z = 19190, 19200 do
		for y = 5, 20 do KelmBlockWorld.SetBlockId(w, x, y, z, 13) end
		for y = 21, 30 do KelmBlockWorld.SetBlockId(w, x, y, z, 0) end
	end
end
function TestStand(x)
	KelmScene.GetPlayer():SetPosition(x * g, 21 * g, 19195.5 * g)
	KelmScene.GetPlayer():SetFacing(math.pi / 2)
	KelmCamera.GetAttributeObject():SetField("CameraRotY", math.pi / 2)
end
-- the pointer on the middle of the top face of the floor block in column 19196, 19195
function TestPointAtTheFloor()
	local out = {}
	KelmScene.GetScreenPosFrom3DPoint(19196.5 * g, 21 * g, 19195.5 * g, out)
	return string.format("[%d %d]", math.floor(out.x or -1), math.floor(out.y or -1))
end
)LUA")) << m_kelm->Log();
	// the player's centre 0.15 block from its column's east face: its body reaches 0.2 into
	// column 19196, whose floor the pointer is on; then centred two columns west
	for (const double standX : {19195.85, 19194.5})
	{
		const bool inside = standX > 19195.0;
		ASSERT_TRUE(m_kelm->RunScript("TestStand(" + std::to_string(standX) + ")")) << m_kelm->Log();
		ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
		size_t from = m_kelm->Log().size();
		ASSERT_TRUE(m_kelm->RunScript("return TestPointAtTheFloor()")) << m_kelm->Log();
		Point p{-1, -1};
		const std::string log = m_kelm->Log();
		ASSERT_EQ(std::sscanf(log.c_str() + log.find(" ok [", from), " ok [%d %d]", &p.x, &p.y), 2) << log.substr(from);
		int x = 0, y = 0, z = 0;
		std::string face;
		ASSERT_TRUE(HoverAt(p, x, y, z, face, "Stone at 19196 20 19195")) << m_kelm->Log();
		EXPECT_EQ(face, "top");
		from = m_kelm->Log().size();
		Xdotool({"click", "3"});
		ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
		ASSERT_TRUE(m_kelm->RunScript("log('test: block ' .. KelmBlockWorld.GetBlockId(KelmBlockWorld.GetWorld(nil), 19196, 21, 19195) .. '\\n')")) << m_kelm->Log();
		const std::string after = m_kelm->Log().substr(from);
		if (inside)
		{
			EXPECT_EQ(after.find("creator: placed "), std::string::npos) << after;
			EXPECT_NE(after.find("test: block 0\n"), std::string::npos) << after;
		}
		else
		{
			EXPECT_NE(after.find("creator: placed Grass at 19196 21 19195"), std::string::npos) << after;
			EXPECT_NE(after.find("test: block 11\n"), std::string::npos) << after;
		}
	}
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// Holding W walks the player from the ground in front of the hut up its step and through the
// door onto the hut's floor, without a jump.
TEST_F(CreatorWindowTest, ThePlayerWalksIntoTheHutWithoutAJump)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Door"}, true));
	// the door is in the hut's south wall at x 19208, z 19186; the player three blocks south of
	// it, facing north (+z)
	ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local g, w = 1.0416666, KelmBlockWorld.GetWorld(nil)
-- the ground in front of the door, under any leaves, which are taken away
local y = 40
while y > 0 and (KelmBlockWorld.GetBlockId(w, 19208, y, 19183) == 0 or KelmBlockWorld.GetBlockId(w, 19208, y, 19183) == 18) do y = y - 1 end
for z = 19183, 19185 do
	for up = y + 1, y + 8 do
		if KelmBlockWorld.GetBlockId(w, 19208, up, z) == 18 then KelmBlockWorld.SetBlockId(w, 19208, up, z, 0) end
	end
end
for f = 5, 40 do if KelmBlockWorld.GetBlockId(w, 19208, f, 19187) == 15 then TestHutFloor = f; break end end
KelmScene.GetPlayer():SetPosition(19208.5 * g, (y + 1) * g, 19183.5 * g)
KelmScene.GetPlayer():SetFacing(-math.pi / 2)
KelmCamera.GetAttributeObject():SetField("CameraRotY", -math.pi / 2)
return "[" .. TestHutFloor .. "]"
)LUA")) << m_kelm->Log();
	const std::string log = m_kelm->Log();
	int floor = 0;
	ASSERT_EQ(std::sscanf(log.c_str() + log.rfind(" ok ["), " ok [%d]", &floor), 1) << log;
	ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
	const size_t from = m_kelm->Log().size();
	// inside: past the door, on the floor (not on the roof)
	const auto inside = [&] {
		const std::string text = m_kelm->Log().substr(from);
		const size_t at = text.rfind("creator: player at ");
		float x = 0.f, y = 0.f, z = 0.f;
		return at != std::string::npos && std::sscanf(text.c_str() + at, "creator: player at %f %f %f", &x, &y, &z) == 3 &&
			z / 1.0416666f > 19187.3f && y / 1.0416666f > floor + 0.9f && y / 1.0416666f < floor + 1.5f;
	};
	Xdotool({"keydown", "w"});
	const bool walkedIn = WaitUntil(inside, 30.0);
	Xdotool({"keyup", "w"});
	EXPECT_TRUE(walkedIn) << m_kelm->Log().substr(from);
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// In a window of 960 x 600 the status line, the world panel, the palette and the key help stay
// apart and inside the window: the GUI, laid out for 1280 x 720, is scaled down.
TEST_F(CreatorWindowTest, InASmallWindowThePanelsStayApart)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Small"}, true));
	Xdotool({"windowsize", m_window, "960", "600"});
	const char* const panels[] = {"creator_status", "creator_world", "creator_palette", "creator_help"};
	struct Rect
	{
		int x, y, w, h;
	};
	std::vector<Rect> rects;
	int width = 0, height = 0;
	// the window has its new size once a screenshot has it
	ASSERT_TRUE(WaitUntil([&] {
		if (!m_kelm->RunScript("assert(KelmMovie.TakeScreenShot('small.png'))"))
			return false;
		const std::vector<int> size = PngProbe(m_writable.Path() / "small.png", {});
		return size.size() == 2 && size[0] == 960 && size[1] == 600;
	}, 60.0)) << m_kelm->Log();
	ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
	const size_t from = m_kelm->Log().size();
	ASSERT_TRUE(m_kelm->RunScript(R"LUA(
local out = {}
for _, name in ipairs({"creator_status", "creator_world", "creator_palette", "creator_help"}) do
	local x, y, w, h = KelmUI.GetUIObject(name):GetAbsPosition()
	out[#out + 1] = string.format("%d %d %d %d", x, y, w, h)
end
local _, _, w, h = KelmUI.GetUIObject("root"):GetAbsPosition()
return "[" .. w .. " " .. h .. " " .. table.concat(out, " ") .. "]"
)LUA")) << m_kelm->Log();
	const std::string log = m_kelm->Log();
	std::istringstream in(log.substr(log.find(" ok [", from) + 5));
	in >> width >> height;
	for (size_t i = 0; i < std::size(panels); ++i)
	{
		Rect r{};
		in >> r.x >> r.y >> r.w >> r.h;
		rects.push_back(r);
	}
	ASSERT_TRUE(in) << log.substr(from);
	for (size_t i = 0; i < rects.size(); ++i)
	{
		const Rect& a = rects[i];
		EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= width && a.y + a.h <= height) << panels[i] << " leaves the window " << width << " x " << height;
		for (size_t j = i + 1; j < rects.size(); ++j)
		{
			const Rect& b = rects[j];
			const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
			EXPECT_TRUE(apart) << panels[i] << " (" << a.x << " " << a.y << " " << a.w << " " << a.h << ") overlaps " << panels[j] << " (" << b.x << " "
							   << b.y << " " << b.w << " " << b.h << ")";
		}
	}
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}

// The World box names a world whatever the case of its letters: "keys" opens the world Keys
// (there is never a second world "keys" beside it). A text that names no world ("!!!") is not
// saved as the world entered: Save refuses it and says why.
TEST_F(CreatorWindowTest, TheWorldBoxTakesANameInAnyCaseAndRefusesATextThatNamesNoWorld)
{
	ASSERT_NO_FATAL_FAILURE(Start({"world=Keys"}, true));
	ASSERT_FALSE(ScreenshotOfTheWorld().empty()) << m_kelm->Log();
	size_t from = m_kelm->Log().size();
	EmptyWorldBox();
	Xdotool({"type", "--delay", "50", "keys"});
	Xdotool({"key", "Return"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: entering world ", 60.0, from)) << m_kelm->Log().substr(from);
	EXPECT_TRUE(m_kelm->WaitForLog("creator: entering world Keys (saved, seed 1)", 60.0, from)) << m_kelm->Log().substr(from);
	ASSERT_TRUE(m_kelm->WaitForLog("creator: world ready Keys", 120.0, from)) << m_kelm->Log().substr(from);
	EXPECT_FALSE(fs::exists(m_writable.Path() / "worlds" / "keys"));

	from = m_kelm->Log().size();
	EmptyWorldBox();
	Xdotool({"type", "--delay", "50", "!!!"});
	MoveTo(kSaveButton);
	Xdotool({"click", "1"});
	ASSERT_TRUE(m_kelm->WaitForLog("creator: gui save", 60.0, from)) << m_kelm->Log().substr(from);
	ASSERT_TRUE(m_kelm->RunScript("")) << m_kelm->Log();
	const std::string after = m_kelm->Log().substr(from);
	EXPECT_NE(after.find("creator: not saved: \"!!!\" is not a world name"), std::string::npos) << after;
	EXPECT_EQ(after.find("creator: saved world"), std::string::npos) << after;
	EXPECT_EQ(m_kelm->Terminate(120.0), 0) << m_kelm->Log();
}
