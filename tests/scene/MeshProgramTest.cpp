// Mesh objects in the engine program on SDL's offscreen driver, as scripts
// place, turn and pick them.
#include "tests/KelmChildProcess.h"
#include "tests/app/AppTestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	/** A box mesh of the given size around its centre, written as a text X file. */
	std::string BoxMesh(float sx, float sy, float sz)
	{
		const float x = sx / 2, y = sy / 2, z = sz / 2;
		std::ostringstream out;
		out << "xof 0303txt 0032\nMesh {\n 8;\n";
		for (int i = 0; i < 8; ++i)
			out << " " << ((i & 1) ? x : -x) << ";" << ((i & 2) ? y : -y) << ";" << ((i & 4) ? z : -z) << ";" << (i == 7 ? ";\n" : ",");
		out << " 12;\n 3;0,2,1;, 3;1,2,3;, 3;4,5,6;, 3;5,7,6;, 3;0,1,4;, 3;1,5,4;, 3;2,6,3;, 3;3,6,7;, 3;0,4,2;, 3;2,4,6;, 3;1,3,5;, 3;3,7,5;;\n}\n";
		return out.str();
	}

	std::string ReadText(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		std::ostringstream s;
		s << in.rdbuf();
		return s.str();
	}

	struct ProgramFolder
	{
		ProgramFolder()
		{
			std::string tmpl = (fs::temp_directory_path() / "kelm_mesh_program_XXXXXX").string();
			root = ::mkdtemp(tmpl.data());
			app = root / "app";
			writable = root / "writable";
			fs::create_directories(writable);
			AppTest::WriteFile((app / "config/bootstrapper.xml").string(),
				"<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		~ProgramFolder()
		{
			std::error_code ec;
			fs::remove_all(root, ec);
		}
		/** Runs kelm offscreen on the game loop; its exit code. */
		int Run(const std::string& loop)
		{
			AppTest::WriteFile((app / "script/main_loop.lua").string(), loop);
			return KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		}
		std::string Log() const { return ReadText(writable / "log.txt"); }
		fs::path root, app, writable;
	};
}

// A bar 10 long in x turned a quarter turn by its facing is picked where it
// now lies, and no longer where it lay: its culling shape follows the facing.
TEST(MeshProgram, ATurnedMeshIsPickedWhereItNowLies)
{
	ProgramFolder folder;
	AppTest::WriteFile((folder.app / "model/bar.x").string(), BoxMesh(10.f, 1.f, 1.f));
	ASSERT_EQ(0, folder.Run(R"LUA(
local function picks(x, z, dx, dz)
	return KelmScene.Pick(x, 0.5, z, dx, 0, dz, 60, "mesh"):GetName() == "bar"
end
QEL.this(function()
	frames = (frames or 0) + 1
	if frames == 1 then
		KelmScene.EnableScene(true)
		asset = KelmAsset.LoadStaticMesh("", "model/bar.x")
		asset:LoadAsset()
	elseif frames == 2 then
		bar = KelmScene.CreateMeshObject("bar", asset, 1, 1, 1, 0, true, "")
		bar:SetPosition(100, 0, 100)
		KelmScene.Attach(bar)
	elseif asset:IsLoaded() and not turned then
		-- along z through x = 103: only the bar lying along x is met
		log(string.format("lying: along z %s along x %s\n", tostring(picks(103, 90, 0, 1)), tostring(picks(90, 103, 1, 0))))
		bar:SetFacing(1.5707963)
		turned = true
	elseif turned then
		log(string.format("turned: along z %s along x %s\n", tostring(picks(103, 90, 0, 1)), tostring(picks(90, 103, 1, 0))))
		KelmGlobal.Exit(0)
	elseif frames > 200 then
		log("bar never loaded\n")
		KelmGlobal.Exit(2)
	end
end)
)LUA")) << folder.Log();
	const std::string log = folder.Log();
	EXPECT_NE(log.find("lying: along z true along x false"), std::string::npos) << log;
	EXPECT_NE(log.find("turned: along z false along x true"), std::string::npos) << log;
}
