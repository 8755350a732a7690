/*
 * Binds native functions to Lua closures and chooses an overload when one is called. add_overload
 * stores a closure in a table whose upvalue 1 is a userdata holding a function_object, the head of
 * a linked list of overloads. Calls through function_object::entry reach dispatch, which reports
 * failure as -1 with a message on the stack, so that lua_error runs only after the C++ objects of
 * the call are gone. The remaining code creates userdata for class instances, names values in
 * messages, and decides once per process whether stack slots may be read directly.
 */
#include "KelmScriptBindings/luabind/detail/call.hpp"
#include "KelmScriptBindings/luabind/detail/instance.hpp"
#include "KelmScriptBindings/luabind/detail/stack_count.hpp"
#include "KelmScriptBindings/luabind/error.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <new>
#include <string>

namespace luabind::detail {

namespace {

// The address is the registry key of the function metatable; the value is not used.
const char g_functionTag = 0;

// Lua frees the userdata block itself, so only the destructor runs here; it releases the overload
// chain owned through first.
int function_gc(lua_State* L)
{
    static_cast<function_object*>(lua_touserdata(L, 1))->~function_object();
    return 0;
}

// Leaves exactly one value, the metatable, on the stack, creating it the first time a state needs
// it.
void push_function_metatable(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&g_functionTag));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, &function_gc);
    lua_setfield(L, -2, "__gc");
    lua_pushlightuserdata(L, const_cast<char*>(&g_functionTag));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes "<where>message" (the position of the calling Lua code first).
void push_error(lua_State* L, const char* message)
{
    luaL_where(L, 1);
    lua_pushstring(L, message);
    lua_concat(L, 2);
}

// Expects the arguments at 1 to nargs, after any dropped one. A call f(1, "a") yields "... for 'f'
// with arguments (number, string), candidates:" and then one line per overload.
void push_no_match(lua_State* L, const function_object& fo, int nargs)
{
    std::string text = "No matching overload found for '" + fo.name + "' with arguments (";
    for (int i = 1; i <= nargs; ++i) {
        if (i > 1)
            text += ", ";
        text += value_type_name(L, i);
    }
    text += "), candidates:";
    for (const overload_base* o = fo.first.get(); o; o = o->next.get()) {
        text += "\n  ";
        text += fo.name;
        o->signature(L, text);
    }
    push_error(L, text.c_str());
}

// Runs the best overload. Returns the number of results, or -1 with an error
// message on the stack; no C++ object of this call is alive when it returns.
int dispatch(lua_State* L, const function_object& fo)
{
    try {
        // Argument 1 goes before the count is taken, so arity and argument positions refer to what
        // remains.
        if (fo.drop_first)
            lua_remove(L, 1);
        const int nargs = lua_gettop(L);
        const overload_base* only = fo.first.get();
        // With a single overload there is nothing to rank: call matches and runs it in one step,
        // and no_match leads to the same message as a wrong argument count.
        if (!only->next) {
            if (only->arity() == nargs) {
                const int results = only->call(L, nargs);
                if (results != overload_base::no_match)
                    return results;
            }
            push_no_match(L, fo, nargs);
            return -1;
        }
        call_context ctx;
        const overload_base* best = nullptr;
        const overload_base* lastMatched = nullptr;
        int bestScore = 0;
        for (const overload_base* o = fo.first.get(); o; o = o->next.get()) {
            if (o->arity() != nargs)
                continue;
            const int score = o->match(L, ctx);
            // Recorded even for a negative score, because match was given ctx to write to. With
            // scores 1 then -1, the first overload wins but is matched again before invoke.
            lastMatched = o;
            // Lower is better and negative means no match. The strict comparison keeps the earlier
            // overload on a tie: scores 2, -1, 1, 1 select the third. Nothing beats 0, so the
            // search stops there.
            if (score >= 0 && (!best || score < bestScore)) {
                best = o;
                bestScore = score;
                if (score == 0)
                    break;
            }
        }
        if (!best) {
            push_no_match(L, fo, nargs);
            return -1;
        }
        // The context holds what the last overload matched saw.
        if (best != lastMatched)
            best->match(L, ctx);
        return best->invoke(L, nargs, ctx);
    } catch (...) {
        function_object::push_exception(L);
    }
    return -1;
}

