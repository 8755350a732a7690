/*
 * Implements the script handles for an asset and for a block of effect parameters, both of which
 * resolve a weak reference again at each call. Asset methods pass the resolved pointer on to the
 * registered IAssetScriptServices, many of them only after ValidAsset has checked the valid flag
 * too. Parameter methods go through Block(), which fetches the block from the services or from a
 * getter that the owner supplied. SetAssetScriptServices has to run before handles are made: the
 * constructor asks the services for the kind, and a handle refused then stays empty after a later
 * registration.
 */
#include "KelmScriptBindings/KelmAssetObject.h"

#include "core/IAttributeFields.h"
#include "core/ParameterBlock.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "util/Logger.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace KelmScripting
{
namespace
{
std::atomic<IAssetScriptServices*> g_assetScriptServices{nullptr};
}

void SetAssetScriptServices(IAssetScriptServices* services) { g_assetScriptServices = services; }

IAssetScriptServices& AssetScriptServices()
{
	// The base class itself is the fallback: its default bodies are the neutral answers, such as
	// -1 from GetType and false from IsValid.
	static IAssetScriptServices s_none;
	IAssetScriptServices* services = g_assetScriptServices.load();
	return services ? *services : s_none;
}

KelmAssetObject::KelmAssetObject(KelmEngine::IAttributeFields* asset)
{
	// Kind 0 counts as an asset; a negative kind leaves the handle empty. This test lets the other
	// methods assume that a held object is an asset.
	if (asset && AssetScriptServices().GetType(asset) >= 0)
		m_asset.reset(asset);
}

KelmEngine::IAttributeFields* KelmAssetObject::GetAssetEntity() const { return m_asset.get(); }

KelmEngine::IAttributeFields* KelmAssetObject::ValidAsset() const
{
	// Tests and returns the same local pointer. It carries no reference of its own, so callers use
	// it at once and do not store it.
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
	// Reads the weak reference directly, because ValidAsset would merge two cases that differ
	// here: an empty or dead handle gives false, an asset marked invalid gives true.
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

// Compares the present targets, so two handles that are both empty or dead are equal.
bool KelmAssetObject::equals(const KelmAssetObject& other) const { return m_asset.get() == other.m_asset.get(); }

int KelmAssetObject::GetHeight() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	// The flag picks the dimension: true asks for the height, false (in GetWidth) for the width.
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
		// A luabind object refers to its Lua value, so writing through this copy fills the
		// caller's own table. When there is no box or no table, the argument goes back unchanged.
		luabind::object out = table;
		for (int i = 0; i < 6; ++i)
			out[kNames[i]] = box[i];
	}
	return table;
}

void KelmAssetObject::UnloadAsset()
{
	// No validity test, unlike LoadAsset: an asset marked invalid can still be unloaded, and in
	// the same way refreshed or released.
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
	// A null file name makes this the same call as Refresh().
	if (KelmEngine::IAttributeFields* asset = m_asset.get())
		AssetScriptServices().Refresh(asset, fileName);
}

void KelmAssetObject::Release()
{
	if (KelmEngine::IAttributeFields* asset = m_asset.get())
		AssetScriptServices().Release(asset);
	// Clearing the handle makes a second Release through it do nothing, so one handle cannot drop
	// two references.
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

KelmParamBlock KelmAssetObject::GetParamBlock() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	// Asks with create set, so the block is made here, when the handle is given out. The later
	// lookups in Block() ask without it.
	return asset && AssetScriptServices().GetParamBlock(asset, true) ? KelmParamBlock(asset) : KelmParamBlock();
}

int KelmAssetObject::GetNumReplaceableTextures() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetNumReplaceableTextures(asset) : 0;
}

KelmAssetObject KelmAssetObject::GetDefaultReplaceableTexture(int slot) const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	// The constructor tests the kind of the result, so a null or non-asset answer becomes an empty
	// handle.
	return KelmAssetObject(asset ? AssetScriptServices().GetDefaultReplaceableTexture(asset, slot) : nullptr);
}

