#pragma once

// Conversions between Lua values and C++ types, all in one place.
//
// A converter is a specialisation of default_converter<T> with:
//   static int  match(lua_State* L, int index);  // -1: the value does not fit;
//                                                // 0: exact; larger: weaker fit
//   static T    from(lua_State* L, int index);   // only after match() accepted it
//                                                // (may return a reference)
//   static void to(lua_State* L, const T& v);    // pushes exactly one value
//   static std::string type_name(lua_State* L);  // for messages (optional)
// A converter may also offer match(L, index, void*& slot) and
// from(L, index, void* slot): bound calls then hand what match() found to
// from() (see the class converters below).
// One that pushes nothing while it matches or converts (every converter
// here) declares `static constexpr bool in_place = true;`: a bound call may
// then hand it a negative index (counted from the top of the stack).
// Later layers add their own types by specialising default_converter for
// them (e.g. a vector read from a table of numbers); a full specialisation
// wins over the generic ones below.
//
// Matching is strict: a number is not a string, a string is not a number, and
// only a boolean is a bool. A `const char*` parameter also takes nil (null).

#include "KelmScriptBindings/luabind/detail/instance.hpp"
#include "KelmScriptBindings/luabind/detail/stack_count.hpp"
#include "KelmScriptBindings/luabind/lua_include.hpp"
#include "math/NumberCast.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace luabind {

template <class T, class Enable = void>
struct default_converter;

namespace detail {

// Lua number to a C++ arithmetic type without undefined behaviour: NaN gives
// 0 and numbers beyond the target's range saturate at its ends, for every
// integer width (a script's 2^31 is INT_MAX, never INT_MIN).
template <class T>
T number_cast(lua_Number d) noexcept
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(d);
    else
        return KelmEngine::SaturatingCast<T>(d);
}

template <class T>
constexpr bool is_char_pointer_v =
    std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;

// The type whose converter handles a parameter or result of type P:
// references and cv are dropped; pointers to (const) classes use T*.
template <class P>
struct bare {
    using type = std::remove_cvref_t<P>;
};
template <class P>
    requires(std::is_pointer_v<std::remove_cvref_t<P>> && !is_char_pointer_v<std::remove_cvref_t<P>>)
struct bare<P> {
    using type = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<P>>>*;
};
template <class P>
    requires is_char_pointer_v<std::remove_cvref_t<P>>
struct bare<P> {
    using type = const char*;
};
template <class P>
    requires std::is_array_v<std::remove_cvref_t<P>>
struct bare<P> {
    using type = const char*;
};

template <class P>
using bare_t = typename bare<P>::type;

} // namespace detail

template <class P>
using converter_for = default_converter<detail::bare_t<P>>;

// Numbers: every arithmetic type but bool, and enumerations.
template <class T>
struct default_converter<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static constexpr bool in_place = true;
    // the slot read directly where the layout allows it: a number argument
    // then costs the binding no call into the VM
    static int match(lua_State* L, int index) noexcept
    {
        std::uint64_t bits;
        if (detail::read_value_slot(L, index, bits))
            return bits < detail::first_tagged_slot ? 0 : -1;
        return lua_type(L, index) == LUA_TNUMBER ? 0 : -1;
    }
    static T from(lua_State* L, int index) noexcept
    {
        std::uint64_t bits;
        if (detail::read_value_slot(L, index, bits)) {
            lua_Number d;
            std::memcpy(&d, &bits, sizeof d);
            return detail::number_cast<T>(d);
        }
        return detail::number_cast<T>(lua_tonumber(L, index));
    }
    static void to(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string type_name(lua_State*) { return "number"; }
};

template <class T>
struct default_converter<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept { return lua_type(L, index) == LUA_TNUMBER ? 0 : -1; }
    static T from(lua_State* L, int index) noexcept { return static_cast<T>(detail::number_cast<U>(lua_tonumber(L, index))); }
    static void to(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(static_cast<U>(v))); }
    static std::string type_name(lua_State*) { return "number"; }
};

template <>
struct default_converter<bool> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept { return lua_type(L, index) == LUA_TBOOLEAN ? 0 : -1; }
    static bool from(lua_State* L, int index) noexcept { return lua_toboolean(L, index) != 0; }
    static void to(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
    static std::string type_name(lua_State*) { return "boolean"; }
};

// A C string: a Lua string, or nil for no text. A null result pushes nil.
template <>
struct default_converter<const char*> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept
    {
        const int t = lua_type(L, index);
        return t == LUA_TSTRING ? 0 : (t == LUA_TNIL ? 1 : -1);
    }
    static const char* from(lua_State* L, int index) noexcept
    {
        return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
    }
    static void to(lua_State* L, const char* v)
    {
        if (v)
            lua_pushstring(L, v);
        else
            lua_pushnil(L);
    }
    static std::string type_name(lua_State*) { return "string"; }
};

