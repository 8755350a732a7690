/*
 * Lets scripts drive a CMiniSceneGraph through a small handle: its objects, camera, sky, sun, fog,
 * render target and drawing. Instance methods fetch the graph with Get() at each call and fall
 * back to doing nothing, or to an empty handle, zero, false or null, when there is none. Objects,
 * assets and attributes cross the boundary as handles of their own, which are unwrapped on the way
 * in and wrapped on the way out. Named graphs come from the CSceneObject singleton, and
 * Registration publishes the class together with the free functions that look graphs up.
 */
#include "scriptapi/scene/KelmScriptingMiniSceneGraph.h"

#include "scriptapi/scene/KelmScriptingObject.h"
#include "scriptapi/scene/KelmScriptingPicking.h"
#include "scriptapi/scene/KelmScriptingSceneApi.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/AssetEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "math/NumberCast.h"
#include "scene/effects/SunLight.h"
#include "scene/effects/SkyMesh.h"
#include "math/Color.h"
#include "math/LinearColor.h"
#include "math/ShapeSphere.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/graph/SceneObject.h"

#include <cstdio>
#include <cstring>

using KelmEngine::CMiniSceneGraph;
using KelmEngine::CSceneObject;

namespace KelmScripting
{
// The pointer is not tested here: the lookup functions pass on whatever the scene returned, and
// callers find out through IsValid whether a graph is behind the handle.
KelmMiniSceneGraph::KelmMiniSceneGraph(CMiniSceneGraph* pGraph) : m_pGraph(pGraph) {}

bool KelmMiniSceneGraph::IsValid() const { return Get() != nullptr; }

// A missing graph gives null and not an empty text, so native callers must test the result before
// using it as a string.
const char* KelmMiniSceneGraph::GetName() const
{
    CMiniSceneGraph* pGraph = Get();
    return pGraph != nullptr ? pGraph->GetIdentifier().c_str() : nullptr;
}

void KelmMiniSceneGraph::SetName(const char* name)
{
    if (CMiniSceneGraph* pGraph = Get(); pGraph && name)
        pGraph->SetName(name);
}

void KelmMiniSceneGraph::SetVisible(bool visible)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->SetVisibility(visible);
}

// False covers both a hidden graph and a missing one.
bool KelmMiniSceneGraph::IsVisible() const { return Get() && Get()->IsVisible(); }

KelmAttributeObject KelmMiniSceneGraph::GetAttributeObjectCamera() const
{
    CMiniSceneGraph* pGraph = Get();
    KelmEngine::CCanvasCamera* camera = pGraph ? pGraph->GetCamera() : nullptr;
    return camera ? KelmAttributeObject(camera) : KelmAttributeObject();
}

// A null or empty name means the graph itself; otherwise the name selects one of its parts. The
// comparison is exact, so "sky" finds the sky while "Sky" falls through to the empty object at the
// end.
KelmAttributeObject KelmMiniSceneGraph::GetAttributeObjectByName(const char* name) const
{
    CMiniSceneGraph* pGraph = Get();
    if (pGraph == nullptr)
        return KelmAttributeObject();
    if (name == nullptr || name[0] == '\0')
        return KelmAttributeObject(pGraph);
    if (std::strcmp(name, "camera") == 0)
        return GetAttributeObjectCamera();
    if (std::strcmp(name, "sky") == 0)
    {
        // A graph may have no current sky, so this part needs its own null test before it is
        // wrapped.
        KelmEngine::CSkyMesh* sky = pGraph->GetCurrentSky();
        return sky ? KelmAttributeObject(sky) : KelmAttributeObject();
    }
    if (std::strcmp(name, "sun") == 0)
        return KelmAttributeObject(pGraph->GetSunLight());
    return KelmAttributeObject();
}

// The graph is searched only when both it and the name exist; otherwise the script gets an empty
// handle and no error.
KelmObject KelmMiniSceneGraph::GetObject(const char* name) const
{
    CMiniSceneGraph* pGraph = Get();
    return (pGraph && name) ? KelmObject(pGraph->GetObject(name, false)) : KelmObject();
}

