// The KelmAsset namespace in the engine program: neutral results on empty,
// dead and wrong-kind handles, model handles, archives and package files.
#include "tests/assets/AssetTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
	using namespace KelmAssetTests;

	// Each test writes a Lua main loop into a throwaway application folder, runs the engine
	// program on it as a child process, and then searches the log text that the script left
	// behind. The script must end the program itself through KelmGlobal.Exit(0), because Run waits
	// for the process to finish before it reads the log. The checks look for substrings, so they
	// prove that a line was written but not the order in which the lines came. SetUp and TearDown
	// give each test its own fresh folder tree.
	class AssetScriptProgram : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id keeps test processes that run at the same time apart. Tests inside
			// one process share this path, so they depend on TearDown having emptied it.
			m_dir = fs::temp_directory_path() / ("kelm_asset_script_" + std::to_string(getpid()));
			m_app = m_dir / "app";
			m_writable = m_dir / "writable";
			fs::create_directories(m_writable);
			// The path named here must stay the same as the one Run writes, or the program would
			// not start the test's script.
			WriteFile(m_app / "config/bootstrapper.xml", "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
		}
		void TearDown() override { fs::remove_all(m_dir); }

		// A bad exit status is recorded with EXPECT, since ASSERT cannot be used in a function
		// that returns a value. The log is still returned, so the caller's failure messages can
		// show it.
		std::string Run(const std::string& script)
		{
			WriteFile(m_app / "script/main_loop.lua", script);
			EXPECT_EQ(0, RunProgram(m_app.string(), {"servermode=true", "writablepath=" + m_writable.string()}));
			// A log that was never written reads as an empty string, which makes the callers'
			// searches for expected lines fail.
			return ReadFile(m_writable / "log.txt");
		}

		// Both other folders lie inside m_dir, so removing m_dir clears everything, including a
		// file that a script writes one level above m_app.
		fs::path m_dir, m_app, m_writable;
	};

	// The script's describe function calls the same getters on every handle and prints them as one
	// line, so one string comparison covers them all. It indexes the result of GetBoundingBox, so
	// that call has to return a table even for an empty handle; box=nil means only that the table
	// has no min_x.
	TEST_F(AssetScriptProgram, HandlesGiveNeutralResultsWhenEmptyDeadOrOfAnotherKind)
	{
		const std::string log = Run(R"LUA(
local function describe(h)
	local box = h:GetBoundingBox({})
	return string.format("valid=%s loaded=%s key=[%s] file=[%s] type=%d w=%d h=%d reload=%s refs=%d slots=%d tex=%s box=%s attr=%s",
		tostring(h:IsValid()), tostring(h:IsLoaded()), h:GetKeyName(), h:GetFileName(), h:GetType(), h:GetWidth(),
		h:GetHeight(), tostring(h:Reload()), h:GetRefCount(), h:GetNumReplaceableTextures(),
		tostring(h:GetDefaultReplaceableTexture(0):IsValid()), tostring(box.min_x), tostring(h:GetAttributeObject():IsValid()))
end
local function activate()
	local empty = KelmAsset.KelmAssetObject()
	log("empty: " .. describe(empty) .. "\n")
	local db = KelmAsset.LoadDatabase("db", "Database/nothing.db")
	log("database: " .. describe(db) .. "\n")
	local dead = KelmAsset.LoadRenderTarget("gone_target", 4, 2)
	log("target: w=" .. dead:GetWidth() .. " h=" .. dead:GetHeight() .. " type=" .. dead:GetType() .. "\n")
	dead:Release()
	log("released: " .. describe(dead) .. "\n")
	local again = KelmAsset.LoadTexture("gone_target", "gone_target", -5)
	log("kept by its manager: " .. tostring(again:IsValid()) .. " refs=" .. again:GetRefCount() .. "\n")
	log("nil key: " .. tostring(KelmAsset.LoadKelmX(nil, "a.x"):IsValid()) .. " nil file: " .. tostring(KelmAsset.LoadTexture("k", nil, 1):IsValid()) .. "\n")
	local a, b = KelmAsset.LoadKelmX("same", "model/same.x"), KelmAsset.LoadKelmX("same", "model/same.x")
	log("equals: " .. tostring(a:equals(b)) .. " " .. tostring(empty:equals(KelmAsset.KelmAssetObject())) .. " " .. tostring(a:equals(empty)) .. "\n")
	log("kelmx type: " .. a:GetType() .. " file=" .. a:GetFileName() .. "\n")
	log("engine: " .. tostring(KelmEngine.SaveKelmXMesh("a.x", a, true)) .. " " .. tostring(KelmEngine.GetRenderTarget():IsValid()) ..
		" " .. tostring(KelmEngine.SetRenderTarget(a)) .. " " .. tostring(KelmEngine.StretchRect(a, empty)) ..
		" " .. tostring(KelmEngine.SetRenderTarget2(0, "")) .. " " .. tostring(KelmEngine.SetRenderTarget2(0, "gone_target")) ..
		" " .. tostring(KelmEngine.SetRenderTarget(0, "no such")) .. "\n")
	local block = KelmAsset.KelmParamBlock()
	block:SetMatrix43("m", "1,0,0,0,1,0,0,0,1,1,2,3")
	block:SetTexture(10, "x.png")
	log("blocks: " .. tostring(block:IsValid()) .. " " .. tostring(empty:GetParamBlock():IsValid()) .. " " .. tostring(a:GetParamBlock():IsValid()) .. "\n")
	log("neutral: " .. tostring(KelmAsset.LoadEffectFile("e", "e.fx"):IsValid()) .. " " .. KelmAsset.GetBoneAnimProviderIDByName("x") ..
		" " .. tostring(KelmAsset.GetBoneAnimProviderFileNameByID(1)) .. " " .. KelmAsset.PrintToFile("x", 0) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		// Some entries stop early on purpose: the database line ends at "loaded=", which leaves
		// the load state open. The engine line lists seven results in call order. The fifth and
		// sixth are true: SetRenderTarget2 accepts an empty name, and also the key of the target
		// whose script handle was released before.
		for (const char* line : {
				 "empty: valid=false loaded=false key=[] file=[] type=-1 w=0 h=0 reload=false refs=0 slots=0 tex=false box=nil attr=false",
				 "database: valid=true loaded=",
				 "target: w=4 h=2 type=1",
				 "released: valid=false loaded=false key=[] file=[] type=-1",
				 "kept by its manager: true",
				 "nil key: false nil file: false",
				 "equals: true true false",
				 "kelmx type: 8 file=model/same.x",
				 "neutral: false -1 nil 0",
				 "blocks: false false false",
				 "engine: false false false false true true false",
			 })
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
	}

	// IsLoaded tells that the load has ended, not that it succeeded; only IsValid shows the
	// failure. The limit of 600 frames makes a load that never ends exit with loaded=false, so the
	// test fails on the "done" line instead of hanging.
	TEST_F(AssetScriptProgram, AMissingModelEndsLoadedButNotValid)
	{
		const std::string log = Run(R"LUA(
local frames, model = 0, nil
-- the main loop runs again every game-loop tick until the load has ended
QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		model = KelmAsset.LoadKelmX("missing", "model/missing.x")
		model:LoadAsset()
		log("asked: loaded=" .. tostring(model:IsLoaded()) .. " valid=" .. tostring(model:IsValid()) .. "\n")
	elseif model:IsLoaded() or frames > 600 then
		log("done: loaded=" .. tostring(model:IsLoaded()) .. " valid=" .. tostring(model:IsValid()) .. " type=" .. model:GetType() .. "\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA");
		// Logged in the same tick as LoadAsset: the request returns before the load ends, and
		// until then the handle of a missing file still counts as valid.
		EXPECT_NE(std::string::npos, log.find("asked: loaded=false valid=true")) << log;
		// The type number outlives the failure: 8 is also what the first test gets for a model
		// that was never asked to load.
		EXPECT_NE(std::string::npos, log.find("done: loaded=true valid=false type=8")) << log;
		EXPECT_NE(std::string::npos, log.find("warning: KelmX model file not found model/missing.x")) << log;
	}

	// The script reads one file name at each stage, and its text function answers "invalid" when
	// the open fails, so the archive is shown to be the only source of the content. The zip is
	// closed before the package is opened, so the last read must come from the package.
	TEST_F(AssetScriptProgram, ArchivesMountAndBecomePackages)
	{
		const std::string zip = (m_app / "pack.zip").string();
		fs::create_directories(m_app);
		// The Python source sits in double quotes for the shell and therefore uses single quotes
		// inside. The zip path travels as an argument, quoted so that spaces in the temporary
		// folder's name do no harm.
		const std::string make = "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
								 "z.writestr('inner/hello.txt','hello from zip'); z.close()\" '" + zip + "'";
		// Without the zip no later check means anything, so the test stops here.
		ASSERT_EQ(0, std::system(make.c_str()));
		const std::string log = Run(R"LUA(
local function text(name)
	local f = KelmIO.open(name, "r")
	if not f:IsValid() then return "invalid" end
	return f:ReadString(f:GetFileSize())
end
local function activate()
	log("before: " .. text("inner/hello.txt") .. "\n")
	log("open: " .. tostring(KelmAsset.OpenArchive("pack.zip")) .. " nil: " .. tostring(KelmAsset.OpenArchive(nil)) .. "\n")
	log("mounted: " .. text("inner/hello.txt") .. "\n")
	KelmAsset.CloseArchive("pack.zip")
	log("closed: " .. text("inner/hello.txt") .. "\n")
	log("pkg: " .. tostring(KelmAsset.GeneratePkgFile("pack.zip", "temp/pack.pkg")) .. "\n")
	-- in sandbox mode (which a script cannot leave) a package lands only in the writable folder
	KelmEngine.GetAttributeObject():SetField("SandboxMode", true)
	log("outside: " .. tostring(KelmAsset.GeneratePkgFile("pack.zip", "../escaped.pkg")) .. "\n")
	log("missing: " .. tostring(KelmAsset.GeneratePkgFile("nothing.zip", "temp/n.pkg")) .. "\n")
	log("version3: " .. tostring(KelmAsset.GeneratePkgFile("pack.zip", "temp/v3.pkg", 3)) .. "\n")
	log("open pkg: " .. tostring(KelmAsset.OpenArchive("temp/pack.pkg")) .. "\n")
	log("from pkg: " .. text("inner/hello.txt") .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		for (const char* line : {"before: invalid", "open: true nil: false", "mounted: hello from zip", "closed: invalid", "pkg: true",
				 "outside: false", "missing: false", "warning: zip file nothing.zip is not found", "version3: false",
				 "warning: failed generating pkg file from pack.zip", "open pkg: true", "from pkg: hello from zip"})
			EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
		// The program runs in m_app, so "../escaped.pkg" would land in m_dir. The false result
		// alone would not prove that nothing was written.
		EXPECT_FALSE(fs::exists(m_dir / "escaped.pkg"));
	}

	// A server has no render device and so no GL context: loading a font whose file
	// exists makes its face and glyph atlas without touching GL, and unloading and
	// loading it again works the same way.
	TEST_F(AssetScriptProgram, AFontLoadsOnAServerWithoutAGLContext)
	{
		// The second font uses the same file under another key and at size 40, so one face is
		// loaded again while a further one is made from the same file.
		const std::string log = Run(R"LUA(
local function activate()
	local font = KelmAsset.LoadFont("face", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14)
	font:LoadAsset()
	log("font loaded: " .. tostring(font:IsValid()) .. "\n")
	font:UnloadAsset()
	font:LoadAsset()
	local big = KelmAsset.LoadFont("big", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 40)
	big:LoadAsset()
	log("fonts loaded again: " .. tostring(font:IsValid()) .. " " .. tostring(big:IsValid()) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
)LUA");
		EXPECT_NE(std::string::npos, log.find("font loaded: true")) << log;
		EXPECT_NE(std::string::npos, log.find("fonts loaded again: true true")) << log;
		// This check would also pass on an empty log; the two before it prove that the script got
		// that far.
		EXPECT_EQ(std::string::npos, log.find("error: font file")) << log;
	}
} // namespace
