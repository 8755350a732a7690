#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace qeloce
{

/// One typed value to push onto a script stack or read back from it.
/// description() returns a per-class static buffer of 64 characters
/// (longer texts are truncated), overwritten by the next call.
class BaseLuaParam
{
public:
    virtual ~BaseLuaParam() = default;
    virtual void push(lua_State* L) = 0;
    virtual const char* description() = 0;
};

class LuaParamNil : public BaseLuaParam
{
public:
    void push(lua_State* L) override;
    const char* description() override { return "nil"; }
};

class LuaParamBool : public BaseLuaParam
{
public:
    explicit LuaParamBool(bool value) : value(value) {}
    void push(lua_State* L) override;
    const char* description() override;
    bool value;
};

class LuaParamDouble : public BaseLuaParam
{
public:
    explicit LuaParamDouble(double value) : value(value) {}
    void push(lua_State* L) override;
    const char* description() override;
    double value;
};

class LuaParamString : public BaseLuaParam
{
public:
    explicit LuaParamString(const char* text) : value(text ? text : "") {}
    void push(lua_State* L) override;
    const char* description() override;
    std::string value;
};

/// Bytes the caller keeps alive while the parameter exists.
class LuaParamLString : public BaseLuaParam
{
public:
    LuaParamLString(const char* bytes, uint32_t length) : bytes(bytes), length(length) {}
    void push(lua_State* L) override;
    const char* description() override;
    const char* bytes;
    uint32_t length;
};

class LuaParamUserType : public BaseLuaParam
{
public:
    LuaParamUserType(void* object, const char* typeName) : object(object), typeName(typeName ? typeName : "") {}
    void push(lua_State* L) override;
    const char* description() override;
    void* object;
    std::string typeName;
};

/// A script table: indexed and keyed entries it owns, nested tables included.
class LuaParamTable : public BaseLuaParam
{
public:
    void push(lua_State* L) override;
    const char* description() override;

    void setBool(int32_t index, bool value);
    void setBool(const char* key, bool value);
    void setDouble(int32_t index, double value);
    void setDouble(const char* key, double value);
    void setString(int32_t index, const char* value);
    void setString(const char* key, const char* value);
    /// The table takes ownership of child.
    void setTable(int32_t index, LuaParamTable* child);
    void setTable(const char* key, LuaParamTable* child);

    double getDoubleByIndex(int32_t index) const;
    double getDoubleByKey(const char* key) const;
    std::string getStringByIndex(int32_t index) const;
    std::string getStringByKey(const char* key) const;
    bool swapTableByIndex(int32_t index, LuaParamTable* other);
    bool swapTableByKey(const char* key, LuaParamTable* other);
    void swap(LuaParamTable* other);
    /// Number of indexed entries, not the highest index.
    int getArraySize() const { return static_cast<int>(indexed.size()); }
    int getMapSize() const { return static_cast<int>(keyed.size()); }
    const BaseLuaParam* byIndex(int32_t index) const;
    const BaseLuaParam* byKey(const char* key) const;

private:
    std::map<int32_t, std::unique_ptr<BaseLuaParam>> indexed;
    std::map<std::string, std::unique_ptr<BaseLuaParam>> keyed;
};

/// Calls a global script function (or one inside a global module table) under
/// the "__G__TRACKBACK__" handler and reads its results; also reads values
/// already on the stack. Never raises: failures are false, 0 or empty results.
class LuaAction
{
public:
    explicit LuaAction(lua_State* L) : state(L) {}

    void setModule(const char* name) { module = name ? name : ""; }
    void setFunction(const char* name) { function = name ? name : ""; }
    void setResultNumber(int n);
    void addNilParam();
    void addBoolParam(bool value);
    void addDoubleParam(double value);
    void addStringParam(const char* text);
    void addLStringParam(const char* bytes, uint32_t length);
    void addUserTypeParam(const char* typeName, void* object);
    /// The action takes ownership.
    void addParam(BaseLuaParam* param);
    void addTableParam(LuaParamTable* table) { addParam(table); }
    int getParamNumber() const { return static_cast<int>(params.size()); }

    int pushErrFunction();
    /// A negative count keeps the current result number. The stack is left as it was.
    bool executeFunction(int resultNumber);
    /// Reads the top result-number values (at most as many as the stack holds).
    void loadResultList();
    /// Reads a table and at most two levels of nested tables, without recursion.
    void loadResultTable(int index);

    int getResultNumber() const { return static_cast<int>(results.size()); }
    bool isBoolResult(int index) const;
    bool isStringResult(int index) const;
    bool getBoolResult(int index) const;
    double getDoubleResult(int index) const;
    std::string getStringResult(int index) const;
    bool getTableResultAndClear(LuaParamTable* table, int index);
    const BaseLuaParam* result(int index) const;

    static std::string getStringFromField(const char* name, lua_State* L);
    static bool getTableFromField(const char* name, LuaParamTable* table, lua_State* L);

private:
    std::string module;
    std::string function;
    int resultNumber = 0;
    std::vector<std::unique_ptr<BaseLuaParam>> params;
    std::vector<std::unique_ptr<BaseLuaParam>> results;
    lua_State* state;
};

} // namespace qeloce
