#include "KelmScriptBindings/luabind/class.hpp"

#include "KelmScriptBindings/luabind/observer.hpp"
#include "KelmScriptBindings/luabind/open.hpp"

#include <cstring>

namespace luabind::detail {

namespace {

bool is_metamethod(const std::string& name)
{
    static const char* const names[] = {"__eq",  "__tostring", "__lt",  "__le",  "__add",    "__sub", "__mul",
                                        "__div", "__mod",      "__pow", "__unm", "__concat", "__len", "__call"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

int instance_gc(lua_State* L)
{
    auto* h = static_cast<instance_header*>(lua_touserdata(L, 1));
    if (h && h->destroy) {
        void (*destroy)(void*) = h->destroy;
        h->destroy = nullptr;
        destroy(h->ptr);
        h->ptr = nullptr;
    }
    return 0;
}

// __index of classes with properties, written in Lua so that LuaJIT compiles
// the lookup into the caller's trace (a C __index ends every trace at each
// method call). A method comes first, then a property's getter, called with
// the instance; anything else is nil.
const char kInstanceIndex[] = "local methods, getters = ...\n"
                              "return function(self, key)\n"
                              "  local m = methods[key]\n"
                              "  if m ~= nil then return m end\n"
                              "  local get = getters[key]\n"
                              "  if get == nil then return nil end\n"
                              "  return (get(self))\n"
                              "end\n";

// Pushes the __index function over the methods and getters tables.
void push_instance_index(lua_State* L, int methods, int getters)
{
    if (luaL_loadbuffer(L, kInstanceIndex, sizeof kInstanceIndex - 1, "=luabind.index") != 0)
        lua_error(L);
    lua_pushvalue(L, methods);
    lua_pushvalue(L, getters);
    lua_call(L, 2, 1);
}

// __newindex of classes with properties. Upvalues: setters, getters, class name.
int instance_newindex(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    const bool readOnly = !lua_isnil(L, -1);
    lua_pop(L, 1);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : luaL_typename(L, 2);
    const char* cls = lua_tostring(L, lua_upvalueindex(3));
    if (readOnly)
        return luaL_error(L, "property '%s' of '%s' is read-only", key, cls);
    return luaL_error(L, "'%s' has no property '%s'", cls, key);
}

void clear_table(lua_State* L, int index)
{
    lua_pushnil(L);
    while (lua_next(L, index)) {
        lua_pop(L, 1);
        lua_pushvalue(L, -1);
        lua_pushnil(L);
        lua_rawset(L, index);
    }
}

} // namespace

void class_registration::add_method(const char* name, std::unique_ptr<overload_base> ov)
{
    m_methods.push_back({name, std::move(ov)});
}

void class_registration::add_property(const char* name, std::unique_ptr<overload_base> get,
                                      std::unique_ptr<overload_base> set)
{
    m_properties.push_back({name, std::move(get), std::move(set)});
}

void class_registration::add_constructor(std::unique_ptr<overload_base> ov)
{
    m_constructors.push_back(std::move(ov));
}

void class_registration::tell(registration_observer& observer, lua_State* L, const std::string& prefix,
                              thread_place where) const
{
    using kind = registration_observer::member_kind;
    observer.bound_class(L, prefix, m_name, m_key, where);
    for (const member& m : m_methods)
        observer.bound_member(L, m_key, is_metamethod(m.name) ? kind::metamethod : kind::method, m.name, *m.ov);
    for (const property& p : m_properties) {
        observer.bound_member(L, m_key, kind::getter, p.name, *p.get);
        if (p.set)
            observer.bound_member(L, m_key, kind::setter, p.name, *p.set);
    }
    for (const auto& c : m_constructors)
        observer.bound_member(L, m_key, kind::constructor, m_name, *c);
}

void class_registration::register_into(lua_State* L, const std::string& prefix, thread_place outer)
{
    open(L);
    const thread_place where = effective(outer);
    if (where == thread_place::main_thread)
        claim_main_thread();
    const int target = lua_gettop(L);
    const std::string qualified = qualify(prefix, m_name);

    // One metatable per class and Lua state, found in the registry by a name
    // made from the class key. Registering again refills the same table so
    // that existing instances stay recognised.
    const std::string registryName = registry_name(m_key);
    luaL_getmetatable(L, registryName.c_str());
    if (lua_istable(L, -1)) {
        clear_table(L, lua_gettop(L));
    } else {
        lua_pop(L, 1);
        luaL_newmetatable(L, registryName.c_str());
    }
    const int mt = lua_gettop(L);
    lua_pushstring(L, m_name.c_str());
    lua_setfield(L, mt, "__luabind_class");
    // told once the class has its name in L, so that its members describe it by name
    if (registration_observer* observer = current_observer())
        tell(*observer, L, prefix, where);
    lua_pushcfunction(L, &instance_gc);
    lua_setfield(L, mt, "__gc");

    lua_newtable(L);
    const int methods = lua_gettop(L);
    for (member& m : m_methods) {
        const bool meta = is_metamethod(m.name);
        add_overload(L, meta ? mt : methods, m.name.c_str(), qualify(qualified, m.name, meta ? '.' : ':'),
                     std::move(m.ov), false, where);
    }

    if (m_properties.empty()) {
        lua_pushvalue(L, methods);
        lua_setfield(L, mt, "__index");
    } else {
        lua_newtable(L);
        const int getters = lua_gettop(L);
        lua_newtable(L);
        const int setters = lua_gettop(L);
        for (property& p : m_properties) {
            const std::string name = qualify(qualified, p.name);
            add_overload(L, getters, p.name.c_str(), name, std::move(p.get), false, where);
            if (p.set)
                add_overload(L, setters, p.name.c_str(), name, std::move(p.set), false, where);
        }
        push_instance_index(L, methods, getters);
        lua_setfield(L, mt, "__index");
        lua_pushvalue(L, setters);
        lua_pushvalue(L, getters);
        lua_pushstring(L, m_name.c_str());
        lua_pushcclosure(L, &instance_newindex, 3);
        lua_setfield(L, mt, "__newindex");
    }

    // The class value scripts see: a table, callable when it has constructors.
    lua_newtable(L);
    const int cls = lua_gettop(L);
    if (!m_constructors.empty()) {
        lua_newtable(L);
        for (auto& c : m_constructors)
            add_overload(L, -1, "__call", qualified, std::move(c), true, where);
        lua_setmetatable(L, cls);
    }
    lua_pushstring(L, m_name.c_str());
    lua_pushvalue(L, cls);
    lua_rawset(L, target);
    lua_settop(L, target);
}

} // namespace luabind::detail
