#pragma once
// The KelmGlobal namespace (log, clocks, random numbers, the named value
// store, the game loop, the port test, the selected attribute object), its
// service-logger handle, and the global functions print, format and log.
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/object.hpp"
#include "util/ServiceLogger.h"

#include <cstdint>
#include <string>

namespace KelmScripting
{
/** Script handle of a service logger; an empty handle acts on the application log. */
class KelmServiceLogger
{
public:
	KelmServiceLogger() = default;
	explicit KelmServiceLogger(KelmEngine::CServiceLogger_ptr logger) : m_logger(std::move(logger)) {}

	int GetLevel() const;
	void SetLevel(int level);
	bool IsEnabledFor(int level) const;
	void SetAppendMode(bool append);
	void SetForceFlush(bool flush);
	void SetLogFile(const char* path);
	void log(int level, const luabind::object& text);

private:
	KelmEngine::CLogger& Target() const;

	KelmEngine::CServiceLogger_ptr m_logger;
};

class KelmGlobal
{
public:
	static void WriteToLogFile(const char* text);
	static void WriteToConsole(const char* text);
	static int GetLogPos();
	static const char* GetLog(int from, int count);
	static KelmServiceLogger GetLogger(const luabind::object& name);
	static void ExitApp();
	static void Exit(int code);
	static void SetGameStatus(const char*) {}
	static double GetGameTime();
	static const char* GetDateFormat(const luabind::object& format);
	static const char* GetTimeFormat(const luabind::object& format);
	static uint32_t timeGetTime();
	static double getAccurateTime();
	static double GetSysDateTime();
	static double random();
	static const char* GenerateUniqueID();
	static void SetGameLoop(const char* file);
	static void SetGameLoopInterval(float seconds);
	/** Thread-safe: states on their own threads share the store. */
	static void SaveObject(const char* name, const luabind::object& value);
	static luabind::object LoadObject(const luabind::object& name);
	static bool CreateProcess(const char* path, const char* arguments, bool wait);
	static bool IsPortAvailable(const char* address, int port);
	static void Execute(const char*, const luabind::object&) {}
	static bool ShellExecute(const char* operation, const char* file, const char* parameters, const char* directory, int show);
	static bool OpenFileDialog(const luabind::object& options);
	static bool WriteRegStr(const char*, const char*, const char*, const char*);
	static const char* ReadRegStr(const char*, const char*, const char*) { return nullptr; }
	static uint32_t ReadRegDWORD(const char*, const char*, const char*) { return 0; }
	static bool WriteRegDWORD(const char*, const char*, const char*, uint32_t);
	static void SelectAttributeObject(const KelmAttributeObject& object);

	/** Registers the global log function and the KelmGlobal namespace. */
	static void Register(lua_State* L);
};

/** Holds a text returned to scripts until the next such call on this thread. */
const char* KeepScriptText(std::string text);

/** The global print: writes its arguments to the engine log. */
int LuaPrint(lua_State* L);
/** The global format: %d, %f, %s and %%. */
int LuaFormat(lua_State* L);
} // namespace KelmScripting

// Exported for native callers such as the FFI.
extern "C"
{
uint32_t KelmGlobal_timeGetTime();
double KelmGlobal_getAccurateTime();
int KelmGlobal_WriteToLogFile(const char* text);
bool KelmGlobal_SetFieldCData(const char* name, void* data);
bool KelmGlobal_GetFieldCData(const char* name, void* data);
void* KelmGlobal_GetLuaState(const char* name);
}
