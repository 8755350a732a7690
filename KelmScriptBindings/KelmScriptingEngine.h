#pragma once
// The script namespaces KelmEngine (engine settings, application object,
// window, command line, loader progress, render targets, viewports) and
// KelmBootStrapper (the main game-loop file). The entries keep nothing: each
// forwards to the engine services that the application registers
// (KelmScriptingEngineServices.h).

#include "KelmScriptBindings/KelmAssetObject.h"
#include <cstdint>
#include <string>

struct lua_State;

namespace luabind
{
class object;
}

namespace KelmScripting
{
class KelmAttributeObject;

class CKelmEngine
{
public:
	static void RegisterNamespace(lua_State* L);

	static KelmAttributeObject GetAttributeObject();
	static std::string GetVersion();
	static bool ForceRender();
	/** Suspends the calling thread; negative durations do not sleep, long ones stop at 2^32-1 microseconds. */
	static bool Sleep(float seconds);
	static std::string GetLocale();
	static void SetLocale(const char* locale);
	static void SetWindowText(const char* text);
	static std::string GetWindowText();
	static void WriteConfigFile(const char* fileName);
	static bool IsDebugging();
	static std::string GetAppCommandLine();
	static const char* GetAppCommandLineByParam(const char* name, const luabind::object& defaultValue);
	static void SetAppCommandLine(const char* commandLine);
	static bool IsWindowedMode();
	static bool SetWindowedMode(bool windowed);
	static void SetMouseInverse(bool invert);
	static bool GetMouseInverse();
	static float GetCtorHeight();
	static void SetCtorHeight(float height);
	static float GetCtorSpeed();
	static void SetCtorSpeed(float speed);
	static std::string GetStats(uint32_t kind);
	static void GetClientSize(int* width, int* height);
	static void LoadGameEffectSet(int id);
	static int GetGameEffectSet();
	static bool IsEditing();
	static void SetEditingMode(bool editing);
	static bool IsPassiveRenderingEnabled();
	static void EnablePassiveRendering(bool enable);
	static bool SetRenderTarget(int index, const char* name);
	static bool SetRenderTarget2(int index, const char* name);
	// Entries over asset handles that draw nothing here: false, or an empty handle.
	static bool SaveKelmXMesh(const char* fileName, const KelmAssetObject& asset, bool flag) { return false; }
	static KelmAssetObject GetRenderTarget() { return KelmAssetObject(); }
	static bool SetRenderTargetAsset(const KelmAssetObject& asset) { return false; }
	static bool StretchRect(const KelmAssetObject& source, const KelmAssetObject& destination) { return false; }
	static bool SetVertexDeclaration(int declaration);
	static bool DrawQuad();
	static bool DrawQuad2();
	static int GetAsyncLoaderItemsLeft(int selector);
	static int GetAsyncLoaderBytesReceived(int selector);
	static KelmAttributeObject GetViewportAttributeObject(int index);
};

class KelmBootStrapper
{
public:
	static void RegisterNamespace(lua_State* L);

	static bool LoadFromFile(const char* fileName);
	static bool SaveToFile(const char* fileName);
	static void LoadDefault();
	static std::string GetMainLoopFile();
	static void SetMainLoopFile(const char* file);
};
} // namespace KelmScripting
