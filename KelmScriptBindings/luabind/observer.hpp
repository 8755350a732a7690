#pragma once

// Being told what registrations bind. A tool that lists the script API (the
// API reference generator) sets an observer, lets the engine register its
// script API into a state as it always does, and reads what each function,
// class and member was bound with. The engine sets none: a registration then
// reads one pointer more and does nothing else.
//
// Each call comes before the overload is bound, on the thread registering
// into L. The overload then belongs to the bound function in L and lives as
// long as that does: an observer that reads it after the registrations
// keeps L's collector stopped until it is done.

#include "KelmScriptBindings/luabind/detail/call.hpp"

#include <string>

namespace luabind {

class registration_observer {
public:
    enum class member_kind { method, metamethod, getter, setter, constructor };

    virtual ~registration_observer() = default;

    // A namespace's table, made or extended; `qualified` is its dotted name,
    // `place` where its entries run (inherited: this registration declares none).
    virtual void bound_namespace(lua_State* L, const std::string& qualified, thread_place place) {}
    // A function, or one more overload of it, bound under `name` in the table
    // named `owner` ("" for the globals), to run where `place` says.
    virtual void bound_function(lua_State* L, const std::string& owner, const std::string& name,
                                const detail::overload_base& overload, thread_place place)
    {
    }
    // A class bound under `name` in the table named `owner`; its members follow,
    // told with the same `key`. `place` is where they run: the class's own
    // declaration, else its namespace's (inherited: neither declares one).
    virtual void bound_class(lua_State* L, const std::string& owner, const std::string& name, const void* key,
                             thread_place place)
    {
    }
    virtual void bound_member(lua_State* L, const void* key, member_kind kind, const std::string& name,
                              const detail::overload_base& overload)
    {
    }
};

// The observer told of every registration from now on (null: none). Set it
// before the registrations it is to see start; it is not owned.
void set_registration_observer(registration_observer* observer);

namespace detail {
registration_observer* current_observer() noexcept;
} // namespace detail

} // namespace luabind
