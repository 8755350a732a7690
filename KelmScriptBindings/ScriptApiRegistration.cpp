/*
 * Holds process-wide slots of registration functions and runs them, in a fixed order, against each
 * scripting state that loads the libraries. RegisterScriptApis fills default slots and hands
 * callbacks to the scripting state class; those callbacks later call InstallEngineLibrary, which
 * goes through the global, UI and other blocks. Slots are read while a state is being filled, so a
 * block set afterwards reaches only states filled later. Blocks run under Guarded, so one that
 * throws a standard exception does not keep the following ones from running.
 */
#include "KelmScriptBindings/ScriptApiRegistration.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmQELRuntimeState.h"
#include "KelmScriptBindings/KelmScriptingConfig.h"
#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/KelmScriptingMisc.h"
#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "KelmScriptBindings/KelmScriptingScene.h"
#include "KelmScriptBindings/LuaPack.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELScriptingState.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace KelmScripting
{
namespace
{
// Indexed by the enum value, with Count as the size; null marks an empty slot. Being atomic, a
// slot can be set on one thread while another fills a state.
std::atomic<ScriptApiBlockFunc> g_blocks[(int)ScriptApiBlock::Count] = {};
std::atomic<ScriptApiBlockFunc> g_uiEntries[(int)UiScriptApi::Count] = {};
std::atomic<lua_CFunction> g_luaXmlOpener{nullptr};
std::atomic<lua_CFunction> g_sqlite3Opener{nullptr};

void RunBlock(lua_State* L, ScriptApiBlock block)
{
	// The pointer is loaded once, so the one tested is the one called even if the slot is emptied
	// in between.
	if (ScriptApiBlockFunc f = g_blocks[(int)block].load())
		f(L);
}

/** luaopen_luaxml: a new table of the XML reader's functions. */
int OpenLuaXml(lua_State* L)
{
	// Looked up at each call, so an opener set later also serves states that are already running.
	if (lua_CFunction opener = g_luaXmlOpener.load())
		return opener(L);
	lua_newtable(L);
	return 1;
}

/** luaopen_lfs: LuaFileSystem is a C module on LuaJIT's search path. */
int OpenLfs(lua_State* L)
{
	// Runs when a script calls the opener, not at registration, so a missing module raises its
	// error in that script.
	lua_getglobal(L, "require");
	lua_pushliteral(L, "lfs");
	lua_call(L, 1, 1);
	return 1;
}

void SetGlobalFunction(lua_State* L, const char* name, lua_CFunction f)
{
	lua_pushcfunction(L, f);
	lua_setglobal(L, name);
}

/** The engine library's registrations of one block, protected: a failing
 * block is logged and the next one still runs. */
void Guarded(lua_State* L, const char* name, void (*f)(lua_State*))
{
	// Nothing is rolled back: what the block registered before it threw stays in the state.
	try
	{
		f(L);
	}
	catch (const std::exception& e)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("error: registering the script API %s failed: %s\n", name, e.what());
	}
}

void InstallEngineLibrary(CQELScriptingState& s)
{
	lua_State* L = s.GetLuaState();
	if (!L)
		return;
	// LoadHAPI_Globals and LoadHAPI_UI guard their own blocks as well, so a failure inside one of
	// those skips that block and not the rest of the group.
	Guarded(L, "Globals", &LoadHAPI_Globals);
	Guarded(L, "SceneManager", [](lua_State* l) { RunBlock(l, ScriptApiBlock::SceneManager); });
	Guarded(L, "ResourceManager", [](lua_State* l) { RunBlock(l, ScriptApiBlock::ResourceManager); });
	Guarded(L, "UI", &LoadHAPI_UI);
	Guarded(L, "Audio", [](lua_State* l) { RunBlock(l, ScriptApiBlock::Audio); });
	Guarded(L, "Network", &LoadHAPI_Network);
	Guarded(L, "AI", [](lua_State* l) { RunBlock(l, ScriptApiBlock::AI); });
	Guarded(L, "WebView", [](lua_State* l) { RunBlock(l, ScriptApiBlock::WebView); });
	Guarded(L, "Platform", [](lua_State* l) { RunBlock(l, ScriptApiBlock::Platform); });
}

/** Gives scripts the handle of their runtime state as the global __rts__. */
void SetRuntimeStateHandle(lua_State* L, const std::shared_ptr<QEL::CQELRuntimeState>& state)
{
	try
	{
		// The handle is left on top of the stack and setglobal pops it. When creating it throws,
		// the global is not set and the state carries on without it.
		luabind::detail::push_new<KelmQELRuntimeState>(L, state);
		lua_setglobal(L, "__rts__");
	}
	catch (const std::exception& e)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: no runtime-state handle for the script: %s\n", e.what());
	}
}
} // namespace

