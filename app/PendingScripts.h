#pragma once
#include <string>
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
    std::string file;
    std::string code;
    int eventId = 0;
    const void* owner = nullptr;
};
typedef std::vector<PendingScript> PendingScriptList;
} // namespace KelmEngine
