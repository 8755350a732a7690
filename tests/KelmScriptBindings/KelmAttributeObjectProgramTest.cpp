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

// Writes a small project whose main loop script asks several kinds of handle for a GUI object,
// logs the IsValid answers and exits; the test then searches the program's log for them. The
// answers cross the process boundary as text, so the strings expected below must match the
// script's formatting exactly.
TEST(KelmAttributeObjectProgram, QueryUIObjectHandsOutControlsOnly)
{
	// The process id in the name keeps test processes that run at the same time out of each
	// other's project files and log.
	const fs::path dir = fs::temp_directory_path() / ("kelm_attr_query_" + std::to_string(::getpid()));
	fs::create_directories(dir / "config");
	fs::create_directories(dir / "script");
	fs::create_directories(dir / "writable");
	// An ofstream does not create directories, so they are made first. Each temporary stream
	// closes at the end of its statement, which writes the file out before the program starts.
	std::ofstream(dir / "config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	// The button's handle must give a control but no scene object. The GUI root counts as a
	// control, while the scene, the engine settings and a default-constructed handle do not. The
	// fields handle is taken before DestroyUIObject and queried again after it, so the last answer
	// shows that a handle outliving its control yields an invalid object. Exit(0) stands last, so
	// a script error earlier in the function keeps that activation from reaching it.
	std::ofstream(dir / "script/main_loop.lua") << R"LUA(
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
)LUA";
	// A failed ASSERT returns from the test, so the log is examined only after the program has
	// ended with the script's own exit code 0.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, dir.string(), {"servermode=true", "writablepath=" + (dir / "writable").string()}));
	std::ifstream in(dir / "writable/log.txt");
	std::ostringstream text;
	text << in.rdbuf();
	const std::string log = text.str();
	// The newline belongs to each expected text, so a value must end its line to match. EXPECT
	// lets the loop go on after a miss, and the failure message shows the wanted line followed by
	// the whole log.
	for (const char* line : {"control: true query_me scene=false\n", "root: true\n", "scene: false settings=false\n", "empty: false\n",
							 "destroyed: false\n"})
		EXPECT_NE(std::string::npos, log.find(line)) << line << log;
	// With an error_code, remove_all reports trouble there instead of throwing, so a failed
	// cleanup does not fail the test.
	std::error_code ec;
	fs::remove_all(dir, ec);
}

