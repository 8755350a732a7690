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

} // namespace qeloce
