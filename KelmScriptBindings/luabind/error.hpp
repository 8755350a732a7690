#pragma once

#include <stdexcept>
#include <string>

namespace luabind {

// Raised by native code that works with Lua values (a failed protected call,
// a value pushed of a class that the state does not know). Inside a bound
// function it becomes a script error of the caller.
class error : public std::runtime_error {
public:
    explicit error(const std::string& message) : std::runtime_error(message) {}
};

// Raised by object_cast when the Lua value does not convert to the type.
class cast_failed : public error {
public:
    explicit cast_failed(const std::string& message) : error(message) {}
};

} // namespace luabind
