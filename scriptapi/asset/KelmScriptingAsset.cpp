/*
 * Gives scripts the KelmAsset table and the handles it returns, and carries both through to the
 * engine. Table functions check what they were given, call the world asset manager, the file
 * manager, the block materials or the bone-animation providers, and wrap a resulting asset in a
 * KelmAssetObject. Questions put to a handle come back through one shared services object, which
 * receives a plain IAttributeFields pointer and finds out by cast and type tag what it holds.
 * Registration installs that services object first and the table's registration function second. A
 * failed check ends in a neutral answer: an empty handle, false, 0 or -1.
 */
#include "scriptapi/asset/KelmScriptingAsset.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/default_converter.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "assets/AssetEntity.h"
#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/MeshLoader.h"
#include "assets/world/KelmWorldAsset.h"
#include "app/Globals.h"
#include "blockworld/blocks/BlockMaterial.h"
#include "character/animation/BoneAnimProvider.h"
#include "core/ParameterBlock.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"
#include "io/archive/ZipArchive.h"
#include "math/Vector3.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "util/Logger.h"

#include <memory>

namespace KelmScripting
{
using KelmEngine::AssetEntity;
using KelmEngine::CKelmWorldAsset;
using KelmEngine::IAttributeFields;

namespace
{
// The gate from a handle's pointer to an asset. dynamic_cast gives null both for a null pointer
// and for an object that is no AssetEntity, so one null test in the calling method covers the two
// cases.
AssetEntity* AsAsset(IAttributeFields* object) { return dynamic_cast<AssetEntity*>(object); }

/** The asset layer's answers to the asset handles. */
class CAssetScriptServices : public IAssetScriptServices
{
public:
	int GetType(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		// A handle without an asset answers -1, so a script can tell "no asset" from a type as
		// long as no AssetEntity type uses that value.
		return asset ? asset->GetAssetType() : -1;
	}
	bool IsValid(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		return asset && asset->IsValid();
	}
	bool IsLoaded(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		return asset && asset->IsLoaded();
	}
	std::string GetKeyName(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		return asset ? asset->GetKey() : std::string();
	}
	// Picks the name by asset type. A kind not listed in the switch, an effect file for example,
	// gives the empty string even when the asset is loaded, so an empty result does not prove that
	// the handle is empty.
	std::string GetFileName(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		if (asset == nullptr)
			return std::string();
		switch (asset->GetAssetType())
		{
		case AssetEntity::kelmx:
			// The type tag alone vouches for this static_cast: an entity that reports kelmx must
			// really be a KelmXEntity.
			return static_cast<KelmEngine::KelmXEntity*>(asset)->GetFileName();
		case AssetEntity::texture:
		case AssetEntity::mesh:
			return asset->GetLocalFileName();
		default:
			return std::string();
		}
	}
	IAttributeFields* GetAttributeObject(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		return asset ? asset->GetAttributeObject() : nullptr;
	}
	// Returns false and leaves box untouched when there is no asset or the asset has no box to
	// give, so the caller has to test the result before reading the array.
	bool GetBoundingBox(IAttributeFields* object, float box[6]) override
	{
		AssetEntity* asset = AsAsset(object);
		KelmEngine::Vector3 lo, hi;
		if (asset == nullptr || !asset->GetBoundingBox(&lo, &hi))
			return false;
		// Low corner first, then high corner. A box from (0,0,0) to (1,2,3) is written as 0, 0, 0,
		// 1, 2, 3.
		const float values[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
		std::copy(values, values + 6, box);
		return true;
	}
	int GetTextureSize(IAttributeFields* object, bool height) override
	{
		KelmEngine::TextureEntity* texture = TextureOf(object);
		const KelmEngine::TextureEntity::TextureInfo* info = texture ? texture->GetTextureInfo() : nullptr;
		// 0 covers three cases: the object is no texture, the texture has no info, or the recorded
		// size is itself 0.
		return info ? (height ? info->height : info->width) : 0;
	}
	void SetTextureSize(IAttributeFields* object, int width, int height) override
	{
		// Objects that are no texture are ignored. SetRenderSize replaces the texture's whole info
		// record, not just the two numbers.
		if (KelmEngine::TextureEntity* texture = TextureOf(object))
			SetRenderSize(texture, width, height);
	}
	// Rebuilds a mesh's device objects in place; any other kind of asset returns false untouched.
	// True reports that the steps were run, and IsValid or IsLoaded can be asked afterwards for
	// the state of the asset.
	bool Reload(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		if (asset == nullptr || asset->GetAssetType() != AssetEntity::mesh)
			return false;
		if (asset->IsInitialized())
		{
			// Teardown invalidates before it deletes, the mirror of building up, which initialises
			// before it restores. UnloadAsset, LoadAsset and GarbageCollectMe keep the same two
			// orders, and a change to one of them should be carried to the others.
			asset->InvalidateDeviceObjects();
			// If the asset still counts as initialised after this call, the method stops there, so
			// InitDeviceObjects is not run on top of objects that are still alive.
			asset->DeleteDeviceObjects();
			if (asset->IsInitialized())
				return true;
		}
		asset->InitDeviceObjects();
		asset->RestoreDeviceObjects();
		return true;
	}
	// Frees the device objects but keeps the entity and its references, so the handle stays usable
	// and LoadAsset can build the objects again.
	void UnloadAsset(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		if (asset == nullptr)
			return;
		if (asset->IsInitialized())
		{
			asset->InvalidateDeviceObjects();
			asset->DeleteDeviceObjects();
		}
		if (KelmEngine::TextureEntity* texture = TextureOf(object))
		{
			// Clears the mark of a failed load. Both conditions must hold: a texture that is
			// invalid for another reason, or one whose state is something else, keeps its flags.
			if (!texture->IsValid() && texture->GetState() == AssetEntity::ASSET_STATE_FAILED_TO_LOAD)
			{
				// State and valid flag are reset together, because the test above reads both;
				// after this the texture no longer looks like a failed load to code that checks
				// either one.
				texture->SetState(AssetEntity::ASSET_STATE_NORMAL);
				texture->SetValid(true);
			}
		}
	}
	void LoadAsset(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		// An asset that is already initialised is left alone, so repeated calls do not build its
		// objects twice. To force a rebuild, a script calls UnloadAsset first.
		if (asset && !asset->IsInitialized())
		{
			asset->InitDeviceObjects();
			asset->RestoreDeviceObjects();
		}
	}
	void Refresh(IAttributeFields* object, const char* fileName) override
	{
		if (AssetEntity* asset = AsAsset(object))
			asset->Refresh(fileName, false);
	}
	void Release(IAttributeFields* object) override
	{
		// the asset's manager keeps its own reference: only another holder's goes
		AssetEntity* asset = AsAsset(object);
		// A count of 1 or less is left as it is. Starting from 2, a first call brings the count to
		// 1 and a second one does nothing, so repeated releases from a script cannot use up the
		// manager's reference.
		if (asset && asset->GetRefCount() > 1)
			asset->Release();
	}
	int GetRefCount(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		return asset ? asset->GetRefCount() : 0;
	}
	void GarbageCollectMe(IAttributeFields* object) override
	{
		AssetEntity* asset = AsAsset(object);
		// Acts when no reference is left (a count below 1) and there are device objects to free.
		// An asset that is still referenced is skipped, unlike in UnloadAsset, which frees the
		// objects whatever the count is.
		if (asset && asset->GetRefCount() < 1 && asset->IsInitialized())
		{
			asset->InvalidateDeviceObjects();
			asset->DeleteDeviceObjects();
		}
	}

	KelmEngine::CParameterBlock* GetParamBlock(IAttributeFields* object, bool create) override
	{
		AssetEntity* asset = AsAsset(object);
		// The create flag is handed on as it came, so a caller that only wants to look passes
		// false and must be ready for null.
		return asset ? asset->GetParamBlock(create) : nullptr;
	}
	KelmEngine::TextureEntity* LoadTexture(const char* fileName) override
	{
		CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
		// Null comes back when there is no world asset manager or no file name, and the manager's
		// own result is passed on unchecked, so callers test the pointer.
		return world && fileName ? world->LoadTexture("", fileName, 1) : nullptr;
	}
	KelmEngine::TextureEntity* AsTexture(IAttributeFields* object) override { return TextureOf(object); }
	int GetNumReplaceableTextures(IAttributeFields* object) override
	{
		KelmEngine::CKelmXStaticBase* mesh = FirstStaticMesh(object);
		// An object that is no mesh, or a mesh without levels, counts as having no replaceable
		// textures.
		return mesh ? mesh->GetNumReplaceableTextures() : 0;
	}
	IAttributeFields* GetDefaultReplaceableTexture(IAttributeFields* object, int slot) override
	{
		KelmEngine::CKelmXStaticBase* mesh = FirstStaticMesh(object);
		return mesh ? mesh->GetDefaultReplaceableTexture(slot) : nullptr;
	}

	void SetTextureFPS(IAttributeFields* object, float fps) override
	{
		if (KelmEngine::TextureEntity* texture = TextureOf(object))
			texture->SetTextureFPS(fps);
	}
	void EnableTextureAutoAnimation(IAttributeFields* object, bool enable) override
	{
		if (KelmEngine::TextureEntity* texture = TextureOf(object))
			texture->EnableTextureAutoAnimation(enable);
	}
	void SetCurrentFrameNumber(IAttributeFields* object, int frame) override
	{
		if (KelmEngine::TextureEntity* texture = TextureOf(object))
			texture->SetCurrentFrameNumber(frame);
	}
	int GetCurrentFrameNumber(IAttributeFields* object) override
	{
		KelmEngine::TextureEntity* texture = TextureOf(object);
		// 0 can mean frame number 0 as well as "no texture", so the number by itself does not tell
		// a script whether the handle holds a texture.
		return texture ? texture->GetCurrentFrameNumber() : 0;
	}
	int GetFrameCount(IAttributeFields* object) override
	{
		KelmEngine::TextureEntity* texture = TextureOf(object);
		return texture ? texture->GetFrameCount() : 0;
	}

	// Ties a number chosen by the script to the effect file and returns that same number, or -1
	// when the object is no effect file or there is no effect manager. GetEffectHandle asks the
	// manager for the number again.
	int SetEffectHandle(IAttributeFields* object, int handle) override
	{
		KelmEngine::CEffectFile* effect = EffectOf(object);
		KelmEngine::EffectManager* effects = KelmEngine::CGlobals::GetEffectManager();
		if (effect == nullptr || effects == nullptr)
			return -1;
		effects->MapHandleToEffect(handle, effect);
		return handle;
	}
	int GetEffectHandle(IAttributeFields* object) override
	{
		KelmEngine::CEffectFile* effect = EffectOf(object);
		KelmEngine::EffectManager* effects = KelmEngine::CGlobals::GetEffectManager();
		return effect && effects ? (int)effects->GetEffectHandle(effect) : -1;
	}
	// The result tells whether an effect file was found, not how EndPass itself went. EndEffect
	// answers in the same way.
	bool EndEffectPass(IAttributeFields* object) override
	{
		KelmEngine::CEffectFile* effect = EffectOf(object);
		if (effect)
			effect->EndPass();
		return effect != nullptr;
	}
	bool EndEffect(IAttributeFields* object) override
	{
		KelmEngine::CEffectFile* effect = EffectOf(object);
		if (effect)
			effect->end();
		return effect != nullptr;
	}
	bool CommitEffectChanges(IAttributeFields* object) override
	{
		KelmEngine::CEffectFile* effect = EffectOf(object);
		if (effect == nullptr)
			return false;
		// The parameter block goes in before CommitChanges, so that its values are part of what is
		// committed; applied afterwards they would miss this commit. Passing false asks for an
		// existing block without making one, and an effect without a block commits what was set on
		// it directly.
		if (KelmEngine::CParameterBlock* block = effect->GetParamBlock(false))
			block->ApplyToEffect(effect);
		effect->CommitChanges();
		return true;
	}
	void SetEffectCallback(IAttributeFields* object, int type, const char* script) override
	{
		// A null script is turned into the empty string, so AddScriptCallback gets a real string
		// in either case.
		if (KelmEngine::CEffectFile* effect = EffectOf(object))
			effect->AddScriptCallback(type, script ? script : "");
	}

	/** The static mesh of a mesh asset's first level, or null. */
	static KelmEngine::CKelmXStaticBase* FirstStaticMesh(IAttributeFields* object)
	{
		AssetEntity* asset = AsAsset(object);
		if (asset == nullptr || asset->GetAssetType() != AssetEntity::mesh)
			return nullptr;
		// Taken by reference, so the list of levels is not copied. The pointer returned below
		// still belongs to the smart pointer in the level: callers use it at once and must not
		// keep or delete it.
		std::vector<KelmEngine::MeshLOD>& levels = static_cast<KelmEngine::IStaticMeshAsset*>(asset)->GetLodLevels();
		// The first level's smart pointer may itself be empty, so null can come back even when
		// there are levels.
		return levels.empty() ? nullptr : levels[0].staticMesh.get();
	}

	static KelmEngine::TextureEntity* TextureOf(IAttributeFields* object)
	{
		AssetEntity* asset = AsAsset(object);
		// static_cast is enough once the tag says texture, which obliges every entity with that
		// tag to derive from TextureEntity. Null stands for both "no asset" and "another kind",
		// and the texture methods above rely on that single test.
		return asset && asset->GetAssetType() == AssetEntity::texture ? static_cast<KelmEngine::TextureEntity*>(asset) : nullptr;
	}
	static KelmEngine::CEffectFile* EffectOf(IAttributeFields* object)
	{
		AssetEntity* asset = AsAsset(object);
		// Both the tag and the dynamic_cast must agree here: an entity tagged effectfile that is
		// not a CEffectFile gives null instead of a wrong pointer.
		return asset && asset->GetAssetType() == AssetEntity::effectfile ? dynamic_cast<KelmEngine::CEffectFile*>(asset) : nullptr;
	}
	static void SetRenderSize(KelmEngine::TextureEntity* texture, int width, int height)
	{
		// Every field set here goes to the texture in one SetTextureInfo call. The function is
		// static and public because LoadRenderTarget uses it too, without going through a handle.
		KelmEngine::TextureEntity::TextureInfo info;
		info.width = width;
		info.height = height;
		info.infoFormat = 0;
		info.infoType = 1;
		texture->SetTextureInfo(info);
	}
};

// A function-local static is built on the first call and lives until the program ends, so the
// pointer given to SetAssetScriptServices stays good while scripts run. The class has no fields of
// its own, so sharing one object shares no state.
CAssetScriptServices& AssetLayerServices()
{
	static CAssetScriptServices s_services;
	return s_services;
}

// May be null, so the functions below test the result before they use it.
CKelmWorldAsset* WorldAssets() { return CKelmWorldAsset::GetSingleton(); }

// Turns a manager's result into a handle. A null asset is passed in as well, so a load that finds
// nothing gives the script a handle object built on null, not nil; the script has to ask the
// handle whether it is valid.
KelmAssetObject HandleOf(AssetEntity* asset) { return KelmAssetObject(asset); }
} // namespace

bool KelmAsset::OpenArchive(const char* fileName) { return OpenArchive2(fileName, false); }

bool KelmAsset::OpenArchive2(const char* fileName, bool useRelativePath)
{
	// The null test comes first, so the file manager is not asked to open a file without a name.
	// The other archive functions keep the same order.
	return fileName != nullptr && KelmEngine::CFileManager::GetInstance()->OpenArchive(fileName, useRelativePath);
}

bool KelmAsset::OpenArchiveEx(const char* fileName, const char* rootFolder)
{
	return fileName != nullptr && rootFolder != nullptr && KelmEngine::CFileManager::GetInstance()->OpenArchiveEx(fileName, rootFolder);
}

void KelmAsset::CloseArchive(const char* fileName)
{
	if (fileName)
		KelmEngine::CFileManager::GetInstance()->CloseArchive(fileName);
}

// Without a version the package is written in version 2.
bool KelmAsset::GeneratePkgFile(const char* zipFile, const char* pkgFile) { return GeneratePkgFile3(zipFile, pkgFile, 2); }

// Converts a zip file into a package and returns whether it was written. The order matters: the
// source is opened first, then the target path is checked, then open archives of that name are
// closed, and the writing comes last.
bool KelmAsset::GeneratePkgFile3(const char* zipFile, const char* pkgFile, int version)
{
	if (zipFile == nullptr)
		return false;
	auto archive = std::make_unique<KelmEngine::CZipArchive>();
	if (!archive->Open(zipFile, 0))
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: zip file %s is not found\n", zipFile);
		return false;
	}
	// Without a package name the zip's own name is used with another extension: "maps/a.zip"
	// becomes "maps/a.pkg". The derived name passes the same writable check as a name given by the
	// script.
	const std::string package = pkgFile ? std::string(pkgFile) : KelmEngine::CKelmFile::ChangeFileExtension(zipFile, "pkg");
	// the package is written where scripts may write, like any other file of theirs
	if (!KelmIO::IsScriptWritablePath(package.c_str()))
		return false;
	// The target may be open as an archive, under its own name or as the zip of the same base
	// name, and an open file could block the writing. This stands after the path check, so a
	// refused path closes nothing.
	KelmEngine::CFileManager::GetInstance()->CloseArchive(package);
	KelmEngine::CFileManager::GetInstance()->CloseArchive(KelmEngine::CKelmFile::ChangeFileExtension(package, "zip"));
	bool written = false;
	// Versions other than 2 and 1 match neither branch, so written stays false and the call ends
	// with the warning and a false result.
	if (version == 2)
		written = archive->GeneratePkgFile2(package.c_str());
	else if (version == 1)
		written = archive->GeneratePkgFile(package.c_str());
	if (!written)
		KelmEngine::CLogger::GetSingleton().WriteFormated(
			"warning: failed generating pkg file from %s. Make sure the pkg file is not in use.\n", zipFile);
	return written;
}

void KelmAsset::Init()
{
	if (CKelmWorldAsset* world = WorldAssets())
	{
		// The same order as for a single asset in LoadAsset: initialise first, then restore.
		world->InitDeviceObjects();
		world->RestoreDeviceObjects();
	}
}

void KelmAsset::Unload(const char* text)
{
	// The pointer is tested before the first character is read. Just that character counts, so "*"
	// and "*.dds" do the same, and an empty text does nothing.
	if (text && text[0] == '*')
		UnloadAll();
}

void KelmAsset::UnloadAll()
{
	if (CKelmWorldAsset* world = WorldAssets())
		world->UnloadAsset();
}

void KelmAsset::UnloadDatabase()
{
	// The database manager is reached through a static function of the world class, so no world
	// object is fetched or tested here.
	CKelmWorldAsset::GetKindManager(KelmEngine::AssetKindSlot::Database).CloseAll();
}

void KelmAsset::GarbageCollect()
{
	if (CKelmWorldAsset* world = WorldAssets())
		world->GarbageCollectAll();
}

KelmAssetObject KelmAsset::LoadKelmX(const char* key, const char* fileName)
{
	CKelmWorldAsset* world = WorldAssets();
	// The arguments are tested before the manager is called, so nil for either one gives an empty
	// handle and no load is tried. The loaders below follow the same pattern.
	return world && key && fileName ? HandleOf(world->LoadKelmX(key, fileName)) : KelmAssetObject();
}

KelmAssetObject KelmAsset::LoadDatabase(const char* key, const char* fileName)
{
	CKelmWorldAsset* world = WorldAssets();
	return world && key && fileName ? HandleOf(world->LoadDatabase(key, fileName)) : KelmAssetObject();
}

KelmAssetObject KelmAsset::LoadStaticMesh(const char* key, const char* fileName)
{
	CKelmWorldAsset* world = WorldAssets();
	return world && key && fileName ? HandleOf(world->LoadMesh(key, fileName)) : KelmAssetObject();
}

KelmAssetObject KelmAsset::LoadTexture(const char* key, const char* fileName, int type)
{
	CKelmWorldAsset* world = WorldAssets();
	// A negative type asks for the default: -1 becomes 1, while 0 and above go through unchanged.
	return world && key && fileName ? HandleOf(world->LoadTexture(key, fileName, type < 0 ? 1 : type)) : KelmAssetObject();
}

KelmAssetObject KelmAsset::LoadRenderTarget(const char* name, int width, int height)
{
	CKelmWorldAsset* world = WorldAssets();
	if (world == nullptr || name == nullptr)
		return KelmAssetObject();
	// The name serves as key and as file name, so a later call with the same name asks for the
	// same target.
	KelmEngine::TextureEntity* texture = world->LoadTexture(name, name, KelmEngine::TextureEntity::RenderTarget);
	// The name may already belong to a texture of another surface type, which cannot serve as a
	// render target. That entity is deleted so that the second load makes a new one under the
	// name; without the delete the load would find the old texture again.
	if (texture && texture->GetSurfaceType() != KelmEngine::TextureEntity::RenderTarget)
	{
		world->GetTextureManager().DeleteEntity(texture);
		texture = world->LoadTexture(name, name, KelmEngine::TextureEntity::RenderTarget);
	}
	// Covers a null from either load, before the size is written through the pointer.
	if (texture == nullptr)
		return KelmAssetObject();
	// Done on every successful call, so asking for a known target with 512 by 256 gives that
	// target the new size as well.
	CAssetScriptServices::SetRenderSize(texture, width, height);
	return HandleOf(texture);
}

KelmAssetObject KelmAsset::LoadPickingBuffer(const char* name)
{
	CKelmWorldAsset* world = WorldAssets();
	return world && name ? HandleOf(world->LoadBufferPick(name)) : KelmAssetObject();
}

KelmAssetObject KelmAsset::LoadFont(const char* key, const char* faceName, int height)
{
	CKelmWorldAsset* world = WorldAssets();
	return world && key && faceName ? HandleOf(world->LoadGDIFont(key, faceName, (unsigned)height, true)) : KelmAssetObject();
}

void KelmAsset::SetAssetServerUrl(const char* url) { AssetEntity::SetAssetServerUrl(url); }

std::string KelmAsset::GetAssetServerUrl() { return AssetEntity::GetAssetServerUrl(); }

bool KelmAsset::Refresh(const char* fileName)
{
	CKelmWorldAsset* world = WorldAssets();
	return world && fileName && world->RefreshAsset(fileName);
}

KelmAssetObject KelmAsset::GetBlockMaterial(int id)
{
	KelmEngine::CBlockMaterialManager* materials = KelmEngine::CGlobals::GetBlockMaterialManager();
	return materials ? HandleOf(materials->GetBlockMaterialByID(id)) : KelmAssetObject();
}

KelmAssetObject KelmAsset::CreateBlockMaterial()
{
	KelmEngine::CBlockMaterialManager* materials = KelmEngine::CGlobals::GetBlockMaterialManager();
	return materials ? HandleOf(materials->CreateBlockMaterial()) : KelmAssetObject();
}

KelmAssetObject KelmAsset::CreateGetBlockMaterial(int id)
{
	KelmEngine::CBlockMaterialManager* materials = KelmEngine::CGlobals::GetBlockMaterialManager();
	return materials ? HandleOf(materials->CreateGetBlockMaterialByID(id)) : KelmAssetObject();
}

void KelmAsset::DeleteBlockMaterial(const KelmAssetObject& material)
{
	KelmEngine::CBlockMaterialManager* materials = KelmEngine::CGlobals::GetBlockMaterialManager();
	if (materials == nullptr)
		return;
	// the material stored under the handle's key: an invalid handle has the empty key
	if (KelmEngine::CBlockMaterial* found = materials->GetEntity(material.GetKeyName()))
		materials->DeleteEntity(found);
}

void KelmAsset::AddFontName(const char* alias, const char* faceName)
{
	// nil is no name: only an empty alias empties the table
	if (alias && faceName)
		KelmEngine::SpriteFontEntity::AddFontName(alias, faceName);
}

namespace
{
// Entries whose subsystems this engine does not have give their neutral results.
KelmAssetObject NoAsset2(const char*, const char*) { return KelmAssetObject(); }
KelmAssetObject NoAsset1(const char*) { return KelmAssetObject(); }
// The parameters have no names because nothing reads them, but their types still count: luabind
// matches a script's arguments against them, so LoadSpriteFrame takes a text and three numbers and
// then returns an empty handle.
KelmAssetObject NoSpriteFrame(const char*, int, int, int) { return KelmAssetObject(); }
KelmAssetObject NoImageFont(const char*, const char*, int, int) { return KelmAssetObject(); }
KelmAssetObject NoSound(const char*, const char*, bool) { return KelmAssetObject(); }
int NoPrintToFile(const char*, int) { return 0; }
} // namespace

int KelmAsset::GetBoneAnimProviderIDByName(const char* name) { return KelmEngine::CBoneAnimProvider::GetProviderIDByName(name); }

luabind::text_or_nil KelmAsset::GetBoneAnimProviderFileNameByID(int id)
{
    KelmEngine::CBoneAnimProvider* provider = KelmEngine::CBoneAnimProvider::GetProviderByID(id);
    // An unknown id returns a default text_or_nil, while a provider that exists returns its text
    // with false, even if that text is empty. A script can so tell "no such provider" from "a
    // provider without a file name".
    if (provider == nullptr)
        return luabind::text_or_nil{};
    return luabind::text_or_nil{provider->GetAnimFileName(), false};
}

int KelmAsset::CreateBoneAnimProvider(int id, const char* name, const char* fileName, bool replace)
{
    KelmEngine::CBoneAnimProvider* provider = KelmEngine::CBoneAnimProvider::CreateProvider(id, name, fileName, replace);
    // The id is read back from the provider and not taken from the argument, so the script learns
    // the number the provider really has.
    return provider ? provider->GetAnimID() : -1;
}

bool KelmAsset::DeleteBoneAnimProvider(int id)
{
    // Has to be asked before the delete, since afterwards the id would look unknown in either
    // case. DeleteProvider is called even when nothing was found.
    const bool existed = KelmEngine::CBoneAnimProvider::GetProviderByID(id) != nullptr;
    KelmEngine::CBoneAnimProvider::DeleteProvider(id);
    return existed;
}

// Builds the table in one scripting state. Names registered more than once are overloads that
// luabind picks by the arguments: OpenArchive("a.zip") takes the first form, a boolean as second
// argument leads to OpenArchive2 and a text to OpenArchiveEx. A changed signature can therefore
// send existing script calls to another function.
void KelmAsset::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    typedef KelmAssetObject A;
    // Both classes are registered together with the functions, because luabind can pass a
    // KelmAssetObject to or from a script only when it knows the class.
    module(L)[namespace_("KelmAsset", main_thread_only)[
        class_<A>("KelmAssetObject")
            .def(constructor<>())
            .def("Reload", &A::Reload)
            .def("IsLoaded", &A::IsLoaded)
            .def("GetKeyName", &A::GetKeyName)
            .def("GetFileName", &A::GetFileName)
            .def("GetAttributeObject", &A::GetAttributeObject)
            .def("IsValid", &A::IsValid)
            .def("equals", &A::equals)
            .def("GetHeight", &A::GetHeight)
            .def("GetWidth", &A::GetWidth)
            .def("SetSize", &A::SetSize)
            .def("GetBoundingBox", &A::GetBoundingBox)
            .def("SetTextureFPS", &A::SetTextureFPS)
            .def("EnableTextureAutoAnimation", &A::EnableTextureAutoAnimation)
            .def("SetCurrentFrameNumber", &A::SetCurrentFrameNumber)
            .def("GetCurrentFrameNumber", &A::GetCurrentFrameNumber)
            .def("GetFrameCount", &A::GetFrameCount)
            .def("UnloadAsset", &A::UnloadAsset)
            .def("LoadAsset", &A::LoadAsset)
            .def("Refresh", &A::Refresh)
            .def("Refresh", &A::Refresh1)
            .def("Release", &A::Release)
            .def("GetRefCount", &A::GetRefCount)
            .def("GarbageCollectMe", &A::GarbageCollectMe)
            .def("SetHandle", &A::SetHandle)
            .def("GetHandle", &A::GetHandle)
            .def("GetParamBlock", &A::GetParamBlock)
            .def("GetNumReplaceableTextures", &A::GetNumReplaceableTextures)
            .def("GetDefaultReplaceableTexture", &A::GetDefaultReplaceableTexture)
            .def("Begin", &A::Begin)
            .def("BeginPass", &A::BeginPass)
            .def("SetTexture", &A::SetTexture)
            .def("EndPass", &A::EndPass)
            .def("End", &A::End)
            .def("CommitChanges", &A::CommitChanges)
            .def("SetCallback", &A::SetCallback)
            .def("GetType", &A::GetType),
        class_<KelmParamBlock>("KelmParamBlock")
            .def(constructor<>())
            .def("IsValid", &KelmParamBlock::IsValid)
            .def("SetInt", &KelmParamBlock::SetInt)
            .def("SetBoolean", &KelmParamBlock::SetBoolean)
            .def("SetFloat", &KelmParamBlock::SetFloat)
            .def("SetVector2", &KelmParamBlock::SetVector2)
            .def("SetVector3", &KelmParamBlock::SetVector3)
            .def("SetVector4", &KelmParamBlock::SetVector4)
            .def("SetMatrix43", &KelmParamBlock::SetMatrix43)
            .def("SetParam", &KelmParamBlock::SetParam)
            .def("SetTexture", &KelmParamBlock::SetTexture)
            .def("SetTexture", &KelmParamBlock::SetTextureByName)
            .def("SetTextureObj", &KelmParamBlock::SetTextureObj)
            .def("Clear", &KelmParamBlock::Clear),
        def("OpenArchive", &KelmAsset::OpenArchive),
        def("OpenArchive", &KelmAsset::OpenArchive2),
        def("OpenArchive", &KelmAsset::OpenArchiveEx),
        def("CloseArchive", &KelmAsset::CloseArchive),
        def("GeneratePkgFile", &KelmAsset::GeneratePkgFile),
        def("GeneratePkgFile", &KelmAsset::GeneratePkgFile3),
        def("Init", &KelmAsset::Init),
        def("Unload", &KelmAsset::Unload),
        def("UnloadAll", &KelmAsset::UnloadAll),
        def("UnloadDatabase", &KelmAsset::UnloadDatabase),
        def("GarbageCollect", &KelmAsset::GarbageCollect),
        def("LoadEffectFile", &NoAsset2),
        def("GetEffectFile", &NoAsset1),
        def("GetBlockMaterial", &KelmAsset::GetBlockMaterial),
        def("CreateBlockMaterial", &KelmAsset::CreateBlockMaterial),
        def("CreateGetBlockMaterial", &KelmAsset::CreateGetBlockMaterial),
        def("DeleteBlockMaterial", &KelmAsset::DeleteBlockMaterial),
        def("LoadKelmX", &KelmAsset::LoadKelmX),
        def("LoadDatabase", &KelmAsset::LoadDatabase),
        def("LoadStaticMesh", &KelmAsset::LoadStaticMesh),
        def("LoadTexture", &KelmAsset::LoadTexture),
        def("LoadRenderTarget", &KelmAsset::LoadRenderTarget),
        def("LoadPickingBuffer", &KelmAsset::LoadPickingBuffer),
        def("LoadSpriteFrame", &NoSpriteFrame),
        def("LoadFont", &KelmAsset::LoadFont),
        def("LoadImageFont", &NoImageFont),
        def("PrintToFile", &NoPrintToFile),
        def("AddFontName", &KelmAsset::AddFontName),
        def("SetAssetServerUrl", &KelmAsset::SetAssetServerUrl),
        def("GetAssetServerUrl", &KelmAsset::GetAssetServerUrl),
        def("GetBoneAnimProviderIDByName", &KelmAsset::GetBoneAnimProviderIDByName),
        def("GetBoneAnimProviderFileNameByID", &KelmAsset::GetBoneAnimProviderFileNameByID),
        def("CreateBoneAnimProvider", &KelmAsset::CreateBoneAnimProvider),
        def("DeleteBoneAnimProvider", &KelmAsset::DeleteBoneAnimProvider),
        def("Refresh", &KelmAsset::Refresh),
        def("LoadSound", &NoSound)
    ]];
}

void RegisterAssetScriptApi()
{
    // The services go in before the table's registration function, so the table is not on offer
    // while its handles have nobody to answer them.
    SetAssetScriptServices(&AssetLayerServices());
    SetScriptApiBlock(ScriptApiBlock::ResourceManager, &KelmAsset::RegisterNamespace);
}

void UnregisterAssetScriptApi()
{
    // Reverse order of registering: first the table is withdrawn, then the services behind its
    // handles.
    SetScriptApiBlock(ScriptApiBlock::ResourceManager, nullptr);
    SetAssetScriptServices(nullptr);
}
} // namespace KelmScripting
