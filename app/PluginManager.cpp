#include "app/PluginManager.h"

#include "app/ClassDescriptor.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineCore.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"
#include "io/archive/Archive.h"
#include "util/Logger.h"
#include "util/Platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace KelmEngine
{
namespace
{
typedef const char* (*LibDescriptionFunc)();
typedef unsigned long long (*LibVersionFunc)();
typedef int (*LibNumberClassesFunc)();
typedef ClassDescriptor* (*LibClassDescFunc)(int index);
typedef void (*LibInitFunc)(IKelmEngineCore* core);

constexpr size_t kMaxFolderResults = 50;

std::string ToLowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string CanonicalKey(const std::string& name)
{
    std::string key;
    CKelmFile::ToCanonicalFilePath(key, name, false);
    return key;
}

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

/// The real path of an existing regular file, or "".
std::string RealFilePath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(p, ec))
        return std::string();
    return p.string();
}

bool IsInsideFolder(const std::string& file, const std::string& folder)
{
    std::error_code ec;
    const std::string root = WithSlash(std::filesystem::weakly_canonical(folder, ec).string());
    return !ec && !root.empty() && file.compare(0, root.size(), root) == 0;
}

/// The name a library is opened with: ".so" appended to a file name without '.'.
std::string WithLibraryExtension(const std::string& name)
{
    return CKelmFile::GetFileName(name).find('.') == std::string::npos ? name + ".so" : name;
}

/// Whether a mounted archive came with the application rather than into the writable
/// folder, where downloaded files and files from peers land. An archive built into the
/// program counts as the application's; one whose file cannot be found does not.
bool IsApplicationPackage(const std::string& archiveName)
{
    std::string diskPath;
    if (CKelmFile::IsAbsolutePath(archiveName))
        diskPath = archiveName;
    else
    {
        const uint32_t where = CKelmFile::DoesFileExist2(archiveName.c_str(), SOURCE_DISK | SOURCE_SEARCH_PATHS | SOURCE_RESOURCES, &diskPath);
        if (where == SOURCE_RESOURCES)
            return true;
        if (where == 0)
            return false;
        if (diskPath.empty())
            diskPath = archiveName;
    }
    const std::string real = RealFilePath(diskPath);
    return !real.empty() && !IsInsideFolder(real, CKelmFile::GetWritablePath());
}

/// Writes the bytes to a new file at path (an old file or link there is removed first,
/// so the write never follows a link); false, with nothing left there, when it cannot
/// be written whole.
bool WriteNewFile(const std::string& path, const char* data, size_t size)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < size)
    {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const bool closed = ::close(fd) == 0;
    if (written == size && closed)
        return true;
    ::unlink(path.c_str());
    return false;
}

template <class F>
F Symbol(void* handle, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(handle, name));
}
} // namespace

// ---------------------------------------------------------------------------
// DLLPlugInEntity

DLLPlugInEntity::DLLPlugInEntity(const std::string& key) : m_key(key) {}

DLLPlugInEntity::~DLLPlugInEntity()
{
    if (m_bValid)
        FreeLibrary();
}

std::string DLLPlugInEntity::DeployFromArchive(const std::string& name) const
{
    CLogger& log = CLogger::GetSingleton();
    const std::string entry = WithLibraryExtension(name);
    CFileManager* files = CFileManager::GetInstance();
    FileHandle handle;
    if (!files->OpenFile(entry.c_str(), handle) || handle.m_pArchive == nullptr)
        return std::string();
    CArchive* archive = handle.m_pArchive;
    const std::string archiveName = archive->GetArchiveName();
    files->CloseFile(handle);
    // Native code from a package that was downloaded or received is never run.
    if (!IsApplicationPackage(archiveName))
    {
        log.WriteFormated("Security warning: dll file %s is in the package %s, which is not one of the application's; it is not loaded \n",
                          entry.c_str(), archiveName.c_str());
        return std::string();
    }
    CKelmFile library;
    if (!library.OpenFile(archive, entry.c_str()) || library.getBuffer() == nullptr)
        return std::string();

    const std::string folder = CKelmFile::GetWritablePath() + "temp/plugins/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // the folder is resolved before it is trusted: a link out of the writable folder is refused
    const std::string target = (std::filesystem::weakly_canonical(folder, ec) / CKelmFile::GetFileName(entry)).string();
    if (ec || !IsInsideFolder(target, CKelmFile::GetWritablePath()))
    {
        log.WriteFormated("warning: plug-in %s cannot be deployed: %s is not in the writable folder\n", entry.c_str(), folder.c_str());
        return std::string();
    }
    if (!WriteNewFile(target, library.getBuffer(), (size_t)library.getSize()))
    {
        log.WriteFormated("warning: plug-in %s could not be written to %s\n", entry.c_str(), target.c_str());
        return std::string();
    }
    log.WriteFormated("Security warning: dll file %s is deployed from zip archive to %s \n", entry.c_str(), target.c_str());
    return target;
}

