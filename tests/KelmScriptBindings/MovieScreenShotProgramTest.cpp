// kelm on SDL's offscreen driver: KelmMovie.TakeScreenShot_Async saves its shot and runs its
// callback code in the calling state after the calling script, with msg.res and msg.filename.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using KelmTest::ReadText;
} // namespace

TEST(MovieScreenShotProgramTest, TheAsyncShotIsSavedAndItsCallbackRunsAfterTheCaller)
{
	std::string tmpl = (fs::temp_directory_path() / "kelm_async_shot_XXXXXX").string();
	const std::string root = ::mkdtemp(tmpl.data());
	for (const char* folder : {"/config", "/script", "/writable"})
		fs::create_directories(root + folder);
	std::ofstream(root + "/config/bootstrapper.xml")
		<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	std::ofstream(root + "/script/main_loop.lua") << R"LUA(
frames = frames or 0
shots = shots or 0
local report = "shots = shots + 1; local w, h = KelmMovie.GetImageInfo(msg.filename); " ..
	"log(string.format('shot: %s %s %d %d after=%s\\n', tostring(msg.res), msg.filename, w, h, tostring(after)))"
QEL.this(function()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 3 then
		after = false
		KelmMovie.TakeScreenShot_Async("shots/whole.png", report)
		KelmMovie.TakeScreenShot_Async("shots/flag.png", true, report)
		KelmMovie.TakeScreenShot_Async("shots/block.png", true, 64, 32, report)
		KelmMovie.TakeScreenShot_Async("shots/scaled.png", false, 40, 30, report)
		KelmMovie.TakeScreenShot_Async("shots/none.png", nil)
		after = true
	elseif shots == 4 or frames == 100 then
		KelmGlobal.Exit(0)
	end
end)
)LUA";
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, root, {"writablepath=" + root + "/writable"},
					 {{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 180.0));
	const std::string log = ReadText(root + "/writable/log.txt");
	// each callback ran once, after the script that asked, with the saved file
	const struct
	{
		const char* file;
		const char* size; // "" for the window's own size
	} rows[] = {{"shots/whole.png", ""}, {"shots/flag.png", ""}, {"shots/block.png", " 64 32"}, {"shots/scaled.png", " 40 30"}};
	for (const auto& r : rows)
	{
		const std::string line = std::string("shot: true ") + r.file + r.size;
		const std::size_t at = log.find(line);
		ASSERT_NE(at, std::string::npos) << line << "\n" << log;
		EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line << "\n" << log;
		EXPECT_NE(log.find("after=true\n", at), std::string::npos) << log;
		// written files land in the writable folder
		EXPECT_TRUE(fs::is_regular_file(root + "/writable/" + r.file)) << r.file;
	}
	EXPECT_EQ(log.find("after=false"), std::string::npos) << log;
	// without a callback the shot is still saved
	EXPECT_TRUE(fs::is_regular_file(root + "/writable/shots/none.png"));
	std::error_code ec;
	fs::remove_all(root, ec);
}
