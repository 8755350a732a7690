// kelm on SDL's offscreen driver: a script gives GUI controls backgrounds by file name before
// the images have loaded; the engine's screenshot, read with Pillow, shows each image once,
// stretched over its control, whatever the image's size.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string ReadText(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

// Two 200 x 100 controls. "Texture/tall.png" is 64 x 32, red above and blue below;
// "Texture/wide.png" is 100 x 40, green on the left and blue on the right. The backgrounds
// are set in the first frame, before either image is loaded; once both have sizes the
// window is saved.
const char* const kMainLoop = R"LUA(
local frames = 0
QEL.this(function()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 1 then
		local tall = KelmUI.CreateUIObject("container", "tall", "_lt", 100, 100, 200, 100)
		tall.background = "Texture/tall.png"
		tall:AttachToRoot()
		local wide = KelmUI.CreateUIObject("container", "wide", "_lt", 400, 100, 200, 100)
		wide.background = "Texture/wide.png"
		wide:AttachToRoot()
	elseif not shot then
		local a = KelmAsset.LoadTexture("", "Texture/tall.png", 1)
		local b = KelmAsset.LoadTexture("", "Texture/wide.png", 1)
		if a:GetWidth() > 0 and b:GetWidth() > 0 then
			loaded = (loaded or 0) + 1
			-- one more frame draws with the sizes known
			if loaded == 2 then
				shot = KelmMovie.TakeScreenShot("shot.png")
				log("texture elements: shot " .. tostring(shot) .. "\n")
				KelmGlobal.Exit(0)
			end
		end
		if frames > 120 then KelmGlobal.Exit(5) end
	end
end)
)LUA";
} // namespace

TEST(GUITextureElementProgramTest, ABackgroundSetBeforeItsImageLoadedShowsTheWholeImageOnce)
{
	std::string tmpl = (fs::temp_directory_path() / "kelm_texture_element_XXXXXX").string();
	const fs::path root = ::mkdtemp(tmpl.data());
	const fs::path app = root / "app", writable = root / "writable";
	fs::create_directories(app / "config");
	fs::create_directories(app / "script");
	fs::create_directories(app / "Texture");
	fs::create_directories(writable);
	std::ofstream(app / "config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	std::ofstream(app / "script/main_loop.lua") << kMainLoop;
	KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; "
							"t = Image.new('RGB', (64, 32), (255, 0, 0)); t.paste((0, 0, 255), (0, 16, 64, 32)); t.save(sys.argv[1]); "
							"w = Image.new('RGB', (100, 40), (0, 255, 0)); w.paste((0, 0, 255), (50, 0, 100, 40)); w.save(sys.argv[2])\" '" +
							(app / "Texture/tall.png").string() + "' '" + (app / "Texture/wide.png").string() + "'");
	ASSERT_TRUE(fs::exists(app / "Texture/wide.png"));

	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()},
					 {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 180.0))
		<< ReadText(writable / "log.txt");
	const fs::path shot = writable / "shot.png";
	ASSERT_TRUE(fs::exists(shot)) << ReadText(writable / "log.txt");

	// Points inside the controls, away from the edges where colours are blended.
	struct Probe
	{
		int x, y;
		int r, g, b;
		const char* what;
	};
	const Probe probes[] = {
		{200, 110, 255, 0, 0, "the tall image's top shows at the top of its control"},
		{200, 140, 255, 0, 0, "the red half covers the upper half of the control"},
		{200, 165, 0, 0, 255, "the blue half covers the lower half (no second copy of the image)"},
		{200, 190, 0, 0, 255, "the blue half reaches the bottom"},
		{440, 150, 0, 255, 0, "the wide image's green half covers the left half of its control"},
		{480, 150, 0, 255, 0, "green up to the control's middle"},
		{530, 150, 0, 0, 255, "the blue half starts at the middle (the image is not cropped)"},
		{590, 150, 0, 0, 255, "blue up to the right edge"},
	};
	std::string points;
	for (const Probe& p : probes)
		points += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + "),";
	const std::string out = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
													"print(*[c for p in [" + points + "] for c in im.getpixel(p)])\" '" + shot.string() + "' 2>&1");
	std::istringstream values(out);
	for (const Probe& p : probes)
	{
		int r = -1, g = -1, b = -1;
		values >> r >> g >> b;
		EXPECT_TRUE(std::abs(r - p.r) < 40 && std::abs(g - p.g) < 40 && std::abs(b - p.b) < 40)
			<< p.what << ": (" << p.x << ", " << p.y << ") shows " << r << " " << g << " " << b;
	}
	std::error_code ec;
	fs::remove_all(root, ec);
}
