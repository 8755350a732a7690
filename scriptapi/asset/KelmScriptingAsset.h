#pragma once
// The script namespace KelmAsset: archives and package files, loading and
// finding assets through the world asset manager, unloading and collecting
// them, the bone-animation providers, and the asset handle class KelmAssetObject.
#include "KelmScriptBindings/KelmAssetObject.h"

#include <string>

struct lua_State;
namespace luabind { struct text_or_nil; }

namespace KelmScripting
{
/// The namespace's functions.
class KelmAsset
{
public:
    static bool OpenArchive(const char* fileName);
    static bool OpenArchive2(const char* fileName, bool useRelativePath);
    static bool OpenArchiveEx(const char* fileName, const char* rootFolder);
    static void CloseArchive(const char* fileName);
    /// Writes the zip file as a package file (version 2 or 1); the package
    /// file must lie in the scripts' writable folders.
    static bool GeneratePkgFile(const char* zipFile, const char* pkgFile);
    static bool GeneratePkgFile3(const char* zipFile, const char* pkgFile, int version);
    static void Init();
    /// "*..." unloads every asset's device objects; other text does nothing.
    static void Unload(const char* text);
    static void UnloadAll();
    /// Closes and frees every pooled database (the database kind's CloseAll).
    static void UnloadDatabase();
    static void GarbageCollect();
    static KelmAssetObject LoadKelmX(const char* key, const char* fileName);
    static KelmAssetObject LoadDatabase(const char* key, const char* fileName);
    static KelmAssetObject LoadStaticMesh(const char* key, const char* fileName);
    static KelmAssetObject LoadTexture(const char* key, const char* fileName, int type);
    static KelmAssetObject LoadRenderTarget(const char* name, int width, int height);
    static KelmAssetObject LoadPickingBuffer(const char* name);
    static KelmAssetObject LoadFont(const char* key, const char* faceName, int height);
    /// Block materials by id: the one stored under the id's decimal text (empty handle
    /// when none), a new one with the next free id, the one of an id made when missing.
    static KelmAssetObject GetBlockMaterial(int id);
    static KelmAssetObject CreateBlockMaterial();
    static KelmAssetObject CreateGetBlockMaterial(int id);
    /// Deletes the block material stored under the handle's key, when there is one.
    static void DeleteBlockMaterial(const KelmAssetObject& material);
    /// Makes the alias stand for the face in later font loads; an empty alias empties the
    /// table, nil for either does nothing.
    static void AddFontName(const char* alias, const char* faceName);
    /// The asset server's base URL shared by all assets; nil leaves it unchanged.
    static void SetAssetServerUrl(const char* url);
    static std::string GetAssetServerUrl();
    static bool Refresh(const char* fileName);

    /// The bone-animation providers: the id under a name (-1 none), the file of an id (nil
    /// none), creating or finding one (its id), deleting one (true when there was one).
    static int GetBoneAnimProviderIDByName(const char* name);
    static luabind::text_or_nil GetBoneAnimProviderFileNameByID(int id);
    static int CreateBoneAnimProvider(int id, const char* name, const char* fileName, bool replace);
    static bool DeleteBoneAnimProvider(int id);

    /// Registers the namespace in a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// Fills the ResourceManager slot of the script API and answers the asset
/// handles' questions; called once at start-up.
void RegisterAssetScriptApi();
/// Undoes RegisterAssetScriptApi.
void UnregisterAssetScriptApi();
} // namespace KelmScripting
