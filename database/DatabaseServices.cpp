#include "database/DatabaseServices.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "database/asset/DatabaseEntity.h"
#include "database/attribute/DataProviderManager.h"
#include "database/config/ICConfigManager.h"
#include "database/script/LuaSqlite3.h"
#include "database/sql/ICDBManager.h"
#include "assets/world/IDatabaseSeam.h"
#include "assets/world/KelmWorldAsset.h"

#include <cstring>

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

/** A record set of the pool as a statement of the seam; the entity keeps
 * owning it, so it goes back to the entity's free slots when done. */
class CPooledQuery : public KelmEngine::IDatabaseQuery
{
public:
	CPooledQuery(DBEntity* entity, CICRecordSet* recordSet, uint64_t generation)
		: m_entity(entity), m_recordSet(recordSet), m_generation(generation) {}
	~CPooledQuery() override
	{
		if (Alive())
			m_entity->DeleteRecordSet(m_recordSet);
	}
	bool BindText(int index, const std::string& value) override
	{
		// the pool binds without copying: the text lives as long as the query
		m_bound.push_back(std::make_unique<std::string>(value));
		return Alive() && m_recordSet->DataBinding(index, m_bound.back()->c_str()) == 0;
	}
	bool NextRow() override { return Alive() && m_recordSet->NextRow() == 0; }
	int ColumnInt(int column) override { return Alive() ? (int)(*m_recordSet)[column] : 0; }
	std::string ColumnText(int column) override
	{
		if (!Alive())
			return std::string();
		const char* text = (char*)(*m_recordSet)[column];
		return text ? std::string(text) : std::string();
	}
	std::vector<unsigned char> ColumnBlob(int column) override
	{
		std::vector<unsigned char> bytes;
		if (!Alive())
			return bytes;
		CICRecordSetItem& item = (*m_recordSet)[column];
		const void* data = (void*)item;
		if (data != nullptr && item.GetLength() > 0)
			bytes.assign((const unsigned char*)data, (const unsigned char*)data + item.GetLength());
		return bytes;
	}

private:
	/** False once the pool freed its entities (Finalize). */
	bool Alive() const { return m_recordSet != nullptr && CICDBManager::GetGeneration() == m_generation; }

	DBEntity* m_entity;
	CICRecordSet* m_recordSet;
	uint64_t m_generation;
	std::vector<std::unique_ptr<std::string>> m_bound;
};

/** One holder of a pooled entity; destroying it drops the holder. */
class CPooledConnection : public KelmEngine::IDatabaseConnection
{
public:
	explicit CPooledConnection(DBEntity* entity) : m_entity(entity), m_generation(CICDBManager::GetGeneration())
	{
		m_entity->AddRef();
	}
	~CPooledConnection() override
	{
		if (Alive())
			m_entity->Release();
	}
	bool IsOpened() const override { return Alive() && m_entity->IsOpened(); }
	std::unique_ptr<KelmEngine::IDatabaseQuery> Prepare(const std::string& sql) override
	{
		if (!IsOpened())
			return nullptr;
		CICRecordSet* recordSet = m_entity->CreateRecordSet1(sql.c_str());
		if (recordSet == nullptr)
			return nullptr;
		return std::make_unique<CPooledQuery>(m_entity, recordSet, m_generation);
	}

private:
	bool Alive() const { return CICDBManager::GetGeneration() == m_generation; }

	DBEntity* m_entity;
	uint64_t m_generation;
};

class CPooledDatabaseSeam : public KelmEngine::IDatabaseSeam
{
public:
	std::unique_ptr<KelmEngine::IDatabaseConnection> Open(const std::string& fileName) override
	{
		DBEntity* entity = CICDBManager::OpenDBEntity(fileName.c_str());
		if (entity == nullptr)
			return nullptr;
		return std::make_unique<CPooledConnection>(entity);
	}
};

CPooledDatabaseSeam& DatabaseSeam()
{
	static CPooledDatabaseSeam s_seam;
	return s_seam;
}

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
	KelmEngine::SetDatabaseSeam(&DatabaseSeam());
}

void ShutdownDatabaseServices()
{
	// the world asset manager's clean-up ran these already; a second run finds nothing
	DatabaseKind().CloseAll();
	DatabaseKind().Cleanup();
	KelmEngine::CKelmWorldAsset::SetKindManager(KelmEngine::AssetKindSlot::Database, nullptr);
	KelmEngine::SetDatabaseSeam(nullptr);
}
} // namespace KelmInfoCenter
