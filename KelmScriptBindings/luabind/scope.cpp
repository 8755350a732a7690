/*
 * Binds the registrations that a scope expression has chained together into Lua tables.
 * module_::operator[] puts the globals or a named table on top of the stack; functions and raw
 * entries are written into whatever table is on top, and a namespace pushes its own table,
 * registers what it holds and pops it again. The dotted prefix and the enclosing thread place
 * travel down the same calls, so a registration without a place of its own takes the nearest
 * declared one. The observer pointer, the main thread's id and the export list are shared by the
 * whole process.
 */
#include "KelmScriptBindings/luabind/scope.hpp"

#include "KelmScriptBindings/luabind/detail/stack_count.hpp"

#include "KelmScriptBindings/luabind/c_exports.hpp"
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
    // Acquire pairs with the release store in the setter, so a thread that sees the pointer also
    // sees the observer as it was built before being set.
    return g_observer.load(std::memory_order_acquire);
}

// "KelmUI" and "Show" give "KelmUI.Show"; an empty prefix gives just "Show", so globals get no
// leading separator.
std::string qualify(const std::string& prefix, const std::string& name, char separator)
{
    if (prefix.empty())
        return name;
    std::string q = prefix;
    q += separator;
    q += name;
    return q;
}

void function_registration::register_into(lua_State* L, const std::string& prefix, thread_place outer)
{
    const thread_place where = effective(outer);
    if (where == thread_place::main_thread)
        claim_main_thread();
    // The observer has to be told first: the add_overload call below moves m_overload away, and
    // the dereference here would then hit null.
    if (registration_observer* observer = current_observer())
        observer->bound_function(L, prefix, m_name, *m_overload, where);
    add_overload(L, -1, m_name.c_str(), qualify(prefix, m_name), std::move(m_overload), false, where);
}

namespace {

// A plain lua_CFunction of a main-thread namespace. Upvalues: the function,
// the "<Namespace>.<entry>" of the message.
int raw_main_thread_entry(lua_State* L)
{
    if (!on_main_thread())
        return raise_main_thread_only(L, lua_tostring(L, lua_upvalueindex(2)));
    // Calling the C function directly, not through lua_call, keeps it in this stack frame: it
    // finds the script's arguments at their usual positions, and its result count goes straight
    // back to Lua.
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

} // namespace

void raw_functions_registration::register_into(lua_State* L, const std::string& prefix, thread_place outer)
{
    const thread_place where = effective(outer);
    if (where == thread_place::main_thread)
        claim_main_thread();
    // Only the last part of the prefix goes into the message: under "A.B" an entry "Show" is
    // reported as "B.Show", while a prefix without a dot is used whole.
    const std::string owner = prefix.substr(prefix.rfind('.') == std::string::npos ? 0 : prefix.rfind('.') + 1);
    for (const luaL_Reg* r = m_entries; r && r->name; ++r) {
        lua_pushstring(L, r->name);
        if (where == thread_place::main_thread) {
            lua_pushcfunction(L, r->func);
            lua_pushstring(L, qualify(owner, r->name).c_str());
            // The closure takes the function and the message text off the stack as upvalues 1 and
            // 2, which leaves name and value above the table, as the rawset at -3 expects in both
            // branches.
            lua_pushcclosure(L, &raw_main_thread_entry, 2);
        } else {
            lua_pushcfunction(L, r->func);
        }
        lua_rawset(L, -3);
    }
}

namespace {

registration* chain_tail(registration* r)
{
    while (r && r->next)
        r = r->next.get();
    return r;
}

// Adds at the tail, so registrations run in the order they were written.
void append(std::unique_ptr<registration>& chain, std::unique_ptr<registration> more)
{
    if (!chain)
        chain = std::move(more);
    else
        chain_tail(chain.get())->next = std::move(more);
}

void register_chain(registration* r, lua_State* L, const std::string& prefix, thread_place outer)
{
    for (; r; r = r->next.get())
        r->register_into(L, prefix, outer);
}

// Leaves the table stored under `name` in the table at the top (made when
// missing or not a table) on the top of the stack.
void push_subtable(lua_State* L, const std::string& name)
{
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    if (lua_istable(L, -1))
        return;
    // A value that is not a table is dropped here and then overwritten by the new table.
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -2);
    // The stack is now parent, new table, name, new table, so the parent sits at -4. The rawset
    // pops the upper two and leaves the new table on top.
    lua_rawset(L, -4);
}

class namespace_registration final : public registration {
public:
    namespace_registration(const char* name, thread_place declared) : m_name(name) { place = declared; }

