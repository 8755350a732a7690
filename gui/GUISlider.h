#pragma once

#include "gui/GUIBase.h"

namespace KelmEngine
{
	/** A horizontal slider: a background bar and a square button sliding along it, showing an
	 * integer value between a minimum and a maximum, changed by button drags, coarse steps on
	 * bar clicks, the arrow, page, home and end keys and the wheel. A change to a value other
	 * than the last announced one fires the change script. Main thread only. */
	class CGUISlider : public CGUIBase
	{
	public:
		CGUISlider();

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		bool MsgProc(tagMSG* msg) override;
		void UpdateRects() override;
		int Render(GUIState* state, float dt) override;
		bool CanHaveFocus() override { return m_bIsVisible && m_bIsEnabled; }
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;
		bool OnChange(const char* text = nullptr) override;
		/** Whether the point lies on the track (rectangle 0) or the button (rectangle 1). */
		bool ContainsPoint(const tagPOINT& p) override;

		/** Builds the prototype "default_CGUISlider". */
		static void StaticInit();

		/** The nearest value for a button left edge at x; the minimum on a track no wider than the button. */
		int ValueFromPos(int x);
		/** Clamps and stores the value, moves the button and announces a new value. */
		void SetValueInternal(int value);
		/** SetValueInternal of the value moved by delta, kept in the int range. */
		void StepValue(int64_t delta);
		/** Clamps and stores the value silently; it becomes the last announced one. */
		void SetValue(int value);
		/** Stores the range; a value pushed inside it is announced. */
		void SetRange(int minimum, int maximum);
		int GetValue() const { return m_nValue; }
		/** 10 below a span of 100, else a tenth of the span. */
		int64_t CoarseStep() const;

		int m_nValue = 50;
		int m_nMin = 0;
		int m_nMax = 100;
		int m_nDragOffset = 0;
		int m_nButtonX = 0;
		bool m_bPressed = false;
		int m_nLastReportedValue = -1;

	private:
		int Clamp(int value) const;
		/** Stores a changed value, lays out and announces it when new; shared by keys, bar and wheel. */
		void StoreAndAnnounce(int value);
	};
}
