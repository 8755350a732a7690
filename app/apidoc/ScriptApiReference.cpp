#include "app/apidoc/ScriptApiReference.h"

#include "KelmScriptBindings/luabind/detail/instance.hpp"

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

void Heading(std::ostringstream& out, const std::string& title)
{
    out << kScriptApiReferenceMarker << "\n\n# " << title << "\n\n";
}
} // namespace

CScriptApiReference::Namespace& CScriptApiReference::NamespaceNamed(const std::string& qualified)
{
    auto [it, made] = m_namespaces.try_emplace(qualified);
    if (made && !qualified.empty())
        it->second.library = m_library;
    return it->second;
}

void CScriptApiReference::bound_namespace(lua_State*, const std::string& qualified)
{
    if (!m_library.empty())
        NamespaceNamed(qualified);
}

void CScriptApiReference::bound_function(lua_State*, const std::string& owner, const std::string& name,
                                         const luabind::detail::overload_base& overload)
{
    if (!m_library.empty())
    {
        Entry& e = NamespaceNamed(owner).functions[name];
        if (e.library.empty())
            e.library = m_library;
        e.told.push_back(&overload);
    }
}

void CScriptApiReference::bound_class(lua_State*, const std::string& owner, const std::string& name, const void* key)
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

std::map<std::string, std::string> CScriptApiReference::Pages() const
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

    // One row per overload; `library` is the library of the page, and a
    // name another library bound says where it is found.
    auto signatureRows = [&w](std::ostringstream& out, const std::string& shown, const Entry& e,
                              const std::string& library, bool dropSelf, const std::string& self) {
        std::string name = "`" + shown + "`";
        if (!e.library.empty() && e.library != library)
            name += " (in " + LibraryText(e.library, true) + ")";
        if (e.undeclared && e.signatures.empty())
        {
            out << "| " << name << " | not declared | not declared |\n";
            return;
        }
        bool first = true;
        for (const Signature& s : e.signatures)
        {
            std::vector<std::string> arguments = s.arguments;
            if (dropSelf && !arguments.empty() && arguments.front() == self)
                arguments.erase(arguments.begin());
            out << "| " << (first ? name : std::string()) << " | " << w.Types(arguments) << " | " << w.Types(s.results)
                << " |\n";
            first = false;
        }
    };

    // Namespaces.
    for (const auto& [qualified, ns] : m_namespaces)
    {
        std::ostringstream out;
        Heading(out, qualified.empty() ? std::string("Globals") : qualified);
        if (qualified.empty())
            out << "The global functions and values of script states.\n\n";
        else
            out << "Namespace `" << qualified << "`, in " << LibraryText(ns.library) << ".\n\n";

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
        if (!ns.functions.empty())
        {
            out << "## Functions\n\n| function | arguments | results |\n|---|---|---|\n";
            for (const auto& [name, e] : ns.functions)
                signatureRows(out, Join(qualified, name), e, ns.library, false, "");
            out << "\n";
        }
        if (!ns.values.empty())
        {
            out << "## Values\n\n| value | type |\n|---|---|\n";
            for (const auto& [name, value] : ns.values)
            {
                out << "| `" << Join(qualified, name) << "`";
                if (!value.library.empty() && value.library != ns.library)
                    out << " (in " << LibraryText(value.library, true) << ")";
                out << " | " << w.Type(value.type) << " |\n";
            }
            out << "\n";
        }
        pages[namespacePages[qualified]] = out.str();
    }

    // Classes.
    for (const Class* c : classes)
    {
        std::ostringstream out;
        Heading(out, c->name);
        out << "Class `" << c->name << "`, in " << LibraryText(c->library) << ".";
        if (!c->constructors.signatures.empty())
            out << " Scripts make one with `" << Join(c->owner, c->name) << "(...)`.";
        out << "\n\n";
        if (!c->constructors.signatures.empty())
        {
            out << "## Constructors\n\n| constructor | arguments | results |\n|---|---|---|\n";
            Entry made = c->constructors;
            for (Signature& s : made.signatures)
                s.results = {c->name};
            signatureRows(out, Join(c->owner, c->name), made, "", false, "");
            out << "\n";
        }
        if (!c->methods.empty())
        {
            out << "## Methods\n\nCalled as `object:Name(...)`; the arguments follow the object.\n\n"
                << "| method | arguments | results |\n|---|---|---|\n";
            for (const auto& [name, e] : c->methods)
                signatureRows(out, name, e, "", true, c->name);
            out << "\n";
        }
        if (!c->properties.empty())
        {
            out << "## Properties\n\n| property | type | access |\n|---|---|---|\n";
            for (const auto& [name, p] : c->properties)
            {
                std::vector<std::string> types;
                for (const Signature& s : p.get.signatures)
                    types.insert(types.end(), s.results.begin(), s.results.end());
                out << "| `" << name << "` | " << w.Types(types) << " | "
                    << (p.set.signatures.empty() ? "read" : "read, write") << " |\n";
            }
            out << "\n";
        }
        if (!c->metamethods.empty())
        {
            out << "## Operators\n\n| metamethod | arguments | results |\n|---|---|---|\n";
            for (const auto& [name, e] : c->metamethods)
                signatureRows(out, name, e, "", false, "");
            out << "\n";
        }
        pages[classPages[c]] = out.str();
    }

    // The index.
    std::ostringstream out;
    Heading(out, "Script API reference");
    out << "Every namespace and class the engine binds for scripts, made from the binding layer's own "
           "registrations: the page of each lists its functions with the types of their arguments and "
           "results, one row per overload.\n\n"
           "Types: `number`, `string`, `boolean` and class names are what a call takes or returns; `value` is "
           "any Lua value (a table, a function, nil); `...` means the function pushes its own results. "
           "Functions marked \"not declared\" are plain C functions whose arguments are read by the "
           "function itself.\n\n"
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
