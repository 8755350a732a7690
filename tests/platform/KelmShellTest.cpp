// The kelm program itself under a private Xvfb display: the shell opens the
// 1280 x 720 window titled "Ulmora", applies the interface language, hands a
// URL argument to scripts as the command-line event, and xdotool input,
// the clipboard (through xclip) and the shell opener reach and serve scripts;
// the console window shows the program's output, and two-finger trackpad
// gestures (pushed into its SDL event queue by a plug-in) reach scripts.
#include "PlatformTestSupport.h"
#include "tests/KelmChildProcess.h"
#include "tests/io/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // The test's game-loop file: it registers the event handlers when it is
    // loaded, and every half second logs the clipboard when it changed (on one line:
    // its line breaks written as '|').
    const char* const kMainLoop = R"LUA(
local dir = KelmEngine.GetAppCommandLineByParam("testdir", "")
KelmScene.RegisterEvent("_k_test", dir .. "/on_key.lua")
KelmScene.RegisterEvent("_s_test", dir .. "/on_cmd.lua")
KelmScene.RegisterEvent("_md_test", dir .. "/on_click.lua")
KelmScene.RegisterEvent("_mu_test", dir .. "/on_release.lua")
KelmScene.RegisterEvent("_s_end_test", ";if event_type == 3 then log('end of simulation\\n') end")
local frames, lastClip, gestures = 0, nil, 0
local trackpad = KelmEngine.GetAppCommandLineByParam("trackpad", "")
local function activate()
	frames = frames + 1
	-- a trackpad gesture each time the test asks for one, from a plug-in in the given package
	if trackpad ~= "" and KelmIO.DoesFileExist(dir .. "/gesture_" .. (gestures + 1)) then
		gestures = gestures + 1
		QEL.activate("KelmTrackpadGesture.so", {})
		log("gesture " .. gestures .. "\n")
	end
	if frames == 1 then
		if trackpad ~= "" then
			KelmAsset.OpenArchive(trackpad)
			local target = KelmUI.CreateUIObject("container", "wheel_target", "_lt", 600, 0, 300, 300)
			target.onmousewheel = ";wheel_total = (wheel_total or 0) + mouse_wheel; log('wheel total: ' .. wheel_total .. '\\n')"
			target:AttachToRoot()
		end
		log("title: " .. KelmEngine.GetWindowText() .. "\n")
		log("language: " .. tostring(KelmEngine.GetAttributeObject():GetField("CurrentLanguage", -1)) .. "\n")
		log("copied: " .. tostring(KelmMisc.CopyTextToClipboard("kelm clip \226\156\147")) .. "\n")
		log("shell open: " .. tostring(KelmGlobal.ShellExecute("open", dir .. "/doc.txt", "", "", 1)) .. "\n")
		log("shell browser: " .. tostring(KelmGlobal.ShellExecute("openExternalBrowser", "https://example.com/", "", "", 1)) .. "\n")
		KelmEngine.SetWindowText("Kelm test window")
		if KelmEngine.GetAppCommandLineByParam("console", "") == "true" then
			KelmEngine.GetAttributeObject():CallField("AllocConsole")
			log("console text \226\156\147\n")
		end
		log("ready\n")
		if KelmEngine.GetAppCommandLineByParam("dialog", "") == "true" then
			local t = {filter = "text/*"}
			local ok = KelmGlobal.OpenFileDialog(t)
			log("dialog: " .. tostring(ok) .. " " .. tostring(t.filename) .. "\n")
		end
	end
	local clip = KelmMisc.GetTextFromClipboard()
	if clip ~= lastClip then
		lastClip = clip
		log("clipboard: [" .. (clip:gsub("\n", "|")) .. "]\n")
	end
