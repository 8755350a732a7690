/*
 * Carries values between C++ and Lua and calls Lua functions by name. A LuaAction collects params;
 * executeFunction pushes them in order, runs the function in a protected call and copies what it
 * returns into results before restoring the stack, so the result getters work without touching
 * Lua. Params and results share one family of types, and a LuaParamTable nests them by owning its
 * entries. Typed getters answer a missing or differently typed entry with a default, and tables
 * are handed over by swapping contents.
 */
#include "cad/script/LuaParams.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include <cmath>
#include <cstdio>

namespace qeloce
{
namespace
{

constexpr const char* kErrorHandler = "__G__TRACKBACK__";

// Null for an index outside the list as well as for an entry of another type, which is how the
// typed result getters reach their defaults.
template <class T>
const T* kindAt(const std::vector<std::unique_ptr<BaseLuaParam>>& list, int index)
{
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return dynamic_cast<const T*>(list[index].get());
}

template <class Map, class Key>
const BaseLuaParam* find(const Map& map, const Key& key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second.get();
}

} // namespace

void LuaParamNil::push(lua_State* L) { lua_pushnil(L); }
void LuaParamBool::push(lua_State* L) { lua_pushboolean(L, value); }
void LuaParamDouble::push(lua_State* L) { lua_pushnumber(L, value); }
void LuaParamString::push(lua_State* L) { lua_pushstring(L, value.c_str()); }
// The length is passed along, so bytes after an embedded zero survive; LuaParamString stops at the
// first one.
void LuaParamLString::push(lua_State* L) { lua_pushlstring(L, bytes, length); }
void LuaParamUserType::push(lua_State* L) { tolua_pushusertype(L, object, typeName.c_str()); }

const char* LuaParamBool::description()
{
    // Shared by all objects of this type, so the next call overwrites text a caller may still
    // hold. The other descriptions work the same way.
    static char buffer[64];
    std::snprintf(buffer, sizeof buffer, "bool<%d>", value ? 1 : 0);
    return buffer;
}

const char* LuaParamDouble::description()
{
    static char buffer[64];
    std::snprintf(buffer, sizeof buffer, "double<%f>", value);
    return buffer;
}

const char* LuaParamString::description()
{
    static char buffer[64];
    // Cut to 63 characters: a value of 100 characters leaves the 7 of the prefix and 56 of its
    // own, without the closing bracket.
    std::snprintf(buffer, sizeof buffer, "string<%s>", value.c_str());
    return buffer;
}

const char* LuaParamLString::description()
{
    static char buffer[64];
    std::snprintf(buffer, sizeof buffer, "lstring<%x, %d>",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes)), static_cast<int>(length));
    return buffer;
}

const char* LuaParamUserType::description()
{
    static char buffer[64];
    std::snprintf(buffer, sizeof buffer, "user data<%x>",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(object)));
    return buffer;
}

const char* LuaParamTable::description()
{
    static char buffer[64];
    std::snprintf(buffer, sizeof buffer, "table<%ld>", static_cast<long>(indexed.size()));
    return buffer;
}

void LuaParamTable::push(lua_State* L)
{
    lua_newtable(L);
    for (const auto& [index, param] : indexed)
    {
        // A param leaves one value on top, so the new table is at -2 when the store below pops
        // that value. A nested table recurses here, and the finished table stays on the stack for
        // the caller.
        param->push(L);
        lua_rawseti(L, -2, index);
    }
    for (const auto& [key, param] : keyed)
    {
        param->push(L);
        lua_setfield(L, -2, key.c_str());
    }
}