// Attribute classes are found by id: a class that answered another class's id
// would read and write its objects through that class's field table, and be
// created by name through that class's factory. A script makes one object of
// every class kelm creates by name and reaches the others through the script
// API and the engine's attribute tree; each must answer an id of its own (the
// fixed table's for the classes named there, one from the run-time range
// otherwise), and the class its handle carries must be its own.
TEST(KelmAttributeObjectProgram, EveryClassTheEngineMakesHasAnIdAndAFieldTableOfItsOwn)
{
	// The script gathers objects from the factories by name, from script calls that create or
	// return one, and from a walk of the attribute tree. The walk goes four levels below the
	// engine object and three below the scene, taking at most rows 0 to 15 of a column, so it ends
	// even if a child leads back to an ancestor.
	const fs::path dir = fs::temp_directory_path() / ("kelm_attr_class_ids_" + std::to_string(::getpid()));
	fs::create_directories(dir / "config");
	fs::create_directories(dir / "script");
	fs::create_directories(dir / "model");
	fs::create_directories(dir / "writable");
	// The script counts its activations. The first enables the scene, starts both model loads and
	// returns; later ones return until both models report loaded, and the checks then run in a
	// single activation. If the count passes 300 while a model is still missing, the script logs
	// that and exits with 4.
	std::ofstream(dir / "config/bootstrapper.xml") << "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n";
	std::ofstream(dir / "model/slab.bmax") << "<ke:blocktemplate><ke:blocks>{{0,0,0,10,0},{1,0,0,10,0}}</ke:blocks></ke:blocktemplate>";
	// This overload throws when the source is missing or the target already exists, which ends the
	// test before the program is started.
	fs::copy_file(std::string(KELM_SOURCE_DIR) + "/tests/blockworld/blocks/meshes/unitbox.x", dir / "model/unitbox.x");
	// The check function compares the ClassName and ClassID fields with GetClassName and
	// GetClassID, which exposes a handle carrying another class's field table. It records names
	// and ids in both directions: if CSkyMesh answered 9, that would be a fault because its fixed
	// id is 8, and a second name answering a recorded id is a fault too. Classes outside the fixed
	// table must answer 1044 or more. The closing loops report expected classes that were not
	// checked, so a new entry in the fixed table needs an object in the script or a place in
	// unreached.
	std::ofstream(dir / "script/main_loop.lua") << R"LUA(
local fixed = {CBaseObject = 1, CSphereObject = 2, CBipedObject = 3, IGameObject = 4, ["Attributes Manager"] = 7,
    CSkyMesh = 8, CSceneObject = 9, CGlobalTerrain = 10, CTerrain = 11, KelmEngineSettings = 12,
    CMeshPhysicsObject = 13, CMeshObject = 14, COceanManager = 15, CBaseCamera = 16, CAutoCamera = 17,
    CSunLight = 18, CMiniSceneGraph = 20, CPortalNode = 22, CZoneNode = 23, CGUIBase = 24, CGUIRoot = 25,
    CGUIButton = 27, CGUIEditBox = 30, CGUIIMEEditBox = 31, CKelmXModel = 33, CQELRuntime = 34,
    BlockWorldClient = 35, BlockWorld = 36, BlockMaterial = 37, MoviePlatform = 38, CViewport = 39,
    CKelmXStaticModel = 40, CTerrainTileRoot = 42, CAudioEngine2 = 43}
-- the fixed-id classes that no script reaches: the plain sphere and game objects,
-- the attributes manager itself and the tiles of a terrain that this run never loads
local unreached = {CBaseObject = true, CSphereObject = true, IGameObject = true, ["Attributes Manager"] = true, CTerrain = true}
local factories = {"CWeatherEffect", "CMeshPhysicsObject", "CMeshObject", "BlockPieceParticle", "CContainerObject",
    "CRenderTarget", "CMissileObject", "BMaxObject", "CSkyMesh", "COverlayObject", "CLightObject", "CAutoRigger", "CScriptParticle"}
local idOf, nameOf, faults = {}, {}, {}
local function fault(text) faults[#faults + 1] = text end
local function check(att, via)
    if not att:IsValid() then return fault(via .. ": no object") end
    local name, id = att:GetField("ClassName", ""), att:GetField("ClassID", -1)
    if att:GetClassName() ~= name or att:GetClassID() ~= id then
        fault(string.format("%s: a %s (id %d) has the fields of %s (id %d)", via, name, id, att:GetClassName(), att:GetClassID()))
    end
    if idOf[name] == nil then
        if fixed[name] and fixed[name] ~= id then fault(string.format("%s answers %d, not its fixed id %d", name, id, fixed[name])) end
        if not fixed[name] and id < 1044 then fault(string.format("%s answers the fixed id %d", name, id)) end
    elseif idOf[name] ~= id then
        fault(string.format("%s answers %d and %d", name, idOf[name], id))
    end
    if nameOf[id] ~= nil and nameOf[id] ~= name then fault(string.format("%d is answered by %s and by %s", id, nameOf[id], name)) end
    idOf[name], nameOf[id] = id, name
end
-- the attribute tree, a few rows of each column deep
local function walk(att, via, depth)
    if not att:IsValid() then return end
    check(att, via)
    if depth == 0 then return end
    for column = 0, att:GetColumnCount() - 1 do
        for row = 0, math.min(att:GetChildCount(column), 16) - 1 do
            walk(att:GetChildAt(row, column), via .. "/" .. row .. ":" .. column, depth - 1)
        end
    end
end
local frames, mesh, slab = 0, nil, nil
QEL.this(function()
    frames = frames + 1
    if frames == 1 then
        KelmScene.EnableScene(true)
        mesh = KelmAsset.LoadStaticMesh("", "model/unitbox.x")
        mesh:LoadAsset()
        slab = KelmAsset.LoadKelmX("", "model/slab.bmax")
        slab:LoadAsset()
        return
    end
    if not (mesh:IsLoaded() and slab:IsLoaded()) then
        if frames > 300 then log("class check: the models never loaded\n"); KelmGlobal.Exit(4) end
        return
    end
    -- a container made before the loader, as the scene does for its first object
    for _, class in ipairs(factories) do
        local obj = KelmScene.CreateObject(class, "probe_" .. class, 0, 0, 0)
        if obj:IsValid() then check(obj:GetAttributeObject(), class) else fault("no factory makes " .. class) end
    end
    check(KelmScene.CreateManagedLoader("probe_loader"):GetAttributeObject(), "loader")
    local hero = KelmScene.CreateCharacter("probe_hero", "", "", true, 0.35, 0, 1)
    KelmScene.Attach(hero)
    check(hero:GetAttributeObject(), "character")
    for _, kind in ipairs({"button", "editbox", "imeeditbox", "scrollbar", "container", "text", "listbox", "slider"}) do
        local control = KelmUI.CreateUIObject(kind, "probe_" .. kind, "_lt", 0, 0, 20, 20)
        control:AttachToRoot()
        check(control:GetAttributeObject(), kind)
    end
    check(mesh:GetAttributeObject(), "static mesh")
    check(slab:GetAttributeObject(), "block-max model")
    check(KelmAsset.CreateBlockMaterial():GetAttributeObject(), "block material")
    check(KelmBlockWorld.GetBlockAttributeObject(KelmBlockWorld.GetWorld(nil)), "client block world")
    check(KelmBlockWorld.GetBlockAttributeObject(KelmBlockWorld.GetWorld("probe_world")), "managed block world")
    check(KelmScene.GetAttributeObjectOcean(), "ocean")
    check(KelmScene.CreateZone("probe_zone", "", 4, 4, 4, 0):GetAttributeObject(), "zone")
    check(KelmScene.CreatePortal("probe_portal", "probe_zone", "", "", 1, 1, 1, 0):GetAttributeObject(), "portal")
    local graph = KelmScene.GetMiniSceneGraph("probe_graph")
    check(graph:GetAttributeObject(), "mini scene graph")
    check(graph:GetAttributeObjectCamera(), "mini scene graph camera")
    check(KelmCamera.GetAttributeObject(), "camera")
    check(KelmTerrain.GetAttributeObject(), "terrain")
    check(KelmMovie.GetAttributeObject(), "movie")
    walk(KelmEngine.GetAttributeObject(), "engine", 4)
    walk(KelmScene.GetAttributeObject(), "scene", 3)
    for _, class in ipairs(factories) do
        local name = class == "BlockPieceParticle" and "CBlockPieceParticle" or class
        if idOf[name] == nil then fault("no " .. name .. " was checked") end
    end
    for name in pairs(fixed) do
        if not unreached[name] and idOf[name] == nil then fault("no " .. name .. " was checked") end
    end
    if idOf.CManagedLoader == nil then fault("no CManagedLoader was checked") end
    for _, text in ipairs(faults) do log("class fault: " .. text .. "\n") end
    log("class check done\n")
    KelmGlobal.Exit(0)
end)
)LUA";
	// Unlike the test above, this run does not pass servermode. SDL's offscreen driver and OpenAL
	// Soft's null output let it work without a display or sound device. The script's exit code 4
	// for models that did not load fails here, before the log is searched.
	ASSERT_EQ(0, KelmTest::RunToExit(KELM_PROGRAM, dir.string(), {"writablepath=" + (dir / "writable").string()},
		{{"SDL_VIDEODRIVER", "offscreen"}, {"ALSOFT_DRIVERS", "null"}}, 120.0));
	std::ifstream in(dir / "writable/log.txt");
	std::ostringstream text;
	text << in.rdbuf();
	const std::string log = text.str();
	// The script writes this line after its list of faults. Without it, a log free of faults could
	// simply come from a script that stopped halfway.
	EXPECT_NE(std::string::npos, log.find("class check done")) << log;
	// Faults are collected and logged together, so one failure message lists each mismatch found
	// in the run and not just the first.
	EXPECT_EQ(std::string::npos, log.find("class fault")) << log;
	std::error_code ec;
	fs::remove_all(dir, ec);
}