end
QEL.this(activate)
)LUA";

    /** One kelm process with its own writable folder under the test's Xvfb. */
    class KelmShellTest : public KelmTest::XvfbTest
    {
    protected:
        void SetUp() override
        {
            KelmTest::XvfbTest::SetUp();
            if (IsSkipped())
                return;
            char dir[] = "/tmp/kelm_shell_XXXXXX";
            ASSERT_NE(mkdtemp(dir), nullptr);
            m_dir = dir;
            std::ofstream(m_dir + "/main_loop.lua") << kMainLoop;
            std::ofstream(m_dir + "/on_key.lua") << "QEL.this(function() log(\"key: \" .. tostring(virtual_key) .. \"\\n\") end)\n";
            std::ofstream(m_dir + "/on_cmd.lua") << "QEL.this(function() log(\"cmdline: \" .. tostring(msg) .. \"\\n\") end)\n";
            std::ofstream(m_dir + "/on_click.lua")
                << "QEL.this(function() log(\"click: \" .. tostring(mouse_button) .. \" \" .. tostring(mouse_x) .. \" \" .. "
                   "tostring(mouse_y) .. \"\\n\") end)\n";
            std::ofstream(m_dir + "/on_release.lua")
                << "QEL.this(function() log(\"release: \" .. tostring(mouse_button) .. \" \" .. tostring(mouse_x) .. \" \" .. "
                   "tostring(mouse_y) .. \"\\n\") end)\n";
            // The desktop opener the shell starts: it records what it was asked to open.
            fs::create_directories(m_dir + "/bin");
            const std::string opener = m_dir + "/bin/xdg-open";
            std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << m_dir << "/opened.txt\"\n";
            chmod(opener.c_str(), 0755);
        }

        void TearDown() override
        {
            m_kelm.reset();
            if (!m_dir.empty())
                fs::remove_all(m_dir);
        }

        void Start(const std::vector<std::string>& extraArgs, const char* language = "de_DE.UTF-8")
        {
            std::vector<std::string> args = {"bootstrapper=" + m_dir + "/main_loop.lua", "writablepath=" + m_dir,
                "testdir=" + m_dir};
            args.insert(args.end(), extraArgs.begin(), extraArgs.end());
            const std::string path = m_dir + "/bin:" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
            m_kelm = std::make_unique<KelmTest::ChildProcess>(KELM_PROGRAM, "", args,
                KelmTest::ChildProcess::Environment{{"PATH", path}, {"LANGUAGE", language}, {"ALSOFT_DRIVERS", "null"}});
            ASSERT_TRUE(m_kelm->Started());
        }

        std::string Log() const { return ReadFile(m_dir + "/log.txt"); }

        /** Waits until the file holds the text; false after the time-out. */
        static bool WaitForText(const std::string& file, const std::string& text, double seconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end)
            {
                if (ReadFile(file).find(text) != std::string::npos)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        }
        /** Polls until done() holds; false when it still does not after the time-out. */
        static bool WaitUntil(const std::function<bool()>& done, double seconds)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!done())
            {
                if (std::chrono::steady_clock::now() >= end)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return true;
        }
        bool WaitForLog(const std::string& text, double seconds = 30.0) const
        {
            return WaitForText(m_dir + "/log.txt", text, seconds);
        }

        /** The id of kelm's window, or 0 when none appears. */
        static Window FindKelmWindow()
        {
            std::string out;
            KelmTest::RunProgram({"xdotool", "search", "--sync", "--classname", "kelm"}, {}, &out, 20.0);
            return out.empty() ? 0 : std::stoul(out.substr(0, out.find('\n')));
        }

        /** The ids of kelm's windows (the render window, dialogs). */
        static std::vector<Window> KelmWindows()
        {
            std::string out;
            KelmTest::RunProgram({"xdotool", "search", "--classname", "kelm"}, {}, &out, 20.0);
            std::vector<Window> ids;
            std::istringstream lines(out);
            for (std::string line; std::getline(lines, line);)
                if (!line.empty())
                    ids.push_back(std::stoul(line));
            return ids;
        }

        /** The window's title (_NET_WM_NAME, UTF-8). */
        static std::string WindowTitle(Display* display, Window window)
        {
            Atom type;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            std::string title;
            if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                    XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success && data)
            {
                title.assign(reinterpret_cast<char*>(data), count);
                XFree(data);
            }
            return title;
        }

        static int Run(const std::vector<std::string>& args, std::string* out = nullptr, const std::string* in = nullptr)
        {
            return KelmTest::RunProgram(args, {}, out, 20.0, in);
        }

        std::string m_dir;
        std::unique_ptr<KelmTest::ChildProcess> m_kelm;
    };
}

TEST_F(KelmShellTest, WindowIs1280x720TitledUlmoraAndLanguageComesFromTheEnvironment)
{
    Start({});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    const std::string text = Log();
    EXPECT_NE(text.find("title: Ulmora\n"), std::string::npos) << text;
    EXPECT_NE(text.find("language: 4\n"), std::string::npos) << text;

    // The title a script set is the window's, and a screenshot of the window
    // has the content size.
    const Window id = FindKelmWindow();
    ASSERT_NE(id, 0u);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(WindowTitle(display, id), "Kelm test window");
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, id, &attributes));
    XImage* image = XGetImage(display, id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 1280);
    EXPECT_EQ(image->height, 720);
    XDestroyImage(image);
    XCloseDisplay(display);
}

