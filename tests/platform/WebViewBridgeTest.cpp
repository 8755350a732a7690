/*
 * Checks the web view's bridge to the engine: URL encoding, page messages going in, script text
 * going out, and the registry and fields of views. Generated text is run, not just compared, where
 * its meaning matters: Lua code in a fresh Lua state, page scripts in node, which must be on the
 * PATH. The delivery test needs the main runtime state and a started network layer, and reads its
 * results back as Lua globals. Views are released by the test that creates them, because the
 * registry of views outlives a single test.
 */
#include "platform/KelmEngineWebView.h"

#include "app/RuntimeServices.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace KelmEngine;

TEST(WebViewBridgeTest, EncodesTheThirteenCharacters)
{
    EXPECT_EQ(WebViewBridge::EncodeURL("http://a/b c"), "http://a/b%20c");
    // The percent sign is itself encoded, so text that is already encoded gets encoded again: %20
    // becomes %2520. Callers must pass the raw URL.
    EXPECT_EQ(WebViewBridge::EncodeURL("http://a/b%20c"), "http://a/b%2520c");
    EXPECT_EQ(WebViewBridge::EncodeURL("`^{}\"[]|\\<>"), "%60%5E%7B%7D%22%5B%5D%7C%5C%3C%3E");
    // Characters that give a URL its structure, such as : / ? = & and #, pass through unchanged.
    EXPECT_EQ(WebViewBridge::EncodeURL("http://a/?x=1&y=#z"), "http://a/?x=1&y=#z");
}

TEST(WebViewBridgeTest, PagesReachOnlyDeclaredPublicFilesNeverAPathTheyName)
{
    QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
    ASSERT_NE(runtime->GetMainRuntimeState(), nullptr);
    auto layer = StartNetworkLayer();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/kelm_page_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // A file the page downloaded into a folder it knows, and the application's public handler.
    const std::string downloaded = std::string(dir) + "/downloaded.lua";
    const std::string handler = std::string(dir) + "/handler.lua";
    std::ofstream(downloaded) << "pwned = true\n";
    // The handler registers itself in __act under its own full path, and its function copies the
    // message into a global the test can read.
    std::ofstream(handler) << "__act = __act or {}\n__act[\"" << handler << "\"] = function() received = msg.msg end\n";
    lua_State* L = runtime->GetMainRuntimeState()->GetLuaState();
    // Runs the runtime once before reading, so that work a delivery has queued can take effect.
    // Nil and false both come back as an empty string, true as "true". The value is copied into a
    // std::string before the pop, after which Lua may free the text.
    auto global = [&](const char* name) {
        runtime->Run(true);
        lua_getglobal(L, name);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : lua_toboolean(L, -1) ? "true" : "";
        lua_pop(L, 1);
        return value;
    };

    runtime->AddPublicFile(handler, 7);
    // Each name comes close to something valid: a real but undeclared file, the declared path
    // behind a prefix, an id next to the declared 7, and "07x", which starts with digits worth 7
    // but is no number as a whole.
    const std::string refused[] = {downloaded, "(gl)" + handler, "nid:" + handler, "8", "", "http://host/x.lua", "07x"};
    for (const std::string& name : refused)
        EXPECT_EQ(WebViewBridge::DeliverPageMessage(name, "x"), 8) << name;
    // Had the downloaded file run, the global would read "true".
    EXPECT_EQ(global("pwned"), "");

    EXPECT_EQ(WebViewBridge::DeliverPageMessage(handler, "by name"), 0);
    EXPECT_EQ(global("received"), "by name");
    EXPECT_EQ(WebViewBridge::DeliverPageMessage("7", "by id"), 0);
    EXPECT_EQ(global("received"), "by id");

    // The handler still exists on disk and was accepted a moment ago; withdrawing its declaration
    // alone turns the answer from 0 to 8.
    runtime->ClearPublicFiles();
    EXPECT_EQ(WebViewBridge::DeliverPageMessage(handler, "gone"), 8);
    StopNetworkLayer(layer);
    std::filesystem::remove_all(dir);
}

