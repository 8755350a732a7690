/*
 * Drives the QelOce Lua module with small scripts and compares their results and error texts with
 * expected ones. The fixture gives each test a new Lua state with the module loaded; run executes
 * a chunk and hands back its error text, and value builds on run to fetch the chunk's first result
 * as text. The larger tests are tables of chunks worked through in order, some of which share Lua
 * globals. Two tests add a second state and further threads, because the animation registry
 * belongs to the process while a handle belongs to one state.
 */
#include "cad/script/QelOceScripting.h"

#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QelOceEntry.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qeloce::test
{
namespace
{

/// A Lua state with the module registered through its two-step entry.
class QelOceModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QelOceScripting::SetRegisterFunc(RegisterQelOce);
        L = luaL_newstate();
        luaL_openlibs(L);
        ASSERT_TRUE(QelOce_StaticLoad(L));
        // Needs QelOce_StaticLoad to have run, since the chunk calls StaticInit through the global
        // QelOce table. Both assertions are fatal: GoogleTest then skips the test body but still
        // calls TearDown, so the state is closed in that case too.
        ASSERT_EQ(run("QelOce.StaticInit(function() end)"), "");
    }
    void TearDown() override
    {
        // Closing the state runs the collectors of the handles still in it, including those passed
        // to tolua.takeownership, so this comes before scripting is uninstalled.
        lua_close(L);
        UninstallCadScripting();
    }

    // These two forward to the fixture's own state. The static overloads take the state as an
    // argument, which lets the thread tests use the same helpers on a second state.
    std::string run(const std::string& code) { return run(L, code); }
    std::string value(const std::string& code) { return value(L, code); }

    /// Runs the chunk in the state; "" when it succeeds, else the error text
    /// without the chunk position that Lua puts in front.
    static std::string run(lua_State* L, const std::string& code)
    {
        // luaL_dostring leaves a successful chunk's results on the stack, and nothing is popped on
        // this path. The chunks given to run therefore return nothing; value keeps its result in a
        // global instead.
        if (luaL_dostring(L, code.c_str()) == 0)
            return "";
        // lua_tostring gives null for an error value that is neither a string nor a number, and a
        // std::string must not be built from null, hence the "?". The text is copied before the
        // pop, after which Lua may free it.
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        const std::string chunk = "[string \"";
        // A position looks like [string "s:IsNull(1)"]:1: and then the message. The first "]:"
        // ends the chunk name, and an error that does not begin with [string " is returned
        // unchanged.
        const size_t end = error.find("]:");
        if (error.compare(0, chunk.size(), chunk) == 0 && end != std::string::npos)
        {
            // Searching from the end of the chunk name skips colons inside the quoted source. In
            // the example the match is the ": " after line number 1, and erasing up to and
            // including it leaves the bare message.
            const size_t text = error.find(": ", end);
            if (text != std::string::npos)
                error.erase(0, text + 2);
        }
        return error;
    }
    /// The chunk's first result as text (tostring), or "error: ..." when it fails.
    static std::string value(lua_State* L, const std::string& code)
    {
        // Wrapping the code in a function called on the spot lets it use return and keeps its
        // locals out of the global table. The code has to return something, if only nil, because
        // tostring raises an error when it gets no argument. The global holds text and not the
        // object, so it keeps no handle alive between calls.
        const std::string error = run(L, "result = tostring((function() " + code + " end)())");
        if (!error.empty())
            return "error: " + error;
        lua_getglobal(L, "result");
        // tostring has already made this a string, so the pointer is not null here. The copy ends
        // at the first zero byte, which is why the binary STL cases return a length and not the
        // data.
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    lua_State* L = nullptr;
};

TEST_F(QelOceModuleTest, RegistersFunctionsAndClassTables)
{
    // Counts what registration put into the tables. StaticInit is left out of the function count,
    // and in QelOce.Node names starting with two underscores or a dot are skipped, so that
    // metamethods and internal entries do not count. The last line turns three class names into
    // text, which gives nil for a name that is not in the table.
    const char* count = R"(
        local functions, classes = 0, 0
        for k, v in pairs(QelOce) do
            if type(v) == 'function' and k ~= 'StaticInit' then functions = functions + 1 end
            if type(v) == 'table' then classes = classes + 1 end
        end
        local nodeEntries = 0
        for k, v in pairs(QelOce.Node) do
            if type(v) == 'function' and k:sub(1, 2) ~= '__' and k:sub(1, 1) ~= '.' then nodeEntries = nodeEntries + 1 end
        end
        return functions .. ' ' .. classes .. ' ' .. nodeEntries .. ' ' ..
            tostring(QelOce.Mesh) .. tostring(QelOce.Model) .. tostring(QelOce.TopoModel))";
    // Reads as 39 functions, 44 class tables, no script-callable entry in QelOce.Node itself, and
    // no Mesh, Model or TopoModel table. Adding or removing a binding changes these numbers.
    EXPECT_EQ(value(count), "39 44 0 nilnilnil");
    // A joint answers the shape-node entries it inherits.
    EXPECT_EQ(value("local j = QelOce.Joint.create('arm'); tolua.takeownership(j)"
                    " local c = j:getColor(); return j:getTypeName() .. c[1] .. c[2] .. c[3] .. c[4]"),
              "Joint1001");
    // Registering again gives the same entries.
    EXPECT_EQ(run("QelOce.StaticInit(function() assert(QelOce.cube) end)"), "");
}

