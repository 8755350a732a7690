#pragma once
// KelmMiniSceneGraph: the script handle of one of the root scene's mini scene
// graphs, and KelmScene.GetMiniSceneGraph / DeleteMiniSceneGraph that make and
// drop them by name. A handle holds its graph weakly: once the graph is deleted
// every call on it does nothing and IsValid reads false.
#include "core/RefCounted.h"
#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/luabind/scope.hpp"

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
class KelmObject;

class KelmMiniSceneGraph
{
public:
    KelmMiniSceneGraph() = default;
    explicit KelmMiniSceneGraph(KelmEngine::CMiniSceneGraph* pGraph);

    bool IsValid() const;
    /// The graph's name; nil for an invalid handle.
    const char* GetName() const;
    void SetName(const char* name);
    void SetVisible(bool visible);
    bool IsVisible() const;
    KelmAttributeObject GetAttributeObjectCamera() const;
    /// "" or nil: the graph; "camera", "sky", "sun"; anything else: invalid.
    KelmAttributeObject GetAttributeObjectByName(const char* name) const;
    KelmObject GetObject(const char* name) const;
    KelmObject GetObjectAt(float x, float y, float z) const;
    KelmObject GetObjectAt4(float x, float y, float z, float radius) const;
    int DestroyObject(const char* name);
    int DestroyObjectHandle(const KelmObject& obj);
    int RemoveObject(const char* name);
    int RemoveObjectHandle(const KelmObject& obj);
    void AddChild(const KelmObject& obj);
    void SetActor(const KelmObject& obj);
    KelmObject GetActor() const;
    KelmAssetObject GetTexture() const;
    void CameraZoomSphere(float x, float y, float z, float radius);
    int SaveToFile(const char* fileName, int imageSize);
    int SaveToFileEx(const char* fileName, int width, int height, int format, int mipLevels, int left, int top, int srcWidth, int srcHeight);
    void SetRenderTargetSize(int width, int height);
    /// Only texture assets are set; an empty handle clears the mask; other kinds change nothing.
    void SetMaskTexture(const KelmAssetObject& texture);
    void EnableActiveRendering(bool enable);
    bool IsActiveRenderingEnabled() const;
    KelmObject MousePick(float x, float y, float maxDistance, const char* filter);
    void ShowHeadOnDisplay(bool show);
    bool IsHeadOnDisplayShown() const;
    bool CreateSkyBoxByKey(const char* name, const char* key, float bx, float by, float bz, float offset);
    bool CreateSkyBox(const char* name, const KelmAssetObject& asset, float bx, float by, float bz, float offset);
    void DeleteSkyBox(const char* name);
    float GetTimeOfDaySTD() const;
    void SetTimeOfDaySTD(float value);
    /// "r g b a" integers, each missing value 255, each cut to 8 bits.
    void SetBackGroundColor(const char* color);
    void DestroyChildren();
    // native only
    void EnableLighting(bool enable);
    bool IsLightingEnabled() const;
    void SetFog(bool enable, const char* color, float start, float end, float density);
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

    /// The class and the two KelmScene entries, for the KelmScene namespace.
    static luabind::scope Registration();

private:
    KelmEngine::CMiniSceneGraph* Get() const { return m_pGraph.get(); }

    KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CMiniSceneGraph> m_pGraph;
};
} // namespace KelmScripting
