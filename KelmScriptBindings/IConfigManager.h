#pragma once
// The engine's store of typed configuration values as the layers below the
// database layer see it: the script namespace Config and the application's
// start-up reach it through this interface. The database layer registers its
// store at start-up; until then a stand-in holds nothing and refuses writes.
#include <string>

namespace KelmInfoCenter
{
/// Status codes of the store's operations.
enum ConfigStatus : int
{
	CONFIG_OK = 0,
	CONFIG_E_INVALIDARG = (int)0x80000003,
	CONFIG_E_FAIL = (int)0x80000008,
	CONFIG_E_LOCKED = (int)0x80070005,
};

class IConfigManager
{
public:
	virtual ~IConfigManager() = default;

	virtual int GetSize(const char* name, unsigned int* count) = 0;
	virtual int GetIntValue(const char* name, int* value, int index = 0) = 0;
	virtual int GetDoubleValue(const char* name, double* value, int index = 0) = 0;
	virtual int GetTextValue(const char* name, std::string& value, int index = 0) = 0;
	virtual int SetIntValue(const char* name, int value, int index = 0) = 0;
	virtual int SetDoubleValue(const char* name, double value, int index = 0) = 0;
	virtual int SetTextValue(const char* name, const char* value, int index = 0) = 0;
	virtual int AppendIntValue(const char* name, int value) = 0;
	virtual int AppendDoubleValue(const char* name, double value) = 0;
	virtual int AppendTextValue(const char* name, const char* value) = 0;
	/** Writes the store as a configuration script (null path: "script/config.lua"). */
	virtual int SaveToFile(const char* path = nullptr, bool overwrite = true) = 0;
	/** Runs a configuration script in the main runtime state (null path: "script/config.lua"). */
	virtual int LoadFromFile(const char* path = nullptr, bool overwrite = true) = 0;

	/** The registered store, or the stand-in. */
	static IConfigManager* GetInstance();
	/** Registers the store (null restores the stand-in). */
	static void SetInstance(IConfigManager* store);
};
} // namespace KelmInfoCenter
