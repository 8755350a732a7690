/*
 * Draws an asset that a scene object refers to, either as a playing KelmX model or as a static
 * mesh. XRefObject keeps a counted reference to the asset and combines its origin and local matrix
 * with a given parent matrix or the owner's. While the technique handle is negative, a draw ends
 * in NotReady, which tries to copy the handle from the asset and starts an uninitialised asset.
 * XRefAnimInstance makes its animation instance on first use, while XRefMeshObject picks a mesh
 * level by camera distance.
 */
#include "assets/model/XRefObject.h"

#include "app/Globals.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/MeshLoader.h"
#include "math/MatrixFunctions.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// The cast gives a negative number; the draw methods return 0 for success.
		const int32_t kXRefFailed = (int32_t)0x80000008;

		void LogXRefKindError()
		{
			CLogger::GetSingleton().WriteFormated("error: loading XRefAnimInstance");
		}
	}

	XRefObject::XRefObject(IXRefOwner* owner, AssetEntity* asset, const Vector3& origin, const Matrix4& localMatrix)
		: m_asset(asset), m_origin(origin), m_localMatrix(localMatrix), m_owner(owner)
	{
		if (m_asset)
			m_asset->addref();
	}

	XRefObject::~XRefObject()
	{
		if (m_asset)
			m_asset->Release();
	}

	Matrix4& XRefObject::GetRenderMatrix(Matrix4& out, const Matrix4* parent, int renderNumber)
	{
		Matrix4 p = Matrix4::IDENTITY;
		// A parent given by the caller wins over the owner; with neither, the identity is used.
		if (parent)
			p = *parent;
		else if (m_owner)
			m_owner->GetRenderMatrix(p, renderNumber);
		const Vector3 offset = m_owner ? m_owner->GetRenderOffset() : Vector3(0.f, 0.f, 0.f);
		p.m[3][0] -= offset.x;
		p.m[3][1] -= offset.y;
		p.m[3][2] -= offset.z;
		Vector3 t;
		KelmVec3TransformCoord(&t, &m_origin, &p);
		KelmMatrixMultiply(&out, &m_localMatrix, &p);
		out.m[3][0] += t.x + offset.x;
		out.m[3][1] += t.y + offset.y;
		out.m[3][2] += t.z + offset.z;
		return out;
	}

	Matrix4& XRefObject::GetMatrix(Matrix4& out, const Matrix4* parent)
	{
		Matrix4 p = Matrix4::IDENTITY;
		if (parent)
			p = *parent;
		else if (m_owner)
			m_owner->GetWorldTransform(p, 0);
		Matrix4 local = m_localMatrix;
		// The origin is added to the translation row, so the local rotation and scale leave it
		// alone but the parent's apply to it. With a local shift of 1, an origin of 2 and a parent
		// that only shifts by 10, all on x, the result lies at 13.
		local.m[3][0] += m_origin.x;
		local.m[3][1] += m_origin.y;
		local.m[3][2] += m_origin.z;
		KelmMatrixMultiply(&out, &local, &p);
		return out;
	}

	int32_t XRefObject::NotReady()
	{
		// Read first, so the handle of an asset that has become ready is picked up here and the
		// next draw gets through. The current draw fails in either case.
		SetParamsFromAsset();
		if (m_asset && !m_asset->IsInitialized())
		{
			m_asset->InitDeviceObjects();
			m_asset->RestoreDeviceObjects();
		}
		return kXRefFailed;
	}

	XRefAnimInstance::~XRefAnimInstance()
	{
		// The instance plays m_asset, whose reference the base destructor gives back afterwards,
		// so the instance has to go first.
		m_animInstance.reset();
	}

	bool XRefAnimInstance::IsKelmXAsset(bool logError)
	{
		// The casts to KelmXEntity in this class rest on this test. Having no asset gives false
		// without a log entry; only an asset of another kind is logged.
		const bool kelmx = m_asset && m_asset->GetAssetType() == AssetEntity::kelmx;
		if (m_asset && !kelmx && logError)
			LogXRefKindError();
		return kelmx;
	}

	IKelmXAnimInstance* XRefAnimInstance::GetAnimInstance()
	{
		if (m_animInstance)
			return m_animInstance.get();
		if (!IsKelmXAsset(true))
			return nullptr;
		// If no instance could be made, nothing is remembered and the next call tries again.
		m_animInstance.reset(static_cast<KelmXEntity*>(m_asset)->CreateAnimInstance());
		if (m_animInstance)
		{
			float speed = 0.f;
			m_animInstance->LoadDefaultStandAnim(&speed);
		}
		return m_animInstance.get();
	}

	IKelmXAnimInstance* XRefAnimInstance::GetKelmXAnimInstance()
	{
		return IsKelmXAsset(true) ? GetAnimInstance() : nullptr;
	}

	void* XRefAnimInstance::GetCharModelInstance()
	{
		IKelmXAnimInstance* instance = GetKelmXAnimInstance();
		return instance ? instance->GetCharModelInstance() : nullptr;
	}

	void XRefAnimInstance::DeleteAnimInstance()
	{
		if (IsKelmXAsset(false))
			m_animInstance.reset();
	}

	bool XRefAnimInstance::SetParamsFromAsset()
	{
		if (!IsKelmXAsset(false))
			return false;
		KelmXEntity* model = static_cast<KelmXEntity*>(m_asset);
		// A handle below 1 is not copied, so the object keeps its own and, while that is negative,
		// draws keep coming back through NotReady.
		if (model->GetPrimaryTechniqueHandle() < 1)
			return false;
		// An instance made before the handle was copied is put back to its default standing
		// animation.
		if (m_animInstance)
		{
			float speed = 0.f;
			m_animInstance->LoadDefaultStandAnim(&speed);
		}
		SetPrimaryTechniqueHandle(model->GetPrimaryTechniqueHandle());
		return true;
	}

	void XRefAnimInstance::Animate(double timeStep, int renderNumber)
	{
		// Steps under a microsecond, zero and negative ones included, neither advance the
		// animation nor create the instance.
		if (timeStep < 0.000001)
			return;
		if (IKelmXAnimInstance* instance = GetAnimInstance())
			instance->Animate(timeStep, renderNumber);
	}

	int32_t XRefAnimInstance::Draw(SceneState* sceneState)
	{
		if (m_asset == nullptr)
			return kXRefFailed;
		if (GetPrimaryTechniqueHandle() < 0)
			return NotReady();
		IModelSceneServices& scene = IModelSceneServices::GetInstance();
		const int renderNumber = scene.GetRenderNumber(sceneState);
		// Advances the animation before the draw, so that the pose shown belongs to this frame's
		// time step.
		Animate(scene.GetTimeStep(sceneState), renderNumber);
		scene.SetCurrentSceneObject(sceneState, m_owner ? m_owner->GetSceneObject() : nullptr);
		IKelmXAnimInstance* instance = GetAnimInstance();
		if (instance == nullptr)
			return 0;
		Matrix4 world;
		GetRenderMatrix(world, nullptr, renderNumber);
		instance->Draw(sceneState, &world.m[0][0], nullptr);
		return 0;
	}

	int32_t XRefAnimInstance::DrawInner(SceneState* sceneState, const Matrix4* parent, float cameraDistance)
	{
		if (m_asset == nullptr)
			return kXRefFailed;
		// Tested before the effect, so the asset can start loading even when no effect was begun.
		if (GetPrimaryTechniqueHandle() < 0)
			return NotReady();
		IModelSceneServices& scene = IModelSceneServices::GetInstance();
		if (!scene.LastBeginEffectSucceeded())
			return kXRefFailed;
		const int renderNumber = scene.GetRenderNumber(sceneState);
		Animate(scene.GetTimeStep(sceneState), renderNumber);
		if (IKelmXAnimInstance* instance = GetAnimInstance())
		{
			scene.ApplyObjectLocalLighting(m_owner ? m_owner->GetSceneObject() : nullptr);
			Matrix4 world;
			GetRenderMatrix(world, parent, renderNumber);
			instance->Draw(sceneState, &world.m[0][0], nullptr);
		}
		return 0;
	}

	bool XRefAnimInstance::SetReplaceableTexture(int index, TextureEntity* texture)
	{
		// the character model that the instance drives takes the texture
		IKelmXAnimInstance* instance = GetKelmXAnimInstance();
		return instance != nullptr && instance->SetReplaceableTexture(index, texture);
	}

	Matrix4* XRefAnimInstance::GetAttachmentMatrix(Matrix4& out, int attachmentId, int renderNumber)
	{
		IKelmXAnimInstance* instance = GetKelmXAnimInstance();
		// The instance writes its 16 floats straight into out. Callers have to test the result, as
		// null means that out holds no usable matrix.
		return instance && instance->GetAttachmentMatrix(&out.m[0][0], attachmentId, renderNumber) ? &out : nullptr;
	}

	void XRefAnimInstance::SetAnimation(int animationId)
	{
		if (IKelmXAnimInstance* instance = GetAnimInstance())
			instance->LoadAnimation(animationId, nullptr, false);
	}

	int XRefAnimInstance::GetAnimation()
	{
		// Even this getter may create the instance and start its standing animation. 0 is also the
		// answer without an instance, so it does not prove that animation 0 is playing.
		IKelmXAnimInstance* instance = GetAnimInstance();
		return instance ? instance->GetCurrentAnimation() : 0;
	}

	void XRefAnimInstance::SetAnimFrame(int frame)
	{
		if (IKelmXAnimInstance* instance = GetAnimInstance())
			instance->SetAnimFrame(frame);
	}

	int XRefAnimInstance::GetAnimFrame()
	{
		IKelmXAnimInstance* instance = GetAnimInstance();
		return instance ? instance->GetAnimFrame() : 0;
	}

	void XRefAnimInstance::SetUseGlobalTime(bool use)
	{
		if (IKelmXAnimInstance* instance = GetAnimInstance())
			instance->SetUseGlobalTime(use);
	}

	bool XRefAnimInstance::IsUseGlobalTime()
	{
		IKelmXAnimInstance* instance = GetAnimInstance();
		return instance && instance->IsUseGlobalTime();
	}

	bool XRefMeshObject::SetParamsFromAsset()
	{
		// The kind is found by casting to the mesh interface, not by the asset type; a null asset
		// also ends up as a null mesh.
		IStaticMeshAsset* mesh = dynamic_cast<IStaticMeshAsset*>(m_asset);
		if (mesh == nullptr || mesh->GetPrimaryTechniqueHandle() < 1)
			return false;
		SetPrimaryTechniqueHandle(mesh->GetPrimaryTechniqueHandle());
		return true;
	}

	int32_t XRefMeshObject::Draw(SceneState* sceneState)
	{
		IModelSceneServices& scene = IModelSceneServices::GetInstance();
		scene.SetCurrentSceneObject(sceneState, m_owner ? m_owner->GetSceneObject() : nullptr);
		DrawInner(sceneState, nullptr, scene.GetCameraToCurObjectDistance(sceneState));
		return 0;
	}

	int32_t XRefMeshObject::DrawInner(SceneState* sceneState, const Matrix4* parent, float cameraDistance)
	{
		if (m_asset == nullptr)
			return kXRefFailed;
		if (GetPrimaryTechniqueHandle() < 0)
			return NotReady();
		IModelSceneServices& scene = IModelSceneServices::GetInstance();
		if (!scene.LastBeginEffectSucceeded())
			return kXRefFailed;
		IStaticMeshAsset* mesh = dynamic_cast<IStaticMeshAsset*>(m_asset);
		std::vector<MeshLOD>* levels = mesh ? &mesh->GetLodLevels() : nullptr;
		// The distance goes in squared: 20 becomes 400. An asset that is not a static mesh has no
		// levels and gets -1, which leads to the failure return below.
		const int level = levels ? ChooseMeshLODLevel(*levels, cameraDistance * cameraDistance, 1.f) : -1;
		CKelmXStaticBase* model = level >= 0 ? (*levels)[level].staticMesh.get() : nullptr;
		if (model == nullptr)
			return kXRefFailed;
		const int renderNumber = scene.GetRenderNumber(sceneState);
		Matrix4 world;
		GetRenderMatrix(world, parent, renderNumber);
		scene.ApplyObjectLocalLighting(m_owner ? m_owner->GetSceneObject() : nullptr);
		model->SetTranslucentPass(true);
		void* effect = scene.GetCurrentEffectFile();
		if (effect == nullptr)
			return 0;
		// mesh cannot be null here, since the model was reached through its levels. The parameters
		// have to be in the effect before Render uses it.
		if (CParameterBlock* params = mesh->GetParamBlock(false))
			scene.ApplyParamsToEffect(params, effect);
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		// Render is handed no matrix, so the world goes through the shared stack. The early
		// returns all lie above this push, so none of them leaves a matrix behind for the next
		// object.
		stack.push_back(world);
		model->Render(sceneState, effect, true, true, scene.GetRenderValue(sceneState), nullptr);
		stack.pop_back();
		return 0;
	}
}
