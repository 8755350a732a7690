#pragma once

namespace KelmEngine
{
	class Matrix4;
	class Vector3;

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

	protected:
		~IBipedCharacter() = default;
	};
}
