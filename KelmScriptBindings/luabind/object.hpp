#pragma once

// luabind::object: a C++ handle to any Lua value, kept alive through a
// reference in the Lua registry. Copies take their own reference. An object
// remembers the lua_State (or coroutine) it was made with; keep it no longer
// than that thread lives.

#include "KelmScriptBindings/luabind/default_converter.hpp"
#include "KelmScriptBindings/luabind/error.hpp"
#include "KelmScriptBindings/luabind/lua_include.hpp"

#include <optional>
#include <string>
#include <utility>

namespace luabind {

// Names a value on the Lua stack for object's constructor.
struct from_stack {
    from_stack(lua_State* state, int stackIndex) : L(state), index(stackIndex) {}
    lua_State* L;
    int index;
};

class object;
class index_proxy;
template <>
struct default_converter<object>;
template <>
struct default_converter<index_proxy>;

class object {
public:
    object() noexcept = default;
    object(const from_stack& value)
        : m_L(value.L)
    {
        lua_pushvalue(m_L, value.index);
        m_ref = luaL_ref(m_L, LUA_REGISTRYINDEX);
    }
    // Converts a C++ value into a new Lua value.
    template <class T>
    object(lua_State* L, const T& value)
        : m_L(L)
    {
        detail::push(L, value);
        m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    object(const object& other)
        : m_L(other.m_L)
    {
        if (m_L) {
            other.push(m_L);
            m_ref = luaL_ref(m_L, LUA_REGISTRYINDEX);
        }
    }
    object(object&& other) noexcept
        : m_L(std::exchange(other.m_L, nullptr)), m_ref(std::exchange(other.m_ref, LUA_NOREF))
    {
    }
    // The one conversion from a table entry: a conversion operator on the
    // proxy as well would make `object v = t["k"];` ambiguous.
    object(const index_proxy& proxy);
    ~object() { reset(); }

    object& operator=(const object& other)
    {
        if (this != &other) {
            object copy(other);
            swap(copy);
        }
        return *this;
    }
    object& operator=(object&& other) noexcept
    {
        object moved(std::move(other));
        swap(moved);
        return *this;
    }

    void swap(object& other) noexcept
    {
        std::swap(m_L, other.m_L);
        std::swap(m_ref, other.m_ref);
    }

    // Drops the value; the object becomes invalid.
    void reset() noexcept
    {
        if (m_L) {
            luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
            m_L = nullptr;
            m_ref = LUA_NOREF;
        }
    }

    lua_State* interpreter() const noexcept { return m_L; }
    bool is_valid() const noexcept { return m_L != nullptr; }

    // Pushes the value (nil for an invalid object) onto L, a thread of the
    // same Lua state.
    void push(lua_State* L) const
    {
        if (m_L)
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
        else
            lua_pushnil(L);
    }

    // The Lua type (LUA_TNIL, LUA_TTABLE, ...); LUA_TNONE when invalid.
    int type() const
    {
        if (!m_L)
            return LUA_TNONE;
        push(m_L);
        const int t = lua_type(m_L, -1);
        lua_pop(m_L, 1);
        return t;
    }

    // Lua truth: valid and neither nil nor false.
    explicit operator bool() const
    {
        if (!m_L)
            return false;
        push(m_L);
        const bool b = lua_toboolean(m_L, -1) != 0;
        lua_pop(m_L, 1);
        return b;
    }

    // Table access through metamethods (lua_gettable / lua_settable).
    template <class K>
    index_proxy operator[](const K& key) const;

    // Calls the value with the arguments in protected mode and returns its
    // first result; a Lua error becomes a luabind::error.
    template <class... A>
    object operator()(const A&... args) const;

private:
    lua_State* m_L = nullptr;
    int m_ref = LUA_NOREF;
};

// Raw identity of two values (no __eq).
inline bool operator==(const object& a, const object& b)
{
    lua_State* L = a.interpreter() ? a.interpreter() : b.interpreter();
    if (!L)
        return true;
    a.push(L);
    b.push(L);
    const bool same = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return same;
}

// `table[key]` as an lvalue: reading converts to an object, assigning stores.
class index_proxy {
public:
    index_proxy(const object& table, object key) : m_table(table), m_key(std::move(key)) {}

    template <class T>
    index_proxy& operator=(const T& value)
    {
        lua_State* L = m_table.interpreter();
        m_table.push(L);
        m_key.push(L);
        detail::push(L, value);
        lua_settable(L, -3);
        lua_pop(L, 1);
        return *this;
    }
    index_proxy& operator=(const index_proxy& other);

    object get() const
    {
        lua_State* L = m_table.interpreter();
        m_table.push(L);
        m_key.push(L);
        lua_gettable(L, -2);
        object value(from_stack(L, -1));
        lua_pop(L, 2);
        return value;
    }

    template <class K>
    index_proxy operator[](const K& key) const { return get()[key]; }

    template <class... A>
    object operator()(const A&... args) const { return get()(args...); }

