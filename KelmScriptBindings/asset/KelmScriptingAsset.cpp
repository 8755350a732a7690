/*
 * Gives scripts the KelmAsset functions by forwarding to static engine calls and turning missing
 * objects into nil, -1 or false. It keeps no state of its own. RegisterAssetScriptApi puts
 * RegisterNamespace in the ResourceManager slot, which is run for each state that loads the engine
 * library.
 */
#include "KelmScriptBindings/asset/KelmScriptingAsset.h"

#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/default_converter.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "assets/AssetEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/animation/BoneAnimProvider.h"

namespace KelmScripting
{
void KelmAsset::UnloadDatabase()
{
    KelmEngine::CKelmWorldAsset::GetKindManager(KelmEngine::AssetKindSlot::Database).CloseAll();
}

void KelmAsset::SetAssetServerUrl(const char* url) { KelmEngine::AssetEntity::SetAssetServerUrl(url); }

std::string KelmAsset::GetAssetServerUrl() { return KelmEngine::AssetEntity::GetAssetServerUrl(); }

int KelmAsset::GetBoneAnimProviderIDByName(const char* name) { return KelmEngine::CBoneAnimProvider::GetProviderIDByName(name); }

luabind::text_or_nil KelmAsset::GetBoneAnimProviderFileNameByID(int id)
{
    KelmEngine::CBoneAnimProvider* provider = KelmEngine::CBoneAnimProvider::GetProviderByID(id);
    // An id without a provider is an ordinary answer for scripts: they get nil, not an error.
    if (provider == nullptr)
        return luabind::text_or_nil{};
    return luabind::text_or_nil{provider->GetAnimFileName(), false};
}

int KelmAsset::CreateBoneAnimProvider(int id, const char* name, const char* fileName, bool replace)
{
    KelmEngine::CBoneAnimProvider* provider = KelmEngine::CBoneAnimProvider::CreateProvider(id, name, fileName, replace);
    // The id is read from the provider that came back, so scripts should keep this result instead
    // of assuming the id they passed; -1 means there is no provider.
    return provider ? provider->GetAnimID() : -1;
}

bool KelmAsset::DeleteBoneAnimProvider(int id)
{
    // Asked before the deletion, because afterwards the lookup could no longer tell whether there
    // was one.
    const bool existed = KelmEngine::CBoneAnimProvider::GetProviderByID(id) != nullptr;
    KelmEngine::CBoneAnimProvider::DeleteProvider(id);
    return existed;
}

void KelmAsset::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    module(L)[namespace_("KelmAsset")[
        def("UnloadDatabase", &KelmAsset::UnloadDatabase),
        def("SetAssetServerUrl", &KelmAsset::SetAssetServerUrl),
        def("GetAssetServerUrl", &KelmAsset::GetAssetServerUrl),
        def("GetBoneAnimProviderIDByName", &KelmAsset::GetBoneAnimProviderIDByName),
        def("GetBoneAnimProviderFileNameByID", &KelmAsset::GetBoneAnimProviderFileNameByID),
        def("CreateBoneAnimProvider", &KelmAsset::CreateBoneAnimProvider),
        def("DeleteBoneAnimProvider", &KelmAsset::DeleteBoneAnimProvider)
    ]];
}

// Only stores the function; it has to happen before a state is filled for that state to get the
// namespace.
void RegisterAssetScriptApi() { SetScriptApiBlock(ScriptApiBlock::ResourceManager, &KelmAsset::RegisterNamespace); }
} // namespace KelmScripting
