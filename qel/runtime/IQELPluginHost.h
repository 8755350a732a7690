#pragma once
// What file loading needs from the application layer, which sits above the
// runtime: package folders, plug-in libraries and the managed-code plug-in.
// The application registers its host with CQELRuntimeState::SetPluginHost;
// without one these file kinds fail to load (packages) or return 6 (plug-ins,
// managed code).
#include <string>

namespace QEL
{
class IQELRuntimeState;

/** The managed-code state of one runtime state (reference counted by the plug-in). */
class IQELManagedCodeState
{
public:
	/** Activates a ".cs" file with the message text; returns its result. */
	virtual int Activate(const char* fileName, const char* code, int length) = 0;
	virtual void Release() = 0;

protected:
	~IQELManagedCodeState() = default;
};

class IQELPluginHost
{
public:
	virtual ~IQELPluginHost() = default;
	/** Loads the package folder; mainFile receives its main file (may be empty). */
	virtual bool LoadQELPackage(const std::string& path, std::string& mainFile) = 0;
	/** The plug-in library of the file, loaded when needed; null when it cannot be loaded. */
	virtual void* GetOrLoadPlugin(const std::string& fileName) = 0;
	/** Loads every plug-in library of the folder of path. */
	virtual int LoadAllPluginsInDirectory(const std::string& path) = 0;
	/** Calls the library's activation entry with (type, data); negative on failure. */
	virtual int ActivatePlugin(void* plugin, int type, void* data) = 0;
	/** Creates and initialises the managed-code state for a runtime state from
	 * the managed-code library; null when it cannot. */
	virtual IQELManagedCodeState* CreateManagedCodeState(const std::string& libraryPath, const std::string& stateName, IQELRuntimeState* state) = 0;
};
} // namespace QEL
