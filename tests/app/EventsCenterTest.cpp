#include "app/Event.h"
#include "app/EventHandler.h"
#include "app/EventIds.h"
#include "app/EventsCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
/// Records what handlers asked the main runtime state to run.
class RecordingRunner : public IEventScriptRunner
{
public:
    struct Call
    {
        std::string kind; // "activate" or "dostring"
        std::string file;
        std::string code;
    };
    int QELActivate(const char* file, const char* code, int length) override
    {
        // The text is cut by the given length, so a wrong length shows up in the compared code.
        calls.push_back({"activate", file, std::string(code, length)});
        return 0;
    }
    int QELDoString(const char* code, int length) override
    {
        calls.push_back({"dostring", "", std::string(code, length)});
        return 0;
    }
    std::vector<Call> calls;
};

class EventsCenterTest : public ::testing::Test
{
protected:
    void SetUp() override { CEventsCenter::SetScriptRunner(&runner); }
    // Runs before the members are destroyed, so the class never keeps a pointer to a runner that
    // is gone.
    void TearDown() override { CEventsCenter::SetScriptRunner(nullptr); }

    CEventsCenter center;
    RecordingRunner runner;
};

TEST_F(EventsCenterTest, RegisteringAKeyTwiceKeepsOneHandlerWithTheSecondScript)
{
    center.RegisterEvent("_nfoo", "a.lua");
    center.RegisterEvent("_nfoo", "b.lua");
    ASSERT_EQ(center.GetHandlerCount(), 1);
    EXPECT_EQ(center.GetEventHandlerByID("_nfoo")->GetScriptFile(), "b.lua");
}

// The mask comes from the first registration; registering the key again swaps the script and
// ignores the new mask 2.
TEST_F(EventsCenterTest, ReRegisteringKeepsTheFirstMask)
{
    center.RegisterEvent(8, "k", "a.lua");
    center.RegisterEvent(2, "k", "b.lua");
    EXPECT_EQ(center.GetEventHandlerByID("k")->GetTypeMask(), 8u);
}

// A mask has one bit per event type: "_n" gives 16, which is 1 << 4, and events of type 4 reach
// such handlers in the tests below. For "_k" and "_m" the third character narrows the choice, and
// an unknown one falls back to the base mask, as "_kx" gives 2. Keys without a known prefix get
// 65535 and hear all sixteen types.
TEST(EventHandlerMask, FollowsTheKeyPrefix)
{
    struct Case
    {
        const char* key;
        unsigned int mask;
    } cases[] = {
        {"_a1", 2048}, {"_e", 4}, {"_ku", 256}, {"_kx", 2}, {"_k", 2}, {"_md", 64}, {"_mm", 32},
        {"_mu", 128}, {"_mw", 512}, {"_mx", 1}, {"_m", 1}, {"_n", 16}, {"_s", 8}, {"_t", 1024},
        {"_z", 65535}, {"plain", 65535}, {"", 65535}, {"_", 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEventHandler::GetTypeMaskFromKey(c.key), c.mask) << c.key;
}

TEST_F(EventsCenterTest, HandlersHearOnlyTheirTypes)
{
    center.RegisterEvent("all", "all.lua");
    center.RegisterEvent("_mwheel", "wheel.lua");
    center.RegisterEvent("_kup", "keyup.lua"); // third character 'u': key releases

    center.FireEvent(MouseEvent(EM_MOUSE_WHEEL, 120, 0, IEvent::EVENT_MOUSE_WHEEL));
    KeyEvent up(0, EM_KEY_A, IEvent::EVENT_KEY_UP);
    center.FireEvent(up);
    KeyEvent down(0x80, EM_KEY_A, IEvent::EVENT_KEY);
    center.FireEvent(down);

    std::vector<std::string> files;
    for (auto& c : runner.calls)
        files.push_back(c.file);
    // Events come in firing order and, within one event, handlers in the order they were
    // registered. The key press at the end reaches the general handler but not "_kup".
    EXPECT_EQ(files, (std::vector<std::string>{"all.lua", "wheel.lua", "all.lua", "keyup.lua", "all.lua"}));
    EXPECT_EQ(runner.calls[1].code, "mouse_wheel=120;");
    EXPECT_EQ(runner.calls[3].code, "virtual_key=248;");
}

TEST_F(EventsCenterTest, FireEventRejectsUnknownType)
{
    center.RegisterEvent("all", "all.lua");
    // The handler's mask 65535 has bit 12 set, so it is FireEvent that refuses the type, before a
    // handler is asked.
    EXPECT_EQ(center.FireEvent(Event(12, "x")), (int)0x80000008);
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(center.FireEvent(Event(3, "x")), 0);
}

TEST_F(EventsCenterTest, UnregisterRemovesEverySharingHandler)
{
    // AddEventHandler does not look for an existing key, unlike RegisterEvent, so this is how two
    // handlers come to share one.
    center.AddEventHandler(new CEventHandler("dup", "a.lua"));
    center.AddEventHandler(new CEventHandler("dup", "b.lua"));
    center.RegisterEvent("other", "c.lua");
    center.UnregisterEvent("dup");
    EXPECT_EQ(center.GetHandlerCount(), 1);
    center.FireEvent(Event(4, "x"));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].file, "c.lua");
}

