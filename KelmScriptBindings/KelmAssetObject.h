#pragma once
// The script handle of one asset (KelmAsset.KelmAssetObject). A plain value
// type holding a weak reference: it never keeps the asset alive, and every
// method tests the asset first, giving its neutral result (false, 0, -1, "",
// an empty handle) on an empty or dead handle or an asset of another kind.
// The asset layer answers the handle's questions through IAssetScriptServices,
// registered at start-up; until then no object counts as an asset.
#include "core/IObject.h"
#include "core/RefCounted.h"
#include "KelmScriptBindings/KelmAttributeObject.h"

#include <string>

namespace KelmEngine
{
class CParameterBlock;
class IAttributeFields;
class TextureEntity;
}

namespace KelmScripting
{
/** What asset handles need of the asset layer. Every call gets a live object
 * that the handle holds; an object that is no asset gets the neutral answer. */
class IAssetScriptServices
{
public:
	virtual ~IAssetScriptServices() = default;
	/** The asset's kind (GetAssetType), -1 when the object is no asset. */
	virtual int GetType(KelmEngine::IAttributeFields* asset) { return -1; }
	/** The asset's valid flag. */
	virtual bool IsValid(KelmEngine::IAttributeFields* asset) { return false; }
	virtual bool IsLoaded(KelmEngine::IAttributeFields* asset) { return false; }
	virtual std::string GetKeyName(KelmEngine::IAttributeFields* asset) { return std::string(); }
	/** Textures, static meshes and KelmX models only. */
	virtual std::string GetFileName(KelmEngine::IAttributeFields* asset) { return std::string(); }
	virtual KelmEngine::IAttributeFields* GetAttributeObject(KelmEngine::IAttributeFields* asset) { return nullptr; }
	/** min x, y, z then max x, y, z; false when the asset gives no box. */
	virtual bool GetBoundingBox(KelmEngine::IAttributeFields* asset, float box[6]) { return false; }
	virtual int GetTextureSize(KelmEngine::IAttributeFields* asset, bool height) { return 0; }
	virtual void SetTextureSize(KelmEngine::IAttributeFields* asset, int width, int height) {}
	virtual bool Reload(KelmEngine::IAttributeFields* asset) { return false; }
	virtual void UnloadAsset(KelmEngine::IAttributeFields* asset) {}
	virtual void LoadAsset(KelmEngine::IAttributeFields* asset) {}
	virtual void Refresh(KelmEngine::IAttributeFields* asset, const char* fileName) {}
	/** Drops a reference that is not the asset manager's own. */
	virtual void Release(KelmEngine::IAttributeFields* asset) {}
	virtual int GetRefCount(KelmEngine::IAttributeFields* asset) { return 0; }
	virtual void GarbageCollectMe(KelmEngine::IAttributeFields* asset) {}
	virtual int GetNumReplaceableTextures(KelmEngine::IAttributeFields* asset) { return 0; }
	virtual KelmEngine::IAttributeFields* GetDefaultReplaceableTexture(KelmEngine::IAttributeFields* asset, int slot) { return nullptr; }
	/** The asset's block of effect parameters, made when missing and create is set. */
	virtual KelmEngine::CParameterBlock* GetParamBlock(KelmEngine::IAttributeFields* asset, bool create) { return nullptr; }
	/** The texture asset of a file (type 1), or null. */
	virtual KelmEngine::TextureEntity* LoadTexture(const char* fileName) { return nullptr; }
	/** The asset as a texture, or null when it is another kind. */
	virtual KelmEngine::TextureEntity* AsTexture(KelmEngine::IAttributeFields* asset) { return nullptr; }

	/** An animated texture's playback (textures only; 0 from the queries otherwise). */
	virtual void SetTextureFPS(KelmEngine::IAttributeFields* asset, float fps) {}
	virtual void EnableTextureAutoAnimation(KelmEngine::IAttributeFields* asset, bool enable) {}
	virtual void SetCurrentFrameNumber(KelmEngine::IAttributeFields* asset, int frame) {}
	virtual int GetCurrentFrameNumber(KelmEngine::IAttributeFields* asset) { return 0; }
	virtual int GetFrameCount(KelmEngine::IAttributeFields* asset) { return 0; }

