#pragma once

#include <functional>
#include <string>

namespace qeloce
{

/// The three-level log of the CAD layer. Each level has an enable flag and an
/// optional callback that receives the formatted text; without a callback an
/// enabled message is formatted and dropped. Process-wide, one thread at a time.
class Logger
{
public:
    // A fixed underlying type: callers may pass any int, which is refused.
    enum Level : int
    {
        LEVEL_INFO = 0,
        LEVEL_WARN = 1,
        LEVEL_ERROR = 2
    };

    using Callback = std::function<void(Level, const char*)>;

    /// Formats by the printf rules and hands the text to the level's callback.
    /// A level outside 0..2 is ignored; a message that cannot be formatted within 1 MiB is dropped.
    static void log(Level level, const char* message, ...) __attribute__((format(printf, 2, 3)));
    static bool isEnabled(Level level);
    static void setEnabled(Level level, bool enabled);
    /// Stores the callback and forgets the level's handler name.
    static void set(Level level, Callback callback);
    /// Stores a handler name and forgets the callback: the level then delivers nothing.
    static void set(Level level, const char* handlerName);

    struct State
    {
        Callback callback;
        std::string handlerName;
        bool hasHandlerName = false;
        bool enabled = true;
    };

private:
    static State* state(Level level);
};

/// Receives the text that print formats.
using PrintHandler = void (*)(const char* text);
/// Sets where print writes (none: nowhere). Set once, before the layer is used.
void setPrintHandler(PrintHandler handler);
/// The layer's console hook: formats by the printf rules and hands the text to the print handler.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Reports an invalid argument of a value-type operation as the layer's three
/// level-2 records ("<operation> -- ", the message, "\n") and throws
/// std::invalid_argument with the message.
[[noreturn]] void reportInvalidArgument(const char* operation, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace qeloce