// A script is split at its semicolon into a file and code. The code goes after the event's own
// text, so "f.lua;print(1)" runs f.lua with "event_type=6;" followed by "print(1)". With nothing
// before the semicolon the file is empty.
TEST_F(EventsCenterTest, ScriptWithCodeAppendsItToTheEventText)
{
    center.RegisterEvent("_sfile", "f.lua;print(1)");
    center.RegisterEvent("_scode", ";print(2)");
    center.FireEvent(SystemEvent(SystemEvent::SYS_APP_PAUSED, ""));
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].kind, "activate");
    EXPECT_EQ(runner.calls[0].file, "f.lua");
    EXPECT_EQ(runner.calls[0].code, "event_type=6;print(1)");
    EXPECT_EQ(runner.calls[1].file, "");
    EXPECT_EQ(runner.calls[1].code, "event_type=6;print(2)");
}

TEST_F(EventsCenterTest, NonAsyncSystemEventRunsCodeAtOnceAndRefusesFiles)
{
    center.RegisterEvent("_scode", ";quit()");
    center.RegisterEvent("_sfile", "end.lua");
    // The last argument makes the event non-async. The handler with code runs through QELDoString,
    // and the one that names a file runs nothing, which leaves one call.
    center.FireEvent(SystemEvent(SystemEvent::SYS_SIMULATION_ENDED, "", false));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].kind, "dostring");
    EXPECT_EQ(runner.calls[0].code, "event_type=3;quit()");
}

TEST_F(EventsCenterTest, PostedEventsFireOncePerFrameInOrder)
{
    center.RegisterEvent("_n", "net.lua");
    EXPECT_TRUE(center.PostEvent(Event(4, "msg={code=9};")));
    EXPECT_TRUE(center.PostEvent(Event(4, "msg={code=12};")));
    // PostEvent takes a type that firing will refuse. The event reaches no handler but still
    // leaves the queue, as the size of 0 below shows.
    EXPECT_TRUE(center.PostEvent(Event(99, "dropped")));
    EXPECT_TRUE(runner.calls.empty()); // nothing runs until the frame fires the queue
    center.FireAllUnhandledEvents();
    ASSERT_EQ(runner.calls.size(), 2u);
    EXPECT_EQ(runner.calls[0].code, "msg={code=9};");
    EXPECT_EQ(runner.calls[1].code, "msg={code=12};");
    EXPECT_EQ(center.GetEventQueueSize(), 0);
    center.FireAllUnhandledEvents();
    EXPECT_EQ(runner.calls.size(), 2u);
}

// With the second argument true, an event is refused when one with the same id is already waiting.
// Id -1 is exempt, and events made without an id have it.
TEST_F(EventsCenterTest, UniquePostComparesIds)
{
    EXPECT_TRUE(center.PostEvent(PredefinedEvents::SelectionChanged, true));
    EXPECT_FALSE(center.PostEvent(PredefinedEvents::SelectionChanged, true));
    // Ids alone are compared: a different type with id 0 is a duplicate too.
    EXPECT_FALSE(center.PostEvent(Event(4, 0, "x"), true));
    // Network events have id -1: every one is queued.
    EXPECT_TRUE(center.PostEvent(Event(4, "a"), true));
    EXPECT_TRUE(center.PostEvent(Event(4, "b"), true));
    // One selection event and the two network events; the refused ones left nothing behind.
    EXPECT_EQ(center.GetEventQueueSize(), 3);
}

