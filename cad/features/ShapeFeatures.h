#pragma once

#include "cad/features/PartFeature.h"

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>
#include <vector>

namespace qeloce
{

/// Sweeps a shape along a straight vector. On failure it reports to standard
/// output and keeps the source shape as the result.
class Extrusion : public PartFeature
{
public:
    /// Sweeps by length along the normal of the shape's plane (the first face's outward normal when it has faces).
    void Execute();
    /// Sweeps by length along (dx, dy, dz), or along the plane's normal; makeFaces first turns closed wires into faces.
    void ExtrudeShape(bool useNormal, double dx, double dy, double dz, bool makeFaces);

    TopoDS_Shape baseShape;
    double length = 1.0;
};

/// Sweeps a shape around an axis through the origin by an angle in degrees.
class Revolution : public PartFeature
{
public:
    void Execute();

    TopoDS_Shape baseShape;
    gp_Dir axis = gp_Dir(0, 1, 0);
    double angle = 360;
};

/// Reflects a shape in the plane through basePoint with the given normal.
/// OpenCASCADE failures reach the caller.
class Mirroring : public PartFeature
{
public:
    void Execute();

    TopoDS_Shape baseShape;
    gp_Pnt basePoint = gp_Pnt(0, 0, 0);
    gp_Dir normal = gp_Dir(0, 0, 1);
};

/// One edge of a fillet or chamfer: the 1-based edge number in the shape's edge
/// map and two values (start and end radius, or the two distances).
struct EdgeEntry
{
    int32_t edgeNumber = 0;
    double value1 = 0;
    double value2 = 0;
};

/// Blends the listed edges; on failure the source shape is the result.
class Fillet : public PartFeature
{
public:
    void Execute();

    TopoDS_Shape baseShape;
    std::vector<EdgeEntry> edges;
};

/// Bevels the listed edges; value1 is measured on the edge's first face.
class Chamfer : public PartFeature
{
public:
    void Execute();

    TopoDS_Shape baseShape;
    std::vector<EdgeEntry> edges;
};

} // namespace qeloce
