/*
 * Buffers keyboard, mouse and text input, then turns the keys and mouse events into engine events
 * in one pass. Callers reach the current receiver through IInputReceiver::GetInstance, which falls
 * back on the shared default CInputQueues. FireQueuedInput empties the queues and sends mouse
 * events first, then keys, through CEventsCenter. Until another GUI root factory is set, a minimal
 * root can drive that pass from HandleUserInput.
 */
#include "platform/InputReceiver.h"

#include "util/StringHelper.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "app/EventBinding.h"
#include "app/EventIds.h"
#include "app/EventsCenter.h"
#include "app/IGUIRoot.h"
#include "util/Logger.h"

namespace KelmEngine
{
    namespace
    {
        // Null selects the default queues. The pointer is not deleted here, so a receiver must be
        // replaced through SetInstance before it is destroyed.
        IInputReceiver* s_receiver = nullptr;

        int ButtonMessage(int button, bool down)
        {
            // Every number other than 0 and 1 counts as the middle button, so 2 and 5 give the
            // same message.
            switch (button)
            {
            case 0: return down ? EM_MOUSE_LEFTDOWN : EM_MOUSE_LEFTUP;
            case 1: return down ? EM_MOUSE_RIGHTDOWN : EM_MOUSE_RIGHTUP;
            default: return down ? EM_MOUSE_MIDDLEDOWN : EM_MOUSE_MIDDLEUP;
            }
        }

        /// The GUI root until the GUI subsystem registers its own.
        class CInputOnlyGUIRoot : public IGUIRoot
        {
        public:
            // Works on the default queues even while SetInstance has put another receiver in front
            // of them.
            void HandleUserInput() override { CInputQueues::GetDefault().FireQueuedInput(); }
            void ClearGUI() override { CInputQueues::GetDefault().Clear(); }
            PendingScriptList& GetScripts() override { return m_scripts; }

        private:
            PendingScriptList m_scripts;
        };

        IGUIRoot* CreateInputOnlyGUIRoot() { return new CInputOnlyGUIRoot(); }
    }

    void IInputReceiver::SendInputMethodText(const std::string& utf8)
    {
        std::u16string text;
        // The whole text is converted first, so a failed conversion sends nothing rather than a
        // part.
        if (!StringHelper::UTF8ToUTF16(utf8, text))
            return;
        // Sends UTF-16 units, not whole characters: U+1F600 arrives as two calls, 0xD83D and then
        // 0xDE00.
        for (char16_t ch : text)
            SendCharToKeyFocus(ch);
    }

    void IInputReceiver::SetInstance(IInputReceiver* receiver)
    {
        s_receiver = receiver;
    }

    IInputReceiver* IInputReceiver::GetInstance()
    {
        return s_receiver ? s_receiver : &CInputQueues::GetDefault();
    }

    void RegisterInputOnlyGUIRoot()
    {
        // An already registered factory is kept, so this call cannot displace a full GUI root.
        if (!IGUIRoot::HasFactory())
            IGUIRoot::SetFactory(&CreateInputOnlyGUIRoot);
    }

    CInputQueues& CInputQueues::GetDefault()
    {
        static CInputQueues queues;
        return queues;
    }

    void CInputQueues::NoteDropped(const char* what)
    {
        // One flag serves all three queues, so a full buffer gives one warning, not one per lost
        // event. Clear and FireQueuedInput arm it again.
        if (m_dropLogged)
            return;
        m_dropLogged = true;
        CLogger::GetSingleton().WriteFormated("warning: input buffer is full; %s dropped until it is drained\n", what);
    }

    void CInputQueues::PushMouseEvent(const std::shared_ptr<DeviceMouseEvent>& event)
    {
        // Null is refused here because FireQueuedInput dereferences each queued pointer without a
        // test.
        if (!event)
            return;
        // When full, the newest event is lost and the older ones keep their order.
        if (m_mouse.size() >= kCapacity)
        {
            NoteDropped("mouse events");
            return;
        }
        m_mouse.push_back(event);
    }

