// The default input buffers: bounded, and drained into
// the events centre's mouse and key events by the frame's input step.
#include "platform/InputReceiver.h"

#include "app/DeviceMouseEvent.h"
#include "app/Event.h"
#include "app/EventHandler.h"
#include "app/EventIds.h"
#include "app/EventsCenter.h"
#include "app/IGUIRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
    /** Records the type and script text of every event it hears. */
    class RecordingHandler : public CEventHandler
    {
    public:
        explicit RecordingHandler(std::vector<std::string>& seen) : CEventHandler("record", ""), m_seen(seen) {}
        int OnEvent(const IEvent* event, const std::string& text) override
        {
            // Type and text go into one string, for example "9:mouse_wheel=240;", so that a whole
            // run of events compares as a list.
            m_seen.push_back(std::to_string(event->GetEventType()) + ":" + text);
            return 0;
        }

    private:
        // Belongs to the test, so no event may reach the handler once that vector is gone.
        std::vector<std::string>& m_seen;
    };

    // The tests share the process-wide default queues, so these are emptied before and after each
    // test. The handler is unregistered under the name "record", which RecordingHandler passes to
    // its base class.
    class InputReceiverTest : public ::testing::Test
    {
    protected:
        void SetUp() override { m_queues.Clear(); }
        void TearDown() override
        {
            m_queues.Clear();
            CEventsCenter::GetInstance()->UnregisterEvent("record");
        }
        CInputQueues& m_queues = CInputQueues::GetDefault();
    };
}

TEST_F(InputReceiverTest, BuffersAreBoundedUntilDrained)
{
    // Pushes 100 more than fit into each of the three buffers.
    for (int i = 0; i < CInputQueues::kCapacity + 100; ++i)
    {
        m_queues.PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(i, i));
        m_queues.SendKeyDownEvent(30);
        m_queues.SendCharToKeyFocus(u'a');
    }
    const auto mouse = m_queues.TakeMouseEvents();
    ASSERT_EQ(mouse.size(), size_t(CInputQueues::kCapacity));
    // Move i carries x = i, so a last x of kCapacity - 1 shows that a full buffer keeps the oldest
    // entries and drops the new ones.
    EXPECT_EQ(static_cast<const DeviceMouseMoveEvent&>(*mouse.back()).GetX(), CInputQueues::kCapacity - 1);
    EXPECT_EQ(m_queues.TakeKeyEvents().size(), size_t(CInputQueues::kCapacity));
    EXPECT_EQ(m_queues.TakeChars().size(), size_t(CInputQueues::kCapacity));
    // Drained buffers take input again.
    m_queues.PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>(120));
    EXPECT_EQ(m_queues.TakeMouseEvents().size(), 1u);
}

TEST_F(InputReceiverTest, TheInputOnlyGUIRootFiresBufferedInputAsEventsAndEmptiesTheBuffers)
{
    std::vector<std::string> seen;
    // Registered before the input is handled, as the handler records events while they fire.
    CEventsCenter::GetInstance()->AddEventHandler(new RecordingHandler(seen));
    RegisterInputOnlyGUIRoot();
    IGUIRoot* root = IGUIRoot::Create();
    ASSERT_NE(root, nullptr);
    root->addref();

    // The second argument is the button state: 0 comes out as event 6 and 1 as event 7, both with
    // button 1 named "right".
    m_queues.PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(1, 0, 10, 20));
    m_queues.PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(1, 1, 10, 20));
    m_queues.PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>(240));
    m_queues.SendKeyDownEvent(44); // Z
    m_queues.SendKeyUpEvent(44);
    m_queues.SendKeyDownEvent(0); // no key
    m_queues.SendCharToKeyFocus(u'z');
    root->HandleUserInput();

    // Seven inputs give five events. Key 44 is translated to virtual key 198, down as event 1 and
    // up as event 8. Key 0 and the character fire nothing that the handler hears.
    const std::vector<std::string> expected = {"6:mouse_button=\"right\";mouse_x=10;mouse_y=20;",
        "7:mouse_button=\"right\";mouse_x=10;mouse_y=20;", "9:mouse_wheel=240;", "1:virtual_key=198;",
        "8:virtual_key=198;"};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(m_queues.TakeMouseEvents().empty());
    EXPECT_TRUE(m_queues.TakeKeyEvents().empty());
    // The character fired no event, yet its buffer must be emptied as well, or it would fill up
    // and refuse further input.
    EXPECT_TRUE(m_queues.TakeChars().empty());

    root->Release();
    // The factory outlives this test, so it is cleared to keep the input-only root from being
    // created by later ones.
    IGUIRoot::SetFactory(nullptr);
}
