#pragma once

namespace KelmEngine
{
	class Vector3;

	/** What the auto camera asks of a character it follows beyond the base
	* object's yaw, normal and standing state. The character layer implements it
	* (CBaseObject::QueryBipedCharacter hands it out). */
	class IBipedCharacter
	{
	public:
		virtual bool IsFlying() = 0;
		virtual void SetHeadTurningAngle(float fAngle) = 0;
		virtual void SetHeadUpdownAngle(float fAngle) = 0;
		virtual void SetFlyingDirection(const Vector3& vDir) = 0;

	protected:
		~IBipedCharacter() = default;
	};
}
