// kelm itself, on SDL's offscreen driver: a script gives a character a replaceable texture
// and a numbered skin, which its drawn pixels show, and a character saved as script text
// comes back with its skin in a new run. Pillow writes the textures and reads the pictures.
#include "tests/assets/AssetTestHelpers.h"
#include "tests/support/KelmXBoardModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmAssetTests;

	struct Rgb
	{
		int r = -1, g = -1, b = -1;
	};

	/** An application whose board model is textured with model/red.png as replaceable
	* texture 2, beside a green texture and the board's skin 2 (model/red2.png, yellow). */
	class CharacterTextureProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = fs::temp_directory_path() / ("kelm_char_texture_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			fs::create_directories(m_app / "model");
			ASSERT_TRUE(KelmTest::WriteBoardModel((m_app / "model/board.x").string(), "model/red.png", 2));
			for (const auto& [file, colour] : {std::pair{"red.png", "(255, 0, 0)"}, {"green.png", "(0, 255, 0)"}, {"red2.png", "(255, 255, 0)"}})
				KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; Image.new('RGB', (4, 4), " + std::string(colour) +
										").save(sys.argv[1])\" '" + (m_app / "model" / file).string() + "'");
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		/** Runs the script with the board's view and its helpers, in a window on the offscreen driver. */
		int Run(const std::string& loop)
		{
			WriteFile(m_app / "script/main_loop.lua", kView + loop);
			return KelmTest::RunToExit(KELM_PROGRAM, m_app.string(), {"writablepath=" + m_writable.string()}, {{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		}
		std::string Log() const { return ReadFile(m_writable / "log.txt"); }

		/** The centre pixel of a picture the view saved. */
		Rgb Centre(const std::string& picture) const
		{
			const std::string out = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
															"print(*im.getpixel((32, 32)))\" '" + (m_writable / picture).string() + "'");
			Rgb c;
			std::sscanf(out.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
			return c;
		}

		/** A 64 x 64 view on a blue ground looking down at the origin, drawn every frame; Show
		* puts a character in it, Save saves the view's picture. */
		static constexpr const char* kView = R"LUA(
frames = frames or 0
local graph
function View()
    if graph then return graph end
    graph = KelmScene.GetMiniSceneGraph("view")
    local fields = graph:GetAttributeObject()
    fields:SetField("RenderTargetSize", {64, 64})
    fields:SetField("BackgroundColor", {0, 0, 1})
    graph:CameraSetLookAtPos(0, 0, 0)
    graph:CameraSetEyePosByAngle(0, 0.8, 10)
    graph:EnableCamera(true)
    return graph
end
function Show(obj) obj:SetPosition(0, 0, 0) View():AddChild(obj) end
function Save(file) View():GetAttributeObject():SetField("SaveToFile", file) end
function Board() local a = KelmAsset.LoadKelmX("board", "model/board.x") a:LoadAsset() return a end
)LUA";

		fs::path m_dir, m_app, m_writable;
	};

	TEST_F(CharacterTextureProgram, AReplaceableTextureChangesTheCharactersPixels)
	{
		ASSERT_EQ(0, Run(R"LUA(
local board, asset, red, green, shown, greenShown
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        asset = Board()
        board = KelmScene.CreateCharacter("board", asset, "", false, 1, 0, 1)
        Show(board)
        red = KelmAsset.LoadTexture("", "model/red.png", 1)
        red:LoadAsset()
    end
    View():Draw(0.03)
    -- the pictures are saved a few frames after what they show has loaded, however long
    -- the background loads take
    if not shown then
        if (asset:IsLoaded() and red:IsLoaded()) or frames > 200 then shown = frames end
    elseif frames == shown + 3 then
        Save("before.png")
        green = KelmAsset.LoadTexture("", "model/green.png", 1)
        green:LoadAsset()
        local plain = KelmScene.CreateCharacter("plain", nil, "", false, 1, 0, 1)
        KelmScene.Attach(plain)
        log(string.format("set 2 %s, set 5 %s, plain %s\n", tostring(board:SetReplaceableTexture(2, green)),
            tostring(board:SetReplaceableTexture(5, green)), tostring(plain:SetReplaceableTexture(2, green))))
        log("got 2 " .. board:GetReplaceableTexture(2):GetFileName() .. "\n")
    elseif green and not greenShown then
        if green:IsLoaded() or frames > 400 then greenShown = frames end
    elseif greenShown and frames == greenShown + 3 then
        Save("after.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA")) << Log();
		// the model takes id 2 only; a character without a model takes nothing
		EXPECT_NE(std::string::npos, Log().find("set 2 true, set 5 false, plain false\n")) << Log();
		EXPECT_NE(std::string::npos, Log().find("got 2 model/green.png\n")) << Log();
		const Rgb before = Centre("before.png"), after = Centre("after.png");
		EXPECT_GT(before.r, 100);
		EXPECT_LT(before.g, 30);
		EXPECT_LT(after.r, 30);
		EXPECT_GT(after.g, 100);
		EXPECT_LT(after.b, 30);
	}

	// Textures set before the character's model has loaded are kept: they read back at once,
	// and once the model has loaded, before the character is ever drawn, the one for an id the
	// model uses reads back from its slot while one for an id it does not use is dropped with a
	// warning; drawn, the character shows the kept texture.
	TEST_F(CharacterTextureProgram, TexturesSetBeforeTheModelLoadsAreKeptUntilItHas)
	{
		ASSERT_EQ(0, Run(R"LUA(
local board, asset, green, loadedAt
local function Name(t) return t:IsValid() and t:GetFileName() or "none" end
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        green = KelmAsset.LoadTexture("", "model/green.png", 1)
        green:LoadAsset()
        asset = KelmAsset.LoadKelmX("board", "model/board.x")
        board = KelmScene.CreateCharacter("board", asset, "", false, 1, 0, 1)
        -- held by the view from the start (a character nobody holds is freed with its frame),
        -- hidden until its model has loaded
        board:SetPosition(0, 0, 0)
        board:SetVisible(false)
        View():AddChild(board)
        log(string.format("before: loaded %s, set 2 %s, set 5 %s, got 2 %s, got 5 %s\n", tostring(asset:IsLoaded()),
            tostring(board:SetReplaceableTexture(2, green)), tostring(board:SetReplaceableTexture(5, green)),
            Name(board:GetReplaceableTexture(2)), Name(board:GetReplaceableTexture(5))))
        asset:LoadAsset()
        return
    end
    View():Draw(0.03)
    if not loadedAt then
        if (asset:IsLoaded() and green:IsLoaded()) or frames > 200 then
            loadedAt = frames
            log(string.format("loaded, not drawn: got 2 %s, got 5 %s\n", Name(board:GetReplaceableTexture(2)), Name(board:GetReplaceableTexture(5))))
            board:SetVisible(true)
        end
    elseif frames == loadedAt + 3 then
        Save("kept.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA")) << Log();
		EXPECT_NE(std::string::npos, Log().find("before: loaded false, set 2 true, set 5 true, got 2 model/green.png, got 5 model/green.png\n")) << Log();
		EXPECT_NE(std::string::npos, Log().find("loaded, not drawn: got 2 model/green.png, got 5 none\n")) << Log();
		EXPECT_NE(std::string::npos, Log().find("warning: replaceable texture 5, set before model/board.x had loaded, is not one the model uses; it is dropped\n")) << Log();
		const Rgb kept = Centre("kept.png");
		EXPECT_LT(kept.r, 30);
		EXPECT_GT(kept.g, 100);
		EXPECT_LT(kept.b, 30);
	}

	TEST_F(CharacterTextureProgram, ACharacterSavedAsScriptKeepsItsSkinInANewRun)
	{
		ASSERT_EQ(0, Run(R"LUA(
local board, asset
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        asset = Board()
        -- global, so that the new run finds it by name
        board = KelmScene.CreateCharacter("board", asset, "", true, 1, 0, 1)
        KelmScene.Attach(board)
    elseif asset:IsLoaded() or frames > 600 then
        board:ToCharacter():SetSkin(2)
        local file = KelmIO.open("saved_board.lua", "w")
        file:WriteString(board:ToString())
        file:close()
        KelmGlobal.Exit(0)
    end
end)
)LUA")) << Log();
		const std::string saved = ReadFile(m_writable / "saved_board.lua");
		EXPECT_NE(std::string::npos, saved.find("playerChar:SetSkin(2);\n")) << saved;

		// a new run: the saved text makes the character before its model has loaded
		ASSERT_EQ(0, Run(R"LUA(
local board, skin, shown
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        local file = KelmIO.open(KelmIO.GetWritablePath() .. "saved_board.lua", "r")
        assert(loadstring(file:GetText()))()
        file:close()
        board = KelmScene.GetObject("board")
        KelmScene.Detach(board)
        Show(board)
        skin = KelmAsset.LoadTexture("", "model/red2.png", 1)
        skin:LoadAsset()
    end
    View():Draw(0.03)
    if not shown then
        if (KelmAsset.LoadKelmX("board", "model/board.x"):IsLoaded() and skin:IsLoaded()) or frames > 200 then shown = frames end
    elseif frames == shown + 3 then
        local texture = board:GetReplaceableTexture(2)
        log("skin " .. board:ToCharacter():GetSkin() .. " texture " .. (texture:IsValid() and texture:GetFileName() or "none") .. "\n")
        Save("reloaded.png")
        KelmGlobal.Exit(0)
    end
end)
)LUA")) << Log();
		EXPECT_NE(std::string::npos, Log().find("skin 2 texture model/red2.png\n")) << Log();
		const Rgb c = Centre("reloaded.png");
		EXPECT_GT(c.r, 100);
		EXPECT_GT(c.g, 100);
		EXPECT_LT(c.b, 30);
	}
}
