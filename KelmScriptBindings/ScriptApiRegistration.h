#pragma once
// The order in which every scripting state receives the script API.
//
// The QEL library (states of type 0, 1 and 3): the QEL namespace with the
// runtime-state handle class, then the raw QEL.export and QEL.filename.
// Then the runtime links the Lua state to its runtime state: the global
// __rts__ becomes the handle of that state.
// The engine library (types 0 and 3), in this order:
//   Globals: print, format, the module openers (luaopen_sqlite3 when a
//     database layer provides it, luaopen_bit, luaopen_lua_pack, luaopen_lfs,
//     luaopen_luaxml), KelmXML = luaopen_luaxml(), the KelmXML block, log and
//     KelmGlobal, KelmBootStrapper, the class KelmAttributeObject,
//     KelmEngine, KelmMovie, KelmIO;
//   then SceneManager, ResourceManager, UI (the UI slot with KelmMisc, then Config, KelmPainter,
//   KelmUI and an extension), Audio, the KelmNetwork namespace,
//   AI, WebView and Platform.
// Blocks that other files of the script API own are slots: they register
// their function with SetScriptApiBlock before the first state starts; an
// empty slot registers nothing.
struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace KelmScripting
{
enum class ScriptApiBlock
{
	KelmXML,
	KelmBootStrapper,
	KelmEngine,
	KelmMovie,
	KelmIO,
	SceneManager,
	ResourceManager,
	UI,
	Audio,
	AI,
	WebView,
	Platform,
	Count
};

typedef void (*ScriptApiBlockFunc)(lua_State* L);

/** The namespaces that follow Config in the UI registration, in this order. */
enum class UiScriptApi
{
	KelmPainter,
	KelmUI,
	Extension,
	Count
};

/** Fills a slot (null empties it). */
void SetScriptApiBlock(ScriptApiBlock block, ScriptApiBlockFunc func);
/** Fills one entry of the UI registration after Config (null empties it). */
void SetUiScriptApi(UiScriptApi entry, ScriptApiBlockFunc func);
/** The opener behind the global luaopen_luaxml: it returns a new table of
 * the XML reader's functions. Without one, luaopen_luaxml returns an empty table. */
void SetLuaXmlOpener(lua_CFunction opener);
/** The SQLite module's opener; the global luaopen_sqlite3 exists once one is set. */
void SetSqlite3Opener(lua_CFunction opener);

/** Fills the file, engine and XML slots, then adds the QEL library, the
 * runtime-state handle hook and the engine library to the scripting
 * state's registration lists. The application calls it once at start-up,
 * before the first runtime state starts; later calls do nothing. */
void RegisterScriptApis();

/** The first block of the engine library (see above). */
void LoadHAPI_Globals(lua_State* L);
/** The UI registration: the UI slot (KelmMisc), the namespace Config, then
 * KelmPainter, KelmUI and the extension entry. */
void LoadHAPI_UI(lua_State* L);
} // namespace KelmScripting
