#pragma once
// What the KelmEngine and KelmBootStrapper script entries need from the
// application layer: the engine settings object, the application object, the
// viewports, the texture manager and the boot-strapper. The script layer sits
// below the application, so the application registers its implementation at
// start-up (SetScriptEngineServices). Until then a default answers as an
// engine without an application object: the settings values and the
// boot-strapper's main loop file are kept in memory, entries that reach the
// application object answer false, nil or "", and there are no viewports and
// no textures.

#include <string>

namespace KelmEngine
{
class IAttributeFields;
}

namespace KelmScripting
{
class IScriptEngineServices
{
public:
	virtual ~IScriptEngineServices() = default;

	// ---- the engine settings object ----------------------------------------
	/** The settings object, root of the engine's attribute tree; null when there is none. */
	virtual KelmEngine::IAttributeFields* GetSettingsObject() = 0;
	virtual std::string GetLocale() = 0;
	virtual void SetLocale(const char* locale) = 0;
	virtual bool GetMouseInverse() = 0;
	/** Also sets the current camera's pitch inversion when the scene has one. */
	virtual void SetMouseInverse(bool invert) = 0;
	virtual float GetCtorHeight() = 0;
	virtual void SetCtorHeight(float height) = 0;
	virtual float GetCtorSpeed() = 0;
	virtual void SetCtorSpeed(float speed) = 0;
	virtual bool IsEditing() = 0;
	virtual void SetEditingMode(bool editing) = 0;
	/** Applies the engine's one game effect set (whatever the id). */
	virtual void LoadGameEffectSet(int id) = 0;
	virtual int GetGameEffectSet() = 0;
	virtual int GetAsyncLoaderItemsLeft(int selector) = 0;
	virtual int GetAsyncLoaderBytesReceived(int selector) = 0;

	// ---- the application object ---------------------------------------------
	/** Renders one frame now when rendering is allowed; whether it rendered. */
	virtual bool ForceRender() = 0;
	virtual void SetWindowText(const char* text) = 0;
	virtual std::string GetWindowText() = 0;
	virtual void WriteConfigFile(const char* fileName) = 0;
	virtual std::string GetAppCommandLine() = 0;
	virtual void SetAppCommandLine(const char* commandLine) = 0;
	/** The parameter's value. When it is absent, a non-null default becomes the
	 * parameter's value and is returned; with a null default, null. */
	virtual const char* GetAppCommandLineByParam(const char* name, const char* defaultValue) = 0;
	virtual bool IsWindowedMode() = 0;
	virtual bool SetWindowedMode(bool windowed) = 0;
	virtual std::string GetStats(unsigned kind) = 0;
	virtual bool IsPassiveRenderingEnabled() = 0;
	virtual void EnablePassiveRendering(bool enable) = 0;

	// ---- viewports and textures ------------------------------------------------
	/** The viewport of that index, created when missing and below the manager's
	 * limit; null (after the manager's log line) beyond it. */
	virtual KelmEngine::IAttributeFields* CreateGetViewport(int index) = 0;
	/** Applies the active viewport's rectangle to the render device. */
	virtual void DrawQuad() = 0;
	/** Whether the world's texture manager holds an asset under exactly this key. */
	virtual bool HasTexture(const std::string& key) = 0;

	// ---- the boot-strapper -------------------------------------------------------
	/** An empty name stands for "config/bootstrapper.xml"; a name ending in
	 * ".lua" or ".qel" becomes the main loop file. */
	virtual bool LoadBootStrapper(const std::string& fileName) = 0;
	virtual bool SaveBootStrapper(const std::string& fileName) = 0;
	virtual void LoadDefaultBootStrapper() = 0;
	virtual std::string GetMainLoopFile() = 0;
	virtual void SetMainLoopFile(const std::string& file) = 0;
};

/** Registers the services (not owned; they must outlive their use). Null restores the default. */
void SetScriptEngineServices(IScriptEngineServices* services);
IScriptEngineServices* GetScriptEngineServices();
} // namespace KelmScripting