TEST_F(EventsCenterTest, QueueIsBounded)
{
    for (int i = 0; i < CEventsCenter::MAX_EVENT_QUEUE; ++i)
        ASSERT_TRUE(center.PostEvent(Event(4, "x")));
    // A full queue refuses the new event and reports false; it does not push out an old one.
    EXPECT_FALSE(center.PostEvent(Event(4, "x")));
    center.Reset();
    EXPECT_EQ(center.GetEventQueueSize(), 0);
    EXPECT_TRUE(center.PostEvent(Event(4, "x")));
}

/// A handler that posts while the queue is being fired.
class ReposterRunner : public IEventScriptRunner
{
public:
    explicit ReposterRunner(CEventsCenter& c) : center(c) {}
    int QELActivate(const char*, const char* code, int length) override
    {
        ++runs;
        // Posting on the first run alone keeps the handler from feeding the queue for ever.
        if (runs == 1)
            center.PostEvent(Event(4, "again"));
        return 0;
    }
    int QELDoString(const char*, int) override { return 0; }
    CEventsCenter& center;
    int runs = 0;
};

TEST_F(EventsCenterTest, EventPostedDuringFiringWaitsForTheNextFrame)
{
    ReposterRunner reposter(center);
    CEventsCenter::SetScriptRunner(&reposter);
    center.RegisterEvent("_n", "net.lua");
    center.PostEvent(Event(4, "first"));
    center.FireAllUnhandledEvents();
    // Had the firing loop picked up the event posted during it, this would already be 2.
    EXPECT_EQ(reposter.runs, 1);
    EXPECT_EQ(center.GetEventQueueSize(), 1);
    center.FireAllUnhandledEvents();
    EXPECT_EQ(reposter.runs, 2);
}

TEST_F(EventsCenterTest, WithoutRunnerHandlersReportFailure)
{
    CEventsCenter::SetScriptRunner(nullptr);
    // The handler is called directly, without a center, so the code it returns can be seen.
    CEventHandler h("k", "f.lua");
    Event e(4, "x");
    EXPECT_EQ(h.OnEvent(&e, "x"), (int)0x80000008);
}

TEST(EventTexts, ScriptCodes)
{
    TouchEvent t(0, TouchEvent_POINTER_DOWN, 2, 10.7f, 20.2f, 500);
    // The coordinates are cut, not rounded: 10.7 becomes 10.
    EXPECT_EQ(t.ToScriptCode(), "msg={type=\"WM_POINTERDOWN\",x=10,y=20,id=2,time=500};");
    // Text given to the constructor is passed on unchanged, and such an event has no touch type of
    // its own.
    EXPECT_EQ(TouchEvent(0, "custom").ToScriptCode(), "custom");
    EXPECT_EQ(TouchEvent(0, "custom").GetTouchType(), TouchEvent_POINTER_INVALID);

    AccelerometerEvent a(1e200, 1e200, 1.0, 2.0);
    // The huge values make the text longer than its buffer, so it is cut to 149 characters plus
    // the terminating zero.
    EXPECT_EQ(a.ToScriptCode().size(), 149u); // formatted into 150 bytes

    EditorEvent ed(5);
    EXPECT_EQ(ed.ToScriptCode(), "event_type=5;");
    NetworkEvent n(9, "msg=1;");
    // The message comes first and the event type is added after it.
    EXPECT_EQ(n.ToScriptCode(), "msg=1;event_type=9;");
    EXPECT_EQ(PredefinedEvents::SettingChange.GetEventType(), 3);
    EXPECT_EQ(PredefinedEvents::SettingChange.GetEventID(), 4);
    // The text follows the mouse id; the differing last arguments, 0 here and 5 below, do not show
    // in it.
    EXPECT_EQ(MouseEvent(EM_MOUSE_LEFTCLICK, 100, 200, 0).ToScriptCode(),
              "mouse_button=\"left\";mouse_x=100;mouse_y=200;");
    EXPECT_EQ(MouseEvent(EM_MOUSE_MOVE, 3, -4, 5).ToScriptCode(), "mouse_dx=3;mouse_dy=-4;");
}
} // namespace
