/*
 * Publishes the QelOce classes and free functions to a Lua state through tolua++ and installs that
 * registration with the host's scripting layer. InstallCadScripting hands over RegisterQelOce,
 * which declares the type names, walks the static class table to create each class with its
 * methods, wraps tolua.cast with a checked version and finally has the state tracked so that
 * handles of dead objects are voided. Registration, handle collectors and the checked cast hold
 * the module's mutex while they run. UninstallCadScripting takes back the handler, the log routes
 * and the tracking.
 */
#include "cad/script/QelOceScripting.h"

#include "cad/node/ShapeNode.h"
#include "cad/node/SketchNode.h"
#include "cad/scene/Joint.h"
#include "cad/scene/Logger.h"
#include "cad/scene/Scene.h"
#include "cad/script/QelOceBinding.h"
#include "cad/script/QelOceRegistry.h"
#include "qel/runtime/QELScriptingState.h"
#include "qel/runtime/QelOceEntry.h"

extern "C"
{
#include <lua.h>
}
#include <tolua++.h>

#include <cstring>
#include <mutex>

namespace qeloce
{

namespace
{

using binding::kFreeFunctions;

// A type name used in kClasses must be listed here too: tolua_usertype creates the metatable that
// tolua_cclass later looks up by that name.
const char* const kQelOceTypeNames[] = {
    "QelOce::QEL_TopoDS_Shape", "QelOce::Mesh", "QelOce::Model", "QelOce::MeshSkin", "QelOce::Joint",
    "QelOce::TopoModel", "QelOce::Scene", "QelOce::Node", "QelOce::ShapeModel", "QelOce::ShapeNode",
#define KELM_QELOCE_TYPE_NAME(Class) "QelOce::" #Class,
    KELM_QELOCE_PRIMITIVE_CLASSES(KELM_QELOCE_TYPE_NAME) "QelOce::SketchNode",
    KELM_QELOCE_GEOMETRY_CLASSES(KELM_QELOCE_TYPE_NAME)
#undef KELM_QELOCE_TYPE_NAME
    "QelOce::Animation", "QelOce::Channel", "QelOce::AnimationClip", "QelOce::AnimationManager",
};

// Collectors, run only for handles a script took ownership of (tolua.takeownership).

int releaseNodeHandle(lua_State* L)
{
    // Garbage collection can start inside an entry that already holds this mutex, so the lock
    // works here only because the mutex is recursive.
    const std::lock_guard<std::recursive_mutex> lock(binding::moduleMutex());
    // A handle voided after its object died reads null, which keeps release() from reaching freed
    // memory. The cast from void* requires that handles of node classes store the address of the
    // Node part.
    if (void* object = tolua_tousertype(L, 1, nullptr))
        static_cast<Node*>(object)->release();
    return 0;
}

int releaseModelHandle(lua_State* L)
{
    const std::lock_guard<std::recursive_mutex> lock(binding::moduleMutex());
    if (void* object = tolua_tousertype(L, 1, nullptr))
        static_cast<ShapeModel*>(object)->release();
    return 0;
}

int releaseSceneHandle(lua_State* L)
{
    const std::lock_guard<std::recursive_mutex> lock(binding::moduleMutex());
    if (void* object = tolua_tousertype(L, 1, nullptr))
        static_cast<Scene*>(object)->release();
    return 0;
}

/// For classes whose objects have other owners: the handle frees nothing
/// (tolua++ would otherwise free() the object).
int keepObjectOfHandle(lua_State*) { return 0; }

// One row per script class. The base is given by its full type name, such as "QelOce::Node", or as
// an empty string when there is none.
struct ClassEntry
{
    const char* scriptName;
    const char* typeName;
    const char* base;
    lua_CFunction collector;
    const luaL_Reg* entries;
};

// The registration loop stops at a null name, so a class without methods needs this list rather
// than a null pointer.
const luaL_Reg kNoEntries[] = {{nullptr, nullptr}};

// Rows are declared in order, and a class takes over the bases its parent has at that moment. Rows
// deriving from ShapeNode therefore belong below it; Joint stands above and is declared a second
// time.
const ClassEntry kClasses[] = {
    {"QEL_TopoDS_Shape", "QelOce::QEL_TopoDS_Shape", "", keepObjectOfHandle, binding::kShapeMethods},
    {"MeshSkin", "QelOce::MeshSkin", "", keepObjectOfHandle, binding::kMeshSkinMethods},
    {"Joint", "QelOce::Joint", "QelOce::ShapeNode", releaseNodeHandle, binding::kJointMethods},
    {"Scene", "QelOce::Scene", "", releaseSceneHandle, binding::kSceneMethods},
    {"Node", "QelOce::Node", "", releaseNodeHandle, kNoEntries},
    {"ShapeModel", "QelOce::ShapeModel", "", releaseModelHandle, binding::kShapeModelMethods},
    {"ShapeNode", "QelOce::ShapeNode", "QelOce::Node", releaseNodeHandle, binding::kShapeNodeMethods},
#define KELM_QELOCE_NODE_CLASS_ENTRY(Class)                                                                          \
    {#Class, "QelOce::" #Class, "QelOce::ShapeNode", releaseNodeHandle, binding::k##Class##Methods},
    KELM_QELOCE_PRIMITIVE_CLASSES(KELM_QELOCE_NODE_CLASS_ENTRY)
    {"SketchNode", "QelOce::SketchNode", "QelOce::ShapeNode", releaseNodeHandle, binding::kSketchNodeMethods},
    KELM_QELOCE_GEOMETRY_CLASSES(KELM_QELOCE_NODE_CLASS_ENTRY)
#undef KELM_QELOCE_NODE_CLASS_ENTRY
    {"Animation", "QelOce::Animation", "", keepObjectOfHandle, binding::kAnimationMethods},
    {"Channel", "QelOce::Channel", "", keepObjectOfHandle, kNoEntries},
    {"AnimationClip", "QelOce::AnimationClip", "", keepObjectOfHandle, binding::kAnimationClipMethods},
    {"AnimationManager", "QelOce::AnimationManager", "", keepObjectOfHandle, binding::kAnimationManagerMethods},
};

/// Whether the native node is of the named node class (or derives from it).
bool nodeIsOfType(Node* node, const char* type)
{
    if (std::strcmp(type, "QelOce::Node") == 0)
        return true;
    if (std::strcmp(type, "QelOce::ShapeNode") == 0)
        return dynamic_cast<ShapeNode*>(node) != nullptr;
    if (std::strcmp(type, "QelOce::Joint") == 0)
        return dynamic_cast<Joint*>(node) != nullptr;
    if (std::strcmp(type, "QelOce::SketchNode") == 0)
        return dynamic_cast<SketchNode*>(node) != nullptr;
// Expands to one test per class in the two lists. A node class outside them needs its own test
// above, or casts down to it are refused.
#define KELM_QELOCE_NODE_TYPE_TEST(Class)                                                                            \
    if (std::strcmp(type, "QelOce::" #Class) == 0)                                                                   \
        return dynamic_cast<Class*>(node) != nullptr;
    KELM_QELOCE_PRIMITIVE_CLASSES(KELM_QELOCE_NODE_TYPE_TEST)
    KELM_QELOCE_GEOMETRY_CLASSES(KELM_QELOCE_NODE_TYPE_TEST)
#undef KELM_QELOCE_NODE_TYPE_TEST
    return false;
}

bool isModuleType(const char* type) { return type && std::strncmp(type, "QelOce::", 8) == 0; }

/// tolua.cast, refusing to retype a module handle as an unrelated class: a
/// handle may become a base class, or a node class its native node has.
int guardedCast(lua_State* L)
{
    const std::lock_guard<std::recursive_mutex> lock(binding::moduleMutex());
    const char* target = lua_tostring(L, 2);
    const char* given = lua_isuserdata(L, 1) ? tolua_typename(L, 1) : nullptr;
    lua_pop(L, 1); // the type name pushed by tolua_typename
    if (isModuleType(given) || isModuleType(target))
    {
        tolua_Error error{};
        // Covers the same class and casts to a base, judged by the handle's script type alone.
        bool allowed = target && isModuleType(given) && isModuleType(target) &&
                       tolua_isusertype(L, 1, target, 0, &error);
        // Casts down the node tree are judged by the native object. A handle typed QelOce::Node
        // that holds a Joint fails the first test for "QelOce::Joint", passes this one as a Node,
        // and is allowed by the dynamic_cast.
        if (!allowed && target && isModuleType(given) && isModuleType(target) &&
            tolua_isusertype(L, 1, "QelOce::Node", 0, &error))
        {
            auto* node = static_cast<Node*>(tolua_tousertype(L, 1, nullptr));
            allowed = node && nodeIsOfType(node, target);
        }
        if (!allowed)
            return luaL_error(L, "tolua.cast: a '%s' cannot be used as a '%s'", given ? given : "value",
                              target ? target : "nil");
    }
    // Upvalue 1 is the cast function that was replaced. It goes beneath the arguments, so with two
    // of them the stack holds three values and the call passes 3 - 1 = 2.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

void guardCast(lua_State* L)
{
    lua_getglobal(L, "tolua");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "cast");
    // When a state is registered again, the wrapper found here is left alone instead of being
    // wrapped in itself.
    if (lua_tocfunction(L, -1) == guardedCast || !lua_isfunction(L, -1))
    {
        lua_pop(L, 2);
        return;
    }
    // Takes the previous function off the stack as the upvalue, leaving the tolua table just below
    // the new closure for lua_setfield.
    lua_pushcclosure(L, guardedCast, 1);
    lua_setfield(L, -2, "cast");
    lua_pop(L, 1);
}

} // namespace

int RegisterQelOce(lua_State* L)
{
    if (!L)
        return 0;
    // Any thread's state may register; the module's mutex keeps its users apart.
    const std::lock_guard<std::recursive_mutex> lock(binding::moduleMutex());
    // Must come before guardCast, which looks for the global tolua table this creates.
    tolua_open(L);
    for (const char* type : kQelOceTypeNames)
        tolua_usertype(L, type);
    tolua_module(L, nullptr, 0);
    tolua_beginmodule(L, nullptr);
    tolua_module(L, "QelOce", 0);
    tolua_beginmodule(L, "QelOce");
    for (const luaL_Reg* entry = kFreeFunctions; entry->name; ++entry)
        tolua_function(L, entry->name, entry->func);
    for (const ClassEntry& cls : kClasses)
    {
        tolua_cclass(L, cls.scriptName, cls.typeName, cls.base, cls.collector);
        tolua_beginmodule(L, cls.scriptName);
        for (const luaL_Reg* entry = cls.entries; entry->name; ++entry)
            tolua_function(L, entry->name, entry->func);
        tolua_endmodule(L);
    }
    // Joint is declared before its base: declared again, it also knows the
    // bases of ShapeNode (a joint is a Node where one is expected).
    tolua_cclass(L, "Joint", "QelOce::Joint", "QelOce::ShapeNode", releaseNodeHandle);
    tolua_endmodule(L);
    tolua_endmodule(L);
    guardCast(L);
    binding::trackState(L);
    return 1;
}

void InstallCadScripting()
{
    // The library registration is added once per process, while the handlers below are set on each
    // call, so installing after an uninstall restores them.
    static std::once_flag installed;
    std::call_once(installed, [] {
        QelOce_PlaceHolder();
        KelmScripting::CQELScriptingState::AddKelmLibRegistration(
            "QelOce", [](KelmScripting::CQELScriptingState& state) { QelOce_StaticLoad(state.GetLuaState()); });
    });
    QelOceScripting::SetRegisterFunc(RegisterQelOce);
    // The layer's error reports and its console hook reach the application log; the
    // lower levels carry the JSON writer's trace of node names and stay unrouted.
    Logger::set(Logger::LEVEL_ERROR, [](Logger::Level, const char* text) { WriteLog(text); });
    setPrintHandler(WriteLog);
}

void UninstallCadScripting()
{
    QelOceScripting::SetRegisterFunc(nullptr);
    Logger::set(Logger::LEVEL_ERROR, Logger::Callback());
    setPrintHandler(nullptr);
    // Clears the list of states as well, so a state must go through RegisterQelOce again before
    // its handles are voided once more.
    binding::stopTracking();
}

} // namespace qeloce
