/*
 * Writes mouse events as short readable text; button and move events carry their values, while
 * plain and wheel events give a fixed name, so a wheel's delta does not appear.
 */
#include "app/DeviceMouseEvent.h"

#include <cstdio>

namespace KelmEngine
{
std::string DeviceMouseEvent::ToString() const
{
    return "MouseEvent";
}

std::string DeviceMouseButtonEvent::ToString() const
{
    const char* button = m_button == 0 ? "left" : (m_button == 1 ? "right" : "unknown");
    // Any state other than 0 reads as up.
    const char* state = m_state == 0 ? "down" : "up";
    char buf[256];
    std::snprintf(buf, sizeof(buf), "MouseBtn %s btn %s x=%d y=%d", button, state, m_x, m_y);
    return buf;
}

std::string DeviceMouseMoveEvent::ToString() const
{
    char buf[256];
    std::snprintf(buf, sizeof(buf), "MouseMove x=%d y=%d", m_x, m_y);
    return buf;
}

std::string DeviceMouseWheelEvent::ToString() const
{
    return "MouseWheel";
}
} // namespace KelmEngine
