// The shell's start-up order, opened URLs, language and console, with the
// offscreen video driver and an application whose start-up is recorded.
#include "platform/WindowDelegate.h"

#include "app/KelmEngineAppOSX.h"
#include "platform/ConsoleWindowController.h"
#include "platform/RenderWindowSDL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace KelmEngine;

namespace
{
    // What the application was asked to do, in call order, and the answer InitApp is to give.
    struct Record
    {
        std::vector<std::string> calls;
        bool initResult = true;
    };
    // The delegate creates the application through the factory, so the application finds the
    // running test's record through this pointer. It is valid between SetUp and TearDown.
    Record* g_record = nullptr;

    // Stands in for the real application: it logs each call and its Run returns at once instead of
    // looping, so startup() comes back to the test.
    class RecordingApp : public CKelmEngineAppOSX
    {
    public:
        bool InitApp(IRenderWindow* window, const char* commandLine) override
        {
            // An entry reads "InitApp window []" for a window and an empty command line; the
            // brackets make the empty text visible.
            g_record->calls.push_back(std::string("InitApp ") + (window ? "window " : "null ") + "[" + commandLine + "]");
            return g_record->initResult;
        }
        int Run(void*) override
        {
            g_record->calls.push_back("Run");
            // A URL that arrives while the engine runs.
            WindowDelegate::sharedDelegate()->openURLs({"late://one", "late://two"});
            return 0;
        }
        void onCmdLine(const std::string& text) override { g_record->calls.push_back("onCmdLine " + text); }
    };

    class WindowDelegateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Has to be set before startup() creates a window, so that the tests need no display.
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            g_record = &m_record;
            WindowDelegate::SetAppFactory([] { return new RecordingApp(); });
            WindowDelegate::SetLanguageHandler([this](int n) { m_language = n; });
        }
        void TearDown() override
        {
            // The delegate goes first, while the record is still reachable for an application it
            // may hold. The language handler is cleared because it captures this fixture, which is
            // destroyed after the test.
            WindowDelegate::closeDelegate();
            WindowDelegate::SetAppFactory(nullptr);
            WindowDelegate::SetLanguageHandler(nullptr);
            g_record = nullptr;
        }
        Record m_record;
        // -1 is none of the numbers the tests expect, so it shows a handler that was never called.
        int m_language = -1;
    };
}

TEST_F(WindowDelegateTest, LanguageFromTheFirstPreferredLanguage)
{
    // The first entry of a colon-separated list decides, so "pt_BR:en" gives 11. Region and
    // character set may follow the language, as in "nb_NO.UTF-8".
    const std::pair<const char*, int> cases[] = {{"pt_BR:en", 11}, {"zh-Hant", 1}, {"sv", 0}, {"nb_NO.UTF-8", 13}};
    for (const auto& [value, number] : cases)
    {
        setenv("LANGUAGE", value, 1);
        EXPECT_EQ(WindowDelegate::sharedDelegate()->InitLanguage(), number) << value;
        EXPECT_EQ(m_language, number);
    }
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    unsetenv("LANGUAGE");
}

TEST_F(WindowDelegateTest, StartupOrderAndUrlsNeverBecomeTheCommandLine)
{
    WindowDelegate* d = WindowDelegate::sharedDelegate();
    // The URL carries text shaped like start-up options. It must arrive through onCmdLine and
    // leave InitApp's command line empty. Before start-up one URL is held, the first; the second
    // is dropped.
    d->openURLs({"kelm://open writablepath=\"/etc\" logfile=x", "kelm://dropped"});
    EXPECT_EQ(d->GetPendingUrl(), "kelm://open writablepath=\"/etc\" logfile=x");
    EXPECT_TRUE(d->startup());
    // The held URL is delivered between InitApp and Run. Both URLs that arrive during Run are
    // delivered, in order.
    const std::vector<std::string> expected = {"InitApp window []", "onCmdLine kelm://open writablepath=\"/etc\" logfile=x",
        "Run", "onCmdLine late://one", "onCmdLine late://two"};
    EXPECT_EQ(m_record.calls, expected);
    // The loop ended: application and window are gone.
    EXPECT_EQ(d->GetApp(), nullptr);
    EXPECT_EQ(d->GetRenderWindow(), nullptr);
}

TEST_F(WindowDelegateTest, StartedWithoutUrlGivesAnEmptyCommandLine)
{
    EXPECT_TRUE(WindowDelegate::sharedDelegate()->startup());
    // front() on an empty vector is undefined, so an empty record has to stop the test here.
    ASSERT_FALSE(m_record.calls.empty());
    EXPECT_EQ(m_record.calls.front(), "InitApp window []");
}