void LuaParamTable::setBool(int32_t index, bool value) { indexed[index] = std::make_unique<LuaParamBool>(value); }
void LuaParamTable::setBool(const char* key, bool value) { keyed[key] = std::make_unique<LuaParamBool>(value); }
void LuaParamTable::setDouble(int32_t index, double value) { indexed[index] = std::make_unique<LuaParamDouble>(value); }
void LuaParamTable::setDouble(const char* key, double value) { keyed[key] = std::make_unique<LuaParamDouble>(value); }
void LuaParamTable::setString(int32_t index, const char* value)
{
    indexed[index] = std::make_unique<LuaParamString>(value);
}
void LuaParamTable::setString(const char* key, const char* value)
{
    keyed[key] = std::make_unique<LuaParamString>(value);
}
// Takes ownership of the child, which must come from new and belong to no other table; an earlier
// entry under that index is destroyed.
void LuaParamTable::setTable(int32_t index, LuaParamTable* child) { indexed[index].reset(child); }
void LuaParamTable::setTable(const char* key, LuaParamTable* child) { keyed[key].reset(child); }

const BaseLuaParam* LuaParamTable::byIndex(int32_t index) const { return find(indexed, index); }
const BaseLuaParam* LuaParamTable::byKey(const char* key) const { return find(keyed, std::string(key)); }

double LuaParamTable::getDoubleByIndex(int32_t index) const
{
    // No conversion takes place: a stored string "12" gives 0.0, the same as a missing entry.
    const auto* p = dynamic_cast<const LuaParamDouble*>(byIndex(index));
    return p ? p->value : 0.0;
}

double LuaParamTable::getDoubleByKey(const char* key) const
{
    const auto* p = dynamic_cast<const LuaParamDouble*>(byKey(key));
    return p ? p->value : 0.0;
}

std::string LuaParamTable::getStringByIndex(int32_t index) const
{
    const auto* p = dynamic_cast<const LuaParamString*>(byIndex(index));
    return p ? p->value : std::string();
}

std::string LuaParamTable::getStringByKey(const char* key) const
{
    const auto* p = dynamic_cast<const LuaParamString*>(byKey(key));
    return p ? p->value : std::string();
}

bool LuaParamTable::swapTableByIndex(int32_t index, LuaParamTable* other)
{
    auto* child = dynamic_cast<LuaParamTable*>(const_cast<BaseLuaParam*>(byIndex(index)));
    if (!child || !other)
        return false;
    // Exchanges contents without copying, so other ends up with what the child held and the child
    // with what other brought.
    child->swap(other);
    return true;
}

bool LuaParamTable::swapTableByKey(const char* key, LuaParamTable* other)
{
    auto* child = dynamic_cast<LuaParamTable*>(const_cast<BaseLuaParam*>(byKey(key)));
    if (!child || !other)
        return false;
    child->swap(other);
    return true;
}

void LuaParamTable::swap(LuaParamTable* other)
{
    indexed.swap(other->indexed);
    keyed.swap(other->keyed);
}

// ---- action ----

void LuaAction::setResultNumber(int n)
{
    // A negative n keeps the earlier count, so LUA_MULTRET cannot be chosen this way.
    if (n >= 0)
        resultNumber = n;
}

void LuaAction::addNilParam() { params.push_back(std::make_unique<LuaParamNil>()); }
void LuaAction::addBoolParam(bool value) { params.push_back(std::make_unique<LuaParamBool>(value)); }
void LuaAction::addDoubleParam(double value) { params.push_back(std::make_unique<LuaParamDouble>(value)); }
void LuaAction::addStringParam(const char* text) { params.push_back(std::make_unique<LuaParamString>(text)); }
void LuaAction::addLStringParam(const char* bytes, uint32_t length)
{
    params.push_back(std::make_unique<LuaParamLString>(bytes, length));
}
void LuaAction::addUserTypeParam(const char* typeName, void* object)
{
    params.push_back(std::make_unique<LuaParamUserType>(object, typeName));
}
void LuaAction::addParam(BaseLuaParam* param) { params.emplace_back(param); }

int LuaAction::pushErrFunction()
{
    // The result is the handler's absolute position, which stays right while more values are
    // pushed, or 0, which lua_pcall takes as no handler.
    lua_getglobal(state, kErrorHandler);
    if (lua_isfunction(state, -1))
        return lua_gettop(state);
    lua_pop(state, 1);
    return 0;
}

