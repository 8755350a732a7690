#pragma once
#include <string>

namespace KelmEngine
{
class CCommandLineParams;
class IStartupHost;

/// Finds the engine's module and packages folders and mounts packages: the
/// main package folder, the folders the command line names under
/// "loadpackage", and the "main*.pkg" archives of the root and packages
/// folders. The application object owns one and forwards its package
/// operations to it; mounted archives and search paths live in the file
/// manager for the rest of the process.
class CPackageLoader
{
public:
    CPackageLoader(CCommandLineParams& params, IStartupHost& host);
    virtual ~CPackageLoader() = default;

    /// Finds the module folder (the executable's) and its "packages" folder
    /// (beside it or one folder up). Always true.
    bool FindKelmEngineDirectory(const char* hint = nullptr);
    /// Mounts the start-up packages and queues their main files.
    void LoadPackages();
    /// Mounts one package: a folder path ending in '/' (sought in the
    /// development folder, as an absolute path, under the root folder, then
    /// in the module folder and its parents, then as a ".zip" archive), or an
    /// archive file. mainFile, when given, receives the package's main file.
    virtual bool LoadQELPackage(const std::string& path, std::string* mainFile = nullptr);
    /// Mounts the "main*.pkg" archives of a folder (ending with a separator),
    /// greatest name first.
    static void LoadPackagesInFolder(const std::string& folder);

    const std::string& GetModuleDir() const { return m_sModuleDir; }
    void SetModuleDir(const std::string& dir) { m_sModuleDir = dir; }
    const std::string& GetPackagesDir() const { return m_sPackagesDir; }
    void SetPackagesDir(const std::string& dir) { m_sPackagesDir = dir; }

private:
    /// The folder of the package D (its path without the trailing '/'), or "".
    std::string FindPackageFolder(const std::string& dir);
    bool LoadZipPackage(const std::string& path, const std::string& dir, std::string* mainFile);

    CCommandLineParams& m_params;
    IStartupHost& m_host;
    std::string m_sModuleDir;
    std::string m_sPackagesDir;
};
} // namespace KelmEngine
