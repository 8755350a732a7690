// Web views under a private Xvfb display: a page posts to the "activate"
// handler and a script file receives the message; a script's activate reaches
// the page's window.QEL.receive.
#include "platform/KelmEngineWebView.h"

#include "PlatformTestSupport.h"
#include "app/RuntimeServices.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>

using namespace KelmEngine;

namespace
{
    // Gives each test its own folder with one public script file that stores the message it gets
    // in the Lua global "received". Tests load a page that posts to that file and then poll for
    // the global. The network layer is shared by the whole suite.
    class WebViewTest : public KelmTest::XvfbTest
    {
    protected:
        // Hides the base class's function of the same name, so the base version has to be called
        // by hand, here and in the tear-down.
        static void SetUpTestSuite()
        {
            KelmTest::UseHeadlessWebKit();
            KelmTest::XvfbTest::SetUpTestSuite();
            // Pages reach the files declared public in the network layer's table.
            s_network = StartNetworkLayer().release();
        }
        static void TearDownTestSuite()
        {
            // Takes back ownership of the pointer released in SetUpTestSuite, so the layer is
            // freed when this function ends. It is stopped before the display set-up is undone.
            std::unique_ptr<QEL::CQELNetworkLayer> network(s_network);
            StopNetworkLayer(network);
            s_network = nullptr;
            KelmTest::XvfbTest::TearDownTestSuite();
        }

        void SetUp() override
        {
            KelmTest::XvfbTest::SetUp();
            // A skip in the base SetUp returns from that function alone, so it has to be checked
            // here before going on.
            if (IsSkipped())
                return;
            char dir[] = "/tmp/kelm_webview_XXXXXX";
            ASSERT_NE(mkdtemp(dir), nullptr);
            m_dir = dir;
            m_script = m_dir + "/page_handler.lua";
            // The file stores the message's text where the test can read it.
            std::ofstream(m_script) << "__act = __act or {}\n__act[\"" << m_script
                                    << "\"] = function() received = msg and msg.msg end\n";
            // Must come before a page posts: messages that name a file outside this table run
            // nothing.
            QEL::CQELRuntime::GetInstance()->AddPublicFile(m_script, 1);
        }

        void TearDown() override
        {
            QEL::CQELRuntime::GetInstance()->ClearPublicFiles();
            // TearDown also runs after a skipped SetUp, when no folder was made and m_dir is
            // empty.
            if (!m_dir.empty())
            {
                std::remove(m_script.c_str());
                // rmdir removes an empty folder only, so a test that adds files to it must delete
                // them itself.
                rmdir(m_dir.c_str());
            }
        }

        /** Pumps GTK and the runtime until the main state's global "received" is set. */
        std::optional<std::string> WaitForReceived(double seconds)
        {
            QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
            auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end)
            {
                // Both loops have to turn: GTK brings the page's message into the process, and the
                // runtime then runs the script file that stores it.
                KelmEngineWebView::PumpEvents();
                runtime->Run();
                lua_State* L = runtime->GetMainRuntimeState()->GetLuaState();
                lua_getglobal(L, "received");
                std::optional<std::string> value;
                // True for numbers as well as strings, since Lua converts between them; nil means
                // nothing has arrived yet.
                if (lua_isstring(L, -1))
                {
                    size_t len = 0;
                    const char* s = lua_tolstring(L, -1, &len);
                    // Copied with its length before the pop, because Lua's pointer is valid only
                    // while the value is on the stack, and the text may hold zero bytes.
                    value = std::string(s, len);
                }
                lua_pop(L, 1);
                if (value)
                {
                    // Resets the global, so that a second wait in the same test does not return
                    // the first message again.
                    lua_pushnil(L);
                    lua_setglobal(L, "received");
                    return value;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return std::nullopt;
        }

        // Wraps the body in a page whose script first defines FILE as the public file's path. The
        // path goes through the literal encoder, so that its characters cannot end the JavaScript
        // string.
        std::string Page(const std::string& body)
        {
            return "<html><body><script>\n"
                   "var FILE = " + WebViewBridge::ToJSStringLiteral(m_script) + ";\n" + body + "\n</script></body></html>";
        }

        static QEL::CQELNetworkLayer* s_network;
        std::string m_dir, m_script;
    };

    // A static member that is not inline needs this definition outside the class.
    QEL::CQELNetworkLayer* WebViewTest::s_network = nullptr;
}

TEST_F(WebViewTest, PageMessageReachesTheScriptFileAsData)
{
    KelmEngineWebView* view = KelmEngineWebView::createWebView(0, 0, 400, 300);
    ASSERT_TRUE(view->HasPlatformView());
    // Holds quotes, a backslash and Lua's long-string brackets. If the message were pasted into
    // Lua source, these would end the string early; passed as data, they arrive unchanged.
    const std::string text = "hello \"quoted\" ]] [[ \\ back'slash {x=1}";
    view->loadHtml(Page("window.webkit.messageHandlers.activate.postMessage({filename: FILE, msg: " +
                       WebViewBridge::ToJSStringLiteral(text) + "});"),
        "http://localhost/");
    const auto received = WaitForReceived(30.0);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, text);
    view->Release();
}

