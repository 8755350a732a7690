// The script namespace KelmBootStrapper.
#include "KelmScriptBindings/KelmScriptingEngine.h"

#include "KelmScriptBindings/KelmScriptingEngineServices.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

namespace KelmScripting
{
bool KelmBootStrapper::LoadFromFile(const char* fileName)
{
	const std::string name = fileName ? fileName : "";
	// a script names the file: it must pass the sandbox test of read paths
	if (!name.empty() && !KelmIO::IsScriptPathAllowed(name.c_str()))
		return false;
	return GetScriptEngineServices()->LoadBootStrapper(name);
}

bool KelmBootStrapper::SaveToFile(const char* fileName)
{
	const std::string name = fileName ? fileName : "";
	// a script names the file: it must pass the sandbox test of written paths
	if (!name.empty() && !KelmIO::IsScriptWritablePath(name.c_str()))
		return false;
	return GetScriptEngineServices()->SaveBootStrapper(name);
}

void KelmBootStrapper::LoadDefault()
{
	GetScriptEngineServices()->LoadDefaultBootStrapper();
}

std::string KelmBootStrapper::GetMainLoopFile()
{
	return GetScriptEngineServices()->GetMainLoopFile();
}

void KelmBootStrapper::SetMainLoopFile(const char* file)
{
	GetScriptEngineServices()->SetMainLoopFile(file ? file : "");
}

void KelmBootStrapper::RegisterNamespace(lua_State* L)
{
	using namespace luabind;
	module(L)
	[
		namespace_("KelmBootStrapper", main_thread_only)
		[
			def("LoadFromFile", &KelmBootStrapper::LoadFromFile),
			def("SaveToFile", &KelmBootStrapper::SaveToFile),
			def("LoadDefault", &KelmBootStrapper::LoadDefault),
			def("GetMainLoopFile", &KelmBootStrapper::GetMainLoopFile),
			def("SetMainLoopFile", &KelmBootStrapper::SetMainLoopFile)
		]
	];
}
} // namespace KelmScripting
