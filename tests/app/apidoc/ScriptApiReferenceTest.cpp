#include "app/apidoc/ScriptApiReference.h"
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

using namespace luabind;
using KelmEngine::CScriptApiReference;

namespace
{
struct Shelf
{
    int count = 0;
    int Count() const { return count; }
    void SetCount(int c) { count = c; }
    bool Take(int n, int& left) const
    {
        left = count - n;
        return left >= 0;
    }
};

bool SameShelf(const Shelf& a, const Shelf& b) { return a.count == b.count; }
Shelf* FindShelf(const char*) { return nullptr; }
Shelf* ShelfAt(int) { return nullptr; }
void Note(const std::string&) {}
int PlainCount(lua_State* L)
{
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}

// The registrations of one library of a small script API, in the order
// given, written the way kelm_apidoc writes the engine's.
std::map<std::string, std::string> PagesOf(const std::vector<std::function<void(lua_State*)>>& registrations)
{
    LuaTestState s;
    lua_gc(s.L, LUA_GCSTOP, 0);
    CScriptApiReference reference;
    set_registration_observer(&reference);
    reference.StartLibrary(s.L, "QEL");
    for (const auto& r : registrations)
        r(s.L);
    reference.Finish(s.L);
    set_registration_observer(nullptr);
    return reference.Pages();
}

void BindFunctions(lua_State* L)
{
    // FindShelf names Shelf before Shelf is bound: the page still names the class.
    module(L)[namespace_("Store")[def("Find", &FindShelf), def("Find", &ShelfAt), def("Note", &Note)]];
}
void BindClass(lua_State* L)
{
    module(L)[namespace_("Store")[class_<Shelf>("Shelf")
                                      .def(constructor<>())
                                      .def("Take", &Shelf::Take, pure_out_value(_3))
                                      .def("__eq", &SameShelf)
                                      .property("count", &Shelf::Count, &Shelf::SetCount)
                                      .property("size", &Shelf::Count)]];
}
// What a hand-written binding leaves: a C function in a bound namespace, a
// table of its own, a value, and a Lua library function replaced.
void BindPlain(lua_State* L)
{
    lua_getglobal(L, "Store");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "Store");
    }
    lua_pushcfunction(L, &PlainCount);
    lua_setfield(L, -2, "Plain");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, &PlainCount);
    lua_setfield(L, -2, "Draw");
    lua_pushinteger(L, 4);
    lua_setfield(L, -2, "Layers");
    lua_setglobal(L, "Paint");
    lua_pushcfunction(L, &PlainCount);
    lua_setglobal(L, "print");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ScriptApiReference, PagesListEveryNamespaceClassAndOverload)
{
    const auto pages = PagesOf({&BindFunctions, &BindClass, &BindPlain});
    // One page per namespace and class, the globals and the index; the Lua
    // libraries the state started with have none.
    std::vector<std::string> names;
    for (const auto& [name, text] : pages)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Globals.md", "Paint.md", "README.md", "Shelf.md", "Store.md"}));

    const struct
    {
        const char* page;
        const char* what;
        const char* text;
    } rows[] = {
        {"Store.md", "overloads, in the order bound, the class linked", "| `Store.Find` | `string` | [`Shelf`](Shelf.md) |\n"
                                                                        "|  | `number` | [`Shelf`](Shelf.md) |\n"},
        {"Store.md", "no result", "| `Store.Note` | `string` | none |"},
        {"Store.md", "a C function bound by hand", "| `Store.Plain` | not declared | not declared |"},
        {"Store.md", "the classes bound in it", "Classes: [`Store.Shelf`](Shelf.md)"},
        {"Shelf.md", "constructor", "| `Store.Shelf` | none | [`Shelf`](Shelf.md) |"},
        {"Shelf.md", "method without its object, out-value as a result", "| `Take` | `number` | `boolean`, `number` |"},
        {"Shelf.md", "read-write property", "| `count` | `number` | read, write |"},
        {"Shelf.md", "read-only property", "| `size` | `number` | read |"},
        {"Shelf.md", "metamethod with both operands", "| `__eq` | [`Shelf`](Shelf.md), [`Shelf`](Shelf.md) | `boolean` |"},
        {"Paint.md", "a table of C functions", "| `Paint.Draw` | not declared | not declared |"},
        {"Paint.md", "a value", "| `Paint.Layers` | `number` |"},
        {"Globals.md", "a replaced Lua library function", "| `print` (in every script state) | not declared | not declared |"},
        {"README.md", "a namespace", "[`Store`](Store.md)"},
        {"README.md", "a table of C functions", "[`Paint`](Paint.md)"},
        {"README.md", "a class, where it is found", "[`Shelf`](Shelf.md) | `Store.Shelf`"},
    };
    for (const auto& r : rows)
        EXPECT_TRUE(Contains(pages.at(r.page), r.text)) << r.what << "\n" << pages.at(r.page);
    // The Lua library functions left as they were are not listed.
    EXPECT_FALSE(Contains(pages.at("Globals.md"), "`pairs`")) << pages.at("Globals.md");
    for (const auto& [name, text] : pages)
        EXPECT_EQ(0u, text.find(KelmEngine::kScriptApiReferenceMarker)) << name;
}

