/*
 * Opens SQLite database files on demand for assets that the manager keeps by key. CreateDatabase
 * only records the canonical file name; the first OpenDB resolves it to the writable folder, opens
 * it through the pool's file system and keeps the connection, which CloseDB, Cleanup or the
 * destructor ends.
 */
#include "database/asset/DatabaseEntity.h"

#include "database/sql/DatabaseSandbox.h"
#include "database/sql/ICDBManager.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <sqlite3.h>

namespace KelmEngine
{
DatabaseEntity::DatabaseEntity() = default;

DatabaseEntity::DatabaseEntity(const std::string& key) : AssetEntity(key) {}

DatabaseEntity::~DatabaseEntity()
{
	// An entity deleted without its final Release must not leak its connection.
	CloseDB();
}

void DatabaseEntity::Cleanup() { CloseDB(); }

sqlite3* DatabaseEntity::OpenDB()
{
	// A changed file name takes effect only after CloseDB, since an open connection is returned
	// without looking at the name.
	if (m_pDB)
		return m_pDB;
	std::string canonical;
	CKelmFile::ToCanonicalFilePath(canonical, m_sDbFile);
	// Database names reach here from scripts: only the writable folder is open to them.
	const std::string diskPath = KelmInfoCenter::ResolveScriptDatabasePath(canonical.c_str());
	if (diskPath.empty())
	{
		CLogger::GetSingleton().WriteFormated("failed open file %s", canonical.c_str());
		return nullptr;
	}
	sqlite3* db = nullptr;
	// through the pool's file system, whose open holds every file to the sandbox
	const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
	if (sqlite3_open_v2(diskPath.c_str(), &db, flags, KelmInfoCenter::CICDBManager::GetVfsName()) != SQLITE_OK)
	{
		CLogger::GetSingleton().WriteFormated("failed open file %s", canonical.c_str());
		// SQLite usually hands back a handle even when the open fails, and it must be closed;
		// closing null does nothing.
		sqlite3_close(db);
		return nullptr;
	}
	// The authorizer goes on before m_pDB is set, so no caller gets a connection without it.
	KelmInfoCenter::InstallSandboxAuthorizer(db);
	m_pDB = db;
	return m_pDB;
}

void DatabaseEntity::CloseDB()
{
	if (!m_pDB)
		return;
	sqlite3_close(m_pDB);
	m_pDB = nullptr;
}

DatabaseAssetManager& DatabaseAssetManager::GetInstance()
{
	static DatabaseAssetManager s_instance;
	return s_instance;
}

DatabaseEntity* DatabaseAssetManager::CreateDatabase(const std::string& key, const std::string& fileName)
{
	std::string canonical;
	CKelmFile::ToCanonicalFilePath(canonical, fileName);
	auto [entity, created] = CreateEntity(key, canonical);
	// An entity that already exists keeps the file name it has.
	if (created)
		entity->SetDBFile(canonical);
	return entity;
}

void DatabaseAssetManager::LoadAssets()
{
	for (auto& item : m_items)
	{
		if (!item.second->IsInitialized())
		{
			item.second->InitDeviceObjects();
			item.second->RestoreDeviceObjects();
		}
	}
}

void DatabaseAssetManager::UnloadAssets()
{
	for (auto& item : m_items)
	{
		if (item.second->IsInitialized())
		{
			// Release runs in the reverse order of LoadAssets: invalidate before delete.
			item.second->InvalidateDeviceObjects();
			item.second->DeleteDeviceObjects();
		}
	}
}
} // namespace KelmEngine
