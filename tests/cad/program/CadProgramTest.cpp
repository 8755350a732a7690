// The CAD module through the engine program: a script loads QelOce, builds a
// part from booleans in a coloured node and writes it as BRep text; the test
// reads it back with the kernel, checks it, and round-trips it through STEP.
// It also puts the part in a scene and writes it as glTF, STL, JSON and
// KelmX, each read back by an outside reader, and asks for a STEP file, which
// is not written. The same run tries the unsafe uses that must end in a
// script error or nil.
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include "tests/KelmChildProcess.h"
#include "tests/LeakCheckerPause.h"

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

// The parent folders are made first because ofstream does not create them. Binary mode keeps the
// line ends as given.
void writeProgramFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as failed
// searches in the caller rather than as an exception.
std::string readProgramFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Runs kelm in the folder and waits (bounded) for it; its exit status.
int runKelm(const std::string& folder, const std::vector<std::string>& args)
{
    return KelmTest::RunToExit(KELM_PROGRAM, folder, args, {}, 60.0);
}

double solidVolume(const TopoDS_Shape& shape)
{
    // VolumeProperties assumes a density of 1, so the mass it reports is the volume.
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

/// The first line of a child command's output that begins with the prefix.
std::string commandLine(const std::string& command, const std::string& prefix)
{
    // popen goes through the shell and captures standard output alone; callers that also need the
    // messages of a tool add 2>&1 to the command.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return "";
    std::string output;
    char chunk[4096];
    size_t n;
    // Everything is read before the pipe is closed, so the child cannot be cut off while it
    // writes. Its exit status is not used: a command that failed shows up as a missing line.
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    ::pclose(pipe);
    // The last line may lack a line end; find then gives npos, the rest of the output is taken as
    // the line, and the loop ends after it.
    for (size_t at = 0; at < output.size();)
    {
        const size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Leading blanks are skipped for the comparison and left out of the result, so the
        // returned text begins with the prefix. A blank line gives npos and is passed over.
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0)
            return line.substr(start);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return "";
}

/// The glTF loads in tinygltf without an error or a warning and passes the
/// validator; admesh reads both STL files with the glTF mesh's triangle count;
/// python3 parses the JSON and walks the KelmX stream.
void checkWrittenScene(const std::string& app, const std::string& gltf)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    // A failing ASSERT returns from this helper alone; the calling test goes on with its own
    // checks.
    ASSERT_TRUE(loader.LoadASCIIFromFile(&model, &error, &warning, gltf)) << error;
    EXPECT_EQ(error + warning, "");
    ASSERT_EQ(model.meshes.size(), 1u);
    // Three indices make one triangle. This count is the reference for both STL files below.
    const size_t triangles = model.accessors[model.meshes[0].primitives[0].indices].count / 3;
    // A plain box needs 12 triangles, so the drilled part with its raised block must have more.
    EXPECT_GT(triangles, 12u);
    const std::string source = KELM_SOURCE_DIR;
    // Nine characters hold the prefix, one digit and the blank after it, so a count such as 10
    // cannot pass as 0. If the validator does not run, commandLine gives an empty string, which
    // fails the comparison as well.
    EXPECT_EQ(commandLine("node '" + source + "/tests/support/validate_gltf.js' '" + source +
                              "/tests/node_modules' '" + gltf + "' 2>&1",
                          "errors=")
                  .substr(0, 9),
              "errors=0 ");
    for (const char* stl : {"part.stl", "part_binary.stl"})
    {
        const std::string facets = commandLine("admesh '" + app + stl + "' 2>&1", "Number of facets");
        ASSERT_FALSE(facets.empty()) << stl;
        // The number follows the colon; strtoul skips the blanks before it and stops at the next
        // character that is not a digit.
        EXPECT_EQ(std::strtoul(facets.c_str() + facets.find(':') + 1, nullptr, 10), triangles) << stl;
    }
    // The script hangs a single child under its top node, and the first entry of nodes must list
    // one child.
    EXPECT_EQ(commandLine("/usr/bin/python3 -c 'import json,sys; print(\"nodes\", len(json.load(open(sys.argv[1]))"
                          "[\"nodes\"][0][\"children\"]))' '" + app + "part.json'",
                          "nodes"),
              "nodes 1");
    // cut keeps ten characters, exactly the length of the expected text, so the check covers the
    // first key that the reader prints and not the content of the stream.
    EXPECT_EQ(commandLine("/usr/bin/python3 '" + source + "/tests/cad/exchange/read_kelmx.py' '" + app +
                              "part.kelmx' | cut -c1-10",
                          "{"),
              "{\"header\":");
}

