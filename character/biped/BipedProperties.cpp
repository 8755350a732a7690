/*
 * Holds the biped's property side: it checks and stores values, passes animation calls on to the
 * animation instance, and creates or releases the physics actors. Static and dynamic physics share
 * one flag word, in which bit 0x04 means static physics is off and bit 0x10 means dynamic physics
 * is on; the two setters let only one kind be on at a time. Most animation calls go through
 * GetAnimInstance, which may make the instance, while the scale setters touch only one that
 * already exists. InstallFields publishes many of these accessors as named attributes, so scripts
 * and tools run the same checks as direct callers.
 */
#include "character/biped/BipedObject.h"

#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/CharModelInstance.h"
#include "character/animation/KelmXAnimInstance.h"
#include "character/biped/BipedStateManager.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/Math.h"
#include "math/ShapeOBB.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/object/TileObject.h"
#include "util/Logger.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		bool IsKelmXAsset(AssetEntity* p) { return p && p->GetAssetType() == AssetEntity::kelmx; }
	}

	// ---- motion commands ----

	void CBipedObject::SetSpeed(float f)
	{
		// A NaN or infinite value is dropped and the old speed stays, so it can't spread into
		// later movement sums.
		if (IsFiniteField(f, "Speed"))
			m_fSpeed = f;
	}

	void CBipedObject::SetVerticalSpeed(float f)
	{
		if (IsFiniteField(f, "VerticalSpeed"))
			m_fSpeedVertical = f;
	}

	void CBipedObject::SetDensity(float f)
	{
		if (IsFiniteField(f, "Density"))
			m_fDensity = f;
	}

	void CBipedObject::SetGravity(float f)
	{
		if (IsFiniteField(f, "Gravity"))
			m_fGravity = f;
	}

	void CBipedObject::SetCanFly(bool bCanFly)
	{
		SetFlag(BIPED_CAN_FLY, bCanFly);
		// Taking the ability away also ends a flight in progress. The sign of the speed doesn't
		// matter: 3 and -3 both give a vertical speed of -3, and a standing biped gets 0. The
		// vertical speed is replaced even when the biped wasn't flying.
		if (!bCanFly)
		{
			SetFlag(BIPED_IS_FLYING, false);
			m_fSpeedVertical = -GetAbsoluteSpeed();
		}
	}

	void CBipedObject::SetWalkingState(const char* sName)
	{
		// Acts only from rest, so a biped already moving keeps its animation and speed.
		if (m_fSpeed != 0.f)
			return;
		CAnimInstanceBase* p = GetAnimInstance();
		if (!p)
			return;
		// The animation works on a local copy and the result goes through UpdateSpeed, so m_fSpeed
		// isn't written behind its back. The copy starts at the current speed, which is what
		// UpdateSpeed receives if the animation supplies none.
		float fSpeed = m_fSpeed;
		p->LoadAnimation(sName ? sName : "f", &fSpeed, false);
		UpdateSpeed(fSpeed);
	}

	float CBipedObject::GetMaxSpeed()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		// The speed is looked up only when animation 4 is valid; otherwise, or without an
		// instance, the answer is 0. It is the speed of the "Walk" animation, not a limit enforced
		// on m_fSpeed.
		if (!p || p->GetValidAnimID(4) <= 0)
			return 0.f;
		float fSpeed = 0.f;
		p->GetSpeedOf("Walk", &fSpeed);
		return fSpeed;
	}

	void CBipedObject::PlayDeathDecayAnim()
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
		{
			float fSpeed = m_fSpeed;
			p->LoadAnimation("Death", &fSpeed, false);
			UpdateSpeed(fSpeed);
		}
		// Runs even without an animation instance, and after UpdateSpeed, so the stop has the last
		// word over the speed that came with the animation.
		ForceStop();
	}

	void CBipedObject::ResetBipedPosition(const Vector3& v, bool bIgnoreHeight)
	{
		m_vPosTarget.clear();
		// The members are written directly instead of through SetPosition, which keeps the side
		// effects of a normal move out. With bIgnoreHeight the old y stays: from (1, 5, 1) to (4,
		// 0, 4) the biped ends at (4, 5, 4).
		m_vPos.x = v.x;
		m_vPos.z = v.z;
		if (!bIgnoreHeight)
			m_vPos.y = v.y;
		m_fSpeed = 0.f;
	}

	// Only the back way point counts; a blocked one further forward in the list isn't reported.
	bool CBipedObject::IsBipedBlocked() { return !m_vPosTarget.empty() && m_vPosTarget.back().m_nType == BipedWayPoint::BLOCKED; }

	// ---- facing ----

	void CBipedObject::FacingTarget(const Vector3& vTarget)
	{
		if (!IsStanding())
			return;
		float fFacing = 0.f;
		// When no facing can be computed the old target stays. Only the target changes here, not
		// the yaw, so the turn itself is left to later steps.
		if (Math::ComputeFacingTarget(vTarget, Vector3((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z), fFacing))
			m_fFacingTarget = fFacing;
	}

	void CBipedObject::FacingTargetImmediately()
	{
		// front() on an empty list is undefined, so this check has to come first.
		if (m_vPosTarget.empty())
			return;
		float fFacing = 0.f;
		if (Math::ComputeFacingTarget(m_vPosTarget.front().vPos, m_vPos, fFacing))
		{
			// Yaw and target are set together; with the yaw alone, the old target would remain and
			// could turn the biped back.
			m_fYaw = fFacing;
			m_fFacingTarget = fFacing;
			SetGeometryDirty(true);
		}
	}

	float CBipedObject::GetHeadFacing()
	{
		CharModelInstance* p = GetCharModelInstance();
		// The sum isn't wrapped: a yaw of 3.0 with the upper body turned by 0.5 gives 3.5, which
		// is beyond pi. Without a character model the head faces where the body does.
		return GetYaw() + (p ? p->GetCurrrentUpperBodyTurningAngle() : 0.f);
	}

	// A biped turns only about the vertical axis here; the x and z amounts are ignored, and pitch
	// and roll have their own setters.
	void CBipedObject::Rotate(float, float y, float) { SetYaw(GetYaw() + y); }

	// ---- scale ----

	void CBipedObject::SetSizeScale(float f)
	{
		if (f == m_fSizeScale)
			return;
		m_fSizeScale = f;
		// Tests the member rather than calling GetAnimInstance, so that setting a scale doesn't
		// create an instance. Without an instance or a model the radius becomes 0.2 whatever the
		// scale is.
		if (m_pAI && m_pMultiAnimationEntity)
		{
			m_pAI->SetSizeScale(f);
			SetGeometryDirty(true);
		}
		else
			SetRadius(0.2f);
	}

	void CBipedObject::SetSpeedScale(float f)
	{
		m_fSpeedScale = f;
		if (m_pAI)
			m_pAI->SetSpeedScale(f);
	}

	// Restores the two scales only; position, speed, way points and animation stay as they are.
	void CBipedObject::Reset()
	{
		SetSizeScale(1.f);
		SetSpeedScale(1.f);
	}

	void CBipedObject::SetBootHeight(float f)
	{
		if (f != m_fBootHeight)
		{
			m_fBootHeight = f;
			SetGeometryDirty(true);
		}
	}

	void CBipedObject::SetOpacity(float fOpacity)
	{
		// One way only: after 0.5 and then 1.0 the flag is still off, and it must be set again
		// through SetFlag if opacity is to be animated.
		if (fOpacity < 1.f)
			SetFlag(BIPED_CAN_ANIM_OPACITY, false);
		CBaseObject::SetOpacity(fOpacity);
	}

	// ---- physics ----

	CBaseObject* CBipedObject::GetPhysicsBBObj()
	{
		// Made on first use and kept for the life of the program by the extra reference. Every
		// call resizes and moves the same object, so a result holds only until the next call for
		// another biped. With radius 0.4 and no height set, the box is 0.8 wide, 1.6 high and 0.8
		// deep.
		static CTileObject* s_pBox = [] {
			auto* p = new CTileObject();
			p->addref();
			return p;
		}();
		s_pBox->SetBoundingBox(m_fPhysicsRadius * 2.f, GetPhysicsHeight(), m_fPhysicsRadius * 2.f, GetYaw());
		s_pBox->SetPosition(m_vPos);
		return s_pBox;
	}

	void CBipedObject::SetPhysicsGroup(int nGroup)
	{
		if (nGroup != m_nPhysicsGroup)
		{
			m_nPhysicsGroup = nGroup;
			// Actors are created with the group number, so existing ones would keep the old group.
			// They are only released here; the next LoadPhysics makes them anew.
			UnloadPhysics();
		}
	}

	void CBipedObject::EnablePhysics(bool bEnable)
	{
		// Static physics can't be switched either way while dynamic physics is on; that must be
		// turned off first.
		if (IsDynamicPhysicsEnabled())
			return;
		if (bEnable)
		{
			m_dwPhysicsFlags &= ~0x04u;
			// Bit 0x02 decides whether actors are made at once. From the initial flags of 4,
			// enabling leaves 0: nothing is loaded here, and LoadPhysics also returns on 0.
			if (m_dwPhysicsFlags & 0x02)
				LoadPhysics();
		}
		else
		{
			UnloadPhysics();
			m_dwPhysicsFlags |= 0x04;
		}
	}

	void CBipedObject::LoadPhysics()
	{
		// The check for existing actors makes repeated calls harmless; without it each call would
		// add another set.
		if (m_dwPhysicsFlags == 0 || !IsPhysicsEnabled() || !m_staticActors.empty() || !IsKelmXAsset(m_pMultiAnimationEntity))
			return;
		KelmXEntity* entity = static_cast<KelmXEntity*>(m_pMultiAnimationEntity);
		// Returns without switching physics off, so a later call can try again once the model has
		// a technique.
		if (entity->GetPrimaryTechniqueHandle() <= 0)
			return;
		Vector3 vMin, vMax;
		if (!entity->GetBoundingBox(&vMin, &vMax) || vMin == vMax)
		{
			// A model without a usable box switches physics off, so later calls stop at the first
			// check. Flags of 2 become 6, and only EnablePhysics(true) opens the way again. The
			// same happens below when no actor results.
			EnablePhysics(false);
			return;
		}
		Matrix4 mxWorld;
		GetWorldTransform(mxWorld);
		// the model is posed (and a customisable one rebuilt) before its meshes are taken
		if (CKelmXAnimInstance* pInstance = GetKelmXAnimInstance())
		{
			Matrix4 mxPosed;
			if (pInstance->UpdateWorldTransform(nullptr, mxPosed, mxWorld))
				mxWorld = mxPosed;
		}
		IPhysicsWorldSeam::GetInstance().CreateStaticMesh(entity, mxWorld, m_nPhysicsGroup, m_staticActors, this);
		if (m_staticActors.empty())
			EnablePhysics(false);
	}

	void CBipedObject::UnloadPhysics()
	{
		if (m_staticActors.empty())
			return;
		IPhysicsWorldSeam& world = IPhysicsWorldSeam::GetInstance();
		for (IKelmPhysicsActor* a : m_staticActors)
			world.ReleaseActor(a);
		// The emptied list is what allows LoadPhysics to build again, and it drops pointers that
		// have just been released.
		m_staticActors.clear();
	}

	void CBipedObject::EnableDynamicPhysics(bool bEnable)
	{
		// The counterpart of the check in EnablePhysics: static physics must be off before dynamic
		// physics can be switched, in either direction.
		if (IsPhysicsEnabled())
			return;
		m_dwPhysicsFlags = bEnable ? (m_dwPhysicsFlags | 0x10u) : (m_dwPhysicsFlags & ~0x10u);
		if (bEnable)
			LoadDynamicPhysics();
		else
			UnloadDynamicPhysics();
	}

	void CBipedObject::LoadDynamicPhysics()
	{
		// At most one dynamic actor exists per biped. If creation yields null the flag stays set,
		// and another call tries again.
		if (!m_pDynamicActor)
			m_pDynamicActor = IPhysicsWorldSeam::GetInstance().CreateDynamicMesh(this);
	}

	void CBipedObject::UnloadDynamicPhysics()
	{
		if (m_pDynamicActor)
		{
			IPhysicsWorldSeam::GetInstance().ReleaseActor(m_pDynamicActor);
			m_pDynamicActor = nullptr;
		}
	}

	void CBipedObject::ApplyCentralImpulse(const Vector3& vImpulse)
	{
		// Without a dynamic actor the impulse is dropped silently, not stored for later.
		if (m_pDynamicActor)
			IPhysicsWorldSeam::GetInstance().ApplyCentralImpulse(m_pDynamicActor, vImpulse);
	}

	void CBipedObject::SetPhysicsProperty(const char* sProperty)
	{
		if (!m_pDynamicActor)
		{
			CLogger::GetSingleton().WriteFormated("warning: SetPhysicsProperty when actor does not exist.\n");
			return;
		}
		IPhysicsWorldSeam::GetInstance().SetActorPhysicsProperty(m_pDynamicActor, sProperty ? sProperty : "");
	}

	const char* CBipedObject::GetPhysicsProperty()
	{
		return m_pDynamicActor ? IPhysicsWorldSeam::GetInstance().GetActorPhysicsProperty(m_pDynamicActor) : "";
	}

	// ---- animation pass-throughs ----

	void CBipedObject::SetAnimation(int nAnimID)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
		{
			float fSpeed = m_fSpeed;
			// The speed reported by the animation stays in the local and is discarded, so the
			// biped keeps its own. SetWalkingState, in contrast, passes it on.
			p->LoadAnimation(nAnimID, &fSpeed, false);
		}
	}

	void CBipedObject::SetUpperAnimation(int nAnimID)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
			p->SetUpperAnimation(nAnimID);
	}

	int CBipedObject::GetUpperAnimation()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		// Without an instance each getter gives a fixed default: -1 here, 0 for frame and time,
		// and true for IsAnimEnabled.
		return p ? p->GetUpperAnimation() : -1;
	}

	bool CBipedObject::HasAnimation(int nAnimID)
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p && p->HasAnimation(nAnimID);
	}

	void CBipedObject::SetBlendingFactor(float f)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
			p->SetBlendingFactor(f);
	}

	int CBipedObject::GetAnimFrame()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p ? p->GetAnimFrame() : 0;
	}

	void CBipedObject::SetAnimFrame(int nFrame)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
			p->SetAnimFrame(nFrame);
	}

	void CBipedObject::EnableAnim(bool b)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
			p->EnableAnimation(b);
	}

	bool CBipedObject::IsAnimEnabled()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p ? p->IsAnimationEnabled() : true;
	}

	int CBipedObject::GetTime()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p ? p->GetTime() : 0;
	}

	void CBipedObject::SetTime(int nTime)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
			p->SetTime(nTime);
	}

	// ---- asset ----

	KelmXEntity* CBipedObject::GetKelmXEntity()
	{
		return IsKelmXAsset(m_pMultiAnimationEntity) ? static_cast<KelmXEntity*>(m_pMultiAnimationEntity) : nullptr;
	}

	void CBipedObject::SetAssetFileName(const std::string& sFilename)
	{
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		AssetEntity* pEntity = assets ? assets->LoadKelmX("", sFilename) : nullptr;
		// A failed load leaves the current model in place, and naming the model already in use
		// does no work.
		if (!pEntity || pEntity == m_pMultiAnimationEntity)
			return;
		// Between two models of this type the asset is swapped in place and the animation instance
		// survives; any other case, including no model yet, goes through ResetBaseModel.
		if (IsKelmXAsset(m_pMultiAnimationEntity) && IsKelmXAsset(pEntity))
		{
			pEntity->addref();
			m_pMultiAnimationEntity->Release();
			// The member must point to the new asset before SetParamsFromAsset, which takes no
			// asset argument.
			m_pMultiAnimationEntity = pEntity;
			SetPrimaryTechniqueHandle(static_cast<KelmXEntity*>(pEntity)->GetPrimaryTechniqueHandle());
			SetParamsFromAsset();
			if (CKelmXAnimInstance* inst = dynamic_cast<CKelmXAnimInstance*>(m_pAI))
				inst->ResetBaseModel(static_cast<KelmXEntity*>(pEntity));
		}
		else
			ResetBaseModel(pEntity);
	}

	void CBipedObject::GetOBB(CShapeOBB* obb)
	{
		if (!obb)
			return;
		// The box takes the extents of the axis-aligned bounds and an identity rotation, so it
		// doesn't turn with the yaw.
		const DVector3 c = GetObjectCenter();
		*obb = CShapeOBB(Vector3((float)c.x, (float)c.y, (float)c.z), m_aabb.GetExtents(), Matrix4::IDENTITY);
	}

	bool CBipedObject::HasAlphaBlendedObjects()
	{
		if (GetOpacity() < 1.f)
			return true;
		// Reads the member directly, so asking doesn't create an animation instance.
		return m_pAI && m_pAI->HasAlphaBlendedObjects();
	}

	// replaceable textures are the character model's; a biped without one has none to set
	TextureEntity* CBipedObject::GetReplaceableTexture(int nIndex)
	{
		CharModelInstance* pChar = GetCharModelInstance();
		return pChar ? pChar->GetReplaceableTexture(nIndex) : nullptr;
	}

	bool CBipedObject::SetReplaceableTexture(int nIndex, TextureEntity* pTexture)
	{
		CharModelInstance* pChar = GetCharModelInstance();
		return pChar && pChar->SetReplaceableTexture(nIndex, pTexture);
	}

	int CBipedObject::GetChildAttributeObjectCount(int nColumnIndex)
	{
		switch (nColumnIndex)
		{
		case 0: return CBaseObject::GetChildAttributeObjectCount(0);
		// Column 1 has two fixed rows, the model asset and the animation instance. Either can be
		// null, so callers must check the object they get.
		case 1: return 2;
		case 2: return GetNumReplaceableTextures();
		default: return 0;
		}
	}

	IAttributeFields* CBipedObject::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return CBaseObject::GetChildAttributeObject(nRowIndex, 0);
		if (nColumnIndex == 1)
			return nRowIndex == 0 ? static_cast<IAttributeFields*>(m_pMultiAnimationEntity) : (nRowIndex == 1 ? m_pAI : nullptr);
		return nullptr;
	}

	// ---- attribute fields ----

	int CBipedObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CBipedObject B;
		// The base class's fields go in first. In the calls below a null setter makes a field
		// read-only, as with WalkSpeed and IsFlying, and a null getter makes it write-only, as
		// with BlendingFactor.
		IGameObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("Physics Radius", FieldType_Float, [](B* c, float v) { c->SetPhysicsRadius(v); return 0; }, [](B* c, float* v) { *v = c->GetPhysicsRadius(); return 0; }, nullptr, nullptr, o);
		// While the height is unset this reads as four times the radius, 1.6 for 0.4. Writing that
		// value back fixes the height, which then no longer follows the radius.
		pClass->AddField("PhysicsHeight", FieldType_Float, [](B* c, float v) { c->SetPhysicsHeight(v); return 0; }, [](B* c, float* v) { *v = c->GetPhysicsHeight(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Size Scale", FieldType_Float, [](B* c, float v) { c->SetSizeScale(v); return 0; }, [](B* c, float* v) { *v = c->GetSizeScale(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Density", FieldType_Float, [](B* c, float v) { c->SetDensity(v); return 0; }, [](B* c, float* v) { *v = c->GetDensity(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Gravity", FieldType_Float, [](B* c, float v) { c->SetGravity(v); return 0; }, [](B* c, float* v) { *v = c->GetGravity(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Speed Scale", FieldType_Float, [](B* c, float v) { c->SetSpeedScale(v); return 0; }, [](B* c, float* v) { *v = c->GetSpeedScale(); return 0; }, nullptr, nullptr, o);
		// Goes through PlayAnimation with the speed update on, unlike SetAnimation, which leaves
		// the speed alone.
		pClass->AddField("Animation ID", FieldType_Int, [](B* c, int v) { c->PlayAnimation(v, true); return 0; }, [](B* c, int* v) { *v = c->GetAnimation(); return 0; }, nullptr, "current animation ID", o);
		pClass->AddField("IgnoreSlopeCollision", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_IGNORE_SLOPE_COLLISION, v); return 0; }, [](B* c, bool* v) { *v = c->CheckFlag(BIPED_IGNORE_SLOPE_COLLISION); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Dump BVH anims", FieldType_void, [](B*) { return 0; }, nullptr, nullptr, "dump all animations to BVH files", o);
		pClass->AddField("HeadTurningAngle", FieldType_Float, [](B* c, float v) { c->SetHeadTurningAngle(v); return 0; }, [](B* c, float* v) { *v = c->GetHeadTurningAngle(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadUpdownAngle", FieldType_Float, [](B* c, float v) { c->SetHeadUpdownAngle(v); return 0; }, [](B* c, float* v) { *v = c->GetHeadUpdownAngle(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("BootHeight", FieldType_Float, [](B* c, float v) { c->SetBootHeight(v); return 0; }, [](B* c, float* v) { *v = c->GetBootHeight(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MovementStyle", FieldType_Int, [](B* c, int v) { c->SetMovementStyle((uint32_t)v); return 0; }, [](B* c, int* v) { *v = (int)c->GetMovementStyle(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("WalkSpeed", FieldType_Float, nullptr, [](B* c, float* v) { *v = c->GetMaxSpeed(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("CurrentSpeed", FieldType_Float, [](B* c, float v) { c->SetSpeed(v); return 0; }, [](B* c, float* v) { *v = c->GetSpeed(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("VerticalSpeed", FieldType_Float, [](B* c, float v) { c->SetVerticalSpeed(v); return 0; }, [](B* c, float* v) { *v = c->GetVerticalSpeed(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("LastSpeed", FieldType_Float, [](B* c, float v) { c->SetLastSpeed(v); return 0; }, [](B* c, float* v) { *v = c->GetLastSpeed(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AccelerationDist", FieldType_Float, [](B* c, float v) { c->SetAccelerationDist(v); return 0; }, [](B* c, float* v) { *v = c->GetAccelerationDist(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicsGroupSensorMask", FieldType_DWORD, [](B* c, uint32_t v) { c->SetPhysicsGroupMask(v); return 0; }, [](B* c, uint32_t* v) { *v = c->GetPhysicsGroupMask(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ForceStop", FieldType_void, [](B* c) { c->ForceStop(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("ForceMove", FieldType_void, [](B* c) { c->ForceMove(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("IsAlwaysAboveTerrain", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_ALWAYS_ABOVE_TERRAIN, v); return 0; }, [](B* c, bool* v) { *v = c->CheckFlag(BIPED_ALWAYS_ABOVE_TERRAIN); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsAnimPaused", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_ANIM_PAUSED, v); return 0; }, [](B* c, bool* v) { *v = c->CheckFlag(BIPED_ANIM_PAUSED); return 0; }, nullptr, nullptr, o);
		pClass->AddField("GetLastWayPointType", FieldType_Int, nullptr, [](B* c, int* v) { *v = c->GetLastWayPoint().m_nType; return 0; }, nullptr, nullptr, o);
		pClass->AddField("GetLastWayPointPos", FieldType_Vector3, nullptr, [](B* c, Vector3* v) {
				// The shared way point of type NONE reads as the origin. A real way point can lie
				// there too, so read GetLastWayPointType to tell them apart. The reference keeps
				// the conditional's temporary alive until the lambda ends.
				const DVector3& p = c->GetLastWayPoint().m_nType == BipedWayPoint::NONE ? DVector3(0.0, 0.0, 0.0) : c->GetLastWayPoint().vPos;
				*v = Vector3((float)p.x, (float)p.y, (float)p.z);
				return 0; }, nullptr, nullptr, o);
		// Uses SetCanFly rather than the bare flag, so writing false also ends a flight.
		// AlwaysFlying and FlyUsingCameraDir change only their bits.
		pClass->AddField("CanFly", FieldType_Bool, [](B* c, bool v) { c->SetCanFly(v); return 0; }, [](B* c, bool* v) { *v = c->CheckFlag(BIPED_CAN_FLY); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AlwaysFlying", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_ALWAYS_FLYING, v); return 0; }, [](B* c, bool* v) { *v = c->GetAlwaysFlying(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FlyUsingCameraDir", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_FLY_USING_CAMERA_DIR, v); return 0; }, [](B* c, bool* v) { *v = c->GetFlyUsingCameraDir(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsFlying", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsFlying(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AutoWalkupBlock", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_AUTO_WALKUP_BLOCK, v); return 0; }, [](B* c, bool* v) { *v = c->IsAutoWalkupBlock(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsControlledExternally", FieldType_Bool, [](B* c, bool v) { c->SetFlag(BIPED_CONTROLLED_EXTERNALLY, v); return 0; }, [](B* c, bool* v) { *v = c->CheckFlag(BIPED_CONTROLLED_EXTERNALLY); return 0; }, nullptr, nullptr, o);
		pClass->AddField("BlendingFactor", FieldType_Float, [](B* c, float v) { c->SetBlendingFactor(v); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
