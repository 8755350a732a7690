// Touch input of the GUI root: touches go to the control they began on, or become the
// virtual mouse's presses, moves and wheel steps (taps, long presses, drags, scrolling,
// two- and three-finger presses and the pinch).
#include "gui/GUIRoot.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "app/EventsCenter.h"
#include "app/EventIds.h"
#include "app/Portability.h"
#include "gui/GUIVirtualInput.h"
#include "gui/TouchSessions.h"
#include "gui/resource/GUIResource.h"
#include "math/NumberCast.h"

#include <cstdlib>
#include <memory>

namespace KelmEngine
{
	// GUI height at which the last wheel step was pushed, or where the latest finger went down.
	// All touch sessions share it.
	int CGUIRoot::s_nLastTouchScrollY = 0;

	namespace
	{
		constexpr int kSameGestureMs = TouchSessions::SameGestureMs;
		// Distance a finger travels, or a pinch changes, before a wheel event is pushed. It stands
		// for one wheel notch of 120.
		constexpr int kScrollStep = 20;

		// The walk starts at the parent, so a control is not its own ancestor, and a null control
		// has none.
		bool HasAncestor(const CGUIBase* ancestor, const CGUIBase* control)
		{
			for (const CGUIBase* c = control ? control->GetParent() : nullptr; c; c = c->GetParent())
				if (c == ancestor)
					return true;
			return false;
		}
	}

	CGUIBase* CGUIRoot::TouchTarget(int x, int y)
	{
		return FindMouseTarget(x, y, m_topLevel.empty() ? nullptr : m_topLevel.front());
	}

	void CGUIRoot::TranslateMousePointInTouchEvent(TouchEvent& event) const
	{
		// Mouse translation works on ints, so the fraction of a touch position is dropped here.
		int x = KelmEngine::SaturatingCast<int>(event.m_x), y = KelmEngine::SaturatingCast<int>(event.m_y);
		TranslateMousePos(x, y);
		event.m_x = static_cast<float>(x);
		event.m_y = static_cast<float>(y);
	}

	// Two forms of the touch travel from here: the session, the listeners and OnTouch get the copy
	// in GUI units, while TranslateTouchEvent gets the untranslated event, whose position it
	// pushes to the virtual mouse.
	bool CGUIRoot::handleTouchEvent(const TouchEvent& event)
	{
		TouchEvent copy = event;
		TranslateMousePointInTouchEvent(copy);
		TouchSessions& sessions = TouchSessions::GetInstance();
		sessions.AddToTouchSession(copy, m_bSwapTouchButton);
		CEventsCenter::GetInstance()->FireEvent(copy);
		const int id = copy.GetTouchId();
		// The target is kept by ID and not by pointer, so a control destroyed in the middle of a
		// touch is simply not found on the next event.
		if (copy.GetTouchType() == TouchEvent_POINTER_DOWN)
			if (CGUIBase* target = TouchTarget(copy.GetClientPosX(), copy.GetClientPosY()))
				m_touchTargets[id] = target->GetID();

		TouchEventSession* session = sessions.GetTouchSession(id);
		auto record = m_touchTargets.find(id);
		if (!session || record == m_touchTargets.end())
		{
			TranslateTouchEvent(event);
			return true;
		}
		// ID 0 stands for the root itself, and a negative ID resolves to nothing.
		CGUIBase* control = record->second > 0 ? GetUIObject(record->second) : (record->second == 0 ? this : nullptr);
		if (!control)
		{
			m_touchTargets.erase(record);
			TranslateTouchEvent(event);
			return true;
		}
		const bool end = copy.GetTouchType() == TouchEvent_POINTER_UP;
		const bool taken = control->OnTouch(copy);
		// Erased by key, because OnTouch has run since the iterator was obtained and the map may
		// have changed.
		if (end)
			m_touchTargets.erase(id);
		// While the control takes the touch, the session is marked so that TranslateTouchEvent
		// makes no mouse input of it. The mark is lifted when the finger goes up.
		if (taken)
			session->SetHandledByGUI(!end);
		else
			TranslateTouchEvent(event);
		return true;
	}

