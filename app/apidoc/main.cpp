// kelm_apidoc: writes the script API reference into the folder given as its
// one argument. It registers every layer as kelm does, lets a scripting state
// receive the script API from the same registration lists kelm's states use,
// and writes what the binding layer told it. It opens no window and runs no
// script.
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/observer.hpp"
#include "app/EngineLayers.h"
#include "app/apidoc/ScriptApiReference.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
/// The pages of what a new engine script state (the type of the main state)
/// receives, in the order its start gives it: the QEL library, its handle as
/// __rts__, then the engine library.
std::map<std::string, std::string> MakeReference()
{
    const auto state = std::make_shared<QEL::CQELRuntimeState>("apidoc", QEL::QELRuntimeStateType_QEL_Kelm);
    lua_State* L = state->GetLuaState();
    if (L == nullptr)
        return {};
    // The told overloads are read once every registration has run: nothing
    // they belong to may be collected before.
    lua_gc(L, LUA_GCSTOP, 0);
    KelmEngine::CScriptApiReference reference;
    luabind::set_registration_observer(&reference);
    reference.StartLibrary(L, "QEL");
    state->LoadQELLib();
    state->SetRuntimeState(state);
    reference.StartLibrary(L, "engine");
    state->LoadKelmLib();
    reference.Finish(L);
    luabind::set_registration_observer(nullptr);
    return reference.Pages();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kelm_apidoc <folder>\n");
        return 2;
    }
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    // The log goes to standard output only: no log.txt where the program runs.
    KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
    KelmEngine::RegisterEngineLayers();
    KelmScripting::RegisterScriptApis();
    const std::map<std::string, std::string> pages = MakeReference();
    KelmEngine::UnregisterEngineLayers();
    if (pages.empty())
    {
        std::fprintf(stderr, "error: no script state could be made\n");
        return 1;
    }
    std::string error;
    if (!KelmEngine::WriteScriptApiReference(pages, argv[1], error))
    {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
