// kelm itself: a script makes a customisable character from a KelmX model under
// race/gender folders known to the character database, and changes its body,
// equipment and cartoon face through its character handle.
#include "tests/assets/AssetTestHelpers.h"
#include "tests/character/KelmXModelTestUtil.h"

#include "model/xfile/XFileCharModelExporter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;
	using namespace KelmEngine;

	/** An application folder with the character database, a customisable model (an orc
	* male, race 3) and a plain one written by the KelmX exporter, and the main loop script. */
	struct LooksApp
	{
		fs::path dir, app, writable;

		explicit LooksApp(const std::string& script)
		{
			dir = fs::temp_directory_path() / ("kelm_looks_" + std::to_string(getpid()));
			app = dir / "app";
			writable = dir / "writable";
			fs::create_directories(writable);
			fs::create_directories(app / "Database");
			EXPECT_EQ(0, std::system(("sqlite3 '" + (app / "Database/characters.db").string() + "' < '" + KELM_CHARACTERS_SQL + "'").c_str()));
			for (const char* file : {"character/v3/Orc/Male/OrcMale.x", "character/v3/Creature/Plain/Plain.x"})
			{
				fs::create_directories((app / file).parent_path());
				std::unique_ptr<CKelmXModel> model = MakeTwoBoneModel();
				EXPECT_TRUE(model->Validate(file));
				EXPECT_TRUE(XFileCharModelExporter::Export((app / file).string(), model.get())) << file;
			}
			WriteFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
			WriteFile(app / "script/main_loop.lua", script);
		}
		~LooksApp() { fs::remove_all(dir); }
		std::string Log() const { return ReadFile(writable / "log.txt"); }
	};

	TEST(CharacterLooksProgram, AScriptDressesACustomisableCharacter)
	{
		LooksApp looks(R"LUA(
local made, frames = nil, 0
local function show(name, ch)
	log(name .. ": custom " .. tostring(ch:IsCustomModel()) .. " gender " .. ch:GetGender() .. " race " .. ch:GetRaceID() ..
		" slot " .. ch:GetCharacterSlotItemID(15) .. " eye " .. ch:GetCartoonFaceComponent(2, 0) ..
		" scale " .. string.format("%.4f", ch:GetCartoonFaceComponent(2, 2)) .. " mask " .. ch:GetSkinColorMask() ..
		" hair " .. ch:GetBodyParams(3) .. "\n")
end
local function activate()
	frames = frames + 1
	if made == nil then
		made = {}
		for i, file in ipairs({"character/v3/Orc/Male/OrcMale.x", "character/v3/Creature/Plain/Plain.x"}) do
			local obj = KelmScene.CreateCharacter("looks" .. i, KelmAsset.LoadKelmX(file, file), "", true, 0.35, 0, 1)
			KelmScene.Attach(obj)
			made[i] = obj
		end
		return
	end
	local hero = made[1]:ToCharacter()
	if not hero:IsCustomModel() and frames < 300 then
		return
	end
	for i, obj in ipairs(made) do
		local ch = obj:ToCharacter()
		ch:SetBodyParams(-1, -1, -1, 1, -1)
		ch:SetCharacterSlot(15, 13)
		ch:SetCartoonFaceComponent(2, 0, 1)
		ch:SetCartoonFaceComponent(2, 2, 0.5)
		ch:SetSkinColorMask("804020")
		show(i == 1 and "hero" or "plain", ch)
	end
	-- saved as script, a customisable character names its skin colour as its stored model
	made[1]:ToCharacter():SetBodyParams(2, -1, -1, -1, -1)
	log("saved hero " .. tostring(made[1]:ToString():find("playerChar:LoadStoredModel(2);", 1, true) ~= nil) ..
		" plain " .. tostring(made[2]:ToString():find("playerChar:SetSkin(0);", 1, true) ~= nil) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		ASSERT_EQ(0, RunProgram(looks.app.string(), {"servermode=true", "writablepath=" + looks.writable.string()}));
		const std::string log = looks.Log();
		EXPECT_NE(std::string::npos, log.find("hero: custom true gender 0 race 3 slot 13 eye 1 scale 0.4961 mask 804020 hair 1\n")) << log;
		// a plain model stores slots, body parameters and face parts too, but the database gives it no race or gender
		EXPECT_NE(std::string::npos, log.find("saved hero true plain true\n")) << log;
		EXPECT_NE(std::string::npos, log.find("plain: custom false gender 1 race 1 slot 13 eye 1 scale 0.4961 mask 804020 hair 1\n")) << log;
	}
}
