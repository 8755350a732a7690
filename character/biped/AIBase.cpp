/*
 * Steers NPCs each frame: following orders the body to walk, face tracking turns the head, and the
 * NPC module decides which controllers run. Both steering controllers look only at objects the
 * biped perceives, and they reach the biped through the module. The module creates controllers on
 * demand and owns them. In a frame an active movie controller runs alone; otherwise face tracking
 * runs first, then either following or the sequence controller.
 */
#include "character/biped/AIBase.h"

#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "math/Math.h"

#include <cmath>
#include <cstdlib>

namespace KelmEngine
{
	namespace
	{
		// Shared by all NPC modules and null until the setters are called, so callers test them
		// before use.
		CAIModuleNPC::ControllerMaker g_movieMaker = nullptr;
		CAIModuleNPC::ControllerMaker g_sequenceMaker = nullptr;
	}

	// ---- controllers ----

	IGameObject* CBipedController::GetClosestBiped(IGameObject* pObserver)
	{
		if (!pObserver)
			return nullptr;
		IGameObject* pBest = nullptr;
		// Compared with squared distances, so objects beyond about 31,600 units are never chosen.
		// The strict comparison keeps the first of two equally near objects.
		float fBest = 1000000000.f;
		const int n = pObserver->GetNumOfPerceivedObject();
		for (int i = 0; i < n; ++i)
		{
			IGameObject* p = pObserver->GetPerceivedObject(i);
			if (!p)
				continue;
			const float d = pObserver->GetDistanceSq2D(p);
			if (d < fBest)
			{
				fBest = d;
				pBest = p;
			}
		}
		return pBest;
	}

	IGameObject* CBipedController::FindBiped(IGameObject* pObserver, const std::string& sPattern)
	{
		if (!pObserver)
			return nullptr;
		const int n = pObserver->GetNumOfPerceivedObject();
		for (int i = 0; i < n; ++i)
		{
			IGameObject* p = pObserver->GetPerceivedObject(i);
			if (p && Math::MatchString(sPattern, p->GetIdentifier()))
				return p;
		}
		return nullptr;
	}

	void CFollowCtrler::SetFollowTarget(const std::string& sText)
	{
		const size_t sp = sText.find(' ');
		// Without a space, sp is npos and substr takes the whole text as the name. For "bob 3
		// 1.5", sp is 3, the distance 3 is read from index 4, and the angle 1.5 after the second
		// space.
		m_sFollowTarget = sText.substr(0, sp);
		if (sp == std::string::npos)
			return;
		// a value too large for a float is taken as not given: the follow point stays finite
		const float fDistance = (float)std::atof(sText.c_str() + sp + 1);
		if (std::isfinite(fDistance))
			m_fFollowDistance = fDistance;
		const size_t sp2 = sText.find(' ', sp + 1);
		if (sp2 != std::string::npos)
		{
			const float fAngle = (float)std::atof(sText.c_str() + sp2 + 1);
			if (std::isfinite(fAngle))
				m_fFollowAngle = fAngle;
		}
	}

	void CFollowCtrler::FrameMove(float)
	{
		CBipedObject* biped = GetBiped();
		if (!biped || biped->GetNumOfPerceivedObject() == 0)
			return;
		IGameObject* target = FindBiped(biped, m_sFollowTarget);
		// The distance is squared, so 9 means 3 units. The default follow distance of 2.5 lies
		// inside that, so a biped that arrives gets no new walk order until the target moves off.
		if (!target || biped->GetDistanceSq2D(target) <= 9.f)
			return;
		const DVector3 t = target->GetPosition();
		const float fAngle = target->GetYaw() + m_fFollowAngle;
		// With target yaw 0 and the default settings the angle is pi, which puts the point at t.x
		// - 2.5 with z practically unchanged.
		const DVector3 point(t.x + std::cos(fAngle) * m_fFollowDistance, t.y, t.z + std::sin(fAngle) * m_fFollowDistance);
		CBipedStateManager* state = biped->GetBipedStateManager(true);
		const DVector3 me = biped->GetPosition();
		if (std::fabs(me.x - point.x) < 0.01 && std::fabs(me.z - point.z) < 0.01)
			return;
		float fFacing = 0.f;
		if (Math::ComputeFacingTarget(point, me, fFacing))
			biped->SetYaw(fFacing);
		state->SetPos(point);
		state->SetAngleDelta(target->GetYaw());
		state->AddAction(CBipedStateManager::S_WALK_POINT);
	}

