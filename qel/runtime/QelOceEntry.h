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

/** The engine core as the module sees it (set by the application; may be null). */
void* GetCoreInterface();
void SetCoreInterface(void* core);
extern "C"
{
/** Writes the text unchanged to the application log. */
void WriteLog(const char* text);
/** Registers the global table "QelOce" with its function StaticInit; false for a null state. */
bool QelOce_StaticLoad(lua_State* L);
/** Does nothing: referring to it keeps the module linked in. */
void QelOce_PlaceHolder();
}
