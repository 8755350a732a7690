/*
 * Runs an animated character: it loads its model, places and draws it, moves it along way points
 * and lets it ride other objects. The model asset leads to an animation instance, made on demand
 * by GetAnimInstance, and most animation, drawing and attachment calls go through that instance.
 * The way point list is the shared control state: its last entry tells whether the character is
 * mounted, and speed changes add or clear entries. While mounted, the render matrix comes from the
 * mount, and Animate copies its position back into the character. Scripts, the camera and text
 * events reach the same methods through a forwarding face and a small command parser.
 */
#include "character/biped/BipedObject.h"

#include "assets/model/KelmXEntity.h"
#include "character/CharModelInstance.h"
#include "character/animation/AnimTable.h"
#include "character/animation/BoneAnimProvider.h"
#include "character/animation/DummyAnimInstance.h"
#include "character/animation/KelmXAnimInstance.h"
#include "character/biped/AIBase.h"
#include "character/biped/BipedScripting.h"
#include "character/biped/BipedStateManager.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/AttributesManager.h"
#include "core/LuaStringLiteral.h"
#include "core/DynamicAttributeField.h"
#include "core/GlobalTime.h"
#include "core/ParameterBlock.h"
#include "app/Globals.h"
#include "renderer/EffectManager.h"
#include "renderer/KelmMaterial.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "math/Math.h"
#include "math/ShapeAABB.h"
#include "math/MatrixFunctions.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/ObjectEvents.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Handed out by GetLastWayPoint when a biped has no way points. It is reset on each such
		// call, so a value written into it by one caller does not reach the next.
		BipedWayPoint g_emptyWayPoint(BipedWayPoint::NONE);
		// bipeds whose mount is being animated or asked for its render matrix: guards cycles of riders
		std::vector<CBipedObject*> g_animatingMounts;
		std::vector<CBipedObject*> g_renderMatrixMounts;
		// One slot shared by every biped, filled by PushParam and read by PopParam. A second push
		// overwrites the first, so pairs must not be nested or interleaved between bipeds.
		float g_fLastBipedSpeed = 0.f;
		float g_fLastBipedFacing = 0.f;
		float g_fLastBipedFacingTarget = 0.f;
		// Held in single precision, so a push followed by a pop rounds the biped's double position
		// to float.
		Vector3 g_fLastBipedPos(0.f, 0.f, 0.f);
		// attachment ids a mount offers, in the order searched
		const int kMountIds[21] = {0, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

		bool IsKelmX(AssetEntity* p) { return p && p->GetAssetType() == AssetEntity::kelmx; }

		bool InList(const std::vector<CBipedObject*>& list, CBipedObject* p) { return std::find(list.begin(), list.end(), p) != list.end(); }


		/** A key goes into a long-bracket string unless it could end or bend it. */
		bool FitsLongBracket(const std::string& s)
		{
			// "]]" would close the string early, and Lua drops a line break that directly follows
			// the opening "[[".
			if (s.find("]]") != std::string::npos || (!s.empty() && (s[0] == '\n' || s[0] == '\r')))
				return false;
			// A last ']' would join the closing brackets: "a]" would become "[[a]]]", which ends
			// one character too soon.
			return s.empty() || s.back() != ']';
		}

		bool IsPlainLine(const std::string& s)
		{
			// Read as unsigned, so UTF-8 bytes from 0x80 up pass as text instead of turning
			// negative and looking like control characters.
			for (unsigned char c : s)
				if (c < 0x20 || c == 0x7f)
					return false;
			return true;
		}

		void AppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
		void AppendFormat(std::string& out, const char* fmt, ...)
		{
			// One call adds at most 255 characters; longer text is cut. Formats with several large
			// numbers must stay within that.
			char buf[256];
			va_list args;
			va_start(args, fmt);
			const int n = std::vsnprintf(buf, sizeof(buf), fmt, args);
			va_end(args);
			// vsnprintf returns the length it wanted, not the length it wrote. If it wanted 300,
			// the buffer holds 255, so the count is limited before the append. A negative result
			// means an encoding error and adds nothing.
			if (n > 0)
				out.append(buf, (size_t)std::min(n, (int)sizeof(buf) - 1));
		}
	}

	bool CBipedObject::IsFiniteField(float v, const char* sField)
	{
		// NaN and both infinities are refused. The caller must stop when this returns false; the
		// field itself is not touched here.
		if (std::isfinite(v))
			return true;
		CLogger::GetSingleton().WriteFormated("warning: %s refuses a non-finite value\n", sField);
		return false;
	}

	// True when a biped inside its region is given a target outside it. A biped that is already
	// outside gets false and may walk back in or elsewhere. Height plays no part.
	bool CBipedObject::KeepsOutOfMovableRegion(const DVector3& vTarget)
	{
		CShapeAABB* pRegion = GetMovableRegion();
		if (!pRegion)
			return false;
		const Vector3 c = pRegion->GetCenter(), e = pRegion->GetExtents();
		// The edge counts as outside for the target but as inside for the biped. With centre 10
		// and extent 5, a target at x = 15 is out, while a biped standing at x = 15 is still in.
		const bool bTargetOut = vTarget.x <= c.x - e.x || vTarget.x >= c.x + e.x || vTarget.z <= c.z - e.z || vTarget.z >= c.z + e.z;
		const bool bSelfIn = m_vPos.x >= c.x - e.x && m_vPos.x <= c.x + e.x && m_vPos.z >= c.z - e.z && m_vPos.z <= c.z + e.z;
		return bTargetOut && bSelfIn;
	}

	void CBipedObject::ConstrainToBox(const Vector3& vMin, const Vector3& vMax)
	{
		m_vPos.x = std::clamp(m_vPos.x, (double)vMin.x, (double)vMax.x);
		// std::clamp needs its low bound not above its high one. For y the high bound is raised to
		// vMin.y, so a box with no height pins the biped to vMin.y. For x and z the caller must
		// pass ordered bounds.
		m_vPos.y = std::clamp(m_vPos.y, (double)vMin.y, (double)std::max(vMin.y, vMax.y));
		m_vPos.z = std::clamp(m_vPos.z, (double)vMin.z, (double)vMax.z);
	}

	CBipedObject::CBipedObject()
	{
		// MountOn and the "mont" event compare this type with _Biped to tell whether an object can
		// be treated as a character.
		SetMyType(_Biped);
	}

	// As every scene object made by class name, a new character is handed to the frame's
	// pool: one that nobody attaches or holds by the end of the frame is freed then.
	IAttributeFields* CBipedObject::CreateInstance()
	{
		auto* biped = new CBipedObject();
		biped->AddToAutoReleasePool();
		return biped;
	}

	CBipedObject::~CBipedObject()
	{
		UnloadPhysics();
		UnloadDynamicPhysics();
		delete m_pBipedStateManager;
		m_pBipedStateManager = nullptr;
		// the AI module (and its controllers) dies with the biped even without Cleanup
		delete m_pAIModule;
		m_pAIModule = nullptr;
		// Gives back the reference taken in GetAnimInstance, whether it is on the shared dummy or
		// on the model's own instance.
		if (m_pAI)
		{
			m_pAI->Release();
			m_pAI = nullptr;
		}
		if (m_pMultiAnimationEntity)
		{
			m_pMultiAnimationEntity->Release();
			m_pMultiAnimationEntity = nullptr;
		}
	}

	// Drops the animation instance, AI module and state manager but keeps the model asset, so a
	// later GetAnimInstance can build a new instance from it. The pointers are nulled, so the
	// destructor can run afterwards.
	void CBipedObject::Cleanup()
	{
		if (IsKelmX(m_pMultiAnimationEntity))
			DeleteAnimInstance();
		delete m_pAIModule;
		m_pAIModule = nullptr;
		delete m_pBipedStateManager;
		m_pBipedStateManager = nullptr;
	}

	// ---- model and asset ----

	int CBipedObject::InitObject(AssetEntity* pAsset)
	{
		ResetBaseModel(pAsset);
		return 0;
	}

	void CBipedObject::ResetBaseModel(AssetEntity* pAsset)
	{
		// Setting the same model again changes nothing, so the running animation and the way
		// points are kept.
		if (pAsset == m_pMultiAnimationEntity)
			return;
		// This must happen before the asset pointer is replaced, because DeleteAnimInstance looks
		// at the old asset to decide whether the instance is the model's own.
		if (m_pAI && IsKelmX(m_pMultiAnimationEntity))
			DeleteAnimInstance();
		else if (m_pAI && pAsset)
		{
			// the shared dummy instance, taken while the biped had no model, gives way to the model's own
			m_pAI->Release();
			m_pAI = nullptr;
		}
		// The new asset is referenced before the old one is released, so an asset kept alive
		// through the old one cannot vanish in between.
		if (pAsset)
			pAsset->addref();
		if (m_pMultiAnimationEntity)
			m_pMultiAnimationEntity->Release();
		m_pMultiAnimationEntity = pAsset;
		// The call also builds the instance for a new KelmX model, so SetParamsFromAsset finds it
		// ready. With no asset it yields the dummy, and the biped gets its default size.
		if (GetAnimInstance() && !pAsset)
		{
			SetParamsFromAsset();
			return;
		}
		if (IsKelmX(pAsset))
			SetPrimaryTechniqueHandle(static_cast<KelmXEntity*>(pAsset)->GetPrimaryTechniqueHandle());
		SetParamsFromAsset();
	}

	// Creates the instance on first use and keeps it with one reference. Without a model that is
	// the shared dummy; an asset of another type, or an instance of an unexpected class, gives
	// null, so callers must test the result.
	CAnimInstanceBase* CBipedObject::GetAnimInstance()
	{
		if (m_pAI)
			return m_pAI;
		if (!m_pMultiAnimationEntity)
		{
			m_pAI = CDummyAnimInstance::GetInstance();
			m_pAI->addref();
			return m_pAI;
		}
		if (!IsKelmX(m_pMultiAnimationEntity))
			return nullptr;
		IKelmXAnimInstance* raw = static_cast<KelmXEntity*>(m_pMultiAnimationEntity)->CreateAnimInstance();
		CKelmXAnimInstance* inst = dynamic_cast<CKelmXAnimInstance*>(raw);
		if (!inst)
		{
			// No reference has been taken on it yet, so it is deleted directly. If creation gave
			// null, this does nothing.
			delete raw;
			return nullptr;
		}
		m_pAI = inst;
		m_pAI->addref();
		m_pAI->LoadDefaultStandAnim(&m_fSpeed);
		// A mount way point survives because it holds the attachment id that GetRenderMatrix
		// needs.
		if (GetLastWayPoint().m_nType != BipedWayPoint::COMMAND_MOUNT)
			m_vPosTarget.clear();
		// Zeroed after the load, which was handed the address of m_fSpeed, so the biped starts at
		// rest whatever was stored there.
		m_fSpeed = 0.f;
		return m_pAI;
	}

	CKelmXAnimInstance* CBipedObject::GetKelmXAnimInstance()
	{
		// Null for a biped without a KelmX model, even though GetAnimInstance would then return
		// the dummy. Otherwise this may create the instance as a side effect.
		return IsKelmX(m_pMultiAnimationEntity) ? dynamic_cast<CKelmXAnimInstance*>(GetAnimInstance()) : nullptr;
	}

	CharModelInstance* CBipedObject::GetCharModelInstance()
	{
		CKelmXAnimInstance* inst = GetKelmXAnimInstance();
		return inst ? inst->GetCharModel() : nullptr;
	}

	void CBipedObject::DeleteAnimInstance()
	{
		// The test on the asset leaves a held dummy in place; ResetBaseModel swaps that one out
		// itself.
		if (m_pAI && IsKelmX(m_pMultiAnimationEntity))
		{
			m_pAI->Release();
			m_pAI = nullptr;
		}
	}

	// Brings size, technique, speed and way points in line with the current model. False means
	// that the model has no technique handle yet; ViewTouch repeats the call while the biped's own
	// handle is negative.
	bool CBipedObject::SetParamsFromAsset()
	{
		if (!IsKelmX(m_pMultiAnimationEntity))
		{
			// The radius serves as the mark that the defaults are in place, so a technique handle
			// set after them is not overwritten on each call.
			if (GetRadius() != 0.2f)
			{
				CBaseObject::SetPrimaryTechniqueHandle(12);
				SetRadius(0.2f);
			}
			return true;
		}
		KelmXEntity* entity = static_cast<KelmXEntity*>(m_pMultiAnimationEntity);
		if (entity->GetPrimaryTechniqueHandle() < 1)
			return false;
		if (m_pAI)
			m_pAI->LoadDefaultStandAnim(&m_fSpeed);
		if (GetLastWayPoint().m_nType != BipedWayPoint::COMMAND_MOUNT)
			m_vPosTarget.clear();
		m_fSpeed = 0.f;
		const int own = GetPrimaryTechniqueHandle();
		// A waiting handle is stored as its negative and turned positive here: -12 becomes 12.
		// From -1 upwards the biped takes the model's own handle.
		CBaseObject::SetPrimaryTechniqueHandle(own <= -2 ? -own : entity->GetPrimaryTechniqueHandle());
		SetGeometryDirty(true);
		ActivateScript(9);
		return true;
	}

	void CBipedObject::SetOnAssetLoaded(const char* sCallbackScript)
	{
		CBaseObject::SetOnAssetLoaded(sCallbackScript);
		// With a model that already has its handle, the script is run at once instead of waiting
		// for the next SetParamsFromAsset.
		if (IsKelmX(m_pMultiAnimationEntity) && static_cast<KelmXEntity*>(m_pMultiAnimationEntity)->GetPrimaryTechniqueHandle() > 0)
			ActivateScript(9);
	}

	void CBipedObject::SetPrimaryTechniqueHandle(int nHandle)
	{
		// While the current handle is negative, a new one is stored negated, so the biped stays
		// undrawn until SetParamsFromAsset accepts the model. With -1 in place, setting 12 stores
		// -12. Values of 1 and below are stored as given.
		if (GetPrimaryTechniqueHandle() < 0 && nHandle > 1)
			CBaseObject::SetPrimaryTechniqueHandle(-nHandle);
		else
			CBaseObject::SetPrimaryTechniqueHandle(nHandle);
	}

	bool CBipedObject::ViewTouch()
	{
		// Read before the attempt below, so the result is the state on entry. Draw therefore skips
		// the call in which the handle becomes valid and draws from the next one.
		const bool bReady = GetPrimaryTechniqueHandle() >= 0;
		if (!bReady)
			SetParamsFromAsset();
		return bReady;
	}

	void CBipedObject::UpdateGeometry()
	{
		// Cleared first, because the branch for a model without extents sets it again.
		SetGeometryDirty(false);
		if (!m_pAI || !m_pMultiAnimationEntity)
		{
			SetRadius(0.2f);
			m_fAssetHeight = 0.4f;
			return;
		}
		m_pAI->SetSizeScale(m_fSizeScale);
		if (IsKelmX(m_pMultiAnimationEntity))
		{
			KelmXEntity* entity = static_cast<KelmXEntity*>(m_pMultiAnimationEntity);
			Vector3 vMin, vMax;
			if (!entity->GetBoundingBox(&vMin, &vMax))
			{
				SetRadius(0.5f);
				m_fAssetHeight = 1.f;
			}
			else if (vMin == vMax)
			{
				// a model without its extents yet (still being built) is measured again next
				// time, or the character would keep no height once it has one
				SetRadius(0.f);
				// Zero size stands until a later pass finds real extents.
				m_fAssetHeight = 0.f;
				SetGeometryDirty(true);
			}
			else
			{
				// Measured from the model's origin to its top, without vMin.y. A top at 1.8 with
				// scale 2 gives 3.6.
				m_fAssetHeight = m_fSizeScale * vMax.y;
				Matrix4 mx;
				// This matrix holds rotation, scale and boot height but not the biped's position,
				// so the resulting box is relative to that position.
				GetLocalWorldTransform(mx);
				Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
				for (int i = 0; i < 8; ++i)
				{
					// The three low bits of i choose the corner: i = 5 takes the largest x, the
					// smallest y and the largest z. All eight are needed, since after a rotation
					// any of them may be the outermost.
					const Vector3 c((i & 1) ? vMax.x : vMin.x, (i & 2) ? vMax.y : vMin.y, (i & 4) ? vMax.z : vMin.z);
					const Vector3 p(c.x * mx(0, 0) + c.y * mx(1, 0) + c.z * mx(2, 0) + mx(3, 0), c.x * mx(0, 1) + c.y * mx(1, 1) + c.z * mx(2, 1) + mx(3, 1),
						c.x * mx(0, 2) + c.y * mx(1, 2) + c.z * mx(2, 2) + mx(3, 2));
					lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
					hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
				}
				SetAABB(&lo, &hi);
			}
		}
		// Drops physics built for the old size or orientation.
		UnloadPhysics();
		if (m_dwPhysicsFlags == 0)
			m_dwPhysicsFlags = 1;
	}

	// ---- AI module and state manager ----

	CBipedStateManager* CBipedObject::GetBipedStateManager(bool bCreate)
	{
		// With bCreate false this is a plain query and may return null; use it where a mere
		// question should not allocate a manager.
		if (!m_pBipedStateManager && bCreate)
			m_pBipedStateManager = new CBipedStateManager(this);
		return m_pBipedStateManager;
	}

	IGameObject::IAIModule* CBipedObject::GetAIModule() { return m_pAIModule; }

	// Takes ownership of pModule and deletes the module it replaces. Null removes the current one.
	void CBipedObject::ReplaceAIModule(CAIBase* pModule)
	{
		// Without this test, passing the installed module would delete it and then store the dead
		// pointer.
		if (pModule == m_pAIModule)
			return;
		delete m_pAIModule;
		m_pAIModule = pModule;
	}

	CAIBase* CBipedObject::UseAIModule(const std::string& sName)
	{
		if (sName == "NULL")
			ReplaceAIModule(nullptr);
		else if (sName == "NPC")
		{
			// An NPC module already in place is kept along with its state. Names other than "NULL"
			// and "NPC" leave the current module as it is.
			if (!m_pAIModule || m_pAIModule->GetModuleType() != CAIBase::AIModule_NPC)
				ReplaceAIModule(new CAIModuleNPC(this));
		}
		return m_pAIModule;
	}

	// ---- way points ----

	bool CBipedObject::GetWayPoint(BipedWayPoint* pOut)
	{
		if (m_vPosTarget.empty())
			return false;
		if (pOut)
			*pOut = m_vPosTarget.back();
		return true;
	}

	// The result is a reference into the list, so it must not be held across a call that adds or
	// removes way points. An empty list yields a placeholder of type NONE, which lets callers test
	// the type without a null check.
	BipedWayPoint& CBipedObject::GetLastWayPoint()
	{
		if (m_vPosTarget.empty())
		{
			g_emptyWayPoint = BipedWayPoint(BipedWayPoint::NONE);
			return g_emptyWayPoint;
		}
		return m_vPosTarget.back();
	}

	void CBipedObject::RemoveWayPoint()
	{
		if (!m_vPosTarget.empty())
			m_vPosTarget.pop_back();
	}

	void CBipedObject::RemoveWayPointByType(int nType)
	{
		// Removes every match and keeps the order of the rest.
		m_vPosTarget.erase(std::remove_if(m_vPosTarget.begin(), m_vPosTarget.end(), [nType](const BipedWayPoint& p) { return p.m_nType == nType; }),
			m_vPosTarget.end());
	}

	void CBipedObject::ForceStop()
	{
		// Stopping does not dismount: with a mount way point last, the list is left whole and only
		// the speed drops.
		if (GetLastWayPoint().m_nType != BipedWayPoint::COMMAND_MOUNT)
			m_vPosTarget.clear();
		m_fSpeed = 0.f;
	}

	bool CBipedObject::IsStandingIntentioned()
	{
		if (m_vPosTarget.empty())
			return IsStanding();
		// A biped that stands still but has a destination first in its list does not count, since
		// it is about to walk.
		return IsStanding() && m_vPosTarget.front().m_nType != BipedWayPoint::COMMAND_POINT;
	}

	// ---- transforms ----

	void CBipedObject::SetLocalTransform(const Matrix4& mXForm)
	{
		// Allocated on first use. Null means that no extra transform was set, and the matrix code
		// then skips that step.
		if (!m_pLocalTransfrom)
			m_pLocalTransfrom = std::make_unique<Matrix4>();
		*m_pLocalTransfrom = mXForm;
		SetGeometryDirty(true);
	}

	void CBipedObject::GetLocalTransform(Matrix4* localTransform)
	{
		if (localTransform)
			GetLocalWorldTransform(*localTransform);
	}

	Matrix4* CBipedObject::GetLocalWorldTransform(Matrix4& mxOut)
	{
		// Vertices are row vectors and each new factor goes on the left, so the last one
		// multiplied acts first: local transform, scale, roll, pitch, yaw, then the tilt to
		// m_vNorm. Reordering the steps changes the pose.
		Matrix4 m = Matrix4::IDENTITY, t;
		if (m_vNorm != Vector3(0.f, 1.f, 0.f))
		{
			// The cross product of the up axis and the normal, which is the axis that turns one
			// into the other. The clamp keeps acos from giving NaN when rounding takes y slightly
			// past 1.
			const Vector3 axis(m_vNorm.z, 0.f, -m_vNorm.x);
			KelmMatrixRotationAxis(&t, &axis, std::acos(std::clamp(m_vNorm.y, -1.f, 1.f)));
			m = t.Multiply4x3(m);
		}
		float fYaw = GetYaw();
		if (CheckAttribute(OBJ_BILLBOARDED))
		{
			// turned about y to face the camera
			if (CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera())
			{
				const DVector3& eye = pCamera->GetEyePosition();
				// The arctangent covers only half a turn, so the sign of dx chooses the side. For
				// a biped 10 units from the eye along +x at equal z, the arctangent is 0 and a
				// quarter turn is added. A dx of 0 skips the division.
				const double dx = m_vPos.x - eye.x;
				fYaw += (m_vPos.x > eye.x ? 1.5707964f : -1.5707964f) - (float)std::atan(dx != 0.0 ? (m_vPos.z - eye.z) / dx : 0.0);
			}
		}
		KelmMatrixRotationY(&t, fYaw);
		m = t.Multiply4x3(m);
		if (m_fPitch != 0.f)
		{
			KelmMatrixRotationX(&t, m_fPitch);
			m = t.Multiply4x3(m);
		}
		if (m_fRoll != 0.f)
		{
			KelmMatrixRotationZ(&t, m_fRoll);
			m = t.Multiply4x3(m);
		}
		if (std::fabs(m_fSizeScale - 1.f) > 0.0001f)
		{
			KelmMatrixScaling(&t, m_fSizeScale, m_fSizeScale, m_fSizeScale);
			m = t.Multiply4x3(m);
		}
		if (m_pLocalTransfrom)
			m = m_pLocalTransfrom->Multiply4x3(m);
		// Added to the finished translation, so neither the scale nor the tilt changes this
		// height.
		if (m_fBootHeight != 0.f)
			m(3, 1) += m_fBootHeight;
		mxOut = m;
		return &mxOut;
	}

	CBaseObject* CBipedObject::GetMountTarget()
	{
		// Tag 0 is the one under which MountOn stores the mount. The result is null when there is
		// no such reference.
		RefListItem* ref = GetRefObjectByTag(0);
		return ref ? dynamic_cast<CBaseObject*>(ref->m_object) : nullptr;
	}

	Matrix4* CBipedObject::GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber)
	{
		CBaseObject* pMount = GetLastWayPoint().m_nType == BipedWayPoint::COMMAND_MOUNT ? GetMountTarget() : nullptr;
		// If A rides B and B rides A, A's call reaches B, which asks A again. A is then in the
		// list and falls through to its own transform, which ends the recursion.
		if (pMount && !InList(g_renderMatrixMounts, this))
		{
			g_renderMatrixMounts.push_back(this);
			Matrix4 mxMount, mxAtt;
			const bool bOk = pMount->GetRenderMatrix(mxMount, nRenderNumber) != nullptr;
			bool bAtt = bOk && pMount->GetAttachmentMatrix(mxAtt, GetLastWayPoint().m_nReserved0, nRenderNumber);
			g_renderMatrixMounts.pop_back();
			if (bOk)
			{
				// Without an attachment matrix the rider sits at the mount's own origin.
				Matrix4 m = bAtt ? mxAtt.Multiply4x3(mxMount) : mxMount;
				const Vector3 s = mxMount.GetScaleVector();
				if (std::fabs(s.x - 1.f) > 0.0001f || std::fabs(s.y - 1.f) > 0.0001f || std::fabs(s.z - 1.f) > 0.0001f)
				{
					Matrix4 inv;
					// Cancels the mount's scale so the rider keeps its own size: a mount at scale
					// 2 is countered by 0.5. Multiplied on the left, it leaves the translation
					// alone, so the seat still follows the enlarged mount.
					KelmMatrixScaling(&inv, 1.f / s.x, 1.f / s.y, 1.f / s.z);
					m = inv.Multiply4x3(m);
				}
				Matrix4 t;
				if (std::fabs(m_fSizeScale - 1.f) > 0.0001f)
				{
					KelmMatrixScaling(&t, m_fSizeScale, m_fSizeScale, m_fSizeScale);
					m = t.Multiply4x3(m);
				}
				if (m_pLocalTransfrom)
					m = m_pLocalTransfrom->Multiply4x3(m);
				// On this path the rider's own yaw, pitch, roll and render offset are not applied;
				// orientation comes from the mount.
				mxWorld = m;
				return &mxWorld;
			}
		}
		GetLocalWorldTransform(mxWorld);
		const Vector3 vOffset = GetRenderOffset();
		mxWorld(3, 0) += vOffset.x;
		mxWorld(3, 1) += vOffset.y;
		mxWorld(3, 2) += vOffset.z;
		return &mxWorld;
	}

	bool CBipedObject::HasAttachmentPoint(int nAttachmentID)
	{
		CKelmXAnimInstance* inst = GetKelmXAnimInstance();
		return inst && inst->HasAttachmentMatrix(nAttachmentID);
	}

	bool CBipedObject::GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID, int nRenderNumber)
	{
		CKelmXAnimInstance* inst = GetKelmXAnimInstance();
		return inst && inst->GetAttachmentMatrix(&pOut, nAttachmentID, nRenderNumber) != nullptr;
	}

	void CBipedObject::SetPosition(const DVector3& v)
	{
		// Physics is dropped only on a real change, so setting the same position each frame costs
		// nothing.
		if (v.x != m_vPos.x || v.y != m_vPos.y || v.z != m_vPos.z)
		{
			m_vPos = v;
			UnloadPhysics();
		}
	}

	void CBipedObject::SetYaw(float fYaw)
	{
		// Both values are compared, so a biped in mid-turn that is given its current yaw still
		// abandons the old facing target. Left alone, that target would disagree with the yaw just
		// set.
		if (fYaw != m_fYaw || fYaw != m_fFacingTarget)
		{
			m_fYaw = fYaw;
			m_fFacingTarget = fYaw;
			SetGeometryDirty(true);
		}
	}

	void CBipedObject::SetPitch(float f)
	{
		if (f != m_fPitch)
		{
			m_fPitch = f;
			SetGeometryDirty(true);
		}
	}

	void CBipedObject::SetRoll(float f)
	{
		if (f != m_fRoll)
		{
			m_fRoll = f;
			SetGeometryDirty(true);
		}
	}

	void CBipedObject::SetHeadTurningAngle(float fAngle)
	{
		// The angle is brought to the standard range first. A biped without a character model
		// ignores the call, and the getters then report 0.
		if (CharModelInstance* p = GetCharModelInstance())
			p->SetUpperBodyTurningAngle(Math::ToStandardAngle(fAngle));
	}

	void CBipedObject::SetHeadUpdownAngle(float fAngle)
	{
		if (CharModelInstance* p = GetCharModelInstance())
			p->SetUpperBodyUpdownAngle(Math::ToStandardAngle(fAngle));
	}

	float CBipedObject::GetHeadTurningAngle()
	{
		CharModelInstance* p = GetCharModelInstance();
		return p ? p->GetCurrrentUpperBodyTurningAngle() : 0.f;
	}

	float CBipedObject::GetHeadUpdownAngle()
	{
		CharModelInstance* p = GetCharModelInstance();
		return p ? p->GetCurrrentUpperBodyUpdownAngle() : 0.f;
	}

	// Saves speed, yaw, facing target and position for PopParam. Way points, pitch and roll are
	// not part of it.
	void CBipedObject::PushParam()
	{
		g_fLastBipedSpeed = m_fSpeed;
		g_fLastBipedFacing = m_fYaw;
		g_fLastBipedFacingTarget = m_fFacingTarget;
		g_fLastBipedPos = Vector3((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
	}

	void CBipedObject::PopParam()
	{
		m_fSpeed = g_fLastBipedSpeed;
		m_fYaw = g_fLastBipedFacing;
		m_fFacingTarget = g_fLastBipedFacingTarget;
		// Written straight to the field, so unlike SetPosition this does not unload physics.
		m_vPos = DVector3(g_fLastBipedPos);
	}

	// ---- animation ----

	void CBipedObject::SetUseGlobalTime(bool b)
	{
		if (CAnimInstanceBase* p = GetAnimInstance())
			p->SetUseGlobalTime(b);
	}

	bool CBipedObject::IsUseGlobalTime()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p && p->IsUseGlobalTime();
	}

	void CBipedObject::PlayAnimation(int nAnimID, bool bUpdateSpeed, bool bAppend)
	{
		CAnimInstanceBase* p = GetAnimInstance();
		if (!p)
			return;
		// The load gets a copy, so m_fSpeed changes only through UpdateSpeed, which also keeps the
		// way points in step. With bUpdateSpeed false the animation's speed is discarded.
		float fSpeed = m_fSpeed;
		p->LoadAnimation(nAnimID, &fSpeed, bAppend);
		if (bUpdateSpeed)
			UpdateSpeed(fSpeed);
	}

	void CBipedObject::PlayAnimation(const char* sName, bool bUpdateSpeed, bool bAppend)
	{
		CAnimInstanceBase* p = GetAnimInstance();
		if (!p)
			return;
		float fSpeed = m_fSpeed;
		p->LoadAnimation(sName, &fSpeed, bAppend);
		if (bUpdateSpeed)
			UpdateSpeed(fSpeed);
	}

	bool CBipedObject::HasAnimId(int nAnimID)
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p && p->HasAnimId(nAnimID);
	}

	int CBipedObject::GetAnimation()
	{
		CAnimInstanceBase* p = GetAnimInstance();
		return p ? p->GetCurrentAnimation() : 0;
	}

	void CBipedObject::Animate(double dTimeDelta, int nRenderNumber)
	{
		// Tested before the pause flag sets the delta to 0, so a paused biped still passes a zero
		// step to its animation and its mount.
		if (dTimeDelta < 0.000001)
			return;
		if (CheckFlag(BIPED_ANIM_PAUSED))
			dTimeDelta = 0.0;
		if (!m_pAI)
			return;
		// Read before the call below, which may advance it. Comparing the old count shows whether
		// this render number was already handled.
		const int nRenderCount = m_pAI->GetRenderCount();
		m_pAI->Animate(dTimeDelta, nRenderNumber);
		// With a count of 7, number 7 stops here and number 8 goes on to the mount. Number 0
		// passes every time.
		if (nRenderNumber != 0 && nRenderCount >= nRenderNumber)
			return;
		if (CBaseObject* pMount = GetMountTarget())
		{
			if (!InList(g_animatingMounts, this))
			{
				// Marks this biped as busy, so a ring of riders animates each member once instead
				// of recursing without end.
				g_animatingMounts.push_back(this);
				pMount->Animate(dTimeDelta, nRenderNumber);
				g_animatingMounts.pop_back();
			}
		}
		// Done after the mount has been animated, so the position is taken from its new pose.
		if (GetLastWayPoint().m_nType == BipedWayPoint::COMMAND_MOUNT)
			AnimateMountRef();
	}

	void CBipedObject::AnimateMountRef()
	{
		Matrix4 mx;
		if (GetMountTarget() && GetRenderMatrix(mx, 0))
		{
			// The render matrix is relative to the render origin, so the origin is added back to
			// get a world position. The field is set directly, which leaves physics loaded.
			const DVector3 o = IScene::GetInstance().GetRenderOrigin();
			m_vPos = DVector3(mx(3, 0) + o.x, mx(3, 1) + o.y, mx(3, 2) + o.z);
		}
	}

	// Sets the local material and light strengths from the block at the biped's feet and fades
	// between blocks. The material stays enabled on return; Draw switches it off after drawing.
	void CBipedObject::ApplyBlockLighting(SceneState* sceneState)
	{
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		uint16_t bx, by, bz;
		// Sampled 0.1 above the feet, so a biped standing exactly on a block boundary reads the
		// space it stands in and not the ground.
		world.ConvertToBlockIndex((float)m_vPos.x, (float)m_vPos.y + 0.1f, (float)m_vPos.z, bx, by, bz);
		// These defaults, no torch light and 15 for the sun, hold if the query writes nothing.
		uint8_t light[2] = { 0, 15 };
		world.GetBlockMeshBrightness(bx, by, bz, light, 2);
		const uint8_t torch = light[0], sun = light[1];
		const float fBlock = std::max(0.1f, world.GetLightBrightnessLinearFloat(torch));
		const float fSun = std::max(0.1f, world.GetLightBrightnessLinearFloat(sun));
		float* strength = sceneState->GetCurrentLightStrength();
		strength[0] = fSun;
		strength[1] = fBlock;
		const float fBrightness = std::max(fBlock, fSun * world.GetSunIntensity());
		// Packs the block index into one number, with y from bit 0, x from bit 8 and z from bit
		// 20. Block (1, 2, 3) gives 256 + 2 + 3145728 = 3145986.
		const uint32_t dwKey = (uint32_t)bx << 8 | (uint32_t)by | (uint32_t)bz << 20;
		if (fBrightness != m_fLastBlockLight)
		{
			// The stored key stays that of the old block until the fade ends, so this branch is
			// taken again on the following frames. A light change within the same block, or the
			// first lighting with key 0, is applied at once.
			if (dwKey != m_dwLastBlockHash && m_dwLastBlockHash != 0)
			{
				// moved to another block: ease toward the new light
				const float fStep = 0.5f * (float)sceneState->m_dTimeDelta;
				if (m_fLastBlockLight < fBrightness)
					m_fLastBlockLight = std::min(m_fLastBlockLight + fStep, fBrightness);
				else
					m_fLastBlockLight = std::max(m_fLastBlockLight - fStep, fBrightness);
			}
			else
				m_fLastBlockLight = fBrightness;
		}
		// Recording the key only on arrival is what keeps the fade running across frames.
		if (m_fLastBlockLight == fBrightness)
			m_dwLastBlockHash = dwKey;
		_KelmMaterial& material = sceneState->GetLocalMaterial();
		const float b = m_fLastBlockLight;
		// The deferred path gets plain white here; the light values go out through the strength
		// array filled above.
		if (sceneState->IsDeferredShading())
			material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
		else
		{
			material.Diffuse = LinearColor(0.4f * b, 0.4f * b, 0.4f * b, 1.f);
			material.Ambient = LinearColor(0.7f * b, 0.7f * b, 0.7f * b, 1.f);
		}
		sceneState->EnableLocalMaterial(true);
	}

	int CBipedObject::Draw(SceneState* sceneState)
	{
		constexpr int kNothingDrawn = (int)0x80000008u;
		EffectManager* pManager = CGlobals::GetEffectManager();
		// ViewTouch stands first so that a waiting model is tried on each call, even when opacity
		// or the effect state would end the draw anyway.
		if (!ViewTouch() || GetOpacity() == 0.f || (pManager && !pManager->GetLastBeginEffectResult()) || GetPrimaryTechniqueHandle() < 0)
			return kNothingDrawn;
		if (pManager && (pManager->GetCurrentTechHandle() != GetPrimaryTechniqueHandle()))
			pManager->BeginEffect(GetPrimaryTechniqueHandle());
		SceneState::SetCurrentSceneObject(this);
		if (sceneState)
			SetFrameNumber(sceneState->m_nFrameNumber);
		if (CAnimInstanceBase* p = GetAnimInstance())
		{
			const bool bPaused = CheckFlag(BIPED_ANIM_PAUSED);
			const int nSavedSceneTime = sceneState ? sceneState->GetGlobalTime() : 0;
			const int64_t nSavedGlobalTime = globalTime;
			if (bPaused)
			{
				if (sceneState)
					sceneState->SetGlobalTime(0);
				// Time is pinned to the animation's own frame, and blending is turned off, so a
				// paused pose does not drift. globalTime is shared by the whole program and must
				// be put back.
				globalTime = p->GetAnimFrame();
				p->SetBlendingFactor(0.f);
			}
			// Each way out of this block has to call it. The children below are then drawn with
			// the real time again.
			auto restoreTimes = [&]() {
				if (bPaused)
				{
					if (sceneState)
						sceneState->SetGlobalTime(nSavedSceneTime);
					globalTime = nSavedGlobalTime;
				}
			};
			// the frame's render number: a mount's attachment matrices are those of this frame
			Matrix4 mxWorld;
			GetRenderMatrix(mxWorld, sceneState ? sceneState->m_nFrameNumber : 0);
			const bool bShadowPass = sceneState && sceneState->IsShadowPass();
			const bool bSelectionPass = sceneState && (sceneState->m_nRenderGroups & RG_SELECTION_GROUPS) != 0;
			// A biped in a selection group is left to the selection pass, apart from its shadow.
			// This return also skips its children.
			if (GetSelectGroupIndex() >= 0 && !bShadowPass && !bSelectionPass)
			{
				restoreTimes();
				return 0;
			}
			ISceneBlockWorld& world = ISceneBlockWorld::Current();
			bool bPointFilter = false;
			if (sceneState && CheckAttribute(OBJ_BLOCK_LIGHT) && !bShadowPass && world.IsInBlockWorld())
			{
				ApplyBlockLighting(sceneState);
				bPointFilter = world.GetUsePointTextureFiltering();
			}
			if (sceneState)
			{
				// Comes after the block lighting and so overrides its diffuse colour. Without a
				// "colorAmbient" field the ambient already in the material is kept.
				if (CDynamicAttributeField* pDiffuse = GetDynamicField(std::string("colorDiffuse")))
				{
					_KelmMaterial& material = sceneState->GetLocalMaterial();
					const LinearColor diffuse((uint32_t)pDiffuse->GetValue().ToUInt());
					CDynamicAttributeField* pAmbient = GetDynamicField(std::string("colorAmbient"));
					const LinearColor ambient = pAmbient ? LinearColor((uint32_t)pAmbient->GetValue().ToUInt()) : material.Ambient;
					if (sceneState->IsDeferredShading())
					{
						// Ambient is folded into diffuse and then zeroed: a red of 0.6 with an
						// ambient of 0.3 gives 0.9.
						material.Diffuse = LinearColor(diffuse.r + ambient.r, diffuse.g + ambient.g, diffuse.b + ambient.b, 1.f);
						material.Ambient = LinearColor(0.f, 0.f, 0.f, 1.f);
					}
					else
					{
						material.Diffuse = diffuse;
						material.Ambient = ambient;
					}
					sceneState->EnableLocalMaterial(true);
				}
			}
			if (pManager)
			{
				const uint32_t nPoint = 1; // point filtering
				// Set on every draw, to the default as well, so point filtering chosen for an
				// earlier object does not carry over to this one.
				pManager->SetSamplerState(0, SAMP_MINFILTER, bPointFilter ? nPoint : pManager->GetDefaultSamplerState(0, SAMP_MINFILTER));
				pManager->SetSamplerState(0, SAMP_MAGFILTER, bPointFilter ? nPoint : pManager->GetDefaultSamplerState(0, SAMP_MAGFILTER));
			}
			{
				// The braces limit the object-level parameters to this one draw.
				CApplyObjectLevelParamBlock scope(GetEffectParamBlock(false));
				p->Draw(sceneState, &mxWorld, scope.GetParamsBlock());
			}
			// The local material belongs to the shared scene state, so it is turned off before
			// other objects draw.
			if (sceneState)
				sceneState->EnableLocalMaterial(false);
			restoreTimes();
		}
		for (int i = 0; i < GetChildCount(); ++i)
			if (CBaseObject* child = GetChild(i))
				child->Draw(sceneState);
		return 0;
	}

	// Writes a Lua script that builds the character again: asset, creation, placement, then the
	// settings that differ from the defaults. Without a character model it returns just the
	// comment line with the name.
	std::string CBipedObject::ToString(uint32_t)
	{
		std::string out = "-- ";
		const std::string& name = GetName();
		// a name that could break the comment line is written as a literal
		if (IsPlainLine(name))
			out += name;
		else
			AppendLuaStringLiteral(out, name);
		out += "\n";
		CharModelInstance* pChar = GetCharModelInstance();
		KelmXEntity* pBase = pChar ? pChar->GetBaseModel() : nullptr;
		if (!pBase)
			return out;
		const std::string& key = pBase->GetKey();
		out += "local asset = KelmAsset.LoadKelmX(\"\", ";
		// A long bracket needs no escapes, so a path with backslashes stays readable; other keys
		// are written as an escaped literal.
		if (FitsLongBracket(key))
			out += "[[" + key + "]]";
		else
			AppendLuaStringLiteral(out, key);
		out += ");\nlocal player = KelmScene.CreateCharacter (";
		AppendLuaStringLiteral(out, name);
		const float fScale = m_pAI ? m_pAI->GetSizeScale() : 1.f;
		AppendFormat(out, ", asset, \"\", %s, %f, %f, %f);\n", IsGlobal() ? "true" : "false", m_fPhysicsRadius, GetYaw(), fScale);
		AppendFormat(out, "player:SetPosition(%f, %f, %f);player:SetFacing(%f);KelmScene.Attach(player);\nlocal playerChar = player:ToCharacter();\n",
			m_vPos.x, m_vPos.y, m_vPos.z, GetYaw());
		if (std::fabs(fScale - 1.f) > 0.0001f)
			AppendFormat(out, "playerChar:SetSizeScale(%f);\n", fScale);
		if (m_fPhysicsHeight > 0.f)
			AppendFormat(out, "player:SetPhysicsHeight(%f);\n", m_fPhysicsHeight);
		// A custom model with a stored id of 1 or more is loaded by that id; otherwise the skin
		// number describes the look.
		if (pChar->IsCustomModel() && pChar->GetBodyParams(0) >= 1)
			AppendFormat(out, "playerChar:LoadStoredModel(%d);\n", pChar->GetBodyParams(0));
		else
			AppendFormat(out, "playerChar:SetSkin(%d);\n", pChar->GetSkin());
		// Animation 0 means that none is playing, so no line is written for it.
		if (const int id = GetAnimation())
			AppendFormat(out, "playerChar:PlayAnimation(%d);\n", id);
		return out;
	}

	// ---- speeds and mounting ----

	void CBipedObject::UpdateSpeed(float fSpeed)
	{
		if (!std::isfinite(fSpeed))
		{
			// Called for its warning; the present speed stays in force.
			IsFiniteField(fSpeed, "Speed");
			return;
		}
		// Only the size of the speed is kept, so -4 is stored as 4. Going from 0 to 4 also calls
		// ForceMove, going from 4 to 2 changes just the number, and going to 0 clears the way
		// points unless the biped is mounted.
		const float f = std::fabs(fSpeed);
		if (f == 0.f && m_fSpeed != 0.f)
		{
			if (GetLastWayPoint().m_nType != BipedWayPoint::COMMAND_MOUNT)
				m_vPosTarget.clear();
			m_fSpeed = 0.f;
		}
		else if (f != 0.f && m_fSpeed == 0.f)
		{
			m_fSpeed = f;
			ForceMove();
		}
		else
			m_fSpeed = f;
	}

	void CBipedObject::ForceMove()
	{
		// A single way point is reused, with its type changed if it is not a moving one. With none
		// or several, the list is replaced by one moving entry.
		if (m_vPosTarget.size() == 1)
		{
			if (!m_vPosTarget[0].IsMoving())
				m_vPosTarget[0].m_nType = BipedWayPoint::COMMAND_MOVING;
			return;
		}
		m_vPosTarget.clear();
		m_vPosTarget.push_back(BipedWayPoint(DVector3(0.0, 0.0, 0.0), BipedWayPoint::COMMAND_MOVING, 0.f));
	}

	void CBipedObject::UseSpeedFromAnimation(const char* sName)
	{
		CAnimInstanceBase* p = GetAnimInstance();
		if (!p)
			return;
		float fSpeed = m_fSpeed;
		p->GetSpeedOf(sName, &fSpeed);
		UpdateSpeed(fSpeed);
	}

	void CBipedObject::JumpUpward(float fSpeed, bool bOnlyIfStill)
	{
		if (bOnlyIfStill && m_fSpeedVertical != 0.f)
			return;
		// Zero or a negative value asks for a default of at least 5 that also exceeds the ground
		// speed: moving at 4 gives 5, moving at 7 gives 7.001.
		m_fSpeedVertical = fSpeed > 0.f ? fSpeed : std::max(GetAbsoluteSpeed() + 0.001f, 5.f);
	}

	void CBipedObject::FallDown()
	{
		// JumpUpward treats exactly 0 as still, so a tiny value is enough to mark the biped as off
		// the ground without a visible rise. A jump in progress is left alone.
		if (m_fSpeedVertical == 0.f)
			m_fSpeedVertical = 0.0001f;
	}

	bool CBipedObject::IsMounted()
	{
		return m_pBipedStateManager && m_pBipedStateManager->IsMounted();
	}

	// Null dismounts. -1 picks the nearest attachment. Returns false only when asked to mount
	// itself.
	bool CBipedObject::MountOn(CBaseObject* pTarget, int nAttachmentID)
	{
		if (pTarget == this)
			return false;
		CBipedStateManager* pState = GetBipedStateManager(true);
		if (!pTarget)
		{
			pState->SetMounted(false);
			// Takes off the last way point, which is where mounting put its own. The references go
			// too, so GetMountTarget finds nothing afterwards.
			RemoveWayPoint();
			DeleteAllRefs();
			return true;
		}
		CBipedStateManager* pTargetState = static_cast<CBipedStateManager*>(pTarget->GetBipedStateManager());
		// A target that is itself riding something is dismounted first. If B rides C and A mounts
		// B, B leaves C before A sits down.
		if (pTarget->GetMyType() >= _Biped && pTargetState && pTargetState->IsMounted())
		{
			if (CBipedObject* pRider = dynamic_cast<CBipedObject*>(pTarget))
				pRider->MountOn(nullptr);
		}
		if (nAttachmentID == -1)
		{
			float fBest = 1000000000.f;
			int nBest = 0;
			const Vector3 me((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
			for (int id : kMountIds)
			{
				Vector3 v;
				// The ids are tried in table order and the search ends at the first one the target
				// lacks, so ids after a gap are not considered.
				if (pTarget->GetAttachmentPosition(v, id, 0) == nullptr)
					break;
				// Squared distances are enough to compare. With 9 for id 0, 4 for id 20 and 16 for
				// id 21, id 20 is chosen.
				const float d = (v - me).squaredLength();
				if (d < fBest)
				{
					fBest = d;
					nBest = id;
				}
			}
			nAttachmentID = nBest > 0 ? nBest : 0;
		}
		// Clears the previous last entry, so changing mounts does not stack mount way points. The
		// new one must end up last, where GetLastWayPoint looks for it.
		RemoveWayPoint();
		BipedWayPoint pt(BipedWayPoint::COMMAND_MOUNT);
		pt.m_nReserved0 = nAttachmentID;
		AddWayPoint(pt);
		// GetMountTarget reads tag 0, so an old mount has to be removed before the new one is
		// added.
		DeleteAllRefsByTag(0);
		AddReference(pTarget, 0);
		pState->SetMounted(true);
		return true;
	}

	void CBipedObject::WalkTo(const DVector3& vTarget, bool bIgnoreHeight)
	{
		// The whole list is replaced, a mount way point included, unlike in ForceStop.
		m_vPosTarget.clear();
		// The target is rounded to single precision. With bIgnoreHeight the biped's present height
		// replaces the given y.
		DVector3 v((float)vTarget.x, (float)vTarget.y, (float)vTarget.z);
		if (bIgnoreHeight)
			v.y = m_vPos.y;
		m_vPosTarget.push_back(BipedWayPoint(v, BipedWayPoint::COMMAND_POINT, -1.f));
	}

	void CBipedObject::SetStandingState()
	{
		GetBipedStateManager(true)->AddAction(CBipedStateManager::S_STANDING);
	}

	// ---- camera seam ----

	/** What the auto camera reads and sends: forwarded to the biped. */
	class CBipedObject::CharacterFace final : public IBipedCharacter
	{
	public:
			// The face holds a plain pointer; the biped owns the face, so the pointer stays valid
			// for as long as the face exists.
			explicit CharacterFace(CBipedObject* p) : m(p) {}
			~CharacterFace() = default;
			bool IsFlying() override { return m->IsFlying(); }
			bool GetAlwaysFlying() override { return m->GetAlwaysFlying(); }
			bool GetFlyUsingCameraDir() override { return m->GetFlyUsingCameraDir(); }
			void SetHeadTurningAngle(float f) override { m->SetHeadTurningAngle(f); }
			void SetHeadUpdownAngle(float f) override { m->SetHeadUpdownAngle(f); }
			float GetHeadTurningAngle() override { return m->GetHeadTurningAngle(); }
			void SetFlyingDirection(const Vector3& v) override { m->SetFlyingDirection(v); }
			float GetSpeed() override { return m->GetSpeed(); }
			float GetLastSpeed() override { return m->GetLastSpeed(); }
			void SetSpeed(float f) override { m->SetSpeed(f); }
			float GetAccelerationDist() override { return m->GetAccelerationDist(); }
			void ForceMove() override { m->ForceMove(); }
			void RemoveWayPointByType(int n) override { m->RemoveWayPointByType(n); }
			float GetAbsoluteSpeed() override { return m->GetAbsoluteSpeed(); }
			bool CanAnimOpacity() override { return m->CanAnimOpacity(); }
			bool GetRenderMatrix(Matrix4& out, int n) override { return m->GetRenderMatrix(out, n) != nullptr; }
			void AddAction(int n) override { m->AddAction(n); }
			void RemoveState(int n) override { m->RemoveState(n); }
			void SetAngleDelta(float f) override { m->SetAngleDelta(f); }
			bool IsMounted() override { return m->IsMounted(); }
			CBaseObject* GetPhysicsBBObj() override { return m->GetPhysicsBBObj(); }
			float GetVerticalSpeed() override { return m->GetVerticalSpeed(); }

			// what the character script handles ask
			void InitCharacter(IAttributeFields* pModelAsset) override { m->InitObject(dynamic_cast<AssetEntity*>(pModelAsset)); }
			void SetPhysicsRadius(float f) override { m->SetPhysicsRadius(f); }
			void SetPhysicsHeight(float f) override { m->SetPhysicsHeight(f); }
			float GetPhysicsHeight() override { return m->GetPhysicsHeight(); }
			void SetDensity(float f) override { m->SetDensity(f); }
			float GetDensity() override { return m->GetDensity(); }
			void FallDown() override { m->FallDown(); }
			// An object that is not an AssetEntity becomes null in the cast, which takes the model
			// away, just as passing null does.
			void ResetBaseModel(IAttributeFields* pModelAsset) override { m->ResetBaseModel(dynamic_cast<AssetEntity*>(pModelAsset)); }
			void LoadStoredModel(int nModelID) override { m->LoadStoredModel(nModelID); }
			void PlayAnimation(int nAnimID, bool bUpdateSpeed, bool bAppend) override { m->PlayAnimation(nAnimID, bUpdateSpeed, bAppend); }
			int GetCurrentAnimation() override { return m->GetCurrentAnimation(); }
			bool HasAnimation(int nAnimID) override { return m->HasAnimation(nAnimID); }
			CAnimInstanceBase* GetAnimInstance() override { return m->GetAnimInstance(); }
			bool HasMountPoint(int nMountID) override
			{
				CKelmXAnimInstance* inst = m->GetKelmXAnimInstance();
				return inst && inst->HasMountPoint(nMountID);
			}
			bool MountOn(CBaseObject* pTarget, int nMountID) override { return m->MountOn(pTarget, nMountID); }
			void Stop() override { BipedStopCommand(m); }
			void MoveCommand(const DVector3& vOffset, bool bRun, bool bWalk, const float* pFacing) override
			{
				BipedMoveCommand(m, vOffset, bRun, bWalk, pFacing);
			}
			void UseAIModule(const char* sName) override
			{
				// The empty name asks for the NPC module as "NPC" does.
				const std::string name = sName ? sName : "";
				// A null name is treated like an empty one. "NULL" as text is passed on and
				// removes the module.
				m->UseAIModule(name.empty() ? std::string("NPC") : name);
			}
			bool HasAIModule() override { return m->GetAIModuleBase() != nullptr; }
			// Returns a member of the face, to be used while the biped lives and not to be
			// deleted.
			INPCModule* GetNPCModule() override { return m_npc.Module() ? &m_npc : nullptr; }
			IBipedStateActions* GetStateActions(bool bCreate) override { return m->GetBipedStateManager(bCreate) ? &m_states : nullptr; }
			ICharacterModel* GetCharacterModel() override { return m->GetCharModelInstance() ? m->GetCharModelInstance()->GetScriptingModel() : nullptr; }
			CharModelInstance* GetCharModelInstance() override { return m->GetCharModelInstance(); }

	private:
		// Must stay declared before the two members below: members are initialised in declaration
		// order, and both take this pointer.
		CBipedObject* m;
		CBipedStateActions m_states{m};
		CNPCModuleScripting m_npc{m};
	};

	IBipedCharacter* CBipedObject::QueryBipedCharacter()
	{
		// Made on first request and then reused, so callers get the same pointer each time. The
		// biped keeps ownership.
		if (!m_pCharacterFace)
			m_pCharacterFace = std::make_unique<CharacterFace>(this);
		return m_pCharacterFace.get();
	}

	void CBipedObject::AddAction(int nAction)
	{
		// The number is cast without a range check, so it must be a valid action symbol.
		GetBipedStateManager(true)->AddAction((CBipedStateManager::ActionSymbols)nAction);
	}

	void CBipedObject::RemoveState(int nState)
	{
		GetBipedStateManager(true)->RemoveState((CBipedStateManager::BipedState)nState);
	}

	void CBipedObject::SetAngleDelta(float fAngle) { GetBipedStateManager(true)->SetAngleDelta(fAngle); }

	// ---- object events ----

	namespace
	{
		/** Tokens of an event text: from the first non-space character to the next ';' or space. */
		struct EventTokens
		{
			// Points into the caller's text, which must outlive the reader.
			const char* p;
			// "walk 10 20" gives "walk", "10", "20" and then false. Only spaces are skipped in
			// front, so "a;;b" gives an empty token in the middle; some callers test for that.
			bool Next(std::string& tok)
			{
				while (*p == ' ')
					++p;
				if (*p == '\0')
					return false;
				const char* start = p;
				while (*p != '\0' && *p != ';' && *p != ' ')
					++p;
				tok.assign(start, (size_t)(p - start));
				// One separator is consumed, but the end of the text is not passed, so a further
				// call simply returns false.
				if (*p != '\0')
					++p;
				return true;
			}
		};
		// Judged by the first character alone, so "3x" counts as a number and reads as 3.
		bool IsNumber(const std::string& t) { return !t.empty() && t[0] >= '0' && t[0] <= '9'; }
		// Only the first four characters matter: "walking" matches "walk", while "wal" does not.
		bool IsWord(const std::string& t, const char* w) { return !IsNumber(t) && t.compare(0, 4, w) == 0; }
		/** A number token's value; a word (also "-5", which starts with a sign) and a number too
		* large for a float read as 0. */
		float Number(const std::string& t)
		{
			const float f = IsNumber(t) ? (float)std::atof(t.c_str()) : 0.f;
			return std::isfinite(f) ? f : 0.f;
		}
		/** The same as an integer; values beyond the int range read as 0. */
		int IntNumber(const std::string& t)
		{
			const double d = IsNumber(t) ? std::atof(t.c_str()) : 0.0;
			// The range is tested before the cast, since converting a double that does not fit is
			// undefined. Fractions are cut off: "2.9" gives 2.
			return (d > -2147483648.0 && d < 2147483648.0) ? (int)d : 0;
		}
	}

	// Carries out one text command per event and returns 0 in every case, so a caller cannot tell
	// an unknown or incomplete command from a successful one.
	int CBipedObject::ProcessObjectEvent(const ObjectEvent& event)
	{
		EventTokens tokens{event.GetEventString().c_str()};
		std::string cmd, a, b, c;
		if (!tokens.Next(cmd) || IsNumber(cmd))
			return 0;
		if (IsWord(cmd, "walk"))
		{
			// The two numbers are x and z: "walk 10 20" goes to (10, 20) at the biped's present
			// height.
			if (tokens.Next(a) && tokens.Next(b))
				WalkTo(DVector3(Number(a), 0.0, Number(b)), true);
		}
		else if (IsWord(cmd, "stop"))
			ForceStop();
		else if (IsWord(cmd, "anim"))
		{
			if (tokens.Next(a))
			{
				if (IsNumber(a))
					PlayAnimation(IntNumber(a), true);
				else
					PlayAnimation(a.c_str(), true);
			}
		}
		else if (IsWord(cmd, "spds"))
		{
			if (tokens.Next(a) && IsNumber(a))
				SetSpeedScale(Number(a));
		}
		else if (IsWord(cmd, "colr"))
		{
			// Uses the instance only if it already exists; a colour sent before that is dropped.
			if (tokens.Next(a) && tokens.Next(b) && tokens.Next(c) && m_pAI)
				m_pAI->SetModelColor(LinearColor(Number(a), Number(b), Number(c), 1.f));
		}
		else if (IsWord(cmd, "umnt"))
		{
			// The same steps as MountOn with a null target.
			GetBipedStateManager(true)->SetMounted(false);
			RemoveWayPoint();
			DeleteAllRefs();
		}
		else if (IsWord(cmd, "mont"))
		{
			if (!tokens.Next(a) || a.empty())
				return 0;
			CBaseObject* pObj = IScene::GetInstance().GetGlobalObject(a);
			// The rider can only be sent to a named global object of biped type or above, and the
			// mount index is required.
			if (!pObj || pObj->GetMyType() < _Biped || !tokens.Next(b))
				return 0;
			// An index into kMountIds, not an attachment id: 0 means id 0, 1 means id 20 and 20
			// means id 39.
			const int index = IntNumber(b);
			if (index < 0 || index > 20 || !pObj->HasAttachmentPoint(kMountIds[index]))
				return 0;
			MountOn(pObj, kMountIds[index]);
			if (tokens.Next(c) && !c.empty())
			{
				// a number is an animation id; a word names a bone animation file of its own
				CBoneAnimProvider* pProvider = IsNumber(c) ? nullptr : CBoneAnimProvider::CreateProvider(-1, c.c_str(), c.c_str());
				// If the named file yields no provider, the biped stays mounted and keeps its
				// present animation and head angles.
				if (IsNumber(c) || pProvider)
				{
					SetHeadTurningAngle(0.f);
					SetHeadUpdownAngle(0.f);
					PlayAnimation(pProvider ? pProvider->GetAnimID() : IntNumber(c), true);
				}
			}
		}
		return 0;
	}

	void RegisterBipedObjectFactory()
	{
		CAttributesManager& manager = CAttributesManager::GetSingleton();
		// Makes repeated calls harmless: the factory registered first stays in use.
		if (manager.GetObjectFactory("CBipedObject") != nullptr)
			return;
		class CBipedFactory : public CObjectFactory
		{
		public:
			IAttributeFields* Create() override { return CBipedObject::CreateInstance(); }
		};
		CObjectFactory* pFactory = new CBipedFactory();
		// This reference covers the registration itself and is given back right after it.
		pFactory->addref();
		manager.RegisterObjectFactory("CBipedObject", pFactory);
		pFactory->Release();
	}
}
