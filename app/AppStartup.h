#pragma once
#include <string>

namespace KelmEngine
{
class CCommandLineParams;

/// What the start-up steps need of the application object. The application
/// object implements it (or hands an adapter); every hook has a harmless
/// default so the steps also run on their own, e.g. in tools and tests.
class IStartupHost
{
public:
    virtual ~IStartupHost() = default;
    /// Switches 3D rendering on or off.
    virtual void Enable3DRendering(bool enable) {}
    /// Tells whether a one-time "config.new.txt" was found at start-up.
    virtual void SetHasNewConfig(bool hasNewConfig) {}
    /// The asynchronous asset loader's log level (0 logs every line).
    virtual void SetAssetLoaderLogLevel(int level) {}
    /// Loads "name = value" lines as dynamic fields of the engine settings object.
    virtual void LoadSettingsFromString(const std::string& text) {}
    /// Queues a file to be loaded and run in the main runtime state.
    virtual void LoadFileInMainState(const std::string& file) {}
};

/// The start-up steps of the application object that read the command line,
/// the boot-strapper and the engine configuration file. The application
/// object's operations of the same names call these.
class CAppStartup
{
public:
    /// Completes a command line into out: a bare ".qel"/".lua" word becomes a
    /// "bootstrapper=" pair; with neither, the "cmdline" attribute of
    /// "config.txt" is appended when it names a boot-strapper.
    static void VerifyCommandLine(const char* commandLine, std::string& out);

    /// Applies the engine's own keys ("writablepath", "assetlog_level",
    /// "logfile", "servermode", "i", "dev"). Always true.
    static bool InitCommandLineParams(CCommandLineParams& params, IStartupHost& host);

    /// Writes the start-up lines of the first command line of the process;
    /// later calls write nothing.
    static void LogStartupLinesOnce(const std::string& moduleDir, const std::string& packagesDir,
                                    const std::string& workingDir);

    /// Decides the game-loop file from the command line's "bootstrapper", a
    /// package description or "config/bootstrapper.xml", with the web-server
    /// script as the last resort. Always true.
    static bool FindBootStrapper(CCommandLineParams& params);

    /// Loads the engine configuration file into the settings object and
    /// deletes a one-time "config.new.txt".
    static void LoadEngineConfig(IStartupHost& host);

    /// FindBootStrapper, then LoadEngineConfig.
    static void BootStrapAndLoadConfig(CCommandLineParams& params, IStartupHost& host);

    /// A URL the application is asked to open: logs it and fires the
    /// command-line system event with "msg=<quoted text>;".
    static void OnCmdLine(const std::string& text);
    /// Fires the command-line system event alone (nothing for an empty text).
    static void FireCmdLineEvent(const std::string& text);
};
} // namespace KelmEngine
