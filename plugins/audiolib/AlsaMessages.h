#pragma once
// ALSA's own messages. On a machine without a sound card the ALSA library that
// OpenAL Soft loads prints a screenful of them for one failed opening; they are
// kept here instead, and the audio library reports the failure in one line of its
// own with ALSA's first message as the reason.
#include <string>

namespace AudioLib
{
namespace AlsaMessages
{
/// Keeps ALSA's messages from now on (the handler is set once per process). OpenAL
/// Soft's own error lines about the same failures are quiet too, unless ALSOFT_LOGLEVEL
/// asks for them: that is a setting of the environment, so this is called at start-up,
/// before other threads run.
void Keep();
/// The first message ALSA gave since the last call ("" when none); forgets them.
std::string TakeFirst();
/// " (ALSA: <first message>)" for a failure line, or "" when ALSA said nothing.
std::string TakeReason();
} // namespace AlsaMessages
} // namespace AudioLib
