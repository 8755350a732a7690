/*
 * Connects the application's shell interface to the desktop implementations. Register installs one
 * stateless adapter, and calls made through IPlatformShell are then forwarded to the editor
 * helper, file dialog, clipboard or native bridge. The adapter itself adds just argument checks
 * and conversions.
 */
#include "platform/PlatformScriptServices.h"

#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "app/IPlatformShell.h"
#include "platform/Clipboard.h"
#include "platform/EditorHelper.h"
#include "platform/FileDialog.h"
#include "platform/PlatformBridge.h"

#include <string>

namespace KelmEngine
{
    namespace
    {
        class CDesktopShell : public IPlatformShell
        {
        public:
            bool ShellExecute(const char* operation, const char* file, const char* parameters) override
            {
                return CEditorHelper::ShellExecute(operation, file, parameters, nullptr, 0);
            }
            bool CreateProcess(const char* path, const char* arguments, bool wait) override
            {
                return CEditorHelper::CreateProcess(path, arguments, wait);
            }
            bool OpenFileDialog(lua_State* L, int index) override
            {
                // Checked before the stack value is wrapped, so a call without an options table
                // returns false and opens no dialog.
                if (lua_type(L, index) != LUA_TTABLE)
                    return false;
                return CFileDialog::OpenFileDialog(luabind::object(luabind::from_stack(L, index)));
            }
            std::string GetTextFromClipboard() override { return CPlatformClipboard::GetTextFromClipboard(); }
            bool CopyTextToClipboard(const char* text) override
            {
                // The null test runs first, so a null text gives false and leaves the clipboard
                // alone.
                return text != nullptr && CPlatformClipboard::CopyTextToClipboard(text);
            }
            std::string LuaCallNative(const luabind::object& arg) override { return PlatformBridge::LuaCallNative(arg); }
        };
    }

    void PlatformScriptServices::Register()
    {
        // SetInstance receives a pointer, so the shell must outlive this call; being static, it
        // does. Registering again passes the same object.
        static CDesktopShell s_shell;
        IPlatformShell::SetInstance(&s_shell);
    }
}
