// kelm_apidoc: writes the script API reference. It registers every layer as
// kelm does, lets a scripting state receive the script API from the same
// registration lists kelm's states use, and writes what the binding layer
// told it with the descriptions of the source tree's ".api" files. It opens
// no window and runs no script.
//
//   kelm_apidoc <source folder> <pages folder>   writes the pages
//   kelm_apidoc --check <source folder>          writes nothing
//   kelm_apidoc --places                         prints where every entry runs
//                                                (CScriptApiReference::PlaceList)
//   kelm_apidoc --paths <source folder>          prints every entry whose arguments
//                                                name files (CScriptApiReference::PathList)
//
// Either fails (exit 1, naming each problem) while a registered name has no
// description, a description names what is not registered, or its arguments
// or results do not fit the registered forms.
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/observer.hpp"
#include "kelm/EngineLayers.h"
#include "app/EventBinding.h"
#include "app/EventNames.inc"
#include "app/apidoc/ScriptApiReference.h"
#include "database/script/LuaSqlite3.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
/// The pages of what a new engine script state (the type of the main state)
/// receives, in the order its start gives it: the QEL library, its handle as
/// __rts__, then the engine library.
std::map<std::string, std::string> MakeReference(const KelmEngine::CScriptApiDescriptions& docs,
                                                 std::vector<std::string>& problems, std::string* places = nullptr,
                                                 std::string* paths = nullptr)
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
    if (places)
        *places = reference.PlaceList();
    if (paths)
        *paths = reference.PathList(docs, problems);
    else
    {
        // the kinds of arguments are checked with every description
        std::vector<std::string> kinds;
        reference.PathList(docs, kinds);
        problems.insert(problems.end(), kinds.begin(), kinds.end());
    }
    return reference.Pages(docs, problems);
}

/// The page of the keys' event ids, made from the engine's own tables: every key's name and
/// id (what "_k" and "_ku" events give scripts as virtual_key) and the keyboard scan code that
/// produces it (what KelmUI.IsKeyPressed takes), in the order of the ids.
std::string KeyEventsPage()
{
    KelmEngine::CEventBinding::StaticInit();
    std::string page = std::string(KelmEngine::kScriptApiReferenceMarker) +
        "\n\n# Key event ids\n\n"
        "The id of every key as the engine names it: `virtual_key` in the code that "
        "`KelmScene.RegisterEvent` runs for key presses (`\"_k...\"`) and releases (`\"_ku...\"`) is this id, "
        "a number scripts write themselves (the names are not script values). The scan code is what "
        "`KelmUI.IsKeyPressed` takes; none is shown for a key no scan code gives.\n\n"
        "| key | event id | scan code |\n|---|---|---|\n";
    const std::string prefix = "EM_KEY_";
    for (const KelmEngine::EventNames::NameEntry& e : KelmEngine::EventNames::kEventNames)
    {
        const std::string name = e.name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string scan;
        for (int code = 0; code < KelmEngine::CEventBinding::SCANCODE_TABLE_SIZE; ++code)
        {
            if (KelmEngine::CEventBinding::ScancodeToKeyTable[code] == e.id)
            {
                char text[16];
                std::snprintf(text, sizeof(text), "%d (0x%02X)", code, code);
                scan = text;
                break;
            }
        }
        page += "| `" + name + "` | " + std::to_string(e.id) + " | " + scan + " |\n";
    }
    return page;
}

/// The names the SQLite module's page gives in the first column of its tables ("| `open` |",
/// "| `changes`, `total_changes` |").
std::set<std::string> TableNames(const std::string& page)
{
    std::set<std::string> names;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);)
    {
        if (line.compare(0, 2, "| ") != 0)
            continue;
        const std::size_t end = line.find(" |", 2);
        const std::string cell = line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at))
        {
            const std::size_t close = cell.find('`', at + 1);
            if (close == std::string::npos)
                break;
            names.insert(cell.substr(at + 1, close - at - 1));
            at = close + 1;
        }
    }
    return names;
}

