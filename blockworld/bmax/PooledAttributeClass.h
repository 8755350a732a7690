#pragma once
#include "core/AttributeClass.h"

namespace KelmEngine
{
	/** The attribute class of a scene object that scripts create by class name: a new object
	* comes through the object's own CreateInstance (the end-of-frame auto-release pool). */
	template <class T>
	class CPooledAttributeClass : public CAttributeClass
	{
	public:
		using CAttributeClass::CAttributeClass;
		IAttributeFields* Create() override { return T::CreateInstance(); }
	};
}
#define BMAX_POOLED_ATTRIBUTE_CLASS(classname) \
	::KelmEngine::CAttributeClass* CreateAttributeClass() override \
	{ \
		return new ::KelmEngine::CPooledAttributeClass<classname>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription()); \
	}
