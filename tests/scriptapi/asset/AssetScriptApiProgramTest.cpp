// KelmAsset entries in the engine program: block materials by id, font name
// aliases (from scripts and from the configuration's "GUI_font_mapping") that
// text controls then measure with, and animated-texture playback while drawn.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Missing parent folders are made first, because an ofstream does not create them; an existing
// file of that name is replaced.
void WriteFile(const fs::path& path, const std::string& text)
{
	fs::create_directories(path.parent_path());
	// The temporary stream is flushed and closed when this statement ends, so a program started
	// afterwards reads the whole text.
	std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, so a run that leaves no log shows up as
// missing lines in ExpectLines.
std::string ReadFile(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

/** An application folder whose game loop is the test's script, and a writable folder. */
class AssetApiProgram : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
		// The process id and the test's name keep the folders apart when tests run in parallel
		// processes.
		m_dir = fs::temp_directory_path() / ("kelm_asset_api_" + std::to_string(::getpid()) + "_" + info->name());
		m_app = m_dir / "app";
		m_writable = m_dir / "writable";
		fs::create_directories(m_writable);
		// The path named here must stay the one Run writes its script to.
		WriteFile(m_app / "config/bootstrapper.xml",
				  "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
	}
	void TearDown() override
	{
		// With an error code the removal does not throw, so a leftover folder cannot fail a test
		// that passed.
		std::error_code ec;
		fs::remove_all(m_dir, ec);
	}

	/** Runs the script as the game loop (headless, or with an offscreen GL window); the log. */
	std::string Run(const std::string& script, bool window = false)
	{
		// The script has to end by calling KelmGlobal.Exit, since the program otherwise goes on
		// looping until the time limit.
		WriteFile(m_app / "script/main_loop.lua", script);
		std::vector<std::string> args = {"writablepath=" + m_writable.string()};
		KelmTest::ChildProcess::Environment env;
		if (window)
			env.push_back({"SDL_VIDEODRIVER", "offscreen"});
		else
			args.push_back("servermode=true");
		// An EXPECT rather than an ASSERT: a fatal assertion cannot be used in a function that
		// returns a value, and the log is still wanted after a failed run. A script that exits
		// with 3 fails here.
		EXPECT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), args, env, 120.0));
		return ReadFile(m_writable / "log.txt");
	}

	// The newline added to each line pins its end, so "next=8" does not match "next=80". The start
	// is not pinned and the order of the lines is not checked.
	static void ExpectLines(const std::string& log, const std::vector<std::string>& lines)
	{
		for (const std::string& line : lines)
			EXPECT_NE(std::string::npos, log.find(line + "\n")) << line << "\n" << log;
	}

	// Both other folders lie inside m_dir, so removing that one clears them all.
	fs::path m_dir, m_app, m_writable;
};

