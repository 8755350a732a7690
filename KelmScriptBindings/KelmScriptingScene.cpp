/*
 * Passes script event registrations on to the services object from GetScriptAppServices and
 * publishes these entries to Lua. No state is kept here, and calls with a null key or script are
 * dropped silently.
 */
#include "KelmScriptBindings/KelmScriptingScene.h"

#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

namespace KelmScripting
{
void KelmScene::RegisterEvent(const char* key, const char* script)
{
	if (key && script)
		GetScriptAppServices().RegisterEvent(key, script);
}

void KelmScene::RegisterEvent1(unsigned int typeMask, const char* key, const char* script)
{
	if (key && script)
		GetScriptAppServices().RegisterEvent(typeMask, key, script);
}

void KelmScene::UnregisterEvent(const char* key)
{
	if (key)
		GetScriptAppServices().UnregisterEvent(key);
}

void KelmScene::UnregisterAllEvent() { GetScriptAppServices().UnregisterAllEvents(); }

void KelmScene::RegisterEvents(lua_State* L)
{
	using namespace luabind;
	// Both RegisterEvent overloads share one script name; luabind picks by arguments, so a leading
	// number selects the mask form.
	module(L)[namespace_("KelmScene", main_thread_only)[def("RegisterEvent", &KelmScene::RegisterEvent),
									   def("RegisterEvent", &KelmScene::RegisterEvent1),
									   def("UnregisterEvent", &KelmScene::UnregisterEvent),
									   def("UnregisterAllEvent", &KelmScene::UnregisterAllEvent)]];
}
} // namespace KelmScripting
