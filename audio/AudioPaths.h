#pragma once
#include <string>

namespace KelmEngine
{
/// The file a script or recording may write: a relative name is placed under
/// the writable folder; ".." and symbolic links are resolved before the
/// sandbox test. Empty when the target is refused.
std::string ResolveWritableAudioFile(const std::string& name);
} // namespace KelmEngine
