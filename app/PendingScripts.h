#pragma once
#include <string>
#include <vector>

namespace KelmEngine
{
/// One script callback queued by a scene object or a GUI control during the
/// frame: the script file and the code to run with it. The script frame posts
/// the list to a runtime state and empties it.
struct PendingScript
{
    std::string file;
    std::string code;
};
typedef std::vector<PendingScript> PendingScriptList;
} // namespace KelmEngine