TEST_F(QelOceModuleTest, CheckedEntriesRaiseTheirErrorTexts)
{
    // s and n are globals because each case below runs as its own chunk and could not see locals.
    // The node goes to the collector, while the shape stays with the script and is destroyed at
    // the end of the test.
    ASSERT_EQ(run("s = QelOce.cube(1, 1, 1); n = QelOce.ShapeNode.create('n'); tolua.takeownership(n)"), "");
    // Argument numbers count the object itself, so the extra 1 in s:IsNull(1) is argument #2. An
    // array that is too short is reported like one with wrong elements: {0, 0} where three numbers
    // are needed, or {1} as argument #6 after a count of 2 in argument #5.
    const std::pair<const char*, const char*> cases[] = {
        {"QelOce.union(5, s)", "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFuse'\n"
                               "     argument #1 is 'number'; 'QelOce::QEL_TopoDS_Shape' expected.\n"},
        {"QelOce.union(s, 'x')", "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFuse'\n"
                                 "     argument #2 is 'string'; 'QelOce::QEL_TopoDS_Shape' expected.\n"},
        {"s:IsNull(1)", "error in function 'QelOce::QEL_TopoDS_Shape::IsNull'\n"
                        "     argument #2 is 'number'; '[no object]' expected.\n"},
        {"QelOce.fillet(s, 1, 5, {0, 0, 1}, 0)", "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFillet'\n"
                                                 "     argument #3 is 'number'; 'table' expected.\n"},
        {"QelOce.fillet(s, 1, {0, 0}, {0, 0, 1}, 0)",
         "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFillet'\n"
         "     argument #3 is array of 'table'; array of 'number' expected.\n"},
        {"QelOce.fillet(s, 1, {0, 0, 1}, nil, 0)", "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFillet'\n"
                                                   "     argument #4 is 'nil'; 'table' expected.\n"},
        {"QelOce.fillet(s, 1, {0, 0, 1}, {0, 0, 1}, 2, {1})",
         "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFillet'\n"
         "     argument #6 is array of 'table'; array of 'number' expected.\n"},
        {"QelOce.fillet(5, 1, {0, 0, 1}, {0, 0, 1}, 0)",
         "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartFillet'\n"
         "     argument #1 is 'number'; 'QelOce::QEL_TopoDS_Shape' expected.\n"},
        {"QelOce.chamfer(s, 1, {0, 0, 1}, {0, 0, 1}, 2, 'edges')",
         "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartChamfer'\n"
         "     argument #6 is 'string'; 'table' expected.\n"},
        {"QelOce.chamfer(s, 1, 0, {0, 0, 1}, 0)", "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartChamfer'\n"
                                                 "     argument #3 is 'number'; 'table' expected.\n"},
        {"QelOce.face(0, 5)", "error in function 'QelOce::QEL_BRepPrimAPI::CreateFaceFromEdge'\n"
                              "     argument #2 is 'number'; 'table' expected.\n"},
        {"n:addChild(s)", "error in function 'QelOce::ShapeNode::addChild'\n"
                          "     argument #2 is 'QelOce::QEL_TopoDS_Shape'; 'QelOce::Node' expected.\n"},
        {"QelOce.ShapeNode.getId(s)", "error in function 'QelOce::ShapeNode::getId'\n"
                                      "     argument #1 is 'QelOce::QEL_TopoDS_Shape'; 'QelOce::ShapeNode' expected.\n"},
        {"QelOce.ShapeNodeBox.setValue(n, 1, 1, 1)",
         "error in function 'QelOce::ShapeNodeBox::setValue'\n"
         "     argument #1 is 'QelOce::ShapeNode'; 'QelOce::ShapeNodeBox' expected.\n"},
    };
    // run has removed the chunk position, so the whole text can be compared, including its line
    // breaks and final newline. The chunk is printed when a comparison fails.
    for (const auto& [code, error] : cases)
        EXPECT_EQ(run(code), error) << code;
    // Checks that pass: nil for a shape, the same shape twice, a count of 0 ignoring argument 6.
    EXPECT_EQ(value("return rawequal(QelOce.union(nil, s), s)"), "true");
    // fillet may hand back its input instead of a new shape, so f is destroyed only when it
    // differs from s. Destroying it regardless could end s, which is still needed for the last
    // line of the test.
    EXPECT_EQ(value("local f = QelOce.fillet(s, 0.1, {0, 0, 1}, {0, 0, 1}, 0, 'ignored');"
                    " local ok = not f:IsNull(); if f ~= s then f:Destroy() end; return ok"),
              "true");
    // No handle or model took ownership of s, so it has to be freed here.
    EXPECT_EQ(run("s:Destroy()"), "");
}

