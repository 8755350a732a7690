#pragma once
// A throw-away application folder for the engine program: "app" with its bootstrapper
// naming script/main_loop.lua and a "model" folder, and "writable" as its writable folder;
// removed with the object.
#include "tests/assets/AssetTestHelpers.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace KelmTest
{
	struct ScriptAppFolder
	{
		explicit ScriptAppFolder(const std::string& tag)
			: dir(std::filesystem::temp_directory_path() / ("kelm_" + tag + "_" + std::to_string(getpid()))), app(dir / "app"), writable(dir / "writable")
		{
			std::filesystem::create_directories(writable);
			std::filesystem::create_directories(app / "model");
			KelmAssetTests::WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		~ScriptAppFolder() { std::filesystem::remove_all(dir); }
		ScriptAppFolder(const ScriptAppFolder&) = delete;
		ScriptAppFolder& operator=(const ScriptAppFolder&) = delete;

		/** Copies Blender fixtures (tests/model/fbx/blender/) into app/model. */
		void CopyBlenderFixtures(std::initializer_list<const char*> names) const
		{
			for (const char* name : names)
				std::filesystem::copy_file(BlenderFixture(name), app / "model" / name);
		}
		static std::string BlenderFixture(const std::string& name) { return std::string(KELM_SOURCE_DIR) + "/tests/model/fbx/blender/" + name; }
		void WriteMainLoop(const std::string& lua) const { KelmAssetTests::WriteFile(app / "script/main_loop.lua", lua); }
		std::string Log() const { return KelmAssetTests::ReadFile(writable / "log.txt"); }

		const std::filesystem::path dir, app, writable;
	};
}
