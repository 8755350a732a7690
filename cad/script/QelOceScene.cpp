// The module's scene, animation, clip and animation-manager bindings, with the
// scene's writer entries. Every entry checks its handles as the node entries do.
#include "cad/script/QelOceRegistry.h"

#include "cad/exchange/GltfExporter.h"
#include "cad/exchange/JsonExporter.h"
#include "cad/exchange/KelmXExporter.h"
#include "cad/exchange/STLExporter.h"
#include "cad/exchange/SceneFileExporters.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Animation.h"
#include "cad/scene/AnimationClip.h"
#include "cad/scene/Scene.h"
#include "cad/script/QelOceBinding.h"

#include <nlohmann/json.hpp>

// The Lua headers are plain C, so they are included inside extern "C"; without it the linker would
// look for C++ names of the lua_ functions.
extern "C"
{
#include <lua.h>
}

#include <cmath>
#include <string>
#include <vector>

namespace qeloce::binding
{

namespace
{

// Names of the handle types. Pushing and checking use the same constant, so a handle pushed under
// one of these names is accepted by the self functions below that ask for that name.
const char* const kSceneType = "QelOce::Scene";
const char* const kAnimationType = "QelOce::Animation";
const char* const kClipType = "QelOce::AnimationClip";
const char* const kManagerType = "QelOce::AnimationManager";

// Reads the handle in argument 1. The entries use the result without a null test of their own, so
// they depend on the false flag, which keeps nil from being accepted.
Scene* selfScene(lua_State* L, const char* where)
{
    return static_cast<Scene*>(objectArg(L, 1, kSceneType, false, where));
}

Animation* selfAnimation(lua_State* L, const char* where)
{
    return static_cast<Animation*>(objectArg(L, 1, kAnimationType, false, where));
}

AnimationManager* selfManager(lua_State* L, const char* where)
{
    return static_cast<AnimationManager*>(objectArg(L, 1, kManagerType, false, where));
}

/// A whole number read as an unsigned 64-bit time (negative and NaN give 0).
uint64_t timeArg(lua_State* L, int index)
{
    // The fraction is cut off first, so 2.9 becomes 2. The test below is written as a negated
    // "greater than" because NaN fails every comparison and so ends up at 0 as well.
    const double value = std::trunc(numberArg(L, index));
    if (!(value > 0.0))
        return 0;
    // The literal rounds to 2^64 as a double. Anything that large is capped here, since converting
    // it to uint64_t would be undefined; the largest double below it still fits.
    return value >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(value);
}

// Passes the length explicitly, so zero bytes inside the text survive. lua_pushstring would stop
// at the first one.
void pushText(lua_State* L, const std::string& text) { lua_pushlstring(L, text.data(), text.size()); }

// ---- Scene ----

QELOCE_ENTRY(sceneCreate, "Scene::create")
{
    pushObject(L, Scene::create(textArg(L, 1)), kSceneType);
    return 1;
}
// Adds a new union node to the scene and hands it back. The script chooses only the text argument;
// the colour starts as red with alpha 1.
QELOCE_ENTRY(sceneAddNode, "Scene::addNode")
{
    Scene* scene = selfScene(L, where);
    ShapeNode* node = ShapeNode::create(textArg(L, 2), Color4F(1, 0, 0, 1), false, ShapeNodeUnion);
    scene->addNode(node);
    return pushFoundNode(L, node);
}
QELOCE_ENTRY(sceneToJson, "Scene::toJson")
{
    Scene* scene = selfScene(L, where);
    // Without a second argument the indent is -1, the value nlohmann::json::dump takes for compact
    // output on one line.
    pushText(L, JsonExporter::Dump(JsonExporter().Parse(*scene), intArg(L, 2, -1)));
    return 1;
}
QELOCE_ENTRY(sceneToGltfFile, "Scene::toGltf_File")
{
    Scene* scene = selfScene(L, where);
    const char* fileName = textArg(L, 2);
    GltfExporter exporter(scene, boolArg(L, 3, false));
    // A missing file name stops the expression before the exporter runs, so the script gets false
    // and no file is written.
    lua_pushboolean(L, fileName && exporter.ExportToFile(fileName, boolArg(L, 4, true), boolArg(L, 5, true),
                                                         boolArg(L, 6, true), boolArg(L, 7, false), intArg(L, 8)));
    return 1;
}
// Argument 2 is not read here. The exporter flag stays at position 3, as in toGltf_File, but the
// later positions differ: the integer is argument 5 here and argument 8 there.
QELOCE_ENTRY(sceneToGltfString, "Scene::toGltf_String")
{
    Scene* scene = selfScene(L, where);
    GltfExporter exporter(scene, boolArg(L, 3, false));
    std::string text;
    exporter.ExportToString(text, boolArg(L, 4, true), intArg(L, 5));
    pushText(L, text);
    return 1;
}
QELOCE_ENTRY(sceneGetNext, "Scene::getNext")
{
    return pushFoundNode(L, selfScene(L, where)->getNext());
}
QELOCE_ENTRY(sceneGetNodeCount, "Scene::getNodeCount")
{
    lua_pushnumber(L, selfScene(L, where)->getNodeCount());
    return 1;
}
QELOCE_ENTRY(sceneGetFirstNode, "Scene::getFirstNode")
{
    return pushFoundNode(L, selfScene(L, where)->getFirstNode());
}
QELOCE_ENTRY(sceneToKelmX, "Scene::toKelmX")
{
    Scene* scene = selfScene(L, where);
    KelmXExporter exporter;
    // The result is handled as zero-terminated text. lua_pushstring makes its own copy while the
    // exporter is still alive, so the pointer is not needed after this entry returns. A null
    // result reaches the script as nil.
    if (const char* text = exporter.SaveAsBinary(scene, intArg(L, 2)))
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}
QELOCE_ENTRY(sceneGetVertices, "Scene::getVertices")
{
    Scene* scene = selfScene(L, where);
    KelmXExporter exporter;
    // Same pattern as toKelmX: copy the text while the exporter exists, or give nil.
    if (const char* text = exporter.ExportDebugString(scene))
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}
QELOCE_ENTRY(sceneToStlString, "Scene::toStl_String")
{
    Scene* scene = selfScene(L, where);
    STLExporter exporter(scene, boolArg(L, 2, false));
    std::string text;
    // The whole document, zero bytes of a binary one included.
    exporter.ExportToString(text, boolArg(L, 3, false), boolArg(L, 4, true), boolArg(L, 5, false), intArg(L, 6));
    pushText(L, text);
    return 1;
}
QELOCE_ENTRY(sceneToStepFile, "Scene::toStep_File")
{
    Scene* scene = selfScene(L, where);
    // The writer's result goes back as a boolean, so the script has to test it to notice a failed
    // save.
    lua_pushboolean(L, STEPExporter().SaveToStepFile(scene, textArg(L, 2)));
    return 1;
}
QELOCE_ENTRY(sceneToIgesFile, "Scene::toIGES_File")
{
    Scene* scene = selfScene(L, where);
    lua_pushboolean(L, IGESExporter().SaveToIGESFile(scene, textArg(L, 2)));
    return 1;
}

// ---- Animation ----

QELOCE_ENTRY(animationAddChannel, "Animation::addChannel")
{
    // Adds a channel of keys to the animation. Arguments are the target node, the property, the
    // key count, a table of times, a flat table of values and a type number. The count and both
    // tables are checked before any buffer is sized, so the times table bounds the allocation.
    Animation* animation = selfAnimation(L, where);
    Node* target = static_cast<Node*>(objectArg(L, 2, "QelOce::Node", false, where));
    const int propertyId = intArg(L, 3);
    const int keyCount = intArg(L, 4);
    // This must not fall through: a negative count converted to size_t below would ask for an
    // enormous vector.
    if (keyCount < 0)
        badArg(L, 4, "a negative key count", where);
    // No keys means no channel and no return value. The property and the tables are not looked at
    // in this case.
    if (keyCount == 0)
        return 0;
    // The number of values that make up one key of this property; 0 marks a property that cannot
    // be animated through keys.
    const uint32_t components = Animation::ChannelRaw::getComponetSize(propertyId);
    if (components == 0)
        badArg(L, 3, "a property without key values", where);
    if (!lua_istable(L, 5) || lua_objlen(L, 5) < static_cast<size_t>(keyCount))
        badArg(L, 5, "not a table of as many key times as keys", where);
    if (!lua_istable(L, 6))
        badArg(L, 6, "not a table of key values", where);
    std::vector<uint32_t> times(static_cast<size_t>(keyCount));
    for (int i = 0; i < keyCount; ++i)
    {
        // Times are truncated and clamped to 32 bits: 2.7 gives 2, -1 and NaN give 0, and 5e9
        // gives 4294967295.
        const double t = std::trunc(tableNumber(L, 5, i + 1));
        times[i] = t > 0.0 ? (t < 4294967295.0 ? static_cast<uint32_t>(t) : UINT32_MAX) : 0u;
    }
    // Values lie key after key. With 3 keys of 4 components the table is read from 1 to 12, and
    // component 2 (from 0) of the second key is at Lua index 1 * 4 + 2 + 1 = 7.
    std::vector<double> values(static_cast<size_t>(keyCount) * components);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = tableNumber(L, 6, static_cast<int>(i + 1));
    // Unlike the times, a type outside the 32-bit range does not saturate; it falls back to 0, as
    // do negative numbers and NaN.
    const double type = std::trunc(numberArg(L, 7));
    Animation::Channel* channel =
        animation->createChannel(target, propertyId, static_cast<uint32_t>(keyCount), times.data(), values.data(),
                                 type > 0.0 && type < 4294967295.0 ? static_cast<uint32_t>(type) : 0u);
    pushObject(L, channel, "QelOce::Channel");
    return 1;
}
QELOCE_ENTRY(animationAddClip, "Animation::addClip")
{
    Animation* animation = selfAnimation(L, where);
    pushObject(L, animation->createClip(textArg(L, 2), timeArg(L, 3), timeArg(L, 4)), kClipType);
    return 1;
}
QELOCE_ENTRY(animationGetClip, "Animation::getClip")
{
    pushObject(L, selfAnimation(L, where)->getClip(textArg(L, 2)), kClipType);
    return 1;
}
QELOCE_ENTRY(animationGetClipByIndex, "Animation::getClipByIndex")
{
    Animation* animation = selfAnimation(L, where);
    const int index = intArg(L, 2);
    // The sign is tested before the cast, because -1 would turn into index 4294967295.
    pushObject(L, index < 0 ? nullptr : animation->getClip(static_cast<uint32_t>(index)), kClipType);
    return 1;
}
QELOCE_ENTRY(animationGetClipCount, "Animation::getClipCount")
{
    lua_pushnumber(L, selfAnimation(L, where)->getClipCount());
    return 1;
}
QELOCE_ENTRY(animationGetDuration, "Animation::getDuration")
{
    // Lua receives a double, which holds whole numbers exactly up to 2^53; a longer duration would
    // lose its lowest bits.
    lua_pushnumber(L, static_cast<double>(selfAnimation(L, where)->getDuration()));
    return 1;
}
QELOCE_ENTRY(animationGetChannelCnt, "Animation::getChannelCnt")
{
    lua_pushnumber(L, selfAnimation(L, where)->getChannelCount());
    return 1;
}
QELOCE_ENTRY(animationIsEnabled, "Animation::isEnabled")
{
    lua_pushboolean(L, selfAnimation(L, where)->isEnabled());
    return 1;
}
QELOCE_ENTRY(animationSetEnabled, "Animation::setEnabled")
{
    // Calling this without an argument passes false and so disables the animation.
    selfAnimation(L, where)->setEnabled(boolArg(L, 2, false));
    return 0;
}

QELOCE_ENTRY(clipGetId, "AnimationClip::getId")
{
    lua_pushstring(L, static_cast<AnimationClip*>(objectArg(L, 1, kClipType, false, where))->getId());
    return 1;
}

// ---- AnimationManager ----

QELOCE_ENTRY(managerGetInstance, "AnimationManager::getInstance")
{
    pushObject(L, AnimationManager::getInstance(), kManagerType);
    return 1;
}
QELOCE_ENTRY(managerCreateAnimation, "AnimationManager::createAnimation")
{
    // The result may be null, hence the guarded release. Pushing after the release relies on the
    // registry's own reference keeping the object alive.
    Animation* animation = selfManager(L, where)->createAnimation(textArg(L, 2));
    // The registry keeps the animation until its clear; the script's handle holds no reference.
    if (animation)
        animation->release();
    pushObject(L, animation, kAnimationType);
    return 1;
}
QELOCE_ENTRY(managerGetAnimation, "AnimationManager::getAnimation")
{
    AnimationManager* manager = selfManager(L, where);
    const char* id = textArg(L, 2);
    // A missing id gives a null handle without a lookup, so no null pointer is passed to the text
    // overload.
    pushObject(L, id ? manager->getAnimation(id) : nullptr, kAnimationType);
    return 1;
}
QELOCE_ENTRY(managerGetAnimationByIndex, "AnimationManager::getAnimationByIndex")
{
    AnimationManager* manager = selfManager(L, where);
    // The signed cast selects the lookup by index. A negative index is passed on as it is, whereas
    // getClipByIndex filters it out beforehand.
    pushObject(L, manager->getAnimation(static_cast<int32_t>(intArg(L, 2))), kAnimationType);
    return 1;
}
QELOCE_ENTRY(managerGetCnt, "AnimationManager::getCnt")
{
    lua_pushnumber(L, selfManager(L, where)->getCnt());
    return 1;
}
QELOCE_ENTRY(managerClear, "AnimationManager::clear")
{
    selfManager(L, where)->clear();
    return 0;
}

} // namespace

// The keys are the names scripts use, so renaming one breaks scripts even though the C++ still
// builds. The null pair ends the list and must stay last. A const array is local to its file
// unless an earlier declaration makes it extern, so other files need such a declaration to reach
// these tables.
const luaL_Reg kSceneMethods[] = {
    {"create", sceneCreate},
    {"addNode", sceneAddNode},
    {"toJson", sceneToJson},
    {"toGltf_File", sceneToGltfFile},
    {"toGltf_String", sceneToGltfString},
    {"getNext", sceneGetNext},
    {"getNodeCount", sceneGetNodeCount},
    {"getFirstNode", sceneGetFirstNode},
    {"toKelmX", sceneToKelmX},
    {"getVertices", sceneGetVertices},
    {"toStl_String", sceneToStlString},
    {"toStep_File", sceneToStepFile},
    {"toIGES_File", sceneToIgesFile},
    {nullptr, nullptr},
};

const luaL_Reg kAnimationMethods[] = {
    {"addChannel", animationAddChannel},
    {"addClip", animationAddClip},
    {"getClip", animationGetClip},
    {"getClipByIndex", animationGetClipByIndex},
    {"getClipCount", animationGetClipCount},
    {"getDuration", animationGetDuration},
    {"getChannelCnt", animationGetChannelCnt},
    {"isEnabled", animationIsEnabled},
    {"setEnabled", animationSetEnabled},
    {nullptr, nullptr},
};

const luaL_Reg kAnimationClipMethods[] = {{"getId", clipGetId}, {nullptr, nullptr}};

// getInstance is the way to a manager handle in this table; the other methods expect that handle
// as argument 1.
const luaL_Reg kAnimationManagerMethods[] = {
    {"getInstance", managerGetInstance},
    {"createAnimation", managerCreateAnimation},
    {"getAnimation", managerGetAnimation},
    {"getAnimationByIndex", managerGetAnimationByIndex},
    {"getCnt", managerGetCnt},
    {"clear", managerClear},
    {nullptr, nullptr},
};

} // namespace qeloce::binding
