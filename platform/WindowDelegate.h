#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KelmEngine
{
    class IKelmEngineApp;
    class RenderWindowSDL;
    class ConsoleWindowController;

    /** The process's shell: it sets the interface language, opens the render window,
    * creates the application object, runs it and destroys both at the end. Opened
    * URLs reach scripts only as command-line system events, never as the
    * application's command line. One instance per process; main thread only. */
    class WindowDelegate
    {
    public:
        typedef std::function<IKelmEngineApp*()> AppFactory;
        typedef std::function<void(IKelmEngineApp*, const std::string&)> UrlHandler;

        static WindowDelegate* sharedDelegate();
        static void closeDelegate();

        /** The application object's constructor; the desktop application by default. */
        static void SetAppFactory(AppFactory factory);
        /** Where opened URLs go once the application exists; by default the
        * application's onCmdLine, which logs the text and fires the command-line
        * system event. */
        static void SetUrlHandler(UrlHandler handler);
        /** Where the interface language number goes; by default the settings object. */
        static void SetLanguageHandler(std::function<void(int)> handler);

        /** Registers the platform's window and context factories, the machine-id
        * source, the MIDI player, the application-state source of input, the
        * shell and clipboard services of scripts and the input-only GUI root. */
        static void RegisterPlatformServices();

        ~WindowDelegate();

        void applicationDidFinishLaunching();
        /** Sets the interface language from the first preferred language; returns it. */
        int InitLanguage();
        /** Creates and runs the engine; returns when the frame loop ends (true) or
        * when start-up failed (false; the window stays open). */
        bool startup();
        /** URLs the desktop asked the application to open. */
        void openURLs(const std::vector<std::string>& urls);
        bool windowShouldClose();
        void applicationWillTerminate();

        /** A trusted command line for InitApp chosen by the program itself (not an
        * opened URL); empty by default. With servermode="true" no window is opened. */
        void SetStartupCommandLine(const std::string& commandLine) { m_commandLine = commandLine; }
        const std::string& GetStartupCommandLine() const { return m_commandLine; }
        /** The exit code the application asked for, kept after it is destroyed. */
        int GetReturnCode() const { return m_returnCode; }

        /** Whether a process argument is a URL to open ("scheme:..." with no "="
        * before the colon) rather than a word of the command line. */
        static bool IsUrlArgument(const std::string& arg);
        /** Splits the process arguments into the command line (name="value" pairs and
        * words, values with blanks quoted again) and the URLs to open. */
        static void SplitArguments(int argc, char** argv, std::string& commandLine, std::vector<std::string>& urls);
        const std::string& GetPendingUrl() const { return m_url; }

        /** Mirrors standard output and error into the console while it is open. */
        void openConsoleWindow();
        void closeConsoleWindow();
        /** Hands text read from the pipe to the console (main thread, from the event pump). */
        void handleNotification();
        ConsoleWindowController* GetConsoleController() const { return m_consoleController.get(); }

        RenderWindowSDL* GetRenderWindow() const { return m_renderWindow; }
        IKelmEngineApp* GetApp() const { return m_app; }

    private:
        WindowDelegate() = default;
        void DestroyEngine();
        void StopPipe();

        RenderWindowSDL* m_renderWindow = nullptr;
        IKelmEngineApp* m_app = nullptr;
        std::string m_url;
        std::string m_commandLine;
        int m_returnCode = 0;

        std::unique_ptr<ConsoleWindowController> m_consoleController;
        int m_pipeRead = -1;
        int m_pipeWrite = -1;
        int m_savedStdout = -1;
        int m_savedStderr = -1;
        std::thread m_pipeReader;
        std::mutex m_pipeMutex;
        std::string m_pipeData;
        int m_consolePump = 0;
    };

    /** The process entry of the desktop shell (kelm's main): name="value" words of
    * argv form the command line, URL arguments are opened (they reach scripts as
    * command-line events). Returns the application's exit code, or 1 when start-up
    * failed. */
    int RunShell(int argc, char** argv);
}