// The form without a radius is the radius search with 0.01, so a script that knows a position only
// roughly should pass a radius of its own.
KelmObject KelmMiniSceneGraph::GetObjectAt(float x, float y, float z) const { return GetObjectAt4(x, y, z, 0.01f); }

KelmObject KelmMiniSceneGraph::GetObjectAt4(float x, float y, float z, float radius) const
{
    CMiniSceneGraph* pGraph = Get();
    return pGraph ? KelmObject(pGraph->GetObject(x, y, z, radius)) : KelmObject();
}

// The integer is the graph's own result; 0 is also returned when the graph or the name is missing,
// so it does not tell these cases apart.
int KelmMiniSceneGraph::DestroyObject(const char* name)
{
    CMiniSceneGraph* pGraph = Get();
    return (pGraph && name) ? pGraph->DestroyObject(std::string(name), false) : 0;
}

int KelmMiniSceneGraph::DestroyObjectHandle(const KelmObject& obj)
{
    CMiniSceneGraph* pGraph = Get();
    // The handle is tested as well as the graph, because a handle without an object yields null
    // and must not reach DestroyObject.
    return (pGraph && obj.get()) ? pGraph->DestroyObject(obj.get()) : 0;
}

int KelmMiniSceneGraph::RemoveObject(const char* name)
{
    CMiniSceneGraph* pGraph = Get();
    return (pGraph && name) ? pGraph->RemoveObject(std::string(name), false) : 0;
}

int KelmMiniSceneGraph::RemoveObjectHandle(const KelmObject& obj)
{
    CMiniSceneGraph* pGraph = Get();
    return (pGraph && obj.get()) ? pGraph->RemoveObject(obj.get()) : 0;
}

// An empty handle is ignored, so the graph is never asked to adopt a null child.
void KelmMiniSceneGraph::AddChild(const KelmObject& obj)
{
    if (CMiniSceneGraph* pGraph = Get(); pGraph && obj.get())
        pGraph->AddChild(obj.get());
}

// Unlike AddChild, this does not filter empty handles: the graph receives a null actor when the
// script passes one.
void KelmMiniSceneGraph::SetActor(const KelmObject& obj)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->SetActor(obj.get());
}

KelmObject KelmMiniSceneGraph::GetActor() const { return Get() ? KelmObject(Get()->GetActor()) : KelmObject(); }

KelmAssetObject KelmMiniSceneGraph::GetTexture() const
{
    KelmEngine::TextureEntity* texture = Get() ? Get()->GetTexture() : nullptr;
    return texture ? KelmAssetObject(static_cast<KelmEngine::AssetEntity*>(texture)) : KelmAssetObject();
}

void KelmMiniSceneGraph::CameraZoomSphere(float x, float y, float z, float radius)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraZoomSphere(KelmEngine::CShapeSphere(KelmEngine::Vector3(x, y, z), radius));
}

// A short form of SaveToFileEx: the size goes in as the width, the format is 3 and the rest is 0.
// SaveToFile(name, 256) makes the same graph call as SaveToFileEx(name, 256, 0, 3, 0, 0, 0, 0, 0).
int KelmMiniSceneGraph::SaveToFile(const char* fileName, int imageSize)
{
    CMiniSceneGraph* pGraph = Get();
    return (pGraph && fileName) ? pGraph->SaveToFile(fileName, imageSize, 0, 3, 0, 0, 0, 0, 0) : 0;
}

int KelmMiniSceneGraph::SaveToFileEx(const char* fileName, int width, int height, int format, int mipLevels, int left, int top, int srcWidth, int srcHeight)
{
    CMiniSceneGraph* pGraph = Get();
    return (pGraph && fileName) ? pGraph->SaveToFile(fileName, width, height, format, mipLevels, left, top, srcWidth, srcHeight) : 0;
}

void KelmMiniSceneGraph::SetRenderTargetSize(int width, int height)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->SetRenderTargetSize(width, height);
}

