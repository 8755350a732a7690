#pragma once

#include "app/IRenderWindow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>

struct SDL_Window;

namespace KelmEngine
{
    class TouchEvent;

    /** The desktop render window: one SDL window with an OpenGL surface, titled
    * "Ulmora". Its event pump (PollEvents, once per frame-loop tick) translates
    * SDL's mouse, key, wheel and text events into engine input and hands it to the
    * registered IInputReceiver, but only while the application is running (state 4).
    * Fingers on a touch screen become touches; two fingers on a trackpad become a
    * right-button drag over the scene, or wheel steps over a control that scrolls.
    * Engine positions are backing pixels from the content area's upper-left corner.
    * Main thread only. */
    class RenderWindowSDL : public IRenderWindow
    {
    public:
        /** Creates and shows the window with a content area of width x height points. */
        RenderWindowSDL(int width, int height);
        ~RenderWindowSDL() override;

        /** False when SDL could not create the window. */
        bool IsValid() const { return m_window != nullptr; }

        int GetWidth() override;
        int GetHeight() override;
        /** Backing pixels per point in x and y. */
        void GetScaleFactor(double& x, double& y);
        /** The SDL_Window. */
        void* GetNativeHandle() { return m_window; }
        bool ShouldClose() override { return m_closeRequest; }
        /** Sets the close request; the window may close. */
        bool OnShouldClose();
        void PollEvents() override;
        void SetTitle(const char* title) override;
        const char* GetTitle() override;
        /** Screen position at which the input method shows its candidates. */
        void GetCharacterRect(int& x, int& y);

        /** Translates one SDL_Event (passed as const SDL_Event*). */
        void HandleEvent(const void* sdlEvent);

        // Engine-level entry points.
        void OnMouseMove(int x, int y);
        void OnMouseButton(int button, int state, int x, int y);
        void OnMouseWhell(float dx, float dy);
        void OnKey(int key, int state);
        void OnChar(char16_t ch);
        /** Hands committed text to OnChar unit by unit, skipping control characters. */
        void OnInsertText(const std::u16string& text);
        void OnTouch(const TouchEvent& event);
        /** One step of a two-finger trackpad gesture, with its movement in scroll lines. */
        enum TrackpadPhase { TrackpadBegan = 1, TrackpadChanged = 2, TrackpadEnded = 3 };
        void OnTrackpadScroll(TrackpadPhase phase, float dx, float dy);
        const std::string& GetMarkedText() const { return m_markedText; }

        /** Where the application state comes from (the shell sets it to the
        * application object's GetAppState); input is delivered only in state 4. */
        static void SetAppStateSource(std::function<int()> source);
        static bool IsAppRunning();

        /** Where the kind of a touch device (an SDL_TouchDeviceType) comes from: SDL by
        * default. Tests that push the finger events of a trackpad SDL does not know set
        * their own; null restores SDL's. */
        static void SetTouchDeviceTypeQuery(int (*query)(int64_t touchId));

        /** Extra pumps (web views, console) run at the start of every PollEvents. */
        static int AddEventPump(std::function<void()> pump);
        static void RemoveEventPump(int id);

        /** Registers this window and the SDL rendering context as the application's
        * window and context factories. */
        static void RegisterFactories();
        /** The render window created last and still alive, or null. */
        static RenderWindowSDL* GetCurrent();

    private:
        void UpdateScale();
        void UpdateTextInputRect();
        void ToEnginePoint(int sx, int sy, int& x, int& y);
        /** A finger going down, moving or lifting on a trackpad (normalised pad position). */
        void OnTrackpadFinger(uint32_t type, int64_t fingerId, float x, float y);
        /** The two-finger gesture's centre moved to (x, y) on the pad. */
        void OnTrackpadGesture(float x, float y);

        float m_scale = 1.f;
        bool m_closeRequest = false;
        SDL_Window* m_window = nullptr;
        float m_lastMouseX = 0.f;
        float m_lastMouseY = 0.f;
        int m_lastKeyDown = 0;
        std::unordered_set<int> m_pressedKeys;
        int m_textToDrop = 0;
        std::string m_markedText;
        std::string m_title;
        int m_caretRect[4] = {-1, -1, -1, -1};
        /** The fingers on the trackpad, by id, at their normalised pad positions. */
        std::map<int64_t, std::pair<float, float>> m_trackpadFingers;
        bool m_trackpadGesture = false;
        /** The gesture drags with the right button (it began over no scrolling control). */
        bool m_trackpadDrag = false;
        float m_gestureX = 0.f;
        float m_gestureY = 0.f;
    };
}
