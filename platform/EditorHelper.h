#pragma once

#include <string>
#include <vector>

namespace KelmEngine
{
    /** The shell service: opens files and web addresses with the desktop's opener.
    * Static operations only. */
    class CEditorHelper
    {
    public:
        static bool OpenWithDefaultEditor(const char* file, bool wait) { return false; }
        static bool CreateEmptyCharacterEventFile(const char* file, const char* objectName) { return false; }
        static bool CreateProcess(const char* application, const char* commandLine, bool wait) { return false; }
        /** "open": http(s) addresses open in the engine's web view, anything else with
        * the system opener (the parameters instead of the file when the file is
        * "explorer.exe"); true. "openExternalBrowser": the address opens in the default
        * browser; false. Any other operation: false. */
        static bool ShellExecute(const char* operation, const char* file, const char* parameters, const char* directory, int showCommand);

        /** The opener program ("xdg-open"); it receives the text as its one argument,
        * never through a command shell. */
        static void SetOpenCommand(const std::string& program);
        static const std::string& GetOpenCommand();
        /** Starts the opener with one argument without waiting; false when it cannot start. */
        static bool RunOpener(const std::string& argument);
        /** True for text of the form scheme ":" rest, with a scheme of letters,
        * digits, "+", "-" and "." that begins with a letter. */
        static bool IsWebAddress(const std::string& text);
    };
}
