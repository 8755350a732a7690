#include "app/apidoc/ScriptApiReference.h"

#include "KelmScriptBindings/luabind/c_exports.hpp"
#include "KelmScriptBindings/luabind/detail/instance.hpp"

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

namespace KelmEngine
{
const char* const kScriptApiReferenceMarker =
    "<!-- Made by kelm_apidoc from the script API's registrations; do not edit. "
    "Refresh: cmake --build build --target apidoc -->";

namespace
{
// Tables below this many levels under the globals are not looked into: the
// script API nests its namespaces two or three deep.
constexpr int kDiscoverDepth = 4;

std::string Join(const std::string& owner, const std::string& name)
{
    return owner.empty() ? name : owner + "." + name;
}

// A name a script writes after a dot.
bool IsIdentifier(const char* s, std::size_t size)
{
    if (size == 0 || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

// Where a library's registrations are found: briefly (beside one entry), or
// with the library's name (for a whole page).
std::string LibraryText(const std::string& library, bool brief = false)
{
    struct Where
    {
        const char* library;
        const char* states;
        const char* more;
    };
    static const Where kWhere[] = {
        {"QEL", "every script state", " (the QEL library)"},
        {"engine", "engine script states", ", such as the main state (the engine library)"},
    };
    for (const Where& w : kWhere)
        if (library == w.library)
            return std::string(w.states) + (brief ? "" : w.more);
    return library;
}

// Page-building helpers: type names link to the page of the class of that
// name when exactly one class has it.
class PageWriter
{
public:
    explicit PageWriter(const std::map<std::string, std::string>& classPages) : m_classPages(classPages) {}

    std::string Type(const std::string& type) const
    {
        const auto it = m_classPages.find(type);
        if (it == m_classPages.end())
            return "`" + type + "`";
        return "[`" + type + "`](" + it->second + ")";
    }
    std::string Types(const std::vector<std::string>& types) const
    {
        if (types.empty())
            return "none";
        std::string text;
        for (const std::string& t : types)
            text += (text.empty() ? "" : ", ") + Type(t);
        return text;
    }

private:
    const std::map<std::string, std::string>& m_classPages;
};

// "number, string" for problems.
std::string Plain(const std::vector<std::string>& types)
{
    std::string text;
    for (const std::string& t : types)
        text += (text.empty() ? "" : ", ") + t;
    return text.empty() ? std::string("none") : text;
}

// Where the entries of a namespace or class run, as its registrations declare it.
std::string PlaceLine(const std::set<luabind::thread_place>& places)
{
    if (places.empty())
        return "Runs on: not declared (registered without the binding layer, whose entry checks it does not get).";
    if (places.size() == 1 && *places.begin() == luabind::thread_place::main_thread)
        return "Runs on: main thread only. Called from a state on a thread of its own, its entries raise "
               "\"<name>.<entry>: main thread only\" and do nothing.";
    if (places.size() == 1 && *places.begin() == luabind::thread_place::any_thread)
        return "Runs on: any thread.";
    std::string text = "Runs on:";
    for (luabind::thread_place p : places)
        text += std::string(text.back() == ':' ? " " : ", ") + luabind::thread_place_text(p);
    return text + ".";
}

void Heading(std::ostringstream& out, const std::string& title)
{
    out << kScriptApiReferenceMarker << "\n\n# " << title << "\n\n";
}
} // namespace

namespace
{
const char* PlaceWord(luabind::thread_place place)
{
    switch (place)
    {
    case luabind::thread_place::main_thread:
        return "main_thread_only";
    case luabind::thread_place::any_thread:
        return "any_thread";
    case luabind::thread_place::inherited:
        break;
    }
    return "undeclared";
}
} // namespace

std::string CScriptApiReference::PlaceList() const
{
    std::set<std::string> lines;
    for (const auto& [qualified, ns] : m_namespaces)
    {
        if (qualified.empty())
            continue;
        if (!ns.places.empty())
        {
            const luabind::thread_place place = ns.places.count(luabind::thread_place::main_thread)
                                                    ? luabind::thread_place::main_thread
                                                    : *ns.places.rbegin();
            lines.insert(std::string("namespace ") + qualified + " " + PlaceWord(place));
        }
        for (const auto& [name, e] : ns.functions)
            if (e.place != luabind::thread_place::inherited)
                lines.insert("function " + qualified + " " + name + " " + PlaceWord(e.place));
    }
    for (const auto& [key, c] : m_classes)
    {
        const std::string path = Join(c.owner, c.name);
        lines.insert("class " + (c.owner.empty() ? std::string("-") : c.owner) + " " + c.name + " " + PlaceWord(c.place));
        if (!c.constructors.signatures.empty() || !c.constructors.told.empty())
            lines.insert("constructor " + path + " " + c.name);
        for (const auto& [name, e] : c.methods)
            lines.insert("method " + path + " " + name);
        for (const auto& [name, e] : c.metamethods)
            lines.insert("metamethod " + path + " " + name);
        for (const auto& [name, p] : c.properties)
        {
            lines.insert("getter " + path + " " + name);
            if (!p.set.signatures.empty() || !p.set.told.empty())
                lines.insert("setter " + path + " " + name);
        }
    }
    // The argument kinds of every form, one line each: what a table test passes.
    auto forms = [&lines](const char* kind, const std::string& owner, const std::string& name, const Entry& e) {
        for (const Signature& s : e.signatures)
        {
            std::string args;
            for (std::string a : s.arguments)
            {
                std::replace(a.begin(), a.end(), ' ', '_');
                args += (args.empty() ? "" : ",") + a;
            }
            lines.insert(std::string("form ") + kind + " " + owner + " " + name + " " + (args.empty() ? "-" : args));
        }
    };
    for (const auto& [qualified, ns] : m_namespaces)
        if (!qualified.empty())
            for (const auto& [name, e] : ns.functions)
                if (e.place != luabind::thread_place::inherited)
                    forms("function", qualified, name, e);
    for (const auto& [key, c] : m_classes)
    {
        const std::string path = Join(c.owner, c.name);
        forms("constructor", path, c.name, c.constructors);
        for (const auto& [name, e] : c.methods)
            forms("method", path, name, e);
        for (const auto& [name, e] : c.metamethods)
            forms("metamethod", path, name, e);
        for (const auto& [name, p] : c.properties)
        {
            forms("getter", path, name, p.get);
            forms("setter", path, name, p.set);
        }
    }
    for (const luabind::c_export_info& e : luabind::c_exports())
        lines.insert("export " + e.name + " " + PlaceWord(e.place) + " " + e.declaration);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string CScriptApiReference::PathList(const CScriptApiDescriptions& docs, std::vector<std::string>& problems) const
{
    std::set<std::string> lines;
    // One line per described form with an argument that names a file or folder.
    auto visit = [&](const char* kind, const std::string& section, const std::string& name, const Entry& e,
                     const std::string& self) {
        const auto* entries = docs.Section(section);
        const auto found = entries ? entries->find(name) : decltype(entries->end()){};
        if (!entries || found == entries->end())
            return;
        const ScriptApiNameDoc& d = found->second;
        for (std::size_t i = 0; i < d.forms.size(); ++i)
        {
            const ScriptApiForm& f = d.forms[i];
            std::vector<std::string> registered;
            if (i < e.signatures.size())
            {
                registered = e.signatures[i].arguments;
                if (!self.empty() && !registered.empty() && registered.front() == self)
                    registered.erase(registered.begin());
            }
            bool names = false;
            std::string types;
            for (std::size_t k = 0; k < f.arguments.size(); ++k)
            {
                const ScriptApiParam& a = f.arguments[k];
                const std::string declared = k < registered.size() ? registered[k] : "";
                const bool text = declared.empty() || declared == "string" || declared == "value";
                std::string type = !a.type.empty() ? a.type : (declared.empty() ? "value" : declared);
                switch (ArgumentKindOf(a))
                {
                case ScriptApiArgumentKind::Path:
                    if (text)
                    {
                        type = "path";
                        names = true;
                    }
                    break;
                case ScriptApiArgumentKind::Unknown:
                    if (text)
                        problems.push_back(d.file + ":" + std::to_string(f.line) + ": " + Join(section, name) + ": whether " +
                                           a.name + " names a file is not said: give it a type (\"" + a.name +
                                           ": path\" when it names a file or folder)");
                    break;
                case ScriptApiArgumentKind::NotPath:
                    break;
                }
                std::replace(type.begin(), type.end(), ' ', '_');
                types += " " + type;
            }
            if (names)
                lines.insert(std::string(kind) + " " + (section.empty() ? std::string("-") : section) + " " + name + " " +
                             std::to_string(i + 1) + types);
        }
    };
    for (const auto& [qualified, ns] : m_namespaces)
        for (const auto& [name, e] : ns.functions)
            visit("function", qualified, name, e, "");
    for (const auto& [key, c] : m_classes)
    {
        const std::string path = Join(c.owner, c.name);
        visit("constructor", path, c.name, c.constructors, "");
        for (const auto& [name, e] : c.methods)
            visit("method", path, name, e, c.name);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

CScriptApiReference::Namespace& CScriptApiReference::NamespaceNamed(const std::string& qualified)
{
    auto [it, made] = m_namespaces.try_emplace(qualified);
    if (made && !qualified.empty())
        it->second.library = m_library;
    return it->second;
}

void CScriptApiReference::bound_namespace(lua_State*, const std::string& qualified, luabind::thread_place place)
{
    if (!m_library.empty())
        NamespaceNamed(qualified).places.insert(place);
}

void CScriptApiReference::bound_function(lua_State*, const std::string& owner, const std::string& name,
                                         const luabind::detail::overload_base& overload, luabind::thread_place place)
{
    if (!m_library.empty())
    {
        Entry& e = NamespaceNamed(owner).functions[name];
        if (e.library.empty())
            e.library = m_library;
        if (place != luabind::thread_place::main_thread)
            place = luabind::thread_place::any_thread;
        if (e.place != luabind::thread_place::main_thread)
            e.place = place;
        e.told.push_back(&overload);
    }
}

void CScriptApiReference::bound_class(lua_State*, const std::string& owner, const std::string& name, const void* key,
                                      luabind::thread_place place)
{
    if (m_library.empty())
        return;
    // A class bound again (into another state, or refilled) keeps what it was told first.
    auto [it, made] = m_classes.try_emplace(key);
    if (!made)
        return;
    it->second.name = name;
    it->second.owner = owner;
    it->second.library = m_library;
    it->second.place = place;
    m_classPaths.insert(Join(owner, name));
    if (!owner.empty())
        NamespaceNamed(owner);
}

void CScriptApiReference::bound_member(lua_State*, const void* key, member_kind kind, const std::string& name,
                                       const luabind::detail::overload_base& overload)
{
    const auto it = m_classes.find(key);
    if (it == m_classes.end())
        return;
    Class& c = it->second;
    switch (kind)
    {
    case member_kind::method: c.methods[name].told.push_back(&overload); break;
    case member_kind::metamethod: c.metamethods[name].told.push_back(&overload); break;
    case member_kind::getter: c.properties[name].get.told.push_back(&overload); break;
    case member_kind::setter: c.properties[name].set.told.push_back(&overload); break;
    case member_kind::constructor: c.constructors.told.push_back(&overload); break;
    }
}

void CScriptApiReference::StartLibrary(lua_State* L, const std::string& library)
{
    Discover(L);
    m_library = library;
}

void CScriptApiReference::Finish(lua_State* L)
{
    Discover(L);
    DescribeAll(L);
}

void CScriptApiReference::Discover(lua_State* L)
{
    std::set<const void*> visited;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    DiscoverTable(L, "", 0, visited);
    lua_pop(L, 1);
}

// Walks the table at the top of L's stack, reached as `path`, in the order of
// its names so that a table reached twice is always named the same way.
void CScriptApiReference::DiscoverTable(lua_State* L, const std::string& path, int depth,
                                        std::set<const void*>& visited)
{
    if (!visited.insert(lua_topointer(L, -1)).second)
        return;
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0)
    {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            std::size_t size = 0;
            const char* s = lua_tolstring(L, -1, &size);
            if (IsIdentifier(s, size))
                names.emplace_back(s, size);
        }
    }
    std::sort(names.begin(), names.end());

    const bool baseline = m_library.empty();
    for (const std::string& name : names)
    {
        // package.loaded holds every module a second time.
        if (path.empty() && (name == "_G" || name == "package"))
            continue;
        const std::string qualified = Join(path, name);
        if (m_classPaths.count(qualified))
            continue;
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, -2);
        const int type = lua_type(L, -1);
        // What the Lua libraries hold is known unless a library replaced it.
        const auto base = m_baseline.find(qualified);
        const bool known = base != m_baseline.end() && base->second == lua_topointer(L, -1);
        if (baseline)
            m_baseline.emplace(qualified, lua_topointer(L, -1));
        if (type == LUA_TTABLE)
        {
            if (!baseline && !known && !m_namespaces.count(qualified))
                NamespaceNamed(qualified);
            if (depth + 1 < kDiscoverDepth)
                DiscoverTable(L, qualified, depth + 1, visited);
        }
        else if (!baseline && !known)
        {
            const auto ns = m_namespaces.find(path);
            const bool told = ns != m_namespaces.end() &&
                              (ns->second.functions.count(name) != 0 || ns->second.values.count(name) != 0);
            if (!told)
            {
                Namespace& owner = NamespaceNamed(path);
                if (type == LUA_TFUNCTION)
                {
                    Entry& e = owner.functions[name];
                    e.undeclared = true;
                    e.library = m_library;
                }
                else
                    owner.values[name] = {luabind::detail::value_type_name(L, -1), m_library};
            }
        }
        lua_pop(L, 1);
    }
}

void CScriptApiReference::DescribeAll(lua_State* L)
{
    auto describe = [L](Entry& e) {
        for (const luabind::detail::overload_base* overload : e.told)
        {
            Signature s;
            overload->describe(L, s.arguments, s.results);
            if (std::find(e.signatures.begin(), e.signatures.end(), s) == e.signatures.end())
                e.signatures.push_back(std::move(s));
        }
        e.told.clear();
    };
    for (auto& [name, ns] : m_namespaces)
        for (auto& [f, e] : ns.functions)
            describe(e);
    for (auto& [key, c] : m_classes)
    {
        describe(c.constructors);
        for (auto& [m, e] : c.methods)
            describe(e);
        for (auto& [m, e] : c.metamethods)
            describe(e);
        for (auto& [p, prop] : c.properties)
        {
            describe(prop.get);
            describe(prop.set);
        }
    }
}

std::map<std::string, std::string> CScriptApiReference::Pages(const CScriptApiDescriptions& docs,
                                                              std::vector<std::string>& problems) const
{
    std::map<std::string, std::string> pages;

    // Page names: a namespace's dotted name; a class's own name unless another
    // page has it, then the name it is reached by.
    std::map<std::string, std::string> namespacePages;
    for (const auto& [qualified, ns] : m_namespaces)
        namespacePages[qualified] = (qualified.empty() ? std::string("Globals") : qualified) + ".md";
    std::vector<const Class*> classes;
    for (const auto& [key, c] : m_classes)
        classes.push_back(&c);
    std::sort(classes.begin(), classes.end(), [](const Class* a, const Class* b) {
        return std::tie(a->name, a->owner) < std::tie(b->name, b->owner);
    });
    std::map<std::string, int> namesTaken;
    for (const auto& [qualified, page] : namespacePages)
        ++namesTaken[page];
    for (const Class* c : classes)
        ++namesTaken[c->name + ".md"];
    std::map<const Class*, std::string> classPages;
    std::map<std::string, int> classNames;
    for (const Class* c : classes)
    {
        const std::string own = c->name + ".md";
        classPages[c] = namesTaken[own] > 1 ? Join(c->owner, c->name) + ".md" : own;
        ++classNames[c->name];
    }
    std::map<std::string, std::string> typeLinks;
    for (const Class* c : classes)
        if (classNames[c->name] == 1)
            typeLinks[c->name] = classPages[c];
    const PageWriter w(typeLinks);

    // The descriptions a page used, and every one used anywhere.
    std::set<std::string> pageFiles;
    std::set<std::pair<std::string, std::string>> used;
    auto docOf = [&](const std::string& section, const std::string& name) -> const ScriptApiNameDoc* {
        const auto* entries = docs.Section(section);
        if (!entries)
            return nullptr;
        const auto it = entries->find(name);
        if (it == entries->end())
            return nullptr;
        used.emplace(section, name);
        pageFiles.insert(it->second.file);
        return &it->second;
    };
    auto at = [](const ScriptApiNameDoc& d, int line) { return d.file + ":" + std::to_string(line) + ": "; };
    auto missing = [&problems](const std::string& qualified) {
        problems.push_back(qualified + " is not described: describe it in the .api file beside its binding");
    };

    // "x, y, z: `number`; name: `string`": the names of a form with the types
    // known for them, runs of one type together.
    auto typeNotes = [&w](const std::vector<ScriptApiParam>& ps) {
        std::string out;
        for (std::size_t i = 0; i < ps.size();)
        {
            std::size_t j = i;
            while (j + 1 < ps.size() && ps[j + 1].type == ps[i].type)
                ++j;
            if (!ps[i].type.empty())
            {
                std::string names;
                for (std::size_t k = i; k <= j; ++k)
                    names += (k == i ? "" : ", ") + ps[k].name;
                out += (out.empty() ? "" : "; ") + names + ": " + w.Type(ps[i].type);
            }
            i = j + 1;
        }
        return out;
    };
    auto nameList = [](const std::vector<ScriptApiParam>& ps) {
        std::string out;
        for (const ScriptApiParam& p : ps)
            out += (out.empty() ? "" : ", ") + p.name;
        return out;
    };
    // The types a form shows: what it names where the binding declares no
    // more than "any value" (or what it adds to the declared type: "string
    // or nil"), else what the binding declares.
    auto merged = [&](const ScriptApiNameDoc& d, int line, const std::string& qualified,
                      const std::vector<ScriptApiParam>& described, const std::vector<std::string>* registered,
                      bool pushed) {
        std::vector<ScriptApiParam> shown = described;
        for (std::size_t k = 0; k < shown.size(); ++k)
        {
            const std::string declared = registered && !pushed && k < registered->size() ? (*registered)[k] : "";
            // "path" is a string that names a file or folder, "text" one that names none
            const std::string given = shown[k].type.rfind("path", 0) == 0 ? "string" + shown[k].type.substr(4)
                                      : shown[k].type.rfind("text", 0) == 0 ? "string" + shown[k].type.substr(4)
                                                                             : shown[k].type;
            if (shown[k].type.empty())
                shown[k].type = declared;
            else if (!declared.empty() && declared != "value" && declared != "..." && declared != given &&
                     given.rfind(declared + " or ", 0) != 0)
                problems.push_back(at(d, line) + qualified + ": " + shown[k].name + " is a " + declared +
                                   ", not a " + shown[k].type);
        }
        return shown;
    };

    // One function, method, constructor or operator: its heading, a line per
    // form, and its text. `call` is what a script writes before the brackets.
    auto entrySection = [&](std::ostringstream& out, const std::string& section, const std::string& name,
                            const std::string& call, const Entry& e, const std::string& library, bool dropSelf,
                            const std::string& self, const std::string& made) {
        const std::string qualified = Join(section, name);
        out << "### `" << (made.empty() ? call : name) << "`\n\n";
        if (!e.library.empty() && e.library != library)
            out << "In " << LibraryText(e.library, true) << ".\n\n";
        // An entry placed apart from the rest of its namespace says where it runs.
        if (const auto ns = m_namespaces.find(section); e.place != luabind::thread_place::inherited &&
                                                        ns != m_namespaces.end() && !section.empty() &&
                                                        ns->second.places.size() == 1 &&
                                                        *ns->second.places.begin() != luabind::thread_place::inherited &&
                                                        *ns->second.places.begin() != e.place)
            out << "Runs on: " << luabind::thread_place_text(e.place) << ".\n\n";
        std::vector<Signature> signatures = e.signatures;
        for (Signature& s : signatures)
        {
            if (dropSelf && !s.arguments.empty() && s.arguments.front() == self)
                s.arguments.erase(s.arguments.begin());
            if (!made.empty())
                s.results = {made};
        }
        const ScriptApiNameDoc* d = docOf(section, name);
        if (!d)
        {
            missing(qualified);
            for (const Signature& s : signatures)
                out << "- `" << call << "` (" << w.Types(s.arguments) << " → " << w.Types(s.results) << ")\n";
            out << "\nNot described.\n\n";
            return;
        }
        if (!d->call)
            problems.push_back(at(*d, d->line) + qualified + " is a function: write " + name + "(...)");
        if (!signatures.empty() && d->forms.size() != signatures.size())
            problems.push_back(at(*d, d->line) + qualified + " is registered with " +
                               std::to_string(signatures.size()) + " forms, described with " +
                               std::to_string(d->forms.size()));
        for (std::size_t i = 0; i < d->forms.size(); ++i)
        {
            const ScriptApiForm& f = d->forms[i];
            const Signature* s = i < signatures.size() ? &signatures[i] : nullptr;
            const bool pushed = s && std::find(s->results.begin(), s->results.end(), "...") != s->results.end();
            if (s && f.arguments.size() != s->arguments.size())
                problems.push_back(at(*d, f.line) + qualified + " form " + std::to_string(i + 1) + " takes " +
                                   std::to_string(s->arguments.size()) + " arguments (" + Plain(s->arguments) +
                                   "), described with " + std::to_string(f.arguments.size()));
            if (!made.empty() && !f.results.empty())
                problems.push_back(at(*d, f.line) + qualified + ": a constructor's result is its object");
            else if (s && !pushed && made.empty() && f.results.size() != s->results.size())
                problems.push_back(at(*d, f.line) + qualified + " form " + std::to_string(i + 1) + " returns " +
                                   std::to_string(s->results.size()) + " results (" + Plain(s->results) +
                                   "), described with " + std::to_string(f.results.size()));
            const auto arguments = merged(*d, f.line, qualified, f.arguments, s ? &s->arguments : nullptr, false);
            const auto results = made.empty() ? merged(*d, f.line, qualified, f.results, s ? &s->results : nullptr, pushed)
                                              : std::vector<ScriptApiParam>{{"object", made}};
            out << "- `" << call << "(" << nameList(arguments) << ")";
            if (!results.empty())
                out << " → " << nameList(results);
            out << "`";
            const std::string in = typeNotes(arguments), back = typeNotes(results);
            if (!in.empty() || !back.empty())
                out << " (" << in << (back.empty() ? "" : (in.empty() ? "→ " : " → ") + back) << ")";
            out << "\n";
        }
        out << "\n" << d->text << "\n\n";
    };
    // The text of a property or value, for a table cell.
    auto cellText = [&](const std::string& section, const std::string& name) {
        const ScriptApiNameDoc* d = docOf(section, name);
        if (!d)
        {
            missing(Join(section, name));
            return std::string("Not described.");
        }
        if (d->call || d->forms.size() != 1)
            problems.push_back(at(*d, d->line) + Join(section, name) + " is a field: write its name alone");
        std::string text;
        for (char c : d->text)
            text += c == '|' ? std::string("\\|") : std::string(1, c);
        return text;
    };
    auto describedIn = [&pageFiles](std::ostringstream& out) {
        if (pageFiles.empty())
            return;
        out << "Described in";
        for (const std::string& f : pageFiles)
            out << " [`" << f << "`](../../" << f << ")";
        out << ".\n\n";
    };

    // Namespaces.
    for (const auto& [qualified, ns] : m_namespaces)
    {
        pageFiles.clear();
        std::ostringstream body;
        if (!ns.functions.empty())
        {
            body << "## Functions\n\n";
            for (const auto& [name, e] : ns.functions)
                entrySection(body, qualified, name, Join(qualified, name), e, ns.library, false, "", "");
        }
        if (!ns.values.empty())
        {
            body << "## Values\n\n| value | type | what it is |\n|---|---|---|\n";
            for (const auto& [name, value] : ns.values)
            {
                body << "| `" << Join(qualified, name) << "`";
                if (!value.library.empty() && value.library != ns.library)
                    body << " (in " << LibraryText(value.library, true) << ")";
                body << " | " << w.Type(value.type) << " | " << cellText(qualified, name) << " |\n";
            }
            body << "\n";
        }

        std::ostringstream out;
        Heading(out, qualified.empty() ? std::string("Globals") : qualified);
        if (qualified.empty())
            out << "The global functions and values of script states.\n\n";
        else
        {
            out << "Namespace `" << qualified << "`, in " << LibraryText(ns.library) << ".\n\n";
            out << PlaceLine(ns.places) << "\n\n";
            if (ns.places.count(luabind::thread_place::inherited))
                problems.push_back("namespace " + qualified + " is registered without declaring where it runs "
                                   "(namespace_(\"" + qualified + "\", luabind::main_thread_only or luabind::any_thread))");
            else if (ns.places.size() > 1)
                problems.push_back("the registrations of namespace " + qualified + " declare different places");
        }
        describedIn(out);
        if (const std::string intro = docs.Introduction(qualified); !intro.empty())
            out << intro << "\n\n";
        std::vector<std::string> inner;
        for (const auto& [other, unused] : m_namespaces)
        {
            const std::string prefix = qualified.empty() ? std::string() : qualified + ".";
            if (other.empty() || other == qualified || other.compare(0, prefix.size(), prefix) != 0)
                continue;
            if (other.find('.', prefix.size()) == std::string::npos)
                inner.push_back(other);
        }
        if (!inner.empty())
        {
            out << "Namespaces:";
            for (const std::string& n : inner)
                out << " [`" << n << "`](" << namespacePages[n] << ")";
            out << "\n\n";
        }
        std::vector<const Class*> bound;
        for (const Class* c : classes)
            if (c->owner == qualified)
                bound.push_back(c);
        if (!bound.empty())
        {
            out << "Classes:";
            for (const Class* c : bound)
                out << " [`" << Join(c->owner, c->name) << "`](" << classPages[c] << ")";
            out << "\n\n";
        }
        pages[namespacePages[qualified]] = out.str() + body.str();
    }

    // Classes.
    for (const Class* c : classes)
    {
        pageFiles.clear();
        const std::string path = Join(c->owner, c->name);
        std::ostringstream body;
        if (!c->constructors.signatures.empty())
        {
            body << "## Constructors\n\n";
            entrySection(body, path, c->name, path, c->constructors, "", false, "", c->name);
        }
        if (!c->methods.empty())
        {
            body << "## Methods\n\nCalled as `object:Name(...)`; the arguments follow the object.\n\n";
            for (const auto& [name, e] : c->methods)
                entrySection(body, path, name, "object:" + name, e, "", true, c->name, "");
        }
        if (!c->properties.empty())
        {
            body << "## Properties\n\n| property | type | access | what it is |\n|---|---|---|---|\n";
            for (const auto& [name, p] : c->properties)
            {
                std::vector<std::string> types;
                for (const Signature& s : p.get.signatures)
                    types.insert(types.end(), s.results.begin(), s.results.end());
                body << "| `" << name << "` | " << w.Types(types) << " | "
                     << (p.set.signatures.empty() ? "read" : "read, write") << " | " << cellText(path, name) << " |\n";
            }
            body << "\n";
        }
        if (!c->metamethods.empty())
        {
            body << "## Operators\n\n";
            for (const auto& [name, e] : c->metamethods)
                entrySection(body, path, name, name, e, "", false, "", "");
        }

        std::ostringstream out;
        Heading(out, c->name);
        out << "Class `" << c->name << "`, in " << LibraryText(c->library) << ".";
        if (!c->constructors.signatures.empty())
            out << " Scripts make one with `" << path << "(...)`.";
        out << "\n\n" << PlaceLine({c->place}) << "\n\n";
        if (c->place == luabind::thread_place::inherited)
            problems.push_back("class " + path + " is registered without declaring where it runs "
                               "(class_<T>(\"" + c->name + "\", luabind::main_thread_only or luabind::any_thread))");
        describedIn(out);
        if (const std::string intro = docs.Introduction(path); !intro.empty())
            out << intro << "\n\n";
        pages[classPages[c]] = out.str() + body.str();
    }

    // Descriptions of names nothing registers.
    std::set<std::string> sections;
    for (const auto& [qualified, ns] : m_namespaces)
        sections.insert(qualified);
    for (const Class* c : classes)
        sections.insert(Join(c->owner, c->name));
    for (const auto& [section, entries] : docs.Sections())
        for (const auto& [name, d] : entries)
        {
            if (!sections.count(section))
                problems.push_back(at(d, d.line) + "[" + (section.empty() ? "Globals" : section) +
                                   "] is no registered namespace or class");
            else if (!used.count({section, name}))
                problems.push_back(at(d, d.line) + Join(section, name) + " is not registered");
        }

    // The index.
    std::ostringstream out;
    Heading(out, "Script API reference");
    out << "Every namespace and class the engine binds for scripts, made from the binding layer's own "
           "registrations and the descriptions written beside each binding (the `.api` file each page names): "
           "the page of each gives every function with the names of its arguments and results, their types, "
           "and what it does, one line per overload.\n\n"
           "Types: `number`, `string`, `boolean` and class names are what a call takes or returns as the binding "
           "declares them; `value` is any Lua value (a table, a function, nil); where the binding declares no "
           "type (a plain C function, or results the function pushes itself) the description names it, or none "
           "is shown. `path` is a string that names a file or folder, which the sandbox holds to the allowed "
           "folders; `text` a string that names none. Each description gives the units: positions in world units or in block indices (a block "
           "is 1.0416666 world units on each side, block index = floor(world units / 1.0416666)), times in "
           "seconds or milliseconds.\n\n"
           "Not listed here: the standard Lua and LuaJIT libraries, and the CAD module's namespaces, which "
           "`QelOce.StaticInit` loads on demand.\n\n";
    out << "## Namespaces\n\n| namespace | in |\n|---|---|\n";
    for (const auto& [qualified, ns] : m_namespaces)
        out << "| [`" << (qualified.empty() ? std::string("Globals") : qualified) << "`](" << namespacePages[qualified]
            << ") | " << (qualified.empty() ? std::string("each entry says") : LibraryText(ns.library)) << " |\n";
    out << "\n## Classes\n\n| class | reached as | in |\n|---|---|---|\n";
    for (const Class* c : classes)
        out << "| [`" << c->name << "`](" << classPages[c] << ") | `" << Join(c->owner, c->name) << "` | "
            << LibraryText(c->library) << " |\n";
    pages["README.md"] = out.str();
    return pages;
}

bool WriteScriptApiReference(const std::map<std::string, std::string>& pages, const std::string& folder,
                             std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
    {
        error = "cannot make the folder " + folder + ": " + ec.message();
        return false;
    }
    // Pages of an earlier run that are no longer made go; other files stay.
    const std::string marker = kScriptApiReferenceMarker;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
    {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || path.extension() != ".md" || pages.count(path.filename().string()))
            continue;
        std::ifstream in(path, std::ios::binary);
        std::string first;
        std::getline(in, first);
        in.close();
        if (first == marker)
            fs::remove(path, ec);
    }
    for (const auto& [name, text] : pages)
    {
        const fs::path path = fs::path(folder) / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out)
        {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}
} // namespace KelmEngine