std::string DLLPlugInEntity::ResolveLibraryPath(const std::string& name) const
{
    const std::vector<std::string> folders = CPluginManager::GetInstance()->GetPluginFolders();
    std::vector<std::string> candidates;
    if (CKelmFile::IsAbsolutePath(name))
        candidates.push_back(name);
    else
        for (const std::string& folder : folders)
            candidates.push_back(folder + name);

    for (std::string candidate : candidates)
    {
        if (CKelmFile::GetFileName(candidate).find('.') == std::string::npos)
            candidate += ".so";
        const std::string real = RealFilePath(candidate);
        if (real.empty())
            continue;
        for (const std::string& folder : folders)
            if (IsInsideFolder(real, folder))
                return real;
        CLogger::GetSingleton().WriteFormated(
            "warning: plug-in %s is outside the plug-in folders and is not loaded\n", candidate.c_str());
        return std::string();
    }
    return std::string();
}

void DLLPlugInEntity::Init(const char* fileName)
{
    CLogger& log = CLogger::GetSingleton();
    const std::string name = fileName ? fileName : "";
    log.WriteFormated("DLLPlugInEntity::INit %s \n", name.c_str());
    m_bInitialized = true;
    m_bValid = true;
    m_sDllFilePath = name;

    // Libraries are named "libX": the prefix goes in front of the whole text.
    std::string libName = name.size() >= 6 ? "lib" + name : name;
    std::string path = ResolveLibraryPath(libName);
    if (path.empty() && libName != name)
        path = ResolveLibraryPath(name);
    // A library that only a package of the application holds is copied out and loaded from the copy.
    if (path.empty() && !CKelmFile::IsAbsolutePath(libName))
    {
        path = DeployFromArchive(libName);
        if (path.empty() && libName != name)
            path = DeployFromArchive(name);
    }

    if (!path.empty())
    {
        dlerror();
        m_hDLL = LoadLibrary(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    }
    if (m_hDLL == nullptr)
    {
        const char* error = path.empty() ? "file not found in the plug-in folders" : dlerror();
        log.WriteFormated("warning: KelmEngine::LoadLibrary( %s ) failed because %s\n", libName.c_str(),
                          error ? error : "unknown error");
        m_bValid = false;
        log.WriteFormated("Failed loading plug-in: %s\r\n", libName.c_str());
        return;
    }

    auto libDescription = Symbol<LibDescriptionFunc>(m_hDLL, "LibDescription");
    if (libDescription)
    {
        const char* text = libDescription();
        m_sLibDescription = text ? text : "";
    }
    if (auto libVersion = Symbol<LibVersionFunc>(m_hDLL, "LibVersion"))
    {
        m_nLibVersion = libVersion();
        if (m_nLibVersion < (uint64_t)GetKelmEngineVersion())
            log.WriteFormated("warning: %s has a lower version number than the current instance of KelmEngine.\r\n",
                              path.c_str());
    }
    int count = 0;
    if (auto numberClasses = Symbol<LibNumberClassesFunc>(m_hDLL, "LibNumberClasses"))
        count = numberClasses();
    auto classDesc = Symbol<LibClassDescFunc>(m_hDLL, "LibClassDesc");
    if (libDescription && classDesc && count > 0)
    {
        for (int i = 0; i < count; ++i)
        {
            ClassDescriptor* desc = classDesc(i);
            if (desc == nullptr)
                log.WriteFormated("the %d th class in %s is not loaded \r\n", i, path.c_str());
            else
                m_classDescriptors.push_back(desc);
        }
    }
    if (auto init = Symbol<LibInitFunc>(m_hDLL, "LibInitKelmEngine"))
        init(CKelmEngineCore::GetStaticInterface());
    m_pFuncActivate = Symbol<LibActivateFunc>(m_hDLL, "LibActivate");
    log.WriteFormated("Plug-in loaded: %s version: %d \r\n", path.c_str(), (int)m_nLibVersion);
}

int DLLPlugInEntity::Activate(int type, void* data)
{
    if (!m_bValid || m_pFuncActivate == nullptr)
        return CPluginManager::E_FAIL;
    return m_pFuncActivate(type, data);
}

ClassDescriptor* DLLPlugInEntity::GetClassDescriptor(int index) const
{
    if (!m_bValid || index < 0 || index >= (int)m_classDescriptors.size())
        return nullptr;
    return m_classDescriptors[index];
}

void DLLPlugInEntity::FreeLibrary()
{
    if (m_hDLL != nullptr)
    {
        KelmEngine::FreeLibrary(m_hDLL);
        m_hDLL = nullptr;
    }
    m_pFuncActivate = nullptr;
    m_bValid = false;
}

int DLLPlugInEntity::InitDeviceObjects()
{
    m_bInitialized = true;
    return 0;
}

int DLLPlugInEntity::DeleteDeviceObjects()
{
    m_bInitialized = false;
    return 0;
}

// ---------------------------------------------------------------------------
// CPluginManager

CPluginManager::CPluginManager() = default;

CPluginManager::~CPluginManager()
{
    for (DLLPlugInEntity* entity : m_entities)
        entity->Release();
}

CPluginManager* CPluginManager::GetInstance()
{
    static CPluginManager s_instance;
    return &s_instance;
}

DLLPlugInEntity* CPluginManager::FindEntity_nolock(const std::string& key)
{
    auto it = m_byKey.find(key);
    if (it != m_byKey.end())
        return it->second;
    it = m_byLowerKey.find(ToLowerAscii(key));
    return it != m_byLowerKey.end() ? it->second : nullptr;
}

DLLPlugInEntity* CPluginManager::LoadDLL(const std::string& identifier, const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string key = CanonicalKey(fileName);
    DLLPlugInEntity* entity = FindEntity_nolock(key);
    if (entity)
    {
        if (!identifier.empty() && m_byID.find(identifier) == m_byID.end())
            m_byID[identifier] = entity;
        return entity;
    }
    entity = new DLLPlugInEntity(key);
    entity->addref();
    m_entities.push_back(entity);
    if (!identifier.empty())
        m_byID[identifier] = entity;
    m_byKey[key] = entity;
    m_byLowerKey[ToLowerAscii(key)] = entity;
    entity->Init(key.c_str());
    return entity;
}

DLLPlugInEntity* CPluginManager::GetPluginEntity(const std::string& fileName)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return FindEntity_nolock(CanonicalKey(fileName));
}

