#pragma once
// The CAD module's entry face: how a host loads the module's script bindings
// into a Lua state in two steps (QelOce_StaticLoad, then the script calls
// QelOce.StaticInit(func)). The CAD layer registers its binding function;
// until then StaticInit registers nothing (and logs 0).
struct lua_State;

namespace QelOceScripting
{
/** Registers the CAD bindings in L; 1 on success, 0 for a null state. */
typedef int (*RegisterFunc)(lua_State* L);
void SetRegisterFunc(RegisterFunc func);
int Register(lua_State* L);
} // namespace QelOceScripting

namespace QelOceScripting
{
/** What the module's entry face asks of the engine: its core and the
 * application's log. The application registers its own at start-up; until
 * then there is no core and the text goes to the engine's log directly. */
class IModuleHost
{
public:
	virtual ~IModuleHost() = default;
	/** The engine core of the calling thread (KelmEngine::CKelmEngineCore). */
	virtual void* GetCore() = 0;
	/** Writes text unchanged to the application's log. */
	virtual void WriteLog(const char* text) = 0;
};
/** Not owned; null removes it. */
void SetModuleHost(IModuleHost* host);
} // namespace QelOceScripting

/** The engine core as the module sees it; null until the application registers. */
void* GetCoreInterface();
extern "C"
{
/** Writes the text unchanged, with no line break added, to the application log. */
void WriteLog(const char* text);
/** Registers the global table "QelOce" with its function StaticInit; false for a null state. */
bool QelOce_StaticLoad(lua_State* L);
/** Does nothing: referring to it keeps the module linked in. */
void QelOce_PlaceHolder();
}
