#pragma once
#include "app/Event.h"
#include "math/Vector2.h"

namespace KelmEngine
{
/// Follows one finger from touch-down to touch-up: its first, previous and
/// latest events, the largest distance it was dragged along either axis, and
/// flags the GUI's touch handling uses to tell clicks, long presses and drags.
class TouchEventSession
{
public:
    enum { FINGER_SIZE = 10, CLICK_MAX_MS = 299, LONG_PRESS_MIN_MS = 301, HANDLED_BY_GUI_TAG = -1000 };

    TouchEventSession(const TouchEvent& event, bool swapped);

    /// Restarts the session; the tag and the mouse-move offset stay.
    void SetStartEvent(const TouchEvent& event, bool swapped);
    /// The current event becomes the previous one; a move updates the largest drag distance.
    void SetCurrentEvent(const TouchEvent& event);

    const TouchEvent& GetStartEvent() const { return m_startEvent; }
    const TouchEvent& GetPrevEvent() const { return m_prevEvent; }
    const TouchEvent& GetCurrentEvent() const { return m_curEvent; }
    int GetTouchId() const { return m_startEvent.GetTouchId(); }

    bool IsEnd() const { return m_curEvent.GetTouchType() == TouchEvent_POINTER_UP; }
    /// Whether at least the timeout (ms) has passed since the current event.
    bool IsExpired(int now, int timeout) const { return now - m_curEvent.GetTime() >= timeout; }

    float GetMaxDragDistance() const { return m_fMaxDragDistance; }
    Vector2 GetOffsetFromStartLocation() const;
    Vector2 GetOffsetFromPrevLocation() const;
    /// Milliseconds from the start event to the current one.
    int GetDuration() const { return m_curEvent.GetTime() - m_startEvent.GetTime(); }

    bool IsTouchClick() const;
    bool IsRightClick() const;
    bool IsSwapped() const { return m_bSwapped; }
    /// With the buttons swapped, left (0) becomes right (1) and any other the left.
    int TranslateTouchButton(int button) const;

    int GetTag() const { return m_nTag; }
    void SetTag(int tag) { m_nTag = tag; }
    bool IsHandledByGUI() const { return m_nTag == HANDLED_BY_GUI_TAG; }
    void SetHandledByGUI(bool handled) { m_nTag = handled ? HANDLED_BY_GUI_TAG : 0; }
    int GetFingerSize() const { return FINGER_SIZE; }

    /// The distance of two events in whole pixels; 0 when either is null.
    static int GetTouchDistanceBetween(const TouchEvent* a, const TouchEvent* b);

    const Vector2& GetMouseMoveOffset() const { return m_vMouseMoveOffset; }
    void SetMouseMoveOffset(const Vector2& offset) { m_vMouseMoveOffset = offset; }

private:
    TouchEvent m_startEvent;
    TouchEvent m_prevEvent;
    TouchEvent m_curEvent;
    float m_fMaxDragDistance;
    int m_nTag;
    bool m_bSwapped;
    Vector2 m_vMouseMoveOffset;
};
} // namespace KelmEngine
