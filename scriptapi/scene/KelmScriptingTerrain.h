#pragma once
// KelmTerrain: the script namespace of the scene's height-field terrain (heights, holes,
// tile files, painting, modification and saving) and of the client block world without a
// handle (blocks by position or index, queries, picking, templates, chunk data), and
// KelmScene.CreateWorld, which starts a world from its configuration file, and
// KelmScene.CreateGlobalTerrain, which makes a single-tile terrain from a height map.
#include "KelmScriptBindings/luabind/object.hpp"

#include <cstdint>
#include <string>

struct lua_State;

namespace KelmScripting
{
class KelmAssetObject;
class KelmAttributeObject;

class KelmTerrain
{
public:
    static float GetElevation(float x, float z);
    static std::string GetTerrainElevFile(float x, float z);
    static std::string GetTerrainOnloadScript(float x, float z);
    static uint32_t GetRegionValue(const char* name, float x, float z);
    /// The sum of the named bytes of the region value ('a', 'r', 'g', 'b', each as often as named).
    static uint32_t GetRegionValue4(const char* name, float x, float z, const char* channels);
    /// The sum of the named bytes of a region value: 'a' the top byte, then 'r', 'g', 'b', each
    /// as often as named, other letters nothing; no channels gives the value itself.
    static uint32_t SumRegionChannels(uint32_t value, const char* channels);
    static float GetVertexSpacing();
    static bool IsModified();
    static void SetContentModified(float x, float z, bool modified);
    static void SetContentModified4(float x, float z, bool modified, uint32_t bits);
    static void SetAllLoadedModified(bool modified, uint32_t bits);
    /** false when a tile's file could not be written (the files keep their old content) */
    static bool SaveTerrain(bool saveHeightmap, bool saveTextures);
    static void EnableLighting(bool enable);
    static int GetTextureCount(float x, float z);
    /// The texture of the tile at the point: -2 its base texture, -1 its common texture,
    /// 0 or more that entry of its texture set; an empty handle when there is none.
    static KelmAssetObject GetTexture(float x, float z, int index);
    /// Replaces the texture; an invalid handle replaces it with none, an asset that is not a
    /// texture is refused with a warning.
    static bool ReplaceTexture(float x, float z, int index, const KelmAssetObject& texture);
    /// A string is a texture file to load; any other value replaces the texture with none.
    static bool ReplaceTexture_(float x, float z, int index, const luabind::object& texture);
    /// result[1] .. result[n]: the shared texture indices of the cell's n detail layers.
    static void GetTexturesInCell(float x, float z, const luabind::object& result);
    static bool RemoveTextureInCell(float x, float z, int sharedIndex);
    /// Paints a texture file (loaded as a texture asset) around x, z.
    static void Paint(const char* textureFile, float brushRadius, float brushIntensity, float maxIntensity, bool erase, float x, float z);
    /// Painting by texture index is not supported: it only logs so.
    static void Paint_(int textureIndex, float brushRadius, float brushIntensity, float maxIntensity, bool erase, float x, float z);
    /// The terrain's per-frame update, forced or not (not when absent).
    static void UpdateTerrain();
    static void UpdateTerrain1(bool forceUpdate);
    /// Reloading is not supported: it only logs so.
    static void ReloadTerrain(bool, bool);
    /// Reflection handles of the terrain and of the tile at a point (empty when none).
    static KelmAttributeObject GetAttributeObject();
    static KelmAttributeObject GetAttributeObjectAt(float x, float z);
    static bool IsHole(float x, float z);
    static void SetHole(float x, float z, bool hole);
    static void UpdateHoles(float x, float z);

    // height brushes and terrain information (lattice worlds)
    static void Flatten(float x, float z, float radius, int operation, float elevation, float factor);
    static void Spherical(float x, float z, float radius, float offset);
    static void DigCircleFlat(float x, float z, float radius, float flatPercentage, float factor);
    static void GaussianHill(float x, float z, float radius, float height, float standardDeviation, float smoothFactor);
    /// always one ring
    static void RadialScale(float x, float z, float scaleHeight, float minDistance, float maxDistance, float smoothFactor);
    static void Roughen_Smooth(float x, float z, float radius, bool roughen, bool bigGrid, float factor);
    static void Ramp(float x1, float z1, float x2, float z2, float radius, float borderPercentage, float factor);
    static void AddHeightField(float x, float z, const char* file, int smoothPixels);
    static void MergeHeightField(float x, float z, const char* file, int operation, float weight1, float weight2, int smoothPixels);
    static void PaintTerrainData(float x, float z, float radius, uint32_t data, uint32_t bitMask, uint32_t bitOffset);
    static uint32_t GetTerrainData(float x, float z, uint32_t bitMask, int bitOffset);
    static void SetVertexElevation(float x, float z, float height);
    /// x, z: the point rounded to the vertex grid (the point itself when no tile is there).
    static void SnapPointToVertexGrid(float x, float z, float* outX, float* outZ);
    static void SetVisibleDataMask(uint32_t mask, int bitOffset);