    void CInputQueues::SendKeyDownEvent(int key)
    {
        if (m_keys.size() >= kCapacity)
            return NoteDropped("key events");
        // The second number is the state, 0 for down and 1 for up; FireQueuedInput reads it the
        // same way.
        m_keys.emplace_back(key, 0);
    }

    void CInputQueues::SendKeyUpEvent(int key)
    {
        if (m_keys.size() >= kCapacity)
            return NoteDropped("key events");
        m_keys.emplace_back(key, 1);
    }

    // The result tells whether something holds the key focus, not whether the character was
    // stored: a full queue still answers true.
    bool CInputQueues::SendCharToKeyFocus(char16_t ch)
    {
        if (!m_hasKeyFocus)
            return false;
        if (m_chars.size() >= kCapacity)
        {
            NoteDropped("characters");
            return true;
        }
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
        // Drops the waiting input only; the key focus and the UI scale stay as they are.
        m_keys.clear();
        m_mouse.clear();
        m_chars.clear();
        m_dropLogged = false;
    }

    void CInputQueues::FireQueuedInput()
    {
        // Taken first: a handler that pushes input adds it to the next frame.
        std::vector<std::shared_ptr<DeviceMouseEvent>> mouse = TakeMouseEvents();
        std::vector<std::pair<int, int>> keys = TakeKeyEvents();
        // No events are fired for characters: those not read before this call are discarded.
        m_chars.clear();
        m_dropLogged = false;

        CEventsCenter* center = CEventsCenter::GetInstance();
        for (const auto& event : mouse)
        {
            // The type decides which static_cast is valid, so each event class must report its own
            // type.
            switch (event->GetEventType())
            {
            case DeviceMouseEvent::MOUSE_MOVE_EVENT:
            {
                const auto& move = static_cast<const DeviceMouseMoveEvent&>(*event);
                center->FireEvent(MouseEvent(EM_MOUSE_MOVE, move.GetX(), move.GetY(), IEvent::EVENT_MOUSE_MOVE));
                break;
            }
            case DeviceMouseEvent::MOUSE_BUTTON_EVENT:
            {
                const auto& button = static_cast<const DeviceMouseButtonEvent&>(*event);
                // Mouse buttons follow the keys' convention, with state 0 meaning pressed.
                const bool down = button.GetKeyState() == 0;
                center->FireEvent(MouseEvent(ButtonMessage(button.GetButton(), down), button.GetX(), button.GetY(),
                    down ? IEvent::EVENT_MOUSE_DOWN : IEvent::EVENT_MOUSE_UP));
                break;
            }
            case DeviceMouseEvent::MOUSE_WHEEL_EVENT:
            {
                const auto& wheel = static_cast<const DeviceMouseWheelEvent&>(*event);
                // The wheel amount travels in the place where the other mouse events carry x, with
                // 0 for y.
                center->FireEvent(MouseEvent(EM_MOUSE_WHEEL, wheel.GetWheel(), 0, IEvent::EVENT_MOUSE_WHEEL));
                break;
            }
            default:
                break;
            }
        }

        if (keys.empty())
            return;
        CEventBinding::GetDefaultBinding(); // fills the key table on first use
        for (const auto& [scancode, state] : keys)
        {
            // The scancode indexes the table below, so values outside it are skipped, and so is 0.
            if (scancode <= 0 || scancode >= CEventBinding::SCANCODE_TABLE_SIZE)
                continue;
            const int key = CEventBinding::ScancodeToKeyTable[scancode];
            const bool down = state == 0;
            // A queued pair (30, 0), if 30 lies inside the table, becomes a KeyEvent with 0x80,
            // the table's key for 30 and EVENT_KEY; (30, 1) gives 0 and EVENT_KEY_UP.
            center->FireEvent(KeyEvent(down ? 0x80 : 0, key, down ? IEvent::EVENT_KEY : IEvent::EVENT_KEY_UP));
        }
    }
}
