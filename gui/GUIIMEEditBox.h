#pragma once

#include "gui/GUIEditBox.h"

namespace KelmEngine
{
	/** The edit box for input-method text: with the input-method bit set, gaining the key focus
	 * makes it the root's input-method focus and losing it clears that focus. Its run-time
	 * type is the edit box's. Main thread only. */
	class CGUIIMEEditBox : public CGUIEditBox
	{
	public:
		enum { AttributeClassID = AttributeClassId::GUIIMEEditBox };

		CGUIIMEEditBox() { m_bInputMethodEnabled = true; }

		int GetAttributeClassID() override { return AttributeClassID; }
		const char* GetAttributeClassName() override { return "CGUIIMEEditBox"; }
		const char* GetAttributeClassDescription() override { return ""; }
		CAttributeClass* CreateAttributeClass() override;
		IObject* Clone() const override;

		/** Builds the prototype "default_CGUIIMEEditBox" from the edit box's. */
		static void StaticInit();
	};
}
