#pragma once
// KelmTerrain: the script namespace of the scene's height-field terrain (heights, holes,
// tile files, painting, modification and saving), and KelmScene.CreateWorld, which
// starts a world from its configuration file.
#include <cstdint>
#include <string>

struct lua_State;

namespace KelmScripting
{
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
    static float GetVertexSpacing();
    static bool IsModified();
    static void SetContentModified(float x, float z, bool modified);
    static void SetContentModified4(float x, float z, bool modified, uint32_t bits);
    static void SetAllLoadedModified(bool modified, uint32_t bits);
    static void SaveTerrain(bool saveHeightmap, bool saveTextures);
    static void EnableLighting(bool enable);
    static int GetTextureCount(float x, float z);
    /// Paints a texture file (loaded as a texture asset) around x, z.
    static void Paint(const char* textureFile, float brushRadius, float brushIntensity, float maxIntensity, bool erase, float x, float z);
    /// Reflection handles of the terrain and of the tile at a point (empty when none).
    static KelmAttributeObject GetAttributeObject();
    static KelmAttributeObject GetAttributeObjectAt(float x, float z);
    static bool IsHole(float x, float z);
    static void SetHole(float x, float z, bool hole);
    static void UpdateHoles(float x, float z);

    /// Adds the namespace to a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// KelmScene.CreateWorld(name, size, configFile): names the root scene, resets its tile tree
/// to the world size, sets the path variable "WORLD" to the configuration's folder and
/// creates the terrain from the file.
void CreateWorld(const char* name, float size, const char* configFile);
/// Adds KelmScene.CreateWorld to a scripting state.
void RegisterCreateWorld(lua_State* L);
} // namespace KelmScripting
