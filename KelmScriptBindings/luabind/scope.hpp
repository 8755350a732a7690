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
// A scope is consumed when it is registered; copying a scope moves its
// registrations (so builder expressions can be passed around by value).

#include "KelmScriptBindings/luabind/detail/call.hpp"
#include "KelmScriptBindings/luabind/lua_include.hpp"

#include <memory>
#include <string>

namespace luabind {

namespace detail {

class registration {
public:
    virtual ~registration() = default;
    // Registers into the table at the top of the stack; `prefix` is the
    // qualified name of that table ("" for the globals).
    virtual void register_into(lua_State* L, const std::string& prefix) = 0;

    std::unique_ptr<registration> next;
};

class function_registration final : public registration {
public:
    function_registration(const char* name, std::unique_ptr<overload_base> ov)
        : m_name(name), m_overload(std::move(ov))
    {
    }
    void register_into(lua_State* L, const std::string& prefix) override;

private:
    std::string m_name;
    std::unique_ptr<overload_base> m_overload;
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
    void register_into(lua_State* L, const std::string& prefix) const;

protected:
    static std::unique_ptr<detail::registration> take(const scope& s) { return std::move(s.m_chain); }

    mutable std::unique_ptr<detail::registration> m_chain;
};

class namespace_ : public scope {
public:
    explicit namespace_(const char* name);
    namespace_& operator[](scope inner);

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

} // namespace luabind
