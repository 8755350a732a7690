#pragma once
// KelmMiniSceneGraph: the script handle of one of the root scene's mini scene
// graphs, and KelmScene.GetMiniSceneGraph / DeleteMiniSceneGraph that make and
// drop them by name. A handle holds its graph weakly: once the graph is deleted
// every call on it does nothing and IsValid reads false.
#include "core/RefCounted.h"

#include <string>

struct lua_State;

namespace KelmEngine
{
class CMiniSceneGraph;
class IObject;
} // namespace KelmEngine

namespace KelmScripting
{
class KelmAttributeObject;

class KelmMiniSceneGraph
{
public:
    KelmMiniSceneGraph() = default;
    explicit KelmMiniSceneGraph(KelmEngine::CMiniSceneGraph* pGraph);

    bool IsValid() const;
    /// The graph's name; "" for an invalid handle.
    std::string GetName() const;
    /// The graph's reflection handle (its render target and scene fields).
    KelmAttributeObject GetAttributeObject() const;

    void EnableCamera(bool bEnable);
    bool IsCameraEnabled() const;
    void CameraSetLookAtPos(float x, float y, float z);
    void CameraGetLookAtPos(float& x, float& y, float& z) const;
    void CameraSetEyePosByAngle(float fRotY, float fLiftupAngle, float fDistance);
    void CameraGetEyePosByAngle(float& fRotY, float& fLiftupAngle, float& fDistance) const;
    void CameraSetEyePos(double x, double y, double z);
    void CameraGetEyePos(double& x, double& y, double& z) const;
    void CameraZoom(float fAmount);
    void CameraRotate(float x, float y, float z);
    void CameraPan(float dx, float dy);

    /// Draws one frame of the graph now, inside the render device's scene.
    void Draw(float fTimeDelta);
    /// Empties the graph (its objects) and disables its camera.
    void Reset();

    /// KelmScene.GetMiniSceneGraph(name): the graph of that name, made when missing.
    static KelmMiniSceneGraph GetMiniSceneGraph(const char* sName);
    /// KelmScene.DeleteMiniSceneGraph(name): "" or "*" deletes all; the number deleted.
    static int DeleteMiniSceneGraph(const char* sName);

    /// Adds the class and the two KelmScene entries to a scripting state.
    static void Register(lua_State* L);

private:
    KelmEngine::CMiniSceneGraph* Get() const { return m_pGraph.get(); }

    KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CMiniSceneGraph> m_pGraph;
};
} // namespace KelmScripting
