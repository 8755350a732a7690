/*
 * Formats printf-style messages and passes those not below the set level to every registered
 * receiver. One process-wide Logger holds the receivers by name and does not own them, so a
 * receiver must stay alive until it is unregistered or replaced. A single mutex guards the
 * receivers and the level.
 */
#include "plugins/audiolib/AudioLogger.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace AudioLib
{
namespace
{
/// Writes to standard error until the engine registers its own receiver.
class ConsoleReceiver : public ILogReceiver
{
public:
    bool OnLogMessage(const char* sender, const char* message, LogLevel level, float time) override
    {
        std::fprintf(stderr, "[%s] %s\n", sender, message);
        return true;
    }
};
} // namespace

Logger& Logger::Get()
{
    static Logger logger;
    return logger;
}

Logger::Logger()
{
    // Being constructed inside the Logger's constructor, it is finished first and therefore
    // destroyed after the Logger.
    static ConsoleReceiver console;
    m_receivers["Console"] = &console;
}

void Logger::Broadcast(const char* sender, LogLevel level, const char* fmt, va_list args)
{
    // Longer messages are cut to 2047 characters and the terminating zero.
    char text[2048];
    std::vsnprintf(text, sizeof text, fmt, args);
    // The clock starts at the first message, even one the level then filters out, so times count
    // from there.
    static const auto start = std::chrono::steady_clock::now();
    const float time = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (level < m_level)
        return;
    // Receivers run with the mutex held: one that logs or registers from OnLogMessage would
    // deadlock.
    for (auto& entry : m_receivers)
        entry.second->OnLogMessage(sender, text, level, time);
}

// Each variadic method has to start and end its own va_list, so the macro writes the bodies, which
// differ only in name and level.
#define AUDIOLIB_LOG_AT(name, level)                                                                                   \
    void Logger::name(const char* sender, const char* fmt, ...)                                                        \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, fmt);                                                                                           \
        Broadcast(sender, level, fmt, args);                                                                           \
        va_end(args);                                                                                                  \
    }
AUDIOLIB_LOG_AT(logCritical, ELL_CRITICAL)
AUDIOLIB_LOG_AT(logError, ELL_ERROR)
AUDIOLIB_LOG_AT(logWarning, ELL_WARNING)
AUDIOLIB_LOG_AT(logInfo, ELL_INFO)
AUDIOLIB_LOG_AT(logDebug, ELL_DEBUG)
#undef AUDIOLIB_LOG_AT

void Logger::setLogLevel(LogLevel level)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_level = level;
}

LogLevel Logger::getLogLevel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_level;
}

bool Logger::registerLogReceiver(ILogReceiver* receiver, const char* name)
{
    if (!receiver || !name)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A name already in use gets the new receiver; registering as "Console" thus replaces the
    // output to standard error.
    m_receivers[name] = receiver;
    return true;
}

void Logger::unRegisterLogReceiver(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receivers.erase(name ? name : "");
}

bool Logger::isLogReceiverRegistered(const char* name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_receivers.count(name ? name : "") > 0;
}
} // namespace AudioLib
