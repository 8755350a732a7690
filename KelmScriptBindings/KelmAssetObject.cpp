#include "KelmScriptBindings/KelmAssetObject.h"

#include "core/IAttributeFields.h"

#include <atomic>

namespace KelmScripting
{
namespace
{
std::atomic<IAssetScriptServices*> g_assetScriptServices{nullptr};
}

void SetAssetScriptServices(IAssetScriptServices* services) { g_assetScriptServices = services; }

IAssetScriptServices& AssetScriptServices()
{
	static IAssetScriptServices s_none;
	IAssetScriptServices* services = g_assetScriptServices.load();
	return services ? *services : s_none;
}

KelmAssetObject::KelmAssetObject(KelmEngine::IAttributeFields* asset)
{
	if (asset && AssetScriptServices().GetType(asset) >= 0)
		m_asset.reset(asset);
}

KelmEngine::IAttributeFields* KelmAssetObject::ValidAsset() const
{
	KelmEngine::IAttributeFields* asset = m_asset.get();
	return asset && AssetScriptServices().IsValid(asset) ? asset : nullptr;
}

bool KelmAssetObject::Reload()
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset && AssetScriptServices().Reload(asset);
}

bool KelmAssetObject::IsLoaded() const
{
	KelmEngine::IAttributeFields* asset = m_asset.get();
	if (asset == nullptr)
		return false;
	// an asset whose load failed will never load: scripts stop waiting for it
	return !AssetScriptServices().IsValid(asset) || AssetScriptServices().IsLoaded(asset);
}

std::string KelmAssetObject::GetKeyName() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetKeyName(asset) : std::string();
}

std::string KelmAssetObject::GetFileName() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetFileName(asset) : std::string();
}

KelmAttributeObject KelmAssetObject::GetAttributeObject() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	KelmEngine::IAttributeFields* object = asset ? AssetScriptServices().GetAttributeObject(asset) : nullptr;
	return object ? KelmAttributeObject(object) : KelmAttributeObject();
}

bool KelmAssetObject::IsValid() const { return ValidAsset() != nullptr; }

bool KelmAssetObject::equals(const KelmAssetObject& other) const { return m_asset.get() == other.m_asset.get(); }

int KelmAssetObject::GetHeight() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetTextureSize(asset, true) : 0;
}

int KelmAssetObject::GetWidth() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetTextureSize(asset, false) : 0;
}

void KelmAssetObject::SetSize(int width, int height)
{
	if (KelmEngine::IAttributeFields* asset = ValidAsset())
		AssetScriptServices().SetTextureSize(asset, width, height);
}

luabind::object KelmAssetObject::GetBoundingBox(const luabind::object& table) const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	float box[6];
	if (asset && luabind::type(table) == LUA_TTABLE && AssetScriptServices().GetBoundingBox(asset, box))
	{
		static const char* const kNames[6] = {"min_x", "min_y", "min_z", "max_x", "max_y", "max_z"};
		luabind::object out = table;
		for (int i = 0; i < 6; ++i)
			out[kNames[i]] = box[i];
	}
	return table;
}

void KelmAssetObject::UnloadAsset()
{
	if (KelmEngine::IAttributeFields* asset = m_asset.get())
		AssetScriptServices().UnloadAsset(asset);
}

void KelmAssetObject::LoadAsset()
{
	if (KelmEngine::IAttributeFields* asset = ValidAsset())
		AssetScriptServices().LoadAsset(asset);
}

void KelmAssetObject::Refresh()
{
	if (KelmEngine::IAttributeFields* asset = m_asset.get())
		AssetScriptServices().Refresh(asset, nullptr);
}

void KelmAssetObject::Refresh1(const char* fileName)
{
	if (KelmEngine::IAttributeFields* asset = m_asset.get())
		AssetScriptServices().Refresh(asset, fileName);
}

void KelmAssetObject::Release()
{
	if (KelmEngine::IAttributeFields* asset = m_asset.get())
		AssetScriptServices().Release(asset);
	m_asset.reset();
}

int KelmAssetObject::GetRefCount() const
{
	KelmEngine::IAttributeFields* asset = m_asset.get();
	return asset ? AssetScriptServices().GetRefCount(asset) : 0;
}

void KelmAssetObject::GarbageCollectMe()
{
	if (KelmEngine::IAttributeFields* asset = ValidAsset())
		AssetScriptServices().GarbageCollectMe(asset);
}

int KelmAssetObject::GetNumReplaceableTextures() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetNumReplaceableTextures(asset) : 0;
}

KelmAssetObject KelmAssetObject::GetDefaultReplaceableTexture(int slot) const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return KelmAssetObject(asset ? AssetScriptServices().GetDefaultReplaceableTexture(asset, slot) : nullptr);
}

int KelmAssetObject::GetType() const
{
	KelmEngine::IAttributeFields* asset = m_asset.get();
	return asset ? AssetScriptServices().GetType(asset) : -1;
}
} // namespace KelmScripting
