#pragma once

struct lua_State;

namespace KelmEngine
{
    /** The desktop's script-facing services: the shell operations behind
    * KelmGlobal.ShellExecute, CreateProcess and OpenFileDialog, and the
    * platform operations of KelmMisc (the clipboard and LuaCallNative). */
    class PlatformScriptServices
    {
    public:
        /** Registers the desktop shell with the application; call before the
        * first runtime state starts. */
        static void Register();
    };
}
