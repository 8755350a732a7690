#pragma once
// What the script entries need of the application layer (the application
// object, the simulation driver, the events centre, the platform shell).
// The script bindings sit below the application, so the application
// registers its implementation at start-up with SetScriptAppServices; until
// it does, the defaults below apply (no application: nothing happens).
#include <cstdint>
#include <string>

struct lua_State;

namespace luabind
{
class object;
}

namespace KelmScripting
{
class IScriptAppServices
{
public:
	virtual ~IScriptAppServices() = default;

	/** The application object's Exit: logs, stores the code, ends the frame loop. */
	virtual void Exit(int code) {}
	/** Shows or hides the application window. */
	virtual void ShowWindow(bool show) {}
	/** The game time in seconds. */
	virtual double GetGameTime() { return 0.0; }
	/** The game-loop file that the script frame activates, and its interval. */
	virtual void SetGameLoop(const char* file) {}
	virtual void SetGameLoopInterval(float seconds) {}
	virtual bool CreateProcess(const char* path, const char* arguments, bool wait) { return false; }
	/** Opens a file or URL through the platform shell ("open", "openExternalBrowser"). */
	virtual bool ShellExecute(const char* operation, const char* file, const char* parameters) { return false; }
	/** The platform's open-file dialog with the options value at index of L. */
	virtual bool OpenFileDialog(lua_State* L, int index) { return false; }
	/** The engine's random generator: 0 to 32767. The default is a private
	 * generator of the same kind (multiplier 214013, increment 2531011). */
	virtual int Rand();
	/** Milliseconds of the monotonic clock since its first use. */
	virtual uint32_t GetTickCount();
	/** Event handlers of the events centre: the types follow from the key, or
	 * from the mask (bit n selects type n). */
	virtual void RegisterEvent(const std::string& key, const std::string& script) {}
	virtual void RegisterEvent(unsigned int typeMask, const std::string& key, const std::string& script) {}
	virtual void UnregisterEvent(const std::string& key) {}
	/** Removes every handler and empties the event queue. */
	virtual void UnregisterAllEvents() {}
	/** The platform's clipboard (main thread): the text on it, or "". */
	virtual std::string GetTextFromClipboard() { return std::string(); }
	/** Puts the text on the platform's clipboard; false when it cannot. */
	virtual bool CopyTextToClipboard(const char* text) { return false; }
	/** The platform bridge's native call with the script's key or table; "" without a platform. */
	virtual std::string LuaCallNative(const luabind::object& arg) { return std::string(); }
};

/** The registered services, or the defaults. */
IScriptAppServices& GetScriptAppServices();
/** Registers the application's services (not owned; null restores the defaults). */
void SetScriptAppServices(IScriptAppServices* services);
} // namespace KelmScripting