// The function object of the bound function at index, pushed above it; null
// (nothing pushed) when the value is not a bound function.
function_object* bound_function(lua_State* L, int index)
{
    index = absolute_index(L, index);
    // lua_getupvalue pushes nothing when it returns null, so this early return needs no pop.
    if (lua_tocfunction(L, index) == nullptr || !lua_getupvalue(L, index, 1))
        return nullptr;
    // Other C functions may also carry a userdata upvalue, so the metatable's identity decides.
    // Both metatables are popped after the comparison, leaving the upvalue on top.
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
        push_function_metatable(L);
        const bool ours = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        if (ours)
            return static_cast<function_object*>(lua_touserdata(L, -1));
    }
    lua_pop(L, 1);
    return nullptr;
}

} // namespace

void ensure_function_metatable(lua_State* L)
{
    push_function_metatable(L);
    lua_pop(L, 1);
}

// Call only from within a catch handler, since the bare throw rethrows the exception being
// handled. Normally leaves one message string on the stack.
void function_object::push_exception(lua_State* L)
{
    try {
        throw;
    } catch (const std::exception& e) {
        push_error(L, e.what());
    } catch (...) {
        // A Lua error unwinding through this frame is not a C++ exception:
        // let it go on to its protected call.
        if (!abi::__cxa_current_exception_type())
            throw;
        push_error(L, "unknown native exception");
    }
}

