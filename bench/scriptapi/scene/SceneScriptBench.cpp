// KelmObject entries through the scene script API against hand-written
// lua_CFunctions doing the same work on the same object (the weak reference
// and the main-thread test included): the reflected field "facing" read and
// written with GetField/SetField, and GetFacing/SetFacing. Each benchmark
// iteration runs a Lua loop of 1000 calls.
#include "bench/RatioReporter.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "KelmScriptBindings/luabind/thread_place.hpp"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/object/TileObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
using KelmScripting::KelmObject;

/** A placed object keeping its facing. */
class CBenchObject : public KelmEngine::CTileObject
{
public:
	// Yaw is a plain member here, so little besides the binding itself is timed when facing is
	// read or written.
	float GetYaw() override { return m_yaw; }
	void SetYaw(float f) override { m_yaw = f; }
	float m_yaw = 0.f;
};

/** The handle's object after the same checks the bound entries make. */
KelmEngine::CBaseObject* HandObject(lua_State* L)
{
	// A null result means that argument 1 holds no KelmObject; luaL_error then leaves the
	// function, so h is valid further down.
	auto* h = luabind::detail::get_instance<KelmObject>(L, 1);
	if (!h)
		luaL_error(L, "KelmObject expected");
	if (!luabind::on_main_thread())
		luaL_error(L, "%s: main thread only", "KelmObject.hand");
	// The handle refers weakly to its object, so the result can be null and the callers below test
	// for that.
	return static_cast<KelmObject*>(h->ptr)->get();
}

// Gives null for a missing object or a name that is not a string. The type is tested first because
// lua_tostring would turn a number into a string in place on the stack.
KelmEngine::CAttributeField* FacingField(KelmEngine::CBaseObject* obj, lua_State* L, int nameIndex)
{
	const char* name = lua_type(L, nameIndex) == LUA_TSTRING ? lua_tostring(L, nameIndex) : nullptr;
	return (obj && name) ? obj->GetAttributeClass()->GetField(name) : nullptr;
}

int HandGetField(lua_State* L)
{
	KelmEngine::CBaseObject* obj = HandObject(L);
	KelmEngine::CAttributeField* f = FacingField(obj, L, 2);
	if (f == nullptr)
	{
		// The third argument is the caller's default: with no field found, GetField(o, 'nosuch',
		// 7) hands back 7.
		lua_pushvalue(L, 3);
		return 1;
	}
	// The value is read into a float, so this stand-alone reader suits float fields such as
	// 'facing' and not fields of other types.
	float v = 0.f;
	f->Get(obj, &v);
	lua_pushnumber(L, v);
	return 1;
}

int HandSetField(lua_State* L)
{
	KelmEngine::CBaseObject* obj = HandObject(L);
	// A missing object, an unknown field or a value that is not a number is ignored without an
	// error, and the script gets no result.
	if (KelmEngine::CAttributeField* f = FacingField(obj, L, 2); f && lua_type(L, 3) == LUA_TNUMBER)
		f->Set<float>(obj, (float)lua_tonumber(L, 3));
	return 0;
}

int HandGetFacing(lua_State* L)
{
	KelmEngine::CBaseObject* obj = HandObject(L);
	// A handle whose object is gone reads as 0.
	lua_pushnumber(L, obj ? obj->GetYaw() : 0.f);
	return 1;
}

int HandSetFacing(lua_State* L)
{
	KelmEngine::CBaseObject* obj = HandObject(L);
	if (obj && lua_type(L, 2) == LUA_TNUMBER)
		obj->SetYaw((float)lua_tonumber(L, 2));
	return 0;
}