void SetScriptApiBlock(ScriptApiBlock block, ScriptApiBlockFunc func)
{
	// Count is the array size, not a slot, so it and larger values are ignored.
	if (block < ScriptApiBlock::Count)
		g_blocks[(int)block].store(func);
}

void SetUiScriptApi(UiScriptApi entry, ScriptApiBlockFunc func)
{
	if (entry < UiScriptApi::Count)
		g_uiEntries[(int)entry].store(func);
}

void SetLuaXmlOpener(lua_CFunction opener) { g_luaXmlOpener.store(opener); }
void SetSqlite3Opener(lua_CFunction opener) { g_sqlite3Opener.store(opener); }

void LoadHAPI_Globals(lua_State* L)
{
	SetGlobalFunction(L, "print", &LuaPrint);
	SetGlobalFunction(L, "format", &LuaFormat);
	// Unlike the XML opener, this one is read while the state is filled: set later, it does not
	// appear in states that already have their globals.
	if (lua_CFunction sqlite = g_sqlite3Opener.load())
		SetGlobalFunction(L, "luaopen_sqlite3", sqlite);
	SetGlobalFunction(L, "luaopen_bit", &luaopen_bit);
	SetGlobalFunction(L, "luaopen_lua_pack", &luaopen_lua_pack);
	SetGlobalFunction(L, "luaopen_lfs", &OpenLfs);
	SetGlobalFunction(L, "luaopen_luaxml", &OpenLuaXml);

	// Must come after the openers above, since the chunk calls luaopen_luaxml.
	static const char s_makeXml[] = "KelmXML = luaopen_luaxml()";
	if (luaL_loadbuffer(L, s_makeXml, sizeof s_makeXml - 1, "=KelmXML") == 0)
	{
		// A failure leaves its message on the stack, which is popped without being reported; the
		// KelmXML global is then not assigned and registration goes on.
		if (lua_pcall(L, 0, 0, 0) != 0)
			lua_pop(L, 1);
	}
	else
		lua_pop(L, 1);

	Guarded(L, "KelmXML", [](lua_State* l) { RunBlock(l, ScriptApiBlock::KelmXML); });
	Guarded(L, "KelmGlobal", &KelmGlobal::Register);
	Guarded(L, "KelmBootStrapper", [](lua_State* l) { RunBlock(l, ScriptApiBlock::KelmBootStrapper); });
	Guarded(L, "KelmAttributeObject", &KelmAttributeObject::Register);
	Guarded(L, "KelmEngine", [](lua_State* l) { RunBlock(l, ScriptApiBlock::KelmEngine); });
	Guarded(L, "KelmMovie", [](lua_State* l) { RunBlock(l, ScriptApiBlock::KelmMovie); });
	Guarded(L, "KelmIO", [](lua_State* l) { RunBlock(l, ScriptApiBlock::KelmIO); });
}

void LoadHAPI_UI(lua_State* L)
{
	Guarded(L, "UI", [](lua_State* l) { RunBlock(l, ScriptApiBlock::UI); });
	Guarded(L, "Config", &KelmConfig::Register);
	// Log names indexed by UiScriptApi value; a new enumerator needs its name here at the same
	// place.
	static const char* const s_uiNames[] = {"KelmPainter", "KelmUI", "UI extension"};
	for (int i = 0; i < (int)UiScriptApi::Count; ++i)
	{
		if (ScriptApiBlockFunc func = g_uiEntries[i].load())
			Guarded(L, s_uiNames[i], func);
	}
}

void RegisterScriptApis()
{
	static std::once_flag s_once;
	// Callers that arrive during the first run wait for it to finish.
	std::call_once(s_once, [] {
		// The thread that registers the script API runs the frame loop: it
		// owns every object of the main-thread namespaces.
		luabind::set_main_thread(std::this_thread::get_id());
		InstallFileAndEngineScriptApiBlocks();
		// Until the scene script API fills its slot, KelmScene holds the event entries.
		ScriptApiBlockFunc none = nullptr;
		// Stores only into an empty slot, so a block set before this call is kept.
		g_blocks[(int)ScriptApiBlock::SceneManager].compare_exchange_strong(none, &KelmScene::RegisterEvents);
		// The UI registration starts with KelmMisc.
		none = nullptr;
		// A failed exchange writes the pointer it found into `none`; without the reset above, an
		// empty UI slot would not match and would miss its default.
		g_blocks[(int)ScriptApiBlock::UI].compare_exchange_strong(none, &KelmMisc::Register);
		CQELScriptingState::AddQELLibRegistration("QEL", [](CQELScriptingState& s) {
			if (lua_State* L = s.GetLuaState())
				Guarded(L, "QEL", &LoadHAPI_QEL);
		});
		CQELScriptingState::SetRuntimeStateHandleHook(&SetRuntimeStateHandle);
		CQELScriptingState::AddKelmLibRegistration("Kelm", &InstallEngineLibrary);
	});
}
} // namespace KelmScripting
