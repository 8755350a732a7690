/*
 * Feeds made-up pointer events to TouchEventSession and checks how it tells a click from a long
 * press, measures dragging, restarts, expires and swaps buttons. A session starts from a down
 * event, and later events reach it through SetCurrentEvent, so each result depends on the order of
 * those calls. Times are plain numbers passed in, so no test waits on a clock. The last tests
 * cover touch event equality and the text of mouse events.
 */
#include "app/DeviceMouseEvent.h"
#include "app/TouchEventSession.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
// The id comes last here but before x in the constructor; the default of 1 keeps a session's
// events on one finger.
TouchEvent At(TouchEventMsgType type, float x, float y, int time, int id = 1)
{
    return TouchEvent(0, type, id, x, y, time);
}

TEST(TouchEventSession, ClickAndLongPressThresholds)
{
    // At exactly 300 ms a release is neither click nor right click, and a drag of 10 rules out
    // both, however long the press.
    struct Case
    {
        int durationMs;
        float drag;
        bool click;
        bool rightClick;
    } cases[] = {
        {299, 0.f, true, false}, {300, 0.f, false, false}, {301, 0.f, false, true},
        {100, 9.9f, true, false}, {100, 10.f, false, false}, {400, 10.f, false, false}, {400, 9.9f, false, true},
    };
    for (const Case& c : cases)
    {
        TouchEventSession s(At(TouchEvent_POINTER_DOWN, 50, 50, 1000), false);
        // The drag has to arrive as an update, because the release goes back to the start point
        // and would show no movement.
        s.SetCurrentEvent(At(TouchEvent_POINTER_UPDATE, 50 + c.drag, 50, 1000 + c.durationMs / 2));
        s.SetCurrentEvent(At(TouchEvent_POINTER_UP, 50, 50, 1000 + c.durationMs));
        EXPECT_EQ(s.IsTouchClick(), c.click) << c.durationMs << " " << c.drag;
        EXPECT_EQ(s.IsRightClick(), c.rightClick) << c.durationMs << " " << c.drag;
        EXPECT_TRUE(s.IsEnd());
    }
}

TEST(TouchEventSession, DragDistanceIsPerAxisAndNeverShrinks)
{
    TouchEventSession s(At(TouchEvent_POINTER_DOWN, 0, 0, 0), false);
    // Moving 8 on both axes gives 8, the larger axis, not the diagonal of about 11.3.
    s.SetCurrentEvent(At(TouchEvent_POINTER_UPDATE, 8, 8, 10));
    EXPECT_FLOAT_EQ(s.GetMaxDragDistance(), 8.f);
    s.SetCurrentEvent(At(TouchEvent_POINTER_UPDATE, 0, 0, 20));
    EXPECT_FLOAT_EQ(s.GetMaxDragDistance(), 8.f);
    // Only moves count.
    s.SetCurrentEvent(At(TouchEvent_POINTER_UP, 30, 0, 30));
    EXPECT_FLOAT_EQ(s.GetMaxDragDistance(), 8.f);
    EXPECT_EQ(s.GetOffsetFromStartLocation(), Vector2(30, 0));
    // The previous location is the update at 0, 0, so this offset equals the one from the start.
    EXPECT_EQ(s.GetOffsetFromPrevLocation(), Vector2(30, 0));
    EXPECT_TRUE(s.IsTouchClick());
}

TEST(TouchEventSession, RestartKeepsTagAndOffset)
{
    TouchEventSession s(At(TouchEvent_POINTER_DOWN, 0, 0, 0), false);
    s.SetCurrentEvent(At(TouchEvent_POINTER_UPDATE, 20, 0, 10));
    s.SetHandledByGUI(true);
    s.SetMouseMoveOffset(Vector2(1, 2));
    s.SetStartEvent(At(TouchEvent_POINTER_DOWN, 5, 5, 100, 7), true);
    EXPECT_EQ(s.GetMaxDragDistance(), 0.f);
    EXPECT_TRUE(s.IsHandledByGUI());
    // The GUI flag shows up as tag -1000, and clearing it brings the tag back to 0.
    EXPECT_EQ(s.GetTag(), -1000);
    EXPECT_EQ(s.GetMouseMoveOffset(), Vector2(1, 2));
    EXPECT_EQ(s.GetTouchId(), 7);
    EXPECT_TRUE(s.IsSwapped());
    s.SetHandledByGUI(false);
    EXPECT_EQ(s.GetTag(), 0);
}

