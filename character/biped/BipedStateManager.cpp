/*
 * Turns actions into a short, ordered memory of states, and turns that memory into movement,
 * facing and an animation on each Update. AddAction edits the memory and the mounted flag at once,
 * while most effects on the biped wait for Update. Update scans the memory, picks one kind of
 * movement, applies speed and facing, then plays the key of the final state. Swimming is marked by
 * STATE_SWIM in the first slot, so the order of entries matters. Jump start and landing share one
 * timer, and a mounted biped accepts only a few actions.
 */
#include "character/biped/BipedStateManager.h"

#include "character/animation/AnimTable.h"
#include "character/animation/KelmXAnimInstance.h"
#include "character/biped/BipedObject.h"
#include "util/Logger.h"
#include "math/Math.h"
#include "scene/IScene.h"
#include "scene/object/BaseObject.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace KelmEngine
{
	namespace
	{
		// One recorder serves the managers of all bipeds; null means that nothing is recorded.
		CBipedStateManager::ActionRecorder g_actionRecorder = nullptr;
		// Used both as the offset for sideways movement and as the furthest the head may turn from
		// the body before the body is pulled along.
		constexpr float kSideAngle = 1.5676548f;
		constexpr float kQuarterPi = 0.7853982f;
		constexpr float kThreeQuarterPi = 2.3561945f;
		constexpr float kPi = 3.1415927f;
	}

	ActionKey::ActionKey(KeyID id)
	{
		// Indexed by the enum's value, so the order of the names has to follow KeyID.
		static const char* const kNames[] = {"_toggletowalk", "_toggletorun", "js", "_mount"};
		if ((int)id >= 0 && (int)id < 4)
			m_sName = kNames[(int)id];
	}

	int ActionKey::ToAnimID() const
	{
		// A leading digit marks an animation ID: "12abc" gives 12, because parsing stops at the
		// first non-digit. "3000000000" is past the int range and is looked up as a name instead.
		if (!m_sName.empty() && m_sName[0] >= '0' && m_sName[0] <= '9')
		{
			// read wide, so that a number past the int range falls to the table
			const long long nID = std::strtoll(m_sName.c_str(), nullptr, 10);
			if (nID >= 0 && nID <= 0x7fffffff)
				return (int)nID;
		}
		return CAnimTable::GetAnimIDByName(m_sName.c_str());
	}

	void CBipedStateManager::SetActionRecorder(ActionRecorder recorder) { g_actionRecorder = recorder; }

	// Closes the gap and keeps the order of the rest. The index must be below m_nCount; it is not
	// checked here.
	void CBipedStateManager::RemoveAt(int i)
	{
		for (int k = i; k + 1 < m_nCount; ++k)
			m_memory[k] = m_memory[k + 1];
		--m_nCount;
	}

	// Needs a free slot, which is why the push and prepend methods call CheckMemory first.
	void CBipedStateManager::InsertAt(int i, BipedState s)
	{
		for (int k = m_nCount; k > i; --k)
			m_memory[k] = m_memory[k - 1];
		m_memory[i] = s;
		++m_nCount;
	}

	void CBipedStateManager::CheckMemory()
	{
		// Drops entries from the end until one slot is free. A push into a full memory therefore
		// replaces the last entry, and the front one, which may be STATE_SWIM, survives.
		while (m_nCount > kMaxMemory - 1)
			--m_nCount;
	}

	void CBipedStateManager::PushState(BipedState s)
	{
		CheckMemory();
		InsertAt(m_nCount, s);
	}

	void CBipedStateManager::PrependState(BipedState s)
	{
		CheckMemory();
		InsertAt(0, s);
	}

	// Moves a state already present to the end: [SWIM, WALK_FORWARD, TURNING] with WALK_FORWARD
	// becomes [SWIM, TURNING, WALK_FORWARD].
	void CBipedStateManager::PushUniqueState(BipedState s)
	{
		RemoveState(s);
		PushState(s);
	}

	void CBipedStateManager::PrependUniqueState(BipedState s)
	{
		RemoveState(s);
		PrependState(s);
	}

	void CBipedStateManager::ReplaceState(BipedState s)
	{
		if (m_nCount == 0)
			PushState(s);
		else
			m_memory[m_nCount - 1] = s;
	}

	void CBipedStateManager::RemoveState(BipedState s)
	{
		// Runs backwards so that the entries shifted down by RemoveAt are ones already tested.
		for (int i = m_nCount - 1; i >= 0; --i)
			if (m_memory[i] == s)
				RemoveAt(i);
	}

	void CBipedStateManager::SetUniqueState(BipedState s)
	{
		const int first = FindStateInMemory(s);
		if (first < 0)
			return;
		for (int i = m_nCount - 1; i > first; --i)
			if (m_memory[i] == s)
				RemoveAt(i);
	}

	int CBipedStateManager::FindStateInMemory(BipedState s) const
	{
		for (int i = 0; i < m_nCount; ++i)
			if (m_memory[i] == s)
				return i;
		return -1;
	}

	bool CBipedStateManager::HasMovingState() const
	{
		for (int i = 0; i < m_nCount; ++i)
			if (IsMovingState(m_memory[i]))
				return true;
		return false;
	}

	void CBipedStateManager::RemoveMovingStates()
	{
		// Goes by the enum's number, not by IsMovingState: a state numbered 99 or lower is wiped
		// by standing and by mounting, which matters when a state is added.
		for (int i = m_nCount - 1; i >= 0; --i)
			if ((int)m_memory[i] <= 99)
				RemoveAt(i);
	}

	void CBipedStateManager::SetMounted(bool bMounted)
	{
		if (bMounted)
		{
			m_flags |= kMounted;
			RemoveMovingStates();
		}
		else
			m_flags &= ~kMounted;
	}

	void CBipedStateManager::EnableAutoAnimation(bool bEnable)
	{
		m_bAutoAnimation = bEnable;
		if (m_pBiped)
			m_pBiped->EnableAutoAnimation(bEnable);
	}

	bool CBipedStateManager::GetStateAnimName(BipedState s, char* sName, int nSize, bool bWalk)
	{
		// The buffer is zeroed first, which also terminates the copied key. States without a key,
		// such as STATE_WALK_LEFT or STATE_NONE, return false, and Update then plays nothing.
		if (!sName || nSize <= 0)
			return false;
		std::memset(sName, 0, (size_t)nSize);
		const char* key = nullptr;
		switch (s)
		{
		case STATE_WALK_FORWARD: key = bWalk ? "F" : "f"; break;
		case STATE_WALK_BACKWARD: key = bWalk ? "B" : "b"; break;
		case STATE_SWIM_FORWARD: key = "sf"; break;
		case STATE_SWIM_LEFT: key = "sl"; break;
		case STATE_SWIM_RIGHT: key = "sr"; break;
		case STATE_SWIM_BACKWARD: key = "sb"; break;
		case STATE_SWIM_IDLE: key = "s"; break;
		case STATE_IN_AIR: key = "j"; break;
		case STATE_JUMP_START: key = "js"; break;
		case STATE_JUMP_END: key = "je"; break;
		case STATE_STAND: key = ""; break;
		case STATE_ATTACK1: key = "a1"; break;
		case STATE_ATTACK2: key = "a2"; break;
		case STATE_MOUNT: key = "m"; break;
		case STATE_DANCE: key = "e_d"; break;
		default: return false;
		}
		const size_t n = std::strlen(key);
		// The terminator needs room too: "e_d" takes four bytes, so a size of 3 fails.
		if ((int)n >= nSize)
			return false;
		std::memcpy(sName, key, n);
		return true;
	}

	void CBipedStateManager::Record(const char* sAction)
	{
		if (IsRecording() && g_actionRecorder && m_pBiped)
			g_actionRecorder(m_pBiped, sAction);
	}

	void CBipedStateManager::Mount(const char* sName)
	{
		CLogger::GetSingleton().WriteFormated("warning: S_MOUNT action deprecated, but still used\n");
		CBaseObject* pTarget = nullptr;
		int nAttachmentID = 0;
		const DVector3 vPos = m_pBiped->GetPosition();
		if (sName && sName[0] != '\0')
		{
			CBaseObject* pObj = IScene::GetInstance().GetGlobalObject(sName);
			// A named target counts only if it has attachment point 0, and that point is then
			// used. There is no fallback to the nearest object.
			if (pObj && pObj->HasAttachmentPoint(0))
				pTarget = pObj;
		}
		else
		{
			// the nearest attachment of a scene object within 9, the biped's own among them
			std::list<CBaseObject*> objects;
			IScene::GetInstance().GetObjectsBySphere(objects, vPos, 9.f);
			float fBest = 1000000000.f;
			for (CBaseObject* pObj : objects)
			{
				if (!pObj)
					continue;
				for (int k = 0; k < 21; ++k)
				{
					// Tries point 0 and then 20 to 39: k = 1 gives 20 and k = 20 gives 39.
					const int id = k == 0 ? 0 : 19 + k;
					Vector3 vAtt;
					if (pObj->GetAttachmentPosition(vAtt, id, 0) == nullptr)
						continue;
					const float dx = vAtt.x - (float)vPos.x, dy = vAtt.y - (float)vPos.y, dz = vAtt.z - (float)vPos.z;
					// Squared distances are enough for comparing. On a tie the point found first
					// stays.
					const float d = dx * dx + dy * dy + dz * dz;
					if (d < fBest)
					{
						fBest = d;
						pTarget = pObj;
						nAttachmentID = id;
					}
				}
			}
		}
		// a biped whose own attachment is the nearest does not ride itself
		if (!pTarget || pTarget == m_pBiped)
			return;
		CBipedStateManager* pTargetState = static_cast<CBipedStateManager*>(pTarget->GetBipedStateManager());
		// A target that is itself mounted is refused, before anything on this biped has changed.
		if (pTargetState && pTargetState->IsMounted())
			return;
		m_pBiped->RemoveWayPoint();
		BipedWayPoint pt(BipedWayPoint::COMMAND_MOUNT);
		// The way point carries the chosen attachment ID, and the reference with tag 0 carries the
		// target. Older references with that tag are deleted first, so the new target is not left
		// beside a former one.
		pt.m_nReserved0 = nAttachmentID;
		if (sName)
			pt.m_sTarget = sName;
		m_pBiped->AddWayPoint(pt);
		m_pBiped->DeleteAllRefsByTag(0);
		m_pBiped->AddReference(pTarget, 0);
		SetMounted(true);
		Record("_mount");
	}

	// pData is cast without a check, so its type must match the action: a double for S_JUMP_START,
	// a C string for S_MOUNT, an ActionKey for S_ACTIONKEY. The other actions ignore it. The
	// return value is the last state after the change.
	CBipedStateManager::BipedState CBipedStateManager::AddAction(ActionSymbols nAct, const void* pData)
	{
		if (!m_pBiped)
			return GetLastState();
		// While mounted, walking, water and standing actions are dropped. Jumping gets through
		// because it dismounts, and action keys because one of them may be the jump.
		if (IsMounted() && nAct != S_JUMP_START && nAct != S_MOUNT && nAct != S_ACTIONKEY)
			return GetLastState();
		switch (nAct)
		{
		case S_STANDING: RemoveMovingStates(); break;
		case S_IN_WATER:
			// Swimming belongs in the first slot, where Update looks for it. Repeating the action
			// while already there leaves the memory alone.
			if (m_nCount == 0 || m_memory[0] != STATE_SWIM)
				PrependUniqueState(STATE_SWIM);
			break;
		case S_ON_LAND:
			if (GetFirstState() == STATE_SWIM && m_nCount > 0)
				RemoveState(STATE_SWIM);
			break;
		case S_IN_SHALLOW_WATER:
			if (m_nCount > 0 && m_memory[0] == STATE_SWIM)
				RemoveState(STATE_SWIM);
			RemoveState(STATE_JUMP_START);
			RemoveState(STATE_IN_AIR);
			break;
		case S_WALK_FORWARD: PushUniqueState(STATE_WALK_FORWARD); break;
		case S_WALK_LEFT: PushUniqueState(STATE_WALK_LEFT); break;
		case S_WALK_RIGHT: PushUniqueState(STATE_WALK_RIGHT); break;
		case S_WALK_POINT: PushUniqueState(STATE_WALK_POINT); break;
		case S_TURNING: PushUniqueState(STATE_TURNING); break;
		case S_WALK_BACKWARD:
			PushUniqueState(STATE_WALK_BACKWARD);
			// A point way point would win over the movement states in Update, so walking backward
			// would have no effect while one remained.
			m_pBiped->RemoveWayPoint();
			break;
		case S_JUMP_START:
			if (IsMounted())
			{
				// The flag is cleared and the reference to the mount deleted before the jump is
				// queued, so jumping is also how a rider gets off.
				m_flags &= ~kMounted;
				m_pBiped->RemoveWayPoint();
				m_pBiped->DeleteAllRefs();
			}
			// A timer of exactly zero tells Update to launch the biped; later updates see a larger
			// value and do not launch it again.
			m_fJumpTimer = 0.f;
			RemoveState(STATE_JUMP_END);
			RemoveState(STATE_IN_AIR);
			if (pData)
				m_fJumpupSpeed = (float)*static_cast<const double*>(pData);
			PushUniqueState(STATE_JUMP_START);
			Record("js");
			break;
		case S_JUMP_END:
			m_fJumpTimer = 0.f;
			RemoveState(STATE_JUMP_START);
			// Landing is shown only if the biped had reached the in-air state. A jump cut short in
			// its start phase just ends.
			if (FindStateInMemory(STATE_IN_AIR) >= 0)
			{
				RemoveState(STATE_IN_AIR);
				PushUniqueState(STATE_JUMP_END);
			}
			break;
		case S_MOUNT: Mount(static_cast<const char*>(pData)); break;
		case S_FALLING: PushUniqueState(STATE_IN_AIR); break;
		case S_ACTIONKEY:
		{
			const ActionKey* pKey = static_cast<const ActionKey*>(pData);
			if (!pKey)
				break;
			// Goes back through AddAction with no data, so the jump uses the last upward speed and
			// still handles dismounting.
			if (pKey->IsJump())
				AddAction(S_JUMP_START, nullptr);
			else if (pKey->IsToggleToRun())
				SetWalkOrRun(false);
			else if (pKey->IsToggleToWalk())
				SetWalkOrRun(true);
			else if (m_bAutoAnimation)
				m_pBiped->PlayAnimation(pKey->ToAnimID(), true, false);
			break;
		}
		case S_FLY_DOWNWARD: PushUniqueState(STATE_FLY_DOWNWARD); break;
		default: break;
		}
		return GetLastState();
	}

	void CBipedStateManager::Update(float fDeltaTime)
	{
		if (!m_pBiped)
			return;
		CBipedObject* biped = m_pBiped;
		// Settled before the scan, so that removing entries cannot change the answer midway.
		const bool bInWater = m_nCount > 0 && m_memory[0] == STATE_SWIM;
		const BipedState base = bInWater ? STATE_SWIM : STATE_NONE;
		BipedState anim = base;
		bool bJumping = false, bLanding = false, bTurning = false, bWalkPoint = false;

		// 1. scan the memory front to back
		for (int i = 0; i < m_nCount;)
		{
			const BipedState s = m_memory[i];
			if (s == STATE_WALK_POINT)
			{
				bWalkPoint = true;
				// The next entry has moved into slot i, so the loop continues without advancing.
				// Walk points and turns last one Update and must be added again to persist.
				RemoveAt(i);
				continue;
			}
			if (s == STATE_TURNING)
			{
				bTurning = true;
				RemoveAt(i);
				continue;
			}
			if (s == STATE_IN_AIR)
			{
				if (!bInWater)
					anim = STATE_IN_AIR;
				bJumping = true;
			}
			else if (s == STATE_JUMP_START)
			{
				if (bInWater)
				{
					// In water there is no start phase: the biped is launched and the entry
					// becomes in-air in the same Update, while the swim state remains the basis
					// for the animation.
					biped->JumpUpward(m_fJumpupSpeed, false);
					m_memory[i] = STATE_IN_AIR;
				}
				else
				{
					// With 0.1 s updates the first launches and leaves the timer at 0.1, the
					// second brings it to 0.2, and the third turns the entry into STATE_IN_AIR.
					// S_FALLING may have added such an entry already, hence the pass for
					// duplicates after the scan.
					if (m_fJumpTimer < 0.2f)
					{
						if (m_fJumpTimer == 0.f)
							biped->JumpUpward(m_fJumpupSpeed, false);
						m_fJumpTimer += fDeltaTime;
					}
					else
					{
						m_fJumpTimer = 0.f;
						m_memory[i] = STATE_IN_AIR;
					}
					anim = STATE_JUMP_START;
				}
				bJumping = true;
			}
			else if (s == STATE_JUMP_END)
			{
				bJumping = false;
				if (bInWater)
				{
					bLanding = true;
					anim = STATE_SWIM_IDLE;
				}
				else if (m_fJumpTimer < 0.2f)
				{
					// Landing lasts 0.2 s on the same timer, which S_JUMP_END has set back to
					// zero. The entry then goes and the biped stands.
					bLanding = true;
					m_fJumpTimer += fDeltaTime;
					anim = STATE_JUMP_END;
				}
				else
				{
					m_fJumpTimer = 0.f;
					anim = STATE_STAND;
					bLanding = true;
					RemoveAt(i);
					continue;
				}
			}
			++i;
		}
		// 2. one in-air entry at most
		SetUniqueState(STATE_IN_AIR);

		// 3. targets and speed changes
		const bool bGoTo = bWalkPoint || biped->GetLastWayPoint().m_nType == BipedWayPoint::COMMAND_POINT;
		const bool bSpeedChanging = biped->GetAccelerationDist() > 0.f && biped->GetLastSpeed() != biped->GetSpeed();

		// 4. choose the movement
		BipedState moveState = anim;
		float fMoveAngle = 0.f, fFacing = 0.f, fHeadRef = 0.f;
		bool bApplyFacing = false;
		// 0 is idle, 1 walking to a point, 2 moving by states or changing speed, 3 turning on the
		// spot. Only 1 and 2 reach step 5.
		int nCase = 0;
		const float a = m_fAngleDelta;
		if (bGoTo)
		{
			nCase = 1;
			if (bWalkPoint)
			{
				BipedWayPoint& last = biped->GetLastWayPoint();
				const DVector3 vTarget((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
				// An existing last way point is redirected in place, so repeated walk points do
				// not pile up. Without a new walk point the stored target stays as it is.
				if (last.m_nType == BipedWayPoint::NONE)
					biped->AddWayPoint(BipedWayPoint(vTarget, a, BipedWayPoint::COMMAND_POINT, -1.f));
				else
				{
					last.m_nType = BipedWayPoint::COMMAND_POINT;
					last.vPos = vTarget;
					last.fFacing = a;
					last.SetUseFacing(true);
				}
			}
			moveState = bInWater ? STATE_SWIM_FORWARD : STATE_WALK_FORWARD;
		}
		else if (HasMovingState() || bSpeedChanging)
		{
			nCase = 2;
			const bool fwd = FindStateInMemory(STATE_WALK_FORWARD) >= 0;
			const bool back = FindStateInMemory(STATE_WALK_BACKWARD) >= 0;
			const bool left = FindStateInMemory(STATE_WALK_LEFT) >= 0;
			const bool right = FindStateInMemory(STATE_WALK_RIGHT) >= 0;
			if (bTurning)
				biped->SetYaw(Math::ToStandardAngle(biped->GetYaw() + a));
			float fFacingTarget = a;
			if (fwd)
			{
				// Forward wins over backward, and left over right. With a = 0, forward and left
				// move at -0.785, backward and right at 2.356.
				fMoveAngle = left ? a - kQuarterPi : (right ? a + kQuarterPi : a);
				fFacingTarget = fMoveAngle;
				moveState = bInWater ? STATE_SWIM_FORWARD : STATE_WALK_FORWARD;
			}
			else if (back)
			{
				fMoveAngle = left ? a - kThreeQuarterPi : (right ? a + kThreeQuarterPi : a + kPi);
				// fFacingTarget stays at a, so on land the biped backs away instead of turning
				// round.
				moveState = bInWater ? STATE_SWIM_BACKWARD : STATE_WALK_BACKWARD;
			}
			else if (left)
			{
				fMoveAngle = a - kSideAngle;
				fFacingTarget = fMoveAngle;
				// On land a sideways move turns the body into the direction and uses the forward
				// walk; in water it has strokes of its own and the body keeps facing a.
				moveState = bInWater ? STATE_SWIM_LEFT : STATE_WALK_FORWARD;
			}
			else if (right)
			{
				fMoveAngle = a + kSideAngle;
				fFacingTarget = fMoveAngle;
				moveState = bInWater ? STATE_SWIM_RIGHT : STATE_WALK_FORWARD;
			}
			else
			{
				fMoveAngle = a;
				moveState = base;
			}
			if (bInWater)
				fFacing = a;
			else
			{
				fFacing = biped->GetYaw();
				// The smoothing step grows with the frame time, for example 4 * 0.05 = 0.2 for a
				// 50 ms update.
				Math::SmoothMoveAngle1(fFacing, Math::ToStandardAngle(fFacingTarget), 4.f * fDeltaTime);
			}
			fHeadRef = a;
			bApplyFacing = true;
		}
		else if (bTurning)
		{
			nCase = 3;
			// Here the delta adds to the head's angle. With yaw 0, head 1.2 and a = 0.5 the target
			// is 1.7, past the limit, so the yaw jumps to about 0.132 and is then smoothed towards
			// 1.7.
			const float desired = biped->GetHeadTurningAngle() + a;
			const float target = biped->GetYaw() + desired;
			if (desired > kSideAngle)
				biped->SetYaw(target - kSideAngle);
			else if (desired < -kSideAngle)
				biped->SetYaw(target + kSideAngle);
			fFacing = biped->GetYaw();
			Math::SmoothMoveAngle1(fFacing, Math::ToStandardAngle(target), 3.f * fDeltaTime);
			fMoveAngle = target;
			fHeadRef = target;
			bApplyFacing = true;
			if (anim == STATE_IN_AIR)
				biped->UpdateSpeed(0.f);
			moveState = anim;
		}
		else
		{
			if (anim == STATE_IN_AIR)
				biped->UpdateSpeed(0.f);
			moveState = anim;
		}

		// 5. jumping and landing while moving
		bool bUpdateSpeed = true;
		if (nCase == 1 || nCase == 2)
		{
			if (bJumping && !bInWater)
			{
				char sKey[8];
				// The speed comes from the walk or run direction, so this must happen before
				// moveState is replaced by the jump. Playing the jump animation then leaves that
				// speed alone.
				if (GetStateAnimName(moveState, sKey, 8))
					biped->UseSpeedFromAnimation(sKey);
				bUpdateSpeed = false;
				moveState = anim;
			}
			else if (bLanding)
				RemoveState(STATE_JUMP_END);
			// A biped slowing to a stop keeps its yaw, head and speed angle.
			if (bSpeedChanging && biped->GetSpeed() == 0.f)
				bApplyFacing = false;
			biped->ForceMove();
		}

		// 6. apply the facing
		if (bApplyFacing)
		{
			biped->SetSpeedAngle(Math::ToStandardAngle(fMoveAngle));
			if (!biped->GetIsFlying())
			{
				biped->SetYaw(Math::ToStandardAngle(fFacing));
				if (!(biped->HasAnimId(5) && biped->GetAnimation() == 4))
				{
					// The head angle is relative to the body: with a reference of 0 and the body
					// at 0.5 it is -0.5, so the head keeps its direction while the body catches
					// up.
					biped->SetHeadTurningAngle(Math::ToStandardAngle(fHeadRef - fFacing));
					biped->SetHeadUpdownAngle(0.f);
				}
			}
		}

		// 7. the final animation state
		BipedState s = moveState;
		// STATE_NONE and STATE_SWIM have no animation key. Replacing them here lets a biped with a
		// steady speed play its idle.
		if (biped->GetSpeed() != 0.f && !bSpeedChanging)
		{
			if (s == STATE_NONE)
				s = STATE_STAND;
			else if (s == STATE_SWIM)
				s = STATE_SWIM_IDLE;
		}
		if (CKelmXAnimInstance* pInst = biped->GetKelmXAnimInstance())
		{
			if (s == STATE_NONE || s == STATE_SWIM || s == STATE_IN_AIR)
			{
				const int idle = s == STATE_NONE ? 0 : (s == STATE_SWIM ? 41 : 38);
				// The idle state is given a key only when the idle ID changes, so a resting biped
				// does not restart its animation on every Update.
				if (pInst->GetIdleAnimationID() != idle)
				{
					pInst->SetIdleAnimationID(idle);
					if (s == STATE_SWIM)
						s = STATE_SWIM_IDLE;
					else if (s == STATE_NONE)
						s = STATE_STAND;
				}
			}
		}

		// 8. flying down
		if (FindStateInMemory(STATE_FLY_DOWNWARD) >= 0)
		{
			// The scan leaves this entry in the memory, so the speed is set again on each Update
			// until the entry is removed.
			biped->UpdateSpeed(7.f);
			biped->ForceMove();
		}

		// 9-10. play the animation
		bool bPlay = true;
		if (IsMounted())
		{
			// A rider's memory is emptied on every Update, STATE_SWIM included, and STATE_NONE has
			// no key, so no animation is played from here.
			s = STATE_NONE;
			m_nCount = 0;
		}
		else if (s == STATE_IN_AIR && m_nLastAnimState == STATE_IN_AIR)
			bPlay = false;
		char sKey[8];
		if (bPlay && m_bAutoAnimation && GetStateAnimName(s, sKey, 8))
			biped->PlayAnimation(sKey, bUpdateSpeed, false);
		// Kept for the check above in the next Update: an in-air animation already running is not
		// started again.
		m_nLastAnimState = s;
	}
}