// The hole is cut from the block before the raised block is joined on, so the raised block stays
// whole; joined first, it would be drilled too. The script destroys the intermediate shapes
// itself, but not part, which the shape model owns from then on. The rows run under pcall, so one
// failure does not stop the next, and line ends in a message become blanks to keep a row on one
// log line. The kernel row catches its error first, frees the circle, and raises the error again.
const char* const kPartScript = R"LUA(
local function activate()
  QelOce.StaticInit(function()
    local hole = QelOce.cylinder(2, 20)
    hole:translate(5, -5, 5)
    local block = QelOce.cube(10, 10, 10)
    local cut = QelOce.difference(block, hole)
    local top = QelOce.cube(4, 4, 4)
    top:translate(3, 10, 3)
    local part = QelOce.union(cut, top)
    for _, s in ipairs({hole, block, cut, top}) do s:Destroy() end
    local node = QelOce.ShapeNode.create("part")
    tolua.takeownership(node)
    node:setColor({0.2, 0.4, 0.6, 1})
    local model = QelOce.ShapeModel.create(part)
    tolua.takeownership(model)
    node:setDrawable(model)
    local f = io.open("part.brep", "wb")
    f:write(node:getDrawable():getShape():export())
    f:close()
    local c = node:getColor()
    log(string.format("part node %s %.1f %.1f %.1f\n", node:getId(), c[1], c[2], c[3]))

    -- the part in a scene, through every writer
    local scene = QelOce.Scene.create("cad")
    tolua.takeownership(scene)
    local top = scene:addNode("top")
    tolua.takeownership(top)
    top:addChild(node)
    local function save(name, text)
      local out = io.open(name, "wb")
      out:write(text)
      out:close()
    end
    log(string.format("gltf file %s\n", tostring(scene:toGltf_File("part.gltf"))))
    save("part.stl", scene:toStl_String(false, false, false))
    save("part_binary.stl", scene:toStl_String(false, true, false))
    save("part.json", scene:toJson(2))
    save("part.kelmx", scene:toKelmX())
    log(string.format("step file %s\n", tostring(scene:toStep_File("part.step"))))

    -- unsafe uses: each must end in a script error or nil
    local rows = {
      destroyed = function() local s = QelOce.cube(1, 1, 1); s:Destroy(); return s:IsNull() end,
      owned = function() return node:getDrawable():getShape():Destroy() end,
      confused = function() return node:addChild(part) end,
      cast = function() return tolua.cast(part, "QelOce::ShapeNode") end,
      kernel = function()
        local circle = QelOce.circle(1, 0, 360)
        local ok, e = pcall(QelOce.revolve, circle, 0, 0, 0, 90)
        circle:Destroy()
        error(e, 0)
      end,
      short = function() return node:setMatrix({1, 2}) end,
      spline = function()
        local g = QelOce.GeomBSplineCurveNode.create()
        tolua.takeownership(g)
        return g:setValue({})
      end,
    }
    for _, name in ipairs({"destroyed", "owned", "confused", "cast", "kernel", "short", "spline"}) do
      local ok, result = pcall(rows[name])
      log(string.format("row %s %s %s\n", name, tostring(ok), tostring(result):gsub("\n", " ")))
    end
  end)
  KelmGlobal.Exit(7)
end
QEL.this(activate)
)LUA";

