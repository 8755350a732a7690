// kelm: the engine executable. Reads name="value" pairs from its arguments,
// opens a render window through the platform shell unless servermode="true",
// runs the application object until it ends, and exits with the code a
// script asked for (KelmGlobal.Exit).
#include "app/CommandLineParams.h"
#include "app/IRenderWindow.h"
#include "app/KelmEngineAppOSX.h"
#include "util/Logger.h"

#if defined(KELM_HAVE_PLATFORM_SHELL) && __has_include("platform/WindowDelegate.h")
#include "platform/WindowDelegate.h"
#define KELM_PLATFORM_SERVICES 1
#endif

#ifdef KELM_HAVE_AUDIO
#include "KelmScriptBindings/audio/KelmScriptingAudio.h"
#include "app/ClassDescriptor.h"
#include "audio/AudioEngine2.h"
#include "plugins/audio/KelmAudioEngine.h"
#endif

#include <clocale>
#include <cstring>
#include <string>

namespace
{
/// Joins the arguments into one command line. The shell has already removed
/// the quotes of name="value" pairs, so values with blanks are quoted again.
std::string BuildCommandLine(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (!line.empty())
            line += ' ';
        const size_t eq = arg.find('=');
        const bool needsQuotes = eq != std::string::npos && arg.find_first_of(" ,;", eq) != std::string::npos &&
                                 (eq + 1 >= arg.size() || arg[eq + 1] != '"');
        if (needsQuotes)
            line += arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
        else
            line += arg;
    }
    return line;
}

#ifdef KELM_HAVE_AUDIO
/// The audio manager starts the linked-in audio plug-in; scripts get KelmAudio.
void RegisterAudio()
{
    KelmEngine::CAudioEngine2& audio = KelmEngine::CAudioEngine2::GetInstance();
    audio.SetEngineFactory(
        [] { return static_cast<KelmEngine::IKelmAudioEngine*>(KelmEngine::AudioEngine_GetClassDesc()->Create(false)); });
    KelmEngine::IAudioEngine::SetInstance(&audio);
    KelmScripting::RegisterAudioScriptApi();
}
#endif
} // namespace

int main(int argc, char** argv)
{
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");

#ifdef KELM_PLATFORM_SERVICES
    // Window and context factories, machine id, MIDI player, input gating.
    KelmEngine::WindowDelegate::RegisterPlatformServices();
#endif

#ifdef KELM_HAVE_AUDIO
    RegisterAudio();
#endif

    const std::string commandLine = BuildCommandLine(argc, argv);
    KelmEngine::CCommandLineParams probe(commandLine.c_str());
    const char* serverMode = probe.GetAppCommandLineByParam("servermode", nullptr);
    const bool wantsServerMode = serverMode && std::strcmp(serverMode, "true") == 0;

    KelmEngine::IRenderWindow* window = nullptr;
    bool windowUnavailable = false;
    if (!wantsServerMode)
    {
        window = KelmEngine::CreateKelmRenderWindow(1024, 768);
        windowUnavailable = window == nullptr;
    }

    KelmEngine::CKelmEngineAppOSX* app = KelmEngine::CreateKelmEngineApp();
    if (!app->InitApp(window, commandLine.c_str()))
    {
        KelmEngine::CLogger::GetSingleton().WriteFormated("Initialize KelmEngineApp failed.\n");
        delete app;
        delete window;
        return 1;
    }
    if (windowUnavailable)
        KelmEngine::CLogger::GetSingleton().WriteFormated(
            "warning: no render window could be created (no platform shell or no display); running in server mode\n");

    app->Run(nullptr);
    const int code = app->GetReturnCode();
    delete app;
    delete window;
    return code;
}
