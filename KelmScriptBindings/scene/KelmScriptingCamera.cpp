/*
 * Gives scripts a KelmCamera table for reading the current camera's positions, reaching its
 * attribute object and changing the key map. The camera is fetched anew on each call and may be
 * null, so the functions that use it each have a fallback. Binding happens in a loader that is
 * handed over as the scene manager block.
 */
#include "KelmScriptBindings/scene/KelmScriptingCamera.h"
#include "KelmScriptBindings/scene/KelmScriptingMiniSceneGraph.h"
#include "KelmScriptBindings/scene/KelmScriptingTerrain.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingScene.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"

using KelmEngine::CBaseCamera;
using KelmEngine::DVector3;

namespace KelmScripting
{
namespace
{
CBaseCamera* CurrentCamera() { return KelmEngine::IScene::GetInstance().GetCurrentCamera(); }

void SplitCameraPoint(const DVector3& v, float& x, float& y, float& z)
{
    // Narrowing to float loses detail far from the origin: 16777217.0 arrives as 16777216.
    x = (float)v.x;
    y = (float)v.y;
    z = (float)v.z;
}

void LoadSceneManagerApi(lua_State* L)
{
    KelmScene::RegisterEvents(L);
    RegisterCreateWorld(L);
    KelmCamera::RegisterNamespace(L);
    KelmTerrain::RegisterNamespace(L);
    KelmMiniSceneGraph::Register(L);
}
} // namespace

void KelmCamera::GetPosition(float& x, float& y, float& z)
{
    CBaseCamera* camera = CurrentCamera();
    // Without a camera the script receives 0, 0, 0, which it cannot tell from a camera at the
    // origin.
    SplitCameraPoint(camera ? camera->GetEyePosition() : DVector3(0.0, 0.0, 0.0), x, y, z);
}

void KelmCamera::GetLookAtPosition(float& x, float& y, float& z)
{
    CBaseCamera* camera = CurrentCamera();
    SplitCameraPoint(camera ? camera->GetLookAtPosition() : DVector3(0.0, 0.0, 0.0), x, y, z);
}

// The key map is static in CBaseCamera, so this works without a current camera.
int KelmCamera::GetKeyMap(int key) { return (int)CBaseCamera::GetKeyMap(key); }

void KelmCamera::SetKeyMap(int key, int virtualKey) { CBaseCamera::SetKeyMap(key, (KelmEngine::EVirtualKey)virtualKey); }

KelmAttributeObject KelmCamera::GetAttributeObject()
{
    CBaseCamera* camera = CurrentCamera();
    return camera ? KelmAttributeObject(camera) : KelmAttributeObject();
}

void KelmCamera::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    // The three out-values take no Lua arguments and come back as results, so a script writes
    // local x, y, z = KelmCamera.GetPosition().
    module(L)
    [
        namespace_("KelmCamera")
        [
            def("GetPosition", &KelmCamera::GetPosition, pure_out_value(_1) + pure_out_value(_2) + pure_out_value(_3)),
            def("GetLookAtPosition", &KelmCamera::GetLookAtPosition, pure_out_value(_1) + pure_out_value(_2) + pure_out_value(_3)),
            def("GetKeyMap", &KelmCamera::GetKeyMap),
            def("SetKeyMap", &KelmCamera::SetKeyMap),
            def("GetAttributeObject", &KelmCamera::GetAttributeObject)
        ]
    ];
}

// Passes only the loader's address; the loader binds into whichever Lua state it is later called
// with.
void RegisterSceneScriptApi() { SetScriptApiBlock(ScriptApiBlock::SceneManager, &LoadSceneManagerApi); }
} // namespace KelmScripting