TEST(TouchEventSession, ExpiryAndButtons)
{
    TouchEventSession s(At(TouchEvent_POINTER_DOWN, 0, 0, 1000), false);
    // 11000 - 1000 equals the limit of 10000, which already counts as expired; 9999 does not.
    EXPECT_TRUE(s.IsExpired(11000, 10000));
    EXPECT_FALSE(s.IsExpired(10999, 10000));
    EXPECT_EQ(s.TranslateTouchButton(2), 2);
    TouchEventSession swapped(At(TouchEvent_POINTER_DOWN, 0, 0, 0), true);
    EXPECT_EQ(swapped.TranslateTouchButton(0), 1);
    EXPECT_EQ(swapped.TranslateTouchButton(1), 0);
    // When swapped, only button 0 becomes 1; button 2 gives 0 as well.
    EXPECT_EQ(swapped.TranslateTouchButton(2), 0);
    EXPECT_EQ(s.GetFingerSize(), 10);
}

TEST(TouchEventSession, DistanceBetweenEvents)
{
    TouchEvent a = At(TouchEvent_POINTER_DOWN, 0, 0, 0);
    TouchEvent b = At(TouchEvent_POINTER_DOWN, 3, 4, 0);
    TouchEvent c = At(TouchEvent_POINTER_DOWN, 0.5f, 0, 0);
    EXPECT_EQ(TouchEventSession::GetTouchDistanceBetween(&a, &b), 5);
    // The result is a whole number, so half a unit comes out as 0.
    EXPECT_EQ(TouchEventSession::GetTouchDistanceBetween(&a, &c), 0);
    EXPECT_EQ(TouchEventSession::GetTouchDistanceBetween(&a, nullptr), 0);
    // touches far apart: the squared distance beyond the int range is held at its end
    TouchEvent far = At(TouchEvent_POINTER_DOWN, 50000.f, 0, 0);
    // 50000 squared is 2.5e9, above 2147483647, whose root is 46340.95, cut to 46340.
    EXPECT_EQ(TouchEventSession::GetTouchDistanceBetween(&a, &far), 46340);
}

TEST(TouchEvent, EqualityIsTypeAndId)
{
    EXPECT_TRUE(At(TouchEvent_POINTER_DOWN, 0, 0, 0, 3) == At(TouchEvent_POINTER_DOWN, 9, 9, 50, 3));
    EXPECT_FALSE(At(TouchEvent_POINTER_DOWN, 0, 0, 0, 3) == At(TouchEvent_POINTER_UP, 0, 0, 0, 3));
}

TEST(DeviceMouseEvent, Texts)
{
    EXPECT_EQ(DeviceMouseButtonEvent(1, 1, 5, 7).ToString(), "MouseBtn right btn up x=5 y=7");
    EXPECT_EQ(DeviceMouseButtonEvent(0, 0, 1, 2).ToString(), "MouseBtn left btn down x=1 y=2");
    EXPECT_EQ(DeviceMouseButtonEvent(2, 0, 1, 2).ToString(), "MouseBtn unknown btn down x=1 y=2");
    EXPECT_EQ(DeviceMouseMoveEvent(3, 4).ToString(), "MouseMove x=3 y=4");
    DeviceMouseWheelEvent w(-120);
    EXPECT_EQ(w.ToString(), "MouseWheel");
    EXPECT_EQ(w.GetWheel(), -120);
    EXPECT_EQ(w.GetEventType(), 3);
    EXPECT_EQ(DeviceMouseEvent().ToString(), "MouseEvent");
}
} // namespace
