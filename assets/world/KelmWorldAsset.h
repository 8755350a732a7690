#pragma once
// The world asset manager: the one object through which the engine asks for
// textures, fonts, databases, meshes, models, effects and the other assets.
#include "assets/AssetManager.h"
#include "assets/DynamicVertexBufferEntity.h"
#include "assets/world/IAssetKindManager.h"

#include <boost/signals2/signal.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
class TextureEntity;
class TextureEntityOpenGL;
class SpriteFontEntity;
class SpriteFontEntityOpenGL;

typedef AssetManager<TextureEntity, TextureEntityOpenGL> TextureAssetManager;
typedef AssetManager<SpriteFontEntity, SpriteFontEntityOpenGL> SpriteFontAssetManager;

/** Holds or reaches one manager per asset kind, turns file names into the
 * canonical form assets are stored under, runs the device passes over every
 * kind in a fixed order and fires a signal after each, and lists the managers
 * as attribute children. Kinds of higher layers join through
 * IAssetKindManager. One instance, made by the application among its system
 * modules; main thread only. */
class CKelmWorldAsset : public IAttributeFields
{
public:
	typedef boost::signals2::signal<void()> Signal;

	CKelmWorldAsset();
	~CKelmWorldAsset() override;
	CKelmWorldAsset(const CKelmWorldAsset&) = delete;
	CKelmWorldAsset& operator=(const CKelmWorldAsset&) = delete;

	/** The instance being or last built; null before any and after its destruction. */
	static CKelmWorldAsset* GetSingleton();

	/** Registers the manager of a kind (not owned; null returns the kind to its
	 * plain default). Registrations are process-wide and may precede the instance. */
	static void SetKindManager(AssetKindSlot slot, IAssetKindManager* manager);
	/** The registered manager of the kind, or its default. */
	static IAssetKindManager& GetKindManager(AssetKindSlot slot);
	/** The global ocean's Cleanup, run by Cleanup once the models and meshes
	 * are released and before the textures are; none by default. */
	static void SetOceanCleanupHook(void (*hook)());
	/** The current scene state's DeleteDeviceObjects, run by DeleteDeviceObjects
	 * after the effects and before the vertex buffer pools; none by default. */
	static void SetSceneStateDeviceObjectsDeleter(void (*deleteDeviceObjects)());
	/** The character database's CloseDB, run by Cleanup before the database pool closes. */
	static void SetCharacterDBCloser(void (*close)());

	Signal InitDeviceObjectsSignal;
	Signal RestoreDeviceObjectsSignal;
	Signal InvalidateDeviceObjectsSignal;
	Signal DeleteDeviceObjectsSignal;
	Signal RendererRecreatedSignal;
	Signal CleanupSignal;

	// managers
	TextureAssetManager& GetTextureManager();
	SpriteFontAssetManager& GetFontManager();
	IAssetKindManager& GetDatabaseManager() { return GetKindManager(AssetKindSlot::Database); }
	IAssetKindManager& GetMeshManager() { return GetKindManager(AssetKindSlot::Mesh); }
	IAssetKindManager& GetKelmXManager() { return GetKindManager(AssetKindSlot::KelmX); }
	IAssetKindManager& GetBufferPickingManager() { return GetKindManager(AssetKindSlot::BufferPicking); }
	IAssetKindManager& GetVertexBufferPoolManager() { return GetKindManager(AssetKindSlot::VertexBufferPool); }
	IAssetKindManager& GetEffectManager() { return GetKindManager(AssetKindSlot::Effect); }
	IAssetKindManager& GetSequenceManager() { return GetKindManager(AssetKindSlot::Sequence); }
	IAssetKindManager& GetBlockMaterialManager() { return GetKindManager(AssetKindSlot::BlockMaterial); }

	// lookups by key (no loading)
	TextureEntity* GetTexture(const std::string& key);
	SpriteFontEntity* GetFont(const std::string& key);
	AssetEntity* GetDatabase(const std::string& key) { return GetDatabaseManager().GetByKey(key); }
	AssetEntity* GetMesh(const std::string& key) { return GetMeshManager().GetByKey(key); }
	AssetEntity* GetKelmX(const std::string& key) { return GetKelmXManager().GetByKey(key); }
	AssetEntity* GetBufferPick(const std::string& name) { return GetBufferPickingManager().GetEntity(name); }