// There are three outcomes: an empty handle clears the mask, a texture replaces it, and an asset
// that is not a texture leaves the current mask as it was.
void KelmMiniSceneGraph::SetMaskTexture(const KelmAssetObject& texture)
{
    CMiniSceneGraph* pGraph = Get();
    if (pGraph == nullptr)
        return;
    KelmEngine::IAttributeFields* asset = texture.GetAssetEntity();
    if (asset == nullptr)
    {
        // This branch must stay apart from the failed texture conversion below; merging the two
        // would make a wrong asset type clear the mask.
        pGraph->SetMaskTexture(nullptr);
        return;
    }
    if (KelmEngine::TextureEntity* t = AssetScriptServices().AsTexture(asset))
        pGraph->SetMaskTexture(t);
}

void KelmMiniSceneGraph::EnableActiveRendering(bool enable)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->EnableActiveRendering(enable);
}

bool KelmMiniSceneGraph::IsActiveRenderingEnabled() const { return Get() && Get()->IsActiveRenderingEnabled(); }

// Script coordinates are floats while the pick takes integers, hence the saturating conversion,
// which keeps out-of-range values from an undefined cast. The filter name is resolved to a
// callback, which goes to the pick together with the maximum distance.
KelmObject KelmMiniSceneGraph::MousePick(float x, float y, float maxDistance, const char* filter)
{
    CMiniSceneGraph* pGraph = Get();
    KelmEngine::OBJECT_FILTER_CALLBACK fn = GetFilterFuncByName(filter);
    if (pGraph == nullptr)
        return KelmObject();
    // Starting from null makes a miss well defined: unless the pick stores an object, the script
    // gets a handle built from null.
    KelmEngine::CBaseObject* picked = nullptr;
    pGraph->PickObject(KelmEngine::SaturatingCast<int>(x), KelmEngine::SaturatingCast<int>(y), &picked, maxDistance, fn);
    return KelmObject(picked);
}

void KelmMiniSceneGraph::ShowHeadOnDisplay(bool show)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->ShowHeadOnDisplay(show);
}

bool KelmMiniSceneGraph::IsHeadOnDisplayShown() const { return Get() && Get()->IsHeadOnDisplayShown(); }

// Only the lookup differs from CreateSkyBox. An unknown or null key does not stop the call: it
// goes on with an empty asset handle, so the graph is asked for a sky box with a null mesh.
bool KelmMiniSceneGraph::CreateSkyBoxByKey(const char* name, const char* key, float bx, float by, float bz, float offset)
{
    // the mesh must already be known to the asset manager under that key
    KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
    KelmEngine::AssetEntity* mesh = (assets && key) ? assets->GetMesh(key) : nullptr;
    return CreateSkyBox(name, mesh ? KelmAssetObject(mesh) : KelmAssetObject(), bx, by, bz, offset);
}

bool KelmMiniSceneGraph::CreateSkyBox(const char* name, const KelmAssetObject& mesh, float bx, float by, float bz, float offset)
{
    CMiniSceneGraph* pGraph = Get();
    if (pGraph == nullptr || name == nullptr)
        return false;
    // The handle yields a general attribute interface, so the cast checks at run time that it is
    // an asset. An empty handle or another kind of object becomes a null mesh, and the graph
    // decides the result.
    return pGraph->CreateSkyBox(name, dynamic_cast<KelmEngine::AssetEntity*>(mesh.GetAssetEntity()), bx, by, bz, offset);
}

void KelmMiniSceneGraph::DeleteSkyBox(const char* name)
{
    // A null name is passed as an empty text, so the call still reaches the graph.
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->DeleteSkyBox(name ? name : "");
}

// The time of day lives in the graph's sun light, not in the graph, so getter and setter both go
// through GetSunLight and rely on the graph having one. Without a graph the time reads 0.
float KelmMiniSceneGraph::GetTimeOfDaySTD() const
{
    CMiniSceneGraph* pGraph = Get();
    return pGraph ? pGraph->GetSunLight()->GetTimeOfDaySTD() : 0.f;
}