    int type() const { return get().type(); }
    explicit operator bool() const { return static_cast<bool>(get()); }
    lua_State* interpreter() const noexcept { return m_table.interpreter(); }
    void push(lua_State* L) const { get().push(L); }

private:
    object m_table;
    object m_key;
};

inline object::object(const index_proxy& proxy) : object(proxy.get()) {}

template <class K>
index_proxy object::operator[](const K& key) const
{
    if (!m_L)
        throw error("indexing an invalid object");
    if constexpr (std::is_same_v<K, object>)
        return index_proxy(*this, key);
    else
        return index_proxy(*this, object(m_L, key));
}

// A Lua value as a bound function's argument or result.
template <>
struct default_converter<object> {
    static int match(lua_State*, int) noexcept { return 2; }
    static object from(lua_State* L, int index) { return object(from_stack(L, index)); }
    static void to(lua_State* L, const object& v) { v.push(L); }
    static std::string type_name(lua_State*) { return "value"; }
};
template <>
struct default_converter<index_proxy> {
    static void to(lua_State* L, const index_proxy& v) { v.push(L); }
    static std::string type_name(lua_State*) { return "value"; }
};

inline index_proxy& index_proxy::operator=(const index_proxy& other)
{
    return *this = other.get();
}

inline int type(const object& o) { return o.type(); }

object newtable(lua_State* L);
object globals(lua_State* L);
object registry(lua_State* L);
object getmetatable(const object& o);
void setmetatable(const object& o, const object& metatable);
object rawget(const object& table, const object& key);
void rawset(const object& table, const object& key, const object& value);

template <class K>
object rawget(const object& table, const K& key)
{
    return rawget(table, object(table.interpreter(), key));
}
template <class K, class V>
void rawset(const object& table, const K& key, const V& value)
{
    rawset(table, object(table.interpreter(), key), object(table.interpreter(), value));
}
template <class K>
object gettable(const object& table, const K& key)
{
    return table[key];
}
template <class K, class V>
void settable(const object& table, const K& key, const V& value)
{
    table[key] = value;
}

namespace detail {
[[noreturn]] void throw_cast_failed(lua_State* L, int index, const std::string& target);
}

// Converts the value to T; throws cast_failed when it does not fit. A
// `const char*` result points into the Lua string held by the object.
template <class T>
T object_cast(const object& o)
{
    using C = converter_for<T>;
    lua_State* L = o.interpreter();
    if (!L)
        throw cast_failed("cannot cast an invalid object");
    o.push(L);
    const int index = lua_gettop(L);
    if (C::match(L, index) < 0)
        detail::throw_cast_failed(L, index, detail::converter_type_name<C>(L));
    struct pop_one {
        lua_State* L;
        ~pop_one() { lua_pop(L, 1); }
    } guard{L};
    return C::from(L, index);
}

template <class T>
std::optional<T> object_cast_nothrow(const object& o)
{
    using C = converter_for<T>;
    lua_State* L = o.interpreter();
    if (!L)
        return std::nullopt;
    o.push(L);
    const int index = lua_gettop(L);
    std::optional<T> result;
    if (C::match(L, index) >= 0)
        result.emplace(C::from(L, index));
    lua_pop(L, 1);
    return result;
}

namespace detail {

// Calls the function at the top minus `nargs`, with one result, protected;
// leaves the result (or nothing on failure) and throws luabind::error with
// the Lua message on failure.
void protected_call(lua_State* L, int nargs);

struct stack_restore {
    lua_State* L;
    int top;
    ~stack_restore() { lua_settop(L, top); }
};

} // namespace detail

// Calls `fn` with the arguments; returns the first result converted to R.
template <class R = object, class... A>
R call_function(const object& fn, const A&... args)
{
    lua_State* L = fn.interpreter();
    if (!L)
        throw error("calling an invalid object");
    detail::stack_restore restore{L, lua_gettop(L)};
    fn.push(L);
    (detail::push(L, args), ...);
    detail::protected_call(L, static_cast<int>(sizeof...(A)));
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, object>)
        return object(from_stack(L, -1));
    else
        return object_cast<R>(object(from_stack(L, -1)));
}

// Calls the global function `name`.
template <class R = object, class... A>
R call_function(lua_State* L, const char* name, const A&... args)
{
    return call_function<R>(globals(L)[name].get(), args...);
}

template <class... A>
object object::operator()(const A&... args) const
{
    return call_function<object>(*this, args...);
}

// Walks the key/value pairs of a table (lua_next order). Default-constructed
// it is the end iterator; a value that is not a table yields no pairs.
class iterator {
public:
    iterator() = default;
    explicit iterator(const object& table);

    iterator& operator++();
    bool operator==(const iterator& other) const { return m_end == other.m_end && (m_end || m_key == other.m_key); }

    const object& key() const { return m_key; }
    const object& value() const { return m_value; }
    const object& operator*() const { return m_value; }
    const object* operator->() const { return &m_value; }

private:
    void step(const object& from);

    object m_table;
    object m_key;
    object m_value;
    bool m_end = true;
};

using raw_iterator = iterator;

} // namespace luabind
