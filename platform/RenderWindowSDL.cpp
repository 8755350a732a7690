/*
 * Turns SDL events for one desktop GL window into calls on the input receiver. PollEvents runs the
 * registered pumps, drains SDL's queue through HandleEvent and then checks that the window still
 * exists; HandleEvent passes input to the On... methods, which deliver it only while IsAppRunning
 * is true. The state source, pumps, touch query and current window are shared by all windows,
 * while pressed keys, pointer position and trackpad gesture belong to one. Mouse positions are
 * scaled from points to drawable pixels on the way in, and the caret rectangle is scaled back on
 * the way out to the input method.
 */
#include "platform/RenderWindowSDL.h"

#include "OpenGLWrapper/GLDriverLibraries.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "app/Portability.h"
#include "app/IRenderContext.h"
#include "platform/InputReceiver.h"
#include "platform/KeyTable.h"
#include "platform/RenderContext.h"
#include "platform/X11WindowWatch.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <SDL.h>

#include <cstring>
#include <map>

namespace KelmEngine
{
    namespace
    {
        std::function<int()> s_appStateSource;
        // Ordered by id, so pumps run in the order in which they were added.
        std::map<int, std::function<void()>> s_pumps;
        int s_nextPumpId = 1;
        // Set by a constructor that succeeds and cleared by that window's destructor. An older
        // window that is still alive does not become current again.
        RenderWindowSDL* s_current = nullptr;
        int (*s_touchDeviceType)(int64_t) = nullptr;

        /** Scroll lines of a gesture that crosses the whole trackpad. */
        const float TrackpadLinesPerPad = 100.f;
        /** Engine pixels the running position moves per scroll line. */
        const float TrackpadPixelsPerLine = 4.f;
        /** More fingers than a hand has on the pad means some lifts were lost. */
        const size_t TrackpadMaxFingers = 10;

        // Both indirect kinds count as trackpads; a direct or unknown device falls through to the
        // touch path in HandleEvent.
        bool IsTrackpad(int64_t touchId)
        {
            const int type = s_touchDeviceType ? s_touchDeviceType(touchId) : int(SDL_GetTouchDeviceType(SDL_TouchID(touchId)));
            return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
        }

        IRenderWindow* CreateWindowSDL(int width, int height)
        {
            auto* window = new RenderWindowSDL(width, height);
            // The constructor reports failure by leaving the window null. It has then already
            // given up its video reference, and the destructor skips its clean-up, so the delete
            // releases nothing twice.
            if (!window->IsValid())
            {
                delete window;
                return nullptr;
            }
            return window;
        }

        IRenderContext* CreateContextSDL()
        {
            return new RenderContextSDL();
        }

