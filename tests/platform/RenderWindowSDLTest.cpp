// The render window under a private Xvfb display: the window, its GL surface
// and what xdotool and xclip do to it.
#include <gtest/gtest.h>

#include "platform/RenderWindowSDL.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "math/Color.h"
#include "platform/Clipboard.h"
#include "platform/InputReceiver.h"
#include "platform/RenderContext.h"
#include "app/IRenderDevice.h"
#include "renderer/RendererLayer.h"
#include "PlatformTestSupport.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#include <epoxy/gl.h>

#include <memory>

using namespace KelmEngine;

namespace
{
    // Read by the window through the source set in SetUp. 4 lets input through, and
    // NothingIsDeliveredUnlessRunning sets 2 to block it.
    int g_appState = 4;

    class RenderWindowXTest : public KelmTest::XvfbTest
    {
    protected:
        void SetUp() override
        {
            KelmTest::XvfbTest::SetUp();
            // A skip in the base SetUp returns only from there; without this check the code would
            // go on to open a window with no display.
            if (IsSkipped())
                return;
            g_appState = 4;
            RenderWindowSDL::SetAppStateSource([] { return g_appState; });
            m_window = new RenderWindowSDL(1280, 720);
            ASSERT_TRUE(m_window->IsValid());
            m_window->addref();
            // Gives the X server time to map the window and SDL time to handle the first events
            // before the window is used from outside.
            Pump(0.3);
            SDL_SysWMinfo info;
            // SDL_GetWindowWMInfo fails unless the version field is filled in first.
            SDL_VERSION(&info.version);
            ASSERT_TRUE(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(m_window->GetNativeHandle()), &info));
            m_xwindow = info.info.x11.window;
            m_xdisplay = info.info.x11.display;
            // xdotool sends keys to the focused window, and there may be no window manager under
            // Xvfb to give the focus, so it is set by hand.
            Xdo({"xdotool", "windowfocus", "--sync", std::to_string(m_xwindow)});
            Pump(0.2);
            // Opening and focusing may already have queued events; each test starts from empty
            // queues.
            CInputQueues::GetDefault().Clear();
        }

        void TearDown() override
        {
            // TearDown also runs after a skip, when no window was made and m_window is still null.
            if (m_window)
                m_window->Release();
            CInputQueues::GetDefault().Clear();
        }

        void Pump(double seconds)
        {
            KelmTest::PumpFor(seconds, [this] { m_window->PollEvents(); });
        }

        int Xdo(const std::vector<std::string>& args)
        {
            // The window must go on handling events while the tool runs, since the tool's input is
            // for this same process.
            const int rc = KelmTest::RunProgram(args, [this] { m_window->PollEvents(); });
            // Input can still be on its way when xdotool exits, so pumping continues for 0.3
            // seconds before a test looks at the queues.
            Pump(0.3);
            return rc;
        }

        RenderWindowSDL* m_window = nullptr;
        unsigned long m_xwindow = 0;
        Display* m_xdisplay = nullptr;
    };

    // Taking the events empties the queue, so a second call returns only what came in between.
    std::vector<std::pair<int, int>> Keys() { return CInputQueues::GetDefault().TakeKeyEvents(); }
}

TEST_F(RenderWindowXTest, OpensTheUlmoraWindow)
{
    EXPECT_EQ(m_window->GetWidth(), 1280);
    EXPECT_EQ(m_window->GetHeight(), 720);
    EXPECT_STREQ(m_window->GetTitle(), "Ulmora");
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(m_window->GetNativeHandle())), "Ulmora");
    EXPECT_TRUE(SDL_GetWindowFlags(static_cast<SDL_Window*>(m_window->GetNativeHandle())) & SDL_WINDOW_RESIZABLE);
    m_window->SetTitle("Other");
    EXPECT_STREQ(m_window->GetTitle(), "Other");
    EXPECT_FALSE(m_window->ShouldClose());
}

