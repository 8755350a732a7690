/*
 * Measures shapes and captures printed text, so that tests can compare plain numbers and strings.
 */
#pragma once

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace qeloce::test
{

// The mass at unit density is the volume. Its sign follows the orientation of the faces, so an
// inside-out solid measures negative.
inline double volume(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    return props.Mass();
}

// Sums over the faces, so a solid gives its whole surface.
inline double area(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    return props.Mass();
}

/// Exact bounds (xmin, ymin, zmin, xmax, ymax, zmax) from the geometry, not the triangulation.
inline std::array<double, 6> bounds(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    // The flags leave out the triangulation and the shape tolerances, which would widen the box.
    BRepBndLib::AddOptimal(shape, box, false, false);
    std::array<double, 6> b{};
    box.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
    return b;
}

inline int count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    // The map keeps a shared sub-shape once: a cube has 12 edges here, though its faces use 24.
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    return map.Extent();
}

/// What a call printed to standard output.
inline std::string printed(const std::function<void()>& call)
{
    testing::internal::CaptureStdout();
    call();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace qeloce::test
