#pragma once
// KelmWorld: new worlds on disk, the world's databases (with the handle class
// KelmDataProvider over the attribute table), the current world's name, folder
// and script sandbox, and the terrain's path-encoding switch. KelmSelection:
// scene objects and GUI controls in the numbered selection groups.
#include "KelmScriptBindings/luabind/object.hpp"
#include "KelmScriptBindings/luabind/default_converter.hpp"

#include <string>

struct lua_State;

namespace KelmEngine
{
class AttributeProvider;
} // namespace KelmEngine

namespace KelmScripting
{
class KelmObject;

/** A handle on the engine's attribute provider; it neither owns nor counts it.
 * A handle whose provider the data provider manager has since dropped acts as empty. */
class KelmDataProvider
{
public:
	KelmDataProvider() = default;
	explicit KelmDataProvider(KelmEngine::AttributeProvider* provider) : m_provider(provider) {}

	int GetNPCCount() const { return -1; }
	int GetNPCIDByName(const char*) const { return -1; }
	bool DoesAttributeExists(const char* name) const;
	/** The stored text converted to the type of the default (boolean, number or string), or the default. */
	luabind::object GetAttribute(const char* name, const luabind::object& defaultValue) const;
	/** A boolean, number or string value; any other type stores nothing and gives false. */
	bool UpdateAttribute(const char* name, const luabind::object& value) const;
	bool InsertAttribute(const char* name, const luabind::object& value) const;
	bool DeleteAttribute(const char* name) const;
	/** True when the text was handed to the provider's database, whatever its outcome. */
	bool ExecSQL(const char* sql) const;
	void SetTableName(const char* name) const;
	std::string GetTableName() const;
	bool IsValid() const { return Provider() != nullptr; }

	bool InsertPuzzleRecordFromString(const char*) const { return false; }
	bool DeletePuzzleRecordByID(int) const { return false; }

	/** The provider, or null for an empty or stale handle. */
	KelmEngine::AttributeProvider* Provider() const;

	/** The value as the provider stores it: "true"/"false", "%f" of the 32-bit float, or
	 * the string; false for any other type. */
	static bool ValueToText(const luabind::object& value, std::string& text);
	/** The stored text read as the type of the default (the conversion rules of GetAttribute). */
	static luabind::object TextToValue(const std::string& text, const luabind::object& defaultValue);

private:
	KelmEngine::AttributeProvider* m_provider = nullptr;
};

class KelmWorld
{
public:
	/** A copy of a base world (its configuration and default tile), or an empty world
	 * when the base is nil or empty; the new configuration file name, or "" on failure. */
	static std::string NewWorld(luabind::text_or_nil name, luabind::text_or_nil baseWorld);
	/** A lattice world of tileCount² flat tiles of tileSize; the configuration file name or "". */
	static std::string NewEmptyWorld(luabind::text_or_nil name, float tileSize, int tileCount);
	static void DeleteWorld(const char*) {}

	static void SetAttributeProvider(const char* file);
	static KelmDataProvider GetAttributeProvider();
	static void SetWorldDB(const char* file);
	static void SetNpcDB(const char* file);
	static KelmDataProvider GetNpcDB() { return KelmDataProvider(); }
	static std::string GetStringbyID(int) { return std::string(); }
	static int InsertString(const char*, const char*) { return 0; }
	static int GetServerState() { return 0; }
	static void SetServerState(int) {}
	static bool SendTerrainUpdate(const char*, float, float, float, float, float) { return true; }

	static void SetEnablePathEncoding(bool on);
	static bool GetEnablePathEncoding();

	static std::string GetWorldName();
	static std::string GetWorldDirectory();
	/** The sandbox name, or nil when the world names none. */
	static const char* GetScriptSandBox();
	/** A string names the sandbox; any other value clears it. */
	static void SetScriptSandBox(const luabind::object& sandbox);

	/** gridSize² little-endian 32-bit floats, all equal to height; false when the file cannot be made. */
	static bool CreateRawTerrainFile(const char* fileName, float height, int gridSize);

	/** Adds KelmWorld (with KelmDataProvider) to a scripting state. */
	static void RegisterNamespace(lua_State* L);
};

class KelmSelection
{
public:
	static void AddObject(const KelmObject& obj, int group);
	static void RemoveObject(const KelmObject& obj);
	/** The scene object at the index of the group; an empty handle for a GUI control or no item. */
	static KelmObject GetObject(int group, int index);
	static int GetItemNumInGroup(int group);
	static void SelectGroup(int group, bool selected);
	static void ClearGroup(int group);
	/** False when no GUI control has the name. */
	static bool AddUIObject(const char* name, int group);
	static bool RemoveUIObject(const char* name);
	static int GetMaxItemNumberInGroup(int group);
	static void SetMaxItemNumberInGroup(int group, int maximum);

	/** Adds KelmSelection to a scripting state. */
	static void RegisterNamespace(lua_State* L);
};

/** The world namespaces of the scene-manager frame: KelmWorld, then KelmSelection. */
void LoadKelmWorld(lua_State* L);
} // namespace KelmScripting
