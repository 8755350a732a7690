#pragma once
// The database asset: an SQLite database file kept under a key by the
// database asset manager, opened on demand.
#include "assets/AssetEntity.h"
#include "assets/AssetManager.h"

#include <string>

struct sqlite3;

namespace KelmEngine
{
/** One SQLite database file as an asset (kind 9). Its manager sets the file
 * when it makes the entity; OpenDB opens it on first use and keeps the
 * connection until CloseDB or Cleanup. Main thread only. */
class DatabaseEntity : public AssetEntity
{
public:
	DatabaseEntity();
	explicit DatabaseEntity(const std::string& key);
	~DatabaseEntity() override;

	int GetAssetType() override { return database; }
	/** Closes the connection, as CloseDB. */
	void Cleanup() override;

	/** The open connection, opening the file on first use; none when the file
	 * cannot be opened (logged; the next call tries again) or lies outside the
	 * writable folder. Relative names are under the writable folder. */
	sqlite3* OpenDB();
	void CloseDB();
	bool IsOpened() const { return m_pDB != nullptr; }

	const std::string& GetDBFile() const { return m_sDbFile; }
	void SetDBFile(const std::string& fileName) { m_sDbFile = fileName; }

private:
	sqlite3* m_pDB = nullptr;
	std::string m_sDbFile;
};

/** The database assets of the world, found by key and by file name. What the
 * world asset manager asks of one kind's manager are the plain members below:
 * find, create, load and unload passes, clean-up. */
class DatabaseAssetManager : public AssetManager<DatabaseEntity>
{
public:
	static DatabaseAssetManager& GetInstance();

	const char* GetAttributeClassName() override { return "DatabaseManager"; }

	/** The asset registered under the key; none when absent. Loads nothing. */
	DatabaseEntity* FindDatabase(const std::string& key) { return GetByKey(key); }
	/** The asset of the file (canonical form), made now with that database file
	 * when new; the key is entered for it. Opens nothing. */
	DatabaseEntity* CreateDatabase(const std::string& key, const std::string& fileName);
	/** Runs the device passes of every asset not yet initialised. */
	void LoadAssets();
	/** Runs the device passes' release of every initialised asset; the assets
	 * stay and reload on next use. */
	void UnloadAssets();
};
} // namespace KelmEngine