bool LuaAction::executeFunction(int n)
{
    setResultNumber(n);
    // Cleared up front, so a failed call leaves no results from the one before. The params are
    // kept, and a second call passes them again.
    results.clear();
    const int top = lua_gettop(state);
    // Every exit after this goes through done, which drops the handler, module table, error
    // message or results lying above the old top.
    const auto done = [&](bool ok) {
        lua_settop(state, top);
        return ok;
    };
    // Has to lie under the function and its arguments. With top 3 and a module, the handler is at
    // 4, the table at 5 and the function at 6, and the results of lua_pcall start at 6.
    const int handler = pushErrFunction();
    if (!module.empty())
    {
        lua_getglobal(state, module.c_str());
        if (!lua_istable(state, -1))
            return done(false);
        lua_getfield(state, -1, function.c_str());
    }
    else
        lua_getglobal(state, function.c_str());
    if (!lua_isfunction(state, -1))
        return done(false);
    for (const auto& param : params)
        param->push(state);
    if (lua_pcall(state, static_cast<int>(params.size()), resultNumber, handler) != 0)
        return done(false);
    loadResultList();
    return done(true);
}

void LuaAction::loadResultList()
{
    // Never reads below the values that are on the stack.
    const int n = std::min(resultNumber, lua_gettop(state));
    // Runs from the first result to the last. The negative positions hold because loadResultTable
    // puts the stack back.
    for (int k = -n; k < 0; ++k)
    {
        switch (lua_type(state, k))
        {
        case LUA_TNUMBER:
            results.push_back(std::make_unique<LuaParamDouble>(lua_tonumber(state, k)));
            break;
        case LUA_TSTRING:
            results.push_back(std::make_unique<LuaParamString>(lua_tostring(state, k)));
            break;
        case LUA_TBOOLEAN:
            results.push_back(std::make_unique<LuaParamBool>(lua_toboolean(state, k) != 0));
            break;
        case LUA_TNIL:
            results.push_back(std::make_unique<LuaParamNil>());
            break;
        case LUA_TTABLE:
            loadResultTable(k);
            break;
        case LUA_TUSERDATA:
            // Reads the start of the userdata block as the object pointer, which is how tolua++
            // boxes objects.
            results.push_back(std::make_unique<LuaParamUserType>(*static_cast<void**>(lua_touserdata(state, k)),
                                                                 "userdata"));
            break;
        // Functions, threads and light userdata add no entry, so later results move forward:
        // (function, 5) gives 5 at index 0.
        default:
            break;
        }
    }
}