TEST_F(RenderWindowXTest, PresentShowsTheClearColour)
{
    RenderContextSDL context;
    RenderConfiguration config; // asks for 1024 x 768
    config.renderWindow = m_window;
    // The registration is what lets CreateDevice make a real device. It is undone straight after,
    // and the device goes on working without it.
    RegisterRendererLayer();
    std::unique_ptr<IRenderDevice> device(context.CreateDevice(config));
    UnregisterRendererLayer();
    ASSERT_NE(device, nullptr);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport follows the window's 1280 x 720 and not the size in the configuration, whose
    // fields are left at their defaults.
    EXPECT_EQ(viewport[2], 1280);
    EXPECT_EQ(viewport[3], 720);
    EXPECT_TRUE(context.ResetDevice(device.get(), config));

    device->SetClearColor(Color4f(0.2f, 0.4f, 0.6f, 1.f));
    // Several frames are drawn with pumping between them, so the colour is in each buffer that
    // gets swapped and has time to reach the screen.
    for (int i = 0; i < 3; ++i)
    {
        device->Clear(true, true, false);
        EXPECT_TRUE(device->Present());
        Pump(0.1);
    }
    // XSync waits until the server has handled all requests sent on this connection, so the image
    // is not fetched too early.
    XSync(m_xdisplay, False);
    // The test's own screenshot of the window.
    XImage* image = XGetImage(m_xdisplay, m_xwindow, 640, 360, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The shifts take red, green and blue from a 24-bit pixel. The expected values are the clear
    // colour times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153, with 2 allowed for
    // rounding.
    EXPECT_NEAR(int((pixel >> 16) & 0xFF), 51, 2);
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 102, 2);
    EXPECT_NEAR(int(pixel & 0xFF), 153, 2);
}

TEST_F(RenderWindowXTest, KeysReachTheQueuesWithEngineCodes)
{
    ASSERT_EQ(Xdo({"xdotool", "key", "a", "Up", "Escape", "F5", "Return"}), 0);
    // Each pair is the engine key and 0 for down or 1 for up; the keys are the ones KeyTable
    // gives, such as 30 for A and 200 for Up.
    const std::vector<std::pair<int, int>> expected = {{30, 0}, {30, 1}, {200, 0}, {200, 1}, {1, 0}, {1, 1}, {63, 0}, {63, 1}, {28, 0}, {28, 1}};
    EXPECT_EQ(Keys(), expected);
    // Only the letter types text; control characters are not handed on.
    EXPECT_EQ(CInputQueues::GetDefault().TakeChars(), u"a");
}

TEST_F(RenderWindowXTest, TypedTextReachesTheFocusedInput)
{
    ASSERT_EQ(Xdo({"xdotool", "type", "--delay", "30", "Hi there!"}), 0);
    EXPECT_EQ(CInputQueues::GetDefault().TakeChars(), u"Hi there!");
    // Without key focus, typed characters are not stored. The flag belongs to the shared default
    // queues, so it is set back before the check; otherwise later tests would get no text.
    CInputQueues::GetDefault().SetHasKeyFocus(false);
    ASSERT_EQ(Xdo({"xdotool", "type", "x"}), 0);
    CInputQueues::GetDefault().SetHasKeyFocus(true);
    EXPECT_EQ(CInputQueues::GetDefault().TakeChars(), u"");
}

TEST_F(RenderWindowXTest, AHeldKeyGivesOneDownAndOneCharacter)
{
    // Holding the key for 1.2 seconds leaves time for X to start repeating it; the repeats must
    // add neither key events nor characters.
    ASSERT_EQ(Xdo({"xdotool", "keydown", "b", "sleep", "1.2", "keyup", "b"}), 0);
    const std::vector<std::pair<int, int>> expected = {{48, 0}, {48, 1}};
    EXPECT_EQ(Keys(), expected);
    EXPECT_EQ(CInputQueues::GetDefault().TakeChars(), u"b");
}

