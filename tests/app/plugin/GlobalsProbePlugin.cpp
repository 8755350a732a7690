// A plug-in that the engine program loads in its tests: activated, it writes to
// the engine's log which of the engine's global accessors answer. Its symbols
// come from the program that loads it.
#include "app/Globals.h"
#include "util/Logger.h"

extern "C" {
__attribute__((visibility("default"))) const char* LibDescription() { return "kelm globals probe"; }
__attribute__((visibility("default"))) unsigned long long LibVersion() { return 1; }
__attribute__((visibility("default"))) int LibActivate(int type, void*)
{
    using KelmEngine::CGlobals;
    KelmEngine::CLogger::GetSingleton().WriteFormated(
        "probe %d: selection=%d ocean=%d light=%d world=%d state=%d terrain=%d materials=%d providers=%d network=%d\n", type,
        CGlobals::GetSelectionManager() != nullptr, CGlobals::GetOceanManager() != nullptr, CGlobals::GetLightManager() != nullptr,
        CGlobals::GetWorldInfo() != nullptr, CGlobals::GetSceneState() != nullptr, CGlobals::GetGlobalTerrain() != nullptr,
        CGlobals::GetBlockMaterialManager() != nullptr, CGlobals::GetDataProviderManager() != nullptr,
        CGlobals::GetNetworkLayer() != nullptr);
    return 0;
}
}
