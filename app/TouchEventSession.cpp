/*
 * Tracks one touch through three event copies, from which offsets, duration and gesture type are
 * derived. Each new event must pass through SetCurrentEvent, which shifts the previous one and
 * keeps the drag maximum that the click tests read.
 */
#include "app/TouchEventSession.h"

#include "math/NumberCast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace KelmEngine
{
namespace
{
constexpr float kClickDragLimit = 10.0f;
}

TouchEventSession::TouchEventSession(const TouchEvent& event, bool swapped)
    : m_startEvent(event), m_prevEvent(event), m_curEvent(event), m_fMaxDragDistance(0.f), m_nTag(0),
      m_bSwapped(swapped), m_vMouseMoveOffset(0.f, 0.f)
{
}

void TouchEventSession::SetStartEvent(const TouchEvent& event, bool swapped)
{
    m_startEvent = event;
    m_prevEvent = event;
    m_curEvent = event;
    m_fMaxDragDistance = 0.f;
    m_bSwapped = swapped;
}

void TouchEventSession::SetCurrentEvent(const TouchEvent& event)
{
    m_prevEvent = m_curEvent;
    m_curEvent = event;
    // Only moves extend the maximum. It is kept per axis, so a drag by (6, 8) records 8, not 10,
    // and it never shrinks when the finger returns.
    if (event.GetTouchType() == TouchEvent_POINTER_UPDATE)
    {
        const float dx = m_curEvent.m_x - m_startEvent.m_x;
        const float dy = m_curEvent.m_y - m_startEvent.m_y;
        if (dx != 0.f)
            m_fMaxDragDistance = std::max(m_fMaxDragDistance, std::fabs(dx));
        if (dy != 0.f)
            m_fMaxDragDistance = std::max(m_fMaxDragDistance, std::fabs(dy));
    }
}

Vector2 TouchEventSession::GetOffsetFromStartLocation() const
{
    return Vector2(m_curEvent.m_x - m_startEvent.m_x, m_curEvent.m_y - m_startEvent.m_y);
}

Vector2 TouchEventSession::GetOffsetFromPrevLocation() const
{
    return Vector2(m_curEvent.m_x - m_prevEvent.m_x, m_curEvent.m_y - m_prevEvent.m_y);
}

// Both tests need a drag below 10 on each axis. A duration of exactly 300 ms is neither kind of
// click, as the limits are 299 and 301.
bool TouchEventSession::IsTouchClick() const
{
    return GetDuration() <= CLICK_MAX_MS && m_fMaxDragDistance < kClickDragLimit;
}

bool TouchEventSession::IsRightClick() const
{
    return GetDuration() >= LONG_PRESS_MIN_MS && m_fMaxDragDistance < kClickDragLimit;
}

int TouchEventSession::TranslateTouchButton(int button) const
{
    if (!m_bSwapped)
        return button;
    return button == 0 ? 1 : 0;
}

int TouchEventSession::GetTouchDistanceBetween(const TouchEvent* a, const TouchEvent* b)
{
    if (!a || !b)
        return 0;
    // the whole pixels of the squared distance, taken in doubles and held within the int range
    // (touches far outside the window are still compared without overflow)
    const double dx = (double)a->m_x - (double)b->m_x;
    const double dy = (double)a->m_y - (double)b->m_y;
    // Flooring comes before the root: offsets of 3 and 4 give 25 and then 5, while 0.5 along one
    // axis gives 0.25, floored to 0.
    const double sq = std::floor(std::min(dx * dx + dy * dy, (double)INT32_MAX));
    return sq > 0 ? KelmEngine::SaturatingCast<int>(std::sqrt(sq)) : 0;
}
} // namespace KelmEngine