/// The page of the scripts' SQLite module: its text is written beside the module
/// (database/script/SQLite.md); every function and backup method the module gives a
/// script must be named in one of its tables, and the tables name nothing else.
std::string SQLitePage(const std::string& sources, std::vector<std::string>& problems)
{
    const std::string source = sources + "/database/script/SQLite.md";
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.is_open() || text.str().empty())
    {
        problems.push_back(source + ": cannot be read");
        return {};
    }
    std::set<std::string> given;
    lua_State* L = luaL_newstate();
    lua_pushcfunction(L, KelmInfoCenter::luaopen_sqlite3);
    lua_call(L, 0, 1);
    for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION)
            given.insert(lua_tostring(L, -2));
    luaL_getmetatable(L, ":sqlite3:bu");
    for (lua_pushnil(L); lua_istable(L, -2) && lua_next(L, -2) != 0; lua_pop(L, 1))
    {
        const std::string name = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
        if (lua_type(L, -1) == LUA_TFUNCTION && name.compare(0, 2, "__") != 0)
            given.insert(name);
    }
    lua_close(L);
    const std::set<std::string> named = TableNames(text.str());
    for (const std::string& name : given)
        if (!named.count(name))
            problems.push_back(source + ": the module's function " + name + " is not described");
    for (const std::string& name : named)
        if (!given.count(name))
            problems.push_back(source + ": " + name + " is described but the module has no such function");
    return std::string(KelmEngine::kScriptApiReferenceMarker) + "\n\n" + text.str();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--places")
    {
        KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
        KelmEngine::RegisterEngineLayers();
        KelmScripting::RegisterScriptApis();
        KelmEngine::CScriptApiDescriptions none;
        std::vector<std::string> problems;
        std::string places;
        MakeReference(none, problems, &places);
        KelmEngine::UnregisterEngineLayers();
        std::fputs(places.c_str(), stdout);
        return places.empty() ? 1 : 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--paths")
    {
        KelmEngine::CScriptApiDescriptions docs;
        std::vector<std::string> problems;
        if (!docs.ReadTree(argv[2], problems))
            return 1;
        KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
        KelmEngine::RegisterEngineLayers();
        KelmScripting::RegisterScriptApis();
        std::string paths;
        MakeReference(docs, problems, nullptr, &paths);
        KelmEngine::UnregisterEngineLayers();
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s\n", p.c_str());
        std::fputs(paths.c_str(), stdout);
        return paths.empty() || !problems.empty() ? 1 : 0;
    }
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: kelm_apidoc <source folder> <pages folder>\n"
                             "       kelm_apidoc --check <source folder>\n"
                             "       kelm_apidoc --places\n"
                             "       kelm_apidoc --paths <source folder>\n");
        return 2;
    }
    const std::string sources = argv[check ? 2 : 1];
    KelmEngine::CScriptApiDescriptions docs;
    std::vector<std::string> problems;
    if (!docs.ReadTree(sources, problems))
    {
        std::fprintf(stderr, "error: cannot read the source folder %s\n", sources.c_str());
        return 1;
    }
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    // The log goes to standard output only: no log.txt where the program runs.
    KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
    KelmEngine::RegisterEngineLayers();
    KelmScripting::RegisterScriptApis();
    std::map<std::string, std::string> pages = MakeReference(docs, problems);
    if (!pages.empty())
    {
        pages["KeyEvents.md"] = KeyEventsPage();
        pages["SQLite.md"] = SQLitePage(sources, problems);
    }
    KelmEngine::UnregisterEngineLayers();
    if (pages.empty())
    {
        std::fprintf(stderr, "error: no script state could be made\n");
        return 1;
    }
    // The pages are written even when descriptions do not fit (the writer of
    // a description sees where it lands); the run still fails.
    std::string error;
    if (!check && !KelmEngine::WriteScriptApiReference(pages, argv[2], error))
    {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    if (!problems.empty())
    {
        for (const std::string& p : problems)
            std::fprintf(stderr, "%s\n", p.c_str());
        std::fprintf(stderr, "error: the script API descriptions do not fit the registrations (%zu problems)\n",
                     problems.size());
        return 1;
    }
    return 0;
}
