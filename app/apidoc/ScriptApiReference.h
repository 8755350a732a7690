#pragma once
// The script API reference: what the registrations of one Lua state bound,
// with what the descriptions beside the bindings say of each name, as
// Markdown pages, one per namespace and class plus an index. It observes
// the binding layer while the engine registers its script API as it always
// does, then looks through the state's globals for what was bound without
// the binding layer (plain C functions, tables, values), whose arguments
// nothing declares.
//
// The pages are a function of the registrations alone: every list is sorted
// by name (overloads keep the order they were bound in), and no address,
// time or path is written.
#include "KelmScriptBindings/luabind/observer.hpp"
#include "app/apidoc/ScriptApiDescriptions.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct lua_State;

namespace KelmEngine
{
class CScriptApiReference final : public luabind::registration_observer
{
public:
    /// Ends the part of the registrations before it and names the library
    /// whose registrations follow. What L holds before the first call (the
    /// Lua libraries) is left out of the reference. L's collector must stay
    /// stopped from the first call until Finish: the told overloads are
    /// read there.
    void StartLibrary(lua_State* L, const std::string& library);
    /// Ends the last library and reads what every told overload takes and returns.
    void Finish(lua_State* L);

    /// File name ("KelmUI.md", "README.md") to page text, with the text
    /// docs hold for each name. Each namespace and class page begins with
    /// where its entries run, as its registration declares it; a namespace
    /// or class of the binding layer without a declaration, or a namespace
    /// whose registrations declare different places, is a problem. A registered name docs do not describe, a
    /// description of a name not registered, and a description whose
    /// arguments or results do not fit the registered forms are appended to
    /// problems (the pages are still made).
    std::map<std::string, std::string> Pages(const CScriptApiDescriptions& docs, std::vector<std::string>& problems) const;

    /// Where every registered entry runs, one line each, sorted:
    ///   namespace <qualified> <place>
    ///   function <namespace> <name> <place>
    ///   class <owner or -> <name> <place>
    ///   <method|metamethod|getter|setter|constructor> <owner.class> <name>
    ///   form <function|method|...> <owner> <name> <kind,kind,...>   (one per overload; "-" for none,
    ///                                                                a kind's spaces written as '_')
    ///   export <C function> <place> <its C declaration>             (luabind/c_exports.hpp)
    /// <place> is main_thread_only, any_thread or undeclared. Tests call every
    /// main-thread entry from another thread with this list, and every
    /// any-thread entry from several threads at once.
    std::string PlaceList() const;

    /// Every described form with an argument that names a file or folder
    /// (ArgumentKindOf), one line each, sorted:
    ///   <function|method|constructor> <owner or -> <name> <form> <argument types>
    /// with "path" for the arguments that name files, else the registered type
    /// (spaces made '_'); methods without their object. An argument whose
    /// kind the description leaves unknown is a problem. The sandbox's table
    /// test calls every entry of this list with hostile names.
    std::string PathList(const CScriptApiDescriptions& docs, std::vector<std::string>& problems) const;

    void bound_namespace(lua_State* L, const std::string& qualified, luabind::thread_place place) override;
    void bound_function(lua_State* L, const std::string& owner, const std::string& name,
                        const luabind::detail::overload_base& overload, luabind::thread_place place) override;
    void bound_class(lua_State* L, const std::string& owner, const std::string& name, const void* key,
                     luabind::thread_place place) override;
    void bound_member(lua_State* L, const void* key, member_kind kind, const std::string& name,
                      const luabind::detail::overload_base& overload) override;

private:
    struct Signature
    {
        std::vector<std::string> arguments;
        std::vector<std::string> results;
        bool operator==(const Signature&) const = default;
    };
    // One name's overloads: told ones until Finish describes them; a name
    // found in the globals without being told has no declared signature.
    struct Entry
    {
        std::vector<const luabind::detail::overload_base*> told;
        std::vector<Signature> signatures;
        bool undeclared = false;
        std::string library; // the library that bound it first
        // Where a function runs, when it was told (a name with one
        // main-thread overload is main thread only as a whole).
        luabind::thread_place place = luabind::thread_place::inherited;
    };
    struct Value
    {
        std::string type; // its class, else its Lua type
        std::string library;
    };
    // The globals belong to no one library: "" has its entries name theirs.
    struct Namespace
    {
        std::string library;
        // The places its registrations through the binding layer declared
        // (none: only found in the globals).
        std::set<luabind::thread_place> places;
        std::map<std::string, Entry> functions;
        std::map<std::string, Value> values;
    };
    struct Property
    {
        Entry get;
        Entry set;
    };
    struct Class
    {
        std::string name;
        std::string owner;
        std::string library;
        luabind::thread_place place = luabind::thread_place::inherited;
        Entry constructors;
        std::map<std::string, Entry> methods;
        std::map<std::string, Entry> metamethods;
        std::map<std::string, Property> properties;
    };

    Namespace& NamespaceNamed(const std::string& qualified);
    void Discover(lua_State* L);
    void DiscoverTable(lua_State* L, const std::string& path, int depth, std::set<const void*>& visited);
    void DescribeAll(lua_State* L);

    std::string m_library;
    std::map<std::string, Namespace> m_namespaces; // "" holds the globals
    std::map<const void*, Class> m_classes;
    std::set<std::string> m_classPaths;            // where class tables sit, "Owner.Name"
    std::map<std::string, const void*> m_baseline; // what the Lua libraries hold, and the value
};

/// Writes the pages into folder (made when missing) and removes the pages an
/// earlier run wrote there that are no longer made. False and error set when
/// a file cannot be written.
bool WriteScriptApiReference(const std::map<std::string, std::string>& pages, const std::string& folder,
                             std::string& error);

/// The first line of every page: how it was made and how to make it again.
extern const char* const kScriptApiReferenceMarker;
} // namespace KelmEngine
