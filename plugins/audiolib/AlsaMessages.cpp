#include "plugins/audiolib/AlsaMessages.h"

#include <alsa/error.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace AudioLib
{
namespace
{
std::mutex& MessageMutex()
{
    static std::mutex s_mutex;
    return s_mutex;
}

std::string& FirstMessage()
{
    static std::string s_first;
    return s_first;
}

// ALSA calls this on whichever thread opened or used the device
void OnAlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...)
{
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(MessageMutex());
    if (FirstMessage().empty())
        FirstMessage() = text;
}
} // namespace

void AlsaMessages::Keep()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        snd_lib_error_set_handler(&OnAlsaMessage);
        // read by OpenAL Soft when it first starts, which has not happened yet
        setenv("ALSOFT_LOGLEVEL", "0", 0);
    });
}

std::string AlsaMessages::TakeFirst()
{
    std::lock_guard<std::mutex> lock(MessageMutex());
    std::string first;
    first.swap(FirstMessage());
    return first;
}

std::string AlsaMessages::TakeReason()
{
    const std::string first = TakeFirst();
    return first.empty() ? std::string() : " (ALSA: " + first + ")";
}
} // namespace AudioLib
