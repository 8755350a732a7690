// The script namespace Config.
#include "KelmScriptBindings/KelmScriptingConfig.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

namespace KelmScripting
{
namespace
{
// Passes script configuration calls to the one config manager and turns its integer status into a
// bool, where 0 means success. The manager must exist before the first call, because ConfigStore
// dereferences the instance at once. The short forms run through their Ex partners with index 0,
// so the status test and the failure handling of an indexed value sit in one place. Register binds
// the functions to a Lua state; they keep no data of their own between calls.
KelmInfoCenter::IConfigManager& ConfigStore() { return *KelmInfoCenter::IConfigManager::GetInstance(); }
} // namespace

bool KelmConfig::AppendIntValue(const char* name, int value) { return ConfigStore().AppendIntValue(name, value) == 0; }
bool KelmConfig::AppendDoubleValue(const char* name, double value) { return ConfigStore().AppendDoubleValue(name, value) == 0; }
bool KelmConfig::AppendTextValue(const char* name, const char* value) { return ConfigStore().AppendTextValue(name, value) == 0; }
bool KelmConfig::SetIntValue(const char* name, int value) { return SetIntValueEx(name, value, 0); }
bool KelmConfig::SetDoubleValue(const char* name, double value) { return SetDoubleValueEx(name, value, 0); }
bool KelmConfig::SetTextValue(const char* name, const char* value) { return SetTextValueEx(name, value, 0); }
bool KelmConfig::GetIntValue(const char* name, int* value) { return GetIntValueEx(name, value, 0); }
bool KelmConfig::GetDoubleValue(const char* name, double* value) { return GetDoubleValueEx(name, value, 0); }
bool KelmConfig::SetIntValueEx(const char* name, int value, int index) { return ConfigStore().SetIntValue(name, value, index) == 0; }
bool KelmConfig::SetDoubleValueEx(const char* name, double value, int index)
{
	return ConfigStore().SetDoubleValue(name, value, index) == 0;
}
bool KelmConfig::SetTextValueEx(const char* name, const char* value, int index)
{
	return ConfigStore().SetTextValue(name, value, index) == 0;
}

bool KelmConfig::GetIntValueEx(const char* name, int* value, int index)
{
	// The store writes into a local, so the caller sees its number only when the status is 0. A
	// failed read gives false and 0; a stored 0 gives true and 0, so only the bool tells them
	// apart.
	int v = 0;
	const bool ok = ConfigStore().GetIntValue(name, &v, index) == 0;
	*value = ok ? v : 0;
	return ok;
}

bool KelmConfig::GetDoubleValueEx(const char* name, double* value, int index)
{
	double v = 0;
	const bool ok = ConfigStore().GetDoubleValue(name, &v, index) == 0;
	*value = ok ? v : 0;
	return ok;
}

std::string KelmConfig::GetTextValue(const char* name) { return GetTextValueEx(name, 0); }
std::string KelmConfig::GetTextValueEx(const char* name, int index)
{
	std::string text;
	// Clearing drops whatever a failed read may have left in the string. With no flag returned, a
	// script cannot tell a failure from a stored empty text.
	if (ConfigStore().GetTextValue(name, text, index) != 0)
		text.clear();
	return text;
}

void KelmConfig::Register(lua_State* L)
{
	using namespace luabind;
	using T = KelmConfig;
	// pure_out_value(_2) takes the pointer out of the script's arguments and returns it as an
	// extra result: ok, v = Config.GetIntValueEx(name, index).
	module(L)[namespace_("Config", any_thread)[
		def("AppendIntValue", &T::AppendIntValue),
		def("AppendDoubleValue", &T::AppendDoubleValue),
		def("AppendTextValue", &T::AppendTextValue),
		def("SetIntValue", &T::SetIntValue),
		def("SetDoubleValue", &T::SetDoubleValue),
		def("SetTextValue", &T::SetTextValue),
		def("GetIntValue", &T::GetIntValue, pure_out_value(_2)),
		def("GetDoubleValue", &T::GetDoubleValue, pure_out_value(_2)),
		def("SetIntValueEx", &T::SetIntValueEx),
		def("SetDoubleValueEx", &T::SetDoubleValueEx),
		def("SetTextValueEx", &T::SetTextValueEx),
		def("GetIntValueEx", &T::GetIntValueEx, pure_out_value(_2)),
		def("GetDoubleValueEx", &T::GetDoubleValueEx, pure_out_value(_2)),
		def("GetTextValue", &T::GetTextValue),
		def("GetTextValueEx", &T::GetTextValueEx)
	]];
}
} // namespace KelmScripting
