#pragma once
#include <string>

namespace KelmEngine
{
/// Names the game-loop file (the script the simulation driver activates on
/// every game-loop interval) and, optionally, the engine configuration file.
/// A process-wide singleton; main thread only.
class CBootStrapper
{
public:
    CBootStrapper();

    static CBootStrapper* GetSingleton();

    /// The game-loop file back to the default; the configuration file stays.
    void LoadDefault();
    /// True while the game-loop file is the default.
    bool IsEmpty() const;

    const std::string& GetMainLoopFile() const { return m_sMainLoopFile; }
    void SetMainLoopFile(const std::string& file) { m_sMainLoopFile = file; }
    const std::string& GetConfigFile() const { return m_sConfigFile; }
    void SetConfigFile(const std::string& file) { m_sConfigFile = file; }

    /// Reads a boot-strapper file (default "config/bootstrapper.xml"), or takes
    /// a ".lua"/".qel" name directly as the game-loop file. False when the file
    /// cannot be read.
    bool LoadFromFile(const std::string& fileName);
    /// Writes the game-loop file as a boot-strapper file (default
    /// "config/bootstrapper.xml").
    bool SaveToFile(const std::string& fileName);

    static const char* DefaultMainLoopFile() { return "(gl)script/gameinterface.lua"; }
    static const char* DefaultBootStrapperFile() { return "config/bootstrapper.xml"; }
    static const char* FallbackMainLoopFile() { return "script/apps/WebServer/WebServer.lua"; }

private:
    std::string m_sMainLoopFile;
    std::string m_sConfigFile;
};
} // namespace KelmEngine
