// kelm: the engine executable. The platform shell sets the interface language,
// reads the name="value" pairs of the arguments as the command line, opens
// the 1280 x 720 render window unless servermode="true", runs the application
// object until it ends, and exits with the code a script asked for
// (KelmGlobal.Exit). URL arguments reach scripts as command-line events.
#include "app/EngineLayers.h"
#include "platform/WindowDelegate.h"

#include <clocale>

int main(int argc, char** argv)
{
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    KelmEngine::RegisterEngineLayers();
    const int code = KelmEngine::RunShell(argc, argv);
    KelmEngine::UnregisterEngineLayers();
    return code;
}
