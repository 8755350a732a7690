// KelmAttributeObject in the engine program: the GUI and scene-object handles
// that QueryUIObject and QueryObject hand out for the object behind a handle.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
/** Runs kelm in server mode on a game loop of the script (which exits) in a folder of that
 * name; returns the log. */
std::string RunAttributeScript(const std::string& name, const std::string& script)
{
	const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
	fs::create_directories(dir / "config");
	fs::create_directories(dir / "script");
	fs::create_directories(dir / "writable");
	std::ofstream(dir / "config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	std::ofstream(dir / "script/main_loop.lua") << script;
	EXPECT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, dir.string(), {"servermode=true", "writablepath=" + (dir / "writable").string()}));
	std::ifstream in(dir / "writable/log.txt");
	std::ostringstream text;
	text << in.rdbuf();
	std::error_code ec;
	fs::remove_all(dir, ec);
	return text.str();
}
} // namespace

TEST(KelmAttributeObjectProgram, QueryUIObjectHandsOutControlsOnly)
{
	const std::string log = RunAttributeScript("kelm_attr_query", R"LUA(
local function activate()
	local button = KelmUI.CreateUIObject("button", "query_me", "_lt", 0, 0, 20, 20)
	button:AttachToRoot()
	local fields = button:GetAttributeObject()
	local ui = fields:QueryUIObject()
	log("control: " .. tostring(ui:IsValid()) .. " " .. ui.name .. " scene=" .. tostring(fields:QueryObject():IsValid()) .. "\n")
	local root = KelmEngine.GetAttributeObject():GetChild("GUI"):QueryUIObject()
	log("root: " .. tostring(root:IsValid()) .. "\n")
	local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
	log("scene: " .. tostring(scene:QueryUIObject():IsValid()) .. " settings=" ..
		tostring(KelmEngine.GetAttributeObject():QueryUIObject():IsValid()) .. "\n")
	log("empty: " .. tostring(KelmAttributeObject():QueryUIObject():IsValid()) .. "\n")
	KelmUI.DestroyUIObject(button)
	log("destroyed: " .. tostring(fields:QueryUIObject():IsValid()) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
	for (const char* line : {"control: true query_me scene=false\n", "root: true\n", "scene: false settings=false\n", "empty: false\n",
							 "destroyed: false\n"})
		EXPECT_NE(std::string::npos, log.find(line)) << line << log;
}

// Script numbers that no 32-bit integer holds reach the engine at the nearest end of the
// range (NaN as 0), never wrapped: through a function's argument, a handle's property, a
// control's lifetime in seconds and an attribute object's field.
TEST(KelmAttributeObjectProgram, ScriptNumbersBeyondInt32Saturate)
{
	struct Case
	{
		const char* number; // as the script writes it
		long long saturated;
		int lifetime; // the lifetime that reads back, in seconds
	};
	const Case cases[] = {
		{ "2^31", 2147483647LL, 2147483 },
		{ "-2^31 - 1", -2147483648LL, -1 },
		{ "2^32 + 1", 2147483647LL, 2147483 },
		{ "0/0", 0, 0 },
		{ "1/0", 2147483647LL, 2147483 },
		{ "-1/0", -2147483648LL, -1 },
	};
	std::string numbers = "local numbers = {";
	for (const Case& c : cases)
		numbers += std::string(c.number) + ", ";
	numbers += "}\n";
	const std::string log = RunAttributeScript("kelm_attr_numbers", numbers + R"LUA(
local function activate()
	local box = KelmUI.CreateUIObject("container", "numbers", "_lt", 0, 0, 20, 20)
	box:AttachToRoot()
	local fields = box:GetAttributeObject()
	for i, n in ipairs(numbers) do
		KelmIO.SetDiskFilePriority(n)
		box.zorder = n
		box.lifetime = n
		fields:SetField("TextOffsetX", n)
		log(string.format("number %d: argument %s property %s lifetime %s field %s\n", i, tostring(KelmIO.GetDiskFilePriority()),
			tostring(box.zorder), tostring(box.lifetime), tostring(fields:GetField("TextOffsetX", -7))))
	end
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		const std::string v = std::to_string(cases[i].saturated);
		const std::string line = "number " + std::to_string(i + 1) + ": argument " + v + " property " + v + " lifetime " +
			std::to_string(cases[i].lifetime) + " field " + v + "\n";
		EXPECT_NE(std::string::npos, log.find(line)) << cases[i].number << "\n" << line << log;
	}
}
