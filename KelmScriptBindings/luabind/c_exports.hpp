#pragma once

// Exported C functions that scripts reach through LuaJIT's FFI (ffi.C.<name>),
// each listed once beside its definition with where it may run, as script
// namespaces declare theirs:
//
//   const luabind::c_export_list kGlobalExports{
//       luabind::c_export<&KelmGlobal_timeGetTime>("KelmGlobal_timeGetTime", luabind::any_thread),
//       luabind::c_export<&KelmTerrain_IsHole>("KelmTerrain_IsHole", luabind::main_thread_only)};
//
// The declaration a script gives ffi.cdef is made from the function's own
// type, so the list cannot drift from the definitions. A C function the FFI
// calls cannot raise a script error: the definition of an export placed
// main_thread_only finds its engine object only on the main thread (through
// the accessor it shares with its namespace's entries) and, on any other
// thread, does nothing and returns its empty result (zero, false, null); the
// list records the place for kelm_apidoc --places and the table tests.

#include "KelmScriptBindings/luabind/thread_place.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace luabind {

struct c_export_info {
    std::string name;
    std::string declaration; // "uint32_t KelmGlobal_timeGetTime(void)"
    thread_place place = thread_place::inherited;
};

namespace detail {

// The C spelling of a parameter or result type; a class passed by pointer is
// opaque to the caller ("void").
template <class T>
std::string c_type_name()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_pointer_v<U>) {
        using P = std::remove_pointer_t<U>;
        return (std::is_const_v<P> ? "const " : "") + c_type_name<std::remove_const_t<P>>() + "*";
    } else if constexpr (std::is_void_v<U>) {
        return "void";
    } else if constexpr (std::is_same_v<U, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<U, char>) {
        return "char";
    } else if constexpr (std::is_same_v<U, float>) {
        return "float";
    } else if constexpr (std::is_same_v<U, double>) {
        return "double";
    } else if constexpr (std::is_integral_v<U>) {
        return std::string(std::is_signed_v<U> ? "int" : "uint") + std::to_string(sizeof(U) * 8) + "_t";
    } else {
        return "void";
    }
}

template <class R, class... A>
std::string c_declaration(const char* name, R (*)(A...))
{
    std::string text = c_type_name<R>() + " " + name + "(";
    if constexpr (sizeof...(A) == 0) {
        text += "void";
    } else {
        bool first = true;
        ((text += (first ? "" : ", ") + c_type_name<A>(), first = false), ...);
    }
    return text + ")";
}

} // namespace detail

template <auto Function>
c_export_info c_export(const char* name, thread_place place)
{
    return {name, detail::c_declaration(name, Function), place};
}

// Adds its exports to the process's list when constructed (at static
// initialisation of the file that defines them).
class c_export_list {
public:
    c_export_list(std::initializer_list<c_export_info> exports);
};

// Every listed export, in the order their files were initialised.
const std::vector<c_export_info>& c_exports();

} // namespace luabind
