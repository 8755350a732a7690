#include "gui/GUIIMEEditBox.h"

#include "core/AttributeClass.h"
#include "core/ObjectManager.h"

namespace KelmEngine
{
	CAttributeClass* CGUIIMEEditBox::CreateAttributeClass()
	{
		return new CAttributeClassImp<CGUIIMEEditBox>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	IObject* CGUIIMEEditBox::Clone() const
	{
		CGUIIMEEditBox* copy = new CGUIIMEEditBox();
		CGUIEditBox::Clone(copy);
		return copy;
	}

	void CGUIIMEEditBox::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		if (!objects.IsExist("default_CGUIEditBox"))
			CGUIEditBox::StaticInit();
		CGUIIMEEditBox* box = new CGUIIMEEditBox();
		objects.CloneObject("default_CGUIEditBox", box);
		objects.SetObject("default_CGUIIMEEditBox", box);
		delete box;
	}
}
