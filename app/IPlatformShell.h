#pragma once

#include <string>

struct lua_State;

namespace luabind
{
class object;
}

namespace KelmEngine
{
/// The desktop shell's operations that scripts reach through KelmGlobal:
/// opening files and web addresses, starting processes and the open-file
/// dialog. The platform shell registers its implementation at start-up; the
/// default does nothing and answers false. Main thread only.
class IPlatformShell
{
public:
    virtual ~IPlatformShell() = default;
    /// "open" opens a web address in the engine's web view or a file with the
    /// desktop's opener; "openExternalBrowser" opens the user's browser.
    virtual bool ShellExecute(const char* operation, const char* file, const char* parameters) { return false; }
    virtual bool CreateProcess(const char* path, const char* arguments, bool wait) { return false; }
    /// The open-file dialog with the options table at index of L.
    virtual bool OpenFileDialog(lua_State* L, int index) { return false; }
    /// The system clipboard's text, or "".
    virtual std::string GetTextFromClipboard() { return std::string(); }
    virtual bool CopyTextToClipboard(const char* text) { return false; }
    /// The native platform call of KelmMisc.LuaCallNative; "" without one.
    virtual std::string LuaCallNative(const luabind::object& arg) { return std::string(); }

    /// The registered shell (not owned); null restores the default.
    static void SetInstance(IPlatformShell* shell);
    static IPlatformShell& GetInstance();
};
} // namespace KelmEngine
