/*
 * Puts a scene's mini graphs within reach of Lua. A script gets a handle by name from the root
 * scene, and each later call on it looks the graph up again through Get() before forwarding to the
 * engine object. When the lookup gives null, setters return without effect and getters give a
 * neutral value, so a script can keep a handle past its graph's life. Draw also needs the render
 * device and frames the graph's drawing with its scene calls. Register publishes all of this to a
 * Lua state.
 */
#include "KelmScriptBindings/scene/KelmScriptingMiniSceneGraph.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/graph/SceneObject.h"

using KelmEngine::CMiniSceneGraph;
using KelmEngine::CSceneObject;

namespace KelmScripting
{
KelmMiniSceneGraph::KelmMiniSceneGraph(CMiniSceneGraph* pGraph) : m_pGraph(pGraph) {}

// The answer holds only for the moment of the call, because the graph can be deleted between two
// script calls. The other methods therefore test for themselves and don't rely on a script having
// asked here first.
bool KelmMiniSceneGraph::IsValid() const { return Get() != nullptr; }

std::string KelmMiniSceneGraph::GetName() const
{
    CMiniSceneGraph* pGraph = Get();
    // The name is returned by value, so the caller's string outlives the graph.
    return pGraph != nullptr ? pGraph->GetIdentifier() : std::string();
}

KelmAttributeObject KelmMiniSceneGraph::GetAttributeObject() const
{
    CMiniSceneGraph* pGraph = Get();
    return pGraph != nullptr ? KelmAttributeObject(pGraph) : KelmAttributeObject();
}

void KelmMiniSceneGraph::EnableCamera(bool bEnable)
{
    // Get() is read once into a local, so the pointer that was tested is the one used. The other
    // forwarding methods follow the same pattern.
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
    // Cleared before the lookup, so that a dead handle yields 0, 0, 0 and not whatever the
    // references held. A script that must tell this from a real position at the origin has to ask
    // IsValid.
    x = y = z = 0.f;
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraGetLookAtPos(&x, &y, &z);
}

void KelmMiniSceneGraph::CameraSetEyePosByAngle(float fRotY, float fLiftupAngle, float fDistance)
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraSetEyePosByAngle(fRotY, fLiftupAngle, fDistance);
}

void KelmMiniSceneGraph::CameraGetEyePosByAngle(float& fRotY, float& fLiftupAngle, float& fDistance) const
{
    // Zeroed first for the same reason as in CameraGetLookAtPos.
    fRotY = fLiftupAngle = fDistance = 0.f;
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraGetEyePosByAngle(&fRotY, &fLiftupAngle, &fDistance);
}

void KelmMiniSceneGraph::CameraSetEyePos(double x, double y, double z)
{
    // Eye coordinates stay double all the way through, unlike the look-at point. Near 100000
    // neighbouring floats lie about 0.008 apart, so narrowing here would make small camera moves
    // jump.
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->CameraSetEyePos(x, y, z);
}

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

void KelmMiniSceneGraph::Draw(float fTimeDelta)
{
    // A null graph gives an empty reference, which the test below catches together with a missing
    // device. The reference is dropped on return, after EndScene, so a graph deleted while it
    // draws isn't destroyed in the middle of the device's scene.
    KelmEngine::ref_ptr<CMiniSceneGraph> pGraph(Get());
    KelmEngine::IRenderDevice* pDevice = KelmEngine::CGlobals::GetRenderDevice();
    if (!pGraph || pDevice == nullptr)
        return;
    // A paint callback of the graph may delete it: the reference keeps it for the call.
    if (pDevice->BeginScene())
    {
        // Draw and EndScene run only when BeginScene succeeded, which keeps the two scene calls
        // paired.
        pGraph->Draw(fTimeDelta);
        pDevice->EndScene();
    }
}

void KelmMiniSceneGraph::Reset()
{
    if (CMiniSceneGraph* pGraph = Get())
        pGraph->Reset();
}

KelmMiniSceneGraph KelmMiniSceneGraph::GetMiniSceneGraph(const char* sName)
{
    // Without a root scene or a name the result is an empty handle, so a script gets an object it
    // can test and no error.
    CSceneObject* pScene = CSceneObject::GetInstance();
    if (pScene == nullptr || sName == nullptr)
        return KelmMiniSceneGraph();
    return KelmMiniSceneGraph(pScene->GetMiniSceneGraph(sName));
}

int KelmMiniSceneGraph::DeleteMiniSceneGraph(const char* sName)
{
    CSceneObject* pScene = CSceneObject::GetInstance();
    // Returns 0 when there is no root scene. A null name is passed on as an empty string, whereas
    // GetMiniSceneGraph refuses it.
    return pScene != nullptr ? pScene->DeleteMiniSceneGraph(sName != nullptr ? sName : "") : 0;
}

void KelmMiniSceneGraph::Register(lua_State* L)
{
    using namespace luabind;
    typedef KelmMiniSceneGraph T;
    // In the policies _1 is the object itself, so _2 to _4 are the three reference parameters.
    // pure_out_value removes them from the Lua arguments and returns them instead: x, y, z =
    // graph:CameraGetEyePos(). A getter with another number of outputs needs its policy list
    // changed to match. Only the empty constructor is exposed, so scripts obtain working handles
    // through GetMiniSceneGraph.
    module(L)
    [
        namespace_("KelmScene")
        [
            class_<T>("KelmMiniSceneGraph")
                .def(constructor<>())
                .def("IsValid", &T::IsValid)
                .def("GetName", &T::GetName)
                .def("GetAttributeObject", &T::GetAttributeObject)
                .def("EnableCamera", &T::EnableCamera)
                .def("IsCameraEnabled", &T::IsCameraEnabled)
                .def("CameraSetLookAtPos", &T::CameraSetLookAtPos)
                .def("CameraGetLookAtPos", &T::CameraGetLookAtPos, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
                .def("CameraSetEyePosByAngle", &T::CameraSetEyePosByAngle)
                .def("CameraGetEyePosByAngle", &T::CameraGetEyePosByAngle, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
                .def("CameraSetEyePos", &T::CameraSetEyePos)
                .def("CameraGetEyePos", &T::CameraGetEyePos, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
                .def("CameraZoom", &T::CameraZoom)
                .def("CameraRotate", &T::CameraRotate)
                .def("CameraPan", &T::CameraPan)
                .def("Draw", &T::Draw)
                .def("Reset", &T::Reset),
            def("GetMiniSceneGraph", &T::GetMiniSceneGraph),
            def("DeleteMiniSceneGraph", &T::DeleteMiniSceneGraph)
        ]
    ];
}
} // namespace KelmScripting
