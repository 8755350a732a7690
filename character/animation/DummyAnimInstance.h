#pragma once

#include "character/animation/AnimInstanceBase.h"

namespace KelmEngine
{
	/** The animation instance of a character without a model: it keeps the
	* base instance's settings and animates and draws nothing, but answers the
	* speeds of walking (id 4, 4.0), running (5, 6.0) and flying (135, 8.0) so
	* that movement keeps working. One shared instance serves every such character. */
	class CDummyAnimInstance : public CAnimInstanceBase
	{
	public:
		ATTRIBUTE_DEFINE_CLASS(CDummyAnimInstance);
		/** The shared instance (never deleted). */
		static CDummyAnimInstance* GetInstance();

		/** Changes nothing; the speed out-value, when given, gets the id's speed (0 for other ids). */
		void LoadAnimation(int nAnimID, float* fSpeed, bool bAppend = false) override;
		using CAnimInstanceBase::LoadAnimation;
		/** True for 0 (stand), 4, 5 and 135. */
		bool HasAnimId(int nAnimID) override;
		/** The speed of the animation named (by name or short key). */
		void GetSpeedOf(const char* sName, float* fSpeed) override;

		static float SpeedOf(int nAnimID);
	};
}