	void CGUIRoot::ScrollByTouch(const TouchEventSession& session, int px, int py, int gy)
	{
		// The finger must have dragged a full step at some time in the session and be a full step
		// away from the last scroll height.
		if (session.GetMaxDragDistance() < kScrollStep || std::abs(gy - s_nLastTouchScrollY) < kScrollStep)
			return;
		int x = px, y = py;
		TranslateMousePos(x, y);
		CGUIBase* under = GetUIObject(x, y);
		// Returning here leaves the last height alone, so the distance keeps adding up until the
		// finger is over something that scrolls.
		if (!under || !under->IsScrollableOrHasMouseWheelRecursive())
			return;
		// Moving 30 units down gives 30 * 120 / 20 = 180, one and a half notches. The whole
		// distance is spent, so the stored height moves right up to the finger.
		m_pMouse->PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>((gy - s_nLastTouchScrollY) * 120 / kScrollStep));
		s_nLastTouchScrollY = gy;
	}

	// The session's tag remembers what the finger became: -1 undecided, 1 or 11 holding button 0,
	// 2 or 12 holding button 1, 3 scrolling without a button, 1000 a companion finger that sends
	// nothing. The release reads it to lift the same button that was pressed.
	void CGUIRoot::TranslateTouchEvent(const TouchEvent& event)
	{
		TouchSessions& sessions = TouchSessions::GetInstance();
		if (sessions.InterpreteTouchGestures(&event))
			return;
		TouchEventSession* session = sessions.GetTouchSession(event.GetTouchId());
		if (!session || session->IsHandledByGUI() || !m_pMouse)
			return;
		// px and py are what the virtual mouse gets. gx and gy come from the session in GUI units
		// and serve the hit tests.
		const int px = KelmEngine::SaturatingCast<int>(event.m_x), py = KelmEngine::SaturatingCast<int>(event.m_y);
		const int gx = session->GetCurrentEvent().GetClientPosX(), gy = session->GetCurrentEvent().GetClientPosY();
		auto press = [&](int button, int state, int x, int y) {
			m_pMouse->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(session->TranslateTouchButton(button), state, x, y));
		};
		const int finger = session->GetFingerSize();

		switch (event.GetTouchType())
		{
		case TouchEvent_POINTER_DOWN:
		{
			s_nLastTouchScrollY = gy;
			session->SetMouseMoveOffset(Vector2(0.f, 0.f));
			session->SetTag(-1);
			CGUIBase* target = TouchTarget(gx, gy);
			// With either of the two low attribute bits set, the press waits until a move or the
			// release shows what the finger means.
			if (!target || (target->GetTouchTranslationAtt() & 3) != 0)
				return;
			press(0, 0, px, py);
			session->SetTag(1);
			return;
		}
		case TouchEvent_POINTER_UPDATE:
		{
			bool sendMove = true;
			if (session->GetTag() == -1)
			{
				const std::vector<TouchEventSession*> free = sessions.GetFreeSessions();
				const size_t n = free.size();
				bool decided = false; // a three-finger press settled this move
				bool noPress = false;
				if (n >= 3)
				{
					const int d1 = free[0]->GetDuration(), d2 = free[1]->GetDuration(), d3 = free[2]->GetDuration();
					// Three fingers count as one press only if they landed within the window of
					// each other and the first has not been down longer than it.
					const bool oneFinger = std::abs(d1 - d2) > kSameGestureMs || std::abs(d2 - d3) > kSameGestureMs ||
						std::abs(d1 - d3) > kSameGestureMs || d1 > kSameGestureMs;
					if (!oneFinger)
					{
						if (free[0]->GetTag() == -1 && free[1]->GetTag() == -1 && free[2]->GetTag() == -1)
						{
							// Every finger of the press is first made a companion, then the first
							// two are given a button each. In the other order their tags would be
							// overwritten and neither button would be released.
							for (TouchEventSession* s : free)
								if (s->GetTag() == -1 && s->GetDuration() - d1 <= kSameGestureMs)
									s->SetTag(1000);
							free[0]->SetTag(11);
							free[1]->SetTag(12);
							press(0, 0, px, py);
							press(1, 0, px, py);
							sendMove = false;
							decided = true;
						}
						else
							noPress = true;
					}
				}
				if (!decided)
				{
					// Below a finger's width the touch may still be a tap, so it stays undecided
					// and no move is sent.
					if (session->GetMaxDragDistance() < finger)
						sendMove = false;
					else
					{
						CGUIBase* under = GetUIObject(gx, gy);
						if (under && (under->GetTouchTranslationAtt() & 2) != 0 && under->IsScrollableOrHasMouseWheelRecursive())
						{
							// The wheel event carries only a delta, so the virtual mouse is first
							// put over the control to be scrolled.
							m_pMouse->SetMousePosition(gx, gy);
							session->SetTag(3);
						}
						else
						{
							const Vector2 offset = session->GetOffsetFromStartLocation();
							// The press is placed where the finger began, and later moves and the
							// release keep the same shift. With an offset of 30 and the finger at
							// 130 the press lands at 100, and a move to 150 is sent as 120.
							session->SetMouseMoveOffset(offset);
							const int x = px - KelmEngine::SaturatingCast<int>(offset.x), y = py - KelmEngine::SaturatingCast<int>(offset.y);
							if (n == 2 && std::abs(free[0]->GetDuration() - free[1]->GetDuration()) <= kSameGestureMs)
							{
								TouchEventSession* a = free[0];
								TouchEventSession* b = free[1];
								const int began = TouchEventSession::GetTouchDistanceBetween(&a->GetStartEvent(), &b->GetStartEvent());
								const int now = TouchEventSession::GetTouchDistanceBetween(&a->GetCurrentEvent(), &b->GetCurrentEvent());
								// Both fingers have travelled but their distance has hardly
								// changed, so they moved together: a drag with button 1. Only the
								// first finger's release lifts it.
								if (a->GetTag() == -1 && b->GetTag() == -1 && a->GetMaxDragDistance() > finger &&
									b->GetMaxDragDistance() > finger && std::abs(now - began) < finger)
								{
									a->SetTag(12);
									b->SetTag(1000);
									press(1, 0, x, y);
									sendMove = false;
								}
							}
							else if (!noPress)
							{
								const bool longPress = session->GetDuration() > kSameGestureMs;
								press(longPress ? 1 : 0, 0, x, y);
								session->SetTag(longPress ? 2 : 1);
							}
						}
					}
				}
			}
			// Runs whatever the tag is, so a drag that holds a button can scroll as well.
			ScrollByTouch(*session, px, py, gy);
			const int tag = session->GetTag();
			if (tag >= 1000 || tag == 3 || !sendMove)
				return;
			if (tag == -1)
				m_pMouse->ResetLastMouseState();
			const Vector2 offset = session->GetMouseMoveOffset();
			m_pMouse->PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(px - KelmEngine::SaturatingCast<int>(offset.x), py - KelmEngine::SaturatingCast<int>(offset.y)));
			return;
		}
		case TouchEvent_POINTER_UP:
		{
			const Vector2 offset = session->GetMouseMoveOffset();
			const int x = px - KelmEngine::SaturatingCast<int>(offset.x), y = py - KelmEngine::SaturatingCast<int>(offset.y);
			switch (session->GetTag())
			{
			case 1:
			case 11:
				press(0, 1, x, y);
				break;
			case 2:
			case 12:
				press(1, 1, x, y);
				break;
			// Still undecided at release means a tap or a still hold, so press and release are
			// sent together. A false result from the snapping leaves tx and ty at the finger.
			case -1:
			{
				int tx = px, ty = py;
				AutoLocateTouchClick(gx, gy, tx, ty);
				const int button = session->GetDuration() > TouchEventSession::CLICK_MAX_MS ? 1 : 0;
				press(button, 0, tx, ty);
				press(button, 1, tx, ty);
				break;
			}
			default:
				break;
			}
			return;
		}
		default:
			return;
		}
	}

	// Probes a grid of points around the finger and moves the click onto a small control nearby.
	// With a finger size of 40 and a step of 10, n is 4 and h is 2, so 25 points from -20 to 20 on
	// each axis are tried.
	bool CGUIRoot::AutoLocateTouchClick(int gx, int gy, int& px, int& py)
	{
		const int step = m_nFingerStepSizePixels;
		// a step below 1 would divide by zero or walk backwards: it turns snapping off
		if (step < 1)
			return false;
		const int n = m_nFingerSizePixels / step;
		if (n < -1)
			return false;
		const int h = n / 2;
		CGUIBase* best = nullptr;
		int bestDistance = 99999, bestX = 0, bestY = 0;
		for (int i = -h; i <= h; ++i)
			for (int j = -h; j <= h; ++j)
			{
				const int x = gx + i * step, y = gy + j * step;
				CGUIBase* hit = GetUIObject(x, y);
				if (!hit || hit == this || !(hit->IsScrollable() || hit->HasClickEvent()))
					continue;
				const tagRECT r = hit->GetResource() ? hit->GetResource()->GetDrawingRects(0) : tagRECT{0, 0, 0, 0};
				// Controls at least a finger wide and high are left out, as they need no help to
				// be hit.
				if (!(r.right - r.left < m_nFingerSizePixels || r.bottom - r.top < m_nFingerSizePixels))
					continue;
				const int distance = i * i + j * j;
				// The nearest probe wins and the first one keeps a tie, but a descendant of the
				// best control replaces it even from farther away.
				if (distance < bestDistance || (best && HasAncestor(best, hit)))
				{
					best = hit;
					bestDistance = distance;
					bestX = x;
					bestY = y;
				}
			}
		if (!best || best->IsScrollable() || best->HasEvent(EM_MOUSE_WHEEL))
			return false;
		// The shift is found in GUI units and added in window pixels: 10 units at scale 1.5 move
		// the click by 15.
		px += KelmEngine::SaturatingCast<int>((bestX - gx) * m_fUIScaleX);
		py += KelmEngine::SaturatingCast<int>((bestY - gy) * m_fUIScaleY);
		return true;
	}

	bool CGUIRoot::handleGesturePinch(CTouchGesturePinch* pinch)
	{
		// A null pinch yields 0, which fails the test below before the pointer is used.
		const int delta = pinch ? pinch->GetDeltaDistance() : 0;
		if (std::abs(delta) > kScrollStep && m_pMouse)
		{
			pinch->ResetLastDistance();
			// 6 is 120 / kScrollStep, the same rate as in ScrollByTouch.
			m_pMouse->PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>(delta * 6));
		}
		return true;
	}

	int CGUIRoot::handleAccelerometerEvent(const AccelerometerEvent& event)
	{
		CEventsCenter::GetInstance()->FireEvent(event);
		return 0;
	}
}
