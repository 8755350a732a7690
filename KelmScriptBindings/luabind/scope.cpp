#include "KelmScriptBindings/luabind/scope.hpp"

#include "KelmScriptBindings/luabind/detail/stack_count.hpp"

#include "KelmScriptBindings/luabind/observer.hpp"
#include "KelmScriptBindings/luabind/open.hpp"

#include <atomic>

namespace luabind {

namespace {
std::atomic<registration_observer*> g_observer{nullptr};
} // namespace

void set_registration_observer(registration_observer* observer)
{
    g_observer.store(observer, std::memory_order_release);
}

namespace detail {

registration_observer* current_observer() noexcept
{
    return g_observer.load(std::memory_order_acquire);
}

std::string qualify(const std::string& prefix, const std::string& name, char separator)
{
    if (prefix.empty())
        return name;
    std::string q = prefix;
    q += separator;
    q += name;
    return q;
}

void function_registration::register_into(lua_State* L, const std::string& prefix)
{
    if (registration_observer* observer = current_observer())
        observer->bound_function(L, prefix, m_name, *m_overload);
    add_overload(L, -1, m_name.c_str(), qualify(prefix, m_name), std::move(m_overload));
}

namespace {

registration* chain_tail(registration* r)
{
    while (r && r->next)
        r = r->next.get();
    return r;
}

void append(std::unique_ptr<registration>& chain, std::unique_ptr<registration> more)
{
    if (!chain)
        chain = std::move(more);
    else
        chain_tail(chain.get())->next = std::move(more);
}

void register_chain(registration* r, lua_State* L, const std::string& prefix)
{
    for (; r; r = r->next.get())
        r->register_into(L, prefix);
}

// Leaves the table stored under `name` in the table at the top (made when
// missing or not a table) on the top of the stack.
void push_subtable(lua_State* L, const std::string& name)
{
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
}

class namespace_registration final : public registration {
public:
    explicit namespace_registration(const char* name) : m_name(name) {}

    void add(std::unique_ptr<registration> inner) { append(m_inner, std::move(inner)); }

    void register_into(lua_State* L, const std::string& prefix) override
    {
        push_subtable(L, m_name);
        const std::string qualified = qualify(prefix, m_name);
        if (registration_observer* observer = current_observer())
            observer->bound_namespace(L, qualified);
        register_chain(m_inner.get(), L, qualified);
        lua_pop(L, 1);
    }

private:
    std::string m_name;
    std::unique_ptr<registration> m_inner;
};

} // namespace
} // namespace detail

scope& scope::operator,(scope other)
{
    detail::append(m_chain, take(other));
    return *this;
}

void scope::register_into(lua_State* L, const std::string& prefix) const
{
    std::unique_ptr<detail::registration> chain = std::move(m_chain);
    detail::register_chain(chain.get(), L, prefix);
}

namespace_::namespace_(const char* name)
{
    auto reg = std::make_unique<detail::namespace_registration>(name);
    m_reg = reg.get();
    m_chain = std::move(reg);
}

namespace_& namespace_::operator[](scope inner)
{
    static_cast<detail::namespace_registration*>(m_reg)->add(take(inner));
    return *this;
}

void module_::operator[](scope s)
{
    open(m_L);
    const int top = lua_gettop(m_L);
    lua_pushvalue(m_L, LUA_GLOBALSINDEX);
    if (!m_name.empty())
        detail::push_subtable(m_L, m_name);
    s.register_into(m_L, m_name);
    lua_settop(m_L, top);
}

void open(lua_State* L)
{
    detail::ensure_function_metatable(L);
    detail::check_stack_layout(L);
}

} // namespace luabind