TEST(CadProgram, PartBuiltByAScriptIsAValidSolid)
{
    // The process id in the name keeps test processes that run at the same time apart.
    const std::string dir = std::filesystem::temp_directory_path() / ("kelm_cad_program_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The path ends with a slash because file names are appended to it directly; writable has
    // none, so its users add one.
    const std::string app = dir + "/app/";
    const std::string writable = dir + "/writable";
    std::filesystem::create_directories(writable);
    writeProgramFile(app + "config/bootstrapper.xml",
                     "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
    writeProgramFile(app + "script/main_loop.lua", kPartScript);

    // The script asks for status 7 as its last step, which cannot be mistaken for an ordinary exit
    // with 0.
    ASSERT_EQ(runKelm(app, {"servermode=true", "writablepath=" + writable}), 7);
    const std::string log = readProgramFile(writable + "/log.txt");
    EXPECT_NE(log.find("lua registered:1"), std::string::npos) << log;
    EXPECT_EQ(log.find("<Runtime error>"), std::string::npos) << log;
    EXPECT_NE(log.find("part node part 0.2 0.4 0.6"), std::string::npos) << log;
    EXPECT_NE(log.find("gltf file true"), std::string::npos) << log;
    // The script gets false and no file may appear. Both folders are searched, the one the program
    // runs in and the writable one.
    EXPECT_NE(log.find("step file false"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(writable + "/part.step"));
    EXPECT_FALSE(std::filesystem::exists(app + "part.step"));
    // The program writes the glTF file below the writable path, while the files that the script
    // opens with io.open land in the application folder; the helper therefore takes both places.
    checkWrittenScene(app, writable + "/part.gltf");
    // Each row names a misuse in the script and a piece of the message it must end with. The
    // pieces differ from row to row, so an error raised for another reason does not pass.
    const std::pair<const char*, const char*> rows[] = {
        {"destroyed", "a handle of a destroyed object"},
        {"owned", "a shape that a shape model owns"},
        {"confused", "'QelOce::Node' expected"},
        {"cast", "cannot be used as"},
        {"kernel", "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartRevolve': "},
        {"short", "at least 16"},
        {"spline", "is missing; exactly 9 arguments"},
    };
    for (const auto& [name, text] : rows)
    {
        // The blank after the name makes the match cover the whole name. The row must be found
        // before substr, which throws if it starts at npos.
        const size_t at = log.find(std::string("row ") + name + " ");
        ASSERT_NE(at, std::string::npos) << name << "\n" << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(line.find(text), std::string::npos) << line;
        // This is the first result of pcall: false means that the call raised an error instead of
        // returning.
        EXPECT_NE(line.find(" false "), std::string::npos) << line;
    }

    TopoDS_Shape part;
    BRep_Builder builder;
    // The kernel's own reader takes the text that the script exported, so the checks below do not
    // depend on the module that built the part.
    ASSERT_TRUE(BRepTools::Read(part, (app + "part.brep").c_str(), builder));
    ASSERT_FALSE(part.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(part).IsValid());
    int solids = 0;
    for (TopExp_Explorer it(part, TopAbs_SOLID); it.More(); it.Next())
        ++solids;
    // The raised block touches the drilled one in a face; a union that left them as two solids
    // would give 2.
    EXPECT_EQ(solids, 1);
    // The block has 1000 and the raised one 4 * 4 * 4 = 64. The hole has radius 2 and runs through
    // 10 units of the block, which takes away pi * 4 * 10 = 40 pi. That leaves about 938.34.
    const double expected = 1064.0 - 40.0 * M_PI;
    EXPECT_NEAR(solidVolume(part), expected, expected * 1e-6);

    // OpenCASCADE's STEP translators keep a session they never free.
    const KelmTest::LeakCheckerPause stepSession;
    STEPControl_Writer writer;
    ASSERT_EQ(writer.Transfer(part, STEPControl_AsIs), IFSelect_RetDone);
    const std::string step = dir + "/part.step";
    ASSERT_EQ(writer.Write(step.c_str()), IFSelect_RetDone);
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(step.c_str()), IFSelect_RetDone);
    // ReadFile just loads the entities; TransferRoots turns them into shapes and must come before
    // OneShape. A count of 0 would leave nothing to compare.
    ASSERT_GT(reader.TransferRoots(), 0);
    const TopoDS_Shape back = reader.OneShape();
    EXPECT_TRUE(BRepCheck_Analyzer(back).IsValid());
    EXPECT_NEAR(solidVolume(back), expected, expected * 1e-6);
    // An ASSERT that fails above returns before this line, and the folder then stays on disk.
    std::filesystem::remove_all(dir);
}

/// A throw-away application folder: "app" with its bootstrapper naming
/// script/main_loop.lua, and "writable"; removed with the object.
struct CadApp
{
    explicit CadApp(const std::string& tag)
        : dir(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()))), app(dir + "/app/"),
          writable(dir + "/writable")
    {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(writable);
        writeProgramFile(app + "config/bootstrapper.xml",
                         "<?xml version=\"1.0\" ?>\n<MainGameLoop>script/main_loop.lua</MainGameLoop>\n");
    }
    // Runs on every way out of a test, also when an ASSERT returns early.
    ~CadApp() { std::filesystem::remove_all(dir); }
    std::string run(int expectedStatus)
    {
        // EXPECT lets the function go on after a wrong status, so the caller still gets the log
        // and can print it with its own failures.
        EXPECT_EQ(runKelm(app, {"servermode=true", "writablepath=" + writable}), expectedStatus);
        return readProgramFile(writable + "/log.txt");
    }
    // Members are initialised in the order declared here, and app and writable are built from dir,
    // so dir must stay first.
    const std::string dir, app, writable;
};

