/*
 * Turns plain numbers into heap-allocated sketch geometry. The conic builders share one path:
 * create the wrapper, reach its kernel curve through handle() to place it, then set the sizes and,
 * for arcs, the range. Points, segments and splines take finished 3D coordinates, so they accept a
 * direction only to ignore it. Conic wrappers stay in a unique_ptr until the last step, so an
 * exception on the way frees them instead of leaking.
 */
#include "cad/sketch/GeomBuilder.h"

#include "cad/sketch/Conics.h"

#include <Geom_Conic.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <gp_Ax1.hxx>

#include <memory>

namespace qeloce
{
namespace
{

// The default branch serves ShapeDirectionZ as well as integers outside the enumeration, so every
// input yields a unit vector.
gp_Dir directionOf(ShapeDirection dir)
{
    switch (dir)
    {
    case ShapeDirectionX:
        return gp_Dir(1, 0, 0);
    case ShapeDirectionY:
        return gp_Dir(0, 1, 0);
    default:
        return gp_Dir(0, 0, 1);
    }
}

// Works on the kernel object behind the handle, not on a copy, so the wrapper that handed it out
// sees the change. A curve that is neither a conic nor a trimmed conic is left as it is, without
// any signal.
void placeConic(const Handle(Standard_Transient)& curve, double cx, double cy, double cz, ShapeDirection dir)
{
    // DownCast gives a null handle on a type mismatch instead of throwing. A full conic passes
    // here; a trimmed one does not and goes on to the branch below.
    Handle(Geom_Conic) conic = Handle(Geom_Conic)::DownCast(curve);
    if (conic.IsNull())
    {
        // BasisCurve() returns the trimmed curve's own basis, so moving that conic moves the arc
        // as well.
        const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(curve);
        if (!trimmed.IsNull())
            conic = Handle(Geom_Conic)::DownCast(trimmed->BasisCurve());
    }
    // Sets centre and normal together and leaves the sizes alone. Centre (1, 2, 0) with
    // ShapeDirectionZ gives an axis through (1, 2, 0) along (0, 0, 1).
    if (!conic.IsNull())
        conic->SetAxis(GeomBuilder::createAx1(cx, cy, cz, dir));
}

/// An arc of ellipse or hyperbola: placed, major then minor radius, then the range.
template <class Arc>
Arc* createArcOfTwoRadii(double cx, double cy, double cz, double majorRadius, double minorRadius, double first,
                         double last, bool emulateCCW, ShapeDirection dir)
{
    auto arc = std::make_unique<Arc>();
    placeConic(arc->handle(), cx, cy, cz, dir);
    arc->setMajorRadius(majorRadius);
    arc->setMinorRadius(minorRadius);
    arc->setRange(first, last, emulateCCW);
    // From here on the raw pointer is the only owner, and the caller has to delete it.
    return arc.release();
}

} // namespace

// The comparison is case-sensitive, so "XY" reaches the last line and gets the same axis as "xz".
ShapeDirection GeomBuilder::planeToDirection(const std::string& plane)
{
    if (plane == "xy")
        return ShapeDirectionZ;
    if (plane == "yz")
        return ShapeDirectionX;
    return ShapeDirectionY;
}

// The header only forward-declares gp_Ax1, so a caller that uses the result has to include
// gp_Ax1.hxx itself.
gp_Ax1 GeomBuilder::createAx1(double x, double y, double z, ShapeDirection dir)
{
    return gp_Ax1(gp_Pnt(x, y, z), directionOf(dir));
}

GeomPoint* GeomBuilder::createGeomPoint(double x, double y, double z, ShapeDirection)
{
    return new GeomPoint(Vec3d(x, y, z));
}

GeomLineSegment* GeomBuilder::createGeomLineSegment(double x1, double y1, double z1, double x2, double y2, double z2,
                                                    ShapeDirection)
{
    auto* segment = new GeomLineSegment();
    // setPoints() swallows a kernel refusal. Two coincident points therefore leave the
    // constructor's segment, from (0, 0, 0) to (0, 0, 1).
    segment->setPoints(Vec3d(x1, y1, z1), Vec3d(x2, y2, z2));
    return segment;
}

GeomCircle* GeomBuilder::createGeomCircle(double cx, double cy, double cz, double radius, ShapeDirection dir)
{
    auto circle = std::make_unique<GeomCircle>();
    placeConic(circle->handle(), cx, cy, cz, dir);
    circle->setRadius(radius);
    return circle.release();
}

GeomArcOfCircle* GeomBuilder::createGeomArcOfCircle(double cx, double cy, double cz, double radius, double first,
                                                    double last, bool emulateCCW, ShapeDirection dir)
{
    auto arc = std::make_unique<GeomArcOfCircle>();
    placeConic(arc->handle(), cx, cy, cz, dir);
    arc->setRadius(radius);
    arc->setRange(first, last, emulateCCW);
    return arc.release();
}

GeomEllipse* GeomBuilder::createGeomEllipse(double cx, double cy, double cz, double majorRadius, double minorRadius,
                                            ShapeDirection dir)
{
    auto ellipse = std::make_unique<GeomEllipse>();
    placeConic(ellipse->handle(), cx, cy, cz, dir);
    ellipse->setMajorRadius(majorRadius);
    ellipse->setMinorRadius(minorRadius);
    return ellipse.release();
}

GeomArcOfEllipse* GeomBuilder::createGeomArcOfEllipse(double cx, double cy, double cz, double majorRadius,
                                                      double minorRadius, double first, double last,
                                                      bool emulateCCW, ShapeDirection dir)
{
    return createArcOfTwoRadii<GeomArcOfEllipse>(cx, cy, cz, majorRadius, minorRadius, first, last, emulateCCW, dir);
}

GeomArcOfHyperbola* GeomBuilder::createArcOfGeomHyperbola(double cx, double cy, double cz, double majorRadius,
                                                          double minorRadius, double first, double last,
                                                          bool emulateCCW, ShapeDirection dir)
{
    return createArcOfTwoRadii<GeomArcOfHyperbola>(cx, cy, cz, majorRadius, minorRadius, first, last, emulateCCW,
                                                   dir);
}

GeomArcOfParabola* GeomBuilder::createArcOfGeomParabola(double cx, double cy, double cz, double focal, double first,
                                                        double last, bool emulateCCW, ShapeDirection dir)
{
    // A parabola has one size, the focal length, so it cannot go through createArcOfTwoRadii().
    auto arc = std::make_unique<GeomArcOfParabola>();
    placeConic(arc->handle(), cx, cy, cz, dir);
    arc->setFocal(focal);
    arc->setRange(first, last, emulateCCW);
    return arc.release();
}

GeomBSplineCurve* GeomBuilder::createBSplineCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                                  const std::vector<double>& knots,
                                                  const std::vector<int>& multiplicities, int degree, bool periodic,
                                                  bool checkRational, ShapeDirection)
{
    // The constructor catches most kernel refusals and leaves an object without a curve, so test
    // hasCurve() on the result. An empty pole or knot list still throws.
    return new GeomBSplineCurve(poles, weights, knots, multiplicities, degree, periodic, checkRational);
}

GeomBezierCurve* GeomBuilder::createBezierCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                                ShapeDirection)
{
    // Four poles with three weights give a plain curve; the weighted constructor would throw for
    // them. A kernel refusal of the poles themselves is not caught here.
    if (!weights.empty() && weights.size() == poles.size())
        return new GeomBezierCurve(poles, weights);
    return new GeomBezierCurve(poles);
}

} // namespace qeloce