TEST_F(QelOceModuleTest, UnsafeUsesEndInAnErrorOrNil)
{
    // Chunks in this table use locals and clean up after themselves, so a case does not depend on
    // the ones before it.
    struct Case
    {
        const char* code;
        const char* error; // a part of the error text; null when the chunk must give nil
    };
    // Where a call is meant to fail while the script still holds a shape, pcall catches the error,
    // the shape is destroyed and error(e) raises the text again. In the first group the object
    // dies indirectly as well: a second setValue replaces the drawable, removeChild ends the
    // clone's child, and a second setSkin ends the first skin. In the last case the stated length
    // of 1e12 far exceeds the buffer; a shape or nil is accepted, so long as no error is raised.
    const Case cases[] = {
        // a handle after its object is gone
        {"local s = QelOce.cube(1, 1, 1); s:Destroy(); return s:IsNull()", "destroyed"},
        {"local b = QelOce.ShapeNodeBox.create(); tolua.takeownership(b); b:setValue(1, 1, 1)"
         " local m, sh = b:getDrawable(), b:getDrawable():getShape(); b:setValue(2, 2, 2); return sh:IsNull()",
         "destroyed"},
        {"local b = QelOce.ShapeNodeBox.create(); tolua.takeownership(b); b:setValue(1, 1, 1)"
         " local m = b:getDrawable(); b:setValue(2, 2, 2); return m:getShape()",
         "destroyed"},
        {"local p = QelOce.ShapeNode.create('p'); tolua.takeownership(p)"
         " local c = QelOce.ShapeNode.create('c'); tolua.takeownership(c); p:addChild(c)"
         " local k = p:clone(); tolua.takeownership(k); local kc = k:getFirstChild(); k:removeChild(kc)"
         " return kc:getId()",
         "destroyed"},
        {"local m = QelOce.ShapeModel.create(nil); tolua.takeownership(m); local s1 = QelOce.MeshSkin.create()"
         " m:setSkin(s1); m:setSkin(QelOce.MeshSkin.create()); return s1:getJointCount()",
         "destroyed"},
        // double ownership
        {"local s = QelOce.cube(1, 1, 1); local m = QelOce.ShapeModel.create(s); tolua.takeownership(m)"
         " s:Destroy()",
         "a shape model owns"},
        {"local s = QelOce.cube(1, 1, 1); local m = QelOce.ShapeModel.create(s); tolua.takeownership(m)"
         " local m2 = QelOce.ShapeModel.create(s)",
         "another shape model owns"},
        // retyping and taking ownership
        {"local s = QelOce.cube(1, 1, 1); local ok, e = pcall(tolua.cast, s, 'QelOce::ShapeNode'); s:Destroy();"
         " error(e)",
         "cannot be used as"},
        // the handle's collector frees nothing: the model still owns a live shape
        {"local m = QelOce.ShapeModel.create(QelOce.cube(1, 1, 1)); tolua.takeownership(m)"
         " local s = m:getShape(); tolua.takeownership(s); s = nil; collectgarbage(); collectgarbage()"
         " assert(m:getShape():IsNull() == false); return nil",
         nullptr},
        // kernel failures
        {"local c = QelOce.circle(1, 0, 360); local ok, e = pcall(QelOce.revolve, c, 0, 0, 0, 90); c:Destroy();"
         " error(e)",
         "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartRevolve': "},
        {"local c = QelOce.circle(1, 0, 360); local ok, e = pcall(QelOce.mirror, c, {0, 0, 0}, {0, 0, 0});"
         " c:Destroy(); error(e)",
         "error in function 'QelOce::QEL_BRepPrimAPI::CmdPartMirror': "},
        {"local v = QelOce.import('not brep'); local ok, e = pcall(v.getBndBox, v); v:Destroy(); error(e)",
         "error in function 'QelOce::QEL_TopoDS_Shape::BndBox': "},
        // sizes given by the script
        {"local n = QelOce.ShapeNode.create(); tolua.takeownership(n); n:setColor({1, 0})", "at least 4"},
        {"local n = QelOce.ShapeNode.create(); tolua.takeownership(n); n:setMatrix(5)", "'table' expected"},
        {"local n = QelOce.ShapeNode.create(); tolua.takeownership(n); n:setRotationQuaternion({0, 0})",
         "at least 4"},
        {"local s = QelOce.cube(1, 1, 1); local ok, e = pcall(s.setMatrix, s, {1, 2, 3}); s:Destroy(); error(e)",
         "at least 16"},
        {"local b = QelOce.ShapeNodeFilletBox.create(); tolua.takeownership(b); b:setValue(1, 1, 1, -1, {}, {})",
         "a negative count"},
        {"local b = QelOce.ShapeNodeChamferCone.create(); tolua.takeownership(b)"
         " b:setValue(1, 2, 3, 360, 3, {1}, {0.1, 0.1, 0.1})",
         "at least count"},
        {"local g = QelOce.GeomBSplineCurveNode.create(); tolua.takeownership(g); g:setValue({})", "exactly 9"},
        {"local g = QelOce.GeomBezierCurveNode.create(); tolua.takeownership(g); g:setValue({}, {}, 'xy', 1)",
         "exactly 4"},
        {"local k = QelOce.MeshSkin.create(); local m = QelOce.ShapeModel.create(nil); tolua.takeownership(m)"
         " m:setSkin(k); k:setJointCount(-2)",
         "a negative joint count"},
        {"local k = QelOce.MeshSkin.create(); local m = QelOce.ShapeModel.create(nil); tolua.takeownership(m)"
         " m:setSkin(k); k:setJointCount(2); local j = QelOce.Joint.create('j'); tolua.takeownership(j)"
         " k:setJoint(j, 7); return k:getJoint(7)",
         nullptr},
        {"local s = QelOce.importStlBuffer('solid x\\nendsolid x\\n', 1e12); local v = s and s:IsNull();"
         " if s then s:Destroy() end; return nil",
         nullptr},
    };
    for (const Case& c : cases)
    {
        const std::string result = value(c.code);
        // value puts "error: " in front of a failure, so a wanted error is searched for inside the
        // text. A case with a null error has to match "nil" exactly, which an error text cannot
        // do.
        if (c.error)
            EXPECT_NE(result.find(c.error), std::string::npos) << c.code << "\n -> " << result;
        else
            EXPECT_EQ(result, "nil") << c.code;
    }
}

