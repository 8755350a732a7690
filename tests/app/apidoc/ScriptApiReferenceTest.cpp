/*
 * Feeds a small set of registrations to CScriptApiReference and checks the pages, problems and
 * path list that come back. Each run follows one path: a new Lua state, the reference installed as
 * registration observer, StartLibrary, the binding functions, Finish, the observer cleared, and
 * then the output asked for together with descriptions parsed from text. set_registration_observer
 * takes no state, so the observer is shared by whatever registers next and must be cleared before
 * the local reference dies. PagesOf wraps this path for tests that need only pages and problems.
 * Two further tests write pages into a temporary folder.
 */
#include "app/apidoc/ScriptApiReference.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "tests/KelmScriptBindings/LuaTestState.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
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
// The class that BindClass registers. Its members are the shapes a class page has to show: a
// getter with and without a setter, and a method with an output argument. The tests read the
// registrations and run no script, so the values it holds play no part.
struct Shelf
{
    int count = 0;
    int Count() const { return count; }
    void SetCount(int c) { count = c; }
    // Gives one result by return and one through left, and scripts see both as results. With count
    // 5 and n 7, left becomes -2 and the return is false; with n 5, left is 0 and the return is
    // true.
    bool Take(int n, int& left) const
    {
        left = count - n;
        return left >= 0;
    }
};

// A free function, so both operands are explicit arguments. Registered as "__eq" it must be listed
// with a and b, unlike Take, whose object is left out of the argument list.
bool SameShelf(const Shelf& a, const Shelf& b) { return a.count == b.count; }
// FindShelf and ShelfAt differ in their argument type and share the script name Find, which makes
// them two forms of one function. The signatures are what the pages are made from, so returning
// null is enough.
Shelf* FindShelf(const char*) { return nullptr; }
Shelf* ShelfAt(int) { return nullptr; }
void Note(const std::string&) {}
// Has the bare lua_CFunction signature, which says nothing about arguments or results; names and
// types for it can come only from a description. Called with two arguments it pushes 2, and the
// returned 1 tells Lua that one value on the stack is the result.
int PlainCount(lua_State* L)
{
    lua_pushinteger(L, lua_gettop(L));
    return 1;
}

// What the fixture's registrations do, as a binding's description file says it.
const char* const kDescriptions = R"API(
# the fixture's names
[Store]
	Where shelves are kept,
	in metres.
Find(name) -> shelf
Find(index) -> shelf
	The shelf called name, or at index (from 1); nil when there is none.
Note(text)
	Writes text beside the store.
Plain(...) -> count: number
	How many arguments it was given.
Peek(name: string) -> value: string
	The label of the shelf called name; what it pushes, typed here.

[Store.Shelf]
Shelf()
	An empty shelf.
Take(n) -> ok, left
	Takes n items: ok is false when fewer are left; left is what remains (below 0 when too few).
count
	Items on the shelf.
size
	The same, read only.
__eq(a, b) -> same
	Whether a and b hold as many.

[Paint]
Draw()
	Draws nothing.
Layers
	How many layers there are.

[Globals]
print(...)
	Writes its arguments to the log.
)API";

// The registrations of one library of a small script API, in the order
// given, written the way kelm_apidoc writes the engine's.
std::map<std::string, std::string> PagesOf(const std::vector<std::function<void(lua_State*)>>& registrations,
                                           const std::string& descriptions, std::vector<std::string>& problems)
{
    LuaTestState s;
    // With the collector stopped, nothing made by one registration is freed while later ones run,
    // so the address of an earlier function or table can't come back as that of a different one.
    lua_gc(s.L, LUA_GCSTOP, 0);
    CScriptApiReference reference;
    // Must come before the registrations run, since an observer installed later would miss those
    // already made.
    set_registration_observer(&reference);
    // The library name given here ends up on the pages, as "the QEL library". The call comes
    // before the first registration because BindPlain bypasses luabind: its functions can be told
    // from those the state started with only by looking at the state.
    reference.StartLibrary(s.L, "QEL");
    for (const auto& r : registrations)
        r(s.L);
    // Needs the state with everything registered in it, so it comes after the last binding
    // function and while s still exists.
    reference.Finish(s.L);
    // The reference is local to this function. Left installed, the pointer would dangle and the
    // next registration in another test would call through it.
    set_registration_observer(nullptr);
    KelmEngine::CScriptApiDescriptions docs;
    // The contents are passed as text, and the first argument is the name they go under. That name
    // comes back in problems, as in "store/Store.api:9: Note has no text", and in the link at the
    // top of a page.
    docs.Read("store/Store.api", descriptions, problems);
    return reference.Pages(docs, problems);
}

