/*
 * Implements table and metatable operations on object handles, and table iteration. Each operation
 * pushes its operands, makes the C API call, captures any result while it is still on the stack,
 * and restores the height. Two helpers turn failed casts and failed protected calls into C++
 * exceptions.
 */
#include "KelmScriptBindings/luabind/object.hpp"

namespace luabind {

object newtable(lua_State* L)
{
    lua_newtable(L);
    object t(from_stack(L, -1));
    lua_pop(L, 1);
    return t;
}

object globals(lua_State* L)
{
    return object(from_stack(L, LUA_GLOBALSINDEX));
}

object registry(lua_State* L)
{
    return object(from_stack(L, LUA_REGISTRYINDEX));
}

object getmetatable(const object& o)
{
    lua_State* L = o.interpreter();
    if (!L)
        return object();
    o.push(L);
    // A nil stands in for a missing metatable, so both paths pop two values.
    if (!lua_getmetatable(L, -1))
        lua_pushnil(L);
    object mt(from_stack(L, -1));
    lua_pop(L, 2);
    return mt;
}

void setmetatable(const object& o, const object& metatable)
{
    lua_State* L = o.interpreter();
    if (!L)
        throw error("setmetatable on an invalid object");
    o.push(L);
    metatable.push(L);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

object rawget(const object& table, const object& key)
{
    lua_State* L = table.interpreter();
    // lua_rawget does not check for a table itself, so the type is tested first.
    if (!L || table.type() != LUA_TTABLE)
        throw error("rawget on a value that is not a table");
    table.push(L);
    key.push(L);
    lua_rawget(L, -2);
    object value(from_stack(L, -1));
    lua_pop(L, 2);
    return value;
}

void rawset(const object& table, const object& key, const object& value)
{
    lua_State* L = table.interpreter();
    if (!L || table.type() != LUA_TTABLE)
        throw error("rawset on a value that is not a table");
    if (key.type() == LUA_TNIL || key.type() == LUA_TNONE)
        throw error("rawset with a nil key");
    table.push(L);
    key.push(L);
    value.push(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

namespace detail {

void throw_cast_failed(lua_State* L, int index, const std::string& target)
{
    // Built before the pop, while index still refers to the value.
    std::string message = "cannot cast a " + value_type_name(L, index) + " value to " + target;
    lua_pop(L, 1);
    throw cast_failed(message);
}

void protected_call(lua_State* L, int nargs)
{
    if (lua_pcall(L, nargs, 1, 0) != 0) {
        // lua_isstring also accepts numbers, so error(42) gives "42"; the text is copied before
        // its value is popped.
        std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)";
        lua_pop(L, 1);
        throw error(message);
    }
}

} // namespace detail

iterator::iterator(const object& table)
    : m_table(table)
{
    if (table.type() == LUA_TTABLE) {
        m_end = false;
        step(object());
    }
}

iterator& iterator::operator++()
{
    if (!m_end) {
        const object key = std::move(m_key);
        step(key);
    }
    return *this;
}

void iterator::step(const object& from)
{
    lua_State* L = m_table.interpreter();
    m_table.push(L);
    from.push(L);
    // lua_next replaces the key with the next key and value, hence three pops with the table; at
    // the end it pushes nothing, leaving only the table.
    if (lua_next(L, -2)) {
        m_value = object(from_stack(L, -1));
        m_key = object(from_stack(L, -2));
        lua_pop(L, 3);
    } else {
        lua_pop(L, 1);
        m_end = true;
        m_key.reset();
        m_value.reset();
    }
}

} // namespace luabind
