#pragma once
#include <cstdint>
#include <string>

namespace KelmEngine
{
/// The description "package.qel" of one package: whether its folder becomes a
/// search path, the file to load when it is mounted, and the game-loop file it
/// names. Descriptions come from outside the engine: the names they hold must
/// stay inside the package (relative, no ".." that climbs out of it).
class CQELPackageConfig
{
public:
    CQELPackageConfig() = default;

    /// Reads the description file (from the given sources, default all) and
    /// parses it; a file that cannot be opened leaves the object unchanged.
    void open(const char* fileName, uint32_t whereToOpen = 7);
    /// Parses a description text: one table constructor of pure data.
    void open(const char* text, int length);

    bool IsOpened() const { return m_bOpened; }
    bool IsSearchPath() const { return m_bSearchPath; }
    void IsSearchPath(bool searchPath) { m_bSearchPath = searchPath; }
    const std::string& GetMainFile() const { return m_sMainFile; }
    void SetMainFile(const std::string& file) { m_sMainFile = file; }
    const std::string& GetBootstrapper() const { return m_sBootstrapper; }
    void SetBootstrapper(const std::string& file) { m_sBootstrapper = file; }

    /// True for a relative path that does not climb out of its folder. A
    /// leading runtime-state name in parentheses, such as "(gl)", is ignored.
    static bool IsPathInsidePackage(const std::string& path);

private:
    bool m_bOpened = false;
    bool m_bSearchPath = true;
    std::string m_sMainFile;
    std::string m_sBootstrapper;
};
} // namespace KelmEngine
