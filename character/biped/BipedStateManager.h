#pragma once

#include "math/DVector3.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CBipedObject;

	/** A recorded action of a biped: an animation name, the jump key "js" or a
	* walk/run toggle. */
	struct ActionKey
	{
		/** The special keys; their names are "_toggletowalk", "_toggletorun", "js" and "_mount". */
		enum KeyID : int
		{
			KEY_TOGGLE_TO_WALK = 0,
			KEY_TOGGLE_TO_RUN = 1,
			KEY_JUMP_START = 2,
			KEY_MOUNT = 3,
		};
		ActionKey() = default;
		explicit ActionKey(const char* sName) : m_sName(sName ? sName : "") {}
		explicit ActionKey(const std::string& sName) : m_sName(sName) {}
		/** The decimal text of an animation id. */
		explicit ActionKey(int nAnimID) : m_sName(std::to_string(nAnimID)) {}
		/** The special key's name; an id outside the table gives an empty name. */
		explicit ActionKey(KeyID id);
		const std::string& ToString() const { return m_sName; }
		bool IsJump() const { return m_sName == "js"; }
		bool IsToggleToRun() const { return m_sName == "_toggletorun"; }
		bool IsToggleToWalk() const { return m_sName == "_toggletowalk"; }
		bool IsMount() const { return m_sName == "_mount"; }
		/** A name that begins with a digit gives its leading number (when not negative);
		* any other name the animation table's id of the name. */
		int ToAnimID() const;
		std::string m_sName;
	};

	/** The action-state machine of a biped: every input source (keys, AI,
	* movies, scripts, the biped's own movement) feeds action symbols; a short
	* state memory of at most six states is turned once per frame by Update
	* into the biped's speed angle, facing, head angle, jump impulse and
	* animation. Owned by its biped; main thread only. */
	class CBipedStateManager
	{
	public:
		enum BipedState : int
		{
			STATE_MOVING = 0,
			STATE_WALK_FORWARD = 1,
			STATE_RUN_FORWARD = 2,
			STATE_WALK_LEFT = 3,
			STATE_WALK_RIGHT = 4,
			STATE_WALK_BACKWARD = 5,
			STATE_WALK_POINT = 6,
			STATE_SWIM_FORWARD = 7,
			STATE_SWIM_LEFT = 8,
			STATE_SWIM_RIGHT = 9,
			STATE_SWIM_BACKWARD = 10,
			STATE_FLY_DOWNWARD = 11,
			STATE_STANDING = 100,
			STATE_NONE = 100,
			STATE_SWIM = 101,
			STATE_SWIM_IDLE = 102,
			STATE_IN_AIR = 103,
			STATE_JUMP_START = 104,
			STATE_JUMP_END = 105,
			STATE_STAND = 106,
			STATE_TURNING = 107,
			STATE_ATTACK = 108,
			STATE_ATTACK1 = 109,
			STATE_ATTACK2 = 110,
			STATE_MOUNT = 111,
			STATE_DANCE = 112,
		};

		enum ActionSymbols : int
		{
			S_STANDING = 0,
			S_IN_WATER = 1,
			S_ON_LAND = 2,
			S_IN_SHALLOW_WATER = 3,
			S_WALK_FORWARD = 6,
			S_WALK_LEFT = 8,
			S_WALK_RIGHT = 9,
			S_WALK_POINT = 10,
			S_TURNING = 11,
			S_WALK_BACKWARD = 12,
			S_JUMP_START = 17,
			S_JUMP_END = 19,
			S_MOUNT = 20,
			S_FALLING = 21,
			S_ACTIONKEY = 26,
			S_FLY_DOWNWARD = 27,
		};

		static constexpr int kMaxMemory = 6;

		CBipedStateManager() = default;
		explicit CBipedStateManager(CBipedObject* pBiped) : m_pBiped(pBiped) {}

		void PushState(BipedState s);
		void PrependState(BipedState s);
		void PushUniqueState(BipedState s);
		void PrependUniqueState(BipedState s);
		/** Drops back states while more than five are held. */
		void CheckMemory();
		void ReplaceState(BipedState s);
		void RemoveState(BipedState s);
		/** Keeps the first occurrence and removes the later ones. */
		void SetUniqueState(BipedState s);
		int FindStateInMemory(BipedState s) const;
		BipedState GetFirstState() const { return m_nCount > 0 ? m_memory[0] : STATE_NONE; }
		BipedState GetLastState() const { return m_nCount > 0 ? m_memory[m_nCount - 1] : STATE_NONE; }
		int GetMemorySize() const { return m_nCount; }
		BipedState GetMemory(int i) const { return (i >= 0 && i < m_nCount) ? m_memory[i] : STATE_NONE; }
		void ClearMemory() { m_nCount = 0; }
		bool HasMovingState() const;
		static bool IsMovingState(BipedState s) { return (uint32_t)s < 100u; }
		static bool IsStandingState(BipedState s) { return (int)s >= 100; }
		bool IsSwimming() const { return m_nCount > 0 && m_memory[0] == STATE_SWIM; }
		bool IsFlying() const { return FindStateInMemory(STATE_IN_AIR) >= 0; }

		bool IsMounted() const { return (m_flags & kMounted) != 0; }
		/** Setting also removes every moving state. */
		void SetMounted(bool bMounted);
		bool IsRecording() const { return (m_flags & kRecording) != 0; }
		void SetRecording(bool bRecording) { m_flags = bRecording ? (m_flags | kRecording) : (m_flags & ~kRecording); }
		/** True in walk mode, false in run mode. */
		bool WalkingOrRunning() const { return (m_flags & kWalk) != 0; }
		void SetWalkOrRun(bool bWalk) { m_flags = bWalk ? (m_flags | kWalk) : (m_flags & ~kWalk); }
		float GetAngleDelta() const { return m_fAngleDelta; }
		void SetAngleDelta(float f) { m_fAngleDelta = f; }
		float GetJumpupSpeed() const { return m_fJumpupSpeed; }
		void SetJumpupSpeed(float f) { m_fJumpupSpeed = f; }
		const DVector3& GetPos() const { return m_vPos; }
		void SetPos(const DVector3& v) { m_vPos = v; }
		CBipedObject* GetBiped() const { return m_pBiped; }
		void SetBiped(CBipedObject* p) { m_pBiped = p; }
		BipedState GetLastAnimState() const { return m_nLastAnimState; }
		void EnableAutoAnimation(bool bEnable);
		bool IsAutoAnimationEnabled() const { return m_bAutoAnimation; }

		/** Writes the state's animation key into the cleared buffer; false without one. */
		static bool GetStateAnimName(BipedState s, char* sName, int nSize, bool bWalk);
		bool GetStateAnimName(BipedState s, char* sName, int nSize) const { return GetStateAnimName(s, sName, nSize, WalkingOrRunning()); }

		/** Applies an action symbol; returns the back state. */
		BipedState AddAction(ActionSymbols nAct, const void* pData = nullptr);
		/** Turns the memory into speed, facing and animation for this frame. */
		void Update(float fDeltaTime);

		/** The recorder of "js" and "_mount" while recording: the script layer
		* records them on the biped's movie controller; nothing until it is set. */
		typedef void (*ActionRecorder)(CBipedObject* pBiped, const char* sAction);
		static void SetActionRecorder(ActionRecorder recorder);

	private:
		enum : uint8_t
		{
			kWalk = 1,
			kRecording = 2,
			kMounted = 4,
		};
		void RemoveAt(int i);
		void InsertAt(int i, BipedState s);
		void RemoveMovingStates();
		void Record(const char* sAction);
		void Mount(const char* sName);

		BipedState m_memory[kMaxMemory] = {};
		int m_nCount = 0;
		CBipedObject* m_pBiped = nullptr;
		float m_fJumpTimer = 0.f;
		BipedState m_nLastAnimState = STATE_NONE;
		uint8_t m_flags = 0;
		DVector3 m_vPos{0.0, 0.0, 0.0};
		float m_fAngleDelta = 0.f;
		float m_fJumpupSpeed = 0.f;
		bool m_bAutoAnimation = true;
	};
}
