// kelm under a private Xvfb display, with a script in the main state that
// opens web views: pages load and answer through the bridge, a message with
// every kind of quote reaches the page and comes back unchanged, attribute
// fields move, resize and hide windows, and views end by closeAndRelease, by
// collection of their handle and by the user closing their window. Without a
// display the same script runs and every method does nothing.
#include "tests/KelmChildProcess.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/qel/program/QELProgramSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
using QELProgramTest::MemoryMeasuringEnvironment;
using QELProgramTest::StatusKB;
using QELProgramTest::WaitFor;

// The game-loop file: every activation is one step. Views are made at once;
// later steps react to the page's answers and to the user closing a view.
const char* const kMainLoop = R"LUA(
local dir = KelmEngine.GetAppCommandLineByParam("testdir", "")
local exitAfterSetup = KelmEngine.GetAppCommandLineByParam("exitaftersetup", "") == "true"
local function say(text) log("wv: " .. text .. "\n") end
ECHO_TEXT = "it's \"quoted\" `tick` back\\slash\nnext line </script> end"
local step, echoed, closedSeen = 0, false, false
local page = "file://" .. dir .. "/page.html"

local function setup()
	QEL.AddPublicFile("page_handler.lua", 1)
	a = WebView.createWebView(10, 20, 300, 200)
	b = WebView.createSubViewView(0, 0, 301, 201)
	a:loadUrl(page)
	b:loadUrl(page .. "?first", true)
	local attrA = a:GetAttributeObject()
	attrA:SetField("move", {40, 30})
	attrA:SetField("resize", {333, 222})
	local attrB = b:GetAttributeObject()
	attrB:SetField("Url", page .. "?url")
	attrB:SetField("Visible", false)
	say("attributes valid " .. tostring(attrA:IsValid()) .. " " .. tostring(attrB:IsValid()))

	local c = WebView.createWebView(0, 0, 302, 202)
	local cAttr = c:GetAttributeObject()
	c:closeAndRelease()
	c:closeAndRelease()
	c:loadUrl(page)
	c:activate("page_handler.lua", "after close")
	say("closed twice, handle " .. tostring(c:GetAttributeObject():IsValid()) .. ", attribute " .. tostring(cAttr:IsValid()))

	do
		local d = WebView.createWebView(0, 0, 303, 203)
		d:loadUrl(page .. "?collected")
	end
	collectgarbage()
	collectgarbage()

	e = WebView.createWebView(0, 0, 304, 204)
	kept = {e}
	if not exitAfterSetup then
		QEL.CreateRuntimeState("wvworker", 0):Start()
		QEL.activate("(wvworker)worker.lua", {})
	end
	say("setup done")
end

local function activate()
	step = step + 1
	if step == 1 then
		setup()
		if exitAfterSetup then
			a:activate("page_handler.lua", ECHO_TEXT)
			say("exiting")
			KelmGlobal.Exit(0)
		end
		return
	end
	if PAGE_READY and not echoed then
		echoed = true
		a:activate("page_handler.lua", ECHO_TEXT)
	end
	if not closedSeen and not e:GetAttributeObject():IsValid() then
		closedSeen = true
		e:loadUrl(page)
		e:loadUrl(page, true)
		e:activate("page_handler.lua", "after user close")
		e:closeAndRelease()
		say("user closed: handle " .. tostring(e:GetAttributeObject():IsValid()) .. ", kept " ..
			tostring(kept[1]:GetAttributeObject():IsValid()))
		KelmGlobal.Exit(0)
	end
end
QEL.this(activate)
)LUA";

// The public file the page answers to: it receives the page's text as data.
const char* const kPageHandler = R"LUA(
QEL.this(function()
	local text = msg and msg.msg
	if type(text) ~= "string" then return end
	if text:sub(1, 7) == "loaded " then
		log("wv: page " .. text .. "\n")
		if text:find("page.html$") then PAGE_READY = true end
	else
		log("wv: echo equal " .. tostring(text == ECHO_TEXT) .. " " .. string.format("%q", text) .. "\n")
	end
end)
)LUA";

// Run by a state on its own thread: the namespace is there, its entries refuse.
const char* const kWorker = R"LUA(
QEL.this(function()
	for _, name in ipairs({"createWebView", "createSubViewView"}) do
		local ok, err = pcall(WebView[name], 0, 0, 10, 10)
		log("wv: worker " .. name .. " " .. tostring(ok) .. " " .. tostring(err) .. "\n")
	end
end)
)LUA";

