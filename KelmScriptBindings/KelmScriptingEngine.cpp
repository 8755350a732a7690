// The script namespace KelmEngine.
#include "KelmScriptBindings/KelmScriptingEngine.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingEngineServices.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "math/NumberCast.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace KelmScripting
{
namespace
{
// Carries KelmEngine script calls to the engine services and adapts the arguments on the way: null
// strings are replaced or dropped, selectors and viewport indices are range-checked, and raw
// attribute pointers are wrapped in handles. Services() looks the implementation up on each call,
// so one registered later serves the next call; the dereference relies on GetScriptEngineServices
// falling back to a default object. A few entries answer with constants and reach no service.
// RegisterNamespace must run on a Lua state before its scripts can use the functions.
IScriptEngineServices& Services()
{
	return *GetScriptEngineServices();
}
} // namespace

KelmAttributeObject CKelmEngine::GetAttributeObject()
{
	// The settings pointer may be null, as it is with the default services; the handle is then
	// built from null.
	return KelmAttributeObject(Services().GetSettingsObject());
}

std::string CKelmEngine::GetVersion()
{
	static const std::string s_version = [] {
		char text[32];
		std::snprintf(text, sizeof(text), "%d.%d.%d.%d", 1, 7, 1, 0);
		return std::string(text);
	}();
	return s_version;
}

bool CKelmEngine::ForceRender()
{
	return Services().ForceRender();
}

bool CKelmEngine::Sleep(float seconds)
{
	const double milliseconds = static_cast<double>(seconds) * 1000.0;
	// Anything under one millisecond returns at once, and so does NaN, since its comparison is
	// false. Fractions of a millisecond are cut off: 0.0129 s is 12.9 ms, truncated to 12 ms and
	// slept as 12000 microseconds. A request of 5000 s would need 5000000000 microseconds and is
	// held at 4294967295, about 71 minutes.
	if (milliseconds >= 1.0)
	{
		// whole milliseconds, at most the 32-bit count of microseconds (an infinity sleeps that long)
		const uint32_t us = KelmEngine::SaturatingCast<uint32_t>(std::trunc(milliseconds) * 1000.0);
		std::this_thread::sleep_for(std::chrono::microseconds(us));
	}
	return true;
}

std::string CKelmEngine::GetLocale() { return Services().GetLocale(); }
void CKelmEngine::SetLocale(const char* locale)
{
	// A null locale leaves the current one in place, unlike the window text and the command line,
	// where null is passed on as an empty string.
	if (locale != nullptr)
		Services().SetLocale(locale);
}
void CKelmEngine::SetWindowText(const char* text) { Services().SetWindowText(text ? text : ""); }
std::string CKelmEngine::GetWindowText() { return Services().GetWindowText(); }
void CKelmEngine::WriteConfigFile(const char* fileName) { Services().WriteConfigFile(fileName ? fileName : ""); }
bool CKelmEngine::IsDebugging() { return false; }
std::string CKelmEngine::GetAppCommandLine() { return Services().GetAppCommandLine(); }

const char* CKelmEngine::GetAppCommandLineByParam(const char* name, const luabind::object& defaultValue)
{
	std::string fallback;
	// Only a real Lua string counts as a default. A number or nil is treated as no default, and
	// the services then get a null pointer for it.
	const bool hasDefault = defaultValue.type() == LUA_TSTRING;
	if (hasDefault)
		fallback = luabind::object_cast<std::string>(defaultValue);
	// fallback dies when this function returns, so an implementation must hand back a pointer to
	// its own copy of the default, never the pointer it was given. The default services do so by
	// storing the text in their parameter map.
	return Services().GetAppCommandLineByParam(name ? name : "", hasDefault ? fallback.c_str() : nullptr);
}

void CKelmEngine::SetAppCommandLine(const char* commandLine) { Services().SetAppCommandLine(commandLine ? commandLine : ""); }
bool CKelmEngine::IsWindowedMode() { return Services().IsWindowedMode(); }
bool CKelmEngine::SetWindowedMode(bool windowed) { return Services().SetWindowedMode(windowed); }
void CKelmEngine::SetMouseInverse(bool invert) { Services().SetMouseInverse(invert); }
bool CKelmEngine::GetMouseInverse() { return Services().GetMouseInverse(); }
float CKelmEngine::GetCtorHeight() { return Services().GetCtorHeight(); }
void CKelmEngine::SetCtorHeight(float height) { Services().SetCtorHeight(height); }
float CKelmEngine::GetCtorSpeed() { return Services().GetCtorSpeed(); }
void CKelmEngine::SetCtorSpeed(float speed) { Services().SetCtorSpeed(speed); }
std::string CKelmEngine::GetStats(uint32_t kind) { return Services().GetStats(kind); }

void CKelmEngine::GetClientSize(int* width, int* height)
{
	*width = 0;
	*height = 0;
}

void CKelmEngine::LoadGameEffectSet(int id) { Services().LoadGameEffectSet(id); }
int CKelmEngine::GetGameEffectSet() { return Services().GetGameEffectSet(); }
bool CKelmEngine::IsEditing() { return Services().IsEditing(); }
void CKelmEngine::SetEditingMode(bool editing) { Services().SetEditingMode(editing); }
bool CKelmEngine::IsPassiveRenderingEnabled() { return Services().IsPassiveRenderingEnabled(); }
void CKelmEngine::EnablePassiveRendering(bool enable) { Services().EnablePassiveRendering(enable); }

// Shares the name test of SetRenderTarget2. Scripts also reach SetRenderTargetAsset under this
// same name; the binding picks the overload by the argument types.
bool CKelmEngine::SetRenderTarget(int index, const char* name)
{
	return SetRenderTarget2(index, name);
}

bool CKelmEngine::SetRenderTarget2(int /*index*/, const char* name)
{
	// No name counts as success without asking the services, so false is left for a name that no
	// texture has.
	if (name == nullptr || name[0] == '\0')
		return true;
	// only tells whether such a texture exists; no render target changes
	return Services().HasTexture(name);
}

bool CKelmEngine::SetVertexDeclaration(int) { return false; }

bool CKelmEngine::DrawQuad()
{
	Services().DrawQuad();
	// The service call returns nothing, so the script gets false whether or not anything was
	// applied.
	return false;
}

bool CKelmEngine::DrawQuad2() { return false; }

int CKelmEngine::GetAsyncLoaderItemsLeft(int selector)
{
	// Selectors from -2 to 3 are passed on; -3 or 4, for example, gives 0 without reaching the
	// services. GetAsyncLoaderBytesReceived keeps the same range, so change both together.
	if (selector < -2 || selector > 3)
		return 0;
	return Services().GetAsyncLoaderItemsLeft(selector);
}

int CKelmEngine::GetAsyncLoaderBytesReceived(int selector)
{
	if (selector < -2 || selector > 3)
		return 0;
	return Services().GetAsyncLoaderBytesReceived(selector);
}

KelmAttributeObject CKelmEngine::GetViewportAttributeObject(int index)
{
	// viewport indices start at 0
	if (index < 0)
		return KelmAttributeObject();
	// Asking can create the viewport, so this is not a pure read. Beyond the manager's limit the
	// service returns null, and the handle is built from that.
	return KelmAttributeObject(Services().CreateGetViewport(index));
}

void CKelmEngine::RegisterNamespace(lua_State* L)
{
	using namespace luabind;
	// The namespace is limited to the main thread, and placed(any_thread) lifts that for the two
	// entries that touch no service. An entry that calls Services() should stay outside that
	// group. GetClientSize takes no script arguments: both pointers become results, width first.
	module(L)
	[
		namespace_("KelmEngine", main_thread_only)
		[
			def("GetAttributeObject", &CKelmEngine::GetAttributeObject),
			// a constant and a sleep of the calling thread: any state may ask
			placed(any_thread)[def("GetVersion", &CKelmEngine::GetVersion), def("Sleep", &CKelmEngine::Sleep)],
			def("ForceRender", &CKelmEngine::ForceRender),
			def("GetLocale", &CKelmEngine::GetLocale),
			def("SetLocale", &CKelmEngine::SetLocale),
			def("SetWindowText", &CKelmEngine::SetWindowText),
			def("GetWindowText", &CKelmEngine::GetWindowText),
			def("WriteConfigFile", &CKelmEngine::WriteConfigFile),
			def("IsDebugging", &CKelmEngine::IsDebugging),
			def("GetAppCommandLine", &CKelmEngine::GetAppCommandLine),
			def("GetAppCommandLineByParam", &CKelmEngine::GetAppCommandLineByParam),
			def("SetAppCommandLine", &CKelmEngine::SetAppCommandLine),
			def("IsWindowedMode", &CKelmEngine::IsWindowedMode),
			def("SetWindowedMode", &CKelmEngine::SetWindowedMode),
			def("SetMouseInverse", &CKelmEngine::SetMouseInverse),
			def("GetMouseInverse", &CKelmEngine::GetMouseInverse),
			def("GetCtorHeight", &CKelmEngine::GetCtorHeight),
			def("SetCtorHeight", &CKelmEngine::SetCtorHeight),
			def("GetCtorSpeed", &CKelmEngine::GetCtorSpeed),
			def("SetCtorSpeed", &CKelmEngine::SetCtorSpeed),
			def("GetStats", &CKelmEngine::GetStats),
			def("GetClientSize", &CKelmEngine::GetClientSize, pure_out_value(_1) + pure_out_value(_2)),
			def("LoadGameEffectSet", &CKelmEngine::LoadGameEffectSet),
			def("GetGameEffectSet", &CKelmEngine::GetGameEffectSet),
			def("IsEditing", &CKelmEngine::IsEditing),
			def("SetEditingMode", &CKelmEngine::SetEditingMode),
			def("IsPassiveRenderingEnabled", &CKelmEngine::IsPassiveRenderingEnabled),
			def("EnablePassiveRendering", &CKelmEngine::EnablePassiveRendering),
			def("SaveKelmXMesh", &CKelmEngine::SaveKelmXMesh),
			def("GetRenderTarget", &CKelmEngine::GetRenderTarget),
			def("SetRenderTarget", &CKelmEngine::SetRenderTargetAsset),
			def("SetRenderTarget", &CKelmEngine::SetRenderTarget),
			def("SetRenderTarget2", &CKelmEngine::SetRenderTarget2),
			def("StretchRect", &CKelmEngine::StretchRect),
			def("SetVertexDeclaration", &CKelmEngine::SetVertexDeclaration),
			def("DrawQuad", &CKelmEngine::DrawQuad),
			def("DrawQuad2", &CKelmEngine::DrawQuad2),
			def("GetAsyncLoaderItemsLeft", &CKelmEngine::GetAsyncLoaderItemsLeft),
			def("GetAsyncLoaderBytesReceived", &CKelmEngine::GetAsyncLoaderBytesReceived),
			def("GetViewportAttributeObject", &CKelmEngine::GetViewportAttributeObject)
		]
	];
}
} // namespace KelmScripting
