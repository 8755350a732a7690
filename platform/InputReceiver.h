#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace KelmEngine
{
    class DeviceMouseEvent;
    class TouchEvent;

    /** Where the render window hands translated input: the GUI root's virtual mouse
    * and keyboard, the control with the key focus and the GUI scale. The GUI
    * registers its own receiver; until then CInputQueues buffers everything.
    * Main thread only. */
    class IInputReceiver
    {
    public:
        virtual ~IInputReceiver() = default;
        virtual void PushMouseEvent(const std::shared_ptr<DeviceMouseEvent>& event) = 0;
        virtual void SendKeyDownEvent(int key) = 0;
        virtual void SendKeyUpEvent(int key) = 0;
        /** Hands one UTF-16 code unit to the control with the key focus (the GUI's when
        * its turn comes among the frame's input); false when no control has it now. */
        virtual bool SendCharToKeyFocus(char16_t ch) = 0;
        /** One committed text of the input method (UTF-8), whole, so that surrogate pairs
        * stay together. By default each UTF-16 unit goes to SendCharToKeyFocus. */
        virtual void SendInputMethodText(const std::string& utf8);
        /** A touch in window pixels; false when nothing takes touches. */
        virtual bool HandleTouchEvent(const TouchEvent& event) { return false; }
        virtual bool IsMouseOverScrollableUI() { return false; }
        /** Whether the pointer is in the window's client area (entered, left, or moving in it). */
        virtual void HandleNonClientTest(bool inClient) {}
        virtual void SetUIScale(float scaleX, float scaleY) {}
        /** The caret rectangle (engine pixels) of the focused edit box; false when
        * the focus is not an edit box. */
        virtual bool GetFocusCaretRect(int& left, int& top, int& right, int& bottom) { return false; }

        /** The registered receiver (not owned); null restores the buffering default. */
        static void SetInstance(IInputReceiver* receiver);
        static IInputReceiver* GetInstance();
    };

    /** Registers, unless the GUI subsystem registered its root already, the GUI root
    * that stands in for it: it has no controls, and its input step is CInputQueues::FireQueuedInput,
    * so buffered input reaches scripts' event handlers and the buffers never grow. */
    void RegisterInputOnlyGUIRoot();

    /** The default receiver: the engine's input buffers, drained by the frame's
    * input step. Each buffer holds at most kCapacity entries; input beyond that
    * is dropped (the first drop logs a line) until the buffers are drained. */
    class CInputQueues : public IInputReceiver
    {
    public:
        enum { kCapacity = 512 };

        static CInputQueues& GetDefault();

        void PushMouseEvent(const std::shared_ptr<DeviceMouseEvent>& event) override;
        void SendKeyDownEvent(int key) override;
        void SendKeyUpEvent(int key) override;
        bool SendCharToKeyFocus(char16_t ch) override;
        void SetUIScale(float scaleX, float scaleY) override;

        /** Whether a text input has the key focus (true by default). */
        void SetHasKeyFocus(bool focus) { m_hasKeyFocus = focus; }

        /** Key events as (engine key, state 0 pressed / 1 released), oldest first. */
        std::vector<std::pair<int, int>> TakeKeyEvents() { return std::exchange(m_keys, {}); }
        std::vector<std::shared_ptr<DeviceMouseEvent>> TakeMouseEvents() { return std::exchange(m_mouse, {}); }
        std::u16string TakeChars() { return std::exchange(m_chars, {}); }
        float GetUIScaleX() const { return m_scaleX; }
        void Clear();

        /** Drains the buffers and fires their input at once through the events
        * center, as the scene's input step does with input no control took:
        * mouse moves, buttons and wheel steps as mouse events, keys as key events
        * (typed characters have no control to go to and are dropped). */
        void FireQueuedInput();

    private:
        void NoteDropped(const char* what);

        std::vector<std::pair<int, int>> m_keys;
        std::vector<std::shared_ptr<DeviceMouseEvent>> m_mouse;
        std::u16string m_chars;
        bool m_hasKeyFocus = true;
        bool m_dropLogged = false;
        float m_scaleX = 1.f;
        float m_scaleY = 1.f;
    };
}