// String objects take Lua strings only and keep embedded NULs.
template <>
struct default_converter<std::string> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept { return lua_type(L, index) == LUA_TSTRING ? 0 : -1; }
    static std::string from(lua_State* L, int index)
    {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    static void to(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string type_name(lua_State*) { return "string"; }
};

// A view into the Lua string; valid while the string stays on the stack.
template <>
struct default_converter<std::string_view> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept { return lua_type(L, index) == LUA_TSTRING ? 0 : -1; }
    static std::string_view from(lua_State* L, int index) noexcept
    {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return std::string_view(s, len);
    }
    static void to(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string type_name(lua_State*) { return "string"; }
};

// Every byte of a Lua string (embedded NULs included), or nil; like
// `const char*` it takes nil, unlike it it keeps the length.
struct text_or_nil {
    std::string_view text;
    bool nil = true;
};

template <>
struct default_converter<text_or_nil> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept
    {
        const int t = lua_type(L, index);
        return t == LUA_TSTRING ? 0 : (t == LUA_TNIL ? 1 : -1);
    }
    static text_or_nil from(lua_State* L, int index) noexcept
    {
        if (lua_type(L, index) != LUA_TSTRING)
            return text_or_nil{};
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return text_or_nil{std::string_view(s, len), false};
    }
    static void to(lua_State* L, const text_or_nil& v)
    {
        if (v.nil)
            lua_pushnil(L);
        else
            lua_pushlstring(L, v.text.data(), v.text.size());
    }
    static std::string type_name(lua_State*) { return "string"; }
};

// Registered classes by value or reference: an instance of exactly that
// class. Results are copied into a new Lua-owned instance. The forms with a
// cache slot let a bound call look the instance up once.
template <class T>
struct default_converter<T, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept
    {
        return detail::get_instance<T>(L, index) ? 0 : -1;
    }
    static int match(lua_State* L, int index, void*& slot) noexcept
    {
        slot = detail::get_instance<T>(L, index);
        return slot ? 0 : -1;
    }
    static T& from(lua_State* L, int index) noexcept
    {
        return *static_cast<T*>(detail::instance_at(L, index)->ptr);
    }
    static T& from(lua_State*, int, void* slot) noexcept
    {
        return *static_cast<T*>(static_cast<detail::instance_header*>(slot)->ptr);
    }
    static void to(lua_State* L, const T& v) { detail::push_new<T>(L, v); }
    static void to(lua_State* L, T&& v) { detail::push_new<T>(L, std::move(v)); }
    static std::string type_name(lua_State* L) { return detail::class_name(L, detail::key_of<T>()); }
};

// Registered classes by pointer: an instance, or nil for null. A non-null
// result is pushed as a reference that Lua does not own.
template <class T>
struct default_converter<T*, std::enable_if_t<std::is_class_v<T>>> {
    static constexpr bool in_place = true;
    static int match(lua_State* L, int index) noexcept
    {
        if (lua_type(L, index) == LUA_TNIL)
            return 1;
        return detail::get_instance<T>(L, index) ? 0 : -1;
    }
    static int match(lua_State* L, int index, void*& slot) noexcept
    {
        slot = detail::get_instance<T>(L, index);
        return slot ? 0 : (lua_type(L, index) == LUA_TNIL ? 1 : -1);
    }
    static T* from(lua_State* L, int index) noexcept
    {
        if (lua_type(L, index) == LUA_TNIL)
            return nullptr;
        return static_cast<T*>(detail::instance_at(L, index)->ptr);
    }
    static T* from(lua_State*, int, void* slot) noexcept
    {
        return slot ? static_cast<T*>(static_cast<detail::instance_header*>(slot)->ptr) : nullptr;
    }
    static void to(lua_State* L, const T* v)
    {
        if (v)
            detail::push_reference(L, v);
        else
            lua_pushnil(L);
    }
    static std::string type_name(lua_State* L) { return detail::class_name(L, detail::key_of<T>()); }
};

namespace detail {

// Pushes one C++ value through its converter.
template <class T>
void push(lua_State* L, const T& v)
{
    if constexpr (std::is_array_v<T>)
        default_converter<const char*>::to(L, v);
    else
        converter_for<T>::to(L, v);
}

template <class C>
std::string converter_type_name(lua_State* L)
{
    if constexpr (requires { C::type_name(L); })
        return C::type_name(L);
    else
        return "value";
}

} // namespace detail
} // namespace luabind
