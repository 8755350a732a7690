/*
 * Answers the effects' questions about lighting, fog, camera and materials by asking the scene at
 * the moment of the call, so a replaced root scene is picked up without registering again. Light
 * switches, fog start, density and colour, cull mode and materials go through the root scene and
 * fall back to fixed values while there is none; camera, render origin and fog end go through
 * IScene. One shared adapter is put on the effect manager by the register function and taken off
 * by the unregister one.
 */
#include "scene/graph/SceneEffectScene.h"

#include "app/Globals.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		class CSceneEffectScene : public IEffectScene
		{
		public:
			bool IsLightingEnabled() override
			{
				CSceneObject* root = CSceneObject::GetInstance();
				return root != nullptr && root->IsLightEnabled();
			}
			bool IsSunLightEnabled() override
			{
				CSceneObject* root = CSceneObject::GetInstance();
				return root != nullptr && root->IsSunLightEnabled();
			}
			float GetFogStart() override
			{
				CSceneObject* root = CSceneObject::GetInstance();
				return root ? root->GetFogStart() : 0.f;
			}
			float GetFogEnd() override { return IScene::GetInstance().GetFogEnd(); }
			float GetFogDensity() override
			{
				CSceneObject* root = CSceneObject::GetInstance();
				return root ? root->GetFogDensity() : 0.f;
			}
			LinearColor GetFogColor() override
			{
				CSceneObject* root = CSceneObject::GetInstance();
				return root ? root->GetFogColor() : LinearColor(0.f, 0.f, 0.f, 1.f);
			}
			uint32_t GetCullMode() override
			{
				SceneState* state = State();
				return state ? (uint32_t)state->m_nCullMode : 2u;
			}
			Vector3 GetRenderOrigin() override { return Vector3(IScene::GetInstance().GetRenderOrigin()); }
			const _KelmMaterial& GetGlobalMaterial() override
			{
				SceneState* state = State();
				return state ? state->GetGlobalMaterial() : m_material;
			}
			const _KelmMaterial& GetCurrentMaterial() override
			{
				SceneState* state = State();
				return state ? state->GetCurrentMaterial() : m_material;
			}
			bool HasLocalMaterial() override
			{
				SceneState* state = State();
				return state != nullptr && state->HasLocalMaterial();
			}
			Vector3 GetCurrentLightStrength() override
			{
				SceneState* state = State();
				if (state == nullptr)
					return Vector3(1.f, 0.f, 0.f);
				const float* s = state->GetCurrentLightStrength();
				return Vector3(s[0], s[1], s[2]);
			}
			// the sun comes with the scene's effects; until then there is none
			CSunLight* GetSunLight() override { return nullptr; }
			float GetTimeOfDaySTD() override { return 0.f; }
			bool HasCamera() override { return IScene::GetInstance().GetCurrentCamera() != nullptr; }
			Vector3 GetCameraRenderEyePosition() override
			{
				CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
				return camera ? camera->GetRenderEyePosition() : Vector3(0.f, 0.f, 0.f);
			}
			Vector3 GetCameraViewDirection() override
			{
				CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
				if (camera == nullptr)
					return Vector3(0.f, 0.f, 1.f);
				// The third row of the world matrix serves as the view direction and is not
				// normalized here. An identity matrix gives (0, 0, 1), the same as the answer
				// without a camera.
				const Matrix4& world = camera->GetWorldMatrix();
				return Vector3(world._31, world._32, world._33);
			}
			bool IsCameraInBlockWorld() override { return ISceneBlockWorld::Current().IsCameraInBlockWorld(); }
			void EnableTerrainLighting(bool) override {}

		private:
			/** The state of the root scene (mini scene graphs draw with their own materials set on it too). */
			static SceneState* State()
			{
				CSceneObject* root = CSceneObject::GetInstance();
				return root ? root->GetSceneState() : nullptr;
			}

			// Returned by reference while there is no scene state, so it has to be a member: a
			// local would dangle after the call.
			_KelmMaterial m_material;
		};

		CSceneEffectScene& EffectScene()
		{
			// Built on the first call and kept until program exit, so the address given to the
			// manager stays the same and can be compared later.
			static CSceneEffectScene s_scene;
			return s_scene;
		}
	}

	void RegisterSceneEffectScene()
	{
		if (EffectManager* manager = CGlobals::GetEffectManager())
			manager->SetScene(&EffectScene());
	}

	void UnregisterSceneEffectScene()
	{
		EffectManager* manager = CGlobals::GetEffectManager();
		// Only this adapter is taken off; another scene set on the manager in the meantime stays
		// in place.
		if (manager != nullptr && manager->GetScene() == &EffectScene())
			manager->SetScene(nullptr);
	}
}