void KelmMiniSceneGraph::SetTimeOfDaySTD(float value)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->GetSunLight()->SetTimeOfDaySTD(value);
}

void KelmMiniSceneGraph::SetBackGroundColor(const char* color)
{
    CMiniSceneGraph* pGraph = Get();
    if (pGraph == nullptr)
        return;
    // White and opaque is the default for whatever the text leaves out. The numbers are red,
    // green, blue and alpha separated by whitespace, and sscanf stops at the first mismatch: "10
    // 20" gives 10, 20, 255, 255, while "10,20,30" sets only red.
    int c[4] = {255, 255, 255, 255};
    if (color != nullptr)
        std::sscanf(color, "%d %d %d %d", &c[0], &c[1], &c[2], &c[3]);
    // The text order is red first but the packed order is alpha, red, green, blue from the top
    // byte down: "255 0 0" becomes 0xFFFF0000. The casts keep the low 8 bits and do not clamp, so
    // 256 turns into 0 and -1 into 255.
    const uint32_t argb = ((uint32_t)(uint8_t)c[3] << 24) | ((uint32_t)(uint8_t)c[0] << 16) | ((uint32_t)(uint8_t)c[1] << 8) | (uint32_t)(uint8_t)c[2];
    pGraph->SetBackGroundColor(KelmEngine::LinearColor(KelmEngine::Color(argb)));
}

void KelmMiniSceneGraph::DestroyChildren()
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->DestroyChildren();
}

void KelmMiniSceneGraph::EnableLighting(bool enable)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->EnableLight(enable);
}

bool KelmMiniSceneGraph::IsLightingEnabled() const { return Get() && Get()->IsLightEnabled(); }

// Turning fog off ignores the other arguments and leaves colour, range and density in the graph as
// they were. Turning it on always writes all of them, so a script cannot change one value alone
// through this call.
void KelmMiniSceneGraph::SetFog(bool enable, const char* color, float start, float end, float density)
{
    CMiniSceneGraph* pGraph = Get();
    if (pGraph == nullptr)
        return;
    if (!enable)
    {
        pGraph->EnableFog(false);
        return;
    }
    pGraph->EnableFog(true);
    float rgb[3];
    // The array has no initial values, so ParseFogColor has to fill all three components whatever
    // the text is. Alpha is not read from the text and is fixed at 1 below.
    ParseFogColor(color, rgb);
    pGraph->SetFogColor(KelmEngine::LinearColor(rgb[0], rgb[1], rgb[2], 1.f));
    pGraph->SetFogStart(start);
    pGraph->SetFogEnd(end);
    pGraph->SetFogDensity(density);
}

KelmAttributeObject KelmMiniSceneGraph::GetAttributeObject() const
{
    CMiniSceneGraph* pGraph = Get();
    return pGraph != nullptr ? KelmAttributeObject(pGraph) : KelmAttributeObject();
}

void KelmMiniSceneGraph::EnableCamera(bool bEnable)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->EnableCamera(bEnable);
}

bool KelmMiniSceneGraph::IsCameraEnabled() const
{
    CMiniSceneGraph* pGraph = Get();
    return pGraph != nullptr && pGraph->IsCameraEnabled();
}

void KelmMiniSceneGraph::CameraSetLookAtPos(float x, float y, float z)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraSetLookAtPos(x, y, z);
}

void KelmMiniSceneGraph::CameraGetLookAtPos(float& x, float& y, float& z) const
{
    // The outputs are returned to the script even when there is no graph, so they are zeroed
    // before the lookup.
    x = y = z = 0.f;
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraGetLookAtPos(&x, &y, &z);
}

void KelmMiniSceneGraph::CameraSetEyePosByAngle(float fRotY, float fLiftupAngle, float fDistance)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraSetEyePosByAngle(fRotY, fLiftupAngle, fDistance);
}

