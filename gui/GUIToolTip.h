#pragma once

#include "gui/GUIBase.h"

#include <map>
#include <string>

namespace KelmEngine
{
	/** One control's tip: its text, measured size and timing. */
	struct ToolTipItem
	{
		CGUIBase* owner = nullptr;
		std::u16string text;
		int elapsed = 0;
		int autoPopDelay = 3000;
		int initialDelay = 0;
		tagRECT textRect{0, 0, 0, 0};
		int state = 0; ///< 0 waiting, 1 shown, 2 expired
	};

	/** The GUI's one tool tip: a record per control that has a tip text; the root activates
	 * the tip of the control under the mouse, and the tip shows after its initial delay below
	 * the cursor (kept inside the GUI) until its auto-pop delay. Not part of the tree; the root
	 * owns it. Main thread only. */
	class CGUIToolTip : public CGUIBase
	{
	public:
		CGUIToolTip();

		CGUIType* GetGUIType() const override;
		void UpdateRects() override;
		int Render(GUIState* state, float dt) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;

		void Initialize();
		void SetToolTip(CGUIBase* control, const std::u16string& text);
		void SetToolTipA(CGUIBase* control, const char* text);
		/** Null for a control without a tip. */
		const char16_t* GetToolTip(CGUIBase* control) const;
		int GetToolTipA(CGUIBase* control, std::string& out) const;
		/** Asked at every change of the mouse focus: without any tip there is nothing to look up. */
		void ActivateTip(CGUIBase* control)
		{
			if (!m_tips.empty())
				ActivateListedTip(control);
		}
		void DeactivateTip(CGUIBase* control)
		{
			if (!m_pActiveTip || (control && m_pActiveTip->owner != control))
				return;
			m_pActiveTip->elapsed = 0;
			m_pActiveTip = nullptr;
		}
		void RemoveTip(CGUIBase* control);
		void RemoveAll();
		ToolTipItem* GetActiveTip() const { return m_pActiveTip; }
		void CheckTipState(float dt);

	private:
		/** ActivateTip when some control has a tip. */
		void ActivateListedTip(CGUIBase* control);

		std::map<CGUIBase*, ToolTipItem> m_tips;
		int m_nAutoPopDelay = 3000;
		int m_nInitialDelay = 0;
		ToolTipItem* m_pActiveTip = nullptr;
	};
}