TEST_F(WebViewTest, PagesReachOnlyPublicFiles)
{
    // A script the page downloaded next to the public one: naming it runs nothing.
    const std::string downloaded = m_dir + "/downloaded.lua";
    // Sets the same global the wait looks at, so that running this file would show up as a
    // different text.
    std::ofstream(downloaded) << "received = 'downloaded code ran'\n";
    KelmEngineWebView* view = KelmEngineWebView::createWebView(0, 0, 400, 300);
    ASSERT_TRUE(view->HasPlatformView());
    // Posts four messages: a file that is not public, the public file behind a "(gl)" prefix, a
    // number in place of text, and a correct one. The last gives the wait something to end on.
    view->loadHtml(Page("window.webkit.messageHandlers.activate.postMessage({filename: " +
                        WebViewBridge::ToJSStringLiteral(downloaded) + ", msg: 'a'});\n"
                        "window.webkit.messageHandlers.activate.postMessage({filename: '(gl)' + FILE, msg: 'a'});\n"
                        "window.webkit.messageHandlers.activate.postMessage({filename: FILE, msg: 42});\n"
                        "window.webkit.messageHandlers.activate.postMessage({filename: FILE, msg: 'last'});"),
        "http://localhost/");
    // Only the well-formed message to the public file arrives.
    const auto received = WaitForReceived(30.0);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, "last");
    view->Release();
    // Needed for the rmdir in TearDown, which fails while the folder still holds a file.
    std::remove(downloaded.c_str());
}

TEST_F(WebViewTest, ActivateCallsThePageReceiveFunction)
{
    KelmEngineWebView* view = KelmEngineWebView::createWebView(0, 0, 400, 300);
    ASSERT_TRUE(view->HasPlatformView());
    // The page's receive function joins both arguments with '|' and posts them back, so the test
    // can see what reached the page. "ready" is posted after the function is defined.
    view->loadHtml(Page("window.QEL = {receive: function(f, m) {\n"
                        "  window.webkit.messageHandlers.activate.postMessage({filename: FILE, msg: f + '|' + m});\n"
                        "}};\n"
                        "window.webkit.messageHandlers.activate.postMessage({filename: FILE, msg: 'ready'});"),
        "http://localhost/");
    auto received = WaitForReceived(30.0);
    ASSERT_TRUE(received.has_value());
    // Waiting for "ready" first makes sure that receive exists before activate calls it.
    ASSERT_EQ(*received, "ready");
    // The line break, the quotes, the backslash and the closing script tag would each cause
    // trouble if the text were put into JavaScript or HTML without escaping.
    const std::string msg = "say \"hi\"\n</script> \\ done";
    view->activate("other.lua", msg);
    received = WaitForReceived(15.0);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(*received, "other.lua|" + msg);
    view->Release();
}

TEST_F(WebViewTest, ShellViewIsReusedAndLoadsEncodedUrls)
{
    // Forgets a shell view left by an earlier test, so that the first open has to make a new one.
    KelmEngineWebView::ResetShellView();
    KelmEngineWebView::openWebView("about:blank#a b");
    KelmEngineWebView* first = nullptr;
    // openWebView returns no pointer, so the view is looked up by trying the ids from 0 to 99 and
    // taking the first that exists.
    for (int id = 0; id < 100 && !first; ++id)
        first = KelmEngineWebView::getWebViewByIndex(id);
    ASSERT_NE(first, nullptr);
    // The space becomes %20, while the '#' that starts the fragment stays as it is.
    EXPECT_EQ(first->GetLoadedUrl(), "about:blank#a%20b");
    first->setVisible(false);
    // Opening again loads the new address into the same view and shows it, although it was hidden
    // just before.
    KelmEngineWebView::openWebView("about:blank#second");
    EXPECT_EQ(first->GetLoadedUrl(), "about:blank#second");
    EXPECT_TRUE(first->IsVisible());
    KelmEngineWebView::PumpEvents();
    first->Release();
}

// A listener that returns true keeps the view and one that returns false lets it be released.
// windowShouldClose returns true in both cases, so the id lookup is what tells them apart.
TEST_F(WebViewTest, CloseListenerDecidesWhetherTheViewIsReleased)
{
    KelmEngineWebView* kept = KelmEngineWebView::createWebView(0, 0, 200, 100);
    ASSERT_TRUE(kept->HasPlatformView());
    int calls = 0;
    kept->addCloseListener([&calls] {
        ++calls;
        return true;
    });
    const int keptId = kept->GetId();
    EXPECT_TRUE(kept->windowShouldClose());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(KelmEngineWebView::getWebViewByIndex(keptId), kept);

    KelmEngineWebView* released = KelmEngineWebView::createWebView(0, 0, 200, 100);
    // Read now, because the pointer must not be used once the close has released the view.
    const int releasedId = released->GetId();
    released->addCloseListener([] { return false; });
    EXPECT_TRUE(released->windowShouldClose());
    EXPECT_EQ(KelmEngineWebView::getWebViewByIndex(releasedId), nullptr);
    KelmEngineWebView::PumpEvents();
    kept->Release();
}

TEST_F(WebViewTest, CloseListenerMayReleaseTheLastReference)
{
    // A script handle's listener drops the only reference: the view is
    // destroyed while its listener runs. The listener's own captures must
    // stay readable to its end (AddressSanitizer reports it otherwise).
    KelmEngineWebView* view = KelmEngineWebView::createWebView(0, 0, 200, 100);
    ASSERT_TRUE(view->HasPlatformView());
    view->addref();
    const int id = view->GetId();
    std::string seen;
    // The 64 characters are too long for the string's internal buffer, so note owns heap memory.
    // It is read after Release, when the view that held the listener is already gone.
    view->addCloseListener([view, &seen, note = std::string(64, 'n')] {
        view->Release();
        seen = note;
        return true;
    });
    // The listener returns true, which would normally keep the view, but the view no longer exists
    // by then. The call must therefore finish without touching its members.
    EXPECT_TRUE(view->windowShouldClose());
    EXPECT_EQ(seen, std::string(64, 'n'));
    EXPECT_EQ(KelmEngineWebView::getWebViewByIndex(id), nullptr);
    KelmEngineWebView::PumpEvents();
}
