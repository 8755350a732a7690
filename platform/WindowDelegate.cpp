#include "platform/WindowDelegate.h"

#include "app/CommandLineParams.h"
#include "app/Globals.h"
#include "app/IKelmEngineApp.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineAppOSX.h"
#include "app/KelmEngineSettings.h"
#include "platform/ConsoleWindowController.h"
#include "platform/DeviceInfo.h"
#include "platform/InputReceiver.h"
#include "platform/KelmEngineMediaPlayer.h"
#include "platform/PlatformScriptServices.h"
#include "platform/RenderWindowSDL.h"
#include "util/Logger.h"
#include "util/MidiMsg.h"
#include "util/StringHelper.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace KelmEngine
{
    namespace
    {
        WindowDelegate* s_delegate = nullptr;
        /** Console output waiting for the event pump, at most (the console shows far less). */
        const size_t MaxPendingConsoleBytes = 4u << 20;
        WindowDelegate::AppFactory s_appFactory;
        WindowDelegate::UrlHandler s_urlHandler;
        std::function<void(int)> s_languageHandler;

        std::string MachineIdProvider()
        {
            return DeviceInfo::GetMachineID();
        }
    }

    WindowDelegate* WindowDelegate::sharedDelegate()
    {
        if (!s_delegate)
            s_delegate = new WindowDelegate();
        return s_delegate;
    }

    void WindowDelegate::closeDelegate()
    {
        delete s_delegate;
        s_delegate = nullptr;
    }

    void WindowDelegate::SetAppFactory(AppFactory factory) { s_appFactory = std::move(factory); }
    void WindowDelegate::SetUrlHandler(UrlHandler handler) { s_urlHandler = std::move(handler); }
    void WindowDelegate::SetLanguageHandler(std::function<void(int)> handler) { s_languageHandler = std::move(handler); }

    void WindowDelegate::RegisterPlatformServices()
    {
        RenderWindowSDL::RegisterFactories();
        RenderWindowSDL::SetAppStateSource([] {
            CKelmEngineAppBase* app = CGlobals::GetApp();
            return app ? int(app->GetAppState()) : 0;
        });
        KelmEngineSettings::SetMachineIDProvider(&MachineIdProvider);
        // scripts open the console window through the settings' "AllocConsole"; the render
        // window's event pump feeds it, so a server has none
        KelmEngineSettings::SetConsoleOpener([] {
            if (RenderWindowSDL::GetCurrent())
                sharedDelegate()->openConsoleWindow();
            else
                CLogger::GetSingleton().WriteFormated("warning: the console window needs the render window; none is open\n");
        });
        CMidiMsg::GetSingleton().SetMediaPlayer(&KelmEngineMediaPlayer::GetSingleton());
        PlatformScriptServices::Register();
        RegisterInputOnlyGUIRoot();
    }

    WindowDelegate::~WindowDelegate()
    {
        closeConsoleWindow();
        DestroyEngine();
    }

    void WindowDelegate::applicationDidFinishLaunching()
    {
        InitLanguage();
        startup();
    }

    int WindowDelegate::InitLanguage()
    {
        std::string language, country;
        DeviceInfo::SplitLocale(DeviceInfo::GetPreferredLanguage(), language, country);
        const int number = DeviceInfo::LanguageTypeFromCode(language);
        if (s_languageHandler)
            s_languageHandler(number);
        else
            KelmEngineSettings::GetSingleton().SetCurrentLanguage(number);
        return number;
    }

    bool WindowDelegate::startup()
    {
        // A server has no window: the frame loop runs the script frame only.
        CCommandLineParams probe(m_commandLine.c_str());
        const char* serverMode = probe.GetAppCommandLineByParam("servermode", nullptr);
        bool windowUnavailable = false;
        if (!(serverMode && std::strcmp(serverMode, "true") == 0))
        {
            m_renderWindow = new RenderWindowSDL(1280, 720);
            m_renderWindow->addref();
            if (!m_renderWindow->IsValid())
            {
                m_renderWindow->Release();
                m_renderWindow = nullptr;
                windowUnavailable = true;
            }
        }
        m_app = s_appFactory ? s_appFactory() : CreateKelmEngineApp();
        if (m_renderWindow)
            m_renderWindow->PollEvents();
        // An opened URL is never the command line: it could name the writable
        // folder, the log file or the boot-strapper. Scripts get it as an event.
        if (!m_app || !m_app->InitApp(m_renderWindow, m_commandLine.c_str()))
        {
            CLogger::GetSingleton().WriteFormated("Initialize KelmEngineApp failed.");
            return false;
        }
        // Logged once the command line has placed the log.
        if (windowUnavailable)
            CLogger::GetSingleton().WriteFormated(
                "warning: no render window could be created (no display); running in server mode\n");
        if (!m_url.empty())
        {
            const std::string url = std::move(m_url);
            m_url.clear();
            openURLs({url});
        }
        m_app->Run(nullptr);
        DestroyEngine();
        return true;
    }

    void WindowDelegate::DestroyEngine()
    {
        if (m_app)
        {
            IKelmEngineApp* app = m_app;
            m_app = nullptr;
            m_returnCode = app->GetReturnCode();
            delete app;
        }
        if (m_renderWindow)
        {
            RenderWindowSDL* window = m_renderWindow;
            m_renderWindow = nullptr;
            window->Release();
        }
    }

    void WindowDelegate::openURLs(const std::vector<std::string>& urls)
    {
        if (m_app)
        {
            for (const std::string& url : urls)
            {
                if (s_urlHandler)
                    s_urlHandler(m_app, url);
                else if (auto* base = dynamic_cast<CKelmEngineAppBase*>(m_app))
                    base->onCmdLine(url);
            }
        }
        else if (!urls.empty())
            m_url = urls.front();
    }

    bool WindowDelegate::windowShouldClose()
    {
        return m_renderWindow ? m_renderWindow->OnShouldClose() : true;
    }

    void WindowDelegate::applicationWillTerminate()
    {
        DestroyEngine();
    }

    // ---------------------------------------------------------------------------
    // console

    void WindowDelegate::openConsoleWindow()
    {
        if (!m_consoleController)
            m_consoleController = std::make_unique<ConsoleWindowController>();
        // in front of the other windows, also when it was open already
        m_consoleController->ShowWindow();
        StopPipe();
        int fds[2];
        if (pipe(fds) != 0)
        {
            std::perror("Unable to redirect output");
            return;
        }
        m_pipeRead = fds[0];
        m_pipeWrite = fds[1];
        std::fflush(stdout);
        std::fflush(stderr);
        if (m_savedStdout < 0)
            m_savedStdout = dup(STDOUT_FILENO);
        if (m_savedStderr < 0)
            m_savedStderr = dup(STDERR_FILENO);
        if (dup2(m_pipeWrite, STDERR_FILENO) != STDERR_FILENO || dup2(m_pipeWrite, STDOUT_FILENO) != STDOUT_FILENO)
        {
            std::perror("Unable to redirect output");
            return;
        }
        const int readFd = m_pipeRead;
        m_pipeReader = std::thread([this, readFd] {
            char buf[4096];
            for (;;)
            {
                const ssize_t n = read(readFd, buf, sizeof(buf));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> lock(m_pipeMutex);
                m_pipeData.append(buf, size_t(n));
                // output that no pump takes keeps only its newest lines
                if (m_pipeData.size() > MaxPendingConsoleBytes)
                {
                    const size_t cut = m_pipeData.find('\n', m_pipeData.size() - MaxPendingConsoleBytes);
                    m_pipeData.erase(0, cut == std::string::npos ? m_pipeData.size() : cut + 1);
                }
            }
        });
        if (!m_consolePump)
            m_consolePump = RenderWindowSDL::AddEventPump([this] { handleNotification(); });
    }

    void WindowDelegate::handleNotification()
    {
        if (m_consoleController && m_consoleController->IsCloseRequested())
        {
            closeConsoleWindow();
            return;
        }
        // standard output into a pipe is fully buffered: what was written so far goes now
        if (m_pipeWrite >= 0)
            std::fflush(stdout);
        std::string data;
        {
            std::lock_guard<std::mutex> lock(m_pipeMutex);
            data.swap(m_pipeData);
        }
        if (data.empty() || !m_consoleController)
            return;
        // Text that is not UTF-8 is dropped.
        std::u16string text;
        if (StringHelper::UTF8ToUTF16(data, text))
            m_consoleController->trace(text);
    }

    void WindowDelegate::StopPipe()
    {
        if (m_pipeWrite < 0 && m_pipeRead < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        // Give the standard streams back before the pipe goes, so writes never block.
        if (m_savedStdout >= 0)
        {
            dup2(m_savedStdout, STDOUT_FILENO);
            close(m_savedStdout);
            m_savedStdout = -1;
        }
        if (m_savedStderr >= 0)
        {
            dup2(m_savedStderr, STDERR_FILENO);
            close(m_savedStderr);
            m_savedStderr = -1;
        }
        if (m_pipeWrite >= 0)
            close(m_pipeWrite);
        m_pipeWrite = -1;
        if (m_pipeReader.joinable())
            m_pipeReader.join();
        if (m_pipeRead >= 0)
            close(m_pipeRead);
        m_pipeRead = -1;
    }

    void WindowDelegate::closeConsoleWindow()
    {
        if (!m_consoleController)
            return;
        if (m_consolePump)
        {
            RenderWindowSDL::RemoveEventPump(m_consolePump);
            m_consolePump = 0;
        }
        StopPipe();
        m_consoleController.reset();
    }

    bool WindowDelegate::IsUrlArgument(const std::string& arg)
    {
        // A scheme of two or more letters, digits, '+', '-' or '.', starting with
        // a letter, then a colon; a name="value" pair has its '=' first.
        if (arg.size() < 3 || !std::isalpha(static_cast<unsigned char>(arg[0])))
            return false;
        for (size_t i = 1; i < arg.size(); ++i)
        {
            const unsigned char c = static_cast<unsigned char>(arg[i]);
            if (c == ':')
                return i >= 2;
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
                return false;
        }
        return false;
    }

    void WindowDelegate::SplitArguments(int argc, char** argv, std::string& commandLine, std::vector<std::string>& urls)
    {
        commandLine.clear();
        for (int i = 1; i < argc; ++i)
        {
            const std::string arg = argv[i];
            if (IsUrlArgument(arg))
            {
                urls.push_back(arg);
                continue;
            }
            if (!commandLine.empty())
                commandLine += ' ';
            // The shell has removed the quotes of name="value" pairs: a value with
            // blanks, commas or semicolons is quoted again so it stays one value.
            const size_t eq = arg.find('=');
            const bool needsQuotes = eq != std::string::npos && arg.find_first_of(" ,;", eq) != std::string::npos &&
                                     (eq + 1 >= arg.size() || arg[eq + 1] != '"');
            if (needsQuotes)
                commandLine += arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
            else
                commandLine += arg;
        }
    }

    int RunShell(int argc, char** argv)
    {
        WindowDelegate::RegisterPlatformServices();
        WindowDelegate* delegate = WindowDelegate::sharedDelegate();
        std::string commandLine;
        std::vector<std::string> urls;
        WindowDelegate::SplitArguments(argc, argv, commandLine, urls);
        delegate->SetStartupCommandLine(commandLine);
        delegate->openURLs(urls);
        delegate->InitLanguage();
        const bool started = delegate->startup();
        if (!started)
        {
            // Start-up failed: the window stays until the user closes it.
            while (RenderWindowSDL* window = delegate->GetRenderWindow())
            {
                if (window->ShouldClose() || !window->IsValid())
                    break;
                window->PollEvents();
                usleep(16000);
            }
        }
        const int code = started ? delegate->GetReturnCode() : 1;
        WindowDelegate::closeDelegate();
        return code;
    }
}
