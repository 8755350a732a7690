/*
 * Gives tests a folder of their own on disk and lets them point the engine's path services at it,
 * with helpers to read and write whole files. Declare the folder object before the path services
 * object: destruction runs in reverse, so the services are unregistered before the folder goes
 * away.
 */
#pragma once

#include "util/PathServices.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <ftw.h>

namespace KelmTest
{
    /** A unique folder under /tmp, removed with everything in it at the end. */
    class TempDir
    {
    public:
        TempDir()
        {
            /* mkdtemp replaces the X characters in place, so this must be a writable array and not
               a pointer to a literal. */
            char tmpl[] = "/tmp/kelm_util_test_XXXXXX";
            const char* p = mkdtemp(tmpl);
            m_path = p ? std::string(p) + "/" : std::string("/tmp/");
        }
        ~TempDir()
        {
            nftw(m_path.c_str(), [](const char* fpath, const struct stat*, int, struct FTW*) { return ::remove(fpath); },
                16, FTW_DEPTH | FTW_PHYS);
        }
        /** The folder, ending with '/'. */
        const std::string& path() const { return m_path; }
        std::string file(const std::string& name) const { return m_path + name; }

    private:
        std::string m_path;
    };

    /** Path services whose writable folder is a temp folder. */
    class TempPathServices : public KelmEngine::IPathServices
    {
    public:
        /* Registers this object's own address, so it must outlive every use of the path services.
           The destructor sets null and does not restore an earlier registration, so keep one
           instance alive at a time. */
        explicit TempPathServices(const std::string& dir) : m_dir(dir) { KelmEngine::SetPathServices(this); }
        ~TempPathServices() override { KelmEngine::SetPathServices(nullptr); }
        std::string GetWritablePath() override { return m_dir; }
        bool IsAbsolutePath(const std::string& path) override { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }
    private:
        std::string m_dir;
    };

    /* A file that cannot be opened gives an empty string, just like an empty file. */
    inline std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    /** Writes a whole file, making the folders it lies in first. */
    inline void WriteFile(const std::string& path, const std::string& content)
    {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent);
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
}
