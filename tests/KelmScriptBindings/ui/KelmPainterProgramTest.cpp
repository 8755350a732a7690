// Starts kelm in server mode on a script that asks KelmPainter outside painting, in the main
// state and in a second state, and reaches the exported functions through LuaJIT's FFI.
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
// A file that can't be opened gives an empty string, so a missing log shows up as failed searches
// in the test.
std::string ReadText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}
} // namespace

TEST(KelmPainterProgramTest, EveryStateHasTheNamespaceAndTheExportsAreReachable)
{
	// mkdtemp replaces the XXXXXX in place, so it needs a writable buffer.
	std::string tmpl = (fs::temp_directory_path() / "kelm_painter_XXXXXX").string();
	const std::string root = ::mkdtemp(tmpl.data());
	fs::create_directories(root + "/config");
	fs::create_directories(root + "/script");
	fs::create_directories(root + "/writable");
	// The stream is a temporary, so the file is flushed and closed at the end of the statement,
	// before kelm starts and reads it.
	std::ofstream(root + "/config/bootstrapper.xml")
		<< "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/painter_check.lua</MainGameLoop>\n";
	// The and keeps a missing KelmPainter from raising an error, so the line is still logged, with
	// nil in it. In a raw string \n reaches Lua as an escape.
	std::ofstream(root + "/script/other.lua") << R"(
local function activate()
	log("painter: other " .. type(KelmPainter) .. " " .. type(KelmPainter and KelmPainter.DrawLine) .. "\n")
end
QEL.this(activate)
)";
	// The checks run on the first activation without a message, and the exit waits until the
	// sixth, which gives the worker state time to run other.lua. ffi.C looks names up in the
	// running process, so the calls work only if kelm exports them.
	std::ofstream(root + "/script/painter_check.lua") << R"(
local frames = 0
local function activate()
	if msg ~= nil then return end
	frames = frames + 1
	if frames == 1 then
		log(string.format("painter: neutral %s %s %s\n", tostring(KelmPainter.GetCompositionMode()),
			tostring(KelmPainter.HasClipping()), tostring(KelmPainter.GetTransform(5))))
		KelmPainter.DrawLine(1, 2, 3, 4)
		KelmPainter.DrawLineList({}, 1e9, 0)
		local ffi = require("ffi")
		ffi.cdef[[
			int KelmPainter_GetCompositionMode();
			bool KelmPainter_HasClipping();
			void KelmPainter_DrawLine(float x1, float y1, float x2, float y2);
		]]
		ffi.C.KelmPainter_DrawLine(0, 0, 1, 1)
		log(string.format("painter: ffi %d %s\n", ffi.C.KelmPainter_GetCompositionMode(), tostring(ffi.C.KelmPainter_HasClipping())))
		local worker = QEL.CreateRuntimeState("painterworker", 0)
		worker:Start()
		QEL.activate("(painterworker)script/other.lua", {})
	elseif frames == 6 then
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)";
	// Status 0 is what the script's KelmGlobal.Exit(0) asks for, so the script has to get as far
	// as its sixth frame.
	const int status = KelmTest::RunToExit(KELM_PROGRAM, root, {"servermode=true", "writablepath=" + root + "/writable"});
	EXPECT_EQ(status, 0);
	const std::string log = ReadText(root + "/writable/log.txt");
	EXPECT_NE(log.find("painter: neutral 1 false 5"), std::string::npos) << log;
	EXPECT_NE(log.find("painter: ffi 1 false"), std::string::npos) << log;
	// "table function" means the second state has both the namespace and its DrawLine.
	EXPECT_NE(log.find("painter: other table function"), std::string::npos) << log;
	// With an error_code a failed cleanup doesn't throw, so it can't fail the test.
	std::error_code ec;
	fs::remove_all(root, ec);
}
