/*
 * Carries script calls and movement commands over to a biped's state manager and NPC module. The
 * two script faces look their target up again on each call, so a changed NPC module is picked up
 * by the next one. State actions go straight to the manager, while module calls do nothing, or
 * return false or null, when there is no NPC module. The two commands at the end change the biped
 * directly and then queue an action, which takes effect in the manager's next Update.
 */
#include "character/biped/BipedScripting.h"

#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "math/Math.h"

namespace KelmEngine
{
	// ---- state manager ----

	CBipedStateManager* CBipedStateActions::Manager() const { return m_pBiped->GetBipedStateManager(true); }

	void CBipedStateActions::AddActionKey(const std::string& sKey)
	{
		const ActionKey key(sKey.c_str());
		// The key lives only for this call. That is enough, because the manager acts on an
		// S_ACTIONKEY before AddAction returns and stores just the resulting states.
		Manager()->AddAction(CBipedStateManager::S_ACTIONKEY, &key);
	}

	// With no data a jump keeps the upward speed stored by an earlier one, and an S_ACTIONKEY has
	// no effect.
	void CBipedStateActions::AddAction(int nAction) { Manager()->AddAction((CBipedStateManager::ActionSymbols)nAction, nullptr); }

	void CBipedStateActions::AddAction(int nAction, double fData)
	{
		// The actions that read a number (the jump's upward speed) read it as a double.
		Manager()->AddAction((CBipedStateManager::ActionSymbols)nAction, &fData);
	}

	void CBipedStateActions::AddAction(int nAction, const char* sData)
	{
		// A null name becomes an empty one, which S_MOUNT takes as a request for the nearest
		// attachment point.
		Manager()->AddAction((CBipedStateManager::ActionSymbols)nAction, sData ? sData : "");
	}

	bool CBipedStateActions::IsRecording() { return Manager()->IsRecording(); }
	bool CBipedStateActions::IsMounted() { return Manager()->IsMounted(); }
	bool CBipedStateActions::WalkingOrRunning() { return Manager()->WalkingOrRunning(); }
	void CBipedStateActions::SetAngleDelta(float fAngle) { Manager()->SetAngleDelta(fAngle); }
	void CBipedStateActions::EnableAutoAnimation(bool bEnable) { Manager()->EnableAutoAnimation(bEnable); }

	// ---- NPC module ----

	CAIModuleNPC* CNPCModuleScripting::Module() const
	{
		CAIBase* pModule = m_pBiped->GetAIModuleBase();
		// The type check has to come before the static_cast, which would accept a module of
		// another kind unchecked.
		return (pModule && pModule->GetModuleType() == CAIBase::AIModule_NPC) ? static_cast<CAIModuleNPC*>(pModule) : nullptr;
	}

	void CNPCModuleScripting::EnableFaceTracking(bool bEnable)
	{
		if (CAIModuleNPC* m = Module())
			m->EnableFaceTracking(bEnable);
	}

	void CNPCModuleScripting::FollowBiped(const char* sName)
	{
		if (CAIModuleNPC* m = Module())
			m->FollowBiped(sName ? sName : "");
	}

	void CNPCModuleScripting::EnableMovieControler(bool bEnable)
	{
		if (CAIModuleNPC* m = Module())
			m->EnableMovieControler(bEnable);
	}

	void CNPCModuleScripting::EnableSequenceControler(bool bEnable)
	{
		if (CAIModuleNPC* m = Module())
			m->EnableSequenceControler(bEnable);
	}

	bool CNPCModuleScripting::IsFaceTrackingEnabled() { return Module() && Module()->IsFaceTrackingEnabled(); }
	bool CNPCModuleScripting::IsFollowEnabled() { return Module() && Module()->IsFollowEnabled(); }
	bool CNPCModuleScripting::IsMovieControlerEnabled() { return Module() && Module()->IsMovieControlerEnabled(); }
	bool CNPCModuleScripting::IsSequenceControlerEnabled() { return Module() && Module()->IsSequenceControlerEnabled(); }

	// The movie and sequence controllers are made by the layer that has them; those that
	// scripts can drive also derive from the script interfaces.
	IMovieController* CNPCModuleScripting::GetMovieController()
	{
		CAIModuleNPC* m = Module();
		// The cast yields null both when there is no controller and when the controller does not
		// derive from the script interface, so callers test for null only.
		return m ? dynamic_cast<IMovieController*>(m->GetMovieController()) : nullptr;
	}

	ISequenceController* CNPCModuleScripting::GetSequenceController()
	{
		CAIModuleNPC* m = Module();
		return m ? dynamic_cast<ISequenceController*>(m->GetSequenceController()) : nullptr;
	}

	IFaceTrackingController* CNPCModuleScripting::GetFaceController()
	{
		CAIModuleNPC* m = Module();
		return m ? m->GetFaceController() : nullptr;
	}

	// ---- commands ----

	void BipedStopCommand(CBipedObject* pBiped)
	{
		if (pBiped == nullptr)
			return;
		pBiped->ForceStop();
		pBiped->SetStandingState();
		// S_STANDING removes the walking entries that would otherwise start the biped again in the
		// next Update. A mounted biped's manager ignores it.
		pBiped->GetBipedStateManager(true)->AddAction(CBipedStateManager::S_STANDING);
	}

	void BipedMoveCommand(CBipedObject* pBiped, const DVector3& vOffset, bool bRun, bool bWalk, const float* pFacing)
	{
		if (pBiped == nullptr)
			return;
		CBipedStateManager* pState = pBiped->GetBipedStateManager(true);
		const DVector3 vTarget = pBiped->GetPosition() + vOffset;
		if (!pBiped->IsSentient())
		{
			pBiped->SetPosition(vTarget);
			pBiped->UpdateTileContainer();
			if (pFacing)
				pBiped->SetYaw(*pFacing);
			return;
		}
		pState->SetPos(vTarget);
		float fFacing = pBiped->GetYaw();
		// A purely vertical offset such as (0, 2, 0) gives no direction to face, so the present
		// yaw is kept.
		if (vOffset.x != 0.0 || vOffset.z != 0.0)
			Math::ComputeFacingTarget(vTarget, pBiped->GetPosition(), fFacing);
		pBiped->SetYaw(fFacing);
		// The yaw has already been turned to the move direction; this angle becomes the facing
		// stored in the way point, so the two may differ.
		pState->SetAngleDelta(pFacing ? *pFacing : fFacing);
		// The walk flag wins when both are set. With neither, the current mode stays.
		if (bRun || bWalk)
			pState->SetWalkOrRun(bWalk);
		const double one = 1.0;
		pState->AddAction(CBipedStateManager::S_WALK_POINT, &one);
	}
}
