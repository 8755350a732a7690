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
                if (lua_type(L, index) != LUA_TTABLE)
                    return false;
                return CFileDialog::OpenFileDialog(luabind::object(luabind::from_stack(L, index)));
            }
        };

        /** The last text read, kept for the caller's copy. */
        std::string s_clipboardText;
    }

    void PlatformScriptServices::Register()
    {
        static CDesktopShell s_shell;
        IPlatformShell::SetInstance(&s_shell);
        // KelmMisc is the first namespace of the GUI's registrations; the GUI
        // script API takes the slot over with the whole namespace.
        KelmScripting::SetScriptApiBlock(KelmScripting::ScriptApiBlock::UI, &PlatformScriptServices::RegisterKelmMisc);
    }

    bool PlatformScriptServices::CopyTextToClipboard(const char* text)
    {
        return text != nullptr && CPlatformClipboard::CopyTextToClipboard(text);
    }

    const char* PlatformScriptServices::GetTextFromClipboard()
    {
        s_clipboardText = CPlatformClipboard::GetTextFromClipboard();
        return s_clipboardText.c_str();
    }

    void PlatformScriptServices::RegisterKelmMisc(lua_State* L)
    {
        using namespace luabind;
        module(L)[namespace_("KelmMisc")[def("GetTextFromClipboard", &PlatformScriptServices::GetTextFromClipboard),
            def("CopyTextToClipboard", &PlatformScriptServices::CopyTextToClipboard),
            def("LuaCallNative", &PlatformBridge::LuaCallNative)]];
    }
}
