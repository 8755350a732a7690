#pragma once
// The Python-to-Lua translator: Python 3 source text in, Lua source text out.
#include <stdexcept>
#include <string>

namespace KelmEngine
{
/// Raised for source the translator refuses: bytes that are not UTF-8, more
/// than 200 open brackets, nesting deeper than the parser accepts, or more
/// syntax errors than it recovers from. Fewer syntax errors are not raised:
/// each is an "error:" line of the application log (line and column) and a
/// line on standard error, and the recognised parts are translated.
class PythonTranslationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Translates Python source (UTF-8, an optional byte-order mark is dropped)
/// into Lua source for the Python-compatibility runtime. Keeps no state
/// between calls.
std::string KelmPythonToLua(const std::string& python);
} // namespace KelmEngine