TEST_F(RenderWindowXTest, MouseButtonsPositionsAndWheel)
{
    // X numbers the buttons 1 left, 2 middle, 3 right, and reports the wheel as 4 up and 5 down.
    // The engine's numbers are 0 left, 1 right, 2 middle, so clicks 1, 3, 2 arrive as 0, 1, 2.
    ASSERT_EQ(Xdo({"xdotool", "mousemove", "--window", std::to_string(m_xwindow), "100", "50", "click", "1", "click", "3",
                  "click", "2", "click", "4", "click", "5"}),
        0);
    std::vector<std::string> seen;
    for (const auto& e : CInputQueues::GetDefault().TakeMouseEvents())
    {
        if (e->GetEventType() == DeviceMouseEvent::MOUSE_BUTTON_EVENT)
        {
            auto* b = static_cast<DeviceMouseButtonEvent*>(e.get());
            seen.push_back("button " + std::to_string(b->m_button) + " " + std::to_string(b->m_state) + " " +
                std::to_string(b->m_x) + "," + std::to_string(b->m_y));
        }
        else if (e->GetEventType() == DeviceMouseEvent::MOUSE_WHEEL_EVENT)
            seen.push_back("wheel " + std::to_string(static_cast<DeviceMouseWheelEvent*>(e.get())->GetWheel()));
        else if (e->GetEventType() == DeviceMouseEvent::MOUSE_MOVE_EVENT)
        {
            auto* m = static_cast<DeviceMouseMoveEvent*>(e.get());
            // A run of moves is folded into one entry holding the last position, because the
            // number of motion events for one mousemove is not fixed.
            if (seen.empty() || seen.back().rfind("move", 0) != 0)
                seen.push_back("move");
            seen.back() = "move " + std::to_string(m->m_x) + "," + std::to_string(m->m_y);
        }
    }
    // One wheel click is a step of 120, positive for up.
    const std::vector<std::string> expected = {"move 100,50", "button 0 0 100,50", "button 0 1 100,50", "button 1 0 100,50",
        "button 1 1 100,50", "button 2 0 100,50", "button 2 1 100,50", "wheel 120", "wheel -120"};
    EXPECT_EQ(seen, expected);
}

TEST_F(RenderWindowXTest, NothingIsDeliveredUnlessRunning)
{
    g_appState = 2;
    // Keys, motion and clicks are all sent, so each of the three queues is shown to stay empty.
    ASSERT_EQ(Xdo({"xdotool", "key", "a", "mousemove", "--window", std::to_string(m_xwindow), "10", "10", "click", "1"}), 0);
    EXPECT_TRUE(Keys().empty());
    EXPECT_TRUE(CInputQueues::GetDefault().TakeMouseEvents().empty());
    EXPECT_TRUE(CInputQueues::GetDefault().TakeChars().empty());
}

TEST_F(RenderWindowXTest, ClipboardRoundTripsWithXclip)
{
    // Characters of two and three UTF-8 bytes show that the text is not cut or converted on the
    // way.
    const std::string text = "h\xC3\xA9llo \xE2\x9C\x93 clipboard";
    ASSERT_TRUE(CPlatformClipboard::CopyTextToClipboard(text));
    std::string out;
    // Under X the owner of the clipboard hands over the text on request, so xclip gets its answer
    // only while this process pumps events.
    ASSERT_EQ(KelmTest::RunProgram({"xclip", "-o", "-selection", "clipboard"}, [this] { m_window->PollEvents(); }, &out), 0);
    EXPECT_EQ(out, text);

    const std::string other = "from xclip \xE4\xBD\xA0\xE5\xA5\xBD";
    // Now xclip owns the clipboard and this process asks. The output argument is null because
    // xclip stays in the background to serve the text and prints nothing.
    ASSERT_EQ(KelmTest::RunProgram({"xclip", "-i", "-selection", "clipboard"}, [this] { m_window->PollEvents(); }, nullptr, 20.0, &other), 0);
    Pump(0.2);
    EXPECT_EQ(CPlatformClipboard::GetTextFromClipboard(), other);
}

TEST_F(RenderWindowXTest, CloseRequestEndsThePump)
{
    SDL_Event quit{};
    // The event goes through SDL's queue, so a single PollEvents is enough to see it.
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    m_window->PollEvents();
    EXPECT_TRUE(m_window->ShouldClose());
    // A key sent after the quit must not arrive, even though Xdo goes on calling PollEvents.
    ASSERT_EQ(Xdo({"xdotool", "key", "a"}), 0);
    EXPECT_TRUE(Keys().empty()); // the pump no longer runs
}

