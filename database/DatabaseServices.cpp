#include "database/DatabaseServices.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "database/asset/DatabaseEntity.h"
#include "database/attribute/DataProviderManager.h"
#include "database/config/ICConfigManager.h"
#include "database/script/LuaSqlite3.h"
#include "database/sql/ICDBManager.h"

namespace KelmInfoCenter
{
void RegisterDatabaseServices()
{
	IConfigManager::SetInstance(CICConfigManager::GetInstance());
	KelmScripting::SetSqlite3Opener(&luaopen_sqlite3);
}

void ShutdownDatabaseServices()
{
	KelmEngine::CDataProviderManager::GetSingleton()->Cleanup();
	CICDBManager::Finalize();
	KelmEngine::DatabaseAssetManager::GetInstance().Cleanup();
}
} // namespace KelmInfoCenter