namespace {

int no_results(lua_State*) { return 0; }

// Pushes a value of every kind the API makes, numbers of every class among
// them, and compares what read_value_slot finds in each slot (by positive
// and by negative index) with lua_type and lua_tonumber; leaves the stack
// as it was.
bool number_slots_match(lua_State* L)
{
    static char mark;
    const double numbers[] = {0.0, -0.0, 1.0, -1.5, 0.1, 4503599627370496.5, 9007199254740993.0, 1e308, -1e308,
                              5e-324, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
    // Must equal the number of pushes after the numeric loop; with the 14 numbers that makes 25
    // values.
    constexpr int others = 11;
    const int count = static_cast<int>(std::size(numbers)) + others;
    if (!lua_checkstack(L, count + 1))
        return false;
    const int top = lua_gettop(L);
    for (double d : numbers)
        lua_pushnumber(L, d);
    lua_pushnil(L);
    lua_pushboolean(L, 0);
    lua_pushboolean(L, 1);
    lua_pushstring(L, "12");
    lua_pushstring(L, "");
    lua_newtable(L);
    lua_pushcfunction(L, &no_results);
    lua_pushlightuserdata(L, &mark);
    lua_pushlightuserdata(L, nullptr);
    lua_newuserdata(L, 1);
    lua_pushthread(L);
    bool same = lua_gettop(L) == top + count;
    for (int i = top + 1; same && i <= top + count; ++i) {
        // The same slot seen from both ends: with 25 values the first is also -25 and the last is
        // -1.
        for (const int index : {i, i - (top + count) - 1}) {
            std::uint64_t bits = 0;
            if (!read_value_slot_unchecked(L, index, bits)) {
                same = false;
                break;
            }
            // Even negative infinity, 0xfff0000000000000, lies below the first tagged value.
            const bool number = bits < first_tagged_slot;
            if (number != (lua_type(L, i) == LUA_TNUMBER)) {
                same = false;
                break;
            }
            if (number) {
                double d;
                std::memcpy(&d, &bits, sizeof d);
                const double api = lua_tonumber(L, i);
                // Comparing bytes tells 0.0 from -0.0, which == would not; a NaN only has to be a
                // NaN, whatever its payload.
                same = std::isnan(api) ? std::isnan(d) : std::memcmp(&d, &api, sizeof d) == 0;
            }
        }
    }
    lua_settop(L, top);
    return same;
}

} // namespace

void check_stack_layout(lua_State* L)
{
    static std::atomic<bool> checked{false};
    if (checked.load(std::memory_order_acquire))
        return;
    constexpr int extra = 3;
    // A stack too full to look decides nothing: the next state opened does.
    if (!lua_checkstack(L, extra + 1))
        return;
    const int top = lua_gettop(L);
    bool same = true;
    // Starts at the current height and adds one nil at a time: with top at 5 the expected counts
    // are 5, 6, 7 and 8.
    for (int k = 0; same && k <= extra; ++k) {
        if (k > 0)
            lua_pushnil(L);
        same = read_stack_count(L) == top + k;
    }
    lua_settop(L, top);
    // A coroutine's frames are read the same way.
    if (same) {
        lua_State* thread = lua_newthread(L);
        lua_pushnil(thread);
        lua_pushnil(thread);
        same = read_stack_count(thread) == 2 && lua_gettop(thread) == 2;
        lua_settop(L, top);
    }
    // Slot reads rely on the same base and top as the count, so they are tried only when the count
    // matched. Otherwise both flags stay false and callers use the C API.
    g_stack_layout_known.store(same, std::memory_order_relaxed);
    if (same)
        g_number_slots_known.store(number_slots_match(L), std::memory_order_relaxed);
    // Stored last with release order, so a thread that sees it set also sees the two flags
    // decided.
    checked.store(true, std::memory_order_release);
}

std::mutex& fixed_entry_mutex()
{
    static std::mutex m;
    return m;
}

// Takes a plain C string, so this frame has no destructor for lua_error to skip.
int raise_main_thread_only(lua_State* L, const char* entry)
{
    luaL_where(L, 1);
    lua_pushstring(L, entry);
    lua_pushliteral(L, ": main thread only");
    lua_concat(L, 3);
    lua_error(L);
    std::abort(); // lua_error does not return
}

int raise_main_thread_only(lua_State* L, const function_object& fo)
{
    luaL_where(L, 1);
    {
        // fo.name is "<Owner>.<name>" or "<Owner>:<method>" after the owner's
        // own namespaces (a constructor's is its class in its namespace). The
        // message names the owner and the entry, with dots: "KelmUIObject.SetText".
        const std::string& q = fo.name;
        std::size_t start = 0;
        // For "QEL.KelmUIObject:SetText" last is 16 and before is 3, so start is 4 and the result
        // is "KelmUIObject.SetText". A name without separators is kept whole. The last > 0 test
        // keeps last - 1 from wrapping around.
        if (const std::size_t last = q.find_last_of(".:"); last != std::string::npos && last > 0) {
            const std::size_t before = q.find_last_of(".:", last - 1);
            start = before == std::string::npos ? 0 : before + 1;
        }
        std::string entry = q.substr(start);
        std::replace(entry.begin(), entry.end(), ':', '.');
        lua_pushlstring(L, entry.data(), entry.size());
    }
    lua_pushliteral(L, ": main thread only");
    lua_concat(L, 3);
    lua_error(L);
    std::abort(); // lua_error does not return
}

// The thread test comes before dispatch, so no converter touches the arguments on a wrong thread.
int function_object::entry(lua_State* L)
{
    const auto* fo = static_cast<const function_object*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (fo->place == thread_place::main_thread && !on_main_thread())
        return raise_main_thread_only(L, *fo);
    const int results = dispatch(L, *fo);
    if (results < 0)
        return lua_error(L);
    return results;
}

// Takes ownership of ov. An existing bound function with the same drop_first gains the overload at
// the end of its list; otherwise a new function object takes the name. Table access is raw, so
// metamethods do not run.
void add_overload(lua_State* L, int table_index, const char* name, const std::string& qualified,
                  std::unique_ptr<overload_base> ov, bool drop_first, thread_place place)
{
    if (place != thread_place::main_thread)
        place = thread_place::any_thread;
    // The pushes below would shift a negative index.
    table_index = absolute_index(L, table_index);
    lua_pushstring(L, name);
    lua_rawget(L, table_index);
    if (function_object* fo = bound_function(L, -1)) {
        // upvalue 1 (the function object) is above the closure
        if (fo->drop_first == drop_first) {
            // One main-thread overload restricts every overload of the name, and later additions
            // do not lift that.
            if (place == thread_place::main_thread)
                fo->place = place;
            // The raw pointer is taken first because ov is null after the move.
            overload_base* added = ov.get();
            fo->last->next = std::move(ov);
            fo->last = added;
            // a second overload: calls now choose through the general entry
            lua_pushcclosure(L, &function_object::entry, 1);
            // rawset wants the key below the value, so the name is slid under the new closure. The
            // final pop removes the old closure.
            lua_pushstring(L, name);
            lua_insert(L, -2);
            lua_rawset(L, table_index);
            lua_pop(L, 1);
            return;
        }
        // drop_first applies to a whole function object, so overloads that differ in it cannot
        // share one.
        lua_pop(L, 2);
    } else {
        lua_pop(L, 1);
    }

    void* mem = lua_newuserdata(L, sizeof(function_object));
    // Constructed before the metatable is attached, so __gc cannot run on raw memory.
    auto* fo = new (mem) function_object();
    push_function_metatable(L);
    lua_setmetatable(L, -2);
    fo->name = qualified;
    fo->drop_first = drop_first;
    fo->place = place;
    fo->last = ov.get();
    fo->first = std::move(ov);
    // A lone overload supplies its own entry and is told about the thread rule, since that path
    // bypasses function_object::entry. Dropping an argument happens in dispatch, so drop_first
    // needs the general entry.
    lua_pushcclosure(L,
                     drop_first ? &function_object::entry
                                : fo->first->single_entry(place == thread_place::main_thread),
                     1);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, table_index);
}

