/*
 * Builds the primitive solids and the regular polygon, each from the parameters held in its
 * feature object. An Execute() first checks its lengths and returns with resultShape untouched
 * when one is too small or a range is reversed. Otherwise it passes the OpenCASCADE construction
 * to buildInto as a lambda, with resultShape as the target. Angles are given in degrees and
 * converted with radians() at the call; their ranges are not checked here. The prism and the
 * polygon share one face builder, which can return a null face.
 */
#include "cad/features/FeatureBuild.h"
#include "cad/features/PartFeature.h"

#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepPrim_Wedge.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <gp.hxx>
#include <gp_Ax2.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Mat.hxx>

namespace qeloce
{
using feature::buildInto;
using feature::kMinLength;
using feature::radians;

namespace
{

/// The planar regular polygon of the prism and polygon features; the rotation
/// accumulates on the previous point, so a non-whole side count leaves the
/// outline open and the face build fails.
TopoDS_Shape makeRegularPolygonFace(double sides, double radius)
{
    // For 6 sides the loop adds 6 points, each turned 60 degrees about +Y from the one before, and
    // the point added after the loop lands back on the first and closes the outline. For 5.5 sides
    // the loop also adds 6 points, but the last turn ends at about 393 degrees, so the ends do not
    // meet.
    gp_Mat rotation;
    rotation.SetRotation(gp_XYZ(0, 1, 0), radians(360.0 / sides));
    gp_XYZ point(radius, 0, 0);
    BRepBuilderAPI_MakePolygon polygon;
    int i = 1;
    do
    {
        polygon.Add(gp_Pnt(point));
        point = rotation * point;
        ++i;
    } while (i - 1 < sides);
    polygon.Add(gp_Pnt(point));
    // OpenCASCADE would make an invalid face on an open outline; refuse it instead.
    const TopoDS_Wire& wire = polygon.Wire();
    if (!BRep_Tool::IsClosed(wire))
        return TopoDS_Shape();
    return BRepBuilderAPI_MakeFace(wire, false).Shape();
}

} // namespace

void PartBox::Execute()
{
    // MakeBox takes its extents in X, Y, Z order, which is why width stands before height in the
    // call.
    if (length < kMinLength || width < kMinLength || height < kMinLength)
        return;
    buildInto(resultShape, [&] { return BRepPrimAPI_MakeBox(length, width, height).Shape(); });
}

void PartSphere::Execute()
{
    if (radius < kMinLength)
        return;
    buildInto(resultShape, [&] {
        return BRepPrimAPI_MakeSphere(radius, radians(angle1), radians(angle2), radians(angle3)).Shape();
    });
}

void PartEllipsoid::Execute()
{
    if (radius1 < kMinLength || radius2 < kMinLength)
        return;
    buildInto(resultShape, [&] {
        // The sphere's axis is +Y, so the latitude limits are measured from the XZ plane and cut
        // the sphere before it is scaled.
        gp_Ax2 placement(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
        BRepPrimAPI_MakeSphere sphere(placement, radius2, radians(angle1), radians(angle2), radians(angle3));
        // The sphere already has radius2 in each direction, so X keeps factor 1. With the defaults
        // 2, 4, 4 the factors are 1, 0.5, 1 and the semi-axes 4, 2, 4.
        const double sy = radius1 / radius2;
        const double sz = radius3 >= kMinLength ? radius3 / radius2 : 1.0;
        // A gp_Trsf cannot hold unequal axis factors, hence the general transformation. SetForm()
        // classifies the matrix just written, so it must follow SetVectorialPart().
        gp_GTrsf scale;
        scale.SetVectorialPart(gp_Mat(1, 0, 0, 0, sy, 0, 0, 0, sz));
        scale.SetForm();
        return BRepBuilderAPI_GTransform(sphere.Shape(), scale, false).Shape();
    });
}

void PartCylinder::Execute()
{
    if (radius < kMinLength || height < kMinLength)
        return;
    // gp::ZOX() has its main direction along +Y and its X direction along +Z, so a partial angle
    // starts at +Z.
    buildInto(resultShape, [&] { return BRepPrimAPI_MakeCylinder(gp::ZOX(), radius, height, radians(angle)).Shape(); });
}

void PartCone::Execute()
{
    // The radii are compared with 0 instead of kMinLength so that a cone may end in a point.
    if (radius1 < 0 || radius2 < 0 || height < kMinLength)
        return;
    buildInto(resultShape,
              [&] { return BRepPrimAPI_MakeCone(gp::ZOX(), radius1, radius2, height, radians(angle)).Shape(); });
}

void PartTorus::Execute()
{
    if (radius1 < kMinLength || radius2 < kMinLength)
        return;
    buildInto(resultShape, [&] {
        return BRepPrimAPI_MakeTorus(gp::ZOX(), radius1, radius2, radians(angle1), radians(angle2), radians(angle3))
            .Shape();
    });
}

void PartWedge::Execute()
{
    // The bottom needs a real extent, while the top may shrink to a ridge or a point, so its
    // ranges are only refused when reversed.
    if (xmax - xmin < kMinLength || ymax - ymin < kMinLength || zmax - zmin < kMinLength || x2max - x2min < 0 ||
        z2max - z2min < 0)
        return;
    buildInto(resultShape, [&] {
        gp_Ax2 placement(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
        // The wedge takes the top face's Z bound before its X bound.
        BRepPrim_Wedge wedge(placement, xmin, ymin, zmin, z2min, x2min, xmax, ymax, zmax, z2max, x2max);
        // BRepPrim_Wedge yields a shell, which has to be wrapped to give a solid like the other
        // primitives.
        BRepBuilderAPI_MakeSolid solid;
        solid.Add(wedge.Shell());
        return solid.Solid();
    });
}

void PartPrism::Execute()
{
    if (sides < 3 || radius < kMinLength || height < kMinLength)
        return;
    buildInto(resultShape, [&] {
        const TopoDS_Shape face = makeRegularPolygonFace(sides, radius);
        // The sweep dereferences a null profile, so an open outline stops here.
        if (face.IsNull())
            return face;
        return BRepPrimAPI_MakePrism(face, gp_Vec(0, height, 0), false, true).Shape();
    });
}

void PartRegularPolygon::Execute()
{
    if (sides < 3 || radius < kMinLength)
        return;
    buildInto(resultShape, [&] { return makeRegularPolygonFace(sides, radius); });
}

} // namespace qeloce
