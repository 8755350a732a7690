// The registration slots filled for the engine library's global block.
#include "LuaTestState.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"

#include <gtest/gtest.h>

namespace
{
TEST(IoRegistrationTest, GlobalBlockHoldsTheFileEngineAndXmlNamespaces)
{
	// Installing fills the slots that loading the global block then uses on this state, so it has
	// to come first.
	KelmScripting::InstallFileAndEngineScriptApiBlocks();
	LuaTestState lua;
	KelmScripting::LoadHAPI_Globals(lua.L);
	// The table that luaopen_luaxml returns lacks SetCondenseWhiteSpace, so finding it in KelmXML
	// shows that the namespace was registered on top of the plain parser. Handles made without
	// arguments must be callable yet invalid.
	const char* checks[] = {
		"type(KelmXML.LuaXML_ParseFile) == 'function' and type(KelmXML.LuaXML_ParseString) == 'function'",
		"type(KelmXML.IsWhiteSpaceCondensed) == 'function' and type(KelmXML.SetCondenseWhiteSpace) == 'function'",
		"luaopen_luaxml().SetCondenseWhiteSpace == nil and luaopen_luaxml().LuaXML_ParseString ~= nil",
		"KelmXML.LuaXML_ParseString('<a/>')[1].name == 'a'",
		"not KelmIO.KelmFileObject():IsValid() and not KelmIO.KelmSearchResult():IsValid()",
		"not KelmIO.KelmZipWriter():IsValid() and KelmIO.KelmFileSystemWatcher() ~= nil",
		"KelmEngine.GetVersion() == '1.7.1.0' and type(KelmBootStrapper.GetMainLoopFile()) == 'string'",
		"not KelmEngine.GetAttributeObject():IsValid()",
	};
	for (const char* check : checks)
		EXPECT_TRUE(lua.Get<bool>(check)) << check;
}
} // namespace