// ---- instances ---------------------------------------------------------------

std::string registry_name(const void* key)
{
    char name[48];
    std::snprintf(name, sizeof name, "luabind.class.%p", key);
    return name;
}

instance_header* new_instance(lua_State* L, const void* key, const char* name, std::size_t size,
                              std::size_t align, const char* type)
{
    // Room to move the object up to its alignment, a power of two. For align 16 the slack is 15:
    // storage starting at 0x1028 is rounded up to 0x1030.
    const std::size_t slack = align > alignof(instance_header) ? align - 1 : 0;
    void* mem = lua_newuserdata(L, sizeof(instance_header) + size + slack);
    auto* h = new (mem) instance_header{instance_magic, key, nullptr, nullptr};
    if (size) {
        auto p = reinterpret_cast<std::uintptr_t>(h + 1);
        p = (p + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
        h->ptr = reinterpret_cast<void*>(p);
    }
    luaL_getmetatable(L, name);
    if (!lua_istable(L, -1)) {
        // Removes the non-table value and the userdata, so the stack is as before when the
        // exception leaves.
        lua_pop(L, 2);
        throw error(std::string("class '") + type + "' is not registered in this Lua state");
    }
    lua_setmetatable(L, -2);
    return h;
}

std::string class_name(lua_State* L, const void* key)
{
    std::string name = "userdata";
    luaL_getmetatable(L, registry_name(key).c_str());
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "__luabind_class");
        // Without this test a missing name would give a null pointer to std::string.
        if (lua_type(L, -1) == LUA_TSTRING)
            name = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return name;
}

std::string value_type_name(lua_State* L, int index)
{
    index = absolute_index(L, index);
    const int t = lua_type(L, index);
    if (t == LUA_TUSERDATA && lua_getmetatable(L, index)) {
        lua_pushstring(L, "__luabind_class");
        lua_rawget(L, -2);
        // The text is copied before the pop, after which Lua may collect the string.
        std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : lua_typename(L, t);
        lua_pop(L, 2);
        return name;
    }
    return lua_typename(L, t);
}

} // namespace luabind::detail
