#pragma once
// The seam through which asset kinds owned by higher layers (effect files and
// vertex buffer pools of the renderer, databases, and later meshes, models and
// the rest) join the world asset manager.
#include <functional>
#include <string>

namespace KelmEngine
{
class AssetEntity;
class IAttributeFields;

/** The kinds the world asset manager knows, each with its fixed place in the
 * device passes, the clean-up and the child list. */
enum class AssetKindSlot
{
	Texture,
	SpriteFont,
	Database,
	BufferPicking,
	Mesh,
	KelmX,
	Sequence,
	Effect,
	VertexBufferPool,
	BlockMaterial,
	Count
};

/** One kind's manager as the world asset manager drives it. A layer that owns
 * a kind registers one (CKelmWorldAsset::SetKindManager) at start-up and
 * removes it at shutdown; a kind nobody registers is kept by a plain asset
 * manager that takes no part in the device passes. Main thread only. */
class IAssetKindManager
{
public:
	virtual ~IAssetKindManager() = default;

	/** The manager as scripts and tools browse it; null when it has none. */
	virtual IAttributeFields* GetAttributeObject() = 0;
	/** By file name, then by lower-cased file name; null when absent. */
	virtual AssetEntity* GetEntity(const std::string& fileName) = 0;
	/** The asset a caller registered under the key; null when absent. */
	virtual AssetEntity* GetByKey(const std::string& key) = 0;
	/** Finds or makes the asset of a file name (created tells which); null when
	 * the kind makes no assets by name. */
	virtual AssetEntity* CreateEntity(const std::string& key, const std::string& fileName, bool* created) = 0;
	/** Visits every asset in the manager's order. */
	virtual void ForEachAsset(const std::function<void(AssetEntity*)>& visit) = 0;

	virtual void InitDeviceObjects() {}
	virtual void RestoreDeviceObjects() {}
	virtual void InvalidateDeviceObjects() {}
	virtual void DeleteDeviceObjects() {}
	/** The GL context was recreated: forget GL names without deleting them. */
	virtual void RendererRecreated() {}
	/** Once per rendered frame. */
	virtual void RenderFrameMove() {}
	/** Once per rendered frame, after drawing and before the frame is shown. */
	virtual void FrameRendered() {}
	/** Closes what the kind keeps open beside its assets (the database pool);
	 * runs at clean-up before Cleanup, and when scripts unload the databases. */
	virtual void CloseAll() {}
	/** Releases every asset of the kind. */
	virtual void Cleanup() = 0;
};

/** Adapts an AssetManager instantiation (or anything with its GetEntity,
 * GetByKey, CreateEntity, GetItems, passes and Cleanup) to the seam. The
 * manager must outlive the adapter's registration. */
template <class Manager>
class CAssetKindManagerOf : public IAssetKindManager
{
public:
	explicit CAssetKindManagerOf(Manager& manager) : m_manager(manager) {}

	IAttributeFields* GetAttributeObject() override { return &m_manager; }
	AssetEntity* GetEntity(const std::string& fileName) override { return m_manager.GetEntity(fileName); }
	AssetEntity* GetByKey(const std::string& key) override { return m_manager.GetByKey(key); }
	AssetEntity* CreateEntity(const std::string& key, const std::string& fileName, bool* created) override
	{
		auto made = m_manager.CreateEntity(key, fileName);
		if (created)
			*created = made.second;
		return made.first;
	}
	void ForEachAsset(const std::function<void(AssetEntity*)>& visit) override
	{
		for (auto& item : m_manager.GetItems())
			visit(item.second);
	}
	void InitDeviceObjects() override { m_manager.InitDeviceObjects(); }
	void RestoreDeviceObjects() override { m_manager.RestoreDeviceObjects(); }
	void InvalidateDeviceObjects() override { m_manager.InvalidateDeviceObjects(); }
	void DeleteDeviceObjects() override { m_manager.DeleteDeviceObjects(); }
	void RendererRecreated() override { m_manager.RendererRecreated(); }
	void Cleanup() override { m_manager.Cleanup(); }

	Manager& GetManager() { return m_manager; }

private:
	Manager& m_manager;
};
} // namespace KelmEngine
