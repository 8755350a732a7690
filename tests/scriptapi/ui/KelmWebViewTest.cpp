// The WebView namespace over a recording view: what each method hands to the
// view, how copies of one handle share its reference, the user closing the
// view, collection, bad calls and calls from a thread other than the main one.
#include "scriptapi/ui/KelmWebView.h"

#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "platform/KelmEngineWebView.h"
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace KelmScripting;

namespace
{
/// What happened to the one recording view of a test.
struct ViewRecord
{
    // One line of text per recorded call, in order. The overrides with empty bodies leave no line,
    // so a test can't observe them through this record.
    std::vector<std::string> calls;
    // Kept outside the view so that a test can still read it once the view has been deleted.
    bool destroyed = false;
};

/// A web view that records the calls it receives.
class RecordingWebView : public KelmEngine::IKelmWebView
{
public:
    // The record is held by reference and written by the destructor, so it must outlive the view.
    explicit RecordingWebView(ViewRecord& record) : m_record(record) {}
    ~RecordingWebView() override { m_record.destroyed = true; }

    void loadUrl(const std::string& url, bool ignoreCache) override
    {
        // The flag is spelled out in full, which lets a script call without a second argument show
        // the default it was given: false.
        Add("loadUrl " + url + (ignoreCache ? " true" : " false"));
    }
    void setAlpha(float) override {}
    void setVisible(bool visible) override { Add(visible ? "Visible true" : "Visible false"); }
    void SetHideViewWhenClickBack(bool) override {}
    void SetIgnoreCloseWhenClickBack(bool) override {}
    void SetCloseWhenClickBackground(bool) override {}
    void Refresh() override {}
    void hideCloseButton(bool) override {}
    void bringToTop() override {}
    void move(int x, int y) override { Add("move " + std::to_string(x) + " " + std::to_string(y)); }
    void resize(int w, int h) override { Add("resize " + std::to_string(w) + " " + std::to_string(h)); }
    void activate(const std::string& filename, const std::string& msg) override { Add("activate " + filename + "|" + msg); }
    // Holds one listener; a later call replaces the earlier one.
    void addCloseListener(std::function<bool()> listener) override { m_listener = std::move(listener); }

    /// The user closes the view's window: the listener runs; when it does not
    /// keep the view, the view releases itself.
    void UserCloses()
    {
        // Runs a copy because the listener may drop the last reference, which deletes this view
        // together with m_listener. After it returns true no member is touched, for the same
        // reason.
        const std::function<bool()> listener = m_listener;
        if (listener && listener())
            return;
        // Reached when there is no listener or when it returned false. The view must still be
        // alive here.
        Release();
    }

private:
    void Add(std::string call) { m_record.calls.push_back(std::move(call)); }

    ViewRecord& m_record;
    std::function<bool()> m_listener;
};

// The script helpers are bound as plain functions and carry no context of their own, so they find
// the current test's objects through these globals. None of the three owns what it points to.
ViewRecord* g_record = nullptr;
RecordingWebView* g_view = nullptr;
const KelmWebView* g_sharedHandle = nullptr;

/// Script helpers of the tests: a handle of a new recording view, a C++ copy
/// of a handle, and the user closing the view.
KelmWebView OpenRecordingView()
{
    // The handle takes over the reference the new view starts with. g_view only lets
    // UserClosesView reach the view later and does not keep it alive.
    g_view = new RecordingWebView(*g_record);
    return KelmWebView(g_view);
}
// Passing and returning by value makes a second C++ handle for Lua. A plain assignment in the
// script would only give the same object another name.
KelmWebView CopyHandle(KelmWebView handle) { return handle; }
// Needs g_sharedHandle to be set first, which only the test with the second thread does.
KelmWebView SharedHandle() { return *g_sharedHandle; }
void UserClosesView() { g_view->UserCloses(); }

// Registrations belong to a single Lua state, so the fixture's state and the worker thread's state
// each go through this once.
void RegisterTestState(lua_State* L)
{
    KelmAttributeObject::Register(L);
    KelmWebView::RegisterNamespace(L);
    using namespace luabind;
    module(L)[def("OpenRecordingView", &OpenRecordingView), def("CopyHandle", &CopyHandle),
        def("SharedHandle", &SharedHandle), def("UserClosesView", &UserClosesView)];
}

class KelmWebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterWebViewScriptApi();
        // Must be set before the script below runs, because OpenRecordingView dereferences it.
        g_record = &m_record;
        RegisterTestState(m_lua.L);
        // Every test starts with the Lua global v as the only handle of a fresh view.
        ASSERT_EQ(m_lua.Run("v = OpenRecordingView()"), "");
    }
    void TearDown() override
    {
        // The block is set without naming a Lua state, so it is cleared here to keep it from
        // lasting into other tests.
        SetScriptApiBlock(ScriptApiBlock::WebView, nullptr);
    }

    // Declared before m_lua so that it is destroyed after it: closing the state collects the
    // remaining handles, and the view's destructor then still writes to this record.
    ViewRecord m_record;
    LuaTestState m_lua;
};
} // namespace