    // The client block world (nothing, or the default result, while there is none).
    static KelmAttributeObject GetBlockAttributeObject();
    /** true when the client world is entered (false: another process holds its folder, logged) */
    static bool EnterBlockWorld(float x, float y, float z);
    static void LeaveBlockWorld();
    static bool IsInBlockWorld();
    /** false when the world could not be saved (no world, or a file that could not be written) */
    static bool SaveBlockWorld(bool flag);
    static void DeleteAllBlocks();
    /// world position
    static void SetBlockTemplateId(float x, float y, float z, uint16_t templateId);
    /// block indices; the id is cut to 16 bits
    static void SetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t templateId);
    static uint16_t GetBlockTemplateId(float x, float y, float z);
    static uint16_t GetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z);
    static void SetBlockUserData(float x, float y, float z, uint32_t data);
    static void SetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t data);
    static uint32_t GetBlockUserData(float x, float y, float z);
    static uint32_t GetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z);
    /// template id and user data; both 0 for no world, no block or a region still loading
    static void GetBlockFullData(uint16_t x, uint16_t y, uint16_t z, uint16_t* templateId, uint32_t* userData);
    static bool SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face, int32_t materialId);
    static int32_t GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face);
    static void LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data);
    static int32_t FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxLength, uint32_t attributeFilter, int category);
    static int32_t GetFirstBlock(uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength);
    static luabind::object GetBlocksInRegion(int startX, int startY, int startZ, int endX, int endY, int endZ, uint32_t matchType, const luabind::object& result);
    static luabind::object GetVisibleChunkRegion(const luabind::object& result);
    /// The direction is made unit length first: "length" is a distance in world units.
    static luabind::object Pick(float x, float y, float z, float dirX, float dirY, float dirZ, float maxDistance, const luabind::object& result, uint32_t filter);
    static luabind::object MousePick(float maxDistance, const luabind::object& result, uint32_t filter);
    static bool RegisterBlockTemplate(uint16_t templateId, const luabind::object& description);
    static void SetTemplateTexture(uint16_t templateId, const char* textureFile);
    static void SetBlockWorldYOffset(float offset);
    static void SetBlockWorldSunIntensity(float intensity);
    static void SelectBlock(uint16_t x, uint16_t y, uint16_t z, bool selected);
    static void SelectBlock1(uint16_t x, uint16_t y, uint16_t z, bool selected, int group);
    static void DeselectAllBlock();
    static void DeselectAllBlock1(int group);
    static void SetDamagedBlock(uint16_t x, uint16_t y, uint16_t z);
    static void SetDamageDegree(float degree);
    /// -1 for no world or while the column cannot be read
    static int GetChunkColumnTimeStamp(uint32_t x, uint32_t z);
    static void SetChunkColumnTimeStamp(uint32_t x, uint32_t z, uint32_t stamp);
    /// the chunk column's data from its region (created and loaded when missing); "" for none
    static std::string GetMapChunkData(uint32_t chunkX, uint32_t chunkZ, bool flag, uint32_t sectionMask);
    static luabind::object ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t sectionMask, const std::string& data, const luabind::object& output);

    /// Adds the namespace to a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// KelmScene.CreateWorld(name, size, configFile): names the root scene, resets its tile tree
/// to the world size, sets the path variable "WORLD" to the configuration's folder and
/// creates the terrain from the file.
void CreateWorld(const char* name, float size, const char* configFile);
/// KelmScene.CreateGlobalTerrain(radius, depth, heightmap, size, elevScale, swapVertical, mainTexture,
/// commonTexture, maxBlockSize, detailThreshold): resets the root scene's tile tree to the radius and
/// depth and makes a single-tile terrain from a ".raw" height map with its textures.
void CreateGlobalTerrain(float radius, int depth, const char* heightmapFile, float terrainSize, float elevScale, int swapVertical,
    const char* mainTextureFile, const char* commonTextureFile, int maxBlockSize, float detailThreshold);
/// Adds KelmScene.CreateWorld and KelmScene.CreateGlobalTerrain to a scripting state.
void RegisterCreateWorld(lua_State* L);
} // namespace KelmScripting