// A runtime state on its own thread loads the module and models with it while
// the main state has used it (and raised a module error) before.
TEST(CadProgram, StatesOnTheirOwnThreadsGetTheModule)
{
    CadApp app("kelm_cad_thread");
    // The function is called again on later rounds of the main loop, so the started flag keeps the
    // worker from being created twice. The union call gets wrong arguments on purpose: its error
    // is caught, and the cube made next shows that the module still works in this state before the
    // second state starts.
    writeProgramFile(app.app + "script/main_loop.lua", R"LUA(
local started = false
QEL.this(function()
  if started then return end
  started = true
  QelOce.StaticInit(function()
    local ok, e = pcall(QelOce.union, 1, nil)
    local cube = QelOce.cube(1, 1, 1)
    log("main: " .. tostring(ok) .. " " .. tostring(cube:IsNull()) .. "\n")
    cube:Destroy()
  end)
  QEL.CreateRuntimeState("cad", 0):Start()
  QEL.activate("(cad)script/cad_worker.lua", {})
end)
)LUA");
    // text begins as "no module", so a state without the module still reports back and the failure
    // can be read in the log. The box gives its minima in b[1] to b[3] and its maxima in b[4] to
    // b[6], so the differences are the sizes 2, 3 and 4.
    writeProgramFile(app.app + "script/cad_worker.lua", R"LUA(
QEL.this(function()
  local text = "no module"
  if QelOce then
    QelOce.StaticInit(function()
      local box = QelOce.cube(2, 3, 4)
      local b = box:getBndBox()
      text = string.format("worker box %g %g %g", b[4] - b[1], b[5] - b[2], b[6] - b[3])
      box:Destroy()
    end)
  end
  QEL.activate("(main)script/report.lua", {text = text})
end)
)LUA");
    // Runs in the main state once the worker has sent its text. Leaving the exit to this script
    // keeps the program alive until the worker is done.
    writeProgramFile(app.app + "script/report.lua", R"LUA(
QEL.this(function()
  log(msg.text .. "\n")
  KelmGlobal.Exit(0)
end)
)LUA");
    const std::string log = app.run(0);
    // The first false says that the union call failed, the second that the cube after it is not a
    // null shape.
    EXPECT_NE(log.find("main: false false"), std::string::npos) << log;
    EXPECT_NE(log.find("worker box 2 3 4"), std::string::npos) << log;
    EXPECT_EQ(log.find("lua registered:0"), std::string::npos) << log;
}

