// Scripts in the engine program create, find, replace and delete bone-animation providers
// through the KelmAsset namespace.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	// The ids tell the story: -1 asks for a free id, giving 10000 and 10001. Asking for 5000 under
	// the taken name walkA without replacing returns the existing 10000. Replacing at 10001 moves
	// the name walkA there, so walkB then finds -1.
	TEST(CharacterProgram, ScriptsManageBoneAnimProviders)
	{
		// The process id keeps test programs running at the same time out of each other's folders.
		const fs::path dir = fs::temp_directory_path() / ("kelm_providers_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteFile(app / "script/main_loop.lua", R"LUA(
local function activate()
	local a = KelmAsset.CreateBoneAnimProvider(-1, "walkA", "anims/a.x", false)
	local b = KelmAsset.CreateBoneAnimProvider(-1, "walkB", "anims/b.bvh", false)
	log("auto " .. a .. " " .. b .. "\n")
	log("same " .. KelmAsset.CreateBoneAnimProvider(5000, "walkA", "other.x", false) .. "\n")
	log("replace " .. KelmAsset.CreateBoneAnimProvider(b, "walkA", "c.bvh", true) .. "\n")
	log("byname " .. KelmAsset.GetBoneAnimProviderIDByName("walkA") .. " " .. KelmAsset.GetBoneAnimProviderIDByName("walkB") .. "\n")
	log("file " .. KelmAsset.GetBoneAnimProviderFileNameByID(b) .. " " .. tostring(KelmAsset.GetBoneAnimProviderFileNameByID(777)) .. "\n")
	log("delete " .. tostring(KelmAsset.DeleteBoneAnimProvider(a)) .. " " .. tostring(KelmAsset.DeleteBoneAnimProvider(a)) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		// The script's own Exit(0) ends the main loop, so the log is complete when it is read.
		ASSERT_EQ(0, RunProgram(app.string(), {"servermode=true", "writablepath=" + writable.string()}));
		const std::string log = ReadFile(writable / "log.txt");
		// Each line is searched for separately, so their order is not checked; the closing newline
		// keeps 10001 from matching a longer number.
		for (const char* line : {"auto 10000 10001\n", "same 10000\n", "replace 10001\n", "byname 10001 -1\n", "file c.bvh nil\n", "delete true false\n"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		fs::remove_all(dir);
	}
}
