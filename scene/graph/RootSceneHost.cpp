#include "scene/graph/RootSceneHost.h"

#include "app/DefaultScene.h"
#include "app/Globals.h"
#include "math/LinearColor.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		/** The application's root scene over the scene graph's CSceneObject.
		* Its environment simulator steps the scene's physics world, the game
		* clock and the scene's game objects. */
		class CRootSceneHost : public IRootScene
		{
		public:
			CRootSceneHost() : m_pScene(new CSceneObject())
			{
				IScene::SetInstance(m_pScene.get());
				m_pScene->SetScenePhysics(m_physics.Get());
			}
			~CRootSceneHost() override
			{
				m_pScene->Cleanup();
				// the physics world goes before the scene
				m_pScene->SetScenePhysics(nullptr);
				if (&IScene::GetInstance() == m_pScene.get())
					IScene::SetInstance(nullptr);
			}

			void Animate(double step, int renderNumber) override
			{
				m_pScene->Animate(step, renderNumber);
				// Once a frame the hooked subsystems (the block world) move their view centre to
				// the current player, or to the camera's eye while there is none; a disabled
				// scene does not step its client block world. (A server has no render device,
				// so its scene is never initialized: the enabled switch alone decides.)
				ISceneFrameHook* pHook = CDefaultRootScene::GetFrameHook();
				if (renderNumber == 0 && pHook != nullptr)
				{
					const bool bRunning = m_pScene->IsSceneEnabled();
					CBaseCamera* pCamera = m_pScene->GetCurrentCamera();
					CBaseObject* pPlayer = m_pScene->GetCurrentPlayer();
					if (pPlayer != nullptr)
					{
						const DVector3 vCentre = pPlayer->GetPosition();
						pHook->OnSceneFrame(&vCentre, bRunning);
					}
					else
						pHook->OnSceneFrame(pCamera != nullptr ? &pCamera->GetEyePosition() : nullptr, bRunning);
				}
			}
			void Cleanup() override
			{
				m_pScene->Cleanup();
				m_physics.Cleanup();
			}
			/** The current camera turns this frame's keys, buttons, drags and wheel into its input state. */
			bool HandleCameraInput() override
			{
				CAutoCamera* pCamera = dynamic_cast<CAutoCamera*>(m_pScene->GetCurrentCamera());
				return pCamera != nullptr && pCamera->HandleUserInput();
			}
			bool HandleUserInput() override { return m_pScene->HandleUserInput(CGlobals::GetGUI()); }
			bool IsGenerateReport() override { return m_pScene->IsGenerateReport(); }
			LinearColor GetClearColor() override { return m_pScene->GetClearColor(); }
			IEnvironmentSim* GetEnvSim() override { return &m_envSim; }
			IScenePhysics* GetPhysics() override { return m_physics.Get(); }
			IKelmDebugDraw* GetDebugDrawer() override { return m_pScene->GetBatchedElementDrawer(); }
			PendingScriptList& GetScripts() override { return m_pScene->GetScripts(); }
			const char* GetScriptSandBox() override { return CWorldInfo::GetSingleton().GetScriptSandBox(); }
			void SetBoundRect(float width, float height, float depth) override { m_pScene->SetBoundRect(width, height, depth); }
			void SetMyType(int type) override { m_pScene->SetMyType((ObjectType)type); }
			// the scene's device passes reach its terrain, ocean, block world, skies and mini scene graphs
			void InitDeviceObjects() override { m_pScene->InitDeviceObjects(); }
			void RestoreDeviceObjects() override { m_pScene->RestoreDeviceObjects(); }
			void InvalidateDeviceObjects() override { m_pScene->InvalidateDeviceObjects(); }
			void RendererRecreated() override { m_pScene->RendererRecreated(); }
			void DeleteDeviceObjects() override { m_pScene->DeleteDeviceObjects(); }
			IAttributeFields* GetAttributeObject() override { return m_pScene.get(); }

			CSceneObject* GetScene() const { return m_pScene.get(); }

		private:
			ref_ptr<CSceneObject> m_pScene;
			CEnvironmentSim m_envSim{m_pScene.get()};
			CRootScenePhysics m_physics{m_envSim};
		};

		IRootScene* CreateRootSceneHost()
		{
			return new CRootSceneHost();
		}
	}

	void RegisterRootSceneFactory()
	{
		IRootScene::SetFactory(&CreateRootSceneHost);
	}

	CSceneObject* GetHostedRootScene(IRootScene* pRootScene)
	{
		CRootSceneHost* pHost = dynamic_cast<CRootSceneHost*>(pRootScene);
		return pHost != nullptr ? pHost->GetScene() : nullptr;
	}
}
