#pragma once

namespace KelmEngine
{
	class Matrix4;
	class Vector3;
	class DVector3;
	class CBaseObject;
	class IAttributeFields;
	class CAnimInstanceBase;
	class CharModelInstance;
	class ICharacterModel;
	class IBipedStateActions;
	class INPCModule;

	/** What the auto camera asks of a character it follows beyond the base
	* object's yaw, normal and standing state: its movement, flight and head,
	* and its state manager's actions. The character layer implements it
	* (CBaseObject::QueryBipedCharacter hands it out). */
	class IBipedCharacter
	{
	public:
		/** Whether the character flies now (GetIsFlying). */
		virtual bool IsFlying() = 0;
		virtual bool GetAlwaysFlying() { return false; }
		/** Whether a flying character follows the camera's direction. */
		virtual bool GetFlyUsingCameraDir() { return true; }
		virtual void SetHeadTurningAngle(float fAngle) = 0;
		virtual void SetHeadUpdownAngle(float fAngle) = 0;
		virtual float GetHeadTurningAngle() { return 0.f; }
		virtual void SetFlyingDirection(const Vector3& vDir) = 0;
		virtual float GetSpeed() { return 0.f; }
		virtual float GetLastSpeed() { return 0.f; }
		virtual void SetSpeed(float fSpeed) {}
		virtual float GetAccelerationDist() { return 0.f; }
		/** Applies the speed at once. */
		virtual void ForceMove() {}
		virtual void RemoveWayPointByType(int nType) {}
		/** Speed over ground, whatever the direction. */
		virtual float GetAbsoluteSpeed() { return 0.f; }
		/** Whether the character may be faded through its "g_opacity". */
		virtual bool CanAnimOpacity() { return true; }
		/** The character's render matrix for that render number; false without one. */
		virtual bool GetRenderMatrix(Matrix4& out, int nRenderNumber) { return false; }

		// The character's state manager.
		/** Sends an action without argument data (0 stop, 6 forward, 8 and 9
		* strafe, 12 backward, 27 fly down). */
		virtual void AddAction(int nAction) {}
		virtual void RemoveState(int nState) {}
		virtual void SetAngleDelta(float fAngle) {}
		/** Whether the character rides a mount. */
		virtual bool IsMounted() { return false; }

		// What the character script handles ask (scene/IBipedScripting.h); neutral by default.
		/** Gives the character its base model (null: none) when it is made for a script. */
		virtual void InitCharacter(IAttributeFields* pModelAsset) {}
		virtual void SetPhysicsRadius(float fRadius) {}
		virtual void SetPhysicsHeight(float fHeight) {}
		virtual float GetPhysicsHeight() { return 0.f; }
		/** The character's speed along y (rising positive). */
		virtual float GetVerticalSpeed() { return 0.f; }
		virtual void SetDensity(float fDensity) {}
		virtual float GetDensity() { return 1.f; }
		virtual void FallDown() {}
		virtual void ResetBaseModel(IAttributeFields* pModelAsset) {}
		virtual void LoadStoredModel(int nModelID) {}
		virtual void PlayAnimation(int nAnimID, bool bUpdateSpeed, bool bAppend) {}
		virtual int GetCurrentAnimation() { return -1; }
		virtual bool HasAnimation(int nAnimID) { return false; }
		virtual CAnimInstanceBase* GetAnimInstance() { return nullptr; }
		virtual bool HasMountPoint(int nMountID) { return false; }
		/** Null dismounts; mount id -1 picks the target's nearest mount point. */
		virtual bool MountOn(CBaseObject* pTarget, int nMountID) { return false; }
		/** Stops the character, sets its standing state and adds action 0. */
		virtual void Stop() {}
		/** Moves towards the position plus the offset; a null facing faces the move direction. */
		virtual void MoveCommand(const DVector3& vOffset, bool bRun, bool bWalk, const float* pFacing) {}
		/** "NPC" or "" give the NPC module, "NULL" removes the module, others do nothing. */
		virtual void UseAIModule(const char* sName) {}
		/** Whether the character has an AI module of any kind. */
		virtual bool HasAIModule() { return false; }
		/** The NPC module, or null when the character has none or one of another kind. */
		virtual INPCModule* GetNPCModule() { return nullptr; }
		/** The state manager, made when missing and bCreate is set. */
		virtual IBipedStateActions* GetStateActions(bool bCreate) { return nullptr; }
		virtual ICharacterModel* GetCharacterModel() { return nullptr; }
		/** The model instance the glTF exporter writes, or null. */
		virtual CharModelInstance* GetCharModelInstance() { return nullptr; }
		/** A box the size of the character's physics shape at its position, for debug drawing; null when none. */
		virtual CBaseObject* GetPhysicsBBObj() { return nullptr; }

	protected:
		~IBipedCharacter() = default;
	};
}