void KelmAssetObject::SetTextureFPS(float fps)
{
	if (KelmEngine::IAttributeFields* asset = ValidAsset())
		AssetScriptServices().SetTextureFPS(asset, fps);
}

void KelmAssetObject::EnableTextureAutoAnimation(bool enable)
{
	if (KelmEngine::IAttributeFields* asset = ValidAsset())
		AssetScriptServices().EnableTextureAutoAnimation(asset, enable);
}

void KelmAssetObject::SetCurrentFrameNumber(int frame)
{
	if (KelmEngine::IAttributeFields* asset = ValidAsset())
		AssetScriptServices().SetCurrentFrameNumber(asset, frame);
}

int KelmAssetObject::GetCurrentFrameNumber() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetCurrentFrameNumber(asset) : 0;
}

int KelmAssetObject::GetFrameCount() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetFrameCount(asset) : 0;
}

int KelmAssetObject::SetHandle(int handle)
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().SetEffectHandle(asset, handle) : -1;
}

int KelmAssetObject::GetHandle() const
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset ? AssetScriptServices().GetEffectHandle(asset) : -1;
}

bool KelmAssetObject::EndPass()
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset && AssetScriptServices().EndEffectPass(asset);
}

bool KelmAssetObject::End()
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset && AssetScriptServices().EndEffect(asset);
}

bool KelmAssetObject::CommitChanges()
{
	KelmEngine::IAttributeFields* asset = ValidAsset();
	return asset && AssetScriptServices().CommitEffectChanges(asset);
}

void KelmAssetObject::SetCallback(int type, const char* script)
{
	if (KelmEngine::IAttributeFields* asset = script ? ValidAsset() : nullptr)
		AssetScriptServices().SetEffectCallback(asset, type, script);
}

int KelmAssetObject::GetType() const
{
	// The kind is given for an invalid asset too, since only the weak reference is tested.
	KelmEngine::IAttributeFields* asset = m_asset.get();
	return asset ? AssetScriptServices().GetType(asset) : -1;
}
KelmParamBlock::KelmParamBlock(KelmEngine::IAttributeFields* asset)
{
	// No kind test here, unlike the asset handle. With no getter set, Block() takes the services'
	// route.
	if (asset)
		m_asset.reset(asset);
}

KelmParamBlock::KelmParamBlock(KelmEngine::IAttributeFields* owner, BlockGetter getter, int first, int second)
	: m_getter(getter), m_first(first), m_second(second)
{
	if (owner)
		m_asset.reset(owner);
}

// The pointer is good for the current call only. Owners may replace their block between calls, so
// it is fetched each time and not kept.
KelmEngine::CParameterBlock* KelmParamBlock::Block() const
{
	KelmEngine::IAttributeFields* owner = m_asset.get();
	if (owner == nullptr)
		return nullptr;
	// With create false, a handle whose asset has no block gets null, and the setters then do
	// nothing.
	return m_getter ? m_getter(owner, m_first, m_second) : AssetScriptServices().GetParamBlock(owner, false);
}

void KelmParamBlock::SetInt(const char* name, int value)
{
	if (KelmEngine::CParameterBlock* block = name ? Block() : nullptr)
		block->SetParamInt(name, value);
}

void KelmParamBlock::SetBoolean(const char* name, bool value)
{
	if (KelmEngine::CParameterBlock* block = name ? Block() : nullptr)
		block->SetParamBoolean(name, value);
}

void KelmParamBlock::SetFloat(const char* name, float value)
{
	if (KelmEngine::CParameterBlock* block = name ? Block() : nullptr)
		block->SetParamFloat(name, value);
}

void KelmParamBlock::SetVector2(const char* name, float x, float y)
{
	if (KelmEngine::CParameterBlock* block = name ? Block() : nullptr)
		block->SetParamVector2(name, KelmEngine::Vector2(x, y));
}