// The order of rotation, lift angle and distance is the same as in CameraSetEyePosByAngle, so the
// three results can be passed straight back to the setter.
void KelmMiniSceneGraph::CameraGetEyePosByAngle(float& fRotY, float& fLiftupAngle, float& fDistance) const
{
    fRotY = fLiftupAngle = fDistance = 0.f;
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraGetEyePosByAngle(&fRotY, &fLiftupAngle, &fDistance);
}

void KelmMiniSceneGraph::CameraSetEyePos(double x, double y, double z)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraSetEyePos(x, y, z);
}

// The eye position travels as doubles, while the look-at position is read and set as floats; code
// that subtracts one from the other has only float precision on the look-at side.
void KelmMiniSceneGraph::CameraGetEyePos(double& x, double& y, double& z) const
{
    x = y = z = 0.0;
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraGetEyePos(&x, &y, &z);
}

void KelmMiniSceneGraph::CameraZoom(float fAmount)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraZoom(fAmount);
}

void KelmMiniSceneGraph::CameraRotate(float x, float y, float z)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraRotate(x, y, z);
}

void KelmMiniSceneGraph::CameraPan(float dx, float dy)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraPan(dx, dy);
}

// Drawing needs a graph and a render device, and the whole call is skipped when either is missing.
void KelmMiniSceneGraph::Draw(float fTimeDelta)
{
    KelmEngine::ref_ptr<CMiniSceneGraph> pGraph(Get());
    KelmEngine::IRenderDevice* pDevice = KelmEngine::CGlobals::GetRenderDevice();
    // The device test comes before BeginScene because nothing may be opened on a null device.
    if (!pGraph || pDevice == nullptr)
        return;
    // A paint callback of the graph may delete it: the reference keeps it for the call.
    if (pDevice->BeginScene())
    {
        // Draw and EndScene run only after BeginScene has succeeded, and EndScene must follow on
        // that path: a begun scene left open would upset the next BeginScene. An early return
        // added between them would break the pair.
        pGraph->Draw(fTimeDelta);
        pDevice->EndScene();
    }
}

void KelmMiniSceneGraph::Reset()
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->Reset();
}

// Returns an empty handle when there is no scene or no name, so scripts can chain a call on the
// result without a nil test.
KelmMiniSceneGraph KelmMiniSceneGraph::GetMiniSceneGraph(const char* sName)
{
    CSceneObject* pScene = CSceneObject::GetInstance();
    if (pScene == nullptr || sName == nullptr)
        return KelmMiniSceneGraph();
    return KelmMiniSceneGraph(pScene->GetMiniSceneGraph(sName));
}

// Here a null name is turned into an empty text and still reaches the scene, unlike in
// GetMiniSceneGraph. The result is 0 when there is no scene.
int KelmMiniSceneGraph::DeleteMiniSceneGraph(const char* sName)
{
    CSceneObject* pScene = CSceneObject::GetInstance();
    return pScene != nullptr ? pScene->DeleteMiniSceneGraph(sName != nullptr ? sName : "") : 0;
}