TEST_F(KelmWebViewTest, MethodsAndAttributeFieldsReachTheView)
{
    struct Case
    {
        const char* code;
        std::string call;
    };
    // The code column is unescaped twice, by C++ and then by Lua: six backslashes and an n become
    // a backslash and a line break. The case with a zero byte gives its length, 15 characters up
    // to the bar plus 3, because a plain literal would end at the zero.
    const Case cases[] = {
        {"v:loadUrl('http://localhost/a b')", "loadUrl http://localhost/a b false"},
        {"v:loadUrl('http://localhost/', true)", "loadUrl http://localhost/ true"},
        {"v:loadUrl('http://localhost/', false)", "loadUrl http://localhost/ false"},
        {"v:activate('page_handler.lua', 'it\\'s \"x\" `\\\\\\n</script>')",
            "activate page_handler.lua|it's \"x\" `\\\n</script>"},
        {"v:activate('f.lua', 'a\\0b')", std::string("activate f.lua|a\0b", 18)},
        {"v:GetAttributeObject():SetField('Url', 'http://localhost/u')", "loadUrl http://localhost/u false"},
        {"v:GetAttributeObject():SetField('Visible', false)", "Visible false"},
        {"v:GetAttributeObject():SetField('move', {30, 40})", "move 30 40"},
        {"v:GetAttributeObject():SetField('resize', {320, 240})", "resize 320 240"},
    };
    for (const Case& c : cases)
    {
        // Clearing before each case makes the size check below prove that one script call reaches
        // the view exactly once.
        m_record.calls.clear();
        ASSERT_EQ(m_lua.Run(c.code), "") << c.code;
        ASSERT_EQ(m_record.calls.size(), 1u) << c.code;
        EXPECT_EQ(m_record.calls[0], c.call) << c.code;
    }
}

TEST_F(KelmWebViewTest, CopiesShareOneReferenceThatCloseAndReleaseDrops)
{
    // Builds a copy of a copy and keeps it in a table, so the test covers handles that were not
    // made directly from v.
    ASSERT_EQ(m_lua.Run("copy = CopyHandle(v); kept = {CopyHandle(copy)}; attr = v:GetAttributeObject()"), "");
    EXPECT_TRUE(m_lua.Get<bool>("attr:IsValid()"));
    // Closes through a copy instead of v: whichever handle is used, the shared reference goes.
    ASSERT_EQ(m_lua.Run("copy:closeAndRelease()"), "");
    EXPECT_TRUE(m_record.destroyed);
    // Every copy is empty now, and so is the attribute handle taken before.
    EXPECT_FALSE(m_lua.Get<bool>("attr:IsValid()"));
    EXPECT_FALSE(m_lua.Get<bool>("v:GetAttributeObject():IsValid()"));
    EXPECT_FALSE(m_lua.Get<bool>("kept[1]:GetAttributeObject():IsValid()"));
    // Calls on an empty handle do nothing and raise no error, and closing again does not release a
    // second time.
    ASSERT_EQ(m_lua.Run("v:closeAndRelease(); copy:closeAndRelease(); v:loadUrl('x'); kept[1]:activate('f', 'm')"), "");
    EXPECT_TRUE(m_record.calls.empty());
}

TEST_F(KelmWebViewTest, UserClosingTheViewEmptiesEveryCopy)
{
    ASSERT_EQ(m_lua.Run("kept = {CopyHandle(v)}; UserClosesView()"), "");
    // The listener dropped the handle's reference, the only one: the view is gone.
    EXPECT_TRUE(m_record.destroyed);
    EXPECT_FALSE(m_lua.Get<bool>("v:GetAttributeObject():IsValid()"));
    EXPECT_FALSE(m_lua.Get<bool>("kept[1]:GetAttributeObject():IsValid()"));
    // Both forms of loadUrl are tried, with and without the flag, since each must cope with an
    // empty handle.
    ASSERT_EQ(m_lua.Run("v:loadUrl('x'); v:loadUrl('x', true); kept[1]:activate('f', 'm'); v:closeAndRelease()"), "");
    EXPECT_TRUE(m_record.calls.empty());
}

