#pragma once

#include "cad/features/PartFeature.h"

#include <gp_Pnt.hxx>

#include <vector>

namespace qeloce
{

/// A vertex at (x, y, z).
class PartVertex : public PartFeature
{
public:
    PartVertex() = default;
    PartVertex(double x, double y, double z) : x(x), y(y), z(z) {}
    void Execute();
    double x = 0;
    double y = 0;
    double z = 0;
};

/// The straight edge between two points; null when they coincide.
class PartLine : public PartFeature
{
public:
    PartLine() = default;
    PartLine(double x1, double y1, double z1, double x2, double y2, double z2)
        : x1(x1), y1(y1), z1(z1), x2(x2), y2(y2), z2(z2)
    {
    }
    void Execute();
    double x1 = 0;
    double y1 = 0;
    double z1 = 0;
    double x2 = 10;
    double y2 = 10;
    double z2 = 10;
};

/// A rectangular face at y = 0 covering z in [0, length] and x in [0, width].
class PartPlane : public PartFeature
{
public:
    void Execute();
    double length = 10;
    double width = 10;
};

/// A disc, or a sector from angle1 to angle2 (degrees), in the XZ plane.
class PartCircle : public PartFeature
{
public:
    void Execute();
    double radius = 2;
    double angle1 = 0;
    double angle2 = 360;
};

/// An ellipse face, or an elliptic sector, in the XZ plane with the major axis along X.
class PartEllipse : public PartFeature
{
public:
    void Execute();
    double majorRadius = 4;
    double minorRadius = 2;
    double angle1 = 0;
    double angle2 = 360;
};

/// A planar face bounded by the closed polygon through the points.
class PartPolygon : public PartFeature
{
public:
    void Execute();
    std::vector<gp_Pnt> points;
};

/// A helix wire about +Z starting at (radius, 0, 0): one edge per whole turn plus one for the rest.
class PartHelix : public PartFeature
{
public:
    void Execute();
    double pitch = 1; ///< height gained per turn
    double height = 2;
    double radius = 1;
    double angle = 0; ///< half-angle of the cone in degrees, 0 for a cylinder
    bool leftHanded = false;
};

/// A flat spiral at z = 0 starting at radius on +X and widening by growth per turn.
/// A growth or rotation count below 1e-7 raises a Standard_Failure out of Execute().
class PartSpiral : public PartFeature
{
public:
    void Execute();
    double growth = 1; ///< radius gained per turn
    double rotations = 2;
    double radius = 1;
};

} // namespace qeloce