	// loading (get or create)
	/** Null only for a name that begins with '<' and not with "<html>". */
	TextureEntity* LoadTexture(const std::string& key, const std::string& fileName, int surfaceType = 1);
	/** The initialised texture of "Texture/whitedot.png" under the key of the digit; numbers 0 to 9.
	 * Without the file it holds one white pixel. */
	TextureEntity* GetDefaultTexture(int number);
	SpriteFontEntity* LoadGDIFont(const std::string& key, const std::string& fontName, unsigned int height, bool bold);
	AssetEntity* LoadDatabase(const std::string& key, const std::string& fileName);
	AssetEntity* LoadMesh(const std::string& key, const std::string& fileName);
	AssetEntity* LoadKelmX(const std::string& key, const std::string& fileName);
	AssetEntity* LoadKelmXByID(int number);
	AssetEntity* LoadSequence(const std::string& name);
	AssetEntity* LoadEffectFile(const std::string& key, const std::string& fileName);
	AssetEntity* LoadBufferPick(const std::string& name);
	DynamicVertexBufferEntityOpenGL* GetDynamicBuffer(DynamicVBAssetType kind) { return m_dynamicBuffers.GetDynamicBuffer(kind); }

	/** The canonical form of a file name: canonical path with '/' separators. */
	static std::string CanonicalName(const std::string& fileName);
	/** Redirects a missing file to a similar one under the search folder and remembers it. */
	bool DoAssetSearch(std::string& fileName, const std::string& searchFolder);
	bool IsAssetSearchEnabled() const { return m_assetSearch; }
	void SetAssetSearchEnabled(bool enable) { m_assetSearch = enable; }

	bool IsAsyncLoading() const { return m_asyncLoading; }
	void SetAsyncLoading(bool enable) { m_asyncLoading = enable; }
	bool IsAssetManifestEnabled();
	void EnableAssetManifest(bool enable);
	bool IsUseLocalFileFirst();
	void SetUseLocalFileFirst(bool enable);
	void DeleteTempDiskTextures() {}

	// device passes (always 0)
	int InitDeviceObjects();
	int RestoreDeviceObjects();
	int InvalidateDeviceObjects();
	int DeleteDeviceObjects();
	int RendererRecreated();
	void RenderFrameMove(float elapsed);
	/** The frame is drawn and not yet shown. */
	void FrameRendered();

	void LoadAsset();
	void UnloadAsset();
	void GarbageCollectAll();
	/** Unloads the texture (dds, png) or mesh/model (x, xml) loaded under the name. */
	bool UnloadAssetByKeyName(const std::string& fileName);
	/** Reloads the texture, mesh or model of the name at once. */
	bool RefreshAsset(const char* fileName);
	/** Stops the loader, then releases every kind's assets in a fixed order. */
	void Cleanup();
	void CreateAttributeModel();

	// IAttributeFields
	const char* GetAttributeClassName() override { return "CKelmWorldAsset"; }
	int InstallFields(CAttributeClass* pClass, bool bOverride) override;
	int GetChildAttributeColumnCount() override { return 1; }
	int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return (int)m_children.size(); }
	IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
	IAttributeFields* GetChildAttributeObject(const char* sName) override;

	static int SetAsyncLoading_s(CKelmWorldAsset* c, bool v) { c->SetAsyncLoading(v); return 0; }
	static int IsAsyncLoading_s(CKelmWorldAsset* c, bool* v) { *v = c->IsAsyncLoading(); return 0; }
	static int EnableAssetManifest_s(CKelmWorldAsset* c, bool v) { c->EnableAssetManifest(v); return 0; }
	static int IsAssetManifestEnabled_s(CKelmWorldAsset* c, bool* v) { *v = c->IsAssetManifestEnabled(); return 0; }
	static int SetUseLocalFileFirst_s(CKelmWorldAsset* c, bool v) { c->SetUseLocalFileFirst(v); return 0; }
	static int IsUseLocalFileFirst_s(CKelmWorldAsset* c, bool* v) { *v = c->IsUseLocalFileFirst(); return 0; }
	static int DeleteTempDiskTextures_s(CKelmWorldAsset* c) { c->DeleteTempDiskTextures(); return 0; }

private:
	/** Runs a script function of the KelmAsset namespace with the name as its one argument. */
	static void CallRemoteAssetScript(const char* function, const std::string& name);

	bool m_assetSearch = false;
	std::map<std::string, std::string> m_assetMap;
	std::vector<IAttributeFields*> m_children;
	DynamicVertexBufferManager m_dynamicBuffers;
	bool m_asyncLoading = true;
	TextureEntity* m_defaultTextures[10] = {};
};
} // namespace KelmEngine