namespace
{
    /** Keeps the committed texts and touches the window hands over. */
    class CommitReceiver : public CInputQueues
    {
    public:
        void SendInputMethodText(const std::string& utf8) override { commits.push_back(utf8); }
        bool HandleTouchEvent(const TouchEvent& event) override
        {
            // Written as type@x,y#id, so one string comparison covers the whole event: a press at
            // 640,180 by finger 3 reads "1@640,180#3".
            touches.push_back(std::to_string(event.GetTouchType()) + "@" + std::to_string(event.GetClientPosX()) + "," +
                std::to_string(event.GetClientPosY()) + "#" + std::to_string(event.GetTouchId()));
            return true;
        }
        std::vector<std::string> commits;
        std::vector<std::string> touches;
    };
}

TEST_F(RenderWindowXTest, TextCommitsGoWholeAndFingersBecomeTouchesInPixels)
{
    CommitReceiver receiver;
    // The window now delivers to this local object. The instance is cleared before the checks, so
    // that no pointer to it outlives the test.
    IInputReceiver::SetInstance(&receiver);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // a letter, a character beyond the 16-bit plane and a control character
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "a\xF0\x9F\x98\x80\x01z");
    SDL_PushEvent(&text);
    int w = 0, h = 0;
    // SDL gives finger positions as fractions from 0 to 1, so the drawable size is needed to work
    // out the expected pixels.
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(m_window->GetNativeHandle()), &w, &h);
    const Uint32 types[] = {SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP};
    for (Uint32 type : types)
    {
        SDL_Event finger{};
        finger.type = type;
        finger.tfinger.fingerId = 3;
        finger.tfinger.x = 0.5f;
        finger.tfinger.y = 0.25f;
        SDL_PushEvent(&finger);
    }
    Pump(0.2);
    IInputReceiver::SetInstance(nullptr);
    EXPECT_EQ(receiver.commits, (std::vector<std::string>{"a\xF0\x9F\x98\x80z"})) << "one commit, the pair together, no control character";
    // With a drawable of 1280 x 720, the position 0.5, 0.25 becomes 640,180. Down, motion and up
    // are reported as types 1, 2 and 3.
    const std::string at = "@" + std::to_string(w / 2) + "," + std::to_string(h / 4) + "#3";
    EXPECT_EQ(receiver.touches, (std::vector<std::string>{"1" + at, "2" + at, "3" + at}));
}

namespace
{
    /** The default buffers with a switch for "the mouse is over a control that scrolls". */
    class ScrollableReceiver : public CInputQueues
    {
    public:
        bool IsMouseOverScrollableUI() override { return overScrollable; }
        bool HandleTouchEvent(const TouchEvent&) override
        {
            ++touches;
            return true;
        }
        bool overScrollable = false;
        int touches = 0;
    };

    const SDL_TouchID kPretendTrackpad = 91;
    // Only the pretend pad is reported as a trackpad; fingers with another touch id count as
    // coming from a touch screen.
    int PretendTrackpadType(int64_t id) { return id == kPretendTrackpad ? SDL_TOUCH_DEVICE_INDIRECT_RELATIVE : SDL_TOUCH_DEVICE_DIRECT; }

    SDL_Event Finger(Uint32 type, SDL_FingerID finger, float y)
    {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = kPretendTrackpad;
        e.tfinger.fingerId = finger;
        // The fingers stand at 0.25 and 0.75, so their middle is 0.5, the same x that Centre
        // reports.
        e.tfinger.x = finger == 1 ? 0.25f : 0.75f;
        e.tfinger.y = y;
        return e;
    }

    SDL_Event Centre(float y)
    {
        SDL_Event e{};
        e.type = SDL_MULTIGESTURE;
        e.mgesture.touchId = kPretendTrackpad;
        e.mgesture.numFingers = 2;
        e.mgesture.x = 0.5f;
        e.mgesture.y = y;
        return e;
    }

