/*
 * Turns a raw command line into start-up settings: it completes the text, applies the parsed keys,
 * picks the game-loop file and loads the engine configuration. The boot-strapper must be settled
 * before the configuration is loaded, because it may name that file; the two steps share the
 * CBootStrapper singleton. Effects on the application go through IStartupHost, while folders, log
 * and events belong to global objects. A command line that arrives later is wrapped as script code
 * and fired as a system event.
 */
#include "app/AppStartup.h"

#include "app/BootStrapper.h"
#include "app/CommandLineParams.h"
#include "app/Event.h"
#include "app/EventsCenter.h"
#include "app/KelmEngineSettings.h"
#include "io/KelmFile.h"
#include "io/PathResolver.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <atomic>
#include <cstring>

namespace KelmEngine
{
namespace
{
constexpr unsigned kRootDirectory = 0;
constexpr unsigned kConfigDirectory = 11;

bool IsNonEmpty(const char* v)
{
    return v && v[0] != '\0';
}

/** The file of a script address: without the runtime state in parentheses before it. */
std::string AddressFile(const std::string& address)
{
    // For "(gl)script/gameinterface.lua" the parenthesis closes at index 3 and the result is
    // "script/gameinterface.lua"; an address with no leading parenthesis, or with an unclosed one,
    // comes back whole.
    const size_t close = address.size() > 0 && address[0] == '(' ? address.find(')') : std::string::npos;
    return close == std::string::npos ? address : address.substr(close + 1);
}
} // namespace

void CAppStartup::VerifyCommandLine(const char* commandLine, std::string& out)
{
    // Null keeps what out already holds, so the text can also be completed in place.
    if (commandLine)
        out = commandLine;
    if (out.find("bootstrapper") != std::string::npos)
        return;

    // ".lua" is tried only when no ".qel" occurs at all: in "a.qel b.lua" the first word gets the
    // prefix.
    size_t d = out.rfind(".qel");
    if (d == std::string::npos)
        d = out.rfind(".lua");
    if (d != std::string::npos)
    {
        // The word begins after the nearest space before the extension: in "dev=. main.lua" that
        // space is at index 5, so the insertion at 6 gives "dev=. bootstrapper=main.lua".
        const size_t space = out.rfind(' ', d);
        out.insert(space == std::string::npos ? 0 : space + 1, "bootstrapper=");
        return;
    }

    CKelmFile config;
    if (config.OpenFile("config.txt", true, nullptr, false, SOURCE_DEFAULT) && !config.isEof())
    {
        std::string value;
        // The attribute goes at the end, so when CCommandLineParams parses the result, a key
        // present in both parts takes its value from here.
        if (config.GetNextAttribute("cmdline", value) && value.find("bootstrapper") != std::string::npos)
            out = out + " " + value;
    }
}

bool CAppStartup::InitCommandLineParams(CCommandLineParams& params, IStartupHost& host)
{
    // A script may hand the engine a new command line: in sandbox mode the keys that move the
    // writable and development folders or the log file (places the engine writes and reads)
    // are not taken from it.
    const bool sandbox = KelmEngineSettings::IsSandboxMode();
    for (const char* key : {"writablepath", "logfile", "dev"})
    {
        // The null default matters: a non-null one would be stored in the map by the lookup
        // itself.
        const char* refused = sandbox ? params.GetAppCommandLineByParam(key, nullptr) : nullptr;
        if (refused != nullptr)
            CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to take %s=%s from a command line in sandbox mode, which is not allowed\r\n", key, refused);
    }

    const char* value = sandbox ? nullptr : params.GetAppCommandLineByParam("writablepath", nullptr);
    if (IsNonEmpty(value))
        CKelmFile::SetWritablePath(value);

    // The value's text is not read: a non-empty one, even "3", selects level 0.
    value = params.GetAppCommandLineByParam("assetlog_level", nullptr);
    if (IsNonEmpty(value))
        host.SetAssetLoaderLogLevel(0);

    value = sandbox ? nullptr : params.GetAppCommandLineByParam("logfile", nullptr);
    if (IsNonEmpty(value))
        CLogger::GetSingleton().SetLogFile(value);

    const char* serverMode = params.GetAppCommandLineByParam("servermode", nullptr);
    const char* noGraphics = params.GetAppCommandLineByParam("i", nullptr);
    // The comparison is exact, so "1" or "True" leaves rendering on. Either key alone is enough to
    // switch it off.
    const bool disable3D = (serverMode && std::strcmp(serverMode, "true") == 0) ||
                           (noGraphics && std::strcmp(noGraphics, "true") == 0);
    host.Enable3DRendering(!disable3D);

    value = sandbox ? nullptr : params.GetAppCommandLineByParam("dev", nullptr);
    // Unlike the keys above, an empty value counts here: "dev=" selects the root directory, just
    // as "." and "/" do.
    if (value)
    {
        const std::string dev = value;
        if (dev.empty() || dev == "." || dev == "/")
            CKelmFile::SetDevDirectory(CKelmFile::GetCurDirectory(kRootDirectory));
        else
            CKelmFile::SetDevDirectory(dev);
    }
    return true;
}

void CAppStartup::LogStartupLinesOnce(const std::string& moduleDir, const std::string& packagesDir,
                                      const std::string& workingDir)
{
    static std::atomic<bool> s_logged{false};
    // exchange sets the flag and returns its old value in one step, so of two threads arriving
    // together just one writes the lines.
    if (s_logged.exchange(true))
        return;
    CLogger& log = CLogger::GetSingleton();
    log.WriteFormated_WithTime("QEL Runtime started\n");
    log.WriteFormated("QEL bin dir: %s\n", moduleDir.c_str());
    if (packagesDir.empty())
        log.WriteFormated("no packages at: %s\n", packagesDir.c_str());
    log.WriteFormated("WorkingDir: %s\n", workingDir.c_str());
    log.WriteFormated("WritablePath: %s\n", CKelmFile::GetWritablePath().c_str());
}

bool CAppStartup::FindBootStrapper(CCommandLineParams& params)
{
    CLogger& log = CLogger::GetSingleton();
    CBootStrapper* boot = CBootStrapper::GetSingleton();
    const char* fromCmd = params.GetAppCommandLineByParam("bootstrapper", "");
    std::string name = fromCmd ? fromCmd : "";
    // A file already held by the singleton is used only when the command line names none. IsEmpty
    // compares with the default name, so holding the default counts as holding nothing.
    if (name.empty() && !boot->IsEmpty())
    {
        name = boot->GetMainLoopFile();
        log.WriteFormated("try bootstrapper in loadpackage command: %s\n", name.c_str());
    }
    // An empty name makes LoadFromFile read its default XML file, so a failure is then not logged
    // as an error but still leads to the fallback. The fallback ends in ".lua", so it is taken as
    // the game-loop file without being opened.
    if (!boot->LoadFromFile(name))
    {
        if (!name.empty())
            log.WriteFormated("error: can not find bootstrapper file at %s\n", name.c_str());
        boot->LoadFromFile(CBootStrapper::FallbackMainLoopFile());
        log.WriteFormated("We are using default bootstrapper at %s\n", CBootStrapper::FallbackMainLoopFile());
    }
    else if (!name.empty())
    {
        // the next start reads it again: nothing a sandboxed script writes may take its place
        CPathResolver::AddStartFile(name);
    }
    // An XML boot-strapper names a game-loop file other than itself, so that file is registered
    // separately, without its state prefix.
    CPathResolver::AddStartFile(AddressFile(boot->GetMainLoopFile()));
    log.WriteFormated("main loop: %s \n", boot->GetMainLoopFile().c_str());
    return true;
}

void CAppStartup::LoadEngineConfig(IStartupHost& host)
{
    const std::string configDir = CKelmFile::GetCurDirectory(kConfigDirectory);
    const std::string newConfig = configDir + "config.new.txt";
    const bool hasNewConfig = CKelmFile::DoesFileExist(newConfig.c_str(), false, false);
    // The host hears of the one-time file before settings are loaded, and even when the
    // boot-strapper names another file to read.
    host.SetHasNewConfig(hasNewConfig);

    const std::string defaultConfig = hasNewConfig ? newConfig : configDir + "config.txt";
    const std::string& named = CBootStrapper::GetSingleton()->GetConfigFile();
    // The boot-strapper's choice comes first, then "config.new.txt", then "config.txt".
    const std::string& file = named.empty() ? defaultConfig : named;
    // read again by the next start, whatever its name
    CPathResolver::AddStartFile(file);

    {
        // The inner block destroys this file object before the deletion below, which may concern
        // the same file.
        CKelmFile config;
        if (config.OpenFile(file.c_str(), true, nullptr, false, SOURCE_DEFAULT) && !config.isEof() &&
            config.getBuffer() && config.getSize() > 0)
        {
            // The text up to its first zero byte.
            host.LoadSettingsFromString(std::string(config.getBuffer()));
        }
    }

    // "config.new.txt" is for one start only, also when another file was read.
    if (hasNewConfig)
        CKelmFile::DeleteFile(newConfig.c_str(), false);
}

void CAppStartup::BootStrapAndLoadConfig(CCommandLineParams& params, IStartupHost& host)
{
    FindBootStrapper(params);
    LoadEngineConfig(host);
}

void CAppStartup::OnCmdLine(const std::string& text)
{
    // An empty text is still logged here; FireCmdLineEvent then drops it.
    CLogger::GetSingleton().WriteFormated("onCmdLine: %s", text.c_str());
    FireCmdLineEvent(text);
}

void CAppStartup::FireCmdLineEvent(const std::string& text)
{
    if (text.empty())
        return;
    std::string code = "msg=";
    QEL::QELHelper::EncodeStringInQuotation(code, (int)code.size(), text.c_str(), (int)text.size());
    code += ";";
    SystemEvent event(SystemEvent::SYS_COMMANDLINE, code, true);
    CEventsCenter::GetInstance()->FireEvent(event);
}
} // namespace KelmEngine
