#include "character/animation/DummyAnimInstance.h"

namespace KelmEngine
{
	CDummyAnimInstance* CDummyAnimInstance::GetInstance()
	{
		static CDummyAnimInstance* s_pInstance = [] {
			auto* p = new CDummyAnimInstance();
			p->addref();
			return p;
		}();
		return s_pInstance;
	}
}
