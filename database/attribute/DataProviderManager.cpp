/*
 * Owns the one attribute provider and makes it again when it is asked for after Cleanup.
 * GetAttributeProvider opens the default database if none is held, while SetAttributeProvider
 * switches the file.
 */
#include "database/attribute/DataProviderManager.h"

#include "database/attribute/AttributeProvider.h"
#include "database/sql/ICDBManager.h"
#include "util/Logger.h"

namespace KelmEngine
{
namespace
{
const char* const kDefaultAttributeDatabase = "temp/attribute.db";
} // namespace

CDataProviderManager* CDataProviderManager::GetSingleton()
{
	static CDataProviderManager s_instance;
	return &s_instance;
}

CDataProviderManager::CDataProviderManager() : m_attributeProvider(std::make_unique<AttributeProvider>()) {}
// Defined here because unique_ptr needs the complete AttributeProvider type to delete it.
CDataProviderManager::~CDataProviderManager() = default;

AttributeProvider& CDataProviderManager::Provider()
{
	if (!m_attributeProvider)
		m_attributeProvider = std::make_unique<AttributeProvider>();
	return *m_attributeProvider;
}

AttributeProvider* CDataProviderManager::GetAttributeProvider()
{
	AttributeProvider& provider = Provider();
	// Also the case after the pool was finalized: the next request then falls back to the default
	// file.
	if (!provider.GetDBEntity())
	{
		provider.SetDBEntity(kDefaultAttributeDatabase);
		CLogger::GetSingleton().WriteFormated("temp attribute database is created at %s\r\n", kDefaultAttributeDatabase);
	}
	return &provider;
}

void CDataProviderManager::SetAttributeProvider(const std::string& fileName)
{
	// An empty name skips the check since it means close; a refused name leaves the current
	// database in place.
	if (!fileName.empty() && !KelmInfoCenter::IsScriptDatabasePathAllowed(fileName.c_str()))
		return;
	Provider().SetDBEntity(fileName);
}

void CDataProviderManager::Cleanup() { m_attributeProvider.reset(); }
} // namespace KelmEngine
