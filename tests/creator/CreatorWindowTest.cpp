// Creator, the bundled sample, in a real X window under a private Xvfb display: xdotool
// presses keys and clicks as a user would, the sample's own F2 screenshots (the engine's
// screenshot entry) are read as pixels and its log says what the world holds.
#include "tests/creator/CreatorTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"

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
class CreatorWindowTest : public KelmTest::XvfbTest
{
protected:
	/** Starts the sample on a world of its own and waits for the world to be shown. */
	void Start(const std::vector<std::string>& args)
	{
		m_kelm = std::make_unique<CreatorProcess>(m_writable.Path(), args);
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
		return m_writable.Path() / log.substr(at, log.find(' ', at) - at);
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

	// holding W walks the player forward (the camera looks along +x) with the walk animation
	float start = 0.f;
	ASSERT_TRUE(WaitUntil([&] { return PlayerX(start); }, 60.0)) << m_kelm->Log();
	const size_t from = m_kelm->Log().size();
	Xdotool({"keydown", "w"});
	float now = start;
	const bool walked = WaitUntil([&] { return PlayerX(now, from) && now > start + 1.5f; }, 60.0);
	const std::string walking = m_kelm->Log().substr(from);
	Xdotool({"keyup", "w"});
	ASSERT_TRUE(walked) << m_kelm->Log().substr(from);
	EXPECT_NE(walking.find("creator: player animation 4\n"), std::string::npos) << walking;
	// standing again, the idle animation
	EXPECT_TRUE(m_kelm->WaitForLog("creator: player animation 0\n", 60.0, from + walking.size())) << m_kelm->Log().substr(from);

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

	// the pointer is over the new block now; a left click removes it
	int hx = 0, hy = 0, hz = 0;
	ASSERT_TRUE(HoverAt(kGround, hx, hy, hz, face, "Grass at " + std::to_string(px) + " " + std::to_string(py))) << m_kelm->Log();
	from = m_kelm->Log().size();
	Xdotool({"click", "1"});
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