	void CFaceTrackingCtrler::FaceTarget(const Vector3* pTarget, float fSeconds)
	{
		// A null target keeps the stored point and only restarts the timer; zero seconds returns
		// to tracking the nearest biped.
		if (pTarget)
			m_vTargetPos = DVector3(*pTarget);
		m_fTargetTimer = fSeconds;
	}

	void CFaceTrackingCtrler::FrameMove(float fDeltaTime)
	{
		CBipedObject* biped = GetBiped();
		if (!biped)
			return;
		DVector3 vLook;
		if (m_fTargetTimer > 0.f)
		{
			// The timer is tested before it is reduced: 0.1 seconds at 0.04 per frame holds the
			// point for three frames.
			vLook = m_vTargetPos;
			m_fTargetTimer -= fDeltaTime;
		}
		else
		{
			IGameObject* p = GetClosestBiped(biped);
			// Squared again: beyond 10 units nothing is tracked and the head keeps its last angle.
			if (!p || biped->GetDistanceSq2D(p) >= 100.f)
				return;
			vLook = p->GetPosition();
		}
		float fFacing = 0.f;
		Math::ComputeFacingTarget(vLook, biped->GetPosition(), fFacing);
		float fWanted = Math::ToStandardAngle(fFacing - biped->GetYaw());
		// Past about 88 degrees to either side the wanted angle becomes 0, so the head returns to
		// straight ahead.
		if (std::fabs(fWanted) >= 1.5393804f)
			fWanted = 0.f;
		float fHead = biped->GetHeadTurningAngle();
		Math::SmoothMoveAngle1(fHead, fWanted, 4.f * fDeltaTime);
		biped->SetHeadTurningAngle(fHead);
	}

	// ---- NPC module ----

	void CAIModuleNPC::SetMovieControllerMaker(ControllerMaker maker) { g_movieMaker = maker; }
	void CAIModuleNPC::SetSequenceControllerMaker(ControllerMaker maker) { g_sequenceMaker = maker; }

	CAIModuleNPC::~CAIModuleNPC()
	{
		delete m_pFaceController;
		delete m_pFollowController;
		delete m_pMovieController;
		delete m_pSequenceController;
	}

	void CAIModuleNPC::EnableFaceTracking(bool bEnable)
	{
		if (!m_pFaceController && bEnable)
			m_pFaceController = new CFaceTrackingCtrler(this);
		if (!m_pFaceController)
			return;
		if (bEnable)
			m_pFaceController->Resume();
		else
			m_pFaceController->Suspend();
	}

	void CAIModuleNPC::FollowBiped(const std::string& sName)
	{
		// An empty name means stop following, which needs no controller if none was made.
		if (!m_pFollowController && sName.empty())
			return;
		if (!m_pFollowController)
			m_pFollowController = new CFollowCtrler(this);
		if (!sName.empty())
		{
			m_pFollowController->SetFollowTarget(sName);
			m_pFollowController->Resume();
		}
		else
			m_pFollowController->Suspend();
	}

	void CAIModuleNPC::EnableMovieControler(bool bEnable)
	{
		if (bEnable)
		{
			// Without a maker the pointer stays null, so a later call tries again.
			if (!m_pMovieController && g_movieMaker)
				m_pMovieController = g_movieMaker(this);
		}
		else if (m_pMovieController)
			m_pMovieController->Suspend();
	}

	void CAIModuleNPC::EnableSequenceControler(bool bEnable)
	{
		if (bEnable)
		{
			if (!m_pSequenceController && g_sequenceMaker)
				m_pSequenceController = g_sequenceMaker(this);
		}
		else if (m_pSequenceController)
			m_pSequenceController->Suspend();
	}

	void CAIModuleNPC::FrameMove(float fDeltaTime)
	{
		if (m_pMovieController && m_pMovieController->IsActive())
		{
			m_pMovieController->FrameMove(fDeltaTime);
			return;
		}
		if (m_pFaceController && m_pFaceController->IsActive())
			m_pFaceController->FrameMove(fDeltaTime);
		// Following has priority: the sequence controller is not stepped while it is active.
		if (m_pFollowController && m_pFollowController->IsActive())
			m_pFollowController->FrameMove(fDeltaTime);
		else if (m_pSequenceController && m_pSequenceController->IsActive())
			m_pSequenceController->FrameMove(fDeltaTime);
	}
}