void LuaAction::loadResultTable(int index)
{
    // The pushes below would shift a negative position, so it becomes absolute: -1 with 6 values
    // on the stack becomes 6. Pseudo-indices, from LUA_REGISTRYINDEX down, are no stack positions
    // and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(state) + index + 1;
    auto root = std::make_unique<LuaParamTable>();
    std::vector<LuaParamTable*> filling{root.get()};
    const int top = lua_gettop(state);
    lua_pushnil(state);
    while (!filling.empty())
    {
        // The table being read lies just under its key: the root at its own index, a nested one at -2.
        const int tableIndex = filling.size() == 1 ? index : -2;
        if (lua_next(state, tableIndex) == 0)
        {
            filling.pop_back();
            if (!filling.empty())
                lua_pop(state, 1); // the nested table, under which the parent's key waits
            continue;
        }
        LuaParamTable* table = filling.back();
        // The type is tested before the key is read, because lua_tostring would turn a number key
        // into a string in place and confuse lua_next.
        const int keyType = lua_type(state, -2);
        int32_t number = 0;
        std::string key;
        if (keyType == LUA_TNUMBER)
        {
            const double k = lua_tonumber(state, -2);
            // Fractions are cut, so 2.9 becomes 2, and of keys that meet the one visited last
            // wins. A number outside the int32 range becomes INT32_MIN, since casting it would be
            // undefined.
            number = (std::isnan(k) || k >= 2147483648.0 || k <= -2147483649.0) ? INT32_MIN
                                                                                 : static_cast<int32_t>(k);
        }
        else if (keyType == LUA_TSTRING)
            key = lua_tostring(state, -2);
        else
        {
            // Only the value goes; lua_next needs the key to find the next pair.
            lua_pop(state, 1);
            continue;
        }
        const bool byIndex = keyType == LUA_TNUMBER;
        switch (lua_type(state, -1))
        {
        case LUA_TNUMBER:
            byIndex ? table->setDouble(number, lua_tonumber(state, -1)) : table->setDouble(key.c_str(), lua_tonumber(state, -1));
            break;
        case LUA_TSTRING:
            byIndex ? table->setString(number, lua_tostring(state, -1))
                    : table->setString(key.c_str(), lua_tostring(state, -1));
            break;
        case LUA_TBOOLEAN:
            byIndex ? table->setBool(number, lua_toboolean(state, -1) != 0)
                    : table->setBool(key.c_str(), lua_toboolean(state, -1) != 0);
            break;
        case LUA_TTABLE:
            // Two levels below the root are copied and deeper tables are dropped, which also ends
            // the walk for a table that contains itself. In {a={b={c={}}}}, a and b are kept and c
            // is left out.
            if (filling.size() <= 2)
            {
                auto* child = new LuaParamTable();
                // The parent owns the child from here on; filling only borrows it.
                byIndex ? table->setTable(number, child) : table->setTable(key.c_str(), child);
                filling.push_back(child);
                lua_pushnil(state); // the nested table stays on the stack while it is read
                continue;
            }
            break;
        default:
            break;
        }
        lua_pop(state, 1);
    }
    lua_settop(state, top);
    results.push_back(std::move(root));
}

// The pointer is borrowed and ends with the next executeFunction or with this action.
const BaseLuaParam* LuaAction::result(int index) const { return kindAt<BaseLuaParam>(results, index); }
bool LuaAction::isBoolResult(int index) const { return kindAt<LuaParamBool>(results, index) != nullptr; }
bool LuaAction::isStringResult(int index) const { return kindAt<LuaParamString>(results, index) != nullptr; }

bool LuaAction::getBoolResult(int index) const
{
    const auto* p = kindAt<LuaParamBool>(results, index);
    return p && p->value;
}

double LuaAction::getDoubleResult(int index) const
{
    const auto* p = kindAt<LuaParamDouble>(results, index);
    return p ? p->value : 0.0;
}

std::string LuaAction::getStringResult(int index) const
{
    const auto* p = kindAt<LuaParamString>(results, index);
    return p ? p->value : std::string();
}

bool LuaAction::getTableResultAndClear(LuaParamTable* table, int index)
{
    auto* p = const_cast<LuaParamTable*>(kindAt<LuaParamTable>(results, index));
    if (!table || !p)
        return false;
    // An exchange, so the result keeps whatever the caller's table held; pass an empty table to
    // leave the result empty.
    p->swap(table);
    return true;
}

std::string LuaAction::getStringFromField(const char* name, lua_State* L)
{
    if (!name || !*name)
        return {};
    lua_getglobal(L, name);
    // The type test keeps numbers from being converted; they give an empty string.
    std::string value = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return value;
}

bool LuaAction::getTableFromField(const char* name, LuaParamTable* table, lua_State* L)
{
    if (!name || !*name)
        return false;
    lua_getglobal(L, name);
    if (lua_istable(L, -1) && table)
    {
        // A temporary action lends its table reader. The table it reads is its only result, hence
        // index 0, and the caller's former contents are destroyed with it.
        LuaAction reader(L);
        reader.loadResultTable(-1);
        reader.getTableResultAndClear(table, 0);
    }
    lua_pop(L, 1);
    return true;
}

} // namespace qeloce