TEST(ScriptApiReference, PagesDoNotDependOnTheOrderOfRegistration)
{
    EXPECT_EQ(PagesOf({&BindFunctions, &BindClass, &BindPlain}), PagesOf({&BindPlain, &BindClass, &BindFunctions}));
}

TEST(ScriptApiReference, LibrariesAreNamedOnTheirPages)
{
    LuaTestState s;
    lua_gc(s.L, LUA_GCSTOP, 0);
    CScriptApiReference reference;
    set_registration_observer(&reference);
    reference.StartLibrary(s.L, "QEL");
    BindClass(s.L);
    reference.StartLibrary(s.L, "engine");
    BindFunctions(s.L);
    module(s.L)[namespace_("Later")[def("Note", &Note)]];
    reference.Finish(s.L);
    set_registration_observer(nullptr);
    const auto pages = reference.Pages();
    EXPECT_TRUE(Contains(pages.at("Shelf.md"), "in every script state")) << pages.at("Shelf.md");
    EXPECT_TRUE(Contains(pages.at("Later.md"), "in engine script states")) << pages.at("Later.md");
    // A namespace extended by a later library belongs to the first; what the
    // later one bound says where it is found.
    const std::string& store = pages.at("Store.md");
    EXPECT_TRUE(Contains(store, "Namespace `Store`, in every script state")) << store;
    EXPECT_TRUE(Contains(store, "| `Store.Note` (in engine script states) | `string` | none |")) << store;
}

class ScriptApiReferenceFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("kelm_apidoc_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Read(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::filesystem::path dir;
};

TEST_F(ScriptApiReferenceFolder, WritingRemovesOnlyPagesItMadeThatAreGone)
{
    const std::string marker = std::string(KelmEngine::kScriptApiReferenceMarker) + "\n";
    std::string error;
    ASSERT_TRUE(KelmEngine::WriteScriptApiReference(
        {{"README.md", marker + "index\n"}, {"Old.md", marker + "old\n"}}, dir.string(), error))
        << error;
    std::ofstream(dir / "Notes.md") << "written by hand\n";
    ASSERT_TRUE(KelmEngine::WriteScriptApiReference({{"README.md", marker + "new index\n"}}, dir.string(), error))
        << error;
    EXPECT_EQ(marker + "new index\n", Read("README.md"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Old.md"));
    EXPECT_EQ("written by hand\n", Read("Notes.md"));
}

TEST_F(ScriptApiReferenceFolder, AFolderThatCannotBeMadeIsAnError)
{
    std::ofstream(dir.string()) << "a file where the folder should be\n";
    std::string error;
    EXPECT_FALSE(KelmEngine::WriteScriptApiReference({{"README.md", "x"}}, (dir / "api").string(), error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(dir);
}
} // namespace
