/*
 * Keeps the process-wide pointer to the configuration store and falls back to a built-in empty
 * store, so GetInstance gives a usable object before any registration and after
 * SetInstance(nullptr).
 */
#include "KelmScriptBindings/IConfigManager.h"

#include <atomic>

namespace KelmInfoCenter
{
namespace
{
/** Holds nothing: reads find no name, writes are refused, loading does nothing. */
class CEmptyConfigManager final : public IConfigManager
{
public:
	int GetSize(const char* name, unsigned int* count) override
	{
		if (!name || !count)
			return CONFIG_E_INVALIDARG;
		*count = 0;
		// A well-formed size query succeeds with a count of 0, while the value getters below
		// answer CONFIG_E_INVALIDARG for every name.
		return CONFIG_OK;
	}
	int GetIntValue(const char*, int*, int) override { return CONFIG_E_INVALIDARG; }
	int GetDoubleValue(const char*, double*, int) override { return CONFIG_E_INVALIDARG; }
	int GetTextValue(const char*, std::string&, int) override { return CONFIG_E_INVALIDARG; }
	int SetIntValue(const char*, int, int) override { return CONFIG_E_FAIL; }
	int SetDoubleValue(const char*, double, int) override { return CONFIG_E_FAIL; }
	int SetTextValue(const char*, const char*, int) override { return CONFIG_E_FAIL; }
	int AppendIntValue(const char*, int) override { return CONFIG_E_FAIL; }
	int AppendDoubleValue(const char*, double) override { return CONFIG_E_FAIL; }
	int AppendTextValue(const char*, const char*) override { return CONFIG_E_FAIL; }
	int SaveToFile(const char*, bool) override { return CONFIG_E_FAIL; }
	int LoadFromFile(const char*, bool) override { return CONFIG_OK; }
};

CEmptyConfigManager g_emptyStore;
std::atomic<IConfigManager*> g_store{nullptr};
} // namespace

IConfigManager* IConfigManager::GetInstance()
{
	// One load into a local: a SetInstance on another thread between the test and the return
	// cannot make the result null.
	IConfigManager* store = g_store.load();
	return store ? store : &g_emptyStore;
}

// Takes no ownership, so the store must outlive its registration.
void IConfigManager::SetInstance(IConfigManager* store) { g_store.store(store); }
} // namespace KelmInfoCenter