        // SDL reads these attributes when it creates the window, so they have to be set before
        // SDL_CreateWindow and set again before the second try. They are global to SDL and stay in
        // force until changed.
        void SetGLAttributes(bool accelerated)
        {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
            SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
            // 1 demands an accelerated visual and 0 would demand a software one; -1 accepts
            // either.
            SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, accelerated ? 1 : -1);
        }
    }

    // SDL counts the users of a subsystem, so a successful SDL_InitSubSystem needs one
    // SDL_QuitSubSystem: the failure path below makes it, or else the destructor does. Callers
    // must test IsValid, as no exception reports a failure.
    RenderWindowSDL::RenderWindowSDL(int width, int height)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            CLogger::GetSingleton().WriteFormated("error: video could not be initialised: %s\n", SDL_GetError());
            return;
        }
        // With high DPI allowed, the drawable can have more pixels than the window has points.
        // That is why positions go through GetScaleFactor.
        const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
        SetGLAttributes(true);
        m_window = SDL_CreateWindow("Ulmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (!m_window)
        {
            // Software renderers may offer no visual marked as accelerated.
            SetGLAttributes(false);
            m_window = SDL_CreateWindow("Ulmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        }
        if (!m_window)
        {
            CLogger::GetSingleton().WriteFormated("error: the render window could not be created: %s\n", SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return;
        }
        // A GL window has loaded the GL driver: keep it for later windows and contexts.
        KeepGLDriverLoaded();
        m_title = "Ulmora";
        s_current = this;
        X11WindowWatch::Watch(m_window);
        SDL_RaiseWindow(m_window);
        // SDL sends SDL_TEXTINPUT only while text input is started; the destructor stops it again.
        SDL_StartTextInput();
    }

    // The window goes before the video subsystem it depends on. A window that was never created
    // skips the block, because the constructor has balanced its own initialisation.
    RenderWindowSDL::~RenderWindowSDL()
    {
        if (s_current == this)
            s_current = nullptr;
        if (m_window)
        {
            SDL_StopTextInput();
            X11WindowWatch::DestroyWindow(m_window);
            m_window = nullptr;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    // Measured in drawable pixels, not points: a window 1280 points wide on a display with scale 2
    // returns 2560. Without a window the size is 0.
    int RenderWindowSDL::GetWidth()
    {
        if (!m_window)
            return 0;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        return w;
    }

    int RenderWindowSDL::GetHeight()
    {
        if (!m_window)
            return 0;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_window, &w, &h);
        return h;
    }

    // Drawable size divided by window size, for each axis: 2560x1600 pixels over 1280x800 points
    // gives 2.0 and 2.0. An axis of zero length keeps 1.0, which avoids a division by zero.
    void RenderWindowSDL::GetScaleFactor(double& x, double& y)
    {
        x = y = 1.0;
        if (!m_window)
            return;
        int pw = 0, ph = 0, w = 0, h = 0;
        SDL_GL_GetDrawableSize(m_window, &pw, &ph);
        SDL_GetWindowSize(m_window, &w, &h);
        if (w > 0)
            x = double(pw) / w;
        if (h > 0)
            y = double(ph) / h;
    }

    // Only records the request. The window stays alive until its owner deletes it, but PollEvents
    // does nothing from then on.
    bool RenderWindowSDL::OnShouldClose()
    {
        m_closeRequest = true;
        return true;
    }

    void RenderWindowSDL::SetTitle(const char* title)
    {
        // A null title becomes an empty one. The copy is kept so that GetTitle can return a
        // pointer into it, which holds until the next SetTitle or the window's end.
        m_title = title ? title : "";
        if (m_window)
            SDL_SetWindowTitle(m_window, m_title.c_str());
    }

    const char* RenderWindowSDL::GetTitle()
    {
        return m_title.c_str();
    }

    void RenderWindowSDL::SetAppStateSource(std::function<int()> source)
    {
        s_appStateSource = std::move(source);
    }

    bool RenderWindowSDL::IsAppRunning()
    {
        // The source is asked at each call, so a state change caused by one event already applies
        // to the next event of the same poll. Without a source the answer is false and input is
        // dropped.
        return s_appStateSource && s_appStateSource() == 4;
    }

    void RenderWindowSDL::SetTouchDeviceTypeQuery(int (*query)(int64_t touchId))
    {
        s_touchDeviceType = query;
    }

    int RenderWindowSDL::AddEventPump(std::function<void()> pump)
    {
        // Ids count up from 1 and are not handed out again, so removing an id that is already gone
        // cannot hit a newer pump.
        const int id = s_nextPumpId++;
        s_pumps[id] = std::move(pump);
        return id;
    }

    void RenderWindowSDL::RemoveEventPump(int id)
    {
        s_pumps.erase(id);
    }

    void RenderWindowSDL::RegisterFactories()
    {
        IRenderWindow::SetFactory(&CreateWindowSDL);
        IRenderContext::SetFactory(&CreateContextSDL);
    }

    RenderWindowSDL* RenderWindowSDL::GetCurrent()
    {
        return s_current;
    }

    // Tells the receiver about the UI scale only when the horizontal scale differs from the last
    // one sent. m_scale starts at 1, so a display with scale 1 causes no call.
    void RenderWindowSDL::UpdateScale()
    {
        double sx = 1.0, sy = 1.0;
        GetScaleFactor(sx, sy);
        if (float(sx) != m_scale)
        {
            m_scale = float(sx);
            IInputReceiver::GetInstance()->SetUIScale(float(sx), float(sy));
        }
    }

    // Starts from the window's screen position and adds the caret's offset in points. With the
    // window at (100, 50), scale 2 and a caret with left 200 and bottom 95, the result is x = 100
    // + 100 = 200 and y = 50 + 50 = 100. Without a focused caret, or while the application is not
    // running, it stays at the window's corner.
    void RenderWindowSDL::GetCharacterRect(int& x, int& y)
    {
        x = y = 0;
        if (!m_window)
            return;
        SDL_GetWindowPosition(m_window, &x, &y);
        int l, t, r, b;
        if (IsAppRunning() && IInputReceiver::GetInstance()->GetFocusCaretRect(l, t, r, b))
        {
            double sx = 1.0, sy = 1.0;
            GetScaleFactor(sx, sy);
            // Just below the caret, in points.
            x += int(l / sx);
            y += int((b + 5) / sy);
        }
    }

    // Runs at the end of each poll, so an unmoved caret returns early instead of setting the same
    // rectangle every tick. The initial -1 values let the first real caret through. Unlike
    // GetCharacterRect, the position is relative to the window, as SDL expects.
    void RenderWindowSDL::UpdateTextInputRect()
    {
        int l, t, r, b;
        if (!IInputReceiver::GetInstance()->GetFocusCaretRect(l, t, r, b))
            return;
        if (l == m_caretRect[0] && t == m_caretRect[1] && r == m_caretRect[2] && b == m_caretRect[3])
            return;
        m_caretRect[0] = l;
        m_caretRect[1] = t;
        m_caretRect[2] = r;
        m_caretRect[3] = b;
        double sx = 1.0, sy = 1.0;
        GetScaleFactor(sx, sy);
        SDL_Rect rect{int(l / sx), int((b + 5) / sy), 0, 0};
        SDL_SetTextInputRect(&rect);
    }

    void RenderWindowSDL::PollEvents()
    {
        if (!m_window || m_closeRequest)
            return;
        // Iterates over a copy, because a pump may add or remove pumps while it runs and erasing
        // the current entry would invalidate the iterator. A pump removed during the pass can
        // therefore still run once more in it.
        for (auto& [id, pump] : std::map<int, std::function<void()>>(s_pumps))
            pump();
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
            // The scale goes out before the event, so the receiver knows the new scale when it
            // gets positions computed with it.
            if (IsAppRunning())
                UpdateScale();
            HandleEvent(&event);
        }
        // A window that another program destroyed is a request to close: the frame loop ends
        // and the engine shuts down in order.
        if (X11WindowWatch::IsGone(m_window))
        {
            CLogger::GetSingleton().WriteFormated("warning: the render window was destroyed by another program\n");
            OnShouldClose();
            // Leaves before the caret update, which would ask for the size of a window that no
            // longer exists.
            return;
        }
        if (IsAppRunning())
            UpdateTextInputRect();
    }

    // Converts window points to drawable pixels, truncating toward zero: (100, 51) at scale 1.5
    // becomes (150, 76).
    void RenderWindowSDL::ToEnginePoint(int sx, int sy, int& x, int& y)
    {
        double scaleX = 1.0, scaleY = 1.0;
        GetScaleFactor(scaleX, scaleY);
        x = int(sx * scaleX);
        y = int(sy * scaleY);
    }

    void RenderWindowSDL::HandleEvent(const void* sdlEvent)
    {
        const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
        switch (e.type)
        {
        case SDL_QUIT:
            OnShouldClose();
            break;
        case SDL_WINDOWEVENT:
            // The id is compared because SDL's queue is shared by all windows of the process; a
            // close of another window must not end this one.
            if (e.window.event == SDL_WINDOWEVENT_CLOSE && m_window && e.window.windowID == SDL_GetWindowID(m_window))
                OnShouldClose();
            else if ((e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_LEAVE) && IsAppRunning())
                IInputReceiver::GetInstance()->HandleNonClientTest(e.window.event == SDL_WINDOWEVENT_ENTER);
            break;
        case SDL_MOUSEMOTION:
        {
            int x, y;
            ToEnginePoint(e.motion.x, e.motion.y, x, y);
            OnMouseMove(x, y);
            // The trackpad gesture continues from this position, so it is recorded even while
            // OnMouseMove drops the event.
            m_lastMouseX = float(x);
            m_lastMouseY = float(y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        {
            // Left is 0 and right is 1; the middle button and any extra ones all become 2. The
            // state passed on is 0 for a press and 1 for a release.
            const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
            int x, y;
            ToEnginePoint(e.button.x, e.button.y, x, y);
            OnMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN ? 0 : 1, x, y);
            break;
        }
        case SDL_MOUSEWHEEL:
        {
            float dx = e.wheel.preciseX, dy = e.wheel.preciseY;
            // A flipped wheel reports reversed signs. Undoing that gives both settings the same
            // meaning further on.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            {
                dx = -dx;
                dy = -dy;
            }
            OnMouseWhell(dx, dy);
            break;
        }
        case SDL_KEYDOWN:
        {
            const int code = e.key.keysym.scancode;
            // Each swallowed key-down is owed one text event. Holding "a" gives key, text, key,
            // text: the first pair passes, the second key raises the counter to 1 and the second
            // text brings it back to 0.
            if (e.key.repeat || m_pressedKeys.count(code))
            {
                // Held keys do not repeat: neither the key nor the text it would type.
                ++m_textToDrop;
                break;
            }
            // Held keys that type nothing, such as arrows, leave a count behind. Without this
            // reset it would swallow the first characters typed afterwards.
            m_textToDrop = 0;
            m_pressedKeys.insert(code);
            const int key = ToVirtualKey(code);
            m_lastKeyDown = key;
            OnKey(key, 0);
            break;
        }
        case SDL_KEYUP:
        {
            const int code = e.key.keysym.scancode;
            m_pressedKeys.erase(code);
            const int key = ToVirtualKey(code);
            if (key == m_lastKeyDown)
                m_lastKeyDown = 0;
            OnKey(key, 1);
            break;
        }
        case SDL_TEXTINPUT:
        {
            if (m_textToDrop > 0)
            {
                --m_textToDrop;
                break;
            }
            // The commit ends the composition, so its marked text is dropped even if the
            // conversion below fails.
            m_markedText.clear();
            std::u16string text;
            if (StringHelper::UTF8ToUTF16(e.text.text, text))
                OnInsertText(text);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            // Pad positions say nothing about a place in the window, so they must not reach the
            // touch code below.
            if (IsTrackpad(e.tfinger.touchId))
            {
                OnTrackpadFinger(e.type, e.tfinger.fingerId, e.tfinger.x, e.tfinger.y);
                break;
            }
            // normalised finger positions over the drawable, in window pixels
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(m_window, &w, &h);
            const TouchEventMsgType type = e.type == SDL_FINGERDOWN ? TouchEvent_POINTER_DOWN
                : e.type == SDL_FINGERUP ? TouchEvent_POINTER_UP : TouchEvent_POINTER_UPDATE;
            OnTouch(TouchEvent(IEvent::EVENT_TOUCH, type, static_cast<int>(e.tfinger.fingerId), e.tfinger.x * float(w),
                e.tfinger.y * float(h), static_cast<int>(GetTickCount())));
            break;
        }
        case SDL_MULTIGESTURE:
            // a touch screen's gestures are the touches' own; a trackpad's two fingers scroll
            if (e.mgesture.numFingers == 2 && IsTrackpad(e.mgesture.touchId))
                OnTrackpadGesture(e.mgesture.x, e.mgesture.y);
            break;
        case SDL_TEXTEDITING:
            // The composition stays with the input method; the engine gets only committed text.
            m_markedText = e.edit.text;
            break;
        default:
            break;
        }
    }

    // A move also proves that the pointer is inside the window, so it makes the same call as the
    // enter event does.
    void RenderWindowSDL::OnMouseMove(int x, int y)
    {
        if (IsAppRunning())
        {
            IInputReceiver::GetInstance()->PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(x, y));
            IInputReceiver::GetInstance()->HandleNonClientTest(true);
        }
    }

    void RenderWindowSDL::OnMouseButton(int button, int state, int x, int y)
    {
        if (IsAppRunning())
            IInputReceiver::GetInstance()->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(button, state, x, y));
    }

    // Only vertical movement is delivered. A scroll line counts 120 units and fractions are kept
    // to that precision: half a line becomes 60.
    void RenderWindowSDL::OnMouseWhell(float dx, float dy)
    {
        if (dy != 0.f && IsAppRunning())
            IInputReceiver::GetInstance()->PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>(int(dy * 120.f)));
    }

    void RenderWindowSDL::OnKey(int key, int state)
    {
        if (!IsAppRunning())
            return;
        if (state == 1)
            IInputReceiver::GetInstance()->SendKeyUpEvent(key);
        else
            IInputReceiver::GetInstance()->SendKeyDownEvent(key);
    }

    // Sends a single UTF-16 unit to the control with key focus. OnInsertText does not come through
    // here; its text is sent as one string.
    void RenderWindowSDL::OnChar(char16_t ch)
    {
        if (IsAppRunning())
            IInputReceiver::GetInstance()->SendCharToKeyFocus(ch);
    }

    void RenderWindowSDL::OnInsertText(const std::u16string& text)
    {
        // one commit goes whole, less the function-key and control characters
        std::u16string kept;
        for (char16_t ch : text)
        {
            // Tab, newline and DEL fall in these ranges, so "a\tb" becomes "ab". Surrogates lie
            // outside them, so pairs stay whole. Text made up only of filtered characters sends
            // nothing.
            if ((ch >= 0xF700 && ch <= 0xF7FF) || ch < 0x20 || (ch >= 0x7F && ch <= 0x9F))
                continue;
            kept.push_back(ch);
        }
        std::string utf8;
        if (!kept.empty() && IsAppRunning() && StringHelper::UTF16ToUTF8(kept, utf8))
            IInputReceiver::GetInstance()->SendInputMethodText(utf8);
    }

    // Tracks which fingers rest on the pad. A gesture begins when a press brings the count to
    // exactly two and ends when a lift leaves fewer than two, so a third finger may come and go
    // without ending it.
    void RenderWindowSDL::OnTrackpadFinger(uint32_t type, int64_t fingerId, float x, float y)
    {
        if (type == SDL_FINGERUP)
        {
            m_trackpadFingers.erase(fingerId);
            if (m_trackpadGesture && m_trackpadFingers.size() < 2)
            {
                m_trackpadGesture = false;
                OnTrackpadScroll(TrackpadEnded, 0.f, 0.f);
            }
            return;
        }
        // fingers whose lifting was never reported are forgotten before they pile up
        if (type == SDL_FINGERDOWN && m_trackpadFingers.size() >= TrackpadMaxFingers && !m_trackpadFingers.count(fingerId))
        {
            // The running gesture is ended first, so that a drag in progress releases its right
            // button.
            if (m_trackpadGesture)
            {
                m_trackpadGesture = false;
                OnTrackpadScroll(TrackpadEnded, 0.f, 0.f);
            }
            m_trackpadFingers.clear();
        }
        // A motion also records a finger whose press was not seen, but only a press can start a
        // gesture.
        m_trackpadFingers[fingerId] = {x, y};
        if (type == SDL_FINGERDOWN && !m_trackpadGesture && m_trackpadFingers.size() == 2)
        {
            // the gesture starts from the two fingers' centre
            m_gestureX = m_gestureY = 0.f;
            // Adds half of each position: fingers at x 0.4 and 0.6 give 0.2 + 0.3 = 0.5. The first
            // OnTrackpadGesture measures its movement from this point.
            for (const auto& [id, at] : m_trackpadFingers)
            {
                m_gestureX += at.first / 2.f;
                m_gestureY += at.second / 2.f;
            }
            m_trackpadGesture = true;
            OnTrackpadScroll(TrackpadBegan, 0.f, 0.f);
        }
    }

    // Turns the centre's movement since the last call into scroll lines. A move from 0.50 to 0.53
    // is about 3 lines, which shifts the running position by about 12 pixels. Outside a gesture
    // there is no start point to measure from, so the call is ignored.
    void RenderWindowSDL::OnTrackpadGesture(float x, float y)
    {
        if (!m_trackpadGesture)
            return;
        const float dx = (x - m_gestureX) * TrackpadLinesPerPad;
        const float dy = (y - m_gestureY) * TrackpadLinesPerPad;
        m_gestureX = x;
        m_gestureY = y;
        OnTrackpadScroll(TrackpadChanged, dx, dy);
    }

    // Plays a gesture as a right-button drag or as wheel steps. The position runs on from the last
    // mouse position; began and ended come with zero movement, so press and release happen where
    // the pointer already is.
    void RenderWindowSDL::OnTrackpadScroll(TrackpadPhase phase, float dx, float dy)
    {
        m_lastMouseX += TrackpadPixelsPerLine * dx;
        m_lastMouseY += TrackpadPixelsPerLine * dy;
        // What the gesture does is chosen when it begins, so a drag that moves over a
        // scrolling control still releases its button at the end.
        if (phase == TrackpadBegan)
            m_trackpadDrag = !(IsAppRunning() && IInputReceiver::GetInstance()->IsMouseOverScrollableUI());
        // Truncated only here. The float members keep the fractions, so slow steps of 0.4 pixels
        // add up to a whole pixel by the third.
        const int x = int(m_lastMouseX), y = int(m_lastMouseY);
        if (!m_trackpadDrag)
        {
            // Wheel steps have no press or release, so the began and ended phases send nothing in
            // this mode.
            if (phase == TrackpadChanged)
                OnMouseWhell(dx, dy);
            return;
        }
        if (phase == TrackpadBegan)
            OnMouseButton(1, 0, x, y);
        else if (phase == TrackpadChanged)
            OnMouseMove(x, y);
        else
            OnMouseButton(1, 1, x, y);
    }

    void RenderWindowSDL::OnTouch(const TouchEvent& event)
    {
        if (IsAppRunning())
            IInputReceiver::GetInstance()->HandleTouchEvent(event);
    }
}
