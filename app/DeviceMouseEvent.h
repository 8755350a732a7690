#pragma once
#include <ctime>
#include <string>

namespace KelmEngine
{
/// Raw mouse input that the render window makes from the operating system's
/// events and pushes, as shared pointers, into the GUI's buffered virtual mouse.
class DeviceMouseEvent
{
public:
    enum EventType
    {
        MOUSE_EVENT = 0,
        MOUSE_BUTTON_EVENT = 1,
        MOUSE_MOVE_EVENT = 2,
        MOUSE_WHEEL_EVENT = 3,
    };

    /// Inline: the window makes one for every mouse event it is told of.
    explicit DeviceMouseEvent(EventType type = MOUSE_EVENT) : m_nTimeStamp(static_cast<int>(std::time(nullptr))), m_nType(type) {}
    virtual ~DeviceMouseEvent() = default;
    /// Set by the event's class: read without a call, the GUI asks it several times of every event.
    int GetEventType() const { return m_nType; }
    virtual std::string ToString() const;

    int m_nTimeStamp; ///< system time in seconds when the event was made

private:
    int m_nType;
};

class DeviceMouseButtonEvent : public DeviceMouseEvent
{
public:
    DeviceMouseButtonEvent(int button, int state, int x, int y)
        : DeviceMouseEvent(MOUSE_BUTTON_EVENT), m_button(button), m_state(state), m_x(x), m_y(y) {}
    std::string ToString() const override;

    int GetButton() const { return m_button; }
    int GetKeyState() const { return m_state; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

    int m_button; ///< 0 left, 1 right
    int m_state;  ///< 0 pressed, 1 released
    int m_x;
    int m_y;
    bool m_bFlag = false;
};

class DeviceMouseMoveEvent : public DeviceMouseEvent
{
public:
    DeviceMouseMoveEvent(int x, int y) : DeviceMouseEvent(MOUSE_MOVE_EVENT), m_x(x), m_y(y) {}
    std::string ToString() const override;

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

    int m_x;
    int m_y;
};

class DeviceMouseWheelEvent : public DeviceMouseEvent
{
public:
    explicit DeviceMouseWheelEvent(int delta) : DeviceMouseEvent(MOUSE_WHEEL_EVENT), m_nDelta(delta) {}
    std::string ToString() const override;
    virtual int GetWheel() const { return m_nDelta; }

    int m_nDelta;
};
} // namespace KelmEngine
