// The engine program with a window on SDL's offscreen driver: start-up
// registers the built-in effect texts as files scripts can read, maps the
// built-in technique handles and compiles their effects with the device.
#include "tests/KelmChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
	// Creates the missing parent directories first, since an ofstream opens a file but never makes
	// the path to it. The stream is a temporary that closes at the end of its statement, so the
	// text is complete on disk before the program starts.
	void WriteProgramFile(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << text;
	}

	TEST(EffectProgram, StartUpRegistersTheBuiltinEffectsAndCompilesThem)
	{
		// The process id keeps test processes that run at the same time out of each other's
		// directories. A failed ASSERT returns before remove_all, so the directory then stays on
		// disk with its log.
		const fs::path dir = fs::temp_directory_path() / ("kelm_effect_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		WriteProgramFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		// The script logs while it loads and leaves the exit to activate, which returns code 0.
		// The fourth argument of text:find turns pattern matching off. If the resource can't be
		// read, text is "" and the line becomes "skydome: 0 bytes, day pass false".
		WriteProgramFile(app / "script/main_loop.lua", R"LUA(
local f = KelmIO.open(":IDR_FX_SKYDOME", "r")
local text = f:IsValid() and f:GetText() or ""
log(string.format("skydome: %d bytes, day pass %s\n", #text, tostring(text:find("dayMain", 1, true) ~= nil)))
f:close()
local function activate()
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		// The writablepath argument puts log.txt in a directory apart from the application's own
		// files, and the offscreen driver lets the program open its window without a display.
		const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()},
			{{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		ASSERT_EQ(code, 0);
		std::ifstream in(writable / "log.txt", std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		const std::string log = out.str();
		// This alone only shows that the script ran, because the line is logged for an empty text
		// too. The next check is the one that needs the effect's real contents.
		EXPECT_NE(log.find("skydome: "), std::string::npos) << log;
		EXPECT_NE(log.find("day pass true"), std::string::npos) << log;
		// The closing bracket is part of the searched text because some names begin others:
		// ":IDR_FX_SKY" alone would also be found in the line for ":IDR_FX_SKYDOME".
		for (const char* name : {":IDR_FX_BLOCK", ":IDR_FX_SINGLECOLOR", ":IDR_FX_SIMPLE_MESH_NORMAL", ":IDR_FX_SIMPLE_PARTICLE",
				 ":IDR_FX_GUI", ":IDR_FX_GUI_TEXT", ":IDR_FX_SKY", ":IDR_FX_SKYDOME", ":IDR_FX_TERRAIN_NORMAL", ":IDR_FX_BMAXMODEL"})
			EXPECT_NE(log.find(std::string("[") + name + "] Generate passes succeeded.\n"), std::string::npos) << name;
		fs::remove_all(dir);
	}

	// An effect file whose HLSL calls mul with one-component vectors and keeps
	// the engine-supplied transform in a constant buffer replaces the GUI effect
	// (the configuration script redirects its file before the device compiles
	// it): it compiles and draws, its pixel shader swapping red and green.
	TEST(EffectProgram, AnEffectWithOneComponentVectorsAndAConstantBufferDraws)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_effect_hlsl_program_" + std::to_string(getpid()));
		const fs::path app = dir / "app";
		const fs::path writable = dir / "writable";
		fs::create_directories(writable);
		fs::create_directories(app / "Texture");
		const std::string texture = (app / "Texture/red.png").string();
		// Makes the input image with ImageMagick, 8 by 8 pixels of pure red. A result other than 0
		// means that the tool didn't run or failed, and without the texture the pixel check below
		// would mean nothing.
		ASSERT_EQ(0, std::system(("/usr/bin/convert -size 8x8 xc:'rgb(255,0,0)' " + texture).c_str()));
		WriteProgramFile(app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		WriteProgramFile(app / "script/config.lua", "KelmIO.LoadReplaceFile(\":IDR_FX_GUI,shaders/gui_swap.fx\", false)\n");
		// The one-component vectors are unit, spelled as a template, and one, spelled float1; both
		// are 1 and change no value. With a row vector on the left, swapRedGreen exchanges the
		// first two channels: (1, 0, 0, 1) becomes (0, 1, 0, 1).
		WriteProgramFile(app / "shaders/gui_swap.fx", R"FX(
cbuffer GuiTransforms
{
	float4x4 mWorldViewProj : worldviewprojection;
};
bool k_bBoolean0 : boolean0 = true;
texture tex0 : TEXTURE;
sampler tex0Sampler : register(s0) = sampler_state
{
	Texture = <tex0>;
};
static const float4x4 swapRedGreen = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
struct GuiVertexIn { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 color : COLOR0; };
struct GuiVertexOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 color : COLOR0; };
GuiVertexOut vertexMain(GuiVertexIn input)
{
	GuiVertexOut output;
	vector<float, 1> unit = 1;
	output.pos = mul(input.pos, mWorldViewProj * unit);
	output.uv = input.uv;
	output.color = input.color;
	return output;
}
float4 pixelMain(GuiVertexOut input) : COLOR
{
	float1 one = 1;
	float4 tex = tex2D(tex0Sampler, input.uv);
	float4 c = k_bBoolean0 ? input.color * tex : float4(input.color.rgb, input.color.a * tex.a);
	return mul(c, mul(one, swapRedGreen));
}
technique SimpleMesh_vs20_ps20
{
	pass P0
	{
		FogEnable = false;
		VertexShader = compile vs_2_0 vertexMain();
		PixelShader = compile ps_2_0 pixelMain();
	}
}
)FX");
		// The first activation paints the scene blue and attaches a red container over the top
		// left 640 by 360 pixels. The shot is taken on the sixth, after the container has been
		// attached for several activations, and the program then ends itself.
		WriteProgramFile(app / "script/main_loop.lua", R"LUA(
local frames = 0
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		KelmEngine.GetAttributeObject():GetChild("Scene"):SetField("BackgroundColor", {0, 0, 1})
		local c = KelmUI.CreateUIObject("container", "quarter", "_lt", 0, 0, 640, 360)
		c.background = "Texture/red.png"
		c:AttachToRoot()
	elseif frames == 6 then
		log("shot " .. tostring(KelmMovie.TakeScreenShot("shots/a.png")) .. "\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		const int code = KelmTest::RunToExit(KELM_PROGRAM, app.string(), {"writablepath=" + writable.string()},
			{{"SDL_VIDEODRIVER", "offscreen"}}, 120.0);
		// The log is read before the exit code is asserted, so that a failed run prints what the
		// program wrote.
		std::ifstream in(writable / "log.txt", std::ios::binary);
		std::ostringstream out;
		out << in.rdbuf();
		const std::string log = out.str();
		ASSERT_EQ(code, 0) << log;
		// The line names the built-in resource although the text came from shaders/gui_swap.fx, so
		// it shows success but not which text was compiled. The pixels below tell the two apart.
		EXPECT_NE(log.find("[:IDR_FX_GUI] Generate passes succeeded.\n"), std::string::npos) << log;
		EXPECT_NE(log.find("shot true"), std::string::npos) << log;
		// the red texture shows green inside the quarter; the scene's blue background is not the GUI's
		const std::string pixels = KelmTest::CommandOutput("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
			"print(im.getpixel((320, 180)), im.getpixel((960, 540)))\" '" + (writable / "shots/a.png").string() + "'");
		// (320, 180) is the middle of the container and (960, 540) lies outside it. An effect
		// without the swap would give (255, 0, 0) at the first point. The line break at the end
		// comes from Python's print.
		EXPECT_EQ(pixels, "(0, 255, 0) (0, 0, 255)\n") << log;
		fs::remove_all(dir);
	}
}
