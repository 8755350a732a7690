// The hello sample, the guide's application, in a real X window under a private Xvfb display:
// its own F2 screenshots show the blocks, the player, the sky and the button, and a click of
// the button (xdotool) builds the tower of bricks the next screenshot shows.
#include "tests/creator/CreatorTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"

using namespace CreatorTest;

namespace
{
// The window is 1280 x 720 and the GUI is laid out at scale 1: window pixels are GUI points.
// The button lies at 10, 10 (160 x 32); the player stands in the middle of the picture and the
// camera looks along +x, so the tower two blocks ahead rises above the player's head.
struct Box
{
    int left, top, right, bottom;
};
constexpr Box kButton{14, 14, 166, 38};
constexpr Box kPlayer{560, 320, 720, 500};
constexpr Box kTower{600, 0, 680, 300};

/** The sample's folder; its generated assets are made first when they are missing. */
std::string HelloFolder()
{
    const std::string root = std::string(KELM_SOURCE_DIR);
    if (!fs::exists(root + "/samples/hello/character/hero.bmax") || !fs::exists(root + "/samples/hello/fonts/DroidSansFallback.ttf"))
    {
        EXPECT_EQ(0, std::system(("bash '" + root + "/scripts/setup-hello.sh'").c_str()));
    }
    return root + "/samples/hello";
}

/** What a screenshot shows: shares (0 to 1) of sky-blue pixels in the upper third, of
 * grass-green pixels in the lower half, of the shirt's red in the player's box, of the
 * button's blue in its box and of brick red in the tower's box, from Pillow. */
struct Picture
{
    double sky = -1, grass = -1, player = -1, button = -1, tower = -1;
};

Picture Look(const fs::path& png)
{
    const auto box = [](const Box& b) {
        return "(" + std::to_string(b.left) + "," + std::to_string(b.top) + "," + std::to_string(b.right) + "," + std::to_string(b.bottom) + ")";
    };
    const std::string out = KelmTest::CommandOutput(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size; "
        "share = lambda b, test: (lambda px: sum(1 for p in px if test(*p)) / len(px))("
        "[im.getpixel((x, y)) for x in range(b[0], b[2], 4) for y in range(b[1], b[3], 4)]); "
        "sky = lambda r, g, b: b > r + 20 and b > g + 10; "
        "grass = lambda r, g, b: g > r + 30 and g > b + 30; "
        "red = lambda r, g, b: r > g + 60 and r > b + 60; "
        "blue = lambda r, g, b: b > r + 50 and b > g + 20; "
        "brick = lambda r, g, b: r > g + 40 and r > b + 40; "
        "print(share((0, 0, w, h // 3), sky), share((0, h // 2, w, h), grass), share(" +
        box(kPlayer) + ", red), share(" + box(kButton) + ", blue), share(" + box(kTower) +
        ", brick))\" '" + png.string() + "' 2>/dev/null");
    Picture p;
    std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf", &p.sky, &p.grass, &p.player, &p.button, &p.tower);
    return p;
}

class HelloWindowTest : public KelmTest::XvfbTest
{
protected:
    void SetUp() override
    {
        m_kelm = std::make_unique<CreatorProcess>(m_writable.Path(), std::vector<std::string>{}, false, HelloFolder());
        ASSERT_TRUE(m_kelm->Started());
        ASSERT_TRUE(m_kelm->WaitForLog("hello: world ready\n", 240.0)) << Log();
        std::string window;
        ASSERT_EQ(KelmTest::RunProgram({"xdotool", "search", "--sync", "--class", "kelm"}, {}, &window, 60.0), 0);
        m_window = window.substr(0, window.find('\n'));
        ASSERT_EQ(KelmTest::RunProgram({"xdotool", "windowfocus", "--sync", m_window}), 0);
    }

    std::string Log() const { return m_kelm->Log(); }
    bool WaitForLog(const std::string& text, double seconds, size_t from = 0) const { return m_kelm->WaitForLog(text, seconds, from); }

    void Xdotool(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(KelmTest::RunProgram(all, {}, nullptr, 60.0), 0);
    }

    /** Presses F2 and returns the screenshot the sample wrote, or an empty path. */
    fs::path Screenshot()
    {
        const size_t from = Log().size();
        Xdotool({"key", "--window", m_window, "F2"});
        const std::string saved = "hello: screenshot ";
        if (!WaitForLog(" saved\n", 60.0, from))
            return {};
        const std::string log = Log();
        const size_t at = log.find(saved, from) + saved.size();
        return m_writable.Path() / log.substr(at, log.find(' ', at) - at);
    }

    TempFolder m_writable;
    std::unique_ptr<CreatorProcess> m_kelm;
    std::string m_window;
};
} // namespace

TEST_F(HelloWindowTest, ShowsTheBlocksPlayerSkyAndButtonAndTheButtonBuildsTheTower)
{
    // the chunks are built in the background once the world is ready: wait for the picture
    fs::path before;
    Picture first;
    WaitUntil([&] {
        before = Screenshot();
        first = Look(before);
        return first.grass > 0.3 && first.sky > 0.3 && first.player > 0.15;
    }, 120.0);
    ASSERT_FALSE(before.empty()) << Log();
    EXPECT_GT(first.sky, 0.3) << "sky-blue share of the upper third";
    EXPECT_GT(first.grass, 0.3) << "grass-green share of the lower half";
    EXPECT_GT(first.player, 0.15) << "the shirt's red in the middle of the picture";
    EXPECT_GT(first.button, 0.5) << "the button's blue at its place";
    EXPECT_LT(first.tower, 0.05) << "bricks above the player before the click";

    // a click of the button builds the tower two blocks ahead of the player, on the grass
    const size_t from = Log().size();
    Xdotool({"mousemove", "--window", m_window, "90", "26"});
    Xdotool({"click", "--window", m_window, "1"});
    ASSERT_TRUE(WaitForLog("hello: tower built at ", 60.0, from)) << Log();
    int x = 0, y = 0, z = 0;
    ASSERT_TRUE(LastTriple(Log(), "hello: tower built at ", x, y, z)) << Log();
    EXPECT_EQ(x, 19202);
    EXPECT_EQ(y, 11);
    EXPECT_EQ(z, 19200);

    Picture second;
    WaitUntil([&] {
        second = Look(Screenshot());
        return second.tower > 0.4;
    }, 120.0);
    EXPECT_GT(second.tower, 0.4) << "brick-red share above the player after the click\n" << Log();
    EXPECT_GT(second.player, 0.15);
    EXPECT_EQ(Log().find("<Runtime error>"), std::string::npos) << Log();
    EXPECT_EQ(m_kelm->Terminate(120.0), 0) << Log();
}
