#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qeloce
{

/// Runs a modelling call for the script boundary. When it raises an
/// OpenCASCADE failure or a standard exception, the text
/// "<operation>: <exception class>: <message>" is returned; otherwise nothing.
std::optional<std::string> describeFailure(const char* operation, const std::function<void()>& call);
/// The same for a plain function and its context (no std::function on hot paths).
std::optional<std::string> describeFailure(const char* operation, void (*call)(void* context), void* context);

} // namespace qeloce
