#pragma once
#include "math/NumberCast.h"

#include <string>

namespace KelmEngine
{
/// Something engine code reports to scripts. An event knows its type (0 to 11)
/// and writes itself out as script text for the handlers.
class IEvent
{
public:
    enum EventType
    {
        EVENT_MOUSE = 0,
        EVENT_KEY = 1,
        EVENT_EDITOR = 2,
        EVENT_SYSTEM = 3,
        EVENT_NETWORK = 4,
        EVENT_MOUSE_MOVE = 5,
        EVENT_MOUSE_DOWN = 6,
        EVENT_MOUSE_UP = 7,
        EVENT_KEY_UP = 8,
        EVENT_MOUSE_WHEEL = 9,
        EVENT_TOUCH = 10,
        EVENT_ACCELEROMETER = 11,
        EVENT_LAST = 12,
    };

    virtual ~IEvent() = default;
    virtual int GetEventType() const = 0;
    virtual std::string ToScriptCode() const = 0;
    /// True when handlers are activated through the message queue; false when
    /// their code runs at once.
    virtual bool IsAsyncMode() const { return true; }
    /// The id that the unique option of PostEvent compares.
    virtual int GetEventID() const { return 0; }
};

/// A plain event: a type, an id (-1 when none) and its script text. Posted
/// events are always kept as copies of this class.
class Event : public IEvent
{
public:
    Event(int type, const char* text) : m_nType(type), m_nEventID(-1), m_sCode(text ? text : "") {}
    Event(int type, int id, const char* text) : m_nType(type), m_nEventID(id), m_sCode(text ? text : "") {}

    int GetEventType() const override { return m_nType; }
    std::string ToScriptCode() const override { return m_sCode; }
    int GetEventID() const override { return m_nEventID; }

    int m_nType;
    int m_nEventID;
    std::string m_sCode;
};

/// A mouse event; its script text is the mouse script prefix of its message.
class MouseEvent : public IEvent
{
public:
    MouseEvent(unsigned int message, int x, int y, int type)
        : m_MouseState(message), m_x(x), m_y(y), m_nEventType(type) {}

    int GetEventType() const override { return m_nEventType; }
    std::string ToScriptCode() const override;

    unsigned int m_MouseState;
    int m_x;
    int m_y;
    int m_nEventType;
};

class KeyEvent : public IEvent
{
public:
    KeyEvent() = default;
    KeyEvent(int keyState, int key, int type) : m_keystate(keyState), m_nKey(key), m_nEventType(type) {}

    int GetEventType() const override { return m_nEventType; }
    std::string ToScriptCode() const override;

    int m_keystate = 0; ///< bit 0x80 set while the key is down
    int m_nKey = 0;     ///< an EM_KEY_ id
    int m_nEventType = EVENT_KEY;
};

class EditorEvent : public IEvent
{
public:
    EditorEvent() = default;
    explicit EditorEvent(int number) : m_nEventType(number) {}

    int GetEventType() const override { return EVENT_EDITOR; }
    std::string ToScriptCode() const override;

    int m_nEventType = 0;
};

class SystemEvent : public IEvent
{
public:
    enum SystemEventNumber
    {
        SYS_COMMANDLINE = 0,
        SYS_SIMULATION_ENDED = 3,
        SYS_RENDERER_RECREATED = 5,
        SYS_APP_PAUSED = 6,
        SYS_APP_RESUMED = 7,
    };

    SystemEvent() = default;
    SystemEvent(int number, const std::string& text, bool async = true)
        : m_nEventType(number), m_sMsg(text), m_bAsyncMode(async) {}

    int GetEventType() const override { return EVENT_SYSTEM; }
    std::string ToScriptCode() const override;
    bool IsAsyncMode() const override { return m_bAsyncMode; }

    int m_nEventType = 0;
    std::string m_sMsg;
    bool m_bAsyncMode = true;
};

class NetworkEvent : public IEvent
{
public:
    NetworkEvent() = default;
    NetworkEvent(int number, const std::string& text) : m_nEventType(number), m_sMsg(text) {}

    int GetEventType() const override { return EVENT_NETWORK; }
    std::string ToScriptCode() const override;

    int m_nEventType = 0;
    std::string m_sMsg;
};

enum TouchEventMsgType
{
    TouchEvent_POINTER_ENTER = 0,
    TouchEvent_POINTER_DOWN = 1,
    TouchEvent_POINTER_UPDATE = 2,
    TouchEvent_POINTER_UP = 3,
    TouchEvent_POINTER_LEAVE = 4,
    TouchEvent_POINTER_INVALID = 5,
};

class TouchEvent : public IEvent
{
public:
    TouchEvent(int kind, TouchEventMsgType touchType, int touchId, float x, float y, int time)
        : m_nEventType(kind), m_nTouchType(touchType), m_touchId(touchId), m_x(x), m_y(y), m_nTime(time) {}
    TouchEvent(int kind, const std::string& text)
        : m_nEventType(kind), m_sCode(text), m_nTouchType(TouchEvent_POINTER_INVALID) {}

    int GetEventType() const override { return EVENT_TOUCH; }
    std::string ToScriptCode() const override;

    const char* GetTouchTypeAsString() const;
    int GetClientPosX() const { return KelmEngine::SaturatingCast<int>(m_x); }
    int GetClientPosY() const { return KelmEngine::SaturatingCast<int>(m_y); }
    int GetTouchId() const { return m_touchId; }
    int GetTime() const { return m_nTime; }
    TouchEventMsgType GetTouchType() const { return m_nTouchType; }
    /// Equal when the touch type and the touch id are equal.
    bool operator==(const TouchEvent& other) const
    {
        return m_nTouchType == other.m_nTouchType && m_touchId == other.m_touchId;
    }

    int m_nEventType;
    std::string m_sCode;
    TouchEventMsgType m_nTouchType;
    int m_touchId = 0;
    float m_x = 0.f;
    float m_y = 0.f;
    int m_nTime = 0;
};

class AccelerometerEvent : public IEvent
{
public:
    AccelerometerEvent(double x, double y, double z, double timestamp)
        : m_x(x), m_y(y), m_z(z), m_timestamp(timestamp) {}

    int GetEventType() const override { return EVENT_ACCELEROMETER; }
    std::string ToScriptCode() const override;

    std::string m_sCode;
    double m_x;
    double m_y;
    double m_z;
    double m_timestamp;
};

/// Named events for scripts and tools; the selection manager posts
/// SelectionChanged with the unique option.
struct PredefinedEvents
{
    static const Event SelectionChanged;
    static const Event ObjectDeleted;
    static const Event ObjectCreated;
    static const Event ObjectModified;
    static const Event SceneLoaded;
    static const Event SceneUnLoaded;
    static const Event SceneSaving;
    static const Event SceneSaved;
    static const Event SettingChange;
};
} // namespace KelmEngine
