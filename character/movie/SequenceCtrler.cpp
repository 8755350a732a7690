/*
 * Records a biped's scripted moves, turns, animations, waits and script calls as a list of keys,
 * then plays them back from the frame loop. Between BeginAddKeys and EndAddKeys the script calls
 * append keys to a shared SequenceEntity; EndAddKeys compiles them into headings and places
 * relative to the start. FrameMove then tests the key under the cursor, steps the cursor by the
 * play mode and starts the next key through the biped's state manager. Outside an adding block,
 * the move-to calls and Turn act on the biped directly. Recording and playing share the entity's
 * keys, while the cursor, timers and start place belong to the controller.
 */
#include "character/movie/SequenceCtrler.h"

#include "app/Globals.h"
#include "app/IRootScene.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "math/Math.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		constexpr float kPi = 3.1415927f;
	}

	// ---- SequenceEntity ----

	void SequenceEntity::Reset()
	{
		// Mode 1 plays forward and wraps around at the end.
		m_nPlayMode = 1;
		m_vStartPos = DVector3(0.0, 0.0, 0.0);
		m_fStartFacing = 0.f;
		m_labels.clear();
		m_items.clear();
	}

	// A label stands for the index the next key will get: set after three keys, it maps to 3.
	// Reusing a name overwrites its earlier index.
	void SequenceEntity::AddLable(const std::string& sName) { m_labels[sName] = (int)m_items.size(); }

	int SequenceEntity::GetLableIndex(const std::string& sName)
	{
		auto it = m_labels.find(sName);
		if (it != m_labels.end())
			return it->second;
		// An unknown label yields 0, the same result as a label on the first key, so the warning
		// is what tells the two apart.
		CLogger::GetSingleton().WriteFormated("warning: label %s not found\r\n", sName.c_str());
		return 0;
	}

	// nTo is exclusive, and a negative nTo means up to the end. With five keys, (1, 3) erases keys
	// 1 and 2, and (3, -1) erases keys 3 and 4. Since nTo must stay below the key count, a range
	// that includes the last key needs the negative form. The remaining keys keep their compiled
	// places until CompileKeys runs again.
	bool SequenceEntity::DeleteKeysRange(int nFrom, int nTo)
	{
		const int n = (int)m_items.size();
		// a start past the keys would erase beyond their end
		if (nFrom < 0 || nFrom > n || nTo >= n || (nTo >= 0 && nFrom > nTo))
			return false;
		m_items.erase(m_items.begin() + nFrom, nTo < 0 ? m_items.end() : m_items.begin() + nTo);
		return true;
	}

	void SequenceEntity::CompileKeys()
	{
		// The heading and the summed offset carry over from key to key, so the result depends on
		// key order. From heading 0, forward 2 gives the move (2, 0, 0); left 1 then uses the
		// angle -pi/2 and gives (0, 0, -1), which puts that key at (2, 0, -1).
		float a = 0.f;
		Vector3 s(0.f, 0.f, 0.f);
		for (SequenceKey& key : m_items)
		{
			float fStepAngle = 0.f;
			bool bStep = true;
			switch (key.m_nType)
			{
			case SequenceKey::RUNTO:
			case SequenceKey::WALKTO:
			case SequenceKey::MOVETO:
			{
				float fFacing = 0.f;
				// When no facing can be computed from the move, the key inherits the heading of
				// the keys before it.
				if (Math::ComputeFacingTarget(key.m_vMove, Vector3(0.f, 0.f, 0.f), fFacing))
					a = fFacing;
				key.m_fFacing = a;
				bStep = false;
				break;
			}
			case SequenceKey::TURN:
				// A turn sets the heading that later step keys are measured from.
				a = key.m_fFacing;
				bStep = false;
				break;
			case SequenceKey::MOVE_FORWARD: fStepAngle = a; break;
			// Steps back, left and right change the direction of travel but not the heading, so a
			// forward step after them still follows the old heading.
			case SequenceKey::MOVE_BACK: fStepAngle = Math::ToStandardAngle(a + kPi); break;
			case SequenceKey::MOVE_LEFT: fStepAngle = Math::ToStandardAngle(a - kPi / 2.f); break;
			case SequenceKey::MOVE_RIGHT: fStepAngle = Math::ToStandardAngle(a + kPi / 2.f); break;
			// Labels are resolved here rather than when the key is added, so a goto can name a
			// label that is set later. The text stays in the key because PlayKey uses it to tell
			// an absolute index from a relative offset.
			case SequenceKey::GOTO:
				if (!key.m_sText.empty())
					key.m_nValue = GetLableIndex(key.m_sText);
				key.m_fFacing = a;
				bStep = false;
				break;
			default:
				key.m_fFacing = a;
				bStep = false;
				break;
			}
			if (bStep)
			{
				key.m_fFacing = a;
				// set, not added: compiling again (keys added later) keeps the step
				const float d = key.m_fValue;
				key.m_vMove = Vector3(std::cos(fStepAngle) * d, 0.f, std::sin(fStepAngle) * d);
			}
			s = s + key.m_vMove;
			// The place is relative to the start of the sequence; the controller adds its own
			// start position when playing.
			key.m_vPos = DVector3(s);
		}
	}

	int SequenceEntity::InitDeviceObjects() { return AssetEntity::InitDeviceObjects(); }

	int SequenceEntity::DeleteDeviceObjects()
	{
		m_items.clear();
		return AssetEntity::DeleteDeviceObjects();
	}

	namespace
	{
		IAssetKindManager& SequenceKind()
		{
			// Built on the first call and kept for the rest of the process, so the pointer put in
			// the asset slot stays valid.
			static CAssetKindManagerOf<CSequenceManager> s_kind(CSequenceManager::GetInstance());
			return s_kind;
		}
	}

	void RegisterSequenceAssetKind()
	{
		CSequenceManager::GetInstance().SetIdentifier("SequenceManager");
		CKelmWorldAsset::SetKindManager(AssetKindSlot::Sequence, &SequenceKind());
	}

	void UnregisterSequenceAssetKind()
	{
		// The slot is emptied before the manager is cleaned up, so the world asset no longer
		// points at the kind while its entities go away.
		CKelmWorldAsset::SetKindManager(AssetKindSlot::Sequence, nullptr);
		CSequenceManager::GetInstance().Cleanup();
	}

	// ---- CSequenceCtler ----

	CSequenceCtler::~CSequenceCtler()
	{
		if (m_pSequence)
			m_pSequence->Release();
	}

	// Holds one reference on the current entity. Setting the same entity again leaves the count
	// alone but reloads the play mode and start place; setting null releases the old one and
	// leaves those values as they were.
	void CSequenceCtler::SetEntity(SequenceEntity* pSequence)
	{
		if (pSequence != m_pSequence)
		{
			if (m_pSequence)
				m_pSequence->Release();
			m_pSequence = pSequence;
			if (m_pSequence)
				m_pSequence->addref();
		}
		if (!m_pSequence)
			return;
		SetPlayMode(m_pSequence->m_nPlayMode);
		const DVector3& p = m_pSequence->m_vStartPos;
		m_vStartPos = Vector3((float)p.x, (float)p.y, (float)p.z);
		m_fStartFacing = m_pSequence->m_fStartFacing;
		// Until this controller has made its own sequence, the biped's present position and yaw
		// override the start stored in the entity.
		if (!m_bSequenceMade)
		{
			if (CBipedObject* biped = GetBiped())
			{
				const DVector3 b = biped->GetPosition();
				m_vStartPos = Vector3((float)b.x, (float)b.y, (float)b.z);
				m_fStartFacing = biped->GetYaw();
			}
		}
	}

	void CSequenceCtler::BeginAddKeys()
	{
		m_bAdding = true;
		if (!m_bSequenceMade)
		{
			if (CBipedObject* biped = GetBiped())
			{
				CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
				auto* seq = assets ? dynamic_cast<SequenceEntity*>(assets->LoadSequence(biped->GetName())) : nullptr;
				if (seq)
				{
					SetEntity(seq);
					seq->Reset();
					// Set after SetEntity, which takes the start place from the biped while this
					// flag is still zero. Once it is set, a later BeginAddKeys skips the reset and
					// new keys are appended to the old ones.
					m_bSequenceMade = 1;
				}
			}
		}
		if (!m_pSequence)
			CLogger::GetSingleton().WriteFormated("failed creating sequence\r\n");
	}

	void CSequenceCtler::EndAddKeys()
	{
		if (!m_bAdding)
			CLogger::GetSingleton().WriteFormated("warning: CSequenceCtler::BeginAddKeys not called. ");
		m_bAdding = false;
		// Playing relies on the compiled places and goto indexes, so keys added since the last
		// compile are not ready before this call.
		if (m_pSequence)
			m_pSequence->CompileKeys();
	}

	int CSequenceCtler::GetTotalKeys() { return m_pSequence ? (int)m_pSequence->m_items.size() : 0; }

	bool CSequenceCtler::DeleteKeysRange(int nFrom, int nTo) { return m_pSequence && m_pSequence->DeleteKeysRange(nFrom, nTo); }

	void CSequenceCtler::GetStartPos(float& x, float& y, float& z)
	{
		x = m_vStartPos.x;
		y = m_vStartPos.y;
		z = m_vStartPos.z;
	}

	void CSequenceCtler::SetPlayMode(int nMode)
	{
		m_nPlayMode = nMode;
		// Modes 2 and 3 run backward and the others start forward. Mode 4 flips this flag at
		// either end.
		m_bForward = !(nMode == 2 || nMode == 3);
	}

	// Moves the cursor and returns the offset if the play mode allowed it. Callers compare the
	// result with what they asked for, and a difference means that playing should stop.
	int CSequenceCtler::AdvanceKey(int nOffset)
	{
		const int n = GetTotalKeys();
		if (n == 0)
			return 0;
		const int nOld = m_nKeyPos;
		const int nNew = nOld + nOffset;
		if (nNew >= 0 && nNew < n)
		{
			m_nKeyPos = nNew;
			return nOffset;
		}
		switch (m_nPlayMode)
		{
		case 0:
		case 2:
			// Modes 0 and 2 stop at the ends. With three keys and the cursor on 2, an offset of 1
			// leaves the cursor on 2 and returns 0, which makes FrameMove suspend.
			if (nNew >= n)
			{
				m_nKeyPos = n - 1;
				return n - 1 - nOld;
			}
			m_nKeyPos = 0;
			return nOld;
		// With four keys, a new position of 5 becomes 1 and -1 becomes 3. The full offset is
		// returned, so these modes do not end by themselves.
		case 1:
		case 3:
			// wraps around; a whole number of turns back lands on key 0, not on key n
			m_nKeyPos = ((nNew % n) + n) % n;
			return nOffset;
		case 4:
			// back and forth: the end turns backward onto key n-2, the start forward onto
			// key 1; a single key has nowhere to turn to, so playing stops there
			m_bForward = nNew < 0;
			if (n == 1)
				return 0;
			m_nKeyPos = nNew >= n ? n - 2 : 1;
			return nOffset;
		default:
			return nOffset;
		}
	}

	void CSequenceCtler::SetKeyPos(int nPos)
	{
		const int n = GetTotalKeys();
		if (n == 0)
			return;
		if (nPos >= 0 && nPos < n)
		{
			m_nKeyPos = nPos;
			return;
		}
		switch (m_nPlayMode)
		{
		case 0:
		case 2: m_nKeyPos = nPos < 0 ? 0 : n - 1; break;
		case 1:
		case 3:
			// With four keys, position 6 becomes key 2.
			if (nPos >= n)
				m_nKeyPos = nPos % n;
			break;
		case 4:
			if (nPos < 0)
				m_bForward = true;
			else
			{
				m_bForward = false;
				m_nKeyPos = n - 1;
			}
			break;
		default: break;
		}
	}

	// ---- keys ----

	SequenceKey* CSequenceCtler::AddKey(SequenceKey::KeyType type)
	{
		// Null outside an adding block, which is why Wait, PlayAnim and the step calls do nothing
		// there. Callers fill in the returned key before adding another.
		if (!m_bAdding || !m_pSequence)
			return nullptr;
		m_pSequence->m_items.emplace_back(type);
		return &m_pSequence->m_items.back();
	}

	void CSequenceCtler::AddMoveKey(SequenceKey::KeyType type, double x, double y, double z)
	{
		if (SequenceKey* key = AddKey(type))
			key->m_vMove = Vector3((float)x, (float)y, (float)z);
	}

	void CSequenceCtler::AddStepKey(SequenceKey::KeyType type, float fDistance)
	{
		if (SequenceKey* key = AddKey(type))
			key->m_fValue = fDistance;
	}

	void CSequenceCtler::RunTo(double x, double y, double z)
	{
		if (m_bAdding)
			AddMoveKey(SequenceKey::RUNTO, x, y, z);
		else
			MoveCommand(GetBiped(), DVector3(x, y, z), false, false, nullptr);
	}

	void CSequenceCtler::WalkTo(double x, double y, double z)
	{
		if (m_bAdding)
			AddMoveKey(SequenceKey::WALKTO, x, y, z);
		else
			MoveCommand(GetBiped(), DVector3(x, y, z), false, true, nullptr);
	}

	void CSequenceCtler::MoveTo(double x, double y, double z)
	{
		if (m_bAdding)
			AddMoveKey(SequenceKey::MOVETO, x, y, z);
		else
			MoveCommand(GetBiped(), DVector3(x, y, z), false, false, nullptr);
	}

	void CSequenceCtler::MoveAndTurn(double x, double y, double z, float fFacing)
	{
		if (m_bAdding)
		{
			CLogger::GetSingleton().WriteFormated("warning: MoveAndTurn() is only supported outside sequence adding\n");
			return;
		}
		MoveCommand(GetBiped(), DVector3(x, y, z), false, false, &fFacing);
	}

	void CSequenceCtler::PlayAnim(const char* sName)
	{
		if (SequenceKey* key = AddKey(SequenceKey::PLAYANIM))
			key->m_sText = sName ? sName : "";
	}

	void CSequenceCtler::PlayAnim(int nAnimID)
	{
		if (SequenceKey* key = AddKey(SequenceKey::PLAYANIM))
			key->m_nValue = nAnimID;
	}

	void CSequenceCtler::Wait(float fSeconds)
	{
		if (SequenceKey* key = AddKey(SequenceKey::WAIT))
			key->m_fValue = fSeconds;
	}

	void CSequenceCtler::Exec(const char* sCode)
	{
		if (SequenceKey* key = AddKey(SequenceKey::EXEC))
			key->m_sText = sCode ? sCode : "";
	}

	void CSequenceCtler::Pause() { AddKey(SequenceKey::PAUSE); }

	void CSequenceCtler::Turn(float fFacing)
	{
		if (m_bAdding)
		{
			if (SequenceKey* key = AddKey(SequenceKey::TURN))
				key->m_fFacing = fFacing;
		}
		else if (CBipedObject* biped = GetBiped())
			biped->FacingTarget(fFacing);
	}

	void CSequenceCtler::MoveForward(float fDistance) { AddStepKey(SequenceKey::MOVE_FORWARD, fDistance); }
	void CSequenceCtler::MoveBack(float fDistance) { AddStepKey(SequenceKey::MOVE_BACK, fDistance); }
	void CSequenceCtler::MoveLeft(float fDistance) { AddStepKey(SequenceKey::MOVE_LEFT, fDistance); }
	void CSequenceCtler::MoveRight(float fDistance) { AddStepKey(SequenceKey::MOVE_RIGHT, fDistance); }
	void CSequenceCtler::Jump() { AddKey(SequenceKey::JUMP); }

	void CSequenceCtler::Goto(int nOffset)
	{
		if (SequenceKey* key = AddKey(SequenceKey::GOTO))
			key->m_nValue = nOffset;
	}

	void CSequenceCtler::Goto(const char* sLabel)
	{
		if (SequenceKey* key = AddKey(SequenceKey::GOTO))
		{
			key->m_sText = sLabel ? sLabel : "";
			// Placeholder until CompileKeys looks up the label.
			key->m_nValue = 0;
		}
	}

	void CSequenceCtler::Lable(const char* sLabel)
	{
		if (m_bAdding && m_pSequence)
			m_pSequence->AddLable(sLabel ? sLabel : "");
	}

	// ---- moving the biped ----

	void CSequenceCtler::MoveCommand(CBipedObject* pBiped, const DVector3& vOffset, bool bRun, bool bWalk, const float* pFacing)
	{
		if (!pBiped)
			return;
		CBipedStateManager* state = pBiped->GetBipedStateManager(true);
		if (!state)
			return;
		// The offset counts from where the biped stands now, unlike a key's place, which counts
		// from the sequence start: at (10, 0, 5), an offset of (3, 0, 0) leads to (13, 0, 5).
		const DVector3 target = pBiped->GetPosition() + vOffset;
		if (pBiped->IsSentient())
		{
			state->SetPos(target);
			float fFacing = 0.f;
			if (!Math::ComputeFacingTarget(Vector3((float)vOffset.x, (float)vOffset.y, (float)vOffset.z), Vector3(0.f, 0.f, 0.f), fFacing))
				fFacing = pBiped->GetYaw();
			pBiped->SetYaw(fFacing);
			// A given facing replaces the direction of travel here, while the yaw set above still
			// points along the move.
			state->SetAngleDelta(pFacing ? *pFacing : fFacing);
			if (bRun || bWalk)
				state->SetWalkOrRun(bWalk);
			const double fData = 1.0;
			state->AddAction(CBipedStateManager::S_WALK_POINT, &fData);
		}
		else
		{
			// A biped that is not sentient is put at the target at once instead of walking there.
			// Its tile container is updated after the position, since it depends on the new place.
			pBiped->SetPosition(target);
			pBiped->UpdateTileContainer();
			if (pFacing)
				pBiped->SetYaw(*pFacing);
		}
	}

	void CSequenceCtler::Stop(CBipedObject* pBiped)
	{
		if (!pBiped)
			return;
		pBiped->ForceStop();
		pBiped->SetStandingState();
		if (CBipedStateManager* state = pBiped->GetBipedStateManager(true))
			state->AddAction(CBipedStateManager::S_STANDING);
	}

	// ---- playing ----

	bool CSequenceCtler::IsKeyFinished(CBipedObject* pBiped, const SequenceKey& key, int& nStep)
	{
		// On a true result, nStep tells FrameMove how far to move the cursor: 1 or -1 by
		// direction, or 0 to play the same key again.
		nStep = m_bForward ? 1 : -1;
		if (key.IsMoveKey())
		{
			// A biped that cannot reach its place would hold up the sequence, so the key counts as
			// finished after the timeout.
			if (m_fKeyTimer > m_fMovingTimeout)
				return true;
			const DVector3 me = pBiped->GetPosition();
			const float dx = (float)(me.x - ((double)m_vStartPos.x + key.m_vPos.x));
			const float dz = (float)(me.z - ((double)m_vStartPos.z + key.m_vPos.z));
			// Height is ignored. Offsets of 0.004 in x and 0.005 in z sum to 0.009 and count as
			// arrived.
			if (std::fabs(dx) + std::fabs(dz) < 0.01f)
				return true;
			if (pBiped->IsStanding())
			{
				// it stopped short: play the key again
				nStep = 0;
				return true;
			}
			return false;
		}
		switch (key.m_nType)
		{
		case SequenceKey::WAIT: return m_fKeyTimer >= key.m_fValue;
		case SequenceKey::TURN:
			return m_fKeyTimer > m_fTurnTimeout || std::fabs(key.m_fFacing + m_fStartFacing - pBiped->GetYaw()) < 0.01f;
		default: return true;
		}
	}

	void CSequenceCtler::PlayKey(CBipedObject* pBiped, const SequenceKey& key)
	{
		// Used without a null check because FrameMove has already made sure that the biped has a
		// state manager.
		CBipedStateManager* state = pBiped->GetBipedStateManager(true);
		const DVector3 place = DVector3(m_vStartPos) + key.m_vPos;
		if (key.IsMoveKey())
		{
			state->SetPos(place);
			state->SetAngleDelta(key.m_fFacing);
			if (key.m_nType == SequenceKey::RUNTO)
				state->SetWalkOrRun(false);
			else if (key.m_nType == SequenceKey::WALKTO)
				state->SetWalkOrRun(true);
			const double fData = 1.0;
			state->AddAction(CBipedStateManager::S_WALK_POINT, &fData);
			return;
		}
		switch (key.m_nType)
		{
		case SequenceKey::PLAYANIM:
		{
			// A name takes precedence over the numeric animation id.
			const ActionKey action = key.m_sText.empty() ? ActionKey(key.m_nValue) : ActionKey(key.m_sText);
			state->AddAction(CBipedStateManager::S_ACTIONKEY, &action);
			break;
		}
		case SequenceKey::EXEC:
			if (IRootScene* scene = CGlobals::GetScene())
			{
				std::string sFile, sCode;
				StringHelper::DevideString(key.m_sText, sFile, sCode, ';');
				CBaseObject::AddPendingScript(scene->GetScripts(), sFile, 0, sCode, pBiped);
			}
			break;
		case SequenceKey::PAUSE: Suspend(); break;
		case SequenceKey::TURN: pBiped->FacingTarget(key.m_fFacing); break;
		case SequenceKey::JUMP: state->AddAction(CBipedStateManager::S_JUMP_START); break;
		case SequenceKey::GOTO:
			// A labelled goto holds an absolute index, so the cursor is subtracted to get an
			// offset: from key 5 to label index 2 is -3. An unlabelled goto already holds an
			// offset, and playing suspends if the play mode cuts it short.
			if (!key.m_sText.empty())
				AdvanceKey(key.m_nValue - m_nKeyPos);
			else if (AdvanceKey(key.m_nValue) != key.m_nValue)
				Suspend();
			break;
		default: break;
		}
	}

	void CSequenceCtler::FrameMove(float fDeltaTime)
	{
		if (!IsActive() || GetTotalKeys() == 0)
			return;
		CBipedObject* biped = GetBiped();
		if (!biped || !biped->GetBipedStateManager(true))
			return;
		m_fStepTimer += fDeltaTime;
		// Both timers run on every active frame: the step timer spaces out the checks, and the key
		// timer measures how long the current key has been playing.
		m_fKeyTimer += fDeltaTime;
		if (!(m_fStepTimer > m_fInterval))
			return;
		m_fStepTimer = 0.f;
		// keys deleted under the cursor: it goes back inside them
		if (m_nKeyPos >= GetTotalKeys())
			m_nKeyPos = GetTotalKeys() - 1;
		if (m_nKeyPos < 0)
			m_nKeyPos = 0;
		int nStep = 0;
		if (!IsKeyFinished(biped, m_pSequence->m_items[m_nKeyPos], nStep))
			return;
		// Reset before the next key starts, so waits and timeouts count from there. A replayed
		// move key gets its full timeout again.
		m_fKeyTimer = 0.f;
		// A step of 0 leaves the cursor in place and returns 0, so the comparison holds and the
		// same key is played again.
		if (AdvanceKey(nStep) != nStep)
		{
			Suspend();
			return;
		}
		// a copy: an Exec key's owner or a goto may change the sequence's keys
		const SequenceKey key = m_pSequence->m_items[m_nKeyPos];
		PlayKey(biped, key);
	}
}