TEST_F(KelmShellTest, UrlArgumentReachesScriptsAsTheCommandLineEventNotAsKeys)
{
    const std::string url = "ulmora://open?page=1&writablepath=/etc";
    Start({url});
    ASSERT_TRUE(WaitForLog("cmdline: " + url + "\n")) << Log();
    const std::string text = Log();
    // The URL's words are no command-line keys: the writable folder stays the test's.
    EXPECT_NE(text.find("WritablePath: " + m_dir), std::string::npos) << text;
    EXPECT_EQ(text.find("WritablePath: /etc"), std::string::npos) << text;
}

TEST_F(KelmShellTest, KeysAndClicksFromXdotoolReachScriptHandlers)
{
    Start({});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    const std::string id = std::to_string(FindKelmWindow());
    ASSERT_NE(id, "0");
    ASSERT_EQ(Run({"xdotool", "windowfocus", "--sync", id, "key", "z"}), 0);
    // Z is the engine's key id 198.
    EXPECT_TRUE(WaitForLog("key: 198\n", 10.0)) << Log();

    ASSERT_EQ(Run({"xdotool", "mousemove", "--window", id, "--sync", "100", "50", "click", "1"}), 0);
    EXPECT_TRUE(WaitForLog("click: left 100 50\n", 10.0)) << Log();
}

TEST_F(KelmShellTest, InputBuffersAreDrainedEveryFrame)
{
    Start({});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    const std::string id = std::to_string(FindKelmWindow());
    ASSERT_NE(id, "0");
    ASSERT_EQ(Run({"xdotool", "windowfocus", "--sync", id}), 0);
    // More input than a buffer holds: it is drained every frame, so every key
    // reaches the handler.
    const int kPresses = 700;
    std::vector<std::string> args = {"xdotool"};
    for (int i = 0; i < kPresses; ++i)
    {
        args.insert(args.end(), {"mousemove", "--window", id, std::to_string(10 + i % 500), "20"});
        if (i % 10 == 0)
            args.insert(args.end(), {"key", "z"});
    }
    ASSERT_EQ(Run(args), 0);
    ASSERT_EQ(Run({"xdotool", "key", "x"}), 0);
    ASSERT_TRUE(WaitForLog("key: 202\n", 20.0)) << Log(); // X, after every earlier input
    const std::string text = Log();
    // The log collapses a run of identical lines into "last message repeated N
    // times": such a line after a Z line counts N more.
    size_t zKeys = 0;
    std::istringstream lines(text);
    std::string line;
    bool previousWasZ = false;
    const auto isZ = [](const std::string& l) { return l.size() >= 8 && l.compare(l.size() - 8, 8, "key: 198") == 0; };
    while (std::getline(lines, line))
    {
        unsigned long long repeats = 0;
        if (isZ(line))
            ++zKeys;
        else if (previousWasZ && sscanf(line.c_str(), "last message repeated %llu times", &repeats) == 1)
            zKeys += repeats;
        if (line.rfind("last message repeated", 0) != 0)
            previousWasZ = isZ(line);
    }
    EXPECT_EQ(zKeys, size_t(kPresses / 10));
}

TEST_F(KelmShellTest, ClipboardIsSharedWithOtherPrograms)
{
    Start({});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    EXPECT_NE(Log().find("copied: true\n"), std::string::npos) << Log();
    std::string pasted;
    ASSERT_EQ(Run({"xclip", "-o", "-selection", "clipboard"}, &pasted), 0);
    EXPECT_EQ(pasted, "kelm clip \xE2\x9C\x93");

    const std::string text = "from xclip \xC3\xA4";
    ASSERT_EQ(Run({"xclip", "-i", "-selection", "clipboard"}, nullptr, &text), 0);
    EXPECT_TRUE(WaitForLog("clipboard: [" + text + "]\n", 10.0)) << Log();
}

