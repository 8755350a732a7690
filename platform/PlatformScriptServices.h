#pragma once

struct lua_State;

namespace KelmEngine
{
    /** The desktop's script-facing services: the shell operations behind
    * KelmGlobal.ShellExecute, CreateProcess and OpenFileDialog, and the
    * KelmMisc entries of the platform (the clipboard and LuaCallNative). */
    class PlatformScriptServices
    {
    public:
        /** Registers the desktop shell with the application and the KelmMisc block
        * with the script API; call before the first runtime state starts. */
        static void Register();

        /** KelmMisc.CopyTextToClipboard: false for a missing text. */
        static bool CopyTextToClipboard(const char* text);
        /** KelmMisc.GetTextFromClipboard. */
        static const char* GetTextFromClipboard();

        /** Adds the entries to the global table KelmMisc (created when missing). */
        static void RegisterKelmMisc(lua_State* L);
    };
}
