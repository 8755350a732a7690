/*
 * Gives scripts control of the scene's current camera and installs the scene part of the script
 * API. Camera calls look the camera up through IScene each time, so they follow a camera switch
 * without any stored pointer. Following and mode changes work on a CAutoCamera and silently do
 * nothing with another kind of camera. RegisterSceneScriptApi hands over two hooks and a loader;
 * the loader later fills a scripting state with the scene namespaces, this one last.
 */
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scriptapi/scene/KelmScriptingCharacter.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "scriptapi/scene/KelmScriptingSceneApi.h"
#include "scriptapi/scene/KelmScriptingTerrain.h"
#include "scriptapi/scene/KelmScriptingWorld.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingScene.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "app/KelmEngineSettings.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "scene/IScene.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/SceneObject.h"

#include <atomic>

using KelmEngine::CBaseCamera;
using KelmEngine::DVector3;

namespace KelmScripting
{
namespace
{
CBaseCamera* CurrentCamera() { return KelmEngine::IScene::GetInstance().GetCurrentCamera(); }

// Narrows to float: near 20000 the steps between floats are about 0.002, so finer detail of the
// double position does not reach the script.
void SplitCameraPoint(const DVector3& v, float& x, float& y, float& z)
{
    x = (float)v.x;
    y = (float)v.y;
    z = (float)v.z;
}

// The cast gives null both without a camera and for another camera class, so one test in the
// caller covers both cases.
KelmEngine::CAutoCamera* CurrentAutoCamera() { return dynamic_cast<KelmEngine::CAutoCamera*>(CurrentCamera()); }

// The mode decides what a, b and c mean: ThirdPerson(0, 8, 2, 1.5) arrives as mode 3 with 8, 2,
// 1.5, while Fixed passes a point as x, y, z under mode 11.
void FollowBiped(int transition, int mode, double a, double b, double c)
{
    if (KelmEngine::CAutoCamera* camera = CurrentAutoCamera())
        camera->FollowBiped(nullptr, transition, mode, a, b, c);
}

/// The scene-manager frame: the KelmScene namespace with its classes, the world
/// namespaces (none yet), KelmTerrain, then KelmCamera.
void LoadSceneManagerApi(lua_State* L)
{
    LoadKelmScene(L);
    KelmScene::RegisterEvents(L);
    RegisterCreateWorld(L);
    LoadKelmWorld(L);
    KelmTerrain::RegisterNamespace(L);
    KelmCamera::RegisterNamespace(L);
}

} // namespace

void KelmCamera::FollowObject(const KelmObject& obj)
{
    KelmEngine::CBaseObject* target = obj.get();
    KelmEngine::CSceneObject* scene = KelmEngine::CSceneObject::GetInstance();
    // An empty handle leaves both the current player and the camera target as they were.
    if (target == nullptr)
        return;
    // Relies on the order of the type enum: _Biped and the types numbered after it count as
    // characters. Other objects are followed without becoming the player.
    if (scene != nullptr && target->GetMyType() >= KelmEngine::_Biped)
        scene->SetCurrentPlayer(target);
    if (KelmEngine::CAutoCamera* camera = CurrentAutoCamera())
        camera->SetFollowTarget(target);
}

void KelmCamera::FollowObjectByName(const char* name)
{
    KelmObject obj = KelmSceneApi::GetObjectByName(name);
    // Holds a counted reference until FollowObject returns, since that method works on a raw
    // pointer across the player and camera calls.
    KelmEngine::ref_ptr<KelmEngine::CBaseObject> keep(obj.get());
    FollowObject(obj);
}

void KelmCamera::FirstPerson(int transition, float distance, float liftup) { FollowBiped(transition, 2, distance, liftup, 0.0); }
void KelmCamera::ThirdPerson(int transition, float distance, float liftup, float rotation) { FollowBiped(transition, 3, distance, liftup, rotation); }
void KelmCamera::Default(int transition, float a, float b) { FollowBiped(transition, 5, a, b, 0.0); }
void KelmCamera::Fixed(int transition, float x, float y, float z) { FollowBiped(transition, 11, x, y, z); }

void KelmCamera::GetPosition(float& x, float& y, float& z)
{
    CBaseCamera* camera = CurrentCamera();
    SplitCameraPoint(camera ? camera->GetEyePosition() : DVector3(0.0, 0.0, 0.0), x, y, z);
}

void KelmCamera::GetLookAtPosition(float& x, float& y, float& z)
{
    CBaseCamera* camera = CurrentCamera();
    SplitCameraPoint(camera ? camera->GetLookAtPosition() : DVector3(0.0, 0.0, 0.0), x, y, z);
}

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
    typedef KelmCamera C;
    // The pure_out_value policies turn the three reference parameters into return values, so a
    // script writes x, y, z = KelmCamera.GetPosition(). The two FollowObject entries are told
    // apart by the argument: an object handle or a name.
    module(L)
    [
        namespace_("KelmCamera", luabind::main_thread_only)
        [
            def("GetPosition", &C::GetPosition, pure_out_value(_1) + pure_out_value(_2) + pure_out_value(_3)),
            def("GetLookAtPosition", &C::GetLookAtPosition, pure_out_value(_1) + pure_out_value(_2) + pure_out_value(_3)),
            def("FollowObject", &C::FollowObject),
            def("FollowObject", &C::FollowObjectByName),
            def("FirstPerson", &C::FirstPerson),
            def("ThirdPerson", &C::ThirdPerson),
            def("Default", &C::Default),
            def("Fixed", &C::Fixed),
            def("GetKeyMap", &C::GetKeyMap),
            def("SetKeyMap", &C::SetKeyMap),
            def("GetAttributeObject", &C::GetAttributeObject)
        ]
    ];
}

void RegisterSceneScriptApi()
{
    // An attribute object that is not a CBaseObject fails the cast and is pushed as a KelmObject
    // built from null.
    KelmAttributeObject::SetSceneObjectPusher([](lua_State* L, KelmEngine::IAttributeFields* obj) {
        luabind::detail::push(L, KelmObject(dynamic_cast<KelmEngine::CBaseObject*>(obj)));
    });
    // Loading the game effect set turns the scene's lighting on and its shadows off.
    KelmEngine::KelmEngineSettings::SetGameEffectSetSceneHook([] {
        KelmSceneApi::EnableLighting(true);
        KelmSceneApi::SetShadowMethod(0);
    });
    // The loader goes in as a function pointer because no scripting state is at hand here.
    SetScriptApiBlock(ScriptApiBlock::SceneManager, &LoadSceneManagerApi);
}
} // namespace KelmScripting
