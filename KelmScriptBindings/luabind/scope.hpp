#pragma once

// Registration of functions, namespaces and classes:
//
//   luabind::module(L)
//   [
//       namespace_("QEL")
//       [
//           def("activate", &CQEL::activate),
//           def("activate", &CQEL::activate2),           // an overload
//           class_<Handle>("Handle").def(constructor<>()).def("IsValid", &Handle::IsValid)
//       ]
//   ];
//
// A namespace extends the table already stored under its name, or makes one.
// A namespace or class may declare where its entries run (thread_place.hpp):
// namespace_("KelmUI", main_thread_only); what it holds takes that place
// unless it declares its own (placed(...)[...] gives a few entries of a
// namespace another place). Plain lua_CFunctions join a namespace through
// functions(entries), and take its place the same way.
// A scope is consumed when it is registered; copying a scope moves its
// registrations (so builder expressions can be passed around by value).

#include "KelmScriptBindings/luabind/detail/call.hpp"
#include "KelmScriptBindings/luabind/lua_include.hpp"
#include "KelmScriptBindings/luabind/thread_place.hpp"

#include <memory>
#include <string>

namespace luabind {

namespace detail {

class registration {
public:
    virtual ~registration() = default;
    // Registers into the table at the top of the stack; `prefix` is the
    // qualified name of that table ("" for the globals), `outer` the place
    // of the namespace around it.
    virtual void register_into(lua_State* L, const std::string& prefix, thread_place outer) = 0;

    // The place declared here (inherited: the enclosing one's).
    thread_place place = thread_place::inherited;
    thread_place effective(thread_place outer) const { return place == thread_place::inherited ? outer : place; }

    std::unique_ptr<registration> next;
};

class function_registration final : public registration {
public:
    function_registration(const char* name, std::unique_ptr<overload_base> ov)
        : m_name(name), m_overload(std::move(ov))
    {
    }
    void register_into(lua_State* L, const std::string& prefix, thread_place outer) override;

private:
    std::string m_name;
    std::unique_ptr<overload_base> m_overload;
};

class raw_functions_registration final : public registration {
public:
    explicit raw_functions_registration(const luaL_Reg* entries) : m_entries(entries) {}
    void register_into(lua_State* L, const std::string& prefix, thread_place outer) override;

private:
    const luaL_Reg* m_entries;
};

std::string qualify(const std::string& prefix, const std::string& name, char separator = '.');

} // namespace detail

class scope {
public:
    scope() = default;
    explicit scope(std::unique_ptr<detail::registration> reg) : m_chain(std::move(reg)) {}
    scope(const scope& other) : m_chain(std::move(other.m_chain)) {}
    scope& operator=(const scope& other)
    {
        if (this != &other)
            m_chain = std::move(other.m_chain);
        return *this;
    }
    virtual ~scope() = default;

    // Appends the registrations of `other` after these.
    scope& operator,(scope other);

    // Registers the whole chain into the table at the top of the stack.
    void register_into(lua_State* L, const std::string& prefix, thread_place outer = thread_place::inherited) const;

protected:
    static std::unique_ptr<detail::registration> take(const scope& s) { return std::move(s.m_chain); }

    mutable std::unique_ptr<detail::registration> m_chain;
};

class namespace_ : public scope {
public:
    explicit namespace_(const char* name, thread_place place = thread_place::inherited);
    namespace_& operator[](scope inner);

private:
    detail::registration* m_reg;
};

// A group of registrations with a place of their own inside a namespace,
// for the few entries that run elsewhere than the rest of it:
//   namespace_("KelmMisc", any_thread)[ def(...), placed(main_thread_only)[ def("GetTextFromClipboard", ...) ] ]
class placed : public scope {
public:
    explicit placed(thread_place place);
    placed& operator[](scope inner);

private:
    detail::registration* m_reg;
};

class module_ {
public:
    module_(lua_State* L, const char* name) : m_L(L), m_name(name ? name : "") {}
    // Registers into the globals (or into the global table named at module()).
    void operator[](scope s);

private:
    lua_State* m_L;
    std::string m_name;
};

inline module_ module(lua_State* L, const char* name = nullptr)
{
    return module_(L, name);
}

// Binds a free function (or function object) under a name, with optional
// policies such as pure_out_value(_2).
template <class F, class... Policies>
scope def(const char* name, F f, Policies...)
{
    using Fn = std::decay_t<F>;
    using Sig = detail::signature_t<Fn>;
    auto ov = detail::make_overload<Fn, detail::policies_t<Policies...>, Sig>(std::move(f));
    return scope(std::make_unique<detail::function_registration>(name, std::move(ov)));
}

// Binds plain lua_CFunctions ({name, function} up to {nullptr, nullptr}; the
// array must outlive the registration) into the enclosing namespace. In a
// main-thread namespace each is wrapped with the main-thread test.
inline scope functions(const luaL_Reg* entries)
{
    return scope(std::make_unique<detail::raw_functions_registration>(entries));
}

} // namespace luabind