luabind::scope KelmMiniSceneGraph::Registration()
{
    using namespace luabind;
    // Several script names cover more than one method. GetObject is chosen by one, three or four
    // arguments; DestroyObject and RemoveObject by text or handle; the two CreateSkyBox forms take
    // the same number of arguments and differ in the second, a key or an asset. The
    // CameraSetLootAtPos and CameraGetLootAtPos entries are second names for the look-at methods.
    // For the out-value policies _1 is the handle, so _2 to _4 are the three results.
    typedef KelmMiniSceneGraph T;
    luabind::class_<T> c("KelmMiniSceneGraph", luabind::main_thread_only);
    c.def(luabind::constructor<>())
        .def("GetName", &T::GetName)
        .def("SetName", &T::SetName)
        .def("SetVisible", &T::SetVisible)
        .def("IsVisible", &T::IsVisible)
        .def("EnableCamera", &T::EnableCamera)
        .def("IsCameraEnabled", &T::IsCameraEnabled)
        .def("GetAttributeObjectCamera", &T::GetAttributeObjectCamera)
        .def("GetObject", &T::GetObject)
        .def("GetObject", &T::GetObjectAt)
        .def("GetObject", &T::GetObjectAt4)
        .def("DestroyObject", &T::DestroyObject)
        .def("DestroyObject", &T::DestroyObjectHandle)
        .def("RemoveObject", &T::RemoveObject)
        .def("RemoveObject", &T::RemoveObjectHandle)
        .def("AddChild", &T::AddChild)
        .def("Reset", &T::Reset)
        .def("SetActor", &T::SetActor)
        .def("GetActor", &T::GetActor)
        .def("GetTexture", &T::GetTexture)
        .def("CameraZoom", &T::CameraZoom)
        .def("CameraZoomSphere", &T::CameraZoomSphere)
        .def("CameraRotate", &T::CameraRotate)
        .def("CameraPan", &T::CameraPan)
        .def("CameraSetLookAtPos", &T::CameraSetLookAtPos)
        .def("CameraGetLookAtPos", &T::CameraGetLookAtPos, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
        .def("CameraSetLootAtPos", &T::CameraSetLookAtPos)
        .def("CameraGetLootAtPos", &T::CameraGetLookAtPos, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
        .def("CameraSetEyePosByAngle", &T::CameraSetEyePosByAngle)
        .def("CameraGetEyePosByAngle", &T::CameraGetEyePosByAngle, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
        .def("CameraSetEyePos", &T::CameraSetEyePos)
        .def("CameraGetEyePos", &T::CameraGetEyePos, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
        .def("Draw", &T::Draw)
        .def("SaveToFile", &T::SaveToFile)
        .def("SaveToFileEx", &T::SaveToFileEx)
        .def("SetRenderTargetSize", &T::SetRenderTargetSize)
        .def("SetMaskTexture", &T::SetMaskTexture)
        .def("EnableActiveRendering", &T::EnableActiveRendering)
        .def("IsActiveRenderingEnabled", &T::IsActiveRenderingEnabled)
        .def("MousePick", &T::MousePick)
        .def("ShowHeadOnDisplay", &T::ShowHeadOnDisplay)
        .def("IsHeadOnDisplayShown", &T::IsHeadOnDisplayShown)
        .def("GetAttributeObject", &T::GetAttributeObject)
        .def("GetAttributeObject", &T::GetAttributeObjectByName)
        .def("CreateSkyBox", &T::CreateSkyBoxByKey)
        .def("CreateSkyBox", &T::CreateSkyBox)
        .def("DeleteSkyBox", &T::DeleteSkyBox)
        .def("GetTimeOfDaySTD", &T::GetTimeOfDaySTD)
        .def("SetTimeOfDaySTD", &T::SetTimeOfDaySTD)
        .def("SetBackGroundColor", &T::SetBackGroundColor)
        .def("DestroyChildren", &T::DestroyChildren)
        .def("IsValid", &T::IsValid);
    // The class becomes the first entry of a scope and the comma operator appends the free
    // functions to it, so s and not c must be returned. The unary plus turns each captureless
    // lambda into a plain function pointer, whose signature the binding can read.
    scope s = c;
    s, def("GetMiniSceneGraph", &T::GetMiniSceneGraph),
        def("DeleteMiniSceneGraph", &T::DeleteMiniSceneGraph),
        def("GetPostProcessingScene", +[]() {
            CSceneObject* pScene = CSceneObject::GetInstance();
            return pScene ? KelmMiniSceneGraph(pScene->GetPostProcessingScene()) : KelmMiniSceneGraph();
        }),
        def("EnablePostProcessing", +[](bool enable, const char* script) {
            // The script text is passed on as it comes, including null, and without a scene the
            // request is dropped without a result.
            if (CSceneObject* pScene = CSceneObject::GetInstance())
                pScene->EnablePostProcessing(enable, script);
        }),
        def("IsPostProcessingEnabled", +[]() {
            CSceneObject* pScene = CSceneObject::GetInstance();
            return pScene != nullptr && pScene->IsPostProcessingEnabled();
        });
    return s;
}
} // namespace KelmScripting