TEST(WebViewBridgeTest, MessageTextIsDataThatKeepsTheText)
{
    const std::string texts[] = {"plain", "quote \" and ' and \\", "]] [[ ]=]", "line\nbreak\r\0zero", "\xE4\xBD\xA0"};
    lua_State* L = luaL_newstate();
    for (const std::string& text : texts)
    {
        // The result is Lua source. Quotes, backslashes, long brackets and line breaks are the
        // characters that could end a literal early or change on the way through the Lua parser.
        const std::string code = WebViewBridge::BuildMessageText(text);
        // rfind with position 0 can match just at the start, which makes it a prefix test.
        ASSERT_EQ(code.rfind("msg={msg=", 0), 0u);
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << code;
        lua_getglobal(L, "msg");
        lua_getfield(L, -1, "msg");
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // Compare before the stack is cleared: s points into a string that Lua owns.
        EXPECT_EQ(std::string(s, len), text);
        lua_settop(L, 0);
    }
    lua_close(L);
}

TEST(WebViewBridgeTest, ReceiveScriptEscapesBothTexts)
{
    EXPECT_EQ(WebViewBridge::BuildReceiveScript("a.lua", "hi"), "window.QEL.receive(\"a.lua\",\"hi\");");
    // Every quote in the input gains a backslash, so the text cannot close its literal and
    // alert(1) stays text.
    EXPECT_EQ(WebViewBridge::ToJSStringLiteral("\"); alert(1); (\""), "\"\\\"); alert(1); (\\\"\"");
    EXPECT_EQ(WebViewBridge::ToJSStringLiteral("a\\b\nc\r</script>"), "\"a\\\\b\\nc\\r\\u003C/script\\u003E\"");
    // The bytes E2 80 A8 are U+2028, which older JavaScript treats as a line end inside a string
    // literal.
    EXPECT_EQ(WebViewBridge::ToJSStringLiteral(std::string("\x01\xE2\x80\xA8", 4)), "\"\\u0001\\u2028\"");
}

TEST(WebViewBridgeTest, ViewsAreNumberedAndForgottenWhenDestroyed)
{
    unsetenv("DISPLAY"); // no platform part: the registry alone
    KelmEngineWebView* a = KelmEngineWebView::createWebView(0, 0, 10, 10);
    KelmEngineWebView* b = KelmEngineWebView::createWebView(0, 0, 10, 10);
    KelmEngineWebView* c = KelmEngineWebView::createWebView(0, 0, 10, 10);
    // Numbers are compared relative to the first view, since earlier tests in the same process may
    // have used some up.
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    EXPECT_EQ(c->GetId(), a->GetId() + 2);
    EXPECT_EQ(KelmEngineWebView::getWebViewByIndex(b->GetId()), b);
    // The number is saved first because b must not be touched after its release.
    const int id = b->GetId();
    b->Release();
    EXPECT_EQ(KelmEngineWebView::getWebViewByIndex(id), nullptr);
    EXPECT_EQ(KelmEngineWebView::getWebViewByIndex(12345), nullptr);
    // Operations on a view without a platform part do nothing.
    a->loadUrl("http://x", false);
    a->move(1, 2);
    a->activate("a.lua", "b");
    EXPECT_FALSE(a->HasPlatformView());
    a->Release();
    c->Release();
}

TEST(WebViewBridgeTest, FieldsAreWriteOnly)
{
    KelmEngineWebView* view = KelmEngineWebView::createWebView(0, 0, 10, 10);
    CAttributeClass* cls = view->GetAttributeClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_STREQ(cls->GetClassName(), "IKelmWebView");
    const std::pair<const char*, int> fields[] = {{"Url", 13}, {"Alpha", 4}, {"Visible", 3}, {"Refresh", 1},
        {"move", 5}, {"resize", 5}, {"Activate", 13}, {"HideCloseButton", 3}, {"bringToTop", 1}};
    for (const auto& [name, type] : fields)
    {
        // A missing field ends the test here, before the null pointer is read for its type.
        CAttributeField* field = cls->GetField(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->m_type, type) << name;
    }
    view->Release();
}

