/*
 * Builds points, lines, planar faces, helices and spirals as OpenCASCADE shapes. The Execute()
 * methods hand a lambda to buildInto(), which replaces resultShape only when a non-null shape
 * comes back and swallows OpenCASCADE failures, so bad input normally keeps the previous result.
 * Circles and ellipses share discOrSector(), while helix and spiral draw straight segments in a
 * surface's parameter plane and then compute the 3D curves.
 */
#include "cad/features/FeatureBuild.h"
#include "cad/features/CurvePrimitives.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <BRepProj_Projection.hxx>
#include <BRep_Tool.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Face.hxx>
#include <gp.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <cmath>

namespace qeloce
{
using feature::buildInto;
using feature::kMinLength;
using feature::radians;

namespace
{

constexpr double kPrimitivePi = 3.141592653589793;

/// A whole turn gives the face inside the edge; anything less a sector closed through the origin.
TopoDS_Shape discOrSector(const TopoDS_Edge& arc)
{
    // The range comes from the edge, not from the angles given. From 0 to 90 degrees it is pi/2,
    // so a sector is built; from 0 to 360 it is 2 pi and the arc alone closes the face.
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(arc, first, last);
    if (std::fabs(last - first - 2 * kPrimitivePi) < 1e-7)
        return BRepBuilderAPI_MakeFace(BRepBuilderAPI_MakeWire(arc).Wire(), false).Shape();
    const gp_Pnt origin(0, 0, 0);
    BRepBuilderAPI_MakeWire wire;
    // The edges go in end to end, because MakeWire joins a new edge only where it touches the wire
    // built so far.
    wire.Add(BRepBuilderAPI_MakeEdge(origin, curve->Value(first)).Edge());
    wire.Add(arc);
    wire.Add(BRepBuilderAPI_MakeEdge(curve->Value(last), origin).Edge());
    return BRepBuilderAPI_MakeFace(wire.Wire(), false).Shape();
}

/// The XZ plane placement of circles and ellipses: axis +Y, angle 0 along +X.
gp_Ax2 xzPlacement()
{
    gp_Ax2 placement;
    // Changing the axis keeps X along +X, and the in-plane Y direction becomes Y cross X, which is
    // -Z. An angle of 90 degrees therefore lies on -Z.
    placement.SetAxis(gp::OY());
    return placement;
}

/// An edge on the surface along the parameter-plane segment from begin to end.
TopoDS_Edge surfaceEdge(const gp_Pnt2d& begin, const gp_Pnt2d& end, const Handle(Geom_Surface)& surface)
{
    // The edge gets just this 2D curve on the surface; callers must run BRepLib::BuildCurves3d on
    // the finished wire to give it a 3D curve.
    const Handle(Geom2d_TrimmedCurve) segment = GCE2d_MakeSegment(begin, end).Value();
    return BRepBuilderAPI_MakeEdge(segment, surface).Edge();
}

} // namespace

void PartVertex::Execute()
{
    buildInto(resultShape, [&] { return BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Shape(); });
}

void PartLine::Execute()
{
    buildInto(resultShape, [&] {
        BRepBuilderAPI_MakeEdge edge(gp_Pnt(x1, y1, z1), gp_Pnt(x2, y2, z2));
        return edge.IsDone() ? edge.Shape() : TopoDS_Shape();
    });
}

void PartPlane::Execute()
{
    if (length < kMinLength || width < kMinLength)
        return;
    buildInto(resultShape, [&] {
        const Handle(Geom_Plane) plane = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
        // For a +Y normal this plane's u runs along +Z and v along +X, so length bounds z and
        // width bounds x.
        BRepBuilderAPI_MakeFace face(plane, 0, length, 0, width, 1e-7);
        return face.Error() == BRepBuilderAPI_FaceDone ? face.Shape() : TopoDS_Shape();
    });
}

void PartCircle::Execute()
{
    if (radius < kMinLength)
        return;
    buildInto(resultShape, [&] {
        return discOrSector(
            BRepBuilderAPI_MakeEdge(gp_Circ(xzPlacement(), radius), radians(angle1), radians(angle2)).Edge());
    });
}

void PartEllipse::Execute()
{
    if (minorRadius < kMinLength || minorRadius > majorRadius)
        return;
    buildInto(resultShape, [&] {
        return discOrSector(BRepBuilderAPI_MakeEdge(gp_Elips(xzPlacement(), majorRadius, minorRadius),
                                                    radians(angle1), radians(angle2))
                                .Edge());
    });
}

void PartPolygon::Execute()
{
    if (points.empty())
        return;
    buildInto(resultShape, [&] {
        BRepBuilderAPI_MakePolygon polygon;
        for (const gp_Pnt& point : points)
            polygon.Add(point);
        // Adds the edge from the last point back to the first, so the caller need not repeat the
        // first point.
        polygon.Close();
        return BRepBuilderAPI_MakeFace(polygon.Wire(), false).Shape();
    });
}

void PartHelix::Execute()
{
    if (pitch < kMinLength || height < kMinLength)
        return;
    buildInto(resultShape, [&] {
        const gp_Ax3 placement(gp::Origin(), gp::DZ());
        Handle(Geom_Surface) surface;
        // The test is on degrees, while the one below is on radians: 1e-6 degrees counts as a cone
        // but is about 1.7e-8 radians, so it is refused. Both throws stay inside buildInto() and
        // leave resultShape unchanged.
        const bool onCone = angle >= kMinLength;
        const double coneAngle = radians(angle);
        if (!onCone)
        {
            if (radius < kMinLength)
                throw Standard_Failure("Radius of helix too small");
            surface = new Geom_CylindricalSurface(placement, radius);
        }
        else
        {
            if (coneAngle < kMinLength)
                throw Standard_Failure("Angle of helix too small");
            surface = new Geom_ConicalSurface(placement, coneAngle, radius);
        }
        // With pitch 1 and height 2.5 there are 2.5 turns: two whole edges end at v = 1 and v = 2
        // (on a cylinder), and a last half-turn edge reaches 2.5.
        const double turns = height / pitch;
        const double whole = std::floor(turns);
        const double side = leftHanded ? -1.0 : 1.0;
        // Height along the surface's v parameter: the cone measures it along its slant.
        const double slant = onCone ? 1.0 / std::cos(coneAngle) : 1.0;
        BRepBuilderAPI_MakeWire wire;
        gp_Pnt2d begin(0, 0);
        for (int k = 1; k <= static_cast<int>(whole); ++k)
        {
            const gp_Pnt2d end(side * 2 * kPrimitivePi * k, k * pitch * slant);
            wire.Add(surfaceEdge(begin, end, surface));
            begin = end;
        }
        // A remainder this small would give a degenerate edge, so it is dropped.
        if (turns - whole > 1e-7)
            wire.Add(surfaceEdge(begin, gp_Pnt2d(side * 2 * kPrimitivePi * turns, height * slant), surface));
        TopoDS_Wire result = wire.Wire();
        BRepLib::BuildCurves3d(result);
        return TopoDS_Shape(result);
    });
}

void PartSpiral::Execute()
{
    const double coneAngle = std::atan(growth);
    // These checks stand outside buildInto(), so their failures reach the caller, unlike those of
    // the helix.
    if (growth < kMinLength)
        throw Standard_Failure("Growth too small");
    if (rotations < kMinLength)
        throw Standard_Failure("Number of rotations too small");
    buildInto(resultShape, [&] {
        const Handle(Geom_Surface) cone = new Geom_ConicalSurface(gp_Ax3(gp::Origin(), gp::DZ()), coneAngle, radius);
        // The curve climbs one unit of z per turn, and dividing by the cosine turns that height
        // into length along the slant. With growth 1, rotations 2 and radius 1 the cone angle is
        // 45 degrees, v ends near 2.83, and the radius grows from 1 to 3.
        const gp_Pnt2d end(rotations * 2 * kPrimitivePi, rotations / std::cos(coneAngle));
        TopoDS_Wire wire = BRepBuilderAPI_MakeWire(surfaceEdge(gp_Pnt2d(0, 0), end, cone)).Wire();
        BRepLib::BuildCurves3d(wire);
        // The face must cover the whole spiral or the projection would be cut off. In the same
        // example r is 5, beyond the outer radius of 3.
        const double r = (rotations + 1) * growth + 1 + radius;
        const Handle(Geom_Plane) plane = new Geom_Plane(gp::Origin(), gp::DZ());
        const TopoDS_Face face = BRepBuilderAPI_MakeFace(plane, -r, r, -r, r, 1e-7).Face();
        return BRepProj_Projection(wire, face, gp::DZ()).Shape();
    });
}

} // namespace qeloce
