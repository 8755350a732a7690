#pragma once
// XML documents as Lua tables: the LuaXML functions that luaopen_luaxml puts
// into a new table (KelmXML.LuaXML_ParseFile, KelmXML.LuaXML_ParseString) and
// the white-space setting of the namespace KelmXML.
//
// Each element becomes a table with "name", "attr" (only when the element has
// attributes) and its child nodes as entries 1..n: texts (CDATA included) as
// strings, elements as tables, unknown markup as {name="unknown", text};
// comments and declarations are left out.

struct lua_State;

namespace KelmScripting
{
class KelmXML
{
public:
	static int LuaXML_ParseFile(lua_State* L);
	static int LuaXML_ParseString(lua_State* L);
	/** Whether text white space is condensed on later parses (process-wide, true at start). */
	static void SetCondenseWhiteSpace(bool condense);
	static bool IsWhiteSpaceCondensed();

	/** Parses the text and pushes the document table. */
	static void PushDocument(lua_State* L, const char* text);
	/** Registers the namespace KelmXML (extending the table that is there). */
	static void RegisterNamespace(lua_State* L);
};
} // namespace KelmScripting

/** Makes a new table with the LuaXML parse functions and returns it; sets no global. */
extern "C" int luaopen_luaxml(lua_State* L);
