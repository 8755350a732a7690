/*
 * Places a block model asset in the scene and handles its transform, animation, block lighting,
 * drawing and static physics. Changing the asset, scale, pitch or roll marks the geometry dirty,
 * and UpdateGeometry then rebuilds the bounds and drops the old physics actors. The first draws
 * only start the load and pick up the technique; later ones push the world matrix, write this
 * object's animation state into the asset's model and draw it. Because that model belongs to the
 * asset and not to this object, its state is set just before drawing and a borrowed texture slot
 * is given back afterwards.
 */
#include "blockworld/bmax/BMaxObject.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/bmax/BMaxParser.h"
#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockWorld.h"
#include "character/KelmXModel.h"
#include "core/AttributeClass.h"
#include "core/AttributesManager.h"
#include "core/ParameterBlock.h"
#include "math/Math.h"
#include "math/Quaternion.h"
#include "math/ShapeOBB.h"
#include "renderer/EffectManager.h"
#include "renderer/KelmMaterial.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/SceneState.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// Negative result that the early exits of Draw return; a run to its end returns 0.
		constexpr int kNotDrawn = (int)0x80000008u;

		// The angle is in radians, and the zero vector keeps the matrix free of translation.
		Matrix4 RotationAbout(const Vector3& axis, float angle)
		{
			Matrix4 m;
			Quaternion(Radian(angle), axis).ToRotationMatrix(m, Vector3(0, 0, 0));
			return m;
		}

		class CBMaxObjectFactory : public CObjectFactory
		{
		public:
			IAttributeFields* Create() override { return BMaxObject::CreateInstance(); }
		};
	}

	BMaxObject::BMaxObject() { SetAttribute(OBJ_FREESPACE, true); }

	// The actors go first, since they were created from the mesh and with this object as their
	// owner.
	BMaxObject::~BMaxObject()
	{
		UnloadPhysics();
		m_ReplaceableTextures.clear();
		m_pAnimatedMesh.reset();
	}

	// The new object is handed to the auto-release pool, so a caller that wants to keep it must
	// take a reference.
	IAttributeFields* BMaxObject::CreateInstance()
	{
		BMaxObject* object = new BMaxObject();
		object->AddToAutoReleasePool();
		return object;
	}

	// Repeated calls are harmless, as a name that is already registered ends the call. The local
	// reference keeps the factory alive during registration and is released afterwards.
	void RegisterBMaxObjectFactory()
	{
		CAttributesManager& manager = CAttributesManager::GetSingleton();
		if (manager.GetObjectFactory("BMaxObject") != nullptr)
			return;
		CObjectFactory* factory = new CBMaxObjectFactory();
		factory->addref();
		manager.RegisterObjectFactory("BMaxObject", factory);
		factory->Release();
	}

	int BMaxObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		CTileObject::InstallFields(pClass, bOverride);
		// The field runs the update without a scene state, so it uses detail level 0 and does not
		// advance the animation.
		pClass->AddField("UpdateModel", FieldType_void, [](BMaxObject* c) { c->UpdateModel(nullptr); return 0; }, nullptr, nullptr, nullptr, bOverride);
		return 0;
	}

	int BMaxObject::GetChildAttributeObjectCount(int nColumnIndex)
	{
		return nColumnIndex == 1 ? 2 : CTileObject::GetChildAttributeObjectCount(nColumnIndex);
	}

	// In column 1, row 0 is the asset, which is null until one is set, and row 1 is this object
	// itself.
	IAttributeFields* BMaxObject::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex != 1)
			return CTileObject::GetChildAttributeObject(nRowIndex, nColumnIndex);
		if (nRowIndex == 0)
			return m_pAnimatedMesh.get();
		return nRowIndex == 1 ? this : nullptr;
	}

	void* BMaxObject::GetPrimaryAsset() { return m_pAnimatedMesh.get(); }

	// A failed load, or an asset of another type, yields null and so removes the current mesh.
	// Setting the same asset again changes nothing and keeps the animation running. For a
	// different one the animation index is reset, so that UpdateModel picks one from the new
	// model.
	void BMaxObject::SetAssetFileName(const std::string& sFilename)
	{
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		KelmXEntity* asset = assets ? dynamic_cast<KelmXEntity*>(assets->LoadKelmX("", sFilename)) : nullptr;
		if (asset == m_pAnimatedMesh.get())
			return;
		UnloadPhysics();
		m_pAnimatedMesh = asset;
		m_CurrentAnim = AnimIndex();
		SetGeometryDirty(true);
	}

	void BMaxObject::SetScaling(float s)
	{
		if (s == m_fScale)
			return;
		m_fScale = s;
		SetGeometryDirty(true);
	}

	void BMaxObject::SetPitch(float fValue)
	{
		if (fValue == m_fPitch)
			return;
		m_fPitch = fValue;
		SetGeometryDirty(true);
	}

	void BMaxObject::SetRoll(float fValue)
	{
		if (fValue == m_fRoll)
			return;
		m_fRoll = fValue;
		SetGeometryDirty(true);
	}

	// Scale comes first, then yaw, pitch and roll, each multiplied with the matrix built so far;
	// rotations do not commute, so the order of the table matters. Zero angles are skipped to save
	// the multiplication.
	Matrix4* BMaxObject::GetRenderMatrix(Matrix4& out, int)
	{
		out = Matrix4::IDENTITY;
		bool identity = true;
		if (m_fScale != 1.f)
		{
			out._11 = out._22 = out._33 = m_fScale;
			identity = false;
		}
		const struct
		{
			float angle;
			Vector3 axis;
		} turns[] = {{GetYaw(), Vector3(0, 1, 0)}, {m_fPitch, Vector3(1, 0, 0)}, {m_fRoll, Vector3(0, 0, 1)}};
		for (const auto& turn : turns)
		{
			if (turn.angle == 0.f)
				continue;
			const Matrix4 r = RotationAbout(turn.axis, turn.angle);
			out = identity ? r : r.Multiply4x3(out);
			identity = false;
		}
		const Vector3 offset = GetRenderOffset();
		// Added last, so the offset is neither turned nor scaled: with scale 2, an x offset of 1
		// still moves the object by 1.
		out._41 += offset.x;
		out._42 += offset.y;
		out._43 += offset.z;
		return &out;
	}

	// The same turns as GetRenderMatrix, but without scale or offset; UpdateGeometry applies the
	// scale to the box itself.
	void BMaxObject::GetLocalTransform(Matrix4* out)
	{
		if (!out)
			return;
		*out = Matrix4::IDENTITY;
		bool identity = true;
		const struct
		{
			float angle;
			Vector3 axis;
		} turns[] = {{GetYaw(), Vector3(0, 1, 0)}, {m_fPitch, Vector3(1, 0, 0)}, {m_fRoll, Vector3(0, 0, 1)}};
		for (const auto& turn : turns)
		{
			if (turn.angle == 0.f)
				continue;
			const Matrix4 r = RotationAbout(turn.axis, turn.angle);
			*out = identity ? r : r.Multiply4x3(*out);
			identity = false;
		}
	}

	// The frame counts from the start of the animation, and one past the end wraps. With a range
	// of 100 to 400, frame 300 gives 400 and frame 700 gives 100 + 700 % 300 = 200. The call is
	// ignored without an animation, for loop type 2, for a negative frame or for an empty range.
	void BMaxObject::SetAnimFrame(int frame)
	{
		if (m_CurrentAnim.animIndex < 0 || m_CurrentAnim.loopType == 2 || frame < 0)
			return;
		const int length = m_CurrentAnim.endFrame - m_CurrentAnim.startFrame;
		if (length <= 0)
			return;
		m_CurrentAnim.currentFrame = m_CurrentAnim.startFrame + (frame <= length ? frame : frame % length);
	}

	int BMaxObject::GetAnimFrame()
	{
		return m_CurrentAnim.animIndex < 0 ? 0 : m_CurrentAnim.currentFrame - m_CurrentAnim.startFrame;
	}

	TextureEntity* BMaxObject::GetReplaceableTexture(int nIndex)
	{
		auto it = m_ReplaceableTextures.find(nIndex);
		return it == m_ReplaceableTextures.end() ? nullptr : it->second;
	}

	// Any index is stored, but Draw uses only 0 to 31.
	bool BMaxObject::SetReplaceableTexture(int nIndex, TextureEntity* pTexture)
	{
		m_ReplaceableTextures[nIndex] = pTexture;
		return true;
	}

	// Null until the asset has loaded, and also when the model at that level is of another type.
	CKelmXModel* BMaxObject::GetModel(int level)
	{
		if (!m_pAnimatedMesh || !m_pAnimatedMesh->IsLoaded())
			return nullptr;
		return dynamic_cast<CKelmXModel*>(m_pAnimatedMesh->TryGetModel(level));
	}

	// Reads the pose from detail level 0 whatever level is drawn. Only the object's scale is added
	// here, not its yaw, pitch or roll.
	bool BMaxObject::GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int)
	{
		CKelmXModel* model = GetModel(0);
		if (!model)
			return false;
		if (!model->GetAttachmentMatrix(&out, nAttachmentID, m_CurrentAnim, AnimIndex(), 0.f, m_CurrentAnim, AnimIndex(), 0.f, true, nullptr))
			return false;
		if (std::fabs(m_fScale - 1.f) > 0.0001f)
		{
			Matrix4 s = Matrix4::IDENTITY;
			s._11 = s._22 = s._33 = m_fScale;
			out = out * s;
		}
		return true;
	}

	// The dirty flag is cleared even if the asset is still loading; Draw calls this again once it
	// has loaded.
	void BMaxObject::UpdateGeometry()
	{
		SetGeometryDirty(false);
		if (!m_pAnimatedMesh || !m_pAnimatedMesh->IsLoaded())
			return;
		Vector3 vMin, vMax;
		if (m_pAnimatedMesh->GetBoundingBox(&vMin, &vMax))
		{
			Matrix4 local;
			GetLocalTransform(&local);
			CShapeAABB box;
			box.SetMinMax(vMin, vMax);
			// The turned box is wrapped in a new axis-aligned one, which can be larger: a cube
			// from -1 to 1 yawed by 45 degrees reaches about 1.41 in x and z. Scaling afterwards
			// gives the same result as before, because the scale is uniform and about the origin.
			CShapeOBB obb(box, local);
			CShapeAABB aabb;
			aabb.Extend(obb);
			Vector3 lo = aabb.GetMin(), hi = aabb.GetMax();
			if (m_fScale != 1.f)
			{
				lo = lo * m_fScale;
				hi = hi * m_fScale;
			}
			SetAABB(&lo, &hi);
		}
		// The actors were built with the old transform. They come back at once only under
		// PHYSICS_ALWAYS_LOAD; otherwise a later LoadPhysics call has to create them.
		UnloadPhysics();
		if (m_dwPhysicsMethod == 0)
			m_dwPhysicsMethod = PHYSICS_LAZY_LOAD;
		else if (IsPhysicsEnabled() && (m_dwPhysicsMethod & PHYSICS_ALWAYS_LOAD))
			LoadPhysics();
	}

	// The flag chooses whether the scene's or this object's detail setting decides. Without a
	// scene state or a mesh the level is 0.
	int BMaxObject::LodLevel(SceneState* sceneState, bool sceneLod)
	{
		if (!sceneState || !m_pAnimatedMesh)
			return 0;
		const bool lod = sceneLod ? sceneState->IsLODEnabled() : IsLODEnabled();
		return lod ? m_pAnimatedMesh->GetLodIndex(sceneState->GetCameraToCurObjectDistance(), 1.f) : 0;
	}

	bool BMaxObject::UpdateModel(SceneState* sceneState)
	{
		if (!m_pAnimatedMesh)
			return false;
		CKelmXModel* model = GetModel(LodLevel(sceneState, false));
		if (!model)
			return false;
		if (m_CurrentAnim.animIndex < 0)
			m_CurrentAnim = model->GetAnimIndexByID(0);
		if (m_CurrentAnim.animIndex >= 0 && m_bEnableAnim && sceneState)
		{
			const int length = m_CurrentAnim.endFrame - m_CurrentAnim.startFrame;
			const int divisor = length >= 2 ? length : 1;
			// Frames are milliseconds, and the position wraps within the range. With a range of
			// 100 to 400, frame 390 and 0.02 seconds passed, step is 290 + 20 = 310 and the new
			// frame is 110. Adding the divisor keeps the remainder from going negative, and a
			// range shorter than 2 stays on its first frame.
			const int64_t step = (int64_t)(m_CurrentAnim.currentFrame - m_CurrentAnim.startFrame) + (int64_t)(sceneState->m_dTimeDelta * 1000.0);
			m_CurrentAnim.currentFrame = m_CurrentAnim.startFrame + (int)(((step % divisor) + divisor) % divisor);
		}
		model->CurrentAnim = m_CurrentAnim;
		model->BlendingAnim = AnimIndex(0);
		model->blendingFactor = 0.f;
		model->UpperAnim = AnimIndex();
		model->animate(sceneState, nullptr, this);
		return true;
	}

	// A light change within the same block is taken at once, while a move to another block fades
	// toward the new value, with a step of 0.05 for 0.1 seconds. The key is updated only when the
	// target is reached, so the fade continues over several draws. Key 0 counts as "no block yet".
	float BMaxObject::SmoothBlockLight(float target, uint32_t key, float elapsedSeconds)
	{
		if (target == m_fLastBlockLight)
			m_dwLastBlockHash = key;
		else if (key == m_dwLastBlockHash || m_dwLastBlockHash == 0)
			m_fLastBlockLight = target;
		else
			Math::SmoothMoveFloat1(m_fLastBlockLight, target, 0.5f * elapsedSeconds);
		return m_fLastBlockLight;
	}

	// The scene state and client world must exist; Draw checks both before calling.
	void BMaxObject::ApplyBlockLighting(SceneState* sceneState)
	{
		CBlockWorld* world = BMaxParser::GetClientWorld();
		const DVector3 pos = GetPosition();
		uint16_t bx = 0, by = 0, bz = 0;
		// The small lift keeps an object standing exactly on a block boundary from being looked up
		// in the block below through rounding.
		BlockCommon::ConvertToBlockIndex((float)pos.x, (float)pos.y + 0.1f, (float)pos.z, bx, by, bz);
		uint8_t light[2] = {0, 0};
		world->GetBlockMeshBrightness(Uint16x3(bx, by, bz), light, 2);
		// The floor of 0.1 keeps objects in unlit blocks from turning fully black.
		const float torch = std::max(world->GetLightBrightnessLinearFloat(light[0]), 0.1f);
		const float sun = std::max(world->GetLightBrightnessLinearFloat(light[1]), 0.1f);
		float* strength = sceneState->GetCurrentLightStrength();
		strength[0] = sun;
		strength[1] = torch;
		// The brighter source wins: sun 0.8 at intensity 0.5 gives 0.4, which beats a torch value
		// of 0.3.
		const float target = std::max(torch, sun * world->GetLitSunIntensity());
		const uint32_t key = ((uint32_t)bz << 20) | ((uint32_t)bx << 8) | (uint32_t)by;
		const float b = SmoothBlockLight(target, key, (float)sceneState->m_dTimeDelta);
		_KelmMaterial& material = sceneState->GetLocalMaterial();
		if (sceneState->IsDeferredShading())
			material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
		else
		{
			material.Ambient = LinearColor(0.7f * b, 0.7f * b, 0.7f * b, 1.f);
			material.Diffuse = LinearColor(0.4f * b, 0.4f * b, 0.4f * b, 1.f);
		}
		sceneState->EnableLocalMaterial(true);
	}

	int BMaxObject::Draw(SceneState* sceneState)
	{
		if (!m_pAnimatedMesh)
			return kNotDrawn;
		// A negative handle means the setup has not been done yet, so even the call that finds the
		// asset loaded draws nothing.
		if (GetPrimaryTechniqueHandle() < 0)
		{
			// the first draw starts the load; the first after loading takes the technique and bounds
			if (!m_pAnimatedMesh->IsInitialized())
			{
				m_pAnimatedMesh->InitDeviceObjects();
				m_pAnimatedMesh->RestoreDeviceObjects();
			}
			if (m_pAnimatedMesh->IsLoaded())
			{
				SetPrimaryTechniqueHandle(m_pAnimatedMesh->GetPrimaryTechniqueHandle());
				UpdateGeometry();
			}
			return kNotDrawn;
		}
		EffectManager* effects = CGlobals::GetEffectManager();
		if (effects && !effects->GetLastBeginEffectResult())
			return kNotDrawn;
		SceneState::SetCurrentSceneObject(this);
		CKelmXModel* model = GetModel(LodLevel(sceneState, true));
		if (!model)
			return kNotDrawn;
		int mapped = -1;
		for (const auto& entry : m_ReplaceableTextures)
		{
			if (entry.first < 0 || entry.first >= 32)
				continue;
			if (model->specialTextures[entry.first] >= 0)
				model->SetReplaceableTexture(entry.first, entry.second);
			else if (model->GetTextureCount() <= 1)
			{
				model->specialTextures[entry.first] = entry.first;
				model->SetReplaceableTexture(entry.first, entry.second);
				mapped = entry.first;
				break;
			}
		}
		SceneState::SetCurrentSceneObject(this);
		if (sceneState)
			SetFrameNumber(sceneState->m_nFrameNumber);
		Matrix4 world;
		GetRenderMatrix(world, 0);
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		// Matched by the pop after the block. An early return added in between would leave this
		// matrix on the shared stack.
		stack.push_back(world);
		{
			CApplyObjectLevelParamBlock scope(GetEffectParamBlock(false));
			CBlockWorld* blocks = BMaxParser::GetClientWorld();
			const bool blockLight = (GetAttribute() & OBJ_BLOCK_LIGHT) != 0 && sceneState && !sceneState->IsShadowPass() && blocks && blocks->IsInBlockWorld();
			if (effects && effects->GetCurrentEffectFile())
			{
				if (blockLight)
					ApplyBlockLighting(sceneState);
				else
				{
					effects->SetSamplerState(0, SAMP_MAGFILTER, effects->GetDefaultSamplerState(0, SAMP_MAGFILTER));
					effects->SetSamplerState(0, SAMP_MINFILTER, effects->GetDefaultSamplerState(0, SAMP_MINFILTER));
				}
				// Must come right before the draw, as it writes this object's animation into the
				// model.
				UpdateModel(sceneState);
				model->draw(sceneState, scope.GetParamsBlock(), -1);
				if (blockLight && sceneState)
					sceneState->EnableLocalMaterial(false);
			}
		}
		stack.pop_back();
		// Gives the borrowed slot back, so that other users of the model do not see this object's
		// texture.
		if (mapped >= 0)
		{
			model->specialTextures[mapped] = -1;
			model->SetReplaceableTexture(mapped, nullptr);
		}
		return 0;
	}

	// Does nothing if actors exist. An asset that is still loading leaves physics enabled for a
	// later try, while a model without extent, or a creation that yields no actors, switches it
	// off.
	void BMaxObject::LoadPhysics()
	{
		if (m_dwPhysicsMethod == 0 || !IsPhysicsEnabled() || !m_staticActors.empty())
			return;
		if (!m_pAnimatedMesh || !m_pAnimatedMesh->IsLoaded())
			return;
		CKelmXModel* model = GetModel(0);
		if (!model || model->GetMaxExtent().x <= 0.f)
		{
			EnablePhysics(false);
			return;
		}
		Matrix4 world;
		GetWorldTransform(world, 0);
		IPhysicsWorldSeam::GetInstance().CreateStaticMesh(m_pAnimatedMesh.get(), world, m_nPhysicsGroup, m_staticActors, this);
		if (m_staticActors.empty())
			EnablePhysics(false);
	}

	void BMaxObject::UnloadPhysics()
	{
		for (IKelmPhysicsActor* actor : m_staticActors)
			IPhysicsWorldSeam::GetInstance().ReleaseActor(actor);
		// LoadPhysics takes a non-empty list to mean "already loaded", so it must be emptied here.
		m_staticActors.clear();
	}

	void BMaxObject::EnablePhysics(bool bEnable)
	{
		if (bEnable)
		{
			m_dwPhysicsMethod &= ~PHYSICS_FORCE_NO_PHYSICS;
			if (m_dwPhysicsMethod & PHYSICS_ALWAYS_LOAD)
				LoadPhysics();
		}
		else
		{
			UnloadPhysics();
			m_dwPhysicsMethod |= PHYSICS_FORCE_NO_PHYSICS;
		}
	}

	// Changes only the flag. Actors are neither created nor released until a later call acts on
	// it.
	void BMaxObject::SetAlwaysLoadPhysics(bool bEnable)
	{
		if (bEnable)
			m_dwPhysicsMethod |= PHYSICS_ALWAYS_LOAD;
		else
			m_dwPhysicsMethod &= ~PHYSICS_ALWAYS_LOAD;
	}

	// The group is given to the actors when they are created, so the old ones are released and a
	// later load uses the new group.
	void BMaxObject::SetPhysicsGroup(int nGroup)
	{
		if (nGroup == m_nPhysicsGroup)
			return;
		m_nPhysicsGroup = nGroup;
		UnloadPhysics();
	}
}
