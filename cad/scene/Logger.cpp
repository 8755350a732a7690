#include "cad/scene/Logger.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace qeloce
{
namespace
{
Logger::State g_states[3];

constexpr size_t kStackBuffer = 1024;
// Formatting that still fails at this size gives up and the message is dropped.
constexpr size_t kMaxMessage = 1024 * 1024;

/// Formats into a string; false when the text needs more than kMaxMessage bytes
/// or formatting keeps failing.
bool formatMessage(std::string& out, const char* format, va_list args)
{
    char buffer[kStackBuffer];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < sizeof buffer)
    {
        out.assign(buffer, static_cast<size_t>(n));
        return true;
    }
    size_t size = n >= 0 ? static_cast<size_t>(n) + 1 : 2 * sizeof buffer;
    while (size <= kMaxMessage)
    {
        std::unique_ptr<char[]> heap(new char[size]);
        va_copy(copy, args);
        n = std::vsnprintf(heap.get(), size, format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<size_t>(n) < size)
        {
            out.assign(heap.get(), static_cast<size_t>(n));
            return true;
        }
        size = n >= 0 ? static_cast<size_t>(n) + 1 : size * 2;
    }
    return false;
}

void logArgs(Logger::State& state, Logger::Level level, const char* format, va_list args)
{
    std::string text;
    if (!formatMessage(text, format, args))
        return;
    if (state.callback)
        state.callback(level, text.c_str());
}
} // namespace

Logger::State* Logger::state(Level level)
{
    if (level < LEVEL_INFO || level > LEVEL_ERROR)
        return nullptr;
    return &g_states[level];
}

void Logger::log(Level level, const char* message, ...)
{
    State* s = state(level);
    if (!s || !s->enabled || !message)
        return;
    va_list args;
    va_start(args, message);
    logArgs(*s, level, message, args);
    va_end(args);
}

bool Logger::isEnabled(Level level)
{
    const State* s = state(level);
    return s && s->enabled;
}

void Logger::setEnabled(Level level, bool enabled)
{
    if (State* s = state(level))
        s->enabled = enabled;
}

void Logger::set(Level level, Callback callback)
{
    if (State* s = state(level))
    {
        s->callback = std::move(callback);
        s->handlerName.clear();
        s->hasHandlerName = false;
    }
}

void Logger::set(Level level, const char* handlerName)
{
    if (State* s = state(level))
    {
        s->callback = nullptr;
        s->hasHandlerName = handlerName != nullptr;
        s->handlerName = handlerName ? handlerName : "";
    }
}

namespace
{
PrintHandler g_printHandler = nullptr;
} // namespace

void setPrintHandler(PrintHandler handler) { g_printHandler = handler; }

void print(const char* format, ...)
{
    const PrintHandler handler = g_printHandler;
    if (!handler || !format)
        return;
    std::string text;
    va_list args;
    va_start(args, format);
    const bool formatted = formatMessage(text, format, args);
    va_end(args);
    if (formatted)
        handler(text.c_str());
}

void reportInvalidArgument(const char* operation, const char* format, ...)
{
    Logger::log(Logger::LEVEL_ERROR, "%s -- ", operation);
    std::string text;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    if (Logger::isEnabled(Logger::LEVEL_ERROR))
        logArgs(g_states[Logger::LEVEL_ERROR], Logger::LEVEL_ERROR, format, copy);
    va_end(copy);
    formatMessage(text, format, args);
    va_end(args);
    Logger::log(Logger::LEVEL_ERROR, "\n");
    throw std::invalid_argument(std::string(operation) + ": " + text);
}

} // namespace qeloce
