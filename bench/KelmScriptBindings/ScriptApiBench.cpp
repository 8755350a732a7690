// Real script entries through the binding layer against hand-written
// lua_CFunctions doing the same work: an attribute field read on a
// KelmAttributeObject handle, and a text check of the QEL namespace.
// Each benchmark iteration runs a Lua loop of 1000 calls.

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/IAttributeFields.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using KelmScripting::KelmAttributeObject;

// Gives both field reads a real attribute object to work on, so the bound and the hand-written
// calls fetch the same value. One shared Fixture holds that object and the Lua state. It compiles
// each benchmark's call into a function that loops 1000 times, and does so before the timed
// iterations start.
class CBenchObject : public KelmEngine::IAttributeFields {
public:
    const char* GetAttributeClassName() override { return "CBenchObject"; }
    int InstallFields(KelmEngine::CAttributeClass* c, bool o) override
    {
        IAttributeFields::InstallFields(c, o);
        // The getter hands the value out through v, so a reader must pass the address of an int to
        // match FieldType_Int.
        c->AddField("Count", KelmEngine::FieldType_Int, nullptr,
                    [](CBenchObject* s, int* v) { *v = s->count; return 0; }, nullptr, nullptr, o);
        return 0;
    }
    int count = 7;
};

// The field read written by hand: the handle's object, the field by name,
// its getter, the number.
int HandGetField(lua_State* L)
{
    auto* h = luabind::detail::get_instance<KelmAttributeObject>(L, 1);
    // The type is tested first because lua_tostring also accepts a number and would convert it to
    // a string on the stack.
    const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!h || !name)
        return luaL_error(L, "bad arguments");
    auto* handle = static_cast<KelmAttributeObject*>(h->ptr);
    KelmEngine::IAttributeFields* obj = handle->get();
    // An empty handle and an unknown field name both leave f null, so the one branch below answers
    // both with the caller's third argument, which is 0 in the benchmark.
    KelmEngine::CAttributeField* f = obj ? handle->GetClass()->GetField(name) : nullptr;
    if (!f) {
        lua_pushvalue(L, 3);
        return 1;
    }
    int v = 0;
    f->Get(obj, &v);
    lua_pushnumber(L, v);
    return 1;
}

int HandIsPureTable(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNIL)
        return luaL_error(L, "string expected");
    // For nil this is a null pointer, and the && below then yields false before strlen could read
    // it.
    const char* s = lua_tostring(L, 1);
    lua_pushboolean(L, s && QEL::QELHelper::IsPureTable(s, (int)std::strlen(s)));
    return 1;
}

// L is borrowed from the runtime and is valid only until runtime is reset; object carries one
// reference owned by the fixture.
struct Fixture {
    Fixture()
    {
        KelmScripting::RegisterScriptApis();
        runtime = std::make_unique<QEL::CQELRuntime>();
        L = runtime->GetMainRuntimeState()->GetLuaState();
        object = new CBenchObject();
        object->addref();
        luabind::globals(L)["obj"] = KelmAttributeObject(object);
        lua_register(L, "HandGetField", &HandGetField);
        lua_register(L, "HandIsPureTable", &HandIsPureTable);
    }
    ~Fixture()
    {
        object->Release();
        runtime.reset();
    }
    // Compiles "return function() for i = 1, 1000 do <body> end end" and keeps the function.
    int Loop(const std::string& body)
    {
        // The global obj is read once per call of the function; the 1000 calls then use the local
        // o and do not pay for a global lookup of it.
        const std::string code = "return function() local o = obj for i = 1, 1000 do " + body + " end end";
        luaL_loadstring(L, code.c_str());
        // Running the chunk leaves the inner function on the stack, and luaL_ref pops it, so the
        // stack ends at the height it started from.
        lua_call(L, 0, 1);
        return luaL_ref(L, LUA_REGISTRYINDEX);
    }
    void RunLoop(benchmark::State& state, const std::string& body)
    {
        const int ref = Loop(body);
        for (auto _ : state) {
            // lua_pcall consumes the function, so each iteration pushes it again from the
            // registry, which also keeps it from being collected.
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            if (lua_pcall(L, 0, 0, 0) != 0) {
                // The message is read before the pop, because Lua may free the string once it is
                // off the stack.
                state.SkipWithError(lua_tostring(L, -1));
                lua_pop(L, 1);
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * 1000);
        // The state outlives this benchmark, so the registry slot is given back for later ones.
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    }

    std::unique_ptr<QEL::CQELRuntime> runtime;
    lua_State* L = nullptr;
    CBenchObject* object = nullptr;
};

Fixture& Shared()
{
    // Built on the first call, before that benchmark's timed loop begins, and then kept, so later
    // benchmarks reuse the same runtime and object.
    static Fixture s_fixture;
    return s_fixture;
}

void BM_GetFieldBound(benchmark::State& state) { Shared().RunLoop(state, "o:GetField('Count', 0)"); }
void BM_GetFieldHandWritten(benchmark::State& state) { Shared().RunLoop(state, "HandGetField(o, 'Count', 0)"); }
void BM_IsPureTableBound(benchmark::State& state) { Shared().RunLoop(state, "QEL.IsPureTable('{a=1,b=2}')"); }
void BM_IsPureTableHandWritten(benchmark::State& state) { Shared().RunLoop(state, "HandIsPureTable('{a=1,b=2}')"); }

BENCHMARK(BM_GetFieldBound);
BENCHMARK(BM_GetFieldHandWritten);
BENCHMARK(BM_IsPureTableBound);
BENCHMARK(BM_IsPureTableHandWritten);

} // namespace
