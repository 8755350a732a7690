/*
 * Connects the layers beneath the scene to the scene's own objects. RegisterSceneLayer hands
 * adapters, object factories and hooks to their registries at start-up. From then on control comes
 * from below: a lower layer calls an adapter, which looks up the current camera, root scene,
 * viewport or ocean at that moment and forwards the question. Nothing found is kept between calls,
 * so scenes and cameras may come and go freely. Where a render parameter has no scene object to
 * answer it, the base class's neutral value is returned.
 */
#include "scene/SceneLayer.h"

#include "app/Globals.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineSettings.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributesManager.h"
#include "core/RenderParamProvider.h"
#include "math/Math.h"
#include "painter/PainterSceneQuery.h"
#include "scene/IScene.h"
#include "scene/ISceneOcean.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedDrawTargetGL.h"
#include "scene/draw/IMaterialTarget.h"
#include "scene/effects/MissileObject.h"
#include "scene/effects/OverlayObject.h"
#include "scene/effects/OceanManager.h"
#include "scene/effects/SceneEffectScene.h"
#include "scene/effects/ScriptParticle.h"
#include "scene/effects/SkyMesh.h"
#include "scene/effects/WeatherEffect.h"
#include "scene/graph/BufferPicking.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/TextureComposeRenderTarget.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/SelectionManager.h"
#include "scene/graph/ViewportManager.h"
#include "scene/light/LightObject.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshObject.h"
#include "scene/mesh/MeshPhysicsObject.h"
#include "scene/mesh/ModelSceneServices.h"
#include "scene/object/BlockPieceParticle.h"
#include "scene/object/ContainerObject.h"

namespace KelmEngine
{
	namespace
	{
		/** The global ocean as moving characters read it. */
		class CSceneOceanSeam : public ISceneOcean
		{
		public:
			bool OceanEnabled() override { return COceanManager::GetInstance()->OceanEnabled(); }
			float GetWaterLevel() override { return COceanManager::GetInstance()->GetWaterLevel(); }
			bool IsPointUnderWater(const Vector3& vPos) override { return COceanManager::GetInstance()->IsPointUnderWater(vPos); }
		};

		typedef IAttributeFields* (*SceneObjectCreator)();

		/** Creates objects of one class the way its attribute class does. */
		class CSceneObjectFactory : public CObjectFactory
		{
		public:
			// Holds a plain function pointer, so one factory class serves every scene class; what
			// differs is the static CreateInstance it was built with.
			explicit CSceneObjectFactory(SceneObjectCreator creator) : m_creator(creator) {}
			IAttributeFields* Create() override { return m_creator(); }

		private:
			SceneObjectCreator m_creator;
		};

		// The first registration of a name wins: if the manager already has a factory for the
		// class, nothing is created or replaced. Registering a name twice is therefore harmless,
		// but it cannot be used to swap a factory.
		void RegisterSceneFactory(const char* sClassName, SceneObjectCreator creator)
		{
			CAttributesManager& manager = CAttributesManager::GetSingleton();
			if (manager.GetObjectFactory(sClassName) != nullptr)
				return;
			CObjectFactory* pFactory = new CSceneObjectFactory(creator);
			// This function holds a reference of its own while the manager registers the factory
			// and gives it up straight after, so it owns nothing when it returns. The pointer must
			// not be used after the Release.
			pFactory->addref();
			manager.RegisterObjectFactory(sClassName, pFactory);
			pFactory->Release();
		}

		/** The answer of the scene's current camera; the neutral one when there is none. */
		template <typename T, typename Getter>
		T FromSceneCamera(Getter get, T neutral)
		{
			// The caller has already worked out the neutral value by the time the camera is looked
			// up. T is deduced from that value alone, so whatever the getter returns is converted
			// to the neutral value's type.
			CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera();
			return pCamera ? get(*pCamera) : neutral;
		}
	}

	Vector3 CSceneRenderParams::GetRenderOrigin()
	{
		return IScene::GetInstance().GetRenderOrigin();
	}

	Vector3 CSceneRenderParams::GetCameraRenderEyePosition()
	{
		// The class name before the fallback call matters: it calls the base version directly.
		// Without it the call would be dispatched to this same override and recurse without end.
		// The other getters here rely on the same form.
		return FromSceneCamera([](CBaseCamera& c) { return c.GetRenderEyePosition(); }, IRenderParamProvider::GetCameraRenderEyePosition());
	}

	float CSceneRenderParams::GetCameraFieldOfView()
	{
		return FromSceneCamera([](CBaseCamera& c) { return c.GetFieldOfView(); }, IRenderParamProvider::GetCameraFieldOfView());
	}

