// Rendering with SDL's offscreen driver (no X server), as CI renders, and the
// window's translation entry points.
#include "platform/RenderWindowSDL.h"

#include "app/DeviceMouseEvent.h"
#include "platform/InputReceiver.h"
#include "app/IRenderDevice.h"
#include "platform/RenderContext.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace KelmEngine;

namespace
{
    // The value the window sees as the application's state. 4 lets input through in these tests;
    // KeyEntryPointsFollowTheState changes it to stop that.
    int g_appState = 4;

    class OffscreenTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // SDL picks its video driver when video is initialised, so the environment has to be
            // set before the window is made.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            unsetenv("DISPLAY");
            g_appState = 4;
            // The lambda reads the variable at each call, so a test can change the state after the
            // window exists.
            RenderWindowSDL::SetAppStateSource([] { return g_appState; });
            m_window = new RenderWindowSDL(1280, 720);
            ASSERT_TRUE(m_window->IsValid());
            // The fixture takes a reference of its own, which Release in TearDown gives back.
            m_window->addref();
            CInputQueues::GetDefault().Clear();
        }
        void TearDown() override
        {
            if (m_window)
                m_window->Release();
            // The default queues are shared by the whole process, so leftovers would show up in
            // the next test.
            CInputQueues::GetDefault().Clear();
        }
        RenderWindowSDL* m_window = nullptr;
    };

    // Takes all waiting mouse events and keeps only the wheel values in order; the other events
    // are lost to the caller.
    std::vector<int> Wheels()
    {
        std::vector<int> out;
        for (const auto& e : CInputQueues::GetDefault().TakeMouseEvents())
        {
            if (e->GetEventType() == DeviceMouseEvent::MOUSE_WHEEL_EVENT)
                out.push_back(static_cast<DeviceMouseWheelEvent*>(e.get())->GetWheel());
        }
        return out;
    }
}

namespace
{
    struct FactoryCall
    {
        void* window = nullptr;
        void* context = nullptr;
        int width = 0;
        int height = 0;
    };
    FactoryCall g_factoryCall;
    // Notes its arguments and makes no device, so CreateDevice returns null even when the factory
    // was called; g_factoryCall is the proof that it was.
    IRenderDevice* RecordingFactory(void* window, void* context, int width, int height)
    {
        g_factoryCall = {window, context, width, height};
        return nullptr;
    }
}

TEST_F(OffscreenTest, DeviceFactoryGetsTheCurrentContextAndDrawableSize)
{
    RenderContextSDL context;
    RenderConfiguration config; // asks for 1024 x 768; the drawable wins
    config.renderWindow = m_window;
    // With no factory set, CreateDevice has to return null and not call through a null pointer.
    RenderContextSDL::SetDeviceFactory(nullptr);
    EXPECT_EQ(context.CreateDevice(config), nullptr);

    RenderContextSDL::SetDeviceFactory(&RecordingFactory);
    g_factoryCall = {};
    EXPECT_EQ(context.CreateDevice(config), nullptr);
    // The factory is static state, so it is cleared before the checks, where a failing ASSERT
    // could leave the test early.
    RenderContextSDL::SetDeviceFactory(nullptr);
    EXPECT_EQ(g_factoryCall.window, m_window->GetNativeHandle());
    ASSERT_NE(g_factoryCall.context, nullptr);
    EXPECT_EQ(g_factoryCall.width, 1280);
    EXPECT_EQ(g_factoryCall.height, 720);

    // The context is current: a clear shows in a read-back.
    glClearColor(1.f, 0.5f, 0.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char rgba[4] = {};
    glReadPixels(640, 360, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    // 0.5 times 255 is 127.5, which a driver may round to 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(rgba[1], 128, 1);
    EXPECT_EQ(rgba[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OffscreenTest, WheelDeltaIsTimes120Truncated)
{
    // 1.5 times 120 is 180 and -0.1 times 120 is -12, so the sign survives.
    m_window->OnMouseWhell(0.f, 1.5f);
    m_window->OnMouseWhell(0.f, -0.1f);
    m_window->OnMouseWhell(3.f, 0.f); // no vertical movement: nothing
    EXPECT_EQ(Wheels(), (std::vector<int>{180, -12}));
}

TEST_F(OffscreenTest, CommittedTextSkipsControlAndFunctionKeyCharacters)
{
    // Of these characters 0x01, 0x7F and 0x85 are control characters and 0xF702 lies in the
    // private use area; only a, the emoji and b may pass.
    m_window->OnInsertText(std::u16string(u"a\x01\x7F\x85\xF702") + u"\U0001F600" + u"b");
    const std::u16string chars = CInputQueues::GetDefault().TakeChars();
    // The emoji arrives as its two surrogate code units.
    EXPECT_EQ(chars, std::u16string(u"a\xD83D\xDE00") + u"b");
}

TEST_F(OffscreenTest, KeyEntryPointsFollowTheState)
{
    m_window->OnKey(30, 0);
    m_window->OnKey(30, 1);
    // From here on the window drops input: key 31 and the mouse button must leave no trace, while
    // the events queued earlier stay.
    g_appState = 6;
    m_window->OnKey(31, 0);
    m_window->OnMouseButton(0, 0, 1, 2);
    EXPECT_EQ(CInputQueues::GetDefault().TakeKeyEvents(), (std::vector<std::pair<int, int>>{{30, 0}, {30, 1}}));
    EXPECT_TRUE(CInputQueues::GetDefault().TakeMouseEvents().empty());
}

TEST_F(OffscreenTest, FactoriesMakeTheWindowAndContext)
{
    // The two create functions below depend on this registration, so it comes first.
    RenderWindowSDL::RegisterFactories();
    IRenderWindow* window = CreateKelmRenderWindow(320, 200);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetWidth(), 320);
    std::unique_ptr<IRenderContext> context(IRenderContext::Create());
    ASSERT_NE(context, nullptr);
    // No addref was called on this window, unlike in the fixture, so one Release pairs with its
    // creation.
    window->Release();
}