TEST_F(KelmWebViewTest, ViewLivesUntilTheLastCopyIsCollected)
{
    // The second collection picks up what the finalizers of the first one let go. Only the handle
    // in copy is left afterwards.
    ASSERT_EQ(m_lua.Run("copy = CopyHandle(v); v = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_FALSE(m_record.destroyed);
    ASSERT_EQ(m_lua.Run("copy:loadUrl('x')"), "");
    EXPECT_EQ(m_record.calls.size(), 1u);
    // With the last handle gone the view is deleted without any call to closeAndRelease.
    ASSERT_EQ(m_lua.Run("copy = nil; collectgarbage(); collectgarbage()"), "");
    EXPECT_TRUE(m_record.destroyed);
}

TEST_F(KelmWebViewTest, BadCallsRaiseErrorsNamingTheEntry)
{
    struct Case
    {
        const char* code;
        const char* entry;
    };
    // Covers too few arguments, too many, wrong types and a wrong self. The string '3' is refused
    // where a number is expected, although Lua itself would convert it.
    const Case cases[] = {
        {"WebView.createWebView('a')", "createWebView"},
        {"WebView.createWebView(1, 2, 3)", "createWebView"},
        {"WebView.createSubViewView(1, 2, 3, 4, 5)", "createSubViewView"},
        {"WebView.createSubViewView(1, 2, '3', 4)", "createSubViewView"},
        {"v:loadUrl(5, 6, 7)", "loadUrl"},
        {"v:loadUrl()", "loadUrl"},
        {"v:loadUrl('x', 1)", "loadUrl"},
        {"v:activate('f')", "activate"},
        {"v:activate('f', 7)", "activate"},
        {"v:closeAndRelease(1)", "closeAndRelease"},
        {"v:GetAttributeObject(1)", "GetAttributeObject"},
        {"WebView.KelmWebView.loadUrl({}, 'x')", "loadUrl"},
    };
    for (const Case& c : cases)
    {
        // pcall catches the expected error and the script raises its text again, so Run returns
        // it. A call that succeeds trips the assert instead.
        const std::string code = std::string("local ok, err = pcall(function() ") + c.code +
                                 " end); assert(not ok); error(tostring(err))";
        const std::string error = m_lua.Run(code);
        EXPECT_NE(error.find(c.entry), std::string::npos) << c.code << ": " << error;
    }
    // Handles come only from the create functions.
    EXPECT_NE(m_lua.Run("local h = WebView.KelmWebView()"), "");
    // Arguments are checked before anything is forwarded, so the view saw none of the bad calls.
    EXPECT_TRUE(m_record.calls.empty());
}

TEST_F(KelmWebViewTest, EveryEntryRefusesAStateOnAnotherThread)
{
    // Pairs of the name expected in the error and the script that calls it.
    const char* const entries[][2] = {
        {"createWebView", "WebView.createWebView(0, 0, 10, 10)"},
        {"createSubViewView", "WebView.createSubViewView(0, 0, 10, 10)"},
        {"GetAttributeObject", "w:GetAttributeObject()"},
        {"loadUrl", "w:loadUrl('x')"},
        {"loadUrl", "w:loadUrl('x', true)"},
        {"activate", "w:activate('f', 'm')"},
        {"closeAndRelease", "w:closeAndRelease()"},
    };
    std::vector<std::string> errors;
    // The other thread's state gets a copy of the fixture's handle; the main
    // state keeps the view alive meanwhile.
    const KelmWebView shared = luabind::object_cast<KelmWebView>(m_lua.Eval("v"));
    // Points to a local of this test, which is still alive when the worker is joined below.
    g_sharedHandle = &shared;
    // The worker's state and its handle w are destroyed at the end of the lambda, before join
    // returns. An ASSERT in here leaves only the lambda, not the test.
    std::thread worker([&] {
        LuaTestState lua;
        RegisterTestState(lua.L);
        ASSERT_EQ(lua.Run("w = SharedHandle()"), "");
        // Level 0 keeps Lua from putting a position before the message. If the call succeeds, the
        // text is 'no error' and the check below fails.
        for (const auto& entry : entries)
            errors.push_back(lua.Run(std::string("local ok, err = pcall(function() ") + entry[1] +
                                     " end); error(ok and 'no error' or err, 0)"));
    });
    worker.join();
    // Catches a worker that stopped early, and guards the indexing in the loop below.
    ASSERT_EQ(errors.size(), std::size(entries));
    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_NE(errors[i].find(std::string("WebView.") + entries[i][0] + ": main thread only"), std::string::npos)
            << entries[i][1] << ": " << errors[i];
    EXPECT_TRUE(m_record.calls.empty());
    // The worker dropped its own handle, yet v and shared still hold the view.
    EXPECT_FALSE(m_record.destroyed);
}
