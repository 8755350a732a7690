#include "KelmScriptBindings/asset/KelmScriptingAsset.h"

#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "assets/AssetEntity.h"
#include "assets/world/KelmWorldAsset.h"

namespace KelmScripting
{
void KelmAsset::UnloadDatabase()
{
    KelmEngine::CKelmWorldAsset::GetKindManager(KelmEngine::AssetKindSlot::Database).CloseAll();
}

void KelmAsset::SetAssetServerUrl(const char* url) { KelmEngine::AssetEntity::SetAssetServerUrl(url); }

std::string KelmAsset::GetAssetServerUrl() { return KelmEngine::AssetEntity::GetAssetServerUrl(); }

void KelmAsset::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    module(L)[namespace_("KelmAsset")[
        def("UnloadDatabase", &KelmAsset::UnloadDatabase),
        def("SetAssetServerUrl", &KelmAsset::SetAssetServerUrl),
        def("GetAssetServerUrl", &KelmAsset::GetAssetServerUrl)
    ]];
}

void RegisterAssetScriptApi() { SetScriptApiBlock(ScriptApiBlock::ResourceManager, &KelmAsset::RegisterNamespace); }
} // namespace KelmScripting
