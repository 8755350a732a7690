#pragma once
// The script namespace KelmAsset: the asset server's base URL and the
// unloading of pooled databases, through the world asset manager.
#include <string>

struct lua_State;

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

    /// Registers the namespace in a scripting state.
    static void RegisterNamespace(lua_State* L);
};

/// Fills the ResourceManager slot of the script API; called once at start-up.
void RegisterAssetScriptApi();
} // namespace KelmScripting
