#pragma once

#include <Standard_Failure.hxx>
#include <TopoDS_Shape.hxx>

namespace qeloce::feature
{

/// Smallest length the primitives accept.
constexpr double kMinLength = 1e-7;

inline double radians(double degrees)
{
    return degrees * 3.141592653589793 / 180.0;
}

/// Runs a primitive's build and keeps its shape when there is one; an
/// OpenCASCADE failure leaves the result as it was, and nothing is reported.
template <typename Build>
void buildInto(TopoDS_Shape& result, Build build)
{
    try
    {
        const TopoDS_Shape shape = build();
        if (!shape.IsNull())
            result = shape;
    }
    catch (const Standard_Failure&)
    {
    }
}

} // namespace qeloce::feature
