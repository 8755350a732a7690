#pragma once
// The audio library's logger: messages with a sender and a level go to
// every registered receiver whose name is kept in a table. Any thread may log.
#include <map>
#include <mutex>
#include <string>

namespace AudioLib
{
enum LogLevel
{
    ELL_DEBUG = 0,
    ELL_INFO,
    ELL_WARNING,
    ELL_ERROR,
    ELL_CRITICAL
};

class ILogReceiver
{
public:
    virtual ~ILogReceiver() = default;
    /// Returns true when the message was taken.
    virtual bool OnLogMessage(const char* sender, const char* message, LogLevel level, float time) = 0;
};

class Logger
{
public:
    static Logger& Get();

    void logCritical(const char* sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void logError(const char* sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void logWarning(const char* sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void logInfo(const char* sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void logDebug(const char* sender, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

    void setLogLevel(LogLevel level);
    LogLevel getLogLevel();
    /// Receivers are not owned; a name already registered is replaced.
    bool registerLogReceiver(ILogReceiver* receiver, const char* name);
    void unRegisterLogReceiver(const char* name);
    bool isLogReceiverRegistered(const char* name);

private:
    Logger();
    void Broadcast(const char* sender, LogLevel level, const char* fmt, va_list args);

    std::mutex m_mutex;
    LogLevel m_level = ELL_INFO;
    std::map<std::string, ILogReceiver*> m_receivers;
};
} // namespace AudioLib
