#pragma once

#include "assets/AssetEntity.h"
#include "assets/AssetManager.h"
#include "character/biped/AIBase.h"
#include "math/DVector3.h"
#include "math/Vector3.h"
#include "scene/IBipedScripting.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CBipedObject;

	/** One command of a sequence. */
	struct SequenceKey
	{
		enum KeyType : int32_t
		{
			RUNTO = 0,
			WALKTO = 1,
			MOVETO = 2,
			PLAYANIM = 3,
			WAIT = 4,
			EXEC = 5,
			PAUSE = 6,
			TURN = 7,
			MOVE_FORWARD = 8,
			MOVE_BACK = 9,
			MOVE_LEFT = 10,
			MOVE_RIGHT = 11,
			JUMP = 12,
			GOTO = 13,
		};
		explicit SequenceKey(KeyType type = WAIT) : m_nType(type) {}
		bool IsMoveKey() const { return m_nType <= MOVETO || (m_nType >= MOVE_FORWARD && m_nType <= MOVE_RIGHT); }

		int32_t m_nType;
		/** The offset from the previous place (move keys; filled for steps when compiled). */
		Vector3 m_vMove{0.f, 0.f, 0.f};
		/** Filled when compiled: the place relative to the sequence's start. */
		DVector3 m_vPos{0.0, 0.0, 0.0};
		float m_fFacing = 0.f;
		/** An animation name, a script text or a label. */
		std::string m_sText;
		/** Seconds or a distance (float), or an animation id, key offset or label index (int). */
		union
		{
			float m_fValue;
			int32_t m_nValue = 0;
		};
	};

	/** A sequence of commands for one biped, kept in memory by the sequence asset
	* manager under the biped's name. Nothing saves or loads it. */
	class SequenceEntity : public AssetEntity
	{
	public:
		SequenceEntity() = default;
		explicit SequenceEntity(const std::string& key) : AssetEntity(key) {}

		/** Play mode 1, start at 0, no keys and no labels. */
		void Reset();
		/** The label names the current key count (a label given again moves). */
		void AddLable(const std::string& sName);
		/** The key index of the label, or 0 with a warning. */
		int GetLableIndex(const std::string& sName);
		/** Erases keys [from, to) (to < 0: to the end); false and nothing erased when
		* from < 0, from past the key count, to >= the key count, or from > to >= 0.
		* Labels keep their indices. */
		bool DeleteKeysRange(int nFrom, int nTo);
		/** Fills every key's facing and place from the move vectors and turns, and the
		* gotos' label indices. */
		void CompileKeys();

		int InitDeviceObjects() override;
		int DeleteDeviceObjects() override;
		void Cleanup() override { m_labels.clear(); }

		std::vector<SequenceKey> m_items;
		int32_t m_nPlayMode = 1;
		DVector3 m_vStartPos{0.0, 0.0, 0.0};
		float m_fStartFacing = 0.f;
		std::map<std::string, int> m_labels;
	};

	/** The asset manager of the sequences. */
	typedef AssetManager<SequenceEntity> CSequenceManager;

	/** Plays a sequence for the biped of its AI module: each interval it tests
	* whether the current key is done and then moves the cursor by the play mode
	* and plays the next key. Main thread only. */
	class CSequenceCtler : public CBipedController, public ISequenceController
	{
	public:
		CSequenceCtler() = default;
		explicit CSequenceCtler(CAIBase* pAI) : CBipedController(pAI) {}
		~CSequenceCtler() override;

		void Suspend() override { CBipedController::Suspend(); }
		void Resume() override { CBipedController::Resume(); }
		void FrameMove(float fDeltaTime) override;

		SequenceEntity* GetEntity() const { return m_pSequence; }
		void SetEntity(SequenceEntity* pSequence);

		void BeginAddKeys() override;
		void EndAddKeys() override;
		int GetTotalKeys() override;
		bool DeleteKeysRange(int nFrom, int nTo) override;
		int GetKeyPos() override { return m_nKeyPos; }
		void SetKeyPos(int nPos) override;
		int AdvanceKey(int nOffset) override;
		int GetPlayMode() override { return m_nPlayMode; }
		void SetPlayMode(int nMode) override;
		bool GetPlayDirection() override { return m_bForward; }
		void SetPlayDirection(bool bForward) override { m_bForward = bForward; }
		float GetInterval() override { return m_fInterval; }
		void SetInterval(float f) override { m_fInterval = f; }
		void GetStartPos(float& x, float& y, float& z) override;
		void SetStartPos(float x, float y, float z) override { m_vStartPos = Vector3(x, y, z); }
		float GetStartFacing() override { return m_fStartFacing; }
		void SetStartFacing(float f) override { m_fStartFacing = f; }
		float GetMovingTimeout() override { return m_fMovingTimeout; }
		void SetMovingTimeout(float f) override { m_fMovingTimeout = f; }

		void RunTo(double x, double y, double z) override;
		void WalkTo(double x, double y, double z) override;
		void MoveTo(double x, double y, double z) override;
		void MoveAndTurn(double x, double y, double z, float fFacing) override;
		void PlayAnim(const char* sName) override;
		void PlayAnim(int nAnimID) override;
		void Wait(float fSeconds) override;
		void Exec(const char* sCode) override;
		void Pause() override;
		void Turn(float fFacing) override;
		void MoveForward(float fDistance) override;
		void MoveBack(float fDistance) override;
		void MoveLeft(float fDistance) override;
		void MoveRight(float fDistance) override;
		void Jump() override;
		void Goto(int nOffset) override;
		void Goto(const char* sLabel) override;
		void Lable(const char* sLabel) override;

		bool Save(bool) { return true; }
		bool Load(int) { return true; }
		bool Load(const std::string&) { return true; }
		bool Create(const std::string&, const std::string&, const std::string&, bool) { return true; }
		int GetSequenceID() { return 0; }
		std::string ToString() { return std::string(); }

		/** Sends the biped to its position plus the offset: a walk point for a
		* sentient biped, else it is placed there at once. */
		static void MoveCommand(CBipedObject* pBiped, const DVector3& vOffset, bool bRun, bool bWalk, const float* pFacing);
		/** Stops the biped where it is. */
		static void Stop(CBipedObject* pBiped);

	private:
		/** The key added behind the others while adding (and when there is a sequence). */
		SequenceKey* AddKey(SequenceKey::KeyType type);
		void AddMoveKey(SequenceKey::KeyType type, double x, double y, double z);
		void AddStepKey(SequenceKey::KeyType type, float fDistance);
		/** Whether the current key is done; the step the cursor moves by then. */
		bool IsKeyFinished(CBipedObject* pBiped, const SequenceKey& key, int& nStep);
		void PlayKey(CBipedObject* pBiped, const SequenceKey& key);

		SequenceEntity* m_pSequence = nullptr;
		int32_t m_bSequenceMade = 0;
		int32_t m_nPlayMode = 1;
		Vector3 m_vStartPos{0.f, 0.f, 0.f};
		float m_fStartFacing = 0.f;
		int32_t m_nKeyPos = 0;
		bool m_bAdding = false;
		bool m_bForward = true;
		float m_fInterval = 0.1f;
		float m_fStepTimer = 0.f;
		float m_fKeyTimer = 0.f;
		float m_fMovingTimeout = 30.f;
		float m_fTurnTimeout = 2.f;
	};

	/** The sequence kind of the world asset manager ("SequenceManager"). */
	void RegisterSequenceAssetKind();
	void UnregisterSequenceAssetKind();
}
