#pragma once

#include <cstdio>
#include <string>

namespace KelmEngine
{
    /** The few path services that the utilities need from the file layer.
    * The file layer registers its implementation at start-up; until then a
    * default answers: the writable folder is the current working folder
    * (ending with '/'), and a path is absolute when it begins with '/' or '\\'. */
    class IPathServices
    {
    public:
        virtual ~IPathServices() = default;
        /** The writable folder, ending with a separator. */
        virtual std::string GetWritablePath() = 0;
        /** True when the path is absolute; an empty path is not. */
        virtual bool IsAbsolutePath(const std::string& path) = 0;
        /** Opens a log file for writing with a C stream mode ("w+" or "a+"), as the file
        * layer writes files (in its sandbox only where scripts may write); null when it
        * cannot. The default opens it by name. */
        virtual FILE* OpenLogFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
        /** Opens the application log's file, whose name the engine chose (the command line or
        * the writable folder), never a script: beneath the writable folder as OpenLogFile opens
        * a file, elsewhere by its name also in the sandbox (no script writes there). The
        * default opens it by name. */
        virtual FILE* OpenEngineLogFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }
    };

    /** Registers the path services (not owned; must outlive their use). Null restores the default. */
    void SetPathServices(IPathServices* services);
    /** The registered path services, or the default ones. Never null. */
    IPathServices* GetPathServices();
}
