#pragma once

#include <TopoDS_Shape.hxx>

#include <vector>

namespace qeloce
{

/// Base of every modelling feature: a one-shot command object that holds the
/// parameters of one modelling step, builds one shape in its own non-virtual
/// Execute() and keeps it as the result. The result stays null until a build
/// succeeds. Callers always hold the concrete feature type.
class PartFeature
{
public:
    PartFeature() = default;
    virtual ~PartFeature() = default;

    const TopoDS_Shape& GetShape() const { return resultShape; }

    // Topology builders. They catch nothing: OpenCASCADE failures (wrong shape
    // types included) reach the caller.

    /// The straight edge between two vertices.
    static TopoDS_Shape MakeEdge(const TopoDS_Shape& first, const TopoDS_Shape& second);
    /// A face bounded by the edges chained end to end (edges after a gap are
    /// dropped): a plane face when planar, otherwise a filling surface (null when it fails).
    static TopoDS_Shape MakeFace(std::vector<TopoDS_Shape> edges, bool planar);
    /// A shell of the faces, sewn when it is not valid. The flags are not used.
    static TopoDS_Shape MakeShell(std::vector<TopoDS_Shape> faces, bool, bool);
    /// A solid from the shells, or the one compound solid, of the shape; null otherwise.
    static TopoDS_Shape MakeSolid(const TopoDS_Shape& shape);

protected:
    TopoDS_Shape resultShape;
};

/// Box from the origin to (length, width, height).
class PartBox : public PartFeature
{
public:
    void Execute();
    double length = 10; ///< extent along X
    double height = 10; ///< extent along Z
    double width = 10;  ///< extent along Y
};

/// Sphere about the origin, axis +Z; latitudes angle1..angle2, longitude sweep angle3 (degrees).
class PartSphere : public PartFeature
{
public:
    void Execute();
    double radius = 5;
    double angle1 = -90;
    double angle2 = 90;
    double angle3 = 360;
};

/// Ellipsoid with semi-axes radius2 (X), radius1 (Y) and radius3 (Z, radius2 when radius3 is ~0).
class PartEllipsoid : public PartFeature
{
public:
    void Execute();
    double radius1 = 2;
    double radius2 = 4;
    double radius3 = 4;
    double angle1 = -90;
    double angle2 = 90;
    double angle3 = 360;
};

/// Cylinder standing on the origin along +Y.
class PartCylinder : public PartFeature
{
public:
    void Execute();
    double radius = 2;
    double height = 10;
    double angle = 360;
};

/// Cone along +Y: radius1 at the base (origin), radius2 at the top; either may be 0.
class PartCone : public PartFeature
{
public:
    void Execute();
    double radius1 = 2;
    double radius2 = 4;
    double height = 10;
    double angle = 360;
};

/// Torus about the Y axis through the origin.
class PartTorus : public PartFeature
{
public:
    void Execute();
    double radius1 = 10; ///< radius of the centre circle
    double radius2 = 2;  ///< radius of the tube
    double angle1 = -180;
    double angle2 = 180;
    double angle3 = 360;
};

/// Wedge: bottom [xmin, xmax] x [zmin, zmax] at y = ymin, top [x2min, x2max] x [z2min, z2max] at y = ymax.
class PartWedge : public PartFeature
{
public:
    void Execute();
    double xmin = 0;
    double ymin = 0;
    double zmin = 0;
    double x2min = 2;
    double z2min = 2;
    double xmax = 10;
    double ymax = 10;
    double zmax = 10;
    double x2max = 8;
    double z2max = 8;
};

/// Regular polygon extruded along +Y; sides is used unrounded.
class PartPrism : public PartFeature
{
public:
    void Execute();
    double sides = 6;
    double radius = 2; ///< radius of the circle through the vertices
    double height = 10;
};

/// Planar regular polygon in the XZ plane, first vertex on +X; sides is used unrounded.
class PartRegularPolygon : public PartFeature
{
public:
    void Execute();
    double sides = 6;
    double radius = 2;
};

} // namespace qeloce