    // Turns the events into text in their order. Unlike the mouse button test it folds no moves
    // together, so each single step of a drag is checked.
    std::vector<std::string> Describe(const std::vector<std::shared_ptr<DeviceMouseEvent>>& events)
    {
        std::vector<std::string> seen;
        for (const auto& e : events)
        {
            if (auto* b = dynamic_cast<DeviceMouseButtonEvent*>(e.get()))
                seen.push_back("button " + std::to_string(b->m_button) + " " + std::to_string(b->m_state) + " " +
                    std::to_string(b->m_x) + "," + std::to_string(b->m_y));
            else if (auto* m = dynamic_cast<DeviceMouseMoveEvent*>(e.get()))
                seen.push_back("move " + std::to_string(m->m_x) + "," + std::to_string(m->m_y));
            else if (auto* w = dynamic_cast<DeviceMouseWheelEvent*>(e.get()))
                seen.push_back("wheel " + std::to_string(w->GetWheel()));
        }
        return seen;
    }
}

TEST_F(RenderWindowXTest, TrackpadGesturesKeepTheirKindFromBeginningToEnd)
{
    ScrollableReceiver receiver;
    IInputReceiver::SetInstance(&receiver);
    // The query is static and outlasts the window, so it is reset at the end together with the
    // receiver.
    RenderWindowSDL::SetTouchDeviceTypeQuery(&PretendTrackpadType);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 100;
    motion.motion.y = 50;
    // Events go straight to HandleEvent and not through SDL's queue, so their order is exact and
    // no waiting is needed.
    const auto handle = [this](const SDL_Event& e) { m_window->HandleEvent(&e); };
    // Sets the mouse position that the drag below starts from, 100,50.
    handle(motion);

    // Begun over the scene: a right-button drag, released even though the mouse ends
    // over a control that scrolls (steps of 1/32 of the pad: 3.125 lines, 12.5 pixels).
    handle(Finger(SDL_FINGERDOWN, 1, 0.5f));
    handle(Finger(SDL_FINGERDOWN, 2, 0.5f));
    handle(Centre(0.5f + 1 / 32.f));
    // Changed in the middle of the gesture: the kind was settled when it began, so the next step
    // must still move the drag and not turn the wheel.
    receiver.overScrollable = true;
    handle(Centre(0.5f + 2 / 32.f));
    handle(Finger(SDL_FINGERUP, 1, 0.5f));
    handle(Finger(SDL_FINGERUP, 2, 0.5f));
    // Two steps of 12.5 pixels lead from 50 to 62.5 and 75. The first is reported as 62 but the
    // fraction is kept; adding to the rounded value would end at 74.
    EXPECT_EQ(Describe(receiver.TakeMouseEvents()),
        (std::vector<std::string>{"move 100,50", "button 1 0 100,50", "move 100,62", "move 100,75", "button 1 1 100,75"}));

    // Begun over a control that scrolls: wheel steps only; three fingers do not scroll.
    handle(Finger(SDL_FINGERDOWN, 1, 0.5f));
    handle(Finger(SDL_FINGERDOWN, 2, 0.5f));
    // overScrollable is still true here, so this gesture begins as scrolling. Moving up by 1/32
    // gives -3.125 lines, and times 120 that is -375.
    handle(Centre(0.5f - 1 / 32.f));
    SDL_Event three = Centre(0.25f);
    three.mgesture.numFingers = 3;
    handle(three);
    receiver.overScrollable = false;
    // The way back from 0.46875 to 0.5 is 1/32 again and gives 375. Had the three-finger centre at
    // 0.25 been remembered, the step would be 8/32 and the value 3000. The switch to the scene
    // does not end the scrolling either.
    handle(Centre(0.5f));
    // Only one of the two fingers is lifted, and that must add no button event to a gesture that
    // began as scrolling.
    handle(Finger(SDL_FINGERUP, 2, 0.5f));
    EXPECT_EQ(Describe(receiver.TakeMouseEvents()), (std::vector<std::string>{"wheel -375", "wheel 375"}));
    EXPECT_EQ(receiver.touches, 0) << "trackpad fingers are no touches";

    // A touch screen's fingers stay touches.
    SDL_Event screen = Finger(SDL_FINGERDOWN, 5, 0.5f);
    // Another touch id makes PretendTrackpadType answer with a direct device, so the same kind of
    // event now reaches HandleTouchEvent.
    screen.tfinger.touchId = 3;
    handle(screen);
    EXPECT_EQ(receiver.touches, 1);
    RenderWindowSDL::SetTouchDeviceTypeQuery(nullptr);
    IInputReceiver::SetInstance(nullptr);
}
