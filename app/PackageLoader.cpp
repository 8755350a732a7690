#include "app/PackageLoader.h"

#include "app/AppStartup.h"
#include "app/CommandLineParams.h"
#include "app/QELPackageConfig.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"
#include "io/SearchResult.h"
#include "io/archive/Archive.h"
#include "util/Logger.h"
#include "util/Platform.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace KelmEngine
{
namespace
{
constexpr unsigned kPackageRootDirectory = 0;
constexpr int kParentLookupAttempts = 5;
const char* const kDescriptionName = "package.qel";

bool ExistsOnDisk(const std::string& path)
{
    return CKelmFile::DoesFileExist(path.c_str(), false, false);
}

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

/// The description is text: it ends at its first zero byte (the buffer of an
/// opened file always has one after its bytes).
int DescriptionLength(CKelmFile& file)
{
    return (int)std::strlen(file.getBuffer());
}

/// Mounts the archive if needed and returns it, or null.
CArchive* GetOrOpenArchive(CFileManager* fm, const std::string& name)
{
    CArchive* archive = fm->GetArchive(name);
    if (!archive && fm->OpenArchive(name))
        archive = fm->GetArchive(name);
    return archive;
}
} // namespace

CPackageLoader::CPackageLoader(CCommandLineParams& params, IStartupHost& host) : m_params(params), m_host(host) {}

bool CPackageLoader::FindKelmEngineDirectory(const char* /*hint*/)
{
    const std::string exe = GetExecutablePath();
    if (exe.empty())
        return true;
    m_sModuleDir = CKelmFile::GetParentDirectoryFromPath(exe, 0);
    std::string candidate = m_sModuleDir + "packages";
    if (!ExistsOnDisk(candidate))
    {
        candidate = CKelmFile::GetParentDirectoryFromPath(m_sModuleDir, 1) + "packages";
        if (!ExistsOnDisk(candidate))
            candidate.clear();
    }
    if (!candidate.empty())
        m_sPackagesDir = candidate + "/";
    return true;
}

void CPackageLoader::LoadPackages()
{
    CLogger& log = CLogger::GetSingleton();
    const std::string root = CKelmFile::GetCurDirectory(kPackageRootDirectory);
    log.WriteFormated("KelmEngine Root Dir is %s\n", root.c_str());

    std::string mainFile;
    if (LoadQELPackage("qel_packages/main/", &mainFile) && !mainFile.empty())
        m_host.LoadFileInMainState(mainFile);

    if (const char* packages = m_params.GetAppCommandLineByParam("loadpackage", nullptr))
    {
        std::vector<std::string> items;
        StringHelper::split(packages, ";", items);
        for (const std::string& item : items)
        {
            std::string itemMain;
            if (LoadQELPackage(item, &itemMain) && !itemMain.empty())
                m_host.LoadFileInMainState(itemMain);
        }
    }

    LoadPackagesInFolder(root);
    if (m_sPackagesDir.empty())
        m_sPackagesDir = root;
    log.WriteFormated("./packages dir: %s\n", m_sPackagesDir.c_str());
    if (m_sPackagesDir != root)
        LoadPackagesInFolder(m_sPackagesDir);
}

std::string CPackageLoader::FindPackageFolder(const std::string& dir)
{
    const std::string& devDir = CKelmFile::GetDevDirectory();
    if (!devDir.empty())
    {
        std::string candidate = CKelmFile::GetAbsolutePath(dir, devDir);
        if (CKelmFile::DoesFileExist2(candidate.c_str(), SOURCE_DISK))
            return candidate;
    }
    if (CKelmFile::IsAbsolutePath(dir) && CKelmFile::DoesFileExist2(dir.c_str(), SOURCE_DISK))
        return dir;
    {
        std::string candidate = CKelmFile::GetAbsolutePath(dir, CKelmFile::GetCurDirectory(kPackageRootDirectory));
        if (CKelmFile::DoesFileExist2(candidate.c_str(), SOURCE_DISK))
            return candidate;
    }
    const char* disableParent = m_params.GetAppCommandLineByParam("disable-parent-package-lookup", "false");
    if (disableParent && std::string(disableParent) == "false" && !m_sModuleDir.empty())
    {
        std::string current = m_sModuleDir;
        for (int i = 0; i < kParentLookupAttempts && !current.empty(); ++i)
        {
            std::string candidate = CKelmFile::GetAbsolutePath(dir, current);
            if (CKelmFile::DoesFileExist2(candidate.c_str(), SOURCE_DISK))
                return candidate;
            current = CKelmFile::GetParentDirectoryFromPath(current, 1);
        }
    }
    return std::string();
}

bool CPackageLoader::LoadZipPackage(const std::string& path, const std::string& dir, std::string* mainFile)
{
    CFileManager* fm = CFileManager::GetInstance();
    const std::string archiveName = dir + ".zip";
    CArchive* archive = nullptr;
    const std::string& devDir = CKelmFile::GetDevDirectory();
    if (!devDir.empty())
        archive = GetOrOpenArchive(fm, CKelmFile::GetAbsolutePath(archiveName, devDir));
    if (!archive)
        archive = GetOrOpenArchive(fm, archiveName);
    if (!archive)
        return false;

    CQELPackageConfig config;
    {
        CKelmFile description;
        if (description.OpenFile(archive, kDescriptionName) && description.getBuffer())
        {
            config.open(description.getBuffer(), DescriptionLength(description));
        }
        else
        {
            // The description may sit inside one top-level folder of the
            // archive: that folder is then stripped from the entry names.
            CSearchResult found;
            archive->FindFiles(found, "", "*/package.qel", 0);
            if (found.GetNumOfResult() == 0)
            {
                // Wildcards do not cross folders in every archive search; the
                // regular-expression form finds a description one folder down.
                archive->FindFiles(found, "", ":^[^/]+/package\\.qel$", 0);
            }
            if (found.GetNumOfResult() > 0)
            {
                const std::string match = found.GetItem(0);
                CKelmFile nested;
                if (nested.OpenFile(archive, match.c_str()) && nested.getBuffer())
                {
                    const size_t suffix = std::char_traits<char>::length("/package.qel");
                    archive->SetBaseDirectory(match.substr(0, match.size() - suffix).c_str());
                    config.open(nested.getBuffer(), DescriptionLength(nested));
                }
            }
        }
    }
    // An archive without a description stays mounted but is no package.
    if (!config.IsOpened())
        return false;

    if (!config.IsSearchPath())
    {
        archive->SetRootDirectory(path);
        if (!config.GetMainFile().empty())
            config.SetMainFile(CKelmFile::GetAbsolutePath(config.GetMainFile(), path));
    }
    if (mainFile)
        *mainFile = config.GetMainFile();
    return true;
}

bool CPackageLoader::LoadQELPackage(const std::string& path, std::string* mainFile)
{
    if (!path.empty() && path.back() == '/')
    {
        const std::string dir = path.substr(0, path.size() - 1);
        const std::string folder = FindPackageFolder(dir);
        if (folder.empty())
        {
            if (LoadZipPackage(path, dir, mainFile))
                return true;
        }
        else
        {
            CQELPackageConfig config;
            config.open((folder + "/" + kDescriptionName).c_str(), SOURCE_DISK);
            if (config.IsOpened() && !config.IsSearchPath() && !config.GetMainFile().empty())
            {
                const bool relativeToFound = path.size() >= 4 && (StartsWith(path, "./") || StartsWith(path, "../"));
                config.SetMainFile(CKelmFile::GetAbsolutePath(config.GetMainFile(), relativeToFound ? folder : path));
            }
            if (mainFile)
                *mainFile = config.GetMainFile();
            if (config.IsSearchPath())
                return CFileManager::GetInstance()->AddSearchPath(folder.c_str(), 0);
            return true;
        }
    }
    if (ExistsOnDisk(path))
        return CFileManager::GetInstance()->OpenArchive(path);
    return false;
}

void CPackageLoader::LoadPackagesInFolder(const std::string& folder)
{
    CFileManager* fm = CFileManager::GetInstance();
    std::vector<std::string> names;
    if (CSearchResult* found = fm->SearchFiles(folder, "main*.pkg", "", 0, 1000, 0))
    {
        for (int i = 0; i < found->GetNumOfResult(); ++i)
            names.push_back(found->GetItem(i));
    }
    // Archives answer in mount order: the greatest name first.
    std::sort(names.begin(), names.end(), std::greater<std::string>());
    if (names.empty())
    {
        if (ExistsOnDisk("main.pkg") || ExistsOnDisk("main.zip"))
            names.push_back("main.zip");
        for (const char* name : {"main_64bits.pkg", "main_full.pkg", "main_full_64bits.pkg"})
            if (ExistsOnDisk(name))
                names.push_back(name);
    }
    for (const std::string& name : names)
    {
        // Skip the 32-bit archives (named like main_32bits.pkg).
        if (name.size() >= 12 && name.compare(name.size() - 11, 4, "_32b") == 0)
            continue;
        if (fm->OpenArchive(name))
            continue;
        if (fm->OpenArchive(folder + name))
            continue;
        CLogger::GetSingleton().WriteFormated("failed loading package: %s%s\n", folder.c_str(), name.c_str());
    }
}
} // namespace KelmEngine