struct Fixture
{
	Fixture()
	{
		// Both registrations come before the runtime is created, and the KelmObject stored below
		// needs its class known to that Lua state.
		KelmScripting::RegisterSceneScriptApi();
		KelmScripting::RegisterScriptApis();
		runtime = std::make_unique<QEL::CQELRuntime>();
		L = runtime->GetMainRuntimeState()->GetLuaState();
		object = new CBenchObject();
		// The fixture's own reference. The handle given to Lua is weak and would not keep the
		// object alive; the destructor's Release pairs with this.
		object->addref();
		// RunLoop's chunk looks the object up under this global name.
		luabind::globals(L)["obj"] = KelmObject(object);
		lua_register(L, "HandGetField", &HandGetField);
		lua_register(L, "HandSetField", &HandSetField);
		lua_register(L, "HandGetFacing", &HandGetFacing);
		lua_register(L, "HandSetFacing", &HandSetFacing);
	}
	~Fixture()
	{
		object->Release();
		runtime.reset();
	}
	void RunLoop(benchmark::State& state, const std::string& body)
	{
		// The global obj is copied into a local once per run, so the 1000 calls do not each pay
		// for finding it.
		const std::string code = "return function() local o = obj for i = 1, 1000 do " + body + " end end";
		luaL_loadstring(L, code.c_str());
		// Runs the outer chunk once, leaving the inner loop function on the stack for luaL_ref to
		// take.
		lua_call(L, 0, 1);
		const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
		for (auto _ : state)
		{
			lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
			if (lua_pcall(L, 0, 0, 0) != 0)
			{
				// The message is read while it is still on the stack; popping it first could let
				// Lua free the string.
				state.SkipWithError(lua_tostring(L, -1));
				lua_pop(L, 1);
				break;
			}
		}
		// Counts each of the 1000 calls in the Lua loop as an item, so the reported rate is per
		// call and not per loop.
		state.SetItemsProcessed(state.iterations() * 1000);
		luaL_unref(L, LUA_REGISTRYINDEX, ref);
	}

	std::unique_ptr<QEL::CQELRuntime> runtime;
	lua_State* L = nullptr;
	CBenchObject* object = nullptr;
};

Fixture& Shared()
{
	// Built on first use, ahead of that benchmark's timed loop, and shared by all eight, so a
	// facing of 0.5 left by a setter is what later getters read.
	static Fixture s_fixture;
	return s_fixture;
}

// The trailing 0 is the default value and is passed by both versions, so both handle the same
// number of arguments.
void BM_GetFieldBound(benchmark::State& s) { Shared().RunLoop(s, "o:GetField('facing', 0)"); }
void BM_GetFieldHand(benchmark::State& s) { Shared().RunLoop(s, "HandGetField(o, 'facing', 0)"); }
// The same 0.5 is written on each call, so both versions convert and store an identical value.
void BM_SetFieldBound(benchmark::State& s) { Shared().RunLoop(s, "o:SetField('facing', 0.5)"); }
void BM_SetFieldHand(benchmark::State& s) { Shared().RunLoop(s, "HandSetField(o, 'facing', 0.5)"); }
void BM_GetFacingBound(benchmark::State& s) { Shared().RunLoop(s, "o:GetFacing()"); }
void BM_GetFacingHand(benchmark::State& s) { Shared().RunLoop(s, "HandGetFacing(o)"); }
void BM_SetFacingBound(benchmark::State& s) { Shared().RunLoop(s, "o:SetFacing(0.5)"); }
void BM_SetFacingHand(benchmark::State& s) { Shared().RunLoop(s, "HandSetFacing(o, 0.5)"); }

BENCHMARK(BM_GetFieldBound);
BENCHMARK(BM_GetFieldHand);
BENCHMARK(BM_SetFieldBound);
BENCHMARK(BM_SetFieldHand);
BENCHMARK(BM_GetFacingBound);
BENCHMARK(BM_GetFacingHand);
BENCHMARK(BM_SetFacingBound);
BENCHMARK(BM_SetFacingHand);
} // namespace

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// Each pair puts the bound entry first and its hand-written counterpart second; a renamed
	// benchmark has to be renamed here as well.
	reporter.printRatio("BM_GetFieldBound", "BM_GetFieldHand", 1.5);
	reporter.printRatio("BM_SetFieldBound", "BM_SetFieldHand", 1.5);
	reporter.printRatio("BM_GetFacingBound", "BM_GetFacingHand", 1.5);
	reporter.printRatio("BM_SetFacingBound", "BM_SetFacingHand", 1.5);
	benchmark::Shutdown();
	return 0;
}
