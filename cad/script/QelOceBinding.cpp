#include "cad/script/QelOceBinding.h"

#include "cad/scene/ObjectLifetime.h"
#include "cad/shape/ShapeFailure.h"
#include "qel/runtime/QELRuntimeState.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_set>

namespace qeloce::binding
{

namespace
{

struct GuardedCall
{
    lua_State* L;
    const char* where;
    EntryBody body;
    int results;
};

/// A state whose handles are voided when their objects die. A Lua state has one
/// owner thread at a time, and that owner changes (a runtime state hosted on the
/// main thread moves to a thread of its own when started, and back): an object
/// that dies on the owner's thread is voided at once, one that dies elsewhere is
/// queued to the state and voided by its owner at the state's next entry into
/// the module (every use of a handle is one). No other thread touches its stack.
struct TrackedState
{
    lua_State* L;
    /// The runtime state whose Lua state L is, when it is one: its owner
    /// thread is read from there (never from L, which only the owner may read).
    std::weak_ptr<QEL::CQELRuntimeState> runtimeState;
    /// For a Lua state of no runtime state: the thread that registered it.
    std::thread::id thread;
    std::unordered_set<const void*> pending;

    bool ownedByCallingThread() const
    {
        if (thread != std::thread::id())
            return thread == std::this_thread::get_id();
        const std::shared_ptr<QEL::CQELRuntimeState> state = runtimeState.lock();
        return state && state->IsOwnedByCallingThread();
    }
};

std::vector<TrackedState>& trackedStates()
{
    static std::vector<TrackedState> tracked;
    return tracked;
}

const char* const kSentinelKey = "qeloce.tracked_state";

/// Roots of the class trees: each root's handles live in one table of tolua++.
const char* const kHandleRoots[] = {
    "QelOce::QEL_TopoDS_Shape", "QelOce::MeshSkin",  "QelOce::Scene",         "QelOce::Node",
    "QelOce::ShapeModel",       "QelOce::Animation", "QelOce::AnimationClip", "QelOce::Channel",
    "QelOce::AnimationManager",
};

int untrackClosedState(lua_State* L)
{
    const std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    auto& states = trackedStates();
    states.erase(std::remove_if(states.begin(), states.end(), [L](const TrackedState& s) { return s.L == L; }), states.end());
    return 0;
}

void voidHandleIn(lua_State* L, const void* object)
{
    if (!lua_checkstack(L, 6))
        return;
    const int top = lua_gettop(L);
    for (const char* type : kHandleRoots)
    {
        luaL_getmetatable(L, type);
        if (!lua_istable(L, -1))
        {
            lua_settop(L, top);
            continue;
        }
        lua_pushstring(L, "tolua_ubox");
        lua_rawget(L, -2);
        if (!lua_istable(L, -1))
        {
            lua_pop(L, 1);
            lua_pushstring(L, "tolua_ubox");
            lua_rawget(L, LUA_REGISTRYINDEX);
        }
        if (lua_istable(L, -1))
        {
            lua_pushlightuserdata(L, const_cast<void*>(object));
            lua_rawget(L, -2);
            if (void* box = lua_touserdata(L, -1))
                *static_cast<void**>(box) = nullptr;
            lua_pop(L, 1);
            lua_pushlightuserdata(L, const_cast<void*>(object));
            lua_pushnil(L);
            lua_rawset(L, -3);
        }
        lua_settop(L, top);
    }
    // A recycled address must not inherit a collector the script asked for.
    lua_pushstring(L, "tolua_gc");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        lua_pushlightuserdata(L, const_cast<void*>(object));
        lua_pushnil(L);
        lua_rawset(L, -3);
    }
    lua_settop(L, top);
}

} // namespace

std::recursive_mutex& moduleMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

int guardEntry(lua_State* L, const char* where, EntryBody body)
{
    // Released also when the body raises a script error (LuaJIT unwinds C++ frames).
    const std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    voidPendingHandles(L);
    GuardedCall call{L, where, body, 0};
    std::optional<std::string> failure = describeFailure(
        where + 2,
        [](void* context) {
            auto* guarded = static_cast<GuardedCall*>(context);
            guarded->results = guarded->body(guarded->L, guarded->where);
        },
        &call);
    if (!failure)
        return call.results;
    lua_pushlstring(L, failure->data(), failure->size());
    failure.reset();
    return lua_error(L);
}

double numberArg(lua_State* L, int index, double def)
{
    return lua_gettop(L) < index ? def : static_cast<double>(lua_tonumber(L, index));
}

bool boolArg(lua_State* L, int index, bool def) { return lua_gettop(L) < index ? def : lua_toboolean(L, index) != 0; }