// A state takes the module while the main thread hosts it and then moves to a
// thread of its own, where it keeps taking handles of the animations of the
// process-wide registry; meanwhile the main state clears the registry and
// fills it again every frame, which destroys the animations those handles
// name. The moved state's handles are voided by its own thread, at its next
// entry into the module, never from the main thread while it runs: a handle
// of a cleared animation then fails as a destroyed object's, and the state's
// plain Lua work between entries is undisturbed.
TEST(CadProgram, HandlesOfAStateThatMovedToItsOwnThreadAreVoidedThere)
{
    CadApp app("kelm_cad_moved");
    // In frame 1 the state t is created but not started, so the main thread runs its registration.
    // Frame 3 starts its thread and sends it the work. From that frame on the registry is cleared
    // and refilled with the names a1 to a50 each time, so a lookup by name can succeed again while
    // older handles lose their animation.
    writeProgramFile(app.app + "script/main_loop.lua", R"LUA(
QEL.this(function()
  frames = (frames or 0) + 1
  if frames == 1 then
    KelmGlobal.SetGameLoopInterval(0.005)
    QelOce.StaticInit(function() end)
    QEL.CreateGetRuntimeState("t", 0)
    QEL.activate("(t)script/t_register.lua", {})
  elseif frames == 3 then
    QEL.GetRuntimeState("t"):Start()
    QEL.activate("(t)script/t_work.lua", {})
  end
  if frames >= 3 then
    local manager = QelOce.AnimationManager.getInstance()
    manager:clear()
    for i = 1, 50 do manager:createAnimation("a" .. i) end
  end
end)
)LUA");
    // Entering the module here, before Start is called, is what ties the state to the main thread
    // first; without it the move to another thread would not be exercised.
    writeProgramFile(app.app + "script/t_register.lua", R"LUA(
QEL.this(function()
  QelOce.StaticInit(function() end)
  log("t registered\n")
end)
)LUA");
    // Handles are taken in one loop and used after 300 rounds of string work, which gives the main
    // state time to clear the registry in between. A call on a handle may fail, but if it answers,
    // the answer must be a boolean. sum adds eight consecutive numbers, so n = 1001 must give 8 *
    // 1001 + 28 = 8036; a damaged Lua state would show up there as a wrong result.
    writeProgramFile(app.app + "script/t_work.lua", R"LUA(
QEL.this(function()
  -- plain Lua work between the entries, with new strings (the Lua state's
  -- string table and collector are busy all the time)
  local function sum(n)
    local a, b, c, d, e, f, g, h = n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7
    local text = "n" .. n
    return a + b + c + d + e + f + g + h == 8 * n + 28 and text:sub(2) == tostring(n)
  end
  local manager = QelOce.AnimationManager.getInstance()
  local taken, used, wrong, round = 0, 0, 0, 0
  local stop = KelmGlobal.timeGetTime() + 1500
  repeat
    local held = {}
    for i = 1, 50 do
      held[#held + 1] = manager:getAnimation("a" .. i)
    end
    taken = taken + #held
    round = round + 1
    for i = 1, 300 do
      if not sum(round * 1000 + i) then wrong = wrong + 1 end
    end
    -- a handle of an animation cleared meanwhile fails; the others answer
    for _, animation in ipairs(held) do
      local ok, enabled = pcall(animation.isEnabled, animation)
      if ok then
        used = used + 1
        if type(enabled) ~= "boolean" then wrong = wrong + 1 end
      end
    end
  until KelmGlobal.timeGetTime() >= stop
  QEL.activate("(main)script/report.lua", {text = string.format("t took %s used %s wrong %d",
    tostring(taken > 0), tostring(used > 0), wrong)})
end)
)LUA");
    writeProgramFile(app.app + "script/report.lua", R"LUA(
QEL.this(function()
  log(msg.text .. "\n")
  KelmGlobal.Exit(0)
end)
)LUA");
    const std::string log = app.run(0);
    EXPECT_NE(log.find("t registered"), std::string::npos) << log;
    // Handles must have been taken, and some must have answered, or the loop would prove nothing.
    // How many failed depends on timing and is not checked.
    EXPECT_NE(log.find("t took true used true wrong 0"), std::string::npos) << log;
}

// A scene is written as a glTF file in each form a script asks for, text or binary,
// with its buffer inside or beside it, and each file loads back.
TEST(CadProgram, SceneWritesEveryFormOfGltfFile)
{
    struct Form
    {
        const char* file;
        bool embedBuffers;
        bool binary;
        const char* besideIt; ///< the buffer file written beside the document, or null
    };
    const Form forms[] = {
        {"text_inside.gltf", true, false, nullptr},
        {"text_beside.gltf", false, false, "text_beside.bin"},
        {"binary_inside.glb", true, true, nullptr},
        {"binary_beside.glb", false, true, nullptr},
    };
    // Builds one Lua line per form. For the first it calls toGltf_File('text_inside.gltf', false,
    // true, true, true, false): the fourth argument embeds the buffer and the last asks for
    // binary. The doubled backslash reaches Lua as an escape inside its own string.
    std::string calls;
    for (const Form& f : forms)
        calls += std::string("    log(string.format('gltf %s %s\\n', '") + f.file + "', tostring(scene:toGltf_File('" + f.file +
                 "', false, true, " + (f.embedBuffers ? "true" : "false") + ", true, " + (f.binary ? "true" : "false") + "))))\n";
    CadApp app("kelm_cad_gltf_forms");
    // The generated lines are placed inside the StaticInit function, after the scene is filled,
    // because they use its local variable scene.
    writeProgramFile(app.app + "script/main_loop.lua", R"LUA(
local started = false
QEL.this(function()
  if started then return end
  started = true
  QelOce.StaticInit(function()
    local node = QelOce.ShapeNode.create("box")
    tolua.takeownership(node)
    local model = QelOce.ShapeModel.create(QelOce.cube(2, 3, 4))
    tolua.takeownership(model)
    node:setDrawable(model)
    local scene = QelOce.Scene.create("cad")
    tolua.takeownership(scene)
    local top = scene:addNode("top")
    tolua.takeownership(top)
    top:addChild(node)
)LUA" + calls + R"LUA(
  end)
  KelmGlobal.Exit(0)
end)
)LUA");
    const std::string log = app.run(0);
    for (const Form& f : forms)
    {
        // The line end is part of the search, so the result must be exactly true.
        EXPECT_NE(log.find(std::string("gltf ") + f.file + " true\n"), std::string::npos) << f.file << "\n" << log;
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        const std::string path = app.writable + "/" + f.file;
        // tinygltf has one loader for text and one for binary, so a file written in the wrong form
        // fails to load. The text loader also resolves a buffer file next to the document.
        const bool loaded = f.binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                                     : loader.LoadASCIIFromFile(&model, &error, &warning, path);
        EXPECT_TRUE(loaded) << f.file << ": " << error;
        EXPECT_EQ(model.meshes.size(), 1u) << f.file;
        if (f.besideIt != nullptr)
        {
            EXPECT_TRUE(std::filesystem::exists(app.writable + "/" + f.besideIt)) << f.besideIt;
        }
    }
    // a binary file holds its buffer: nothing is written beside it
    EXPECT_FALSE(std::filesystem::exists(app.writable + "/binary_beside.bin"));
}

// Values from scripts and files that the module cannot take as they are: meshing
// finer than the module allows is bounded, and the layer's reports reach the log
// (a broken STL facet, an empty glTF document); B-spline and Bezier values are read
// as parameter objects; STL files come through the file layer, so one inside an
// archive is read.
TEST(CadProgram, BoundedMeshingReportsAndArchivedStl)
{
    CadApp app("kelm_cad_inputs");
    // The cube is packed under packed/cube.stl and no loose file of that name is made, so the
    // script can read it only through the opened archive. The Python code stands in double quotes
    // for the shell and uses single quotes inside.
    const std::string make = "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                             "z.write(sys.argv[2],'packed/cube.stl'); z.close()\" '" + app.app + "pack.zip' '" +
                             KELM_SOURCE_DIR + "/tests/cad/exchange/fixtures/cube_binary.stl'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // triangles counts through the size of a binary STL, which has 84 bytes before the first facet
    // and 50 for each: a cube takes 684 bytes, and (684 - 84) / 50 = 12. deflection changes
    // settings that later meshes use, so the fine sphere is made first and the last call sets 0.5
    // and 28.65 before the second sphere. Skipping the pole of two numbers leaves four poles,
    // which match the four weights.
    writeProgramFile(app.app + "script/main_loop.lua", R"LUA(
local started = false
QEL.this(function()
  if started then return end
  started = true
  QelOce.StaticInit(function()
    local n = 0
    local function triangles(shape)
      n = n + 1
      local node = QelOce.ShapeNode.create("n" .. n)
      local model = QelOce.ShapeModel.create(shape)
      local scene = QelOce.Scene.create("s" .. n)
      local top = scene:addNode("top")
      for _, owned in ipairs({node, model, scene, top}) do tolua.takeownership(owned) end
      node:setDrawable(model)
      top:addChild(node)
      return (#scene:toStl_String(false, true, false) - 84) / 50
    end
    QelOce.deflection(0.005, 1)
    log(string.format("fine sphere %d\n", triangles(QelOce.sphere(5))))
    QelOce.deflection(0 / 0, 28.65)
    QelOce.deflection()
    QelOce.deflection(0.5, 28.65)
    log(string.format("default sphere %d\n", triangles(QelOce.sphere(5))))
    local broken = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n" ..
      "endloop\nendfacet\nbroken line\nnext\n"
    log(string.format("broken stl %d\n", triangles(QelOce.importStlBuffer(broken, #broken))))
    local empty = QelOce.Scene.create("empty")
    tolua.takeownership(empty)
    empty:toGltf_String()
    -- B-spline and Bezier curves whose arguments are read as parameter objects: a pole
    -- of two numbers is skipped, and a degree given as text reads 0
    local poles = {{0, 0, 0}, {1, 2, 0}, {2, 3}, {3, 2, 0}, {4, 0, 0}}
    local spline = QelOce.GeomBSplineCurveNode.create()
    local textual = QelOce.GeomBSplineCurveNode.create()
    local bezier = QelOce.GeomBezierCurveNode.create()
    for _, node in ipairs({spline, textual, bezier}) do tolua.takeownership(node) end
    spline:setValue(poles, {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, false, "xy")
    textual:setValue(poles, {1, 1, 1, 1}, {0, 1}, {4, 4}, "3", false, false, "xy")
    bezier:setValue(poles, {1, 1, 1, 1}, "xy")
    for name, node in pairs({spline = spline, textual = textual, bezier = bezier}) do
      local sketch = QelOce.SketchNode.create()
      tolua.takeownership(sketch)
      sketch:addChild(node)
      local wire = sketch:toShape()
      log(string.format("%s curve %s %d\n", name, tostring(wire ~= nil and not wire:IsNull()), wire and wire:getEdgeCount() or 0))
      if wire then wire:Destroy() end
    end
    log("archive " .. tostring(KelmAsset.OpenArchive("pack.zip")) .. "\n")
    log(string.format("archived stl %d\n", triangles(QelOce.importStlFile("packed/cube.stl"))))
  end)
  KelmGlobal.Exit(0)
end)
)LUA");
    const std::string log = app.run(0);
    const size_t fine = log.find("fine sphere ");
    ASSERT_NE(fine, std::string::npos) << log;
    // 12 is the length of "fine sphere ", so strtol starts at the number.
    const long count = std::strtol(log.c_str() + fine + 12, nullptr, 10);
    // The lower bound shows that the finer setting took effect, the upper one that it was held at
    // the limits. As a rough guide, steps of 5 degrees give 72 * 36 * 2 = 5184 triangles, while
    // steps of 1 degree would give 129600.
    EXPECT_GT(count, 2000) << log;
    EXPECT_LT(count, 12000) << log;
    for (const char* line : {"warning: QelOce.deflection: the linear factor 0.005 is below 0.05; 0.05 is used\n",
                             "warning: QelOce.deflection: the angle 1 is below 5; 5 is used\n",
                             "warning: QelOce.deflection: the linear factor is not a finite number; 0.05 is kept\n",
                             "warning: QelOce.deflection: the linear factor 0 is below 0.05; 0.05 is used\n",
                             "warning: QelOce.deflection: the angle 0 is below 5; 5 is used\n",
                             "broken stl 1\n", "Error: unexpected format of facet at line 9\n",
                             "gltfModel.buffers is empty in GltfExporter::ExportToString\n", "spline curve true 1\n",
                             "textual curve false 0\n", "bezier curve true 1\n", "archive true\n",
                             "archived stl 12\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    const size_t plain = log.find("default sphere ");
    ASSERT_NE(plain, std::string::npos) << log;
    // 15 is the length of "default sphere ". The second sphere must have fewer triangles, which
    // shows that the last deflection call replaced the finer setting.
    EXPECT_LT(std::strtol(log.c_str() + plain + 15, nullptr, 10), count);
}

} // namespace
