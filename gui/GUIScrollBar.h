#pragma once

#include "gui/GUIBase.h"

namespace KelmEngine
{
	class CGUIContainer;

	/** A horizontal or vertical bar with an arrow button at each end, a track and a thumb: an
	 * integer position inside a track range with a page size, changed by the wheel, arrow and
	 * track presses (with auto-repeat on message times) and thumb drags. A scroll target is
	 * told every user-made change. Main thread only. */
	class CGUIScrollBar : public CGUIBase
	{
	public:
		enum ArrowState
		{
			ARROW_NONE = 0,
			ARROW_UP_PRESSED = 1,
			ARROW_DOWN_PRESSED = 2,
			ARROW_UP_HELD = 3,
			ARROW_DOWN_HELD = 4,
			ARROW_TRACK_PRESSED = 5,
			ARROW_TRACK_HELD = 6,
		};
		/** Milliseconds before the first repeat, and between repeats; lines per wheel notch. */
		static constexpr uint32_t MouseDelay = 330;
		static constexpr uint32_t MouseRepeat = 33;
		static constexpr int WheelScrollLines = 3;

		CGUIScrollBar();
		/** Tells the container that owns it (if any) to forget it. */
		~CGUIScrollBar() override;

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		bool MsgProc(tagMSG* msg) override;
		void UpdateRects() override;
		int Render(GUIState* state, float dt) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;
		bool OnMouseLeave() override;
		bool OnChange(const char* text = nullptr) override;

		/** Builds the prototype "default_CGUIScrollbar". */
		static void StaticInit();

		void UpdateThumbRect();
		/** The nine thumb tiles (drawing rectangles 4 to 12) inside the thumb. */
		void UpdateThumbRectNineElement();
		/** Moves by delta, clamps, tells the target and fires the change script. */
		bool Scroll(int delta);
		/** Clamps the position into the track range less the page. */
		void Cap();
		void ShowItem(int index);
		void SetTrackRange(int start, int end);
		void SetScrollbarWidth(int width);
		int GetScrollbarWidth();
		void SetFixedThumb(bool fixed);
		void SetScrollTarget(CGUIBase* target) { m_pScrollTarget = target; }
		CGUIBase* GetScrollTarget() const { return m_pScrollTarget; }
		/** The container whose scroll bar this is: it is told when the bar is destroyed, which
		 * scripts can do by the bar's name or id. Null for a bar of its own. */
		void SetOwner(CGUIContainer* owner) { m_pOwner = owner; }
		CGUIContainer* GetOwner() const { return m_pOwner; }
		bool IsHorizontal() const { return m_nOrientation == 1; }

		bool m_bThumbVisible = true;
		int m_nPosition = 0;
		int m_nPageSize = 1;
		int m_nTrackStart = 0;
		int m_nTrackEnd = 1;
		int m_nStepSize = 1;
		int m_nArrowState = ARROW_NONE;
		uint32_t m_nLastStepTime = 0;
		int m_nOrientation = 0;
		bool m_bFixedThumb = true;
		int m_nFixedThumbSize = 20;

		static bool s_bDraggingThumb;
		static int s_nThumbGrabX;
		static int s_nThumbGrabY;

	private:
		/** Position set with the clamp and the thumb update, then the target notice and change. */
		bool MoveTo(int position);
		void NotifyTarget(int oldPosition);
		/** The thumb follows the mouse during a drag. */
		void DragThumb(const tagPOINT& pt);
		/** Sends an event to this bar's own MsgProc through the work message. */
		void SendToSelf(tagMSG& work, int event);

		CGUIBase* m_pScrollTarget = nullptr;
		CGUIContainer* m_pOwner = nullptr;
	};
}