TEST_F(WindowDelegateTest, FailedInitAppKeepsTheWindow)
{
    m_record.initResult = false;
    WindowDelegate* d = WindowDelegate::sharedDelegate();
    EXPECT_FALSE(d->startup());
    EXPECT_NE(d->GetRenderWindow(), nullptr);
    EXPECT_NE(d->GetApp(), nullptr);
    // Neither Run nor onCmdLine may follow a failed InitApp.
    EXPECT_EQ(m_record.calls, std::vector<std::string>{"InitApp window []"});
    // The answer is true and the window is also marked for closing; the window itself stays until
    // applicationWillTerminate.
    EXPECT_TRUE(d->windowShouldClose());
    EXPECT_TRUE(d->GetRenderWindow()->ShouldClose());
    d->applicationWillTerminate();
    EXPECT_EQ(d->GetRenderWindow(), nullptr);
}

TEST_F(WindowDelegateTest, ConsoleMirrorsStandardOutput)
{
    WindowDelegate* d = WindowDelegate::sharedDelegate();
    d->closeConsoleWindow(); // nothing open: nothing happens
    d->openConsoleWindow();
    ConsoleWindowController* console = d->GetConsoleController();
    ASSERT_NE(console, nullptr);
    std::printf("to the console\n");
    // stdout is buffered, so the text reaches the console's pipe just after a flush; stderr is
    // unbuffered and needs none.
    std::fflush(stdout);
    std::fprintf(stderr, "and errors\n");
    // Output arrives asynchronously, so this polls for up to 200 x 10 ms, about two seconds,
    // calling handleNotification each round. A timeout is not reported here but by the text checks
    // at the end.
    for (int i = 0; i < 200 && console->GetTextUTF8().find("and errors") == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d->handleNotification();
    }
    d->openConsoleWindow(); // a second open reuses the controller with a new pipe
    EXPECT_EQ(d->GetConsoleController(), console);
    std::printf("after reopen\n");
    std::fflush(stdout);
    for (int i = 0; i < 200 && console->GetTextUTF8().find("after reopen") == std::string::npos; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d->handleNotification();
    }
    // Copied before closing, because the controller is gone afterwards. It must hold the lines
    // from before the second open too, so reopening keeps earlier text.
    const std::string text = console->GetTextUTF8();
    d->closeConsoleWindow();
    EXPECT_EQ(d->GetConsoleController(), nullptr);
    EXPECT_NE(text.find("to the console\n"), std::string::npos);
    EXPECT_NE(text.find("and errors\n"), std::string::npos);
    EXPECT_NE(text.find("after reopen\n"), std::string::npos);
    // The streams are back: a large write does not block on a pipe nobody reads.
    std::string big(1 << 17, 'x');
    std::fwrite(big.data(), 1, 16, stdout);
    std::printf("\n");
}

TEST_F(WindowDelegateTest, ArgumentsSplitIntoTheCommandLineAndUrls)
{
    // A colon alone does not make a URL: an equals sign before it marks an option, and a single
    // letter before it, as in C:\x, is not taken as a scheme. An equals sign after the scheme does
    // no harm, and slashes are not required, as mailto shows.
    const std::pair<const char*, bool> words[] = {{"ulmora://open?x=1", true}, {"https://a/b=c", true}, {"mailto:a@b", true},
        {"bootstrapper=a:b.lua", false}, {"script/main.lua", false}, {"/abs/main.lua", false}, {"x:", false},
        {"a=b", false}, {"C:\\x", false}, {"", false}};
    for (const auto& [word, isUrl] : words)
        EXPECT_EQ(WindowDelegate::IsUrlArgument(word), isUrl) << word;

    const char* argv[] = {"kelm", "servermode=true", "ulmora://open?page=1", "title=a b", "loadpackage=x;y", "main.lua",
        "q=\"kept\"", "later:one"};
    std::string commandLine;
    std::vector<std::string> urls;
    WindowDelegate::SplitArguments(8, const_cast<char**>(argv), commandLine, urls);
    // The program name is skipped and the URLs are taken out. Values with a space or semicolon
    // gain quotes around the value alone, so title=a b becomes title="a b"; a value already quoted
    // is not quoted twice.
    EXPECT_EQ(commandLine, "servermode=true title=\"a b\" loadpackage=\"x;y\" main.lua q=\"kept\"");
    EXPECT_EQ(urls, (std::vector<std::string>{"ulmora://open?page=1", "later:one"}));
}

TEST_F(WindowDelegateTest, ServerModeStartsWithoutAWindow)
{
    WindowDelegate* d = WindowDelegate::sharedDelegate();
    d->SetStartupCommandLine("servermode=true frames=2");
    d->openURLs({"kelm://open"});
    EXPECT_TRUE(d->startup());
    // With servermode=true InitApp gets a null window and the command line unchanged, while URLs
    // keep the same places around Run as with a window.
    const std::vector<std::string> expected = {"InitApp null [servermode=true frames=2]", "onCmdLine kelm://open", "Run",
        "onCmdLine late://one", "onCmdLine late://two"};
    EXPECT_EQ(m_record.calls, expected);
}
