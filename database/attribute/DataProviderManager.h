#pragma once
// The process-wide keeper of the engine's data providers. The only live one
// is the attribute provider; the character, kids and NPC providers do not
// exist in this engine and their getters answer none.
#include <memory>
#include <string>

namespace KelmEngine
{
class AttributeProvider;

enum LocalGameLanguage : int
{
	LocalGameLanguage_English = 0,
	LocalGameLanguage_Chinese = 1,
};

class CDataProviderManager
{
public:
	static CDataProviderManager* GetSingleton();

	CDataProviderManager();
	~CDataProviderManager();

	/** The attribute provider; without a database it is given "temp/attribute.db".
	 * After Cleanup a new, empty provider is made. */
	AttributeProvider* GetAttributeProvider();
	/** Gives the provider the database file (an empty name closes it). Names
	 * come from scripts: one outside the writable folder opens nothing. */
	void SetAttributeProvider(const std::string& fileName);
	/** The current attribute provider as it is (none after Cleanup), opening nothing. */
	AttributeProvider* PeekAttributeProvider() const { return m_attributeProvider.get(); }

	void* GetCharacterDB() { return nullptr; }
	void* GetKidsDBProvider() { return nullptr; }
	void* GetNpcDB() { return nullptr; }
	void SetNpcDB(const std::string&) {}
	void SetKidsDBProvider(const std::string&) {}

	LocalGameLanguage GetLocalGameLanguage() const { return m_language; }
	void SetLocalGameLanguage(LocalGameLanguage language) { m_language = language; }

	/** Destroys the attribute provider, closing its database. */
	void Cleanup();

private:
	AttributeProvider& Provider();

	LocalGameLanguage m_language = LocalGameLanguage_English;
	std::unique_ptr<AttributeProvider> m_attributeProvider;
};
} // namespace KelmEngine
