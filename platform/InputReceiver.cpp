#include "platform/InputReceiver.h"

#include "app/DeviceMouseEvent.h"

namespace KelmEngine
{
    namespace
    {
        IInputReceiver* s_receiver = nullptr;
    }

    void IInputReceiver::SetInstance(IInputReceiver* receiver)
    {
        s_receiver = receiver;
    }

    IInputReceiver* IInputReceiver::GetInstance()
    {
        return s_receiver ? s_receiver : &CInputQueues::GetDefault();
    }

    CInputQueues& CInputQueues::GetDefault()
    {
        static CInputQueues queues;
        return queues;
    }

    void CInputQueues::PushMouseEvent(const std::shared_ptr<DeviceMouseEvent>& event)
    {
        m_mouse.push_back(event);
    }

    void CInputQueues::SendKeyDownEvent(int key)
    {
        m_keys.emplace_back(key, 0);
    }

    void CInputQueues::SendKeyUpEvent(int key)
    {
        m_keys.emplace_back(key, 1);
    }

    bool CInputQueues::SendCharToKeyFocus(char16_t ch)
    {
        if (!m_hasKeyFocus)
            return false;
        m_chars.push_back(ch);
        return true;
    }

    void CInputQueues::SetUIScale(float scaleX, float scaleY)
    {
        m_scaleX = scaleX;
        m_scaleY = scaleY;
    }

    void CInputQueues::Clear()
    {
        m_keys.clear();
        m_mouse.clear();
        m_chars.clear();
    }
}
