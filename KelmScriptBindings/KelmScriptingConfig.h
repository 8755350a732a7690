#pragma once
// The script namespace Config: scripts read and write the engine's typed
// configuration values. Every entry forwards to the store's operation of the
// same name; a status of 0 becomes true. The forms without "Ex" use index 0.
#include <string>

struct lua_State;

namespace KelmScripting
{
class KelmConfig
{
public:
	static bool AppendIntValue(const char* name, int value);
	static bool AppendDoubleValue(const char* name, double value);
	static bool AppendTextValue(const char* name, const char* value);
	static bool SetIntValue(const char* name, int value);
	static bool SetDoubleValue(const char* name, double value);
	static bool SetTextValue(const char* name, const char* value);
	static bool GetIntValue(const char* name, int* value);
	static bool GetDoubleValue(const char* name, double* value);
	static bool SetIntValueEx(const char* name, int value, int index);
	static bool SetDoubleValueEx(const char* name, double value, int index);
	static bool SetTextValueEx(const char* name, const char* value, int index);
	static bool GetIntValueEx(const char* name, int* value, int index);
	static bool GetDoubleValueEx(const char* name, double* value, int index);
	/** The value as text; the empty string on any failure. */
	static std::string GetTextValue(const char* name);
	static std::string GetTextValueEx(const char* name, int index);

	/** Adds the namespace Config to the state (extending an existing table). */
	static void Register(lua_State* L);
};
} // namespace KelmScripting