	float CSceneRenderParams::GetCameraAspectRatio()
	{
		return FromSceneCamera([](CBaseCamera& c) { return c.GetAspectRatio(); }, IRenderParamProvider::GetCameraAspectRatio());
	}

	float CSceneRenderParams::GetCameraNearPlane()
	{
		return FromSceneCamera([](CBaseCamera& c) { return c.GetNearPlane(); }, IRenderParamProvider::GetCameraNearPlane());
	}

	float CSceneRenderParams::GetCameraFarPlane()
	{
		return FromSceneCamera([](CBaseCamera& c) { return c.GetFarPlane(); }, IRenderParamProvider::GetCameraFarPlane());
	}

	Vector3 CSceneRenderParams::GetFogColor()
	{
		CSceneObject* pScene = CSceneObject::GetInstance();
		if (pScene == nullptr)
			return IRenderParamProvider::GetFogColor();
		// Only red, green and blue are handed on; the alpha of the scene's fog colour is dropped.
		const LinearColor c = pScene->GetFogColor();
		return Vector3(c.r, c.g, c.b);
	}

	float CSceneRenderParams::GetShadowRadius()
	{
		CSceneObject* pScene = CSceneObject::GetInstance();
		return pScene != nullptr ? pScene->GetShadowRadius() : IRenderParamProvider::GetShadowRadius();
	}

	namespace
	{
		// Works like FromSceneCamera, but for the root scene's sun. The result of GetSunLight is
		// dereferenced without a test, so a root scene must have its sun light by the time
		// CSceneObject::GetInstance can return it.
		template <typename T, typename Getter>
		T FromSceneSun(Getter get, T neutral)
		{
			CSceneObject* pScene = CSceneObject::GetInstance();
			return pScene != nullptr ? get(*pScene->GetSunLight()) : neutral;
		}

		Vector3 Rgb(const LinearColor& c) { return Vector3(c.r, c.g, c.b); }
	}

	Vector3 CSceneRenderParams::GetSunDirection()
	{
		return FromSceneSun([](CSunLight& s) { return s.GetSunDirection(); }, IRenderParamProvider::GetSunDirection());
	}

	Vector3 CSceneRenderParams::GetSunColor()
	{
		return FromSceneSun([](CSunLight& s) { return Rgb(s.GetSunColor()); }, IRenderParamProvider::GetSunColor());
	}

	Vector3 CSceneRenderParams::GetSunAmbient()
	{
		return FromSceneSun([](CSunLight& s) { return Rgb(s.GetSunAmbient()); }, IRenderParamProvider::GetSunAmbient());
	}

	float CSceneRenderParams::GetShadowFactor()
	{
		return FromSceneSun([](CSunLight& s) { return s.GetShadowFactor(); }, IRenderParamProvider::GetShadowFactor());
	}

	float CSceneRenderParams::GetTimeOfDaySTD()
	{
		return FromSceneSun([](CSunLight& s) { return s.GetTimeOfDaySTD(); }, IRenderParamProvider::GetTimeOfDaySTD());
	}

	void CSceneRenderParams::GetViewportTransform(Vector2* pScale, Vector2* pOffset)
	{
		// The transform is read into local arrays first, so the caller's vectors are written only
		// after the viewport manager has succeeded. With no manager, or when it returns false, the
		// base class fills them instead. Either pointer may be null when the caller wants just the
		// other value.
		float scale[2] = {0.f, 0.f}, offset[2] = {0.f, 0.f};
		IViewportManager* pManager = CGlobals::GetViewportManager();
		if (pManager == nullptr || !pManager->GetActiveViewportTransform(scale, offset))
			return IRenderParamProvider::GetViewportTransform(pScale, pOffset);
		if (pScale)
			*pScale = Vector2(scale[0], scale[1]);
		if (pOffset)
			*pOffset = Vector2(offset[0], offset[1]);
	}

