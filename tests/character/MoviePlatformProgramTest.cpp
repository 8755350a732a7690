// Scripts in the engine program reach the movie platform through KelmMovie: the
// capture session's states and sizes, frame rates, stereo layouts, image files
// and the constant entries (server mode); screenshots and captured movies on
// SDL's offscreen driver, checked with Pillow and ffprobe.
#include "tests/KelmChildProcess.h"
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	/** An application folder with a main loop script and a writable folder, removed at the end. */
	class MovieProgram : public ::testing::Test
	{
	protected:
		// The folder name holds the process id and the test name, so tests running at the same
		// time do not share files.
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_movie_" + std::to_string(getpid()) + "_" +
												 ::testing::UnitTest::GetInstance()->current_test_info()->name());
			// A run that was killed never reached TearDown, so leftovers under the same name are
			// cleared before the folder is built.
			fs::remove_all(m_dir);
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			// The bootstrapper points to script/main_loop.lua, which Run writes anew before each
			// launch.
			WriteFile(m_app / "config/bootstrapper.xml",
				"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		/** Runs the script's main loop in kelm; a window on the offscreen driver unless server mode. */
		int Run(const std::string& script, bool serverMode)
		{
			WriteFile(m_app / "script/main_loop.lua", script);
			// The log of an earlier run goes first. The capture test runs kelm twice in one
			// folder, and an old begin=true could otherwise satisfy the second run's checks.
			fs::remove(m_writable / "log.txt");
			std::vector<std::string> args = {"writablepath=" + m_writable.string()};
			if (serverMode)
				args.push_back("servermode=true");
			// Gives back the result of the child run; the tests compare it with the 0 their
			// scripts pass to KelmGlobal.Exit, so a script that ends otherwise fails the test at
			// once.
			return KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), args, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		}

		std::string Log() { return ReadFile(m_writable / "log.txt"); }

		/** Pillow's view of an image: "format width height" and the RGB of each point. */
		std::string PillowProbe(const fs::path& file, const std::string& points)
		{
			// The points are pasted into a Python list, so "(10, 10), (90, 10)" becomes two
			// tuples, and the nested comprehension prints their channels as one flat row of r g b
			// triples. Errors are sent to the same output, so a missing or broken image shows its
			// Python message in the failed check.
			return KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
								 "rgb = im.convert('RGB'); print(im.format, im.size[0], im.size[1], *[c for p in [" +
								 points + "] for c in rgb.getpixel(p)])\" '" + file.string() + "' 2>&1");
		}

		fs::path m_dir, m_app, m_writable;
	};

	/** Every line the script logged as "name=value" must be as given. */
	void ExpectLines(const std::string& log, const std::vector<std::string>& lines)
	{
		// The newlines on both sides make this a whole-line match: "size1=800,600" does not match
		// a line "size1=800,6000". The scripts log a newline before each name for this reason.
		// Each line is searched from the start of the log, so their order is not checked.
		for (const std::string& line : lines)
			EXPECT_NE(std::string::npos, log.find("\n" + line + "\n")) << line << "\n" << log;
	}

	TEST_F(MovieProgram, KelmMovieEntriesInServerMode)
	{
		const std::string image = (m_app / "img/a.png").string();
		// The comma operator creates the img folder and then yields the image path, all before the
		// command starts; Pillow's save does not create folders.
		KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (40, 30), (10, 200, 30)).save(sys.argv[1])\" '" +
					  (fs::create_directories(m_app / "img"), image) + "'");
		ASSERT_TRUE(fs::exists(image));
		// Taken before the run, because GetImageInfo reports the byte count as its third value and
		// the expected line is built from it.
		const auto imageSize = fs::file_size(image);
		// The entries build on each other, so their order matters: the size set before
		// BeginCapture is the one sizeFrozen must still show, and stereo mode 3 follows mode 2 to
		// show that it sets the layout back to 0. The helper counts its arguments with
		// select("#"), so nil results are logged as well. Sandbox mode is switched on last, so
		// that the earlier entries run without it.
		ASSERT_EQ(0, Run(R"LUA(
local function out(name, ...)
	local t = {}
	for i = 1, select("#", ...) do t[#t + 1] = tostring((select(i, ...))) end
	log("\n" .. name .. "=" .. table.concat(t, ",") .. "\n")
end
local viewports = KelmEngine.GetAttributeObject():GetChild("ViewportManager")
local function layout() return viewports:GetField("layout", -1) end
QEL.this(function()
	out("size0", KelmMovie.GetMovieScreenSize())
	KelmMovie.SetMovieScreenSize(803, 601)
	out("size1", KelmMovie.GetMovieScreenSize())
	out("states0", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	KelmMovie.PauseCapture()
	out("pausedOutside", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	out("end0", KelmMovie.EndCapture())
	local refresh = KelmEngine.GetAttributeObject():GetField("RefreshTimer", 0)
	out("begin", KelmMovie.BeginCapture("movies/s.avi"))
	out("states1", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	KelmMovie.SetMovieScreenSize(100, 100)
	out("sizeFrozen", KelmMovie.GetMovieScreenSize())
	KelmMovie.PauseCapture()
	out("states2", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	out("beginAgain", KelmMovie.BeginCapture("movies/other.avi"))
	out("states3", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	KelmMovie.ResumeCapture()
	out("states4", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	out("end1", KelmMovie.EndCapture())
	out("states5", KelmMovie.IsInCaptureSession(), KelmMovie.IsRecording())
	out("refreshRestored", KelmEngine.GetAttributeObject():GetField("RefreshTimer", 0) == refresh)
	KelmMovie.SetMovieScreenSize(643, 481)
	out("size2", KelmMovie.GetMovieScreenSize())

	out("fps0", KelmMovie.GetRecordingFPS())
	KelmMovie.SetRecordingFPS(0)
	KelmMovie.SetRecordingFPS(1000)
	out("fps1", KelmMovie.GetRecordingFPS())
	KelmMovie.SetRecordingFPS(999)
	out("fps2", KelmMovie.GetRecordingFPS())
	KelmMovie.SetRecordingFPS(30)
	out("fps3", KelmMovie.GetRecordingFPS())

	for _, mode in ipairs({2, 3, 5, 6, 7, 8, 9, 1, 0}) do
		KelmMovie.SetStereoCaptureMode(mode)
		out("stereo" .. mode, KelmMovie.GetStereoCaptureMode(), layout())
	end
	out("eye0", string.format("%.2f", KelmMovie.GetStereoEyeSeparation()))
	KelmMovie.SetStereoEyeSeparation(0.1)
	out("eye1", string.format("%.2f", KelmMovie.GetStereoEyeSeparation()))

	out("gui0", KelmMovie.CaptureGUI())
	KelmMovie.SetCaptureGUI(true)
	out("gui1", KelmMovie.CaptureGUI())
	KelmMovie.SetEncodeMethod(5)
	out("encode", KelmMovie.GetEncodeMethod())
	out("toTexture", KelmMovie.RenderToTexture("x", 1, 1))
	out("async", select("#", KelmMovie.TakeScreenShot_Async("a.png", "")),
		select("#", KelmMovie.TakeScreenShot_Async("a.png", true, "")),
		select("#", KelmMovie.TakeScreenShot_Async("a.png", true, 10, 10, "")))
	out("movieName", KelmMovie.GetMovieFileName())
	-- no render window in server mode: nothing to shoot
	out("shotWithoutWindow", KelmMovie.TakeScreenShot("shots/a.png"))

	local attr = KelmMovie.GetAttributeObject()
	out("attr", attr:GetClassName(), attr:GetField("HasMoviePlugin", false), attr:GetField("MarginLeft", 0),
		attr:GetField("RecordingFPS", 0), attr:GetField("StereoCaptureMode", -1))
	attr:SetField("MarginTop", 7)
	attr:SetField("VideoBitRate", 800000)
	attr:SetField("CaptureAudio", true)
	out("attrSet", attr:GetField("MarginTop", 0), attr:GetField("VideoBitRate", 0), attr:GetField("CaptureAudio", false),
		attr:GetField("CaptureMic", true))

	out("info", KelmMovie.GetImageInfo("img/a.png"))
	out("infoMissing", KelmMovie.GetImageInfo("img/missing.png"))
	out("resize", KelmMovie.ResizeImage("img/a.png", 20, 10, "out/b.png"))
	out("resizedInfo", KelmMovie.GetImageInfo(KelmIO.GetWritablePath() .. "out/b.png"))
	out("resizeOverSource", KelmMovie.ResizeImage("img/a.png", 8, 6, nil))
	out("overSourceInfo", KelmMovie.GetImageInfo(KelmIO.GetWritablePath() .. "img/a.png"))
	out("resizeNegative", KelmMovie.ResizeImage("img/a.png", -4, 10, "out/neg.png"))
	out("resizeHuge", KelmMovie.ResizeImage("img/a.png", 100000, 100000, "out/huge.png"))
	out("resizeBmp", KelmMovie.ResizeImage("img/a.png", 20, 10, "out/c.bmp"))
	out("resizeMissing", KelmMovie.ResizeImage("img/missing.png", 20, 10, "out/d.png"))

	attr:SetField("video_encode_example", "movies/example.mp4")
	-- in the sandbox, names that leave the writable folder write nothing
	KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
	out("resizeEscape", KelmMovie.ResizeImage("img/a.png", 20, 10, "../escape.png"))
	attr:SetField("video_encode_example", "../escape.avi")
	out("beginEscape", KelmMovie.BeginCapture("../escape"), KelmMovie.IsInCaptureSession())
	KelmGlobal.Exit(0)
end)
)LUA", true));
		const std::string log = Log();
		// Sizes come out rounded down: 803 x 601 gives 800 x 600, and 643 x 481 gives 640 x 480. A
		// BeginCapture inside a paused session returns true but leaves it paused (states3), and
		// EndCapture without a session also returns true (end0). Frame rates 0 and 1000 are
		// refused and leave 25, while 999 is accepted.
		ExpectLines(log, {
			"size0=640,480", "size1=800,600", "states0=false,false", "pausedOutside=false,false", "end0=true",
			"begin=true", "states1=true,true", "sizeFrozen=800,600", "states2=true,false",
			"beginAgain=true", "states3=true,false", "states4=true,true", "end1=true", "states5=false,false",
			"refreshRestored=true", "size2=640,480",
			"fps0=25", "fps1=25", "fps2=999", "fps3=30",
			"stereo2=2,1", "stereo3=3,0", "stereo5=5,3", "stereo6=6,4", "stereo7=7,5", "stereo8=8,6", "stereo9=9,0",
			"stereo1=1,0", "stereo0=0,0", "eye0=0.06", "eye1=0.10",
			"gui0=false", "gui1=true", "encode=-1", "toTexture=true", "async=0,0,0", "movieName=",
			"shotWithoutWindow=false",
			"attr=MoviePlatform,true,16,30,0", "attrSet=7,800000,true,false",
			"info=40,30," + std::to_string(imageSize), "infoMissing=0,0,0",
			"resize=true", "resizeOverSource=true",
			"resizeNegative=false", "resizeHuge=false", "resizeBmp=false", "resizeMissing=false",
			"resizeEscape=false", "beginEscape=false,false"});
		// prefixes: the resized files' byte counts depend on the PNG writer
		EXPECT_NE(std::string::npos, log.find("\nresizedInfo=20,10,")) << log;
		// With nil as target the resized image is found in the writable folder under the source's
		// own relative name, here img/a.png with 8 x 6 pixels.
		EXPECT_NE(std::string::npos, log.find("\noverSourceInfo=8,6,")) << log;
		// One occurrence of each text is enough. The script sets two frame rates out of range, for
		// example, but the number of warnings is not checked.
		for (const char* warning : {"warning: setting recording FPS out of valid range. \n",
				 "warning:unable to open file when doing GetImageInfo, img/missing.png\n",
				 "warning:unable to resize image, img/a.png\n",
				 "warning:unable to open file when doing ResizeImage, img/missing.png\n"})
			EXPECT_NE(std::string::npos, log.find(warning)) << warning << "\n" << log;
		// A refused resize must not leave an empty or partial file behind, so the false results
		// above are not enough on their own.
		EXPECT_FALSE(fs::exists(m_writable / "out/neg.png"));
		EXPECT_FALSE(fs::exists(m_writable / "out/huge.png"));
		EXPECT_FALSE(fs::exists(m_writable / "out/c.bmp"));
		// "../" from the writable folder leads to m_dir, so that is where an escaped file would
		// appear.
		EXPECT_FALSE(fs::exists(m_dir / "escape.png"));
		// This one name covers two attempts: the example video is given as ../escape.avi, and a
		// capture named ../escape would get .avi appended.
		EXPECT_FALSE(fs::exists(m_dir / "escape.avi"));
		// The plug-in's test video is a real movie.
		const std::string probe = KelmTest::CommandOutput("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 '" +
												(m_writable / "movies/example.mp4").string() + "' 2>&1");
		// The script made this file by setting the video_encode_example field, before sandbox mode
		// was on. Error output is merged in, so a missing file gives a message here instead of the
		// codec name.
		EXPECT_EQ("h264\n", probe);
	}

	TEST_F(MovieProgram, ScreenShotsOfTheOffscreenWindow)
	{
		// The top-left quarter of the 1280 x 720 window shows a red texture, the rest the blue background.
		const std::string texture = (m_app / "Texture/red.png").string();
		// The folder must exist before Pillow saves into it.
		fs::create_directories(m_app / "Texture");
		KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (8, 8), (255, 0, 0)).save(sys.argv[1])\" '" + texture + "'");
		ASSERT_TRUE(fs::exists(texture));
		// Frame 1 sets up the background and the container, frames 2 and 3 return at once, and the
		// shots are taken in frame 4, when the scene has had frames to appear. A size followed by
		// false cuts a block out of the middle, a size alone scales the whole picture, and 0 x 0
		// keeps the window's size.
		ASSERT_EQ(0, Run(R"LUA(
local frames = 0
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmEngine.GetAttributeObject():GetChild("Scene"):SetField("BackgroundColor", {0, 0, 1})
		local c = KelmUI.CreateUIObject("container", "quarter", "_lt", 0, 0, 640, 360)
		c.background = "Texture/red.png"
		c:AttachToRoot()
		return
	end
	if frames < 4 then return end
	local function out(name, ...)
		local t = {}
		for i = 1, select("#", ...) do t[#t + 1] = tostring((select(i, ...))) end
		log("\n" .. name .. "=" .. table.concat(t, ",") .. "\n")
	end
	out("full", KelmMovie.TakeScreenShot("shots/a.png"))
	out("dated", KelmMovie.TakeScreenShot(""))
	out("crop", KelmMovie.TakeScreenShot("shots/crop.png", 100, 50, false))
	out("cropTooLarge", KelmMovie.TakeScreenShot("shots/large.png", 100000, -5, false))
	out("scaled", KelmMovie.TakeScreenShot("shots/scaled.png", 64, 36))
	out("unscaled", KelmMovie.TakeScreenShot("shots/unscaled.jpg", 0, 0))
	out("bmp", KelmMovie.TakeScreenShot("shots/b.bmp"))
	out("info", KelmMovie.GetImageInfo(KelmIO.GetWritablePath() .. "shots/a.png"))
	KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
	out("escape", KelmMovie.TakeScreenShot("../escape.png"))
	KelmGlobal.Exit(0)
end)
)LUA", false));
		const std::string log = Log();
		ExpectLines(log, {"full=true", "dated=true", "crop=true", "cropTooLarge=false", "scaled=true", "unscaled=true",
							 "bmp=false", "escape=false"});
		// The refused shots must leave no file either: a .bmp name, and a crop of 100000 x -5.
		EXPECT_FALSE(fs::exists(m_writable / "shots/b.bmp"));
		EXPECT_FALSE(fs::exists(m_writable / "shots/large.png"));
		EXPECT_FALSE(fs::exists(m_dir / "escape.png"));

		// Pillow sees the window's size, the red quarter at the top left (the right way up).
		const fs::path full = m_writable / "shots/a.png";
		// The third value the script logged must equal the file's real size on disk. The exists
		// check keeps file_size from throwing when the shot is missing, so the test reports a
		// failed line instead of ending in an exception.
		EXPECT_NE(std::string::npos, log.find("\ninfo=1280,720," + std::to_string(fs::exists(full) ? fs::file_size(full) : 0) + "\n")) << log;
		// The points and the rgb entries must agree in number and order, because the check loop
		// runs over rgb and reads one triple for each.
		struct Case
		{
			const char* file;
			const char* points;
			const char* header;
			std::vector<int> rgb; // per point: 1 red, 0 blue
		};
		// In the crop, point (10, 10) is window point (600, 345), inside the red 640 x 360
		// quarter; (90, 10) is (680, 345), too far right, and (10, 40) is (600, 375), too far
		// down. The 64 x 36 picture is a twentieth of the window, so its red part ends at (32,
		// 18).
		const Case cases[] = {
			{"shots/a.png", "(10, 10), (1270, 10), (10, 710), (1270, 710)", "PNG 1280 720", {1, 0, 0, 0}},
			// the centred 100 x 50 block starts at (590, 335): red at its top left only
			{"shots/crop.png", "(10, 10), (90, 10), (10, 40), (90, 40)", "PNG 100 50", {1, 0, 0, 0}},
			{"shots/scaled.png", "(4, 4), (60, 4), (4, 32)", "PNG 64 36", {1, 0, 0}},
			{"shots/unscaled.jpg", "(20, 20), (1260, 700)", "JPEG 1280 720", {1, 0}},
		};
		for (const Case& c : cases)
		{
			const std::string out = PillowProbe(m_writable / c.file, c.points);
			// rfind with position 0 tests for a prefix. It is an ASSERT because the rest can be
			// read as colours only after the right header.
			ASSERT_EQ(0u, out.rfind(c.header, 0)) << c.file << ": " << out;
			std::istringstream values(out.substr(std::string(c.header).size()));
			for (size_t i = 0; i < c.rgb.size(); ++i)
			{
				// If the output ends early the values stay at -1, which fails both the red and the
				// blue test. The bounds of 60 and 200 leave room for JPEG loss and for scaling.
				int r = -1, g = -1, b = -1;
				values >> r >> g >> b;
				if (c.rgb[i])
					EXPECT_TRUE(r > 200 && g < 60 && b < 60) << c.file << " point " << i << ": " << out;
				else
					EXPECT_TRUE(r < 60 && g < 60 && b > 200) << c.file << " point " << i << ": " << out;
			}
		}
		// Every pixel is opaque, as the window shows it, though the frame cleared its alpha to 0.
		const std::string alpha = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; "
														  "print(*Image.open(sys.argv[1]).convert('RGBA').getchannel('A').getextrema())\" '" +
														  (m_writable / "shots/a.png").string() + "' 2>&1");
		// getextrema gives the lowest and highest alpha, so 255 for both means that no pixel is
		// even partly transparent. A PNG without an alpha channel passes too, since the conversion
		// to RGBA fills in 255.
		EXPECT_EQ("255 255\n", alpha);
		// The dated default: a JPEG under "Screen Shots/".
		int dated = 0;
		// directory_iterator throws on a missing folder; with this check dated stays 0 and the
		// count below fails instead.
		if (fs::exists(m_writable / "Screen Shots"))
			for (const auto& entry : fs::directory_iterator(m_writable / "Screen Shots"))
			{
				const std::string name = entry.path().filename().string();
				EXPECT_EQ(0u, name.rfind("KelmEngine_", 0)) << name;
				EXPECT_EQ(".jpg", entry.path().extension().string()) << name;
				EXPECT_EQ(0u, PillowProbe(entry.path(), "(0, 0)").rfind("JPEG 1280 720", 0)) << name;
				++dated;
			}
		// Just the call with an empty name writes here, so a second file would mean that a named
		// shot went astray.
		EXPECT_EQ(1, dated);
	}

	TEST_F(MovieProgram, CapturedMoviesThroughThePlugin)
	{
		// The probe text is codec, width, height, frame rate and number of frames, as ffprobe
		// prints them. The script sets no frame rate, so 25/1 is the platform's default.
		struct Case
		{
			const char* file;
			const char* probe;
		};
		const Case cases[] = {
			{"movies/t.avi", "mpeg4,1280,720,25/1,50\n"},
			{"movies/t.mp4", "h264,1280,720,25/1,50\n"},
		};
		// Each container gets its own kelm process, so no capture state passes from one case to
		// the next.
		for (const Case& c : cases)
		{
			// 50 frames of changing clear colours; frame n has the colour (n * 4, 200 - n * 3, 100).
			ASSERT_EQ(0, Run(std::string(R"LUA(
QEL.this(function()
	local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
	log("\nbegin=" .. tostring(KelmMovie.BeginCapture(")LUA") + c.file + R"LUA(")) .. "\n")
	for n = 0, 49 do
		scene:SetField("BackgroundColor", {n * 4 / 255, (200 - n * 3) / 255, 100 / 255})
		KelmEngine.ForceRender()
	end
	log("\nname=" .. KelmMovie.GetMovieFileName() .. "\n")
	log("\nend=" .. tostring(KelmMovie.EndCapture()) .. "\n")
	KelmGlobal.Exit(0)
end)
)LUA", false)) << c.file;
			const std::string log = Log();
			const fs::path movie = m_writable / c.file;
			// The script gives a relative name, but GetMovieFileName must return the full path in
			// the writable folder. It is asked before EndCapture, while the session still has its
			// file.
			ExpectLines(log, {"begin=true", "end=true", "name=" + movie.string()});
			// ffprobe decodes the stream to count its frames, so 50 shows that each ForceRender
			// added exactly one frame, with none dropped or doubled.
			EXPECT_EQ(c.probe, KelmTest::CommandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
											  "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
											  movie.string() + "' 2>&1")) << c.file;
			const fs::path frame = m_dir / "frame10.png";
			// The comma in eq(n,10) is escaped because ffmpeg would otherwise take it as the start
			// of another filter. n counts from 0, as the script's loop does.
			KelmTest::CommandOutput("ffmpeg -v error -y -i '" + movie.string() + "' -vf 'select=eq(n\\,10)' -vframes 1 '" + frame.string() + "' 2>&1");
			const std::string out = PillowProbe(frame, "(640, 360)");
			int w = 0, h = 0, r = -1, g = -1, b = -1;
			// All five numbers must be read, so an ffmpeg failure stops here with Pillow's error
			// text rather than with odd colours.
			ASSERT_EQ(5, std::sscanf(out.c_str(), "PNG %d %d %d %d %d", &w, &h, &r, &g, &b)) << c.file << ": " << out;
			// Frame 10 was cleared to (10 * 4, 200 - 10 * 3, 100) = (40, 170, 100). The margin of
			// 8 allows for lossy coding and the colour conversion.
			EXPECT_NEAR(40, r, 8) << c.file;
			EXPECT_NEAR(170, g, 8) << c.file;
			EXPECT_NEAR(100, b, 8) << c.file;
			// Without this, a failed extraction in the next case would be checked against the
			// picture left by this one.
			fs::remove(frame);
		}
	}
}
