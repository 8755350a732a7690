#include "database/DatabaseServices.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "database/asset/DatabaseEntity.h"
#include "database/attribute/DataProviderManager.h"
#include "database/config/ICConfigManager.h"
#include "database/script/LuaSqlite3.h"
#include "database/sql/ICDBManager.h"
#include "assets/world/KelmWorldAsset.h"

namespace KelmInfoCenter
{
namespace
{
/** The database assets as a kind of the world asset manager: new assets take
 * their database file from their name; closing all ends the data providers
 * and the pool. Databases take no part in the device passes. */
class CDatabaseAssetKind : public KelmEngine::CAssetKindManagerOf<KelmEngine::DatabaseAssetManager>
{
public:
	CDatabaseAssetKind() : CAssetKindManagerOf(KelmEngine::DatabaseAssetManager::GetInstance()) {}
	KelmEngine::AssetEntity* CreateEntity(const std::string& key, const std::string& fileName, bool* created) override
	{
		auto made = GetManager().CreateEntity(key, fileName);
		if (made.second)
			made.first->SetDBFile(fileName);
		if (created)
			*created = made.second;
		return made.first;
	}
	void InitDeviceObjects() override {}
	void RestoreDeviceObjects() override {}
	void InvalidateDeviceObjects() override {}
	void DeleteDeviceObjects() override {}
	void RendererRecreated() override {}
	void CloseAll() override
	{
		KelmEngine::CDataProviderManager::GetSingleton()->Cleanup();
		CICDBManager::Finalize();
	}
};

CDatabaseAssetKind& DatabaseKind()
{
	static CDatabaseAssetKind s_kind;
	return s_kind;
}
} // namespace

void RegisterDatabaseServices()
{
	IConfigManager::SetInstance(CICConfigManager::GetInstance());
	KelmScripting::SetSqlite3Opener(&luaopen_sqlite3);
	KelmEngine::CKelmWorldAsset::SetKindManager(KelmEngine::AssetKindSlot::Database, &DatabaseKind());
}

void ShutdownDatabaseServices()
{
	// the world asset manager's clean-up ran these already; a second run finds nothing
	DatabaseKind().CloseAll();
	DatabaseKind().Cleanup();
	KelmEngine::CKelmWorldAsset::SetKindManager(KelmEngine::AssetKindSlot::Database, nullptr);
}
} // namespace KelmInfoCenter