// For registrations that kDescriptions fits completely: one problem of any kind fails the test,
// and the message shows them all together. It uses EXPECT because the ASSERT macros return without
// a value, which a function returning a map can't do.
std::map<std::string, std::string> PagesOf(const std::vector<std::function<void(lua_State*)>>& registrations)
{
    std::vector<std::string> problems;
    auto pages = PagesOf(registrations, kDescriptions, problems);
    std::string all;
    for (const std::string& p : problems)
        all += p + "\n";
    EXPECT_TRUE(problems.empty()) << all;
    return pages;
}

// A native that pushes its result through the argument that carries the state.
void Peek(KelmScripting::LuaStackValue name)
{
    // Pushes a copy of the argument, so the caller gets back what it passed. The C++ return type
    // is void, so the signature shows no result, and the "value: string" in the description is
    // what types it.
    lua_pushvalue(name.L, name.index);
}

// The two Find registrations stand in the order the page must list them: the string form first,
// the number form second. The descriptions pair their forms in the same order. Note is placed on
// the main thread inside a namespace that allows any thread, so its entry needs a "Runs on" line
// of its own.
void BindFunctions(lua_State* L)
{
    // FindShelf names Shelf before Shelf is bound: the page still names the class.
    module(L)[namespace_("Store", any_thread)[def("Find", &FindShelf), def("Find", &ShelfAt),
                                              placed(main_thread_only)[def("Note", &Note)], def("Peek", &Peek)]];
}
// Names the same place for Store as BindFunctions does, because two registrations of one namespace
// with different places are reported as a problem. The class declares its own place, which differs
// from that of the namespace.
void BindClass(lua_State* L)
{
    // In the pure_out_value policy the placeholders count the object as _1 and n as _2, so _3 is
    // left; that takes it out of the arguments and makes it the second result. count and size
    // share a getter, and the setter alone makes count "read, write" and size "read".
    module(L)[namespace_("Store", any_thread)[class_<Shelf>("Shelf", main_thread_only)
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
    // Store may not exist yet, because PagesDoNotDependOnTheOrderOfRegistration runs this function
    // first as well as last. An existing table is extended; replacing it would lose what luabind
    // put there.
    lua_getglobal(L, "Store");
    if (!lua_istable(L, -1))
    {
        // Takes the value that was not a table, normally nil, off the stack before the new table
        // goes on.
        lua_pop(L, 1);
        lua_newtable(L);
        // lua_setglobal pops what it stores, so a second reference to the table is pushed first;
        // the original stays on the stack for the field set below.
        lua_pushvalue(L, -1);
        lua_setglobal(L, "Store");
    }
    lua_pushcfunction(L, &PlainCount);
    // The function is on top at -1, which puts the table at -2. lua_setfield pops the function and
    // leaves the table, and the lua_pop that follows balances the stack.
    lua_setfield(L, -2, "Plain");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, &PlainCount);
    lua_setfield(L, -2, "Draw");
    // A number among the functions must be listed as a value and not as something to call. The
    // expected row gives its type, number, and not the 4.
    lua_pushinteger(L, 4);
    lua_setfield(L, -2, "Layers");
    lua_setglobal(L, "Paint");
    // Puts another function under a name the state already has. print must therefore show up on
    // the globals page, while pairs, which nobody touches, must not.
    lua_pushcfunction(L, &PlainCount);
    lua_setglobal(L, "print");
}

// An empty part is found in any text, so an expectation of "" would pass whatever the text holds.
// A case that expects nothing has to compare for equality instead.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ScriptApiReference, PagesListEveryNamespaceClassAndOverload)
{
    const auto pages = PagesOf({&BindFunctions, &BindClass, &BindPlain});
    // One page per namespace and class, the globals and the index; the Lua
    // libraries the state started with have none.
    std::vector<std::string> names;
    // A std::map is walked in key order, so the names arrive sorted by byte value and the expected
    // list has to be written in that order too.
    for (const auto& [name, text] : pages)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Globals.md", "Paint.md", "README.md", "Shelf.md", "Store.md"}));

    // Each row is one fragment that must stand on one page. The fragments keep their line breaks,
    // so a row with several lines also checks what follows what, such as the two forms of Find and
    // then their shared text.
    const struct
    {
        const char* page;
        const char* what;
        const char* text;
    } rows[] = {
        {"Store.md", "overloads in the order bound, with names and types, the class linked",
         "### `Store.Find`\n\n"
         "- `Store.Find(name) → shelf` (name: `string` → shelf: [`Shelf`](Shelf.md))\n"
         "- `Store.Find(index) → shelf` (index: `number` → shelf: [`Shelf`](Shelf.md))\n\n"
         "The shelf called name, or at index (from 1); nil when there is none.\n"},
        {"Store.md", "no result", "- `Store.Note(text)` (text: `string`)\n\nWrites text beside the store.\n"},
        {"Store.md", "a C function bound by hand, typed by its description",
         "- `Store.Plain(...) → count` (→ count: `number`)\n"},
        {"Store.md", "a result pushed through the argument that carries the state",
         "- `Store.Peek(name) → value` (name: `string` → value: `string`)\n"},
        {"Store.md", "where it runs, at the top", "Namespace `Store`, in every script state (the QEL library).\n\n"
                                                 "Runs on: any thread.\n\n"},
        {"Store.md", "an entry placed apart from its namespace", "### `Store.Note`\n\nRuns on: main thread only.\n\n"},
        {"Shelf.md", "a class declared apart from its namespace", "Runs on: main thread only. Called from a state"},
        {"Paint.md", "a table made without the binding layer", "Runs on: not declared"},
        {"Store.md", "where the descriptions are, then the introduction",
         "Described in [`store/Store.api`](../../store/Store.api).\n\nWhere shelves are kept, in metres.\n\n"},
        {"Store.md", "the classes bound in it", "Classes: [`Store.Shelf`](Shelf.md)"},
        {"Shelf.md", "constructor", "- `Store.Shelf() → object` (→ object: [`Shelf`](Shelf.md))\n\nAn empty shelf."},
        {"Shelf.md", "method without its object, out-value as a result",
         "- `object:Take(n) → ok, left` (n: `number` → ok: `boolean`; left: `number`)\n"},
        {"Shelf.md", "read-write property", "| `count` | `number` | read, write | Items on the shelf. |"},
        {"Shelf.md", "read-only property", "| `size` | `number` | read | The same, read only. |"},
        {"Shelf.md", "metamethod with both operands",
         "- `__eq(a, b) → same` (a, b: [`Shelf`](Shelf.md) → same: `boolean`)"},
        {"Paint.md", "a table of C functions", "- `Paint.Draw()`\n\nDraws nothing."},
        {"Paint.md", "a value", "| `Paint.Layers` | `number` | How many layers there are. |"},
        {"Globals.md", "a replaced Lua library function", "### `print`\n\nIn every script state.\n\n- `print(...)`"},
        {"README.md", "a namespace", "[`Store`](Store.md)"},
        {"README.md", "a table of C functions", "[`Paint`](Paint.md)"},
        {"README.md", "a class, where it is found", "[`Shelf`](Shelf.md) | `Store.Shelf`"},
    };
    // The lookup by at() throws when a page is missing, so the test fails there instead of
    // searching an empty text. On a mismatch the whole page is printed.
    for (const auto& r : rows)
        EXPECT_TRUE(Contains(pages.at(r.page), r.text)) << r.what << "\n" << pages.at(r.page);
    // The Lua library functions left as they were are not listed.
    EXPECT_FALSE(Contains(pages.at("Globals.md"), "`pairs`")) << pages.at("Globals.md");
    // Position 0 means the marker is the very first thing on the page. WriteScriptApiReference
    // relies on the marker to tell the pages it made from files written by hand.
    for (const auto& [name, text] : pages)
        EXPECT_EQ(0u, text.find(KelmEngine::kScriptApiReferenceMarker)) << name;
}

TEST(ScriptApiReference, PagesDoNotDependOnTheOrderOfRegistration)
{
    // Compares the complete maps, page names and texts alike. In the second order BindPlain
    // creates Store as an ordinary table before luabind meets it, and the class is bound before
    // the functions that return it.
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
    // Starts a second library in the same state with no Finish in between; what is registered from
    // here on counts as found in engine script states. Store already exists by now, because
    // BindClass opened it under the first library.
    reference.StartLibrary(s.L, "engine");
    BindFunctions(s.L);
    // A namespace that only the second library registers, so its whole page must name the engine
    // states, unlike Store, where single entries do.
    module(s.L)[namespace_("Later", any_thread)[def("Note", &Note)]];
    reference.Finish(s.L);
    set_registration_observer(nullptr);
    std::vector<std::string> problems;
    // No description has been read, so the entries have nothing to match. The pages are made all
    // the same, and the problems are collected here but not checked.
    const auto pages = reference.Pages(KelmEngine::CScriptApiDescriptions(), problems);
    EXPECT_TRUE(Contains(pages.at("Shelf.md"), "in every script state")) << pages.at("Shelf.md");
    EXPECT_TRUE(Contains(pages.at("Later.md"), "in engine script states")) << pages.at("Later.md");
    // A namespace extended by a later library belongs to the first; what the
    // later one bound says where it is found.
    const std::string& store = pages.at("Store.md");
    EXPECT_TRUE(Contains(store, "Namespace `Store`, in every script state")) << store;
    EXPECT_TRUE(Contains(store, "### `Store.Note`\n\nIn engine script states.\n")) << store;
}

// Whatever makes a description not fit the registrations is a problem that
// names it (and fails kelm_apidoc); the pages are still made.
TEST(ScriptApiReference, DescriptionsThatDoNotFitTheRegistrationsAreProblems)
{
    // Cuts the given text and the line break after it, so no blank line stays behind. "Find(index)
    // -> shelf" has 20 characters and 21 are erased, which leaves Find with one described form
    // against two registered. A text that isn't found fails the test and gives the descriptions
    // back unchanged.
    auto without = [](const std::string& line) {
        std::string text = kDescriptions;
        const std::size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        return at == std::string::npos ? text : text.erase(at, line.size() + 1);
    };
    // Changes the first match only, so the given text must be long enough to hit the right place.
    // The case for the count field passes "count\n" with its line break, because a bare "count"
    // would first match the result of Plain, "count: number".
    auto replaced = [](const std::string& line, const std::string& by) {
        std::string text = kDescriptions;
        const std::size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        return at == std::string::npos ? text : text.replace(at, line.size(), by);
    };
    const struct
    {
        const char* what;
        std::string descriptions;
        const char* problem;
    } cases[] = {
        {"a registered function not described",
         without("Note(text)\n\tWrites text beside the store."), "Store.Note is not described"},
        {"a property not described", without("size\n\tThe same, read only."), "Store.Shelf.size is not described"},
        {"a value not described", without("Layers\n\tHow many layers there are."), "Paint.Layers is not described"},
        {"a described name no longer registered",
         std::string(kDescriptions) + "[Store]\nGone(x)\n\tGone.\n", "Store.Gone is not registered"},
        {"a section no longer registered", std::string(kDescriptions) + "[Closed]\nOpen()\n\tOpens.\n",
         "[Closed] is no registered namespace or class"},
        {"fewer forms than registered", without("Find(index) -> shelf"), "Store.Find is registered with 2 forms, described with 1"},
        {"arguments that do not fit", replaced("Note(text)", "Note(text, colour)"),
         "Store.Note form 1 takes 1 arguments (string), described with 2"},
        {"results that do not fit", replaced("Take(n) -> ok, left", "Take(n) -> ok"),
         "Store.Shelf.Take form 1 returns 2 results (boolean, number), described with 1"},
        {"a result named where the function returns none", replaced("Note(text)", "Note(text) -> done"),
         "Store.Note form 1 returns 0 results (none), described with 1"},
        {"a type against the declared one", replaced("Note(text)", "Note(text: number)"),
         "Store.Note: text is a string, not a number"},
        {"a function written as a field", replaced("Note(text)", "Note"), "Store.Note is a function"},
        {"a field written as a function", replaced("count\n", "count()\n"), "Store.Shelf.count is a field"},
        {"a constructor with results", replaced("Shelf()", "Shelf() -> shelf"), "a constructor's result is its object"},
        {"an entry without text", replaced("\tWrites text beside the store.", ""), "store/Store.api:9: Note has no text"},
        {"text before any section", std::string("\tStray.\n") + kDescriptions, "store/Store.api:1: text without"},
        {"an entry before any section", std::string("Loose()\n\tLoose.\n") + kDescriptions,
         "store/Store.api:1: Loose comes before any [section]"},
        {"a name described twice", std::string(kDescriptions) + "[Paint]\nDraw()\n\tAgain.\n",
         "Paint.Draw is described again (first at store/Store.api:"},
        {"an entry line that is no entry", replaced("Note(text)", "Note(text"), "no closing bracket"},
        {"results without \"->\"", replaced("Note(text)", "Note(text) done"), "comes \"->\" and its results"},
        {"argument names that are no names", replaced("Note(text)", "Note(the text)"), "are not names"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> problems;
        // The registrations stay the same in every case and only the descriptions change, so the
        // expected problem comes from that one edit.
        const auto pages = PagesOf({&BindFunctions, &BindClass, &BindPlain}, c.descriptions, problems);
        std::string all;
        for (const std::string& p : problems)
            all += "  " + p + "\n";
        // Looks for the expected message among all of them, since one edit may cause more than one
        // problem.
        EXPECT_TRUE(Contains(all, c.problem)) << c.what << ": expected \"" << c.problem << "\" among\n" << all;
        EXPECT_TRUE(pages.count("Store.md")) << c.what;
    }
}

// A namespace or class of the binding layer that does not say where it runs,
// or a namespace whose registrations say different things, is a problem.
TEST(ScriptApiReference, PlacesNotDeclaredOrInConflictAreProblems)
{
    const struct
    {
        const char* what;
        std::function<void(lua_State*)> bind;
        const char* problem;
    } cases[] = {
        {"a namespace without a place", [](lua_State* L) { module(L)[namespace_("Open")[def("Note", &Note)]]; },
         "namespace Open is registered without declaring where it runs"},
        {"a class outside any namespace without a place",
         [](lua_State* L) { module(L)[class_<Shelf>("Loose").def("Take", &Shelf::Take, pure_out_value(_3))]; },
         "class Loose is registered without declaring where it runs"},
        {"a namespace registered twice with different places",
         [](lua_State* L) {
             // Two module calls open the same namespace with different places. Each declaration is
             // complete by itself; the conflict shows only when they are taken together.
             module(L)[namespace_("Twice", main_thread_only)[def("Note", &Note)]];
             module(L)[namespace_("Twice", any_thread)[def("Peek", &Peek)]];
         },
         "the registrations of namespace Twice declare different places"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> problems;
        // Binds this one case by itself with empty descriptions. The functions are then
        // undescribed as well, so the problem about the place need not be the only one. The pages
        // returned are not used.
        PagesOf({c.bind}, "", problems);
        std::string all;
        for (const std::string& p : problems)
            all += "  " + p + "\n";
        EXPECT_TRUE(Contains(all, c.problem)) << c.what << ": expected \"" << c.problem << "\" among\n" << all;
    }
}

// Gives each test a folder path that holds nothing. The process id in the name keeps test programs
// running at the same time apart; tests within one process get the same path, so it is cleared
// both before and after each of them.
class ScriptApiReferenceFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("kelm_apidoc_" + std::to_string(::getpid()));
        // Clears leftovers and does not create the folder: the writer has to make it, and one test
        // puts a plain file at this path instead. A path that does not exist is no error here.
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Reads in binary so the bytes are compared as written. A file that can't be opened gives an
    // empty string, which differs from every text expected here.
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
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the next write looks at the folder.
    std::ofstream(dir / "Notes.md") << "written by hand\n";
    // The second set has no Old.md. That file begins with the marker, so it must go; Notes.md
    // isn't in the set either, but it lacks the marker and must stay.
    ASSERT_TRUE(KelmEngine::WriteScriptApiReference({{"README.md", marker + "new index\n"}}, dir.string(), error))
        << error;
    EXPECT_EQ(marker + "new index\n", Read("README.md"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Old.md"));
    EXPECT_EQ("written by hand\n", Read("Notes.md"));
}

TEST_F(ScriptApiReferenceFolder, AFolderThatCannotBeMadeIsAnError)
{
    // A plain file now has the name the folder would need, so a folder "api" can't be created
    // below it, whatever rights the test runs with.
    std::ofstream(dir.string()) << "a file where the folder should be\n";
    std::string error;
    EXPECT_FALSE(KelmEngine::WriteScriptApiReference({{"README.md", "x"}}, (dir / "api").string(), error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(dir);
}
} // namespace

// The list the sandbox's table test is made from: every form with an argument that
// names a file, by the argument's name or its "path" type, with the registered types
// of the others; an argument whose name may or may not name a file needs a type.
TEST(ScriptApiReference, PathListNamesEveryArgumentThatNamesAFile)
{
    // The cases set the argument's name against its written type. Plain "file" is listed by its
    // name, and the type string leaves it so, but the type text takes it out. For "texture" the
    // name decides nothing: path lists it, string settles that it is no file, and without a type
    // it is a problem.
    const struct
    {
        const char* note;  // how Note's argument is described
        const char* listed; // the list, "" when Note is not in it
        const char* problem; // "" when none
    } cases[] = {
        {"Note(text)", "", ""},
        {"Note(file)", "function Store Note 1 path\n", ""},
        {"Note(worldFolder)", "function Store Note 1 path\n", ""},
        {"Note(file: string)", "function Store Note 1 path\n", ""},
        {"Note(file: text)", "", ""},
        {"Note(texture: path)", "function Store Note 1 path\n", ""},
        {"Note(texture: string)", "", ""},
        {"Note(texture)", "", "Store.Note: whether texture names a file is not said"},
    };
    for (const auto& c : cases)
    {
        std::string descriptions = kDescriptions;
        // If the entry were missing, find would give npos and replace would throw, so a changed
        // kDescriptions can't leave the cases running on unedited text.
        descriptions.replace(descriptions.find("Note(text)"), std::strlen("Note(text)"), c.note);
        LuaTestState s;
        lua_gc(s.L, LUA_GCSTOP, 0);
        CScriptApiReference reference;
        // Goes through the same steps as PagesOf, which can't be used here because it keeps the
        // reference to itself and returns only pages.
        set_registration_observer(&reference);
        reference.StartLibrary(s.L, "QEL");
        for (auto bind : {&BindFunctions, &BindClass, &BindPlain})
            bind(s.L);
        reference.Finish(s.L);
        set_registration_observer(nullptr);
        KelmEngine::CScriptApiDescriptions docs;
        std::vector<std::string> problems;
        docs.Read("store/Store.api", descriptions, problems);
        // Tests for the exact list, so the arguments of the other functions, such as the name
        // passed to Find and Peek, must not be listed either.
        EXPECT_EQ(reference.PathList(docs, problems), c.listed) << c.note;
        std::string all;
        for (const std::string& p : problems)
            all += p + "\n";
        // No expected problem means that none at all may be reported, so the text is compared with
        // "" here.
        if (c.problem[0] == '\0')
            EXPECT_EQ(all, "") << c.note;
        else
            EXPECT_TRUE(Contains(all, c.problem)) << c.note << ":\n" << all;
    }
}
