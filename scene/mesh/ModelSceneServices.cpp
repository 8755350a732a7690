/*
 * Gives the model assets their view of the scene through the single CModelSceneServices instance
 * that RegisterModelSceneServices installs. Per-frame values come from the SceneState passed to
 * each call, while effect queries go to the global EffectManager. A null scene state or a missing
 * manager yields zero, false or null, so callers get a neutral value instead of a crash.
 * CreateMeshObject hands the caller a new wrapper, which must be given its mesh through InitObject
 * before the canvas draws it.
 */
#include "scene/mesh/ModelSceneServices.h"

#include "app/Globals.h"
#include "assets/model/ModelRuntime.h"
#include "core/ParameterBlock.h"
#include "math/Matrix4.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "scene/SceneState.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshObject.h"

namespace KelmEngine
{
	namespace
	{
		/** A static mesh attached to a model canvas, shown by a mesh object of its own
		* that the canvas draws under the attachment's transform. */
		class CCanvasMeshObject : public ICanvasMeshObject
		{
		public:
			CCanvasMeshObject() : m_pMesh(new CMeshObject()) {}

			void InitObject(AssetEntity* mesh) override
			{
				m_pMesh->SetBoundingBox(0.1f, 0.1f, 0.1f, 0.f);
				m_pMesh->SetLocalTransform(Matrix4::IDENTITY);
				m_pMesh->SetMyType(_MeshPhysicsObject);
				// CBaseObject::AutoSelectTechnique counts 1 as finished; below 1 it swaps
				// techniques 3 and 4 for 8.
				m_pMesh->SetCtorPercentage(1.f);
				// The cast gives null when the asset is not a MeshEntity.
				m_pMesh->InitObject(dynamic_cast<MeshEntity*>(mesh), nullptr, Vector3(0.f, 0.f, 0.f));
			}
			Vector3 GetPosition() override
			{
				const DVector3 v = m_pMesh->GetPosition();
				// Narrowing to float loses precision far from the origin: near 1,000,000
				// neighbouring floats are 0.0625 apart.
				return Vector3((float)v.x, (float)v.y, (float)v.z);
			}
			CKelmXStaticBase* GetModel() override { return m_pMesh->GetModel(); }
			void SetReplaceableTexture(int slot, TextureEntity* texture) override { m_pMesh->SetReplaceableTexture(slot, texture); }
			void DrawInner(SceneState* sceneState, float cameraDistance, CParameterBlock* params) override
			{
				m_pMesh->DrawInner(sceneState, nullptr, cameraDistance, params);
			}

		private:
			ref_ptr<CMeshObject> m_pMesh;
		};

		/** The scene's per-frame state as the model assets read it; the scene state
		* may be null outside a drawing pass. */
		class CModelSceneServices : public IModelSceneServices
		{
		public:
			float GetCameraToCurObjectDistance(SceneState* sceneState) override
			{
				return sceneState ? sceneState->GetCameraToCurObjectDistance() : 0.f;
			}
			bool IsLODEnabled(SceneState* sceneState) override { return sceneState && sceneState->IsLODEnabled(); }
			int GetGlobalTime(SceneState* sceneState) override { return sceneState ? sceneState->GetGlobalTime() : 0; }
			double GetTimeStep(SceneState* sceneState) override { return sceneState ? sceneState->m_dTimeDelta : 0.0; }
			int GetRenderNumber(SceneState* sceneState) override { return sceneState ? sceneState->m_nFrameNumber : 0; }
			// mesh objects render their models with the value 0 (Render's last float)
			float GetRenderValue(SceneState*) override { return 0.f; }
			void SetCurrentSceneObject(SceneState*, void* object) override
			{
				// The void pointer must have been made from a CBaseObject pointer, because
				// static_cast cannot adjust an address taken from another base class. The setter
				// is static, so the scene state argument plays no part.
				SceneState::SetCurrentSceneObject(static_cast<CBaseObject*>(object));
			}
			bool LastBeginEffectSucceeded() override
			{
				EffectManager* pManager = CGlobals::GetEffectManager();
				return pManager != nullptr && pManager->GetLastBeginEffectResult();
			}
			void* GetCurrentEffectFile() override
			{
				EffectManager* pManager = CGlobals::GetEffectManager();
				return pManager ? pManager->GetCurrentEffectFile() : nullptr;
			}
			void ApplyParamsToEffect(CParameterBlock* params, void* effectFile) override
			{
				// effectFile is expected to be the pointer GetCurrentEffectFile returned, which is
				// null when there is no manager; nothing is applied then.
				if (params && effectFile)
					params->ApplyToEffect(static_cast<CEffectFile*>(effectFile));
			}
			std::unique_ptr<ICanvasMeshObject> CreateMeshObject() override { return std::make_unique<CCanvasMeshObject>(); }
		};

		// Registered by address, so it has static storage and outlives every use while the program
		// runs.
		CModelSceneServices g_modelSceneServices;
	}

	void RegisterModelSceneServices() { IModelSceneServices::SetInstance(&g_modelSceneServices); }
}
