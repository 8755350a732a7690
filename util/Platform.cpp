/*
 * Wraps Linux and POSIX calls for process ids, shared libraries, memory figures, console input and
 * directory searches behind plain functions. The directory search keeps state between calls: a
 * table of open searches whose index is the handle. _findfirst adds an entry and calls _findnext
 * for the first match, later _findnext calls advance the same stream, and _findclose empties the
 * table. A search that has run out of entries keeps its stream open until that close.
 */
#include "util/Platform.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace KelmEngine
{
    int GetThisThreadID()
    {
        return (int)syscall(SYS_gettid);
    }

    int GetProcessID()
    {
        return (int)getpid();
    }

    void* LoadLibrary(const char* pFileName, int nFlags)
    {
        if (pFileName == nullptr)
            return nullptr;
        std::string name(pFileName);
        if (name.find('.') == std::string::npos)
            name += ".so";
        void* handle = dlopen(name.c_str(), nFlags);
        if (handle == nullptr)
        {
            // dlerror clears the pending message as it returns it, so it is read once into err.
            const char* err = dlerror();
            if (err)
                CLogger::GetSingleton().AddLogStr(err);
        }
        return handle;
    }

    void* GetProcAddress(void* handle, const char* sSymbolName)
    {
        if (sSymbolName == nullptr)
            return nullptr;
        return dlsym(handle, sSymbolName);
    }

    bool FreeLibrary(void* handle)
    {
        // On Linux RTLD_DEFAULT is a null pointer, so releasing the null result of a failed
        // LoadLibrary also answers true.
        if (handle == RTLD_DEFAULT)
            return true;
        return dlclose(handle) == 0;
    }

    bool GetLastFileWriteTime(const char* filename, time_t& ftime)
    {
        struct stat st;
        if (filename == nullptr || stat(filename, &st) != 0)
            return false;
        ftime = st.st_mtime;
        return true;
    }

    size_t GetPeakMemoryUse()
    {
        struct rusage usage;
        if (getrusage(RUSAGE_SELF, &usage) != 0)
            return 0;
        return (size_t)usage.ru_maxrss * 1024; // kilobytes on Linux
    }

    size_t GetCurrentMemoryUse()
    {
        FILE* f = fopen("/proc/self/statm", "r");
        if (f == nullptr)
            return 0;
        long pages = 0, resident = 0;
        // The first two fields are the total and resident sizes in pages, hence the multiplication
        // by the page size below.
        int n = fscanf(f, "%ld %ld", &pages, &resident);
        fclose(f);
        if (n != 2)
            return 0;
        return (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
    }

    std::string GetExecutablePath()
    {
        std::vector<char> buf(4096);
        for (;;)
        {
            ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0)
                return std::string();
            // readlink truncates silently and adds no terminator. A result that fills the buffer
            // may be cut off, so only a shorter one is accepted, and its length is passed on
            // explicitly.
            if ((size_t)n < buf.size())
                return std::string(buf.data(), (size_t)n);
            buf.resize(buf.size() * 2);
        }
    }

    bool stdin_is_tty()
    {
        return isatty(STDIN_FILENO) != 0;
    }

    bool ReadLine(std::string& str, const char* prompt)
    {
        if (prompt && prompt[0] != '\0')
        {
            fputs(prompt, stdout);
            fflush(stdout);
        }
        // read the whole line, however long
        std::string line;
        char buf[512];
        bool gotAny = false;
        // fgets stores at most 511 characters, so a 1000-character line arrives as 511, then 489
        // with the line break. A last line that ends without a break is still returned, since
        // gotAny is set.
        while (fgets(buf, sizeof(buf), stdin) != nullptr)
        {
            gotAny = true;
            size_t n = strlen(buf);
            line.append(buf, n);
            if (n > 0 && buf[n - 1] == '\n')
                break;
        }
        if (!gotAny)
            return false;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        str = line;
        return true;
    }
}

//
// directory search
//
namespace
{
    struct FindSearch
    {
        DIR* dir;
        std::string pattern;
        std::string path; // ends with '/'
    };

    std::vector<FindSearch*>& FileInfoTable()
    {
        static std::vector<FindSearch*> s_fileInfo;
        return s_fileInfo;
    }

    void CloseAllSearches()
    {
        for (FindSearch* s : FileInfoTable())
        {
            if (s)
            {
                if (s->dir)
                    closedir(s->dir);
                delete s;
            }
        }
        // After this, old handles fail the range check in _findnext until new searches take the
        // same indexes.
        FileInfoTable().clear();
    }
}

int64_t _findfirst(const char* pattern, _finddata_t* data)
{
    if (pattern == nullptr || data == nullptr)
        return -1;
    std::string full(pattern);
    size_t slash = full.rfind('/');
    std::string dirPath, namePattern;
    if (slash == std::string::npos)
    {
        dirPath = "./";
        namePattern = full;
    }
    else
    {
        dirPath = full.substr(0, slash + 1);
        namePattern = full.substr(slash + 1);
    }
    DIR* dir = opendir(dirPath.c_str());
    if (dir == nullptr)
        return -1;
    auto& table = FileInfoTable();
    table.push_back(new FindSearch{dir, namePattern, dirPath});
    int64_t handle = (int64_t)table.size() - 1;
    if (_findnext(handle, data) != 0)
    {
        // nothing found: the search is finished, so its stream is closed at once
        FindSearch* s = table[(size_t)handle];
        closedir(s->dir);
        delete s;
        // The failed search is the last entry, so removing it leaves the indexes of other handles
        // unchanged.
        table.pop_back();
        return -1;
    }
    return handle;
}

int _findnext(int64_t handle, _finddata_t* data)
{
    auto& table = FileInfoTable();
    if (handle < 0 || (uint64_t)handle >= table.size() || table[(size_t)handle] == nullptr || data == nullptr)
        return -1;
    FindSearch* s = table[(size_t)handle];
    struct dirent* entry;
    while ((entry = readdir(s->dir)) != nullptr)
    {
        // Without FNM_PERIOD a leading dot is no special case, so "*" also yields "." and "..".
        if (fnmatch(s->pattern.c_str(), entry->d_name, FNM_PATHNAME) != 0)
            continue;
        std::string path = s->path + entry->d_name;
        struct stat st;
        // stat follows symbolic links, so a link is reported as its target; a dangling one is
        // logged and skipped.
        if (stat(path.c_str(), &st) != 0)
        {
            KelmEngine::CLogger::GetSingleton().WriteFormated("Cannot stat %s\n", path.c_str());
            continue;
        }
        if (S_ISREG(st.st_mode))
            data->attrib = 0;
        else if (S_ISDIR(st.st_mode))
            data->attrib = 0x10;
        else
            continue;
        data->size = (int64_t)st.st_size;
        strncpy(data->name, entry->d_name, sizeof(data->name) - 1);
        // strncpy writes no terminator when the source fills the space it was given.
        data->name[sizeof(data->name) - 1] = '\0';
        return 0;
    }
    return -1;
}

int _findclose(int64_t handle)
{
    // Accepts the failure value of _findfirst, so callers may close without checking.
    if (handle == -1)
        return 0;
    auto& table = FileInfoTable();
    if (handle < 0 || (uint64_t)handle >= table.size() || table[(size_t)handle] == nullptr)
        return -1;
    // searches are not nested: closing one ends them all (and closes their streams)
    CloseAllSearches();
    return 0;
}
