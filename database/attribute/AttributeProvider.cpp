/*
 * Keeps named attributes in one table of a pooled SQLite database. SetDBEntity picks the file and
 * then SetTableName or ResetTable the table, in that order, because changing the file clears the
 * table name. The reads and writes get a prepared statement from Statement, which makes it on
 * first use, then bind, run and reset it. Methods check Database before they touch the held
 * entity, so pointers the pool has already freed are dropped first.
 */
#include "database/attribute/AttributeProvider.h"

#include "database/sql/ICDBManager.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <cstdio>

namespace KelmEngine
{
using KelmInfoCenter::CICDBManager;
using KelmInfoCenter::CICRecordSet;

namespace
{
// UNIQUE makes a second insert of a name fail, so UpdateAttribute looks the name up first.
// GetAttribute copies the text columns without a null check and relies on NOT NULL here.
const char* const kCreateTable =
	"CREATE TABLE IF NOT EXISTS [%s](\t\t[Name] [nchar](30) UNIQUE NOT NULL,\t\t[Type] [int] NOT NULL DEFAULT ((0)),\t\t"
	"[Value] [nvarchar](255) NOT NULL,\t\t[Desc] [nvarchar](512) NOT NULL,\t\t[Schematics] [nvarchar](255) NOT NULL);";
const char* const kDropTable = "DROP TABLE IF EXISTS [%s];";
const char* const kExists = "SELECT  COUNT(*)\tFROM %s WHERE     (Name = @Name)";
const char* const kGet = "SELECT  [Type], [Value], [Desc], [Schematics]\tFROM %s WHERE     (Name = @Name)";
const char* const kInsert = "INSERT INTO %s ([Name], [Type], [Value], [Desc], [Schematics]) "
							"\t\t\t\t\t\t\t\t\t\t\t\t\t  VALUES(@Name, @Type, @Value, @Desc, @Schematics)";
const char* const kUpdate = "UPDATE %s SET [Value] = @Value WHERE [Name] = @Name";
const char* const kDelete = "DELETE FROM %s WHERE [Name] = @Name";
const size_t kMaxTableName = 64;

/** The statement text with the (checked) table name in place of %s. */
std::string WithTable(const char* format, const std::string& table)
{
	char buffer[2048];
	std::snprintf(buffer, sizeof buffer, format, table.c_str());
	return buffer;
}

/** Scratch rows shared by every provider. */
CAttributeDbItem g_getItem;
CAttributeDbItem g_insertItem;
} // namespace

// Takes "a1" and "_x" but refuses "1a", an empty name and null.
bool AttributeProvider::IsValidTableName(const char* name)
{
	if (!name || !*name)
		return false;
	size_t n = 0;
	for (const char* p = name; *p; ++p, ++n)
	{
		const char c = *p;
		const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
		if (!letter && !(n > 0 && c >= '0' && c <= '9'))
			return false;
		// n is the index of the current character, so the 64th passes at n = 63 and a 65th is
		// refused at n = 64.
		if (n >= kMaxTableName)
			return false;
	}
	return true;
}

AttributeProvider::~AttributeProvider() { Cleanup(); }

KelmInfoCenter::DBEntity* AttributeProvider::Database()
{
	if (m_pDataBase && m_generation != CICDBManager::GetGeneration())
	{
		// Finalize freed the entity and the statements it owned.
		m_pDataBase = nullptr;
		m_pProcGet = m_pProcExists = m_pProcUpdate = m_pProcInsert = m_pProcDelete = nullptr;
	}
	return m_pDataBase;
}

void AttributeProvider::SetDBEntity(const std::string& path)
{
	if (path.empty())
	{
		Cleanup();
		return;
	}
	std::string canonical;
	CKelmFile::ToCanonicalFilePath(canonical, path);
	// The same file keeps the table name and the prepared statements; another file loses both in
	// Cleanup.
	if (Database() && m_pDataBase->GetFileName() == canonical)
		return;
	Cleanup();
	KelmInfoCenter::DBEntity* entity = CICDBManager::OpenDBEntity("attribute", canonical.c_str());
	if (entity)
	{
		// This holder is dropped by Release in Cleanup. An entity that failed to open is held too,
		// so a non-null Database does not mean an open file.
		entity->AddRef();
		m_pDataBase = entity;
		m_generation = CICDBManager::GetGeneration();
	}
	if (!entity || !entity->IsOpened())
		CLogger::GetSingleton().WriteFormated("failed open database file %s", canonical.c_str());
	else if (entity->IsCreateFile())
		entity->SetCreateFile(false);
}

bool AttributeProvider::RunCreate(const std::string& name)
{
	m_pDataBase->ExecuteSqlScript(WithTable(kCreateTable, name).c_str(), false);
	return true;
}

void AttributeProvider::SetTableName(const char* name)
{
	if (!name || m_sTableName == name)
		return;
	if (!IsValidTableName(name))
	{
		CLogger::GetSingleton().WriteFormated("error: table name %s is refused: only letters, digits and '_' (up to 64) are allowed\n", name);
		return;
	}
	m_sTableName = name;
	// The table name is part of the statements' text, so those made for the old table cannot serve
	// the new one.
	ReleaseStoredProcedures();
	if (!Database())
	{
		CLogger::GetSingleton().WriteFormated("error creating table %s\r\n", name);
		return;
	}
	RunCreate(m_sTableName);
}

bool AttributeProvider::ResetTable(const char* name)
{
	if (!Database() || !m_pDataBase->IsOpened())
		return false;
	if (!IsValidTableName(name))
	{
		CLogger::GetSingleton().WriteFormated("error: table name %s is refused: only letters, digits and '_' (up to 64) are allowed\n",
			name ? name : "");
		return false;
	}
	// Unlike SetTableName, this acts on the current table too. SQLite refuses to drop a table
	// while a statement is still reading, so the Reset at the end of each read matters here.
	m_pDataBase->ExecuteSqlScript(WithTable(kDropTable, name).c_str(), false);
	m_sTableName = name;
	ReleaseStoredProcedures();
	return RunCreate(m_sTableName);
}

bool AttributeProvider::CreateTableIfNotExists()
{
	if (!Database() || m_sTableName.empty())
		return false;
	return RunCreate(m_sTableName);
}

// The slot is one of the m_pProc members, filled here on first use. A statement that is not valid
// stays in its slot and gives null until ReleaseStoredProcedures empties it.
CICRecordSet* AttributeProvider::Statement(CICRecordSet*& slot, const char* format)
{
	if (!Database() || m_sTableName.empty())
		return nullptr;
	if (!slot)
		slot = m_pDataBase->CreateRecordSet1(WithTable(format, m_sTableName).c_str());
	return slot && slot->IsValid() ? slot : nullptr;
}

bool AttributeProvider::DoesAttributeExists(const char* name)
{
	CICRecordSet* rs = Statement(m_pProcExists, kExists);
	if (!rs || !name)
		return false;
	rs->DataBinding("@Name", name);
	int count = 0;
	if (rs->NextRow() == 0)
		count = (*rs)[0];
	rs->Reset();
	return count > 0;
}

bool AttributeProvider::GetAttribute(CAttributeDbItem& item)
{
	CICRecordSet* rs = Statement(m_pProcGet, kGet);
	if (!rs)
		return false;
	rs->DataBinding("@Name", item.m_sName.c_str());
	bool found = false;
	if (rs->NextRow() == 0)
	{
		item.m_nType = (*rs)[0];
		item.m_sValue = (const char*)(*rs)[1];
		item.m_sDescription = (const char*)(*rs)[2];
		item.m_sSchematics = (const char*)(*rs)[3];
		found = true;
	}
	rs->Reset();
	return found;
}

bool AttributeProvider::GetAttribute(const char* name, std::string& value)
{
	if (!name)
		return false;
	g_getItem.m_sName = name;
	if (!GetAttribute(g_getItem))
		return false;
	value = g_getItem.m_sValue;
	return true;
}

bool AttributeProvider::InsertAttribute(CAttributeDbItem& item)
{
	CICRecordSet* rs = Statement(m_pProcInsert, kInsert);
	if (!rs)
		return false;
	// Text is bound without copying, so the item's strings must stay unchanged until Execute has
	// run.
	rs->DataBinding("@Name", item.m_sName.c_str());
	rs->DataBinding("@Type", item.m_nType);
	rs->DataBinding("@Value", item.m_sValue.c_str());
	rs->DataBinding("@Desc", item.m_sDescription.c_str());
	rs->DataBinding("@Schematics", item.m_sSchematics.c_str());
	const bool ok = rs->Execute() == 0;
	rs->Reset();
	return ok;
}

bool AttributeProvider::InsertAttribute(const char* name, const char* value)
{
	if (!name || !value)
		return false;
	g_insertItem.m_sName = name;
	g_insertItem.m_nType = 0;
	g_insertItem.m_sValue = value;
	g_insertItem.m_sDescription.clear();
	g_insertItem.m_sSchematics.clear();
	return InsertAttribute(g_insertItem);
}

bool AttributeProvider::UpdateAttribute(const char* name, const char* value)
{
	if (!name || !value)
		return false;
	// An UPDATE that matches no row still succeeds in SQL, so a missing name must be noticed here
	// or its value would be lost. The inserted row gets type 0 and an empty description and
	// schematics.
	if (!DoesAttributeExists(name))
		return InsertAttribute(name, value);
	CICRecordSet* rs = Statement(m_pProcUpdate, kUpdate);
	if (!rs)
		return false;
	rs->DataBinding("@Value", value);
	rs->DataBinding("@Name", name);
	const bool ok = rs->Execute() == 0;
	rs->Reset();
	return ok;
}

bool AttributeProvider::DeleteAttribute(const char* name)
{
	CICRecordSet* rs = Statement(m_pProcDelete, kDelete);
	if (!rs || !name)
		return false;
	rs->DataBinding("@Name", name);
	// Deleting an unknown name matches no row, which SQL does not count as an error.
	const bool ok = rs->Execute() == 0;
	rs->Reset();
	return ok;
}

void AttributeProvider::ReleaseStoredProcedures()
{
	for (CICRecordSet** slot : { &m_pProcGet, &m_pProcExists, &m_pProcUpdate, &m_pProcInsert, &m_pProcDelete })
	{
		// Once the pool has been finalized, Database returns null and clears the slots, so nothing
		// already freed is passed to DeleteRecordSet.
		if (*slot && Database())
			m_pDataBase->DeleteRecordSet(*slot);
		*slot = nullptr;
	}
}

void AttributeProvider::Cleanup()
{
	m_sTableName.clear();
	ReleaseStoredProcedures();
	if (Database())
	{
		m_pDataBase->Release();
		m_pDataBase = nullptr;
	}
}
} // namespace KelmEngine
