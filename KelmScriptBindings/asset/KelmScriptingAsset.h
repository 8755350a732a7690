#pragma once
// The script namespace KelmAsset: the asset server's base URL, the unloading
// of pooled databases through the world asset manager, and the bone-animation
// providers.
#include <string>

struct lua_State;
namespace luabind { struct text_or_nil; }

namespace KelmScripting
{
/// The namespace's functions.
class KelmAsset
{
public:
    /// Closes and frees every pooled database (the database kind's CloseAll).
    static void UnloadDatabase();
    /// The asset server's base URL shared by all assets; nil leaves it unchanged.
    static void SetAssetServerUrl(const char* url);
    static std::string GetAssetServerUrl();

    /// The bone-animation providers: the id under a name (-1 none), the file of an id (nil
    /// none), creating or finding one (its id), deleting one (true when there was one).
    static int GetBoneAnimProviderIDByName(const char* name);
    static luabind::text_or_nil GetBoneAnimProviderFileNameByID(int id);
    static int CreateBoneAnimProvider(int id, const char* name, const char* fileName, bool replace);
    static bool DeleteBoneAnimProvider(int id);

    /// Registers the namespace in a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// Fills the ResourceManager slot of the script API; called once at start-up.
void RegisterAssetScriptApi();
} // namespace KelmScripting