	namespace
	{
		/** What the painter asks of the scene: the current camera's billboard, the active viewport's
		* height and the triangles of a scene object's model. */
		class CScenePainterQuery : public IPainterSceneQuery
		{
		public:
			// Returns false without touching the output when the scene has no current camera, so
			// the caller must test the result before using the matrix.
			bool GetBillboardMatrix(Matrix4& out) override
			{
				CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
				if (!camera)
					return false;
				Math::CreateBillboardMatrix(&out, &camera->GetViewMatrix(), nullptr, true);
				return true;
			}
			float GetActiveViewportHeight() override
			{
				IViewportManager* host = CGlobals::GetViewportManager();
				// The application knows its viewport manager only through an interface, so the
				// concrete one is reached by casting its attribute object. If the manager is
				// missing, is of another class or has no active viewport, the height is 0, which
				// callers must expect before dividing by it.
				CViewportManager* manager = host ? dynamic_cast<CViewportManager*>(host->GetAttributeObject()) : nullptr;
				CViewport* viewport = manager ? manager->GetActiveViewPort() : nullptr;
				return viewport ? static_cast<float>(viewport->GetHeight()) : 0.f;
			}
			void GetMeshTriangleList(CBaseObject* object, std::vector<Vector3>& out, int option) override
			{
				// A null object adds nothing and leaves the list as the caller passed it.
				if (object)
					object->GetMeshTriangleList(out, option);
			}
		};
	}

	void RegisterSceneLayer()
	{
		// The registries receive bare addresses, so each adapter is a function-local static: it is
		// built on the first call and stays alive until the program exits. An ordinary local would
		// leave the registry with a dangling pointer as soon as this function returned. A second
		// call hands over the same objects again.
		static CScenePainterQuery s_painterQuery;
		IPainterSceneQuery::Set(&s_painterQuery);
		static CSceneRenderParams s_renderParams;
		IRenderParamProvider::SetProvider(&s_renderParams);
		// The string is the key by which the attributes manager finds the factory, so it must
		// match exactly what callers ask for. Renaming a class in the code does not change the
		// string, and changing the string breaks those lookups.
		RegisterSceneFactory("CContainerObject", &CContainerObject::CreateInstance);
		RegisterSceneFactory("CLightObject", &CLightObject::CreateInstance);
		RegisterSceneFactory("CRenderTarget", &CRenderTarget::CreateInstance);
		RegisterSceneFactory("CMeshObject", &CMeshObject::CreateInstance);
		RegisterSceneFactory("CMeshPhysicsObject", &CMeshPhysicsObject::CreateInstance);
		// Unlike its neighbours, this name lacks the leading C of the class, so a lookup for
		// "CBlockPieceParticle" does not find this entry.
		RegisterSceneFactory("BlockPieceParticle", &CBlockPieceParticle::CreateInstance);
		RegisterSceneFactory("CSkyMesh", &CSkyMesh::CreateInstance);
		RegisterSceneFactory("CWeatherEffect", &CWeatherEffect::CreateInstance);
		RegisterSceneFactory("CScriptParticle", &CScriptParticle::CreateInstance);
		RegisterSceneFactory("CMissileObject", &CMissileObject::CreateInstance);
		RegisterSceneFactory("COverlayObject", &COverlayObject::CreateInstance);
		// effects read fog, materials, the sun and the camera from the scene
		CSceneEffectScene::Attach();
		RegisterMeshAssetKind();
		// models inside static meshes and on character canvases read the frame through it
		RegisterModelSceneServices();
		RegisterBufferPickingKind();
		RegisterRootSceneFactory();
		static CBatchedDrawTargetGL s_drawTarget;
		IBatchedDrawTarget::SetTarget(&s_drawTarget);
		static CMaterialTargetGL s_materialTarget;
		IMaterialTarget::SetTarget(&s_materialTarget);
		RegisterViewportManagerFactory();
		RegisterCharTextureComposer();
		// The global ocean starts once the GUI is set up and lets go of its
		// textures before the world asset manager releases them.
		CKelmEngineAppBase::SetAfterGUIInitHook([] { COceanManager::GetInstance()->create(); });
		// The ocean manager is looked up when the hook runs, not when it is set.
		CKelmWorldAsset::SetOceanCleanupHook([] { COceanManager::GetInstance()->Cleanup(); });
		// The root scene may not exist when the deleter runs; then there is no scene state to
		// empty and the hook does nothing. SceneState::DeleteDeviceObjects only clears the list of
		// particle systems.
		CKelmWorldAsset::SetSceneStateDeviceObjectsDeleter([] {
			if (CSceneObject* pScene = CSceneObject::GetInstance())
				pScene->GetSceneState()->DeleteDeviceObjects();
		});
		static CSceneOceanSeam s_ocean;
		ISceneOcean::SetInstance(&s_ocean);
		// The cast gives the lambda the return type IAttributeFields* rather than
		// CSelectionManager*. The selection manager is fetched anew for each query.
		KelmEngineSettings::SetChildAttributeObjectQuery(5, [] { return static_cast<IAttributeFields*>(CSelectionManager::GetSingleton()); });
	}
}