// Ids start at 1, and id 5 is looked up before anything has taken it. Asking for the unused id 7
// creates it, and asking again returns the same material.
TEST_F(AssetApiProgram, BlockMaterialsAreMadeFoundAndDeletedById)
{
	const std::string log = Run(R"LUA(
local function activate()
	local first = KelmAsset.CreateBlockMaterial()
	log("first: " .. tostring(first:IsValid()) .. " key=" .. first:GetKeyName() .. " type=" .. first:GetType() .. "\n")
	log("found: " .. tostring(KelmAsset.GetBlockMaterial(1):equals(first)) .. " missing=" .. tostring(KelmAsset.GetBlockMaterial(5):IsValid()) .. "\n")
	local seven = KelmAsset.CreateGetBlockMaterial(7)
	log("by id: " .. seven:GetKeyName() .. " again=" .. tostring(KelmAsset.CreateGetBlockMaterial(7):equals(seven)) ..
		" next=" .. KelmAsset.CreateBlockMaterial():GetKeyName() .. "\n")
	-- a material's parameters live on while the material does
	seven:GetParamBlock():SetFloat("Opacity", 0.5)
	log("opacity: " .. tostring(seven:GetAttributeObject():GetField("Opacity", -1)) .. "\n")
	KelmAsset.DeleteBlockMaterial(seven)
	log("deleted: handle=" .. tostring(seven:IsValid()) .. " lookup=" .. tostring(KelmAsset.GetBlockMaterial(7):IsValid()) ..
		" others=" .. tostring(first:IsValid()) .. "\n")
	-- an empty handle names no material: nothing is deleted
	KelmAsset.DeleteBlockMaterial(KelmAsset.KelmAssetObject())
	log("after empty: " .. tostring(first:IsValid()) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
	// After 7 is taken the next free-running id is 8, not 2. The script reads the opacity with a
	// default of -1, so 0.5 shows that the parameter was really stored.
	ExpectLines(log, {"first: true key=1 type=15", "found: true missing=false", "by id: 7 again=true next=8", "opacity: 0.5",
					  "deleted: handle=false lookup=false others=true", "after empty: true"});
}

TEST_F(AssetApiProgram, FontNamesMapToTheFacesTextIsMeasuredWith)
{
	// "Arial" stands for a font file through the configuration; the odd third entry maps nothing.
	const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	const std::string bold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
	// The expected keys and measurements depend on these two files, so the test stops here without
	// them.
	ASSERT_TRUE(fs::exists(sans) && fs::exists(bold));
	// Values are taken in pairs of name and file: the first two calls make one pair, and "Odd" is
	// left without a file.
	WriteFile(m_app / "script/config.lua", "Config.AppendTextValue(\"GUI_font_mapping\", \"Arial\")\n"
										   "Config.AppendTextValue(\"GUI_font_mapping\", \"" + sans + "\")\n"
										   "Config.AppendTextValue(\"GUI_font_mapping\", \"Odd\")\n");
	// The raw string is interrupted to splice in the bold font's path. Controls are made in frame
	// 1 and measured in frame 3, after they have had frames to be drawn.
	const std::string log = Run(R"LUA(
local frames = 0
local function activate()
	frames = frames + 1
	if frames == 1 then
		KelmAsset.AddFontName("Title", ")LUA" + bold + R"LUA(")
		KelmAsset.AddFontName(nil, "ignored")
		for i, face in ipairs({"Arial", "Title", "Odd"}) do
			local t = KelmUI.CreateUIObject("text", "t" .. i, "_lt", 0, i * 30, 300, 30)
			t.font = face .. ";14;norm"
			t.text = "WWWW"
			t:AttachToRoot()
			log("key " .. i .. ": " .. KelmAsset.LoadFont("f" .. i, face, 14):GetKeyName() .. "\n")
		end
	elseif frames == 3 then
		-- no system font file in this folder: only the mapped faces can measure text
		for i = 1, 3 do
			local w, h = KelmUI.GetUIObject("t" .. i):GetTextLineSize()
			log("measured " .. i .. ": " .. tostring(w > 0 and h > 0) .. "\n")
		end
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)LUA",
								true);
	// LoadFont is given no weight here and its keys end in "bold", whatever the controls' "norm"
	// says. "Odd" keeps its own name in the key and measures no size.
	ExpectLines(log, {"key 1: " + sans + ";14;bold", "key 2: " + bold + ";14;bold", "key 3: Odd;14;bold", "measured 1: true",
					  "measured 2: true", "measured 3: false"});
	// A mapped name must be replaced by its path before a file is looked for, so neither alias may
	// be reported as a font file.
	EXPECT_EQ(std::string::npos, log.find("font file: Arial")) << log;
	EXPECT_EQ(std::string::npos, log.find("font file: Title")) << log;
	EXPECT_NE(std::string::npos, log.find("non-exist font Odd is replaced with system font")) << log;
}

// The phases wait on elapsed time, not on a count of game loop calls, so the loop's speed does not
// matter. Phase 1 holds frame 3 for 600 ms, six frame times at ten a second; phase 2 allows 100 ms
// to settle and then expects frame 0 until 700 ms.
TEST_F(AssetApiProgram, AnimatedTexturesPlayBackTheirFrames)
{
	// eight frames of one colour each, drawn as a button's background: a frame advances
	// only while the texture is drawn
	for (int i = 1; i <= 8; ++i)
	{
		// One digit after "a00" gives water_a001 to water_a008; the script loads the last name and
		// expects eight frames from it.
		const fs::path frame = m_app / ("Texture/water_a00" + std::to_string(i) + ".png");
		fs::create_directories(frame.parent_path());
		// The red value runs from 30 to 240, within a byte for all eight frames. The path goes in
		// as an argument, so it needs quoting for the shell only.
		KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), (" + std::to_string(30 * i) +
			", 0, 0)).save(sys.argv[1])\" '" + frame.string() + "'");
	}
	const std::string log = Run(R"LUA(
local anim, phase, since, seen = nil, 0, 0, {}
local function fail(text) log("animation check failed: " .. text .. "\n"); KelmGlobal.Exit(3) end
local function elapsed() return KelmGlobal.timeGetTime() - since end
local function next(p) phase, since = p, KelmGlobal.timeGetTime() end
QEL.this(function()
	if phase == 0 then
		anim = KelmAsset.LoadTexture("Texture/water_a008.png", "Texture/water_a008.png", 2)
		anim:SetTextureFPS(10)
		anim:EnableTextureAutoAnimation(false)
		anim:SetCurrentFrameNumber(3)
		log("animated: frames=" .. anim:GetFrameCount() .. " current=" .. anim:GetCurrentFrameNumber() .. "\n")
		local still = KelmAsset.LoadTexture("still", "Texture/still.png", 1)
		still:SetCurrentFrameNumber(3)
		log("still: frames=" .. still:GetFrameCount() .. " current=" .. still:GetCurrentFrameNumber() .. "\n")
		local empty = KelmAsset.KelmAssetObject()
		empty:SetCurrentFrameNumber(2)
		log("empty: " .. empty:GetFrameCount() .. " " .. empty:GetCurrentFrameNumber() .. "\n")
		local shown = KelmUI.CreateUIObject("button", "shown", "_lt", 0, 0, 64, 64)
		shown.background = "Texture/water_a008.png"
		shown:AttachToRoot()
		next(1)
	elseif phase == 1 then
		-- drawn for well over a frame's time at ten a second, automatic advance off: frame 3 stays
		if anim:GetCurrentFrameNumber() ~= 3 then return fail("the frame moved with automatic advance off: " .. anim:GetCurrentFrameNumber()) end
		if elapsed() < 600 then return end
		anim:EnableTextureAutoAnimation(true)
		anim:SetTextureFPS(0)
		next(2)
	elseif phase == 2 then
		-- automatic advance at no frames a second shows the first frame
		if elapsed() < 100 then return end
		if anim:GetCurrentFrameNumber() ~= 0 then return fail("at 0 frames a second the frame is " .. anim:GetCurrentFrameNumber()) end
		if elapsed() < 700 then return end
		anim:SetTextureFPS(20)
		next(3)
	elseif phase == 3 then
		-- twenty a second: the frames go by
		seen[anim:GetCurrentFrameNumber()] = true
		local count = 0
		for _ in pairs(seen) do count = count + 1 end
		if count >= 4 then
			log("played: " .. count .. " frames\n")
			KelmGlobal.Exit(0)
		elseif elapsed() > 5000 then
			return fail("at 20 frames a second only " .. count .. " frames showed")
		end
	end
end)
)LUA", true);
	// Setting frame 3 on a still texture, or frame 2 on an empty handle, leaves 0. The count of
	// played frames is exactly 4 because each call adds at most one new number to the set and the
	// script exits on reaching four.
	ExpectLines(log, {"animated: frames=8 current=3", "still: frames=0 current=0", "empty: 0 0", "played: 4 frames"});
	EXPECT_EQ(std::string::npos, log.find("animation check failed")) << log;
}
} // namespace
