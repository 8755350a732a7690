/*
 * Turns engine events into the assignment text that script handlers read. Most texts are built
 * from the event's fields when asked for, and mouse events leave theirs to the event binding,
 * which knows what a message counts as. Touch and accelerometer events first look for ready-made
 * text. The predefined events at the end carry fixed text.
 */
#include "app/Event.h"

#include "app/EventBinding.h"

#include <cstdio>

namespace KelmEngine
{
namespace
{
/// Touch and accelerometer texts are formatted into a buffer of this size.
constexpr size_t kShortTextBuffer = 150;

// Appends with no separator, so the message has to end its own statement: "a=1;" with number 3
// gives "a=1;event_type=3;".
std::string WithEventType(const std::string& text, int number)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "event_type=%d;", number);
    return text + buf;
}
} // namespace

std::string MouseEvent::ToScriptCode() const
{
    return GenerateOnMouseScript((int)m_MouseState, m_x, m_y);
}

std::string KeyEvent::ToScriptCode() const
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "virtual_key=%d;", m_nKey);
    return buf;
}

std::string EditorEvent::ToScriptCode() const
{
    return WithEventType(std::string(), m_nEventType);
}

std::string SystemEvent::ToScriptCode() const
{
    return WithEventType(m_sMsg, m_nEventType);
}

std::string NetworkEvent::ToScriptCode() const
{
    return WithEventType(m_sMsg, m_nEventType);
}

const char* TouchEvent::GetTouchTypeAsString() const
{
    switch (m_nTouchType)
    {
    case TouchEvent_POINTER_ENTER: return "WM_POINTERENTER";
    case TouchEvent_POINTER_DOWN: return "WM_POINTERDOWN";
    case TouchEvent_POINTER_UPDATE: return "WM_POINTERUPDATE";
    case TouchEvent_POINTER_UP: return "WM_POINTERUP";
    case TouchEvent_POINTER_LEAVE: return "WM_POINTERLEAVE";
    default: return "TouchEvent_POINTER_INVALID";
    }
}

std::string TouchEvent::ToScriptCode() const
{
    // Ready text wins over the fields, which are then not looked at.
    if (!m_sCode.empty())
        return m_sCode;
    // The longest text takes 100 characters: 30 fixed, 26 for the invalid type's name and four
    // numbers of up to 11, so it fits.
    char buf[kShortTextBuffer];
    std::snprintf(buf, sizeof(buf), "msg={type=\"%s\",x=%d,y=%d,id=%d,time=%d};", GetTouchTypeAsString(),
                  GetClientPosX(), GetClientPosY(), m_touchId, m_nTime);
    return buf;
}

std::string AccelerometerEvent::ToScriptCode() const
{
    if (!m_sCode.empty())
        return m_sCode;
    char buf[kShortTextBuffer];
    std::snprintf(buf, sizeof(buf), "msg={x=%f,y=%f,z=%f,timestamp=%f};", m_x, m_y, m_z, m_timestamp);
    return buf;
}

// In these editor events the id stands twice, as the number the unique option compares and inside
// the text, so both must change together.
const Event PredefinedEvents::SelectionChanged(2, 0, "event_type = 2; event_id = 0;");
const Event PredefinedEvents::ObjectDeleted(2, 1, "event_type = 2; event_id = 1;");
const Event PredefinedEvents::ObjectCreated(2, 2, "event_type = 2; event_id = 2;");
const Event PredefinedEvents::ObjectModified(2, 3, "event_type = 2; event_id = 3;");
const Event PredefinedEvents::SceneLoaded(2, 4, "event_type = 2; event_id = 4;");
const Event PredefinedEvents::SceneUnLoaded(2, 5, "event_type = 2; event_id = 5;");
const Event PredefinedEvents::SceneSaving(2, 6, "event_type = 2; event_id = 6;");
const Event PredefinedEvents::SceneSaved(2, 7, "event_type = 2; event_id = 7;");
const Event PredefinedEvents::SettingChange(3, 4, "event_type = 4; ");
} // namespace KelmEngine