    void add(std::unique_ptr<registration> inner) { append(m_inner, std::move(inner)); }

    void register_into(lua_State* L, const std::string& prefix, thread_place outer) override
    {
        push_subtable(L, m_name);
        const std::string qualified = qualify(prefix, m_name);
        const thread_place where = effective(outer);
        if (registration_observer* observer = current_observer())
            observer->bound_namespace(L, qualified, where);
        register_chain(m_inner.get(), L, qualified, where);
        // Brings the parent table back to the top, where the next registration in the chain
        // expects it.
        lua_pop(L, 1);
    }

private:
    std::string m_name;
    std::unique_ptr<registration> m_inner;
};

// Registrations with a place of their own, bound into the same table.
class placed_registration final : public registration {
public:
    explicit placed_registration(thread_place declared) { place = declared; }

    void add(std::unique_ptr<registration> inner) { append(m_inner, std::move(inner)); }

    void register_into(lua_State* L, const std::string& prefix, thread_place outer) override
    {
        // The prefix passes through unchanged and no table is pushed; the group alters only the
        // place its entries inherit.
        register_chain(m_inner.get(), L, prefix, effective(outer));
    }

private:
    std::unique_ptr<registration> m_inner;
};

} // namespace
} // namespace detail

placed::placed(thread_place place)
{
    auto reg = std::make_unique<detail::placed_registration>(place);
    // The chain owns the node; m_reg is a plain pointer to it, so that operator[] can add entries
    // while the chain is still held here.
    m_reg = reg.get();
    m_chain = std::move(reg);
}

placed& placed::operator[](scope inner)
{
    static_cast<detail::placed_registration*>(m_reg)->add(take(inner));
    return *this;
}

scope& scope::operator,(scope other)
{
    detail::append(m_chain, take(other));
    return *this;
}

void scope::register_into(lua_State* L, const std::string& prefix, thread_place outer) const
{
    // Moving the mutable chain into a local consumes the scope: a second call registers nothing,
    // and the nodes are destroyed on return.
    std::unique_ptr<detail::registration> chain = std::move(m_chain);
    detail::register_chain(chain.get(), L, prefix, outer);
}

namespace_::namespace_(const char* name, thread_place place)
{
    auto reg = std::make_unique<detail::namespace_registration>(name, place);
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

namespace detail {

std::atomic<std::thread::id> g_main_thread{};

void claim_main_thread() noexcept
{
    std::thread::id none{};
    // The exchange succeeds only while the stored id is the default one, which names no thread.
    // The first claim therefore wins, and an id given through set_main_thread stays.
    g_main_thread.compare_exchange_strong(none, std::this_thread::get_id(), std::memory_order_relaxed);
}

} // namespace detail

void set_main_thread(std::thread::id id) noexcept
{
    detail::g_main_thread.store(id, std::memory_order_relaxed);
}

namespace {
std::vector<c_export_info>& export_registry()
{
    // Built on first use, so a c_export_list constructed during static initialisation finds the
    // vector ready whatever the order of the source files.
    static std::vector<c_export_info> s_exports;
    return s_exports;
}
} // namespace

c_export_list::c_export_list(std::initializer_list<c_export_info> exports)
{
    export_registry().insert(export_registry().end(), exports.begin(), exports.end());
}

const std::vector<c_export_info>& c_exports() { return export_registry(); }

const char* thread_place_text(thread_place place) noexcept
{
    switch (place) {
    case thread_place::main_thread:
        return "main thread only";
    case thread_place::any_thread:
        return "any thread";
    case thread_place::inherited:
        break;
    }
    return "not declared";
}

void open(lua_State* L)
{
    detail::ensure_function_metatable(L);
    detail::check_stack_layout(L);
}

} // namespace luabind
