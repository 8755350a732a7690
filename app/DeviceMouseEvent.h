#pragma once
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

    DeviceMouseEvent();
    virtual ~DeviceMouseEvent() = default;
    virtual int GetEventType() const { return MOUSE_EVENT; }
    virtual std::string ToString() const;

    int m_nTimeStamp; ///< system time in seconds when the event was made
};

class DeviceMouseButtonEvent : public DeviceMouseEvent
{
public:
    DeviceMouseButtonEvent(int button, int state, int x, int y)
        : m_button(button), m_state(state), m_x(x), m_y(y) {}
    int GetEventType() const override { return MOUSE_BUTTON_EVENT; }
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
    DeviceMouseMoveEvent(int x, int y) : m_x(x), m_y(y) {}
    int GetEventType() const override { return MOUSE_MOVE_EVENT; }
    std::string ToString() const override;

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

    int m_x;
    int m_y;
};

class DeviceMouseWheelEvent : public DeviceMouseEvent
{
public:
    explicit DeviceMouseWheelEvent(int delta) : m_nDelta(delta) {}
    int GetEventType() const override { return MOUSE_WHEEL_EVENT; }
    std::string ToString() const override;
    virtual int GetWheel() const { return m_nDelta; }

    int m_nDelta;
};
} // namespace KelmEngine