void KelmParamBlock::SetVector3(const char* name, float x, float y, float z)
{
	if (KelmEngine::CParameterBlock* block = name ? Block() : nullptr)
		block->SetParamVector3(name, KelmEngine::Vector3(x, y, z));
}

void KelmParamBlock::SetVector4(const char* name, float x, float y, float z, float w)
{
	const float value[4] = {x, y, z, w};
	if (KelmEngine::CParameterBlock* block = name ? Block() : nullptr)
		block->SetParamVector4(name, value);
}

void KelmParamBlock::SetMatrix43(const char* name, const char* text)
{
	KelmEngine::CParameterBlock* block = name ? Block() : nullptr;
	if (block == nullptr)
		return;
	float v[12];
	KelmEngine::Matrix4 stored = KelmEngine::Matrix4::IDENTITY;
	// Only a full set of twelve conversions is used. Null text or a shorter list leaves the
	// identity in place, and that identity is still written below, replacing the parameter's
	// earlier value.
	if (text && std::sscanf(text, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
					&v[8], &v[9], &v[10], &v[11]) == 12)
	{
		// Swaps rows and columns. For "1,0,0,0,1,0,0,0,1,5,6,7" the last row is v[9] to v[11], so
		// 5, 6 and 7 land in m[0][3], m[1][3] and m[2][3].
		for (int row = 0; row < 4; ++row)
			for (int column = 0; column < 3; ++column)
				stored.m[column][row] = v[row * 3 + column];
		stored.m[3][0] = stored.m[3][1] = stored.m[3][2] = 0.f;
		stored.m[3][3] = 1.f;
	}
	block->SetParamMatrix4(name, stored);
}

void KelmParamBlock::SetParam(const char* name, const char* text)
{
	if (KelmEngine::CParameterBlock* block = name && text ? Block() : nullptr)
		block->SetParamByStringValue(name, text);
}

void KelmParamBlock::SetTexture(int slot, const char* fileName)
{
	// Tested before the arguments, so a dead handle returns without writing a warning to the log.
	if (Block() == nullptr)
		return;
	if (slot < 0 || slot > 9 || fileName == nullptr)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: KelmParamBlock::SetTexture(%d, NULL texture path)\n", slot);
		return;
	}
	// Slot 3 becomes the parameter named "3".
	SetTextureByName(std::to_string(slot).c_str(), fileName);
}

void KelmParamBlock::SetTextureByName(const char* name, const char* fileName)
{
	// The block is looked up first, so no texture is loaded when there is nowhere to put it.
	KelmEngine::CParameterBlock* block = name && fileName ? Block() : nullptr;
	if (block)
		block->SetParamTexture(name, AssetScriptServices().LoadTexture(fileName));
}

void KelmParamBlock::SetTextureObj(int slot, const KelmAssetObject& texture)
{
	// A slot outside 0 to 9 is ignored without the warning that SetTexture logs.
	KelmEngine::CParameterBlock* block = slot >= 0 && slot <= 9 ? Block() : nullptr;
	if (block == nullptr)
		return;
	// A handle whose asset has died gives null here and so clears the slot, just as an empty one
	// does.
	KelmEngine::IAttributeFields* asset = texture.GetAssetEntity();
	KelmEngine::TextureEntity* entity = asset ? AssetScriptServices().AsTexture(asset) : nullptr;
	// an empty handle clears the slot; a handle of another kind is ignored
	if (asset && entity == nullptr)
		return;
	block->SetParamTexture(std::to_string(slot), entity);
}

void KelmParamBlock::Clear()
{
	// Assigns an empty block over the old one. The block object stays where it is, so the owner's
	// pointer to it still holds.
	if (KelmEngine::CParameterBlock* block = Block())
		*block = KelmEngine::CParameterBlock();
}
} // namespace KelmScripting