// The bridge's script in a page, run by node over a handler that records what
// reaches it: a message past the view's room is refused in the page (false,
// nothing posted), the room comes back only with the engine's token, and a
// body that is not two texts is dropped. A frame of the page posts through
// the page's own room (and its handler); a frame that cannot reach the page
// (another origin's) posts nothing.
TEST(WebViewBridgeTest, ThePageScriptPostsOnlyWhatTheViewHasRoomFor)
{
    const std::string token = "5f0c9e21a7d34b6c8e2f1a0b9c8d7e6f";
    // Gives back the cost of one 100-letter message and sets the room to 1000. The script is built
    // here but takes effect when the page runs it below.
    const std::string room = WebViewBridge::BuildRoomScript(token, WebViewBridge::PageCost("f", std::string(100, 'a')), 1000);
    const std::string forged = WebViewBridge::BuildRoomScript("guess", 1000000, 1000000);
    // A message costs its letters plus 64: 100 + 1 + 64 = 165, with the extra member neither
    // charged nor posted. After the valid room script 165 is outstanding, so post(600) costs 665
    // and brings it to 830, while post(300) would reach 1195 and is refused. The frame scripts get
    // their own object under the name window, and the foreign one's top throws on any read.
    const std::string script =
        "var posted = [];\n"
        "function Handler() {}\n"
        "Handler.prototype.postMessage = function (body) { posted.push(body); };\n"
        "var window = {webkit: {messageHandlers: {activate: new Handler()}}};\n"
        "window.top = window;\n" +
        WebViewBridge::BuildPageScript(token, 400) +
        "var h = window.webkit.messageHandlers.activate, out = [];\n"
        "function post(n) { return h.postMessage({filename: 'f', msg: 'a'.repeat(n), extra: 'x'.repeat(1000)}); }\n"
        "out.push(post(100), post(100), post(100));\n"     // 165 each: the third passes 400
        "out.push(h.postMessage({filename: 'f', msg: 42}), h.postMessage('text'));\n"
        "(function () {" + forged + "})();\n"
        "out.push(post(100));\n"
        "(function () {" + room + "})();\n"                // one taken: 1000 of room, 165 still posted
        "out.push(post(600), post(300));\n"
        "out.push(Handler.prototype.postMessage === h.postMessage, posted.length, Object.keys(posted[0]).join('+'));\n"
        "var framePosted = [];\n"
        "function FrameHandler() {}\n"
        "FrameHandler.prototype.postMessage = function (body) { framePosted.push(body); };\n"
        "var frame = {webkit: {messageHandlers: {activate: new FrameHandler()}}, top: window};\n"
        "function ForeignHandler() {}\n"
        "ForeignHandler.prototype.postMessage = function (body) { framePosted.push(body); };\n"
        "var foreign = {webkit: {messageHandlers: {activate: new ForeignHandler()}}, top: new Proxy({}, {get: function () { throw new Error('another origin'); }})};\n"
        "(function (window) {" + WebViewBridge::BuildPageScript(token, 400) + "})(frame);\n"
        "(function (window) {" + WebViewBridge::BuildPageScript(token, 400) + "})(foreign);\n"
        "var fh = frame.webkit.messageHandlers.activate;\n"
        "out.push(fh.postMessage({filename: 'f', msg: 'a'.repeat(100)}), fh.postMessage({filename: 'f', msg: 'a'.repeat(100)}));\n" // 995, then past 1000
        "out.push(foreign.webkit.messageHandlers.activate.postMessage({filename: 'f', msg: 'a'}), posted.length, framePosted.length);\n"
        "console.log(out.join(' '));\n";
    const std::string path = ::testing::TempDir() + "/kelm_bridge_script.js";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // node opens it.
    std::ofstream(path) << script;
    // Standard error is merged in, so a script error shows up in the failed comparison.
    FILE* node = ::popen(("node " + path + " 2>&1").c_str(), "r");
    ASSERT_NE(node, nullptr);
    std::string result;
    char buf[512];
    while (std::fgets(buf, sizeof(buf), node))
        result += buf;
    ::pclose(node);
    std::remove(path.c_str());
    // The two malformed bodies return undefined, which join prints as nothing, hence the three
    // spaces. The final 4 and 0 show that the frame's accepted message went to the page's handler
    // and that neither frame handler was called directly.
    EXPECT_EQ(result, "true true false   false true false true 3 filename+msg true false false 4 0\n");
}
