/*
 * Takes a missile from armed through flying to finished. InitObject arms it, the first Animate
 * starts the flight and already moves it, and later steps follow the straight line to the target.
 * Explode is the one exit from flight, reached when time runs out, when a named target is gone or
 * on arrival. Draw uses the position, yaw and frame that Animate left, so nothing shows before the
 * first Animate or after the end.
 */
#include "scene/effects/MissileObject.h"

#include "app/Globals.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/ModelRuntime.h"
#include "core/AttributeClass.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// Create goes through CreateInstance, so an object made by way of the attribute class is
		// already in the auto release pool.
		class CMissileAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CMissileObject::CreateInstance(); }
		};
	}

	CMissileObject::CMissileObject() { SetPrimaryTechniqueHandle(TECH_SIMPLE_MESH_NORMAL); }
	CMissileObject::~CMissileObject() = default;

	IAttributeFields* CMissileObject::CreateInstance()
	{
		CMissileObject* p = new CMissileObject();
		p->AddToAutoReleasePool();
		return p;
	}

	CAttributeClass* CMissileObject::CreateAttributeClass()
	{
		return new CMissileAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// Rearms a new or finished missile; this is where the finished flag is cleared. The position
	// is left alone, and after Explode that is the origin, so a reused missile needs SetPosition
	// as well. The animation is taken again by the first Animate, because m_bFlying is false here.
	int CMissileObject::InitObject(KelmXEntity* pModel, const std::string& sTargetName, float fSpeed, float fScale)
	{
		m_pModel = pModel;
		m_sTargetName = sTargetName;
		m_fSpeed = fSpeed;
		m_fScale = fScale;
		m_bFlying = false;
		m_bFinished = false;
		m_fElapsedTime = 0.f;
		if (m_pModel != nullptr && m_pModel->TryGetModel(0) != nullptr)
			SetRadius(0.f);
		return 0;
	}

	int CMissileObject::InitObject(KelmXEntity* pModel, const Vector3& vTarget, float fSpeed, float fScale)
	{
		// The empty name is what makes Animate steer by m_vTargetPos instead of looking up an
		// object.
		InitObject(pModel, std::string(), fSpeed, fScale);
		m_vTargetPos = DVector3(vTarget.x, vTarget.y, vTarget.z);
		return 0;
	}

	void CMissileObject::SetPosition(const DVector3& v)
	{
		// Both positions must agree: Animate advances from m_vCurrentPos, not from the base
		// object's position.
		CTileObject::SetPosition(v);
		m_vCurrentPos = v;
	}

	// The model and the target point are kept. Animate and Draw then do nothing until InitObject
	// clears m_bFinished.
	void CMissileObject::Explode()
	{
		m_fScale = 1.f;
		m_fElapsedTime = 0.f;
		m_fFlightTimeLimit = 5.f;
		m_bFlying = false;
		m_bFinished = true;
		SetPosition(DVector3(0.0, 0.0, 0.0));
		m_fSpeed = 10.f;
		m_sTargetName.clear();
		m_nAnimFrame = m_nAnimStart;
	}

	void CMissileObject::TakeAnimation(IKelmXRuntimeModel* pModel)
	{
		m_bAnimation = pModel->GetAnimationRange(0, m_nAnimStart, m_nAnimEnd);
		if (!m_bAnimation)
			m_nAnimStart = m_nAnimEnd = 0;
		m_nAnimFrame = m_nAnimStart;
	}

	void CMissileObject::Animate(double dTimeDelta, int)
	{
		SceneState::SetCurrentSceneObject(this);
		if (m_bFinished)
			return;
		const float dt = (float)dTimeDelta;
		IKelmXRuntimeModel* pModel = m_pModel != nullptr ? m_pModel->TryGetModel(0) : nullptr;
		// Covers a model that becomes available only after the flight has begun; a model without
		// animation 0 is asked again on each step.
		if (pModel != nullptr && !m_bAnimation)
			TakeAnimation(pModel);
		if (!m_bFlying)
		{
			m_bFlying = true;
			m_fElapsedTime = 0.f;
			if (pModel != nullptr)
				TakeAnimation(pModel);
		}
		m_fElapsedTime += dt;
		// Tested before the move, so with the limit of 5 seconds a missile at speed 10 travels
		// less than 50 units.
		if (m_fElapsedTime >= m_fFlightTimeLimit)
		{
			Explode();
			return;
		}
		if (pModel != nullptr && m_bAnimation)
		{
			// frames are milliseconds; one step past the end goes back by the length once
			m_nAnimFrame = std::max(m_nAnimStart, std::min(m_nAnimFrame, m_nAnimEnd)) + KelmEngine::SaturatingCast<int>(1000.f * dt);
			// For a range of 0 to 1000, frame 990 and a step of 0.125 s give 1115, which becomes
			// 115.
			if (m_nAnimFrame > m_nAnimEnd)
				m_nAnimFrame -= m_nAnimEnd - m_nAnimStart;
		}

		Vector3 target;
		// The name is looked up on every step, so a moving target is followed and a removed one is
		// noticed.
		if (!m_sTargetName.empty())
		{
			CBaseObject* pTarget = IScene::GetInstance().GetGlobalObject(m_sTargetName);
			if (pTarget == nullptr)
			{
				CLogger::GetSingleton().WriteFormated("missile target not found.");
				Explode();
				return;
			}
			const DVector3 c = pTarget->GetObjectCenter();
			target = Vector3((float)c.x, (float)c.y, (float)c.z);
		}
		else
			target = Vector3((float)m_vTargetPos.x, (float)m_vTargetPos.y, (float)m_vTargetPos.z);

		Vector3 d = target - Vector3((float)m_vCurrentPos.x, (float)m_vCurrentPos.y, (float)m_vCurrentPos.z);
		float facing = 0.f;
		if (!Math::ComputeFacingTarget(d, Vector3(0.f, 0.f, 0.f), facing))
			facing = 0.f;
		SetYaw(facing);
		const float s = dt * m_fSpeed;
		// Arrival means that this step would reach or pass the target: speed 10 and 0.125 s finish
		// the flight from 1.25 units away. Squares avoid a root, and a distance of zero also ends
		// here, before normalise would see a zero vector.
		if (s * s >= d.x * d.x + d.y * d.y + d.z * d.z)
		{
			Explode();
			return;
		}
		d.normalise();
		m_vCurrentPos = DVector3(m_vCurrentPos.x + d.x * s, m_vCurrentPos.y + d.y * s, m_vCurrentPos.z + d.z * s);
		// The base version is enough, as m_vCurrentPos already holds the new value.
		CTileObject::SetPosition(m_vCurrentPos);
	}

	int CMissileObject::Draw(SceneState* pSceneState)
	{
		SceneState::SetCurrentSceneObject(this);
		IKelmXRuntimeModel* pModel = m_pModel != nullptr ? m_pModel->TryGetModel(0) : nullptr;
		if (!m_bFlying || m_bFinished || pModel == nullptr)
			return 0;
		Matrix4 world;
		KelmMatrixRotationY(&world, GetYaw());
		if (m_fScale != 1.f)
		{
			world.m[0][0] *= m_fScale;
			world.m[1][1] *= m_fScale;
			world.m[2][2] *= m_fScale;
		}
		world.setTrans(GetRenderOffset());
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		// Each push needs its pop below; the early return above comes before the push, so the
		// stack stays balanced.
		stack.push_back(world);
		// without an animation of id 0 none plays
		pModel->PlayAnimationFrame(m_bAnimation ? 0 : -1, m_nAnimFrame);
		pModel->animate(pSceneState, nullptr, nullptr);
		pModel->draw(pSceneState, nullptr, 0);
		stack.pop_back();
		return 0;
	}
}