	/** Effect files only. The technique handle bound to the effect (-1 when the asset
	 * is no effect file), the first handle bound to it (-1 none), ending its pass or
	 * the effect, applying its parameter block, and adding a script callback; the
	 * three steps answer false for an asset of another kind. */
	virtual int SetEffectHandle(KelmEngine::IAttributeFields* asset, int handle) { return -1; }
	virtual int GetEffectHandle(KelmEngine::IAttributeFields* asset) { return -1; }
	virtual bool EndEffectPass(KelmEngine::IAttributeFields* asset) { return false; }
	virtual bool EndEffect(KelmEngine::IAttributeFields* asset) { return false; }
	virtual bool CommitEffectChanges(KelmEngine::IAttributeFields* asset) { return false; }
	virtual void SetEffectCallback(KelmEngine::IAttributeFields* asset, int type, const char* script) {}
};

/** Registers the asset layer's answers (not owned; null restores the default). */
void SetAssetScriptServices(IAssetScriptServices* services);
IAssetScriptServices& AssetScriptServices();

class KelmParamBlock;

class KelmAssetObject
{
public:
	KelmAssetObject() = default;
	explicit KelmAssetObject(KelmEngine::IAttributeFields* asset);

	/** The asset while it lives, else null. */
	KelmEngine::IAttributeFields* GetAssetEntity() const;

	bool Reload();
	bool IsLoaded() const;
	std::string GetKeyName() const;
	std::string GetFileName() const;
	KelmAttributeObject GetAttributeObject() const;
	bool IsValid() const;
	bool equals(const KelmAssetObject& other) const;
	int GetHeight() const;
	int GetWidth() const;
	void SetSize(int width, int height);
	luabind::object GetBoundingBox(const luabind::object& table) const;
	void SetTextureFPS(float fps);
	void EnableTextureAutoAnimation(bool enable);
	void SetCurrentFrameNumber(int frame);
	int GetCurrentFrameNumber() const;
	int GetFrameCount() const;
	void UnloadAsset();
	void LoadAsset();
	void Refresh();
	void Refresh1(const char* fileName);
	void Release();
	int GetRefCount() const;
	void GarbageCollectMe();
	/** Effect files: binds the technique handle to the effect and gives it; -1 otherwise. */
	int SetHandle(int handle);
	int GetHandle() const;
	KelmParamBlock GetParamBlock() const;
	int GetNumReplaceableTextures() const;
	KelmAssetObject GetDefaultReplaceableTexture(int slot) const;
	bool Begin() { return false; }
	bool BeginPass(int pass) { return false; }
	void SetTexture(int slot, const char* fileName) {}
	bool EndPass();
	bool End();
	/** Applies the effect's parameter block, when it has one, then commits the effect. */
	bool CommitChanges();
	void SetCallback(int type, const char* script);
	int GetType() const;

private:
	/** The asset when the handle is set and the asset is valid, else null. */
	KelmEngine::IAttributeFields* ValidAsset() const;

	KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::IAttributeFields> m_asset;
};

/** The script handle of an asset's block of effect parameters. It reaches the
 * block through a weak reference to its asset, so a handle outliving the asset
 * changes nothing. Texture slots are the parameters named "0" to "9". */
class KelmParamBlock
{
public:
	KelmParamBlock() = default;
	explicit KelmParamBlock(KelmEngine::IAttributeFields* asset);
	/** A block that another owner keeps (a scene object, a character's attachment):
	 * the getter fetches it from the live owner, with the two numbers, at every call. */
	typedef KelmEngine::CParameterBlock* (*BlockGetter)(KelmEngine::IAttributeFields* owner, int first, int second);
	KelmParamBlock(KelmEngine::IAttributeFields* owner, BlockGetter getter, int first = 0, int second = 0);

	bool IsValid() const { return Block() != nullptr; }
	void SetInt(const char* name, int value);
	void SetBoolean(const char* name, bool value);
	void SetFloat(const char* name, float value);
	void SetVector2(const char* name, float x, float y);
	void SetVector3(const char* name, float x, float y, float z);
	void SetVector4(const char* name, float x, float y, float z, float w);
	/** Twelve comma-separated numbers: three rows and the translation row of a
	 * 4 x 3 matrix; stored transposed (translation in the fourth column). Fewer
	 * numbers store the identity. */
	void SetMatrix43(const char* name, const char* text);
	void SetParam(const char* name, const char* text);
	void SetTexture(int slot, const char* fileName);
	void SetTextureByName(const char* name, const char* fileName);
	void SetTextureObj(int slot, const KelmAssetObject& texture);
	void Clear();

private:
	KelmEngine::CParameterBlock* Block() const;

	KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::IAttributeFields> m_asset;
	BlockGetter m_getter = nullptr;
	int m_first = 0;
	int m_second = 0;
};
} // namespace KelmScripting
