#pragma once
#include "core/RefCounted.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace KelmEngine
{
class ClassDescriptor;

/// One plug-in library: its file, description, version, class descriptors
/// and activation entry. Created by the plug-in manager and kept for the life
/// of the process; a failed load leaves an entity that is not valid. Its own
/// operations take no lock.
class DLLPlugInEntity : public CRefCounted
{
public:
    typedef int (*LibActivateFunc)(int type, void* data);

    explicit DLLPlugInEntity(const std::string& key);
    ~DLLPlugInEntity() override;

    /// Asset type number of plug-in entities.
    int GetAssetType() const { return 11; }
    const std::string& GetKey() const { return m_key; }
    bool IsInitialized() const { return m_bInitialized; }
    bool IsValid() const { return m_bValid; }

    /// Finds the library in the plug-in folders, opens it by absolute path and
    /// reads its entry points.
    void Init(const char* fileName);
    /// Calls the activation entry; 0x80000008 when not valid or without one.
    int Activate(int type, void* data);
    int GetNumberOfClasses() const { return (int)m_classDescriptors.size(); }
    /// Null for an index out of range and for an entity that is not valid.
    ClassDescriptor* GetClassDescriptor(int index) const;
    const char* GetLibDescription() const { return m_sLibDescription.c_str(); }
    const char* GetDLLFilePath() const { return m_sDllFilePath.c_str(); }
    uint64_t GetLibVersion() const { return m_nLibVersion; }
    /// Closes the library and marks the entity not valid.
    void FreeLibrary();

    int InitDeviceObjects();
    int DeleteDeviceObjects();

private:
    /// The absolute path of the library inside a plug-in folder, or "".
    std::string ResolveLibraryPath(const std::string& name) const;
    /// Copies a library that a mounted package holds to "temp/plugins/" under the
    /// writable folder; the copy's absolute path, or "" when the library is in no
    /// package, its package lies in the writable folder, or the copy fails.
    std::string DeployFromArchive(const std::string& name) const;

    std::string m_key;
    bool m_bInitialized = false;
    bool m_bValid = true;
    std::string m_sDllFilePath;
    std::vector<ClassDescriptor*> m_classDescriptors;
    std::string m_sLibDescription;
    uint64_t m_nLibVersion = 0;
    void* m_hDLL = nullptr;
    LibActivateFunc m_pFuncActivate = nullptr;
};

/// The loaded plug-in libraries, by file name and optionally by identifier.
/// A process-wide singleton; any thread may use it (a recursive mutex guards
/// the maps and the loading). Libraries are opened only from the plug-in
/// folders (the engine's module folder, its "plugins/" sub-folder and folders
/// added with AddPluginFolder), always by absolute path.
class CPluginManager
{
public:
    enum { E_FAIL = (int)0x80000008 };

    CPluginManager();
    ~CPluginManager();

    static CPluginManager* GetInstance();

    /// The entity of the file (never null); the library is loaded when the entity is new.
    DLLPlugInEntity* LoadDLL(const std::string& identifier, const std::string& fileName);
    DLLPlugInEntity* GetPluginEntity(const std::string& fileName);
    /// Calls the library's activation entry outside the manager's lock.
    int ActivateDLL(const std::string& fileName, int type, void* data);
    /// Loads every plug-in library of the path's folder; returns the number found.
    int LoadAllDLLinDirectory(const std::string& path);
    DLLPlugInEntity* GetEntityByID(const std::string& identifier);

    /// Adds a folder (absolute) from which plug-ins may be loaded.
    void AddPluginFolder(const std::string& folder);
    /// The plug-in folders, each absolute and ending with '/'.
    std::vector<std::string> GetPluginFolders();

private:
    DLLPlugInEntity* FindEntity_nolock(const std::string& key);

    std::recursive_mutex m_mutex;
    std::map<std::string, DLLPlugInEntity*> m_byID;
    std::map<std::string, DLLPlugInEntity*> m_byKey;
    std::map<std::string, DLLPlugInEntity*> m_byLowerKey;
    std::vector<DLLPlugInEntity*> m_entities;
    std::vector<std::string> m_extraFolders;
};
} // namespace KelmEngine