const char* const kPage = R"HTML(<html><body><script>
window.QEL = {receive: function(file, text) {
  window.webkit.messageHandlers.activate.postMessage({filename: file, msg: text});
}};
window.webkit.messageHandlers.activate.postMessage({filename: "page_handler.lua", msg: "loaded " + location.href});
</script></body></html>
)HTML";

// A page that posts messages of 4 MB at once when the test says so (a file
// "go40" or "go400" in the folder: that many), then one that says how many
// the bridge refused in the page.
const char* const kFloodLoop = R"LUA(
local dir = KelmEngine.GetAppCommandLineByParam("testdir", "")
local function activate()
	if not view then
		QEL.AddPublicFile("flood_handler.lua", 1)
		view = WebView.createWebView(0, 0, 320, 200)
		view:loadUrl("file://" .. dir .. "/flood.html")
		return
	end
	if PAGE_READY and not went then
		for _, count in ipairs({"40", "400"}) do
			if KelmIO.DoesFileExist(dir .. "/go" .. count, false) then
				went = true
				view:activate("flood_handler.lua", "go " .. count)
				break
			end
		end
	end
end
QEL.this(activate)
)LUA";

const char* const kFloodHandler = R"LUA(
QEL.this(function()
	local text = msg and msg.msg
	if type(text) ~= "string" then return end
	if text == "ready" then
		PAGE_READY = true
		log("wv: flood page ready\n")
	elseif text:sub(1, 5) == "done " then
		log("wv: flood page posted " .. text:sub(6) .. "\n")
	else
		flood_got = (flood_got or 0) + 1
		log(string.format("wv: flood message %d of %d bytes, %d waiting\n", flood_got, #text, __rts__:GetCurrentQueueSize()))
	end
end)
)LUA";

const char* const kFloodPage = R"HTML(<html><body><script>
function post(text) { return window.webkit.messageHandlers.activate.postMessage({filename: "flood_handler.lua", msg: text}); }
window.QEL = {receive: function(file, text) {
  var count = parseInt(text.substr(3), 10);
  var big = "x".repeat(4 * 1024 * 1024);
  var refused = 0;
  for (var i = 0; i < count; i++)
    if (post(big) === false) refused++;
  post("done " + count + " refused " + refused);
}};
post("ready");
</script></body></html>
)HTML";

// A view with a room of 16 MB (the pages' cap lowered to 32 MB) whose page
// has eight frames of its own origin; each "go <count> <kind>" makes every
// frame post count messages of 1 MB of ASCII ("ascii") or of a million CJK
// characters, 3 MB in UTF-8 ("cjk"), and the page then says how many were
// posted and how many refused in all.
const char* const kFramesLoop = R"LUA(
local dir = KelmEngine.GetAppCommandLineByParam("testdir", "")
local function activate()
	if not view then
		QEL.GetAttributeObject():SetField("MaxPageBufferedBytes", 33554432)
		QEL.AddPublicFile("flood_handler.lua", 1)
		view = WebView.createWebView(0, 0, 320, 200)
		view:loadUrl("file://" .. dir .. "/frames.html")
		return
	end
	if PAGE_READY and not phase then
		phase = 1
		view:activate("flood_handler.lua", "go 40 ascii")
	elseif phase == 1 and PAGE_DONE == 1 then
		-- the page hears of its room again at the next event pump, which
		-- comes before the next activation of this file
		phase = 2
	elseif phase == 2 then
		phase = 3
		view:activate("flood_handler.lua", "go 10 cjk")
	end
end
QEL.this(activate)
)LUA";

