#pragma once

#include "character/animation/AnimInstanceBase.h"

namespace KelmEngine
{
	/** The animation instance of a character without a model: it keeps the
	* base instance's settings and animates and draws nothing. One shared
	* instance serves every such character. */
	class CDummyAnimInstance : public CAnimInstanceBase
	{
	public:
		ATTRIBUTE_DEFINE_CLASS(CDummyAnimInstance);
		/** The shared instance (never deleted). */
		static CDummyAnimInstance* GetInstance();
	};
}