TEST_F(KelmShellTest, ShellExecuteOpensFilesWithTheDesktopOpener)
{
    Start({});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    const std::string text = Log();
    EXPECT_NE(text.find("shell open: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("shell browser: false\n"), std::string::npos) << text;
    // The opener runs on its own: wait for both of its records.
    const std::string opened = m_dir + "/opened.txt";
    EXPECT_TRUE(WaitForText(opened, m_dir + "/doc.txt\n", 10.0)) << ReadFile(opened);
    EXPECT_TRUE(WaitForText(opened, "https://example.com/\n", 10.0)) << ReadFile(opened);
}

TEST_F(KelmShellTest, OpenFileDialogReturnsThePathTheUserPicks)
{
    const std::string picked = m_dir + "/pick.txt";
    std::ofstream(picked) << "picked\n";
    Start({"dialog=true"});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    // The chooser is a window of its own titled "Open".
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window dialog = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!dialog && std::chrono::steady_clock::now() < end)
    {
        for (Window id : KelmWindows())
            if (WindowTitle(display, id) == "Open")
                dialog = id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XCloseDisplay(display);
    ASSERT_NE(dialog, 0u);
    // Paste the path into the chooser's location field (typed text would race
    // its completion) and press Return. Keys that come before the chooser has
    // laid itself out are lost (slow, sanitized runs): try again until it answers.
    ASSERT_EQ(Run({"xclip", "-i", "-selection", "clipboard"}, nullptr, &picked), 0);
    const std::string answer = "dialog: true " + picked + "\n";
    bool answered = false;
    for (int attempt = 0; attempt < 6 && !answered; ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Run({"xdotool", "windowfocus", "--sync", std::to_string(dialog), "key", "ctrl+l", "ctrl+a", "ctrl+v"});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Run({"xdotool", "key", "Return"});
        answered = WaitForLog(answer, 10.0);
    }
    EXPECT_TRUE(answered) << Log();
}

namespace
{
    /** Asks the window to close as a window manager does (WM_DELETE_WINDOW). */
    void RequestClose(Display* display, Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
}

TEST_F(KelmShellTest, ConsoleWindowShowsTheOutputUntilItIsClosed)
{
    Start({"console=true"});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto findConsole = [&] {
        for (Window id : KelmWindows())
            if (WindowTitle(display, id) == "Console")
                return id;
        return Window(0);
    };
    Window console = 0;
    ASSERT_TRUE(WaitUntil([&] { return (console = findConsole()) != 0; }, 60.0));
    const std::string id = std::to_string(console);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, console, &attributes));
    // Clicks into the text view (a pressed button keeps the keyboard otherwise), selects all
    // of its text and copies it, as a user would, and reads the clipboard back; the console
    // answers the clipboard's requests from its frames.
    const auto copyView = [&] {
        Run({"xdotool", "windowfocus", "--sync", id, "mousemove", "--window", id, "--sync", std::to_string(attributes.width / 2),
            std::to_string(attributes.height / 3), "click", "1", "key", "ctrl+a", "ctrl+c"});
        std::string copied;
        Run({"xclip", "-o", "-selection", "clipboard"}, &copied);
        return copied;
    };

    // The text view holds what the program wrote after the console opened (the keys are
    // pressed again until the copy holds it: the console takes them in its own time).
    const std::string shown = "console text \xE2\x9C\x93\nready\n";
    std::string copied;
    WaitUntil([&] { return (copied = copyView()).find(shown) != std::string::npos; }, 60.0);
    EXPECT_NE(copied.find(shown), std::string::npos) << copied;
    // The script reads the console's copy from the clipboard at once, and its read leaves the
    // copy there for other programs (through the render window, it waited a second for the
    // console and then emptied the clipboard).
    EXPECT_TRUE(WaitForLog("clipboard: [console text \xE2\x9C\x93|ready|", 60.0)) << Log();
    std::string kept;
    ASSERT_EQ(Run({"xclip", "-o", "-selection", "clipboard"}, &kept), 0);
    EXPECT_EQ(kept, copied);

    // "Clear" empties the view: what is copied afterwards holds none of the earlier text.
    // (The program logs clipboard changes: the last one is in the view before it is cleared,
    // and the one after it shows in the view only after the click, which came first.)
    const std::string sentinel = "from another program", after = "after clearing";
    ASSERT_EQ(Run({"xclip", "-i", "-selection", "clipboard"}, nullptr, &sentinel), 0);
    ASSERT_TRUE(WaitForLog("clipboard: [" + sentinel + "]\n", 60.0)) << Log();
    ASSERT_EQ(Run({"xdotool", "mousemove", "--window", id, "--sync", std::to_string(attributes.width - 30),
                  std::to_string(attributes.height - 15), "click", "1"}),
              0);
    ASSERT_EQ(Run({"xclip", "-i", "-selection", "clipboard"}, nullptr, &after), 0);
    ASSERT_TRUE(WaitForLog("clipboard: [" + after + "]\n", 60.0)) << Log();
    WaitUntil([&] { return (copied = copyView()).find("clipboard: [" + after + "]\n") != std::string::npos; }, 60.0);
    EXPECT_NE(copied.find("clipboard: [" + after + "]\n"), std::string::npos) << copied;
    EXPECT_EQ(copied.find(shown), std::string::npos) << copied;

    // Closing the window closes the console; the program goes on and still takes input.
    RequestClose(display, console);
    EXPECT_TRUE(WaitUntil([&] { return findConsole() == 0; }, 60.0));
    XCloseDisplay(display);
    const std::string window = std::to_string(FindKelmWindow());
    ASSERT_EQ(Run({"xdotool", "windowfocus", "--sync", window, "key", "z"}), 0);
    EXPECT_TRUE(WaitForLog("key: 198\n", 60.0)) << Log();
}

// Another program destroys the window (xdotool windowclose, as a window manager's
// kill does): X answers every later request on it with an error. That is a request
// to close: the frame loop ends and the engine shuts down in order, with no crash.
TEST_F(KelmShellTest, AWindowDestroyedByAnotherProgramEndsTheProgramInOrder)
{
    Start({});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    const Window id = FindKelmWindow();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(Run({"xdotool", "windowclose", std::to_string(id)}), 0);
    EXPECT_EQ(m_kelm->WaitForExit(60.0), 0) << Log();
    const std::string text = Log();
    const size_t gone = text.find("warning: the render window was destroyed by another program\n");
    ASSERT_NE(gone, std::string::npos) << text;
    // the shutdown after it: the end-of-simulation event, then the runtime's states stop
    const size_t end = text.find("end of simulation\n", gone);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_NE(text.find("QEL State main exited", end), std::string::npos) << text;
}

TEST_F(KelmShellTest, TwoFingerTrackpadDragsTheSceneWithTheRightButtonAndScrollsControls)
{
    // The gesture's plug-in comes in a package of the application, outside the writable folder.
    char packages[] = "/tmp/kelm_shell_pkg_XXXXXX";
    ASSERT_NE(mkdtemp(packages), nullptr);
    const std::string package = std::string(packages) + "/trackpad.zip";
    KelmFileTest::WriteStoredZip(package, {{"libKelmTrackpadGesture.so", ReadFile(KELM_TRACKPAD_PLUGIN)}});
    Start({"trackpad=" + package});
    ASSERT_TRUE(WaitForLog("ready\n")) << Log();
    const std::string id = std::to_string(FindKelmWindow());
    ASSERT_NE(id, "0");

    // Each gesture file runs one part of a gesture: fingers down, three moves, fingers up.
    int parts = 0;
    const auto gesturePart = [&] {
        std::ofstream(m_dir + "/gesture_" + std::to_string(++parts)) << "";
        return WaitForLog("gesture " + std::to_string(parts) + "\n", 10.0);
    };

    // Over the scene: the right button goes down where the mouse is and comes up where
    // the gesture moved it (three steps of 1/32 of the pad, 12.5 pixels each).
    ASSERT_EQ(Run({"xdotool", "mousemove", "--window", id, "--sync", "300", "200"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(gesturePart()) << Log();
    EXPECT_TRUE(WaitForLog("click: right 300 200\n", 10.0)) << Log();
    ASSERT_TRUE(gesturePart()) << Log();
    ASSERT_TRUE(gesturePart()) << Log();
    EXPECT_TRUE(WaitForLog("release: right 300 237\n", 10.0)) << Log();

    // Over a control that takes the wheel: wheel steps (3.125 lines a move, 3 steps each), no button.
    ASSERT_EQ(Run({"xdotool", "mousemove", "--window", id, "--sync", "700", "100"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(gesturePart()) << Log();
    EXPECT_TRUE(WaitForLog("wheel total: 9\n", 10.0)) << Log();
    const std::string text = Log();
    EXPECT_EQ(text.find("click: right 700"), std::string::npos) << text;
    EXPECT_EQ(text.find("release: right 7"), std::string::npos) << text;
    fs::remove_all(packages);
}
