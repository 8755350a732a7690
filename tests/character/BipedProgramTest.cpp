// kelm itself: the root scene lists its sentient game objects for scripts, where bipeds
// appear once they are made, a flying biped keeps out of the ocean's water, and a character
// that is never attached is freed when its frame ends.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	/** Runs a main loop script in a server-mode kelm; the log it left. */
	std::string RunLoop(const std::string& name, const std::string& script)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_" + name + "_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", script);
		const int code = RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()});
		std::string log = ReadFile(writable / "log.txt");
		fs::remove_all(dir);
		EXPECT_EQ(0, code) << log;
		return log;
	}

	TEST(BipedProgram, TheSceneListsItsSentientObjectsForScripts)
	{
		const std::string log = RunLoop("bipeds", R"LUA(
local function activate()
	local scene = KelmEngine.GetAttributeObject():GetChild("Scene")
	local list = scene:GetChildAt(9, 1)
	log("sentient " .. tostring(list:IsValid()) .. " " .. list:GetChildCount() .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		EXPECT_NE(std::string::npos, log.find("sentient true 0\n")) << log;
	}

	TEST(BipedProgram, AFlyingCharacterInTheOceanIsLiftedOutOfTheWater)
	{
		// a flyer pushed along 8 below the water level rises to the surface (the loop runs
		// twice a second, the simulation at the frame rate)
		const std::string log = RunLoop("flying", R"LUA(
local frames, flyer = 0, nil
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		KelmScene.SetGlobalWater(true, 10)
		flyer = KelmScene.CreateCharacter("flyer", nil, "", false, 0.5, 0, 1)
		flyer:SetPosition(100, 2, 100)
		KelmScene.Attach(flyer)
		local fields = flyer:GetAttributeObject()
		fields:SetField("AlwaysSentient", true)
		fields:SetField("Sentient", true)
		fields:SetField("CanFly", true)
		fields:SetField("AlwaysFlying", true)
		fields:SetField("CurrentSpeed", 3)
		fields:CallField("ForceMove")
	elseif frames == 6 then
		local x, y, z = flyer:GetPosition()
		log(string.format("flyer moved %.2f, at height %.2f, flying %s\n", math.abs(x - 100) + math.abs(z - 100), y,
			tostring(flyer:GetAttributeObject():GetField("IsFlying", false))))
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		float moved = -1.f, height = -1.f;
		const size_t at = log.find("flyer moved ");
		ASSERT_NE(std::string::npos, at) << log;
		ASSERT_EQ(2, std::sscanf(log.c_str() + at, "flyer moved %f, at height %f", &moved, &height)) << log;
		EXPECT_GT(moved, 1.f) << log;
		// it keeps to the surface, no more than one lift above it
		EXPECT_GE(height, 10.f) << log;
		EXPECT_LE(height, 10.5f) << log;
		EXPECT_NE(std::string::npos, log.find("flying true")) << log;
	}

	// A character made by a script and never attached nor deleted lives until its frame ends,
	// then it is freed: its handle goes empty, and the leak check of the sanitizer build
	// finds nothing when kelm exits.
	TEST(BipedProgram, ACharacterNeverAttachedIsFreedWhenItsFrameEnds)
	{
		const std::string log = RunLoop("unattached", R"LUA(
local frames, made = 0, {}
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		made.character = KelmScene.CreateCharacter("lonely", nil, "", false, 0.5, 0, 1)
		made.global = KelmScene.CreateCharacter("lonely_global", nil, "", true, 0.35, 0, 1)
		made.byClass = KelmScene.CreateObject("CBipedObject", "lonely_class", 1, 2, 3)
		for _, name in ipairs({"character", "global", "byClass"}) do
			log(string.format("%s made %s\n", name, tostring(made[name]:IsValid())))
		end
	else
		for _, name in ipairs({"character", "global", "byClass"}) do
			log(string.format("%s later %s\n", name, tostring(made[name]:IsValid())))
		end
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		for (const char* name : {"character", "global", "byClass"})
		{
			EXPECT_NE(std::string::npos, log.find(std::string(name) + " made true\n")) << name << "\n" << log;
			EXPECT_NE(std::string::npos, log.find(std::string(name) + " later false\n")) << name << "\n" << log;
		}
	}
}
