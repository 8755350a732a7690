#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace KelmEngine
{
    /** The kernel's numeric id of the calling thread (gettid). */
    int GetThisThreadID();
    int GetProcessID();

    /** Opens a shared library; a name without any '.' gets ".so" appended.
    * Logs the loader's message and returns null on failure. */
    void* LoadLibrary(const char* pFileName, int nFlags);
    void* GetProcAddress(void* handle, const char* sSymbolName);
    /** Closes a library handle. True when it was closed (the process's own
    * default handle is left open and also answers true). */
    bool FreeLibrary(void* handle);

    /** The file's modification time in seconds since the epoch; false when the file cannot be read. */
    bool GetLastFileWriteTime(const char* filename, time_t& ftime);

    /** Largest resident memory so far, in bytes. */
    size_t GetPeakMemoryUse();
    /** Current resident memory in bytes, 0 when unknown. */
    size_t GetCurrentMemoryUse();
    /** Full path of the running executable. */
    std::string GetExecutablePath();

    bool stdin_is_tty();
    /** Writes the prompt (when not empty), reads one line from standard input
    * without its line break. False at end of input. Lines of any length are read whole. */
    bool ReadLine(std::string& str, const char* prompt);
}

/** One entry of a directory search. */
struct _finddata_t
{
    char name[512];
    uint32_t attrib; // 0 regular file, 0x10 directory
    int64_t size;
};

/** Directory search in the style of the Windows C library: the pattern is a
* folder path and a shell-style name pattern. Searches are not nested: closing
* any search invalidates every open handle. Not thread-safe. */
int64_t _findfirst(const char* pattern, _finddata_t* data);
int _findnext(int64_t handle, _finddata_t* data);
int _findclose(int64_t handle);
