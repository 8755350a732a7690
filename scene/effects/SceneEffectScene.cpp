/*
 * Answers what effects ask about the scene being drawn, looking the values up afresh on each call.
 * Light switches, fog and materials come from a mini scene graph while one is registered as the
 * scene, else from the root scene, else from fixed defaults, so effects can ask even when no scene
 * exists. The sun and the camera are asked of the current IScene, with the root scene as a second
 * source for the sun. Shadow casters come from the root scene's state alone. Attach has to run
 * once an effect manager exists, or nothing connects the two.
 */
#include "scene/effects/SceneEffectScene.h"

#include "app/Globals.h"
#include "renderer/EffectManager.h"
#include "renderer/KelmMaterial.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/object/BaseObject.h"
#include "scene/object/ViewClippingObject.h"
#include "scene/effects/SunLight.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		CSceneObject* Root() { return CSceneObject::GetInstance(); }
		// Null without a root scene, so callers must test it before use.
		SceneState* RootState()
		{
			CSceneObject* pScene = Root();
			return pScene != nullptr ? pScene->GetSceneState() : nullptr;
		}
		/** The mini scene graph that is drawing now (it is then the scene objects consult), or null. */
		CMiniSceneGraph* Mini() { return dynamic_cast<CMiniSceneGraph*>(IScene::GetRegisteredInstance()); }
		/** The state of the scene drawing now: a mini scene graph's own, else the root scene's. */
		SceneState* DrawnState()
		{
			CMiniSceneGraph* pGraph = Mini();
			return pGraph != nullptr ? pGraph->GetSceneState() : RootState();
		}
	}

	CSceneEffectScene& CSceneEffectScene::GetInstance()
	{
		static CSceneEffectScene s_scene;
		return s_scene;
	}

	void CSceneEffectScene::Attach()
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		// A scene already set on the manager is left in place, so repeated calls change nothing.
		// Without a manager the call has no effect and must be made again later.
		if (pManager != nullptr && pManager->GetScene() == nullptr)
			pManager->SetScene(&GetInstance());
	}

	// While a mini scene graph draws, effects read its lights, fog and materials.
	bool CSceneEffectScene::IsLightingEnabled()
	{
		// The mini scene graph's answer is final: when it says false, the root scene is not asked.
		// The fog queries below follow the same order.
		if (CMiniSceneGraph* pGraph = Mini())
			return pGraph->IsLightEnabled();
		return Root() != nullptr && Root()->IsLightEnabled();
	}
	bool CSceneEffectScene::IsSunLightEnabled()
	{
		if (CMiniSceneGraph* pGraph = Mini())
			return pGraph->IsSunLightEnabled();
		return Root() != nullptr && Root()->IsSunLightEnabled();
	}
	float CSceneEffectScene::GetFogStart()
	{
		if (CMiniSceneGraph* pGraph = Mini())
			return pGraph->GetFogStart();
		return Root() != nullptr ? Root()->GetFogStart() : 0.f;
	}
	float CSceneEffectScene::GetFogEnd()
	{
		if (CMiniSceneGraph* pGraph = Mini())
			return pGraph->GetFogEnd();
		return Root() != nullptr ? Root()->GetFogEnd() : 0.f;
	}
	float CSceneEffectScene::GetFogDensity()
	{
		if (CMiniSceneGraph* pGraph = Mini())
			return pGraph->GetFogDensity();
		return Root() != nullptr ? Root()->GetFogDensity() : 0.f;
	}
	LinearColor CSceneEffectScene::GetFogColor()
	{
		if (CMiniSceneGraph* pGraph = Mini())
			return pGraph->GetFogColor();
		// With no scene at all the fog is opaque black, with start, end and density 0.
		return Root() != nullptr ? Root()->GetFogColor() : LinearColor(0.f, 0.f, 0.f, 1.f);
	}
	uint32_t CSceneEffectScene::GetCullMode() { return DrawnState() != nullptr ? (uint32_t)DrawnState()->m_nCullMode : 2u; }

	Vector3 CSceneEffectScene::GetRenderOrigin()
	{
		// The origin is held in doubles and narrowed to float for the effects.
		const DVector3 o = IScene::GetInstance().GetRenderOrigin();
		return Vector3((float)o.x, (float)o.y, (float)o.z);
	}

	// A reference is returned, so the fallback has to be a member that outlives the call, not a
	// temporary.
	const _KelmMaterial& CSceneEffectScene::GetGlobalMaterial() { return DrawnState() != nullptr ? DrawnState()->GetGlobalMaterial() : m_neutralMaterial; }
	const _KelmMaterial& CSceneEffectScene::GetCurrentMaterial() { return DrawnState() != nullptr ? DrawnState()->GetCurrentMaterial() : m_neutralMaterial; }
	bool CSceneEffectScene::HasLocalMaterial() { return DrawnState() != nullptr && DrawnState()->HasLocalMaterial(); }

	Vector3 CSceneEffectScene::GetCurrentLightStrength()
	{
		SceneState* pState = DrawnState();
		// Without a state the first component counts fully and the other two not at all.
		if (pState == nullptr)
			return Vector3(1.f, 0.f, 0.f);
		const float* v = pState->GetCurrentLightStrength();
		return Vector3(v[0], v[1], v[2]);
	}

	// Copies the sun's colour, direction and shadow factor into m_sun and returns its address. The
	// next call overwrites the same object, so a kept pointer shows the newer values. Null means
	// that neither scene has a sun.
	EffectSunLight* CSceneEffectScene::GetSunLight()
	{
		CSunLight* pSun = IScene::GetInstance().GetSunLight();
		// A current scene without a sun of its own borrows the root scene's.
		if (pSun == nullptr && Root() != nullptr)
			pSun = Root()->GetSunLight();
		if (pSun == nullptr)
			return nullptr;
		m_sun.color = pSun->GetSunColor();
		m_sun.direction = pSun->GetSunDirection();
		m_sun.shadowFactor = pSun->GetShadowFactor();
		return &m_sun;
	}

	// Looks for the sun in the same order as GetSunLight, and gives 0 when there is none.
	float CSceneEffectScene::GetTimeOfDaySTD()
	{
		CSunLight* pSun = IScene::GetInstance().GetSunLight();
		if (pSun == nullptr && Root() != nullptr)
			pSun = Root()->GetSunLight();
		return pSun != nullptr ? pSun->GetTimeOfDaySTD() : 0.f;
	}

	bool CSceneEffectScene::IsCameraInBlockWorld() { return ISceneBlockWorld::Current().IsCameraInBlockWorld(); }

	bool CSceneEffectScene::HasCamera() { return IScene::GetInstance().GetCurrentCamera() != nullptr; }

	Vector3 CSceneEffectScene::GetCameraRenderEyePosition()
	{
		CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera();
		return pCamera != nullptr ? pCamera->GetRenderEyePosition() : Vector3(0.f, 0.f, 0.f);
	}

	Vector3 CSceneEffectScene::GetCameraViewDirection()
	{
		CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera();
		if (pCamera == nullptr)
			return Vector3(0.f, 0.f, 1.f);
		// The third row of the world matrix is the camera's own z axis in world space, which is
		// its view direction. An identity matrix would give (0, 0, 1), the same as the fallback
		// without a camera.
		const Matrix4& m = pCamera->GetWorldMatrix();
		return Vector3(m.m[2][0], m.m[2][1], m.m[2][2]);
	}

	// Appends to boxes without clearing it, so a caller who wants only the current casters passes
	// an empty vector. The list is the root scene's even while a mini scene graph draws.
	void CSceneEffectScene::GetShadowCasterBoxes(std::vector<CShapeAABB>& boxes)
	{
		SceneState* pState = RootState();
		if (pState == nullptr)
			return;
		const Vector3 origin = GetRenderOrigin();
		for (const PostRenderObject& entry : pState->m_ShadowCasterList)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			// An entry whose object is null, or which has no clipping shape, is skipped and adds
			// no box.
			IViewClippingObject* pShape = pObject != nullptr ? pObject->GetViewClippingObject() : nullptr;
			if (pShape == nullptr)
				continue;
			CShapeAABB box;
			pShape->GetAABB(&box);
			// Both corners move by the render origin, so the size stays the same: with the origin
			// at x 1000, a box from 1004 to 1006 becomes 4 to 6.
			box.SetMinMax(box.GetMin() - origin, box.GetMax() - origin);
			boxes.push_back(box);
		}
	}

	// On false the corners are left as the caller had them, so the result must be checked before
	// they are used.
	bool CSceneEffectScene::GetShadowFrustumCorners(Vector3 corners[8])
	{
		CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera();
		if (pCamera == nullptr)
			return false;
		const Vector3* c = pCamera->GetShadowFrustum()->GetCorners();
		// The corners are copied out, so the caller's array does not change when the camera later
		// does.
		for (int i = 0; i < 8; ++i)
			corners[i] = c[i];
		return true;
	}
}
