#pragma once

// Instances of registered classes as Lua full userdata.
//
// Layout of the userdata: an instance_header, then (for values owned by Lua)
// the object itself, aligned for its type. The userdata's metatable is the
// class's metatable in this Lua state, kept in the registry under a name made
// from the class key (the address of class_key<T>::id).
//
// A value is recognised as a T from its header alone (a full userdata large
// enough for a header that carries the layer's magic number and T's key):
// two C API calls instead of a metatable comparison, which matters on every
// bound call. Only this layer writes such headers; a script that could forge
// one would need raw memory access, which the FFI gives it anyway.

#include "KelmScriptBindings/luabind/lua_include.hpp"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace luabind::detail {

template <class T>
struct class_key {
    static inline const char id = 0;
};

template <class T>
inline const void* key_of() noexcept
{
    return &class_key<std::remove_cv_t<T>>::id;
}

inline constexpr std::uint64_t instance_magic = 0x4b656c6d42696e64ull;

struct instance_header {
    std::uint64_t magic;       // instance_magic
    const void* key;           // class key of the held object
    void* ptr;                 // the held object
    void (*destroy)(void*);    // runs the destructor; null when Lua does not own the object
};

inline int absolute_index(lua_State* L, int index) noexcept
{
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

// Registry name of the metatable of the class with this key.
std::string registry_name(const void* key);

template <class T>
const char* registry_name_of()
{
    static const std::string name = registry_name(key_of<T>());
    return name.c_str();
}

// The header of the value at `index` when it is a live instance of the class
// with this key, else null. Leaves the stack as it was.
inline instance_header* get_instance(lua_State* L, int index, const void* key) noexcept
{
    auto* h = static_cast<instance_header*>(lua_touserdata(L, index));
    // Light userdata have no length; smaller userdata cannot hold a header.
    if (!h || lua_objlen(L, index) < sizeof(instance_header))
        return nullptr;
    // ptr is null once a collected value's destructor ran.
    return (h->magic == instance_magic && h->key == key && h->ptr) ? h : nullptr;
}

template <class T>
instance_header* get_instance(lua_State* L, int index) noexcept
{
    return get_instance(L, index, key_of<T>());
}

// Header of a value that a converter's match() has already accepted.
inline instance_header* instance_at(lua_State* L, int index) noexcept
{
    return static_cast<instance_header*>(lua_touserdata(L, index));
}

// Pushes a new userdata with room for an object of `size` bytes and the
// class's metatable; throws luabind::error naming `type` when the class is
// not registered in this state. Returns the header; header->ptr is the
// aligned storage (null when size is 0).
instance_header* new_instance(lua_State* L, const void* key, const char* name, std::size_t size,
                              std::size_t align, const char* type);

// The registered name of a class in this state, for messages.
std::string class_name(lua_State* L, const void* key);

// Name of the Lua value at `index` for messages: the class name of a bound
// instance, else the Lua type name.
std::string value_type_name(lua_State* L, int index);

template <class T>
void destroy_object(void* p) noexcept
{
    static_cast<T*>(p)->~T();
}

// Pushes a Lua-owned instance constructed in place from `args`.
template <class T, class... A>
void push_new(lua_State* L, A&&... args)
{
    instance_header* h = new_instance(L, key_of<T>(), registry_name_of<T>(), sizeof(T), alignof(T), typeid(T).name());
    ::new (h->ptr) T(std::forward<A>(args)...);
    h->destroy = &destroy_object<T>;
}

// Pushes an instance that refers to an object Lua does not own.
template <class T>
void push_reference(lua_State* L, T* object)
{
    instance_header* h = new_instance(L, key_of<T>(), registry_name_of<T>(), 0, 1, typeid(T).name());
    h->ptr = const_cast<std::remove_cv_t<T>*>(object);
}

} // namespace luabind::detail