const char* const kFramesHandler = R"LUA(
QEL.this(function()
	local text = msg and msg.msg
	if type(text) ~= "string" then return end
	if text == "ready" then
		PAGE_READY = true
		log("wv: frames page ready\n")
	elseif text:sub(1, 5) == "done " then
		PAGE_DONE = (PAGE_DONE or 0) + 1
		log("wv: frames page posted " .. text:sub(6) .. "\n")
	else
		log(string.format("wv: frames message of %d bytes\n", #text))
	end
end)
)LUA";

const char* const kFramesPage = R"HTML(<html><body><script>
function post(text) { return window.webkit.messageHandlers.activate.postMessage({filename: "flood_handler.lua", msg: text}); }
var frames = [], loaded = 0;
window.QEL = {receive: function(file, text) {
  var parts = text.split(" ");
  var posted = 0, refused = 0;
  for (var f = 0; f < frames.length; f++) {
    var r = frames[f].contentWindow.flood(parseInt(parts[1], 10), parts[2]);
    posted += r[0];
    refused += r[1];
  }
  var report = function () { if (post("done " + parts[2] + " " + posted + " refused " + refused) === false) setTimeout(report, 50); };
  report();
}};
var source = "<html><body><script>window.flood = function (count, kind) {" +
  "var big = kind === 'cjk' ? '\u6f22'.repeat(1 << 20) : 'x'.repeat(1 << 20), posted = 0, refused = 0;" +
  "for (var i = 0; i < count; i++) {" +
  "if (window.webkit.messageHandlers.activate.postMessage({filename: 'flood_handler.lua', msg: big}) === false) refused++; else posted++; }" +
  "return [posted, refused]; };<\/script></body></html>";
for (var i = 0; i < 8; i++) {
  var frame = document.createElement("iframe");
  frame.onload = function () { if (++loaded === 8) post("ready"); };
  frame.srcdoc = source;
  document.body.appendChild(frame);
  frames.push(frame);
}
</script></body></html>
)HTML";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// A top-level window of the display.
struct TopWindow
{
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool mapped = false;
};

std::vector<TopWindow> TopWindows()
{
    std::vector<TopWindow> result;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return result;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.c_class == InputOutput)
                result.push_back({children[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable});
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return result;
}

std::optional<TopWindow> WindowOfSize(int width, int height)
{
    for (const TopWindow& w : TopWindows())
        if (w.width == width && w.height == height)
            return w;
    return std::nullopt;
}

/// What a window manager's close button sends: WM_DELETE_WINDOW.
void AskToClose(Window window)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

class KelmWebViewProgramTest : public KelmTest::XvfbTest
{
protected:
    static void SetUpTestSuite()
    {
        KelmTest::UseHeadlessWebKit();
        KelmTest::XvfbTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        KelmTest::XvfbTest::SetUp();
        if (IsSkipped())
            return;
        char dir[] = "/tmp/kelm_webview_program_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        std::ofstream(m_dir + "/main_loop.lua") << kMainLoop;
        std::ofstream(m_dir + "/page_handler.lua") << kPageHandler;
        std::ofstream(m_dir + "/page.html") << kPage;
        std::ofstream(m_dir + "/worker.lua") << kWorker;
    }

    void TearDown() override
    {
        m_kelm.reset();
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    void Start(const std::vector<std::string>& extraArgs, KelmTest::ChildProcess::Environment env = {})
    {
        std::vector<std::string> args = {"bootstrapper=main_loop.lua", "writablepath=" + m_dir, "testdir=" + m_dir};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        env.push_back({"ALSOFT_DRIVERS", "null"});
        m_kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, m_dir, args, env);
        ASSERT_TRUE(m_kelm->Started());
    }

    std::string Log() const { return ReadFile(m_dir + "/log.txt"); }
    bool WaitForLog(const std::string& text, double seconds = 60.0) const
    {
        return WaitFor([&] { return Log().find(text) != std::string::npos; }, seconds);
    }

    std::string m_dir;
    std::unique_ptr<KelmTest::ChildProcess> m_kelm;
};
} // namespace

