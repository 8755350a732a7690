#pragma once

// Registration of value-type classes:
//
//   class_<Handle>("Handle")
//       .def(constructor<>())
//       .def("GetName", &Handle::GetName)
//       .def("Reset", &Handle::Reset)                 // overloads share a name
//       .def("__tostring", &ToText)                   // metamethods by name
//       .property("size", &Handle::GetSize, &Handle::SetSize)
//       .def_readonly("id", &Handle::id)
//
// Instances are full userdata; values returned by value (or by reference)
// are copied into Lua, which destroys them on collection. Methods are called
// with ':'; the object is argument 1 and policy position _1. Functions taking
// the class by reference as their first parameter may be bound as methods.
// class_<Handle>("Handle", main_thread_only) declares where its members run
// (thread_place.hpp); without it the class takes its namespace's place.

#include "KelmScriptBindings/luabind/detail/call.hpp"
#include "KelmScriptBindings/luabind/scope.hpp"

#include <memory>
#include <string>
#include <vector>

namespace luabind {

class registration_observer;

template <class... A>
struct constructor {};

namespace detail {

class class_registration final : public registration {
public:
    class_registration(const void* key, const char* name, thread_place declared) : m_key(key), m_name(name)
    {
        place = declared;
    }

    void add_method(const char* name, std::unique_ptr<overload_base> ov);
    void add_property(const char* name, std::unique_ptr<overload_base> get, std::unique_ptr<overload_base> set);
    void add_constructor(std::unique_ptr<overload_base> ov);

    void register_into(lua_State* L, const std::string& prefix, thread_place outer) override;

private:
    // Tells the observer what this registration is about to bind.
    void tell(registration_observer& observer, lua_State* L, const std::string& prefix, thread_place where) const;

    struct member {
        std::string name;
        std::unique_ptr<overload_base> ov;
    };
    struct property {
        std::string name;
        std::unique_ptr<overload_base> get;
        std::unique_ptr<overload_base> set;
    };

    const void* m_key;
    std::string m_name;
    std::vector<member> m_methods;
    std::vector<property> m_properties;
    std::vector<std::unique_ptr<overload_base>> m_constructors;
};

} // namespace detail

template <class T>
class class_ : public scope {
public:
    explicit class_(const char* name, thread_place place = thread_place::inherited)
    {
        auto reg = std::make_unique<detail::class_registration>(detail::key_of<T>(), name, place);
        m_reg = reg.get();
        m_chain = std::move(reg);
    }

    template <class F, class... Policies>
    class_& def(const char* name, F f, Policies...)
    {
        m_reg->add_method(name, make<F, Policies...>(std::move(f)));
        return *this;
    }

    template <class... A>
    class_& def(constructor<A...>)
    {
        auto make_new = [](lua_State* L, A... args) { detail::push_new<T>(L, std::forward<A>(args)...); };
        using Fn = decltype(make_new);
        m_reg->add_constructor(
            detail::make_overload<Fn, policy_list<>, detail::type_list<void, lua_State*, A...>>(make_new));
        return *this;
    }

    // Read-only property through a getter (member function or function of T).
    template <class G>
    class_& property(const char* name, G get)
    {
        m_reg->add_property(name, make<G>(std::move(get)), nullptr);
        return *this;
    }

    template <class G, class S>
    class_& property(const char* name, G get, S set)
    {
        m_reg->add_property(name, make<G>(std::move(get)), make<S>(std::move(set)));
        return *this;
    }

    template <class M, class C>
    class_& def_readonly(const char* name, M C::*member)
    {
        return property(name, [member](const T& self) -> const M& { return self.*member; });
    }

    template <class M, class C>
    class_& def_readwrite(const char* name, M C::*member)
    {
        return property(name, [member](const T& self) -> const M& { return self.*member; },
                        [member](T& self, const M& value) { self.*member = value; });
    }

private:
    template <class F, class... Policies>
    static std::unique_ptr<detail::overload_base> make(F f)
    {
        using Fn = std::decay_t<F>;
        using Sig = typename detail::rebind_self<T, detail::signature_t<Fn>>::type;
        return detail::make_overload<Fn, detail::policies_t<Policies...>, Sig>(std::move(f));
    }

    detail::class_registration* m_reg;
};

} // namespace luabind
