/*
 * Serves characters without a model by answering load requests and name lookups from one small
 * speed table.
 */
#include "character/animation/DummyAnimInstance.h"

#include "character/animation/AnimTable.h"

namespace KelmEngine
{
	CDummyAnimInstance* CDummyAnimInstance::GetInstance()
	{
		// Created once on first use; the reference taken here is not given back, so releases by
		// users cannot bring the count to zero.
		static CDummyAnimInstance* s_pInstance = [] {
			auto* p = new CDummyAnimInstance();
			p->addref();
			return p;
		}();
		return s_pInstance;
	}

	float CDummyAnimInstance::SpeedOf(int nAnimID)
	{
		switch (nAnimID)
		{
		case 4:
			return 4.f;
		case 5:
			return 6.f;
		case 135:
			return 8.f;
		default:
			return 0.f;
		}
	}

	void CDummyAnimInstance::LoadAnimation(int nAnimID, float* fSpeed, bool)
	{
		if (fSpeed)
			*fSpeed = SpeedOf(nAnimID);
	}

	bool CDummyAnimInstance::HasAnimId(int nAnimID) { return nAnimID == 0 || nAnimID == 4 || nAnimID == 5 || nAnimID == 135; }

	void CDummyAnimInstance::GetSpeedOf(const char* sName, float* fSpeed)
	{
		LoadAnimation(CAnimTable::GetAnimIDByName(sName), fSpeed, false);
	}
}