TEST_F(KelmWebViewProgramTest, ScriptsDriveViewsUntilTheyEnd)
{
#ifndef KELM_PROGRAM_HAS_WEBKIT
    GTEST_SKIP() << "kelm was built without WebKitGTK: its views have no window (see the test without a display)";
#endif
    Start({});
    ASSERT_TRUE(WaitForLog("wv: setup done\n")) << Log();
    const std::string page = "file://" + m_dir + "/page.html";
    EXPECT_NE(Log().find("wv: attributes valid true true\n"), std::string::npos) << Log();
    EXPECT_NE(Log().find("wv: closed twice, handle false, attribute false\n"), std::string::npos) << Log();

    // Two distinct views loaded their pages, the second the address set
    // through its attribute object.
    EXPECT_TRUE(WaitForLog("wv: page loaded " + page + "\n")) << Log();
    EXPECT_TRUE(WaitForLog("wv: page loaded " + page + "?url\n")) << Log();
    // The message went into the page and came back through the public file unchanged.
    EXPECT_TRUE(WaitForLog("wv: echo equal true ")) << Log();

    // Window geometry: moved and resized in the render window's frame; the
    // hidden view is unmapped; the view closed twice and the collected one are gone.
    std::optional<TopWindow> render, moved;
    ASSERT_TRUE(WaitFor([&] {
        render = WindowOfSize(1280, 720);
        moved = WindowOfSize(333, 222);
        return render && moved && moved->mapped && moved->x == render->x + 40 && moved->y == render->y + 8;
    }, 20.0)) << "render " << (render ? std::to_string(render->x) + "," + std::to_string(render->y) : "none")
              << " view " << (moved ? std::to_string(moved->x) + "," + std::to_string(moved->y) : "none");
    EXPECT_TRUE(WaitFor([] {
        const auto hidden = WindowOfSize(301, 201);
        return hidden && !hidden->mapped;
    }, 20.0));
    EXPECT_TRUE(WaitFor([] { return !WindowOfSize(302, 202) && !WindowOfSize(303, 203); }, 20.0));
    EXPECT_EQ(Log().find("?collected"), std::string::npos) << Log();

    for (const char* entry : {"createWebView", "createSubViewView"})
        EXPECT_TRUE(WaitForLog(std::string("wv: worker ") + entry + " false WebView." + entry + ": main thread only\n"))
            << Log();

    // The user closes the last view's window: the script's handle and the
    // copy in its table are empty, and calls on them do nothing.
    std::optional<TopWindow> closing;
    ASSERT_TRUE(WaitFor([&] { return (closing = WindowOfSize(304, 204)) && closing->mapped; }, 20.0));
    AskToClose(closing->id);
    ASSERT_TRUE(WaitForLog("wv: user closed: handle false, kept false\n")) << Log();
    EXPECT_EQ(m_kelm->WaitForExit(60.0), 0) << Log();
    EXPECT_EQ(Log().find("after user close"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("after close"), std::string::npos) << Log();
}

TEST_F(KelmWebViewProgramTest, WithoutADisplayEveryMethodDoesNothing)
{
    // No display for the views (and no window): handles and methods work,
    // views have no window, nothing reaches a page.
    Start({"servermode=true", "exitaftersetup=true"}, {{"DISPLAY", ""}});
    ASSERT_EQ(m_kelm->WaitForExit(60.0), 0) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("wv: attributes valid true true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("wv: closed twice, handle false, attribute false\n"), std::string::npos) << log;
    EXPECT_NE(log.find("wv: exiting\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("wv: page"), std::string::npos) << log;
    EXPECT_EQ(log.find("wv: echo"), std::string::npos) << log;
}

// A page that posts 160 MB in one go: its messages count against the cap of
// page messages (a view may hold half of it) until the main state has
// processed them, so when the first of them is processed no more than that
// wait behind it, and those past it were refused with a line. (The flood is
// in memory once anyway, in WebKit's own buffers, before the engine is handed
// its first message: the engine's size says nothing about its own part.)
TEST_F(KelmWebViewProgramTest, APageFloodStaysUnderItsCap)
{
#ifndef KELM_PROGRAM_HAS_WEBKIT
    GTEST_SKIP() << "kelm was built without WebKitGTK: its views have no pages";
#endif
    std::ofstream(m_dir + "/main_loop.lua") << kFloodLoop;
    std::ofstream(m_dir + "/flood_handler.lua") << kFloodHandler;
    std::ofstream(m_dir + "/flood.html") << kFloodPage;
    Start({});
    ASSERT_TRUE(WaitForLog("wv: flood page ready\n")) << Log();
    std::ofstream(m_dir + "/go40") << "go";
    const std::string posted = "wv: flood page posted 40 refused ";
    ASSERT_TRUE(WaitForLog(posted, 120.0)) << Log();
    const std::string first = "wv: flood message 1 of 4194304 bytes, ";
    ASSERT_TRUE(WaitForLog(first)) << Log();
    const std::string log = Log();
    const int waiting = std::atoi(log.c_str() + log.find(first) + first.size());
    // what waits holds at most a view's part of the cap: 128 MB, of which
    // each message's text takes more than its 4 MB (31 of them), and the
    // page's small closing message
    EXPECT_LE(waiting, 128 / 4) << log;
    // those past it were refused: in the page, by the bridge's script, before
    // they were posted (or, should one get that far, by the engine)
    const int refused = std::atoi(log.c_str() + log.find(posted) + posted.size());
    const bool engineRefused = log.find("warning: message from web view 0 to flood_handler.lua is refused: the messages of web pages that "
                                        "wait hold as many bytes as they may\n") != std::string::npos;
    EXPECT_TRUE(refused > 0 || engineRefused) << log;
}

// A burst far past the view's room (400 messages of 4 MB, 1.6 GB) is refused
// in the page before it is posted: what the page hands WebKit for the engine
// is at most the view's room, and the page is told which were refused.
TEST_F(KelmWebViewProgramTest, ABurstPastTheViewsRoomIsRefusedInThePage)
{
#ifndef KELM_PROGRAM_HAS_WEBKIT
    GTEST_SKIP() << "kelm was built without WebKitGTK: its views have no pages";
#endif
    std::ofstream(m_dir + "/main_loop.lua") << kFloodLoop;
    std::ofstream(m_dir + "/flood_handler.lua") << kFloodHandler;
    std::ofstream(m_dir + "/flood.html") << kFloodPage;
    Start({});
    ASSERT_TRUE(WaitForLog("wv: flood page ready\n")) << Log();
    std::ofstream(m_dir + "/go400") << "go";
    const std::string posted = "wv: flood page posted 400 refused ";
    ASSERT_TRUE(WaitForLog(posted, 120.0)) << Log();
    const std::string log = Log();
    const int refused = std::atoi(log.c_str() + log.find(posted) + posted.size());
    // a view's room is 128 MB: no more than 32 messages of 4 MB were posted
    EXPECT_GE(refused, 400 - 32) << log;
    EXPECT_LT(refused, 400) << log;
    std::printf("kelm's peak after the burst: %ld kB\n", StatusKB(m_kelm->Pid(), "VmHWM"));
}

// The frames of a page share their view's room, counted in the UTF-8 bytes
// the engine holds: eight frames posting 1 MB messages have as many posted
// as the view's room holds (not eight times that), a million CJK characters
// count as the 3 MB they take, and the engine refuses none of what was
// posted because it never gets more than the room.
TEST_F(KelmWebViewProgramTest, TheFramesOfAPageShareItsViewsRoomInUtf8Bytes)
{
#ifndef KELM_PROGRAM_HAS_WEBKIT
    GTEST_SKIP() << "kelm was built without WebKitGTK: its views have no pages";
#endif
    std::ofstream(m_dir + "/main_loop.lua") << kFramesLoop;
    std::ofstream(m_dir + "/flood_handler.lua") << kFramesHandler;
    std::ofstream(m_dir + "/frames.html") << kFramesPage;
    // freed memory is given back at once, so that the process's size shows what it holds
    Start({}, MemoryMeasuringEnvironment());
    ASSERT_TRUE(WaitForLog("wv: frames page ready\n")) << Log();
    const long before = StatusKB(m_kelm->Pid(), "VmRSS");
    ASSERT_TRUE(WaitForLog("wv: frames page posted cjk ", 120.0)) << Log();
    const long peak = StatusKB(m_kelm->Pid(), "VmHWM");
    std::printf("eight frames posting past their view's room: kelm grew from %ld kB to %ld kB\n", before, peak);
    const std::string log = Log();
    constexpr int kRoomMB = 16;
    for (const auto& [kind, mb] : {std::pair<const char*, int>{"ascii", 1}, {"cjk", 3}})
    {
        const std::string posted = std::string("wv: frames page posted ") + kind + " ";
        const std::size_t at = log.find(posted);
        ASSERT_NE(at, std::string::npos) << log;
        const int count = std::atoi(log.c_str() + at + posted.size());
        EXPECT_LE(count * mb, kRoomMB) << kind << "\n" << log.substr(at, 200);
        EXPECT_GT(count, 0) << kind;
    }
    EXPECT_EQ(log.find("is refused: the messages of web pages that wait hold as many bytes as they may"), std::string::npos) << log;
    EXPECT_EQ(log.find("messages refused from web view"), std::string::npos) << log;
    // What the view's room holds, and WebKit's own copies of the messages it
    // hands over (the page's script values in the engine's process until
    // WebKit collects them, the UTF-8 text it makes of each): without the
    // view's one room the frames posted 20 times the room.
    EXPECT_LT(peak - before, 4 * kRoomMB * 1024L) << "kelm grew from " << before << " kB to " << peak << " kB";
}