DLLPlugInEntity* CPluginManager::GetEntityByID(const std::string& identifier)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_byID.find(identifier);
    return it != m_byID.end() ? it->second : nullptr;
}

int CPluginManager::ActivateDLL(const std::string& fileName, int type, void* data)
{
    DLLPlugInEntity* entity = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        entity = FindEntity_nolock(fileName);
    }
    return entity ? entity->Activate(type, data) : E_FAIL;
}

int CPluginManager::LoadAllDLLinDirectory(const std::string& path)
{
    const std::string folder = CKelmFile::GetParentDirectoryFromPath(path, 0);
    std::vector<std::string> names;
    std::error_code ec;
    if (!folder.empty() && std::filesystem::is_directory(folder, ec))
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        {
            if (names.size() >= kMaxFolderResults)
                break;
            if (entry.is_regular_file(ec) && entry.path().extension() == ".so")
                names.push_back(entry.path().filename().string());
        }
    }
    else
    {
        CLogger::GetSingleton().WriteFormated("directory does not exist %s \n", folder.c_str());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        LoadDLL("", folder + name);
    return (int)names.size();
}

void CPluginManager::AddPluginFolder(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::string f = WithSlash(folder);
    if (!f.empty() && CKelmFile::IsAbsolutePath(f) &&
        std::find(m_extraFolders.begin(), m_extraFolders.end(), f) == m_extraFolders.end())
        m_extraFolders.push_back(f);
}

std::vector<std::string> CPluginManager::GetPluginFolders()
{
    std::string moduleDir;
    if (CKelmEngineAppBase* app = CKelmEngineAppBase::GetInstance())
        moduleDir = app->GetModuleDir();
    if (moduleDir.empty())
        moduleDir = CKelmFile::GetParentDirectoryFromPath(GetExecutablePath(), 0);
    std::vector<std::string> folders;
    if (!moduleDir.empty())
    {
        folders.push_back(WithSlash(moduleDir));
        folders.push_back(WithSlash(moduleDir) + "plugins/");
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    folders.insert(folders.end(), m_extraFolders.begin(), m_extraFolders.end());
    return folders;
}
} // namespace KelmEngine
