#pragma once
#include <string>
#include <utility>
#include <vector>

namespace KelmEngine
{
/// One script callback queued by a scene object or a GUI control during the
/// frame: the script file and the code to run with it, the event that queued
/// it (0 for none) and the object that queued it. The script frame posts the
/// list to a runtime state and empties it; it never reads the owner, which may
/// be gone by then.
struct PendingScript
{
    PendingScript() = default;
    /// Each string is made straight from what is given (copied or moved): an entry is built in
    /// place in the list with no temporary strings.
    template <class File, class Code>
    PendingScript(File&& file_, Code&& code_, int eventId_ = 0, const void* owner_ = nullptr)
        : file(std::forward<File>(file_)), code(std::forward<Code>(code_)), eventId(eventId_), owner(owner_)
    {
    }

    std::string file;
    std::string code;
    int eventId = 0;
    const void* owner = nullptr;
};
typedef std::vector<PendingScript> PendingScriptList;
} // namespace KelmEngine
