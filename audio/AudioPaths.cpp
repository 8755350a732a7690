/*
 * Turns a requested file name into a canonical path inside the writable area; each refusal comes
 * back as an empty string.
 */
#include "audio/AudioPaths.h"

#include "io/KelmFile.h"

#include <filesystem>

namespace KelmEngine
{
std::string ResolveWritableAudioFile(const std::string& name)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return std::string();
    std::filesystem::path path(name);
    if (path.is_relative())
        path = std::filesystem::path(CKelmFile::GetWritablePath()) / path;
    std::error_code ec;
    // weakly_canonical also accepts a path whose last parts do not exist yet, so new files can be
    // named.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    if (ec || resolved.empty() || !resolved.has_filename())
        return std::string();
    const std::string full = resolved.string();
    if (!CKelmFile::IsWritablePath(full))
        return std::string();
    return full;
}
} // namespace KelmEngine