const char* textArg(lua_State* L, int index, const char* def)
{
    if (lua_gettop(L) < index)
        return def;
    return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr;
}

int intArg(lua_State* L, int index, int def)
{
    const double value = numberArg(L, index, def);
    if (std::isnan(value))
        return 0;
    const double clamped = std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                      static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(clamped);
}

void badArg(lua_State* L, int index, const char* what, const char* where)
{
    luaL_error(L, "%s\n     argument #%d is %s.\n", where + 2, index, what);
}

void* objectArg(lua_State* L, int index, const char* type, bool nilAllowed, const char* where)
{
    tolua_Error error{};
    if (!nilAllowed && lua_isnil(L, index))
    {
        error.index = index;
        error.array = 0;
        error.type = type;
        tolua_error(L, where, &error);
    }
    if (!tolua_isusertype(L, index, type, 0, &error))
        tolua_error(L, where, &error);
    if (lua_isnil(L, index))
        return nullptr;
    void* object = tolua_tousertype(L, index, nullptr);
    if (!object)
        badArg(L, index, "a handle of a destroyed object", where);
    return object;
}

void noMoreArgs(lua_State* L, int index, const char* where)
{
    tolua_Error error{};
    if (!tolua_isnoobj(L, index, &error))
        tolua_error(L, where, &error);
}

void numberArrayArg(lua_State* L, int index, int count, const char* where)
{
    tolua_Error error{};
    if (!tolua_istable(L, index, 0, &error) || !tolua_isnumberarray(L, index, count, 0, &error))
        tolua_error(L, where, &error);
}

void shapeArrayArg(lua_State* L, int index, int count, const char* where)
{
    tolua_Error error{};
    if (!tolua_istable(L, index, 0, &error) ||
        !tolua_isusertypearray(L, index, "QelOce::QEL_TopoDS_Shape", count, 0, &error))
        tolua_error(L, where, &error);
}

double tableNumber(lua_State* L, int index, int i)
{
    if (!lua_istable(L, index))
        return 0.0;
    lua_rawgeti(L, index, i);
    const double value = lua_isnumber(L, -1) ? static_cast<double>(lua_tonumber(L, -1)) : 0.0;
    lua_pop(L, 1);
    return value;
}

std::vector<double> valueList(lua_State* L, int index, size_t needed, const char* where)
{
    if (!lua_istable(L, index))
    {
        tolua_Error error{index, 0, "table"};
        tolua_error(L, where, &error);
    }
    // Counted first so that nothing is allocated when the error is raised.
    size_t count = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        ++count;
        lua_pop(L, 1);
    }
    if (count < needed)
    {
        char what[96];
        std::snprintf(what, sizeof what, "a table of %zu values; at least %zu are needed", count, needed);
        badArg(L, index, what, where);
    }
    std::vector<double> values;
    values.reserve(count);
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        values.push_back(static_cast<double>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    return values;
}

void pushNumbers(lua_State* L, const double* values, int count)
{
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i)
    {
        lua_pushnumber(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
}

void pushObject(lua_State* L, void* object, const char* type) { tolua_pushusertype(L, object, type); }

void trackState(lua_State* L)
{
    const std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    auto& tracked = trackedStates();
    if (std::any_of(tracked.begin(), tracked.end(), [L](const TrackedState& s) { return s.L == L; }))
        return;
    // On the registering thread, which is in L: its registry may be read here.
    std::shared_ptr<QEL::CQELRuntimeState> runtimeState = KelmScripting::CQELScriptingState::GetRuntimeStateFromLuaState(L);
    const std::thread::id registrar = runtimeState ? std::thread::id() : std::this_thread::get_id();
    tracked.push_back(TrackedState{L, runtimeState, registrar, {}});
    // The sentinel's collector runs when the state closes.
    lua_pushstring(L, kSentinelKey);
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, untrackClosedState);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    setObjectGoneHook(forgetObject);
}

void forgetObject(const void* object)
{
    const std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    for (TrackedState& state : trackedStates())
    {
        // A state another thread owns now: its owner voids the handles at its next entry.
        if (state.ownedByCallingThread())
        {
            state.pending.erase(object);
            voidHandleIn(state.L, object);
        }
        else
            state.pending.insert(object);
    }
}

void voidPendingHandles(lua_State* L)
{
    const std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    for (TrackedState& state : trackedStates())
    {
        if (state.L != L || state.pending.empty())
            continue;
        std::unordered_set<const void*> pending;
        pending.swap(state.pending);
        for (const void* object : pending)
            voidHandleIn(L, object);
        return;
    }
}

void stopTracking()
{
    const std::lock_guard<std::recursive_mutex> lock(moduleMutex());
    setObjectGoneHook(nullptr);
    trackedStates().clear();
}

} // namespace qeloce::binding