TEST_F(QelOceModuleTest, ScenesAnimationsAndWriters)
{
    // Sets up globals for the table below: a scene with one node that shows a single STL triangle,
    // a second scene without nodes, a joint and the animation manager. The triangle's corners are
    // (0, 0, 0), (1, 0, 0) and (0, 1, 0), and several expected export results follow from them.
    ASSERT_EQ(run(R"(
        scene = QelOce.Scene.create('s'); tolua.takeownership(scene)
        node = scene:addNode('a'); tolua.takeownership(node)
        local stl = 'solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n' ..
                    '   vertex 0 1 0\n  endloop\n endfacet\nendsolid t\n'
        local model = QelOce.ShapeModel.create(QelOce.importStlBuffer(stl, #stl)); tolua.takeownership(model)
        node:setDrawable(model)
        manager = QelOce.AnimationManager.getInstance()
        joint = QelOce.Joint.create('j'); tolua.takeownership(joint)
        empty = QelOce.Scene.create('e'); tolua.takeownership(empty)
    )"),
              "");
    // The order of this table matters. The case that creates walk has to precede those that add
    // channels and clips to it, and manager:clear() comes near the end because the two cases after
    // it check which animations survived.
    struct Case
    {
        const char* code;
        const char* expected; // the first result as text, or a part of the error text
    };
    // Binary STL takes 80 bytes of header, 4 for the triangle count and 50 per triangle: 84 + 50 =
    // 134 for scene and 84 for empty. The text form shows a corner at (0, 0, 1) that the input
    // lacks, so the input's y became z. The \255 in the bad scene name is an octal escape of C++
    // and puts the byte 0xAD into the chunk, which is not valid UTF-8 by itself. The key times {0,
    // 500} give walk its duration of 500.
    const Case cases[] = {
        {"return node:getId()", "a"},
        {"return scene:getNodeCount()", "1"},
        {"return rawequal(scene:getFirstNode(), node) and scene:getFirstNode():getId()", "a"},
        {"return rawequal(scene:getNext(), node) and scene:getNext() == nil", "true"},
        {"return scene:toJson():find('\\n') == nil and scene:toJson(2):find('\\n  \"animations\": %[%],\\n') == 2",
         "true"},
        {"return scene:toGltf_String('x') == scene:toGltf_String('y', false, true, 0)", "true"},
        {"return scene:toGltf_String('x', false, false):find('\\n') == #scene:toGltf_String('x', false, false)",
         "true"},
        {"return empty:toGltf_String('x') == ''", "true"},
        {"return scene:toStl_String():match('^[A-Za-z0-9+/]+=*$') ~= nil", "true"},
        {"return #scene:toStl_String(false, true, false)", "134"},
        {"return #empty:toStl_String(false, true, false)", "84"},
        {"return scene:toStl_String(true, false, false):match('vertex 0.000000 0.000000 1.000000')", "vertex 0.000000 0.000000 1.000000"},
        {"return scene:toKelmX(2.9):sub(1, 8)", "AQALAAAA"},
        {"return empty:toKelmX()", "nil"},
        {"return scene:getVertices():sub(1, 13)", "KelmXExporter"},
        {"return empty:toGltf_File('')", "false"},
        {"return empty:toGltf_File('/nonexistent-folder/x.gltf')", "true"},
        {"return scene:toGltf_File('/nonexistent-folder/x.gltf')", "false"},
        {"return scene:toStep_File('part.step')", "false"},
        {"return scene:toIGES_File('part.iges')", "false"},
        {"local bad = QelOce.Scene.create('bad\255'); tolua.takeownership(bad); return bad:toJson()",
         "error in function 'QelOce::Scene::toJson': "},
        {"return QelOce.Scene.toJson(node)", "argument #1 is 'QelOce::ShapeNode'; 'QelOce::Scene' expected"},
        {"return rawequal(manager, QelOce.AnimationManager.getInstance())", "true"},
        {"walk = manager:createAnimation('walk'); return manager:createAnimation('walk')", "nil"},
        {"return rawequal(manager:getAnimation('walk'), walk) and rawequal(manager:getAnimationByIndex(0), walk)",
         "true"},
        {"return walk:addChannel(joint, 9, 0, {}, {}, 4) == nil and walk:getChannelCnt()", "0"},
        {"return walk:addChannel(joint, 9, -1, {}, {}, 4)", "argument #4 is a negative key count"},
        {"return walk:addChannel(joint, 2, 1, {0}, {1}, 4)", "argument #3 is a property without key values"},
        {"return walk:addChannel(joint, 9, 3, {0, 500}, {}, 4)", "argument #5 is not a table of as many key times"},
        {"return walk:addChannel(node, 9, 2, {0, 500}, {1, 2}, 4) ~= nil and walk:getChannelCnt()", "1"},
        {"return walk:getDuration()", "500"},
        {"return walk:addClip('c', 0, 250):getId()", "c"},
        {"return walk:getClip('c'):getId() .. walk:getClipCount()", "c1"},
        {"return walk:getClipByIndex(5)", "nil"},
        {"walk:setEnabled(); return walk:isEnabled()", "false"},
        {"lone = manager:createAnimation('lone'); manager:clear(); return manager:getCnt()", "0"},
        // The registry's reference is gone; walk lives on through its channel, lone does not.
        {"return walk:getDuration()", "500"},
        {"return lone:getDuration()", "a handle of a destroyed object"},
    };
    for (const Case& c : cases)
    {
        const std::string result = value(c.code);
        // Searching for a part of the result lets one check serve plain results and error texts,
        // which carry a prefix and a function name.
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.code << "\n" << result;
    }
}

TEST_F(QelOceModuleTest, StatesOnOtherThreadsGetTheModule)
{
    // A null state is refused with 0; the registrations further down return 1.
    EXPECT_EQ(RegisterQelOce(nullptr), 0);
    lua_State* other = nullptr;
    // Starts a thread and waits for it, so the steps run strictly one after another. The captured
    // strings and the second state therefore need no lock between these calls.
    const auto onThread = [](const std::function<void()>& work) { std::thread(work).join(); };
    std::string registered, held, concurrent, afterClear;
    onThread([&] {
        other = luaL_newstate();
        luaL_openlibs(other);
        registered = std::to_string(RegisterQelOce(other));
    });
    EXPECT_EQ(registered, "1");

    // An animation made here, held by the other state through the process-wide registry.
    EXPECT_EQ(value("shared = QelOce.AnimationManager.getInstance():createAnimation('shared'); return shared:getDuration()"), "0");
    // held is a global of the other state, so the handle outlives this thread and can be tried
    // again after the animation is gone.
    onThread([&] { held = value(other, "held = QelOce.AnimationManager.getInstance():getAnimation('shared'); return held:getDuration()"); });
    EXPECT_EQ(held, "0");

    // Both states model at once.
    const std::string work = "for i = 1, 40 do local s = QelOce.cube(1, 2, 3); s:translate(i, 0, 0); s:Destroy() end; return 'done'";
    // From here to the join two threads run at the same time, each in its own Lua state. What they
    // share is the module and the modelling library beneath it. concurrent may be read only after
    // the join.
    std::thread worker([&] { concurrent = value(other, work); });
    EXPECT_EQ(value(work), "done");
    worker.join();
    EXPECT_EQ(concurrent, "done");

    // The animation dies here: the other state's handle is voided before its next call.
    EXPECT_EQ(value("QelOce.AnimationManager.getInstance():clear(); return 'cleared'"), "cleared");
    // pcall turns the failure into a value, so the chunk succeeds and returns the message as its
    // result.
    onThread([&] { afterClear = value(other, "local ok, e = pcall(held.getDuration, held); return e"); });
    EXPECT_NE(afterClear.find("a handle of a destroyed object"), std::string::npos) << afterClear;
    // TearDown closes only the fixture's state, so the second one is closed here, while scripting
    // is still installed.
    onThread([&] { lua_close(other); });
}

// A runtime state takes the module on this thread and then belongs to another
// (as a state the main thread hosted belongs to its own thread once started).
// An object of one of its handles dies here: its Lua state is not touched from
// here, and its owner voids the handle at its next entry into the module.
TEST_F(QelOceModuleTest, HandlesAreVoidedByTheThreadThatOwnsTheStateNow)
{
    // Only Init and GetLuaState are needed to get a usable Lua state; the module is then
    // registered in it directly, without the loading step that SetUp goes through.
    auto state = std::make_shared<QEL::CQELRuntimeState>("moved", QEL::QELRuntimeStateType_QEL);
    state->Init();
    lua_State* T = state->GetLuaState();
    ASSERT_NE(T, nullptr);
    ASSERT_EQ(RegisterQelOce(T), 1);
    EXPECT_EQ(value("return QelOce.AnimationManager.getInstance():createAnimation('moved'):getDuration()"), "0");
    EXPECT_EQ(value(T, "held = QelOce.AnimationManager.getInstance():getAnimation('moved'); return held:getDuration()"), "0");
    lua_getglobal(T, "held");
    // The userdata block holds a pointer to the object, and voiding a handle sets that pointer to
    // null. box stays valid after the pop because the global held keeps the userdata alive and Lua
    // does not move it.
    void* const* box = static_cast<void* const*>(lua_touserdata(T, -1));
    lua_pop(T, 1);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(*box, nullptr);

    // The two promises fix the order between the threads. handedOver makes the change of owner
    // happen before the animation is cleared, and died keeps the new owner out of the module until
    // that has happened.
    std::promise<void> handedOver, died;
    std::string afterDeath;
    std::thread owner([&] {
        state->SetOwnerThread(std::this_thread::get_id());
        handedOver.set_value();
        died.get_future().wait();
        afterDeath = value(T, "local ok, e = pcall(held.getDuration, held); return e");
    });
    handedOver.get_future().wait();
    EXPECT_EQ(value("QelOce.AnimationManager.getInstance():clear(); return 'cleared'"), "cleared");
    // This thread may look into the other state's userdata here because the owner is still waiting
    // on died. The pointer must still be set, although its object is already gone.
    EXPECT_NE(*box, nullptr) << "the handle was voided from a thread that does not own its state";
    died.set_value();
    owner.join();
    EXPECT_NE(afterDeath.find("a handle of a destroyed object"), std::string::npos) << afterDeath;
    // The owner's call to getDuration entered the module, which voided the handle before the
    // method could use it.
    EXPECT_EQ(*box, nullptr);
    // Gives the state back to this thread before the shared pointer releases it at the end of the
    // test.
    state->SetOwnerThread(std::this_thread::get_id());
}

// Each chunk joins several answers into one string. In the first, the kind 5 is the value of
// TopAbs_WIRE and 4 is the edge count; the sides must be linked by matching end points, since the
// second starts at (2, 2) where the first ended at (2, 0). In the second, a box of 2, 4, 6 spans
// -1 to 1, -2 to 2 and -3 to 3, rounded to four decimals to hide small deviations, and getOp gives
// union after setOp('Difference'). In the third, rawequal shows that the same handle comes back
// for a child.
TEST_F(QelOceModuleTest, SketchesAndTreesThroughScripts)
{
    // Four sides given out of order make one closed wire.
    EXPECT_EQ(value(R"(
        local sketch = QelOce.SketchNode.create(); tolua.takeownership(sketch)
        local sides = {{0, 0, 2, 0}, {2, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 0, 0}}
        for _, p in ipairs(sides) do
            local g = QelOce.GeomLineSegmentNode.create(); tolua.takeownership(g)
            g:setValue(p[1], p[2], 0, p[3], p[4], 0, 'xy')
            sketch:addChild(g)
        end
        local wire = sketch:toShape()
        local kind, edges = wire:ShapeType(), wire:getEdgeCount()
        wire:Destroy()
        return kind .. ' ' .. edges .. ' ' .. sketch:getTypeName() .. ' ' .. sketch:getPlaneString())"),
              "5 4 Sketch xy");
    // A centred box node, its colour and its operation tag.
    EXPECT_EQ(value(R"(
        local box = QelOce.ShapeNodeBox.create(); tolua.takeownership(box)
        box:setValue(2, 4, 6)
        local b = box:getDrawable():getShape():getBndBox()
        for i = 1, 6 do b[i] = string.format('%.4f', b[i]) end
        box:setColor({0.5, 0.25, 0, 1}); box:setOp('Difference')
        local c = box:getColor()
        return table.concat(b, ',') .. ' ' .. table.concat(c, ',') .. ' ' .. box:getOp())"),
              "-1.0000,-2.0000,-3.0000,1.0000,2.0000,3.0000 0.5,0.25,0,1 union");
    // Children come back typed as joints when they are.
    EXPECT_EQ(value(R"(
        local root = QelOce.ShapeNode.create('root'); tolua.takeownership(root)
        local j = QelOce.Joint.create('j'); tolua.takeownership(j)
        root:addChild(j)
        local first = root:getFirstChild()
        return tostring(rawequal(first, j)) .. first:getTypeName() .. tostring(root:findNode('j') ~= nil)
            .. tostring(j:getFirstChild()))"),
              "trueJointtruenil");
}

} // namespace
} // namespace qeloce::test
