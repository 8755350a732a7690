/*
 * Hands files and web addresses to the desktop. ShellExecute picks a route from its operation
 * text: the engine's web view, or RunOpener, which spawns the program named in the shared
 * s_openCommand. SetOpenCommand changes that program for later calls, and IsWebAddress guards the
 * external browser route.
 */
#include "platform/EditorHelper.h"

#include "platform/KelmEngineWebView.h"
#include "util/Logger.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <thread>

extern char** environ;

namespace KelmEngine
{
    namespace
    {
        std::string s_openCommand = "xdg-open";

        bool StartsWith(const char* text, const char* prefix)
        {
            return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
        }
    }

    void CEditorHelper::SetOpenCommand(const std::string& program)
    {
        s_openCommand = program.empty() ? std::string("xdg-open") : program;
    }

    const std::string& CEditorHelper::GetOpenCommand()
    {
        return s_openCommand;
    }

    bool CEditorHelper::IsWebAddress(const std::string& text)
    {
        // The colon must have text on both sides: "http:" has it at index 4 of 5 characters, so it
        // is refused, while "mailto:a" passes.
        const size_t colon = text.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
            return false;
        if (!std::isalpha(static_cast<unsigned char>(text[0])))
            return false;
        for (size_t i = 1; i < colon; ++i)
        {
            const char c = text[i];
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
                return false;
        }
        for (char c : text)
        {
            // The cast keeps UTF-8 bytes of 0x80 and above from counting as negative, and so as
            // control characters, where char is signed.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
        }
        return true;
    }

    bool CEditorHelper::RunOpener(const std::string& argument)
    {
        // A leading "-" would be read as an option of the opener.
        const std::string arg = (!argument.empty() && argument[0] == '-') ? "./" + argument : argument;
        // A local copy, because argv needs writable text.
        std::string program = s_openCommand;
        char* argv[] = {program.data(), const_cast<char*>(arg.c_str()), nullptr};
        pid_t pid = 0;
        // Searches PATH for a bare program name, and reports failure by a non-zero return value.
        if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        {
            CLogger::GetSingleton().WriteFormated("warning: %s could not be started\n", program.c_str());
            return false;
        }
        // Reap the opener without blocking the caller.
        std::thread([pid] {
            int status = 0;
            // The thread holds its own copy of pid, since it outlives this call; the exit status
            // is not passed on.
            waitpid(pid, &status, 0);
        }).detach();
        return true;
    }

    bool CEditorHelper::ShellExecute(const char* operation, const char* file, const char* parameters, const char* directory, int showCommand)
    {
        if (!operation)
            return false;
        const char* fileText = file ? file : "";
        if (std::strcmp(operation, "open") == 0)
        {
            if (StartsWith(fileText, "http:") || StartsWith(fileText, "https:"))
                KelmEngineWebView::openWebView(fileText);
            else if (std::strcmp(fileText, "explorer.exe") == 0)
                RunOpener(parameters ? parameters : "");
            else
                RunOpener(fileText);
            return true;
        }
        if (std::strcmp(operation, "openExternalBrowser") == 0)
        {
            if (IsWebAddress(fileText))
                RunOpener(fileText);
            return false;
        }
        return false;
    }
}
