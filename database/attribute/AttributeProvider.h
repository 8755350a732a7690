#pragma once
// A table of named attributes (name, type, value, description, schematics)
// in an SQLite database of the pool. Its five statements are prepared once
// per table and kept; every call binds its values by parameter name. Table
// names cannot be bound: only [A-Za-z_][A-Za-z0-9_]* names of up to 64
// characters are accepted. Used from one thread.
#include <cstdint>
#include <string>

namespace KelmInfoCenter
{
class DBEntity;
class CICRecordSet;
} // namespace KelmInfoCenter

namespace KelmEngine
{
class IAttributeFields;

/// One row of the attribute table.
struct CAttributeDbItem
{
	std::string m_sName;
	int m_nType = 0;
	std::string m_sValue;
	std::string m_sDescription;
	std::string m_sSchematics;
};

class AttributeProvider
{
public:
	AttributeProvider() = default;
	~AttributeProvider();
	AttributeProvider(const AttributeProvider&) = delete;
	AttributeProvider& operator=(const AttributeProvider&) = delete;

	/** Opens the database file as the pool's "attribute" entity; an empty path closes it. */
	void SetDBEntity(const std::string& path);
	KelmInfoCenter::DBEntity* GetDBEntity() { return Database(); }
	/** Makes the table current, creating it when missing. */
	void SetTableName(const char* name);
	const std::string& GetTableName() const { return m_sTableName; }
	/** Drops and re-creates the table and makes it current. */
	bool ResetTable(const char* name);
	bool CreateTableIfNotExists();

	bool DoesAttributeExists(const char* name);
	bool GetAttribute(CAttributeDbItem& item);
	bool GetAttribute(const char* name, std::string& value);
	bool InsertAttribute(CAttributeDbItem& item);
	bool InsertAttribute(const char* name, const char* value);
	/** Updates the value, inserting the name when missing. */
	bool UpdateAttribute(const char* name, const char* value);
	bool DeleteAttribute(const char* name);

	void ReleaseStoredProcedures();
	void Cleanup();
	void ValidateDatabase() {}
	int SaveAttributeObject(const char*, IAttributeFields*) { return 0; }
	int LoadAttributeObject(const char*, IAttributeFields*) { return 0; }

	/** Whether a table name may be put into SQL text. */
	static bool IsValidTableName(const char* name);

private:
	/** The statement in the slot, made from the text on first use; null when it cannot run. */
	KelmInfoCenter::CICRecordSet* Statement(KelmInfoCenter::CICRecordSet*& slot, const char* format);
	bool RunCreate(const std::string& name);

	/** The held entity, or null when none or when the pool has freed it since. */
	KelmInfoCenter::DBEntity* Database();

	KelmInfoCenter::DBEntity* m_pDataBase = nullptr;
	uint64_t m_generation = 0;
	KelmInfoCenter::CICRecordSet* m_pProcGet = nullptr;
	KelmInfoCenter::CICRecordSet* m_pProcExists = nullptr;
	KelmInfoCenter::CICRecordSet* m_pProcUpdate = nullptr;
	KelmInfoCenter::CICRecordSet* m_pProcInsert = nullptr;
	KelmInfoCenter::CICRecordSet* m_pProcDelete = nullptr;
	std::string m_sTableName;
};
} // namespace KelmEngine
