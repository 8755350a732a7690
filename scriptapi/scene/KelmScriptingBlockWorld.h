#pragma once
// KelmBlockWorld: the script namespace of block worlds named by a handle (the client
// block world or a named world of the block world manager), and the working code that
// KelmTerrain's block entries share with it.
#include "KelmScriptBindings/luabind/luabind.hpp"

#include <cstdint>
#include <string>

struct lua_State;

namespace KelmEngine
{
class CBlockWorld;
}

namespace KelmScripting
{
class KelmAttributeObject;

/** A world handle as a script passes it: light user-data holding a world's address. Read
 * back, the address counts only when it is the client world or a world the manager holds
 * now; any other address reads as no world. A value that is not light user-data does not
 * match (a script error). */
struct BlockWorldHandle
{
	KelmEngine::CBlockWorld* world = nullptr;
};

/** The world at address when it is a live block world, else null. */
KelmEngine::CBlockWorld* FindLiveBlockWorld(const void* address);

class KelmBlockWorld
{
public:
	/** A non-empty string names a world of the manager (created on first use); anything else
	 * is the client block world. */
	static BlockWorldHandle GetWorld(const luabind::object& name);
	static int GetVersion(BlockWorldHandle w);
	/** true when the world is entered (false: another process holds its folder, logged) */
	static bool EnterWorld(BlockWorldHandle w, const char* worldDir);
	static void LeaveWorld(BlockWorldHandle w);
	static KelmAttributeObject GetBlockAttributeObject(BlockWorldHandle w);
	/** false when the world could not be saved (no world, or a file that could not be written) */
	static bool SaveBlockWorld(BlockWorldHandle w, bool flag);
	static void LoadRegion(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z);
	static void UnloadRegion(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z);
	static bool RegisterBlockTemplate(BlockWorldHandle w, uint16_t templateId, const luabind::object& description);
	static void SetBlockWorldYOffset(BlockWorldHandle w, float offset);
	static void SetBlockId(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, uint32_t templateId);
	static uint32_t GetBlockId(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z);
	static void SetBlockData(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, uint32_t data);
	static uint32_t GetBlockData(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z);
	static luabind::object GetBlocksInRegion(BlockWorldHandle w, int startX, int startY, int startZ, int endX, int endY, int endZ, uint32_t matchType, const luabind::object& result);
	static void SetBlockWorldSunIntensity(BlockWorldHandle w, float intensity);
	static int32_t FindFirstBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, double side, double maxLength, uint32_t attributeFilter, int category);
	static int32_t GetFirstBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength);
	static void SetTemplateTexture(BlockWorldHandle w, uint16_t templateId, const char* textureFile);
	static void SetTemplatePhysicsProperty(BlockWorldHandle w, uint16_t templateId, const char* text);
	static std::string GetTemplatePhysicsProperty(BlockWorldHandle w, uint16_t templateId);
	static luabind::object GetVisibleChunkRegion(BlockWorldHandle w, const luabind::object& result);
	/** The direction is used as given: "length" is the ray parameter of the hit. */
	static luabind::object Pick(BlockWorldHandle w, float x, float y, float z, float dirX, float dirY, float dirZ, float maxDistance, const luabind::object& result, uint32_t filter);
	static luabind::object MousePick(BlockWorldHandle w, float maxDistance, const luabind::object& result, uint32_t filter);
	static void SelectBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, bool selected);
	static void SelectBlock1(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, bool selected, int group);
	static void DeselectAllBlock1(BlockWorldHandle w, int group);
	static void DeselectAllBlock(BlockWorldHandle w);
	/** The damaged block and its degree are kept by the client world only. */
	static void SetDamagedBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z);
	static void SetDamageDegree(BlockWorldHandle w, float degree);
	/** The geometry of the client world's model for (template, data) as a table built in the
	 * caller's scripting state; that state keeps one table per pair. nil for an unknown
	 * template or no world. */
	static luabind::object GetBlockModelInfo(int templateId, int data, const luabind::object& state);

	/** Registers (or, with "IsUpdating", updates) a template from a number (attribute flags)
	 * or a table of keys; anything else registers with the defaults. */
	static bool RegisterBlockTemplate_(KelmEngine::CBlockWorld* world, uint16_t templateId, const luabind::object& description);

	// The working code of the result-table entries, on any world (null: no world).
	static luabind::object GetBlocksInRegionOn(KelmEngine::CBlockWorld* world, int startX, int startY, int startZ, int endX, int endY, int endZ, uint32_t matchType, const luabind::object& result);
	static luabind::object GetVisibleChunkRegionOn(KelmEngine::CBlockWorld* world, const luabind::object& result);
	/** With normalise, a direction longer than 1e-8 is made unit length first. */
	static luabind::object PickOn(KelmEngine::CBlockWorld* world, float x, float y, float z, float dirX, float dirY, float dirZ, float maxDistance, const luabind::object& result, uint32_t filter, bool normalise);
	static luabind::object MousePickOn(KelmEngine::CBlockWorld* world, float maxDistance, const luabind::object& result, uint32_t filter, bool normalise);
	static void SetDamagedBlockOn(KelmEngine::CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z);
	static void SetDamageDegreeOn(KelmEngine::CBlockWorld* world, float degree);

	/** Adds the namespace to a scripting state. */
	static void RegisterNamespace(lua_State* L);
};
} // namespace KelmScripting

namespace luabind
{
template <>
struct default_converter<KelmScripting::BlockWorldHandle>
{
	static int match(lua_State* L, int index) noexcept { return lua_type(L, index) == LUA_TLIGHTUSERDATA ? 0 : -1; }
	static KelmScripting::BlockWorldHandle from(lua_State* L, int index) noexcept { return {KelmScripting::FindLiveBlockWorld(lua_touserdata(L, index))}; }
	static void to(lua_State* L, const KelmScripting::BlockWorldHandle& v) { lua_pushlightuserdata(L, v.world); }
	static std::string type_name(lua_State*) { return "block world handle"; }
};
} // namespace luabind
