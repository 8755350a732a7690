/*
 * Runs a callback and turns an exception it raises into one line of text; the std::function
 * overload only packs its callable into a context pointer and forwards to the other, which does
 * the catching.
 */
#include "cad/shape/ShapeFailure.h"

#include <Standard_Failure.hxx>

#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace qeloce
{
namespace
{

std::string className(const std::exception& error)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? name.get() : typeid(error).name();
}

} // namespace

std::optional<std::string> describeFailure(const char* operation, void (*call)(void* context), void* context)
{
    try
    {
        call(context);
        return std::nullopt;
    }
    catch (const Standard_Failure& failure)
    {
        const char* message = failure.GetMessageString();
        return std::string(operation) + ": " + failure.DynamicType()->Name() + ": " + (message ? message : "");
    }
    catch (const std::exception& error)
    {
        return std::string(operation) + ": " + className(error) + ": " + error.what();
    }
}

std::optional<std::string> describeFailure(const char* operation, const std::function<void()>& call)
{
    // The lambda casts the context back to const, so the const_cast never lets the callable be
    // modified.
    return describeFailure(
        operation, [](void* context) { (*static_cast<const std::function<void()>*>(context))(); },
        const_cast<std::function<void()>*>(&call));
}

} // namespace qeloce
