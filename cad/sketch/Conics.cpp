/*
 * Wraps kernel conics, whole or trimmed to an arc, so that callers read and change them through
 * plain vectors and angles. Each wrapper holds its own copy of the kernel curve, and conic() hands
 * out that live object, so the shared placement helpers edit it in place. Changes to shape and
 * placement go through ignoreConicFailure: a value the kernel refuses leaves the curve as it was.
 * Arcs start as the whole conic and are narrowed by setRange; with emulateCCW, circle and ellipse
 * ranges are converted by arithmetic, while hyperbolas and parabolas get their basis conic
 * flipped.
 */
#include "cad/sketch/Conics.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Hypr.hxx>
#include <gp_Parab.hxx>

#include <cmath>
#include <limits>
#include <numbers>

namespace qeloce
{
namespace
{

constexpr double kTwoPi = 2.0 * std::numbers::pi;

Vec3d pointToVec(const gp_Pnt& p) { return Vec3d(p.X(), p.Y(), p.Z()); }
Vec3d pointToVec(const gp_Dir& d) { return Vec3d(d.X(), d.Y(), d.Z()); }

// Drops kernel refusals silently: a caller learns of one only by reading the value back.
// Exceptions other than Standard_Failure pass through.
template <class F>
void ignoreConicFailure(F&& change)
{
    try
    {
        change();
    }
    catch (const Standard_Failure&)
    {
    }
}

// Placement operations shared by whole conics and the basis conics of arcs.

Vec3d conicCenter(const Handle(Geom_Conic)& conic) { return pointToVec(conic->Location()); }

void setConicCenter(const Handle(Geom_Conic)& conic, const Vec3d& center)
{
    ignoreConicFailure([&] { conic->SetLocation(gp_Pnt(center.x, center.y, center.z)); });
}

// Measures from the X direction the kernel would choose for this main direction, which need not be
// the global X axis.
double conicAngleXU(const Handle(Geom_Conic)& conic)
{
    const gp_Ax2 position = conic->Position();
    const gp_Ax2 natural(position.Location(), position.Direction());
    // AngleWithRef runs from the conic's X direction to the natural one, so the sign is flipped: a
    // conic turned by 0.5 yields -0.5 before the minus.
    double angle = -position.XDirection().AngleWithRef(natural.XDirection(), position.Direction());
    // The flipped sign turns pi into -pi; a full turn more brings it back to pi.
    if (angle <= -std::numbers::pi)
        angle += kTwoPi;
    return angle;
}

// Starts from the natural axes, not the present ones, so the angle is absolute: setting 0.5 twice
// gives 0.5, not 1.
void setConicAngleXU(const Handle(Geom_Conic)& conic, double angle)
{
    ignoreConicFailure([&] {
        const gp_Ax2 position = conic->Position();
        gp_Ax2 natural(position.Location(), position.Direction());
        natural.Rotate(gp_Ax1(position.Location(), position.Direction()), angle);
        conic->SetPosition(natural);
    });
}

// Reversed means that rising parameters run clockwise seen from +Z. An axis lying in the XY plane
// counts as not reversed.
bool conicReversed(const Handle(Geom_Conic)& conic) { return conic->Axis().Direction().Z() < 0; }

void setConicXAxisDir(const Handle(Geom_Conic)& conic, const Vec3d& direction)
{
    if (direction.Sqr() < 1e-7 * 1e-7)
        return;
    ignoreConicFailure([&] {
        // The change is made on a copy and written back last, so a refusal on the way leaves the
        // conic untouched. SetXDirection keeps the main direction and uses only the part of the
        // vector perpendicular to it.
        gp_Ax2 position = conic->Position();
        position.SetXDirection(gp_Dir(direction.x, direction.y, direction.z));
        conic->SetPosition(position);
    });
}

/// The two rational cubic halves of a conic of radii a and b about centre C,
/// turned about the conic's axis by angle; knots are 0, middle, 2 * middle.
Handle(Geom_BSplineCurve) conicSpline(const Handle(Geom_Conic)& conic, double a, double b, double angle,
                                      double middle)
{
    const gp_Pnt c = conic->Location();
    // Each half has four poles and shares the one at (-a, 0). Midway through the first half, the
    // Bernstein factors 1/8, 3/8, 3/8, 1/8 times the weights 3, 1, 1, 3 all become 3/8, which
    // gives x = 0 and y = (2b + 2b) / 4 = b, a point exactly on the conic.
    const double offsets[7][2] = {{a, 0}, {a, 2 * b}, {-a, 2 * b}, {-a, 0}, {-a, -2 * b}, {a, -2 * b}, {a, 0}};
    const double weights[7] = {3, 1, 1, 3, 1, 1, 3};
    TColgp_Array1OfPnt poles(1, 7);
    TColStd_Array1OfReal w(1, 7);
    const gp_Ax1 axis = conic->Axis();
    for (int i = 0; i < 7; ++i)
    {
        gp_Pnt p(c.X() + offsets[i][0], c.Y() + offsets[i][1], c.Z());
        p.Rotate(axis, angle);
        poles(i + 1) = p;
        w(i + 1) = weights[i];
    }
    TColStd_Array1OfReal knots(1, 3);
    knots(1) = 0;
    knots(2) = middle;
    knots(3) = 2 * middle;
    TColStd_Array1OfInteger mults(1, 3);
    // The end multiplicities of 4 clamp the curve to its first and last poles, and 3 makes it pass
    // through the shared middle pole. Their sum, 11, must equal 7 poles + degree 3 + 1.
    mults(1) = 4;
    mults(2) = 3;
    mults(3) = 4;
    return new Geom_BSplineCurve(poles, w, knots, mults, 3, false, true);
}

/// The kernel refuses the negative minor radius of gp_Hypr's default, so the
/// default hyperbola keeps the largest major radius with a minor radius of 0.
Handle(Geom_Hyperbola) defaultHyperbola()
{
    return new Geom_Hyperbola(gp_Ax2(), std::numeric_limits<double>::max(), 0.0);
}

// Makes last follow first by at most one turn: 5 and 1 become 5 and 7.28, 0 and 7 become 0 and
// 0.72. Each correction is applied once at most, a full turn stays whole, and first is not brought
// into 0 to 2 pi.
void normaliseCCW(double& first, double& last)
{
    if (first > last)
        last += kTwoPi;
    if (last - first > kTwoPi)
        last -= kTwoPi;
}

} // namespace

// ---- whole conics ----

Handle(Geom_Conic) GeomConic::conic() const { return Handle(Geom_Conic)::DownCast(handle()); }
// These methods work on the object that handle() returns, so a change made here shows through that
// handle too.
Vec3d GeomConic::getCenter() const { return conicCenter(conic()); }
void GeomConic::setCenter(const Vec3d& center) { setConicCenter(conic(), center); }
double GeomConic::getAngleXU() const { return conicAngleXU(conic()); }
void GeomConic::setAngleXU(double angle) { setConicAngleXU(conic(), angle); }
bool GeomConic::isReversed() const { return conicReversed(conic()); }

// gp_Circ() is the kernel's indefinite circle with a huge radius, so a real one has to be set
// before use.
GeomCircle::GeomCircle() : geomHandle(new Geom_Circle(gp_Circ())) {}
GeomCircle::GeomCircle(const Handle(Geom_Circle)& circle) { setHandle(circle); }
GeomCircle::~GeomCircle() = default;
const char* GeomCircle::getTypeName() const { return "GeomCircle"; }
const Handle(Standard_Transient)& GeomCircle::handle() const { return geomHandle; }
void GeomCircle::setHandle(const Handle(Geom_Circle)& circle)
{
    // The copy keeps later changes through the caller's handle away from this object. The handle
    // must not be null, as it is dereferenced.
    geomHandle = Handle(Geom_Circle)::DownCast(circle->Copy());
}
Geometry* GeomCircle::copy() const
{
    // The constructor duplicates the kernel curve but is not given flag, which is therefore
    // carried over by hand. The caller owns the result.
    auto* result = new GeomCircle(geomHandle);
    result->flag = flag;
    return result;
}
double GeomCircle::getRadius() const { return geomHandle->Radius(); }
void GeomCircle::setRadius(double radius)
{
    if (radius >= 0)
        ignoreConicFailure([&] { geomHandle->SetRadius(radius); });
}

GeomBSplineCurve* GeomCircle::toNurbs(double first, double last) const
{
    const double r = geomHandle->Radius();
    // The turn by first is built into the poles, so the cut below begins at 0. For first = pi / 2
    // and last = 3 pi / 2, the poles turn by pi / 2 and Segment keeps 0 to pi, the first half.
    const Handle(Geom_BSplineCurve) spline = conicSpline(geomHandle, r, r, first, std::numbers::pi);
    // Needs last above first by at most 2 pi, where the knots end. A refusal here is not swallowed
    // but reaches the caller.
    spline->Segment(0, last - first);
    return new GeomBSplineCurve(spline);
}

GeomEllipse::GeomEllipse() : geomHandle(new Geom_Ellipse(gp_Elips())) {}
GeomEllipse::GeomEllipse(const Handle(Geom_Ellipse)& ellipse) { setHandle(ellipse); }
GeomEllipse::~GeomEllipse() = default;
const char* GeomEllipse::getTypeName() const { return "GeomEllipse"; }
const Handle(Standard_Transient)& GeomEllipse::handle() const { return geomHandle; }
void GeomEllipse::setHandle(const Handle(Geom_Ellipse)& ellipse)
{
    geomHandle = Handle(Geom_Ellipse)::DownCast(ellipse->Copy());
}
Geometry* GeomEllipse::copy() const
{
    auto* result = new GeomEllipse(geomHandle);
    result->flag = flag;
    return result;
}
double GeomEllipse::getMajorRadius() const { return geomHandle->MajorRadius(); }
double GeomEllipse::getMinorRadius() const { return geomHandle->MinorRadius(); }
// The kernel refuses a major radius below the minor one, so the order of the two setters matters.
// Going from 5 and 3 to 2 and 1, set the minor radius first: asking for 2 first is refused and
// ends at 5 and 1. When growing, set the major radius first.
void GeomEllipse::setMajorRadius(double radius) { ignoreConicFailure([&] { geomHandle->SetMajorRadius(radius); }); }
void GeomEllipse::setMinorRadius(double radius) { ignoreConicFailure([&] { geomHandle->SetMinorRadius(radius); }); }
Vec3d GeomEllipse::getMajorAxisDir() const { return pointToVec(geomHandle->XAxis().Direction()); }
void GeomEllipse::setMajorAxisDir(Vec3d direction) { setConicXAxisDir(geomHandle, direction); }

GeomBSplineCurve* GeomEllipse::toNurbs(double first, double last) const
{
    // The comparison is exact: a range even one rounding step away from 0 to 2 pi takes the
    // general conversion.
    if (first != 0.0 || last != kTwoPi)
        return GeomCurve::toNurbs(first, last);
    const gp_Dir x = geomHandle->XAxis().Direction();
    // The knots are 0, 1 and 2, so this spline's parameter ends at 2, not at 2 pi as for a whole
    // circle.
    const Handle(Geom_BSplineCurve) spline = conicSpline(geomHandle, geomHandle->MajorRadius(),
                                                         geomHandle->MinorRadius(), std::atan2(x.Y(), x.X()), 1.0);
    return new GeomBSplineCurve(spline);
}

GeomHyperbola::GeomHyperbola() : geomHandle(defaultHyperbola()) {}
GeomHyperbola::GeomHyperbola(const Handle(Geom_Hyperbola)& hyperbola) { setHandle(hyperbola); }
GeomHyperbola::~GeomHyperbola() = default;
const char* GeomHyperbola::getTypeName() const { return "GeomHyperbola"; }
const Handle(Standard_Transient)& GeomHyperbola::handle() const { return geomHandle; }
void GeomHyperbola::setHandle(const Handle(Geom_Hyperbola)& hyperbola)
{
    geomHandle = Handle(Geom_Hyperbola)::DownCast(hyperbola->Copy());
}
Geometry* GeomHyperbola::copy() const
{
    auto* result = new GeomHyperbola(geomHandle);
    result->flag = flag;
    return result;
}
double GeomHyperbola::getMajorRadius() const { return geomHandle->MajorRadius(); }
double GeomHyperbola::getMinorRadius() const { return geomHandle->MinorRadius(); }
void GeomHyperbola::setMajorRadius(double radius) { ignoreConicFailure([&] { geomHandle->SetMajorRadius(radius); }); }
void GeomHyperbola::setMinorRadius(double radius) { ignoreConicFailure([&] { geomHandle->SetMinorRadius(radius); }); }

GeomParabola::GeomParabola() : geomHandle(new Geom_Parabola(gp_Parab())) {}
GeomParabola::GeomParabola(const Handle(Geom_Parabola)& parabola) { setHandle(parabola); }
GeomParabola::~GeomParabola() = default;
const char* GeomParabola::getTypeName() const { return "GeomParabola"; }
const Handle(Standard_Transient)& GeomParabola::handle() const { return geomHandle; }
void GeomParabola::setHandle(const Handle(Geom_Parabola)& parabola)
{
    geomHandle = Handle(Geom_Parabola)::DownCast(parabola->Copy());
}
Geometry* GeomParabola::copy() const
{
    auto* result = new GeomParabola(geomHandle);
    result->flag = flag;
    return result;
}
double GeomParabola::getFocal() const { return geomHandle->Focal(); }
void GeomParabola::setFocal(double focal) { ignoreConicFailure([&] { geomHandle->SetFocal(focal); }); }

// ---- arcs ----

const char* GeomArcOfConic::getTypeName() const { return "GeomArcOfConic"; }
// BasisCurve() gives the arc's own basis, not a copy, so the setters below change the arc in place
// while its trim parameters stay. Turning the conic by 0.5 thus swings both end points by 0.5.
Handle(Geom_Conic) GeomArcOfConic::conic() const { return Handle(Geom_Conic)::DownCast(geomHandle->BasisCurve()); }

Vec3d GeomArcOfConic::getStartPoint(bool emulateCCW) const
{
    return pointToVec(emulateCCW && isReversed() ? geomHandle->EndPoint() : geomHandle->StartPoint());
}

Vec3d GeomArcOfConic::getEndPoint(bool emulateCCW) const
{
    return pointToVec(emulateCCW && isReversed() ? geomHandle->StartPoint() : geomHandle->EndPoint());
}

Vec3d GeomArcOfConic::getCenter() const { return conicCenter(conic()); }
void GeomArcOfConic::setCenter(const Vec3d& center) { setConicCenter(conic(), center); }
double GeomArcOfConic::getAngleXU() const { return conicAngleXU(conic()); }
void GeomArcOfConic::setAngleXU(double angle) { setConicAngleXU(conic(), angle); }
bool GeomArcOfConic::isReversed() const { return conicReversed(conic()); }
Vec3d GeomArcOfConic::getXAxisDir() const { return pointToVec(conic()->XAxis().Direction()); }
void GeomArcOfConic::setXAxisDir(const Vec3d& direction) { setConicXAxisDir(conic(), direction); }

// Replaces the arc outright, so an earlier trim range is lost. A circle or ellipse gets 0 to 2 pi;
// a hyperbola or parabola gets the huge values the kernel uses for infinity, and needs a trim
// before its end points are useful.
void GeomArcOfConic::trimWhole(const Handle(Geom_Conic)& source)
{
    const Handle(Geom_Conic) own = Handle(Geom_Conic)::DownCast(source->Copy());
    geomHandle = new Geom_TrimmedCurve(own, own->FirstParameter(), own->LastParameter(), true, true);
}

void GeomArcOfConic::setTrimmed(const Handle(Geom_TrimmedCurve)& curve, const Handle(Standard_Type)& kind,
                                const char* message)
{
    // Tested before anything is stored, so a refused curve leaves the old one in place. The typed
    // getters downcast the basis and use the result unchecked; a wrong kind would give them a null
    // handle.
    if (curve->BasisCurve().IsNull() || !curve->BasisCurve()->IsKind(kind))
        throw Standard_Failure(message);
    GeomTrimmedCurve::setHandle(curve);
}

void GeomArcOfConic::trim(double first, double last)
{
    // The flags keep the basis's sense and let the kernel shift parameters of periodic conics into
    // its base period, so setRange may pass negative angles. Equal ends are refused and the old
    // range stays.
    ignoreConicFailure([&] { geomHandle->SetTrim(first, last, true, true); });
}

GeomArcOfCircle::GeomArcOfCircle() { trimWhole(new Geom_Circle(gp_Circ())); }
GeomArcOfCircle::GeomArcOfCircle(const Handle(Geom_Circle)& circle) { setHandle(circle); }
const char* GeomArcOfCircle::getTypeName() const { return "GeomArcOfCircle"; }
const Handle(Standard_Transient)& GeomArcOfCircle::handle() const { return geomHandle; }
void GeomArcOfCircle::setHandle(const Handle(Geom_Circle)& circle) { trimWhole(circle); }
void GeomArcOfCircle::setHandle(const Handle(Geom_TrimmedCurve)& curve)
{
    setTrimmed(curve, STANDARD_TYPE(Geom_Circle), "Basis curve is not a circle");
}
Geometry* GeomArcOfCircle::copy() const
{
    // Starts from a default arc and hands over the trimmed curve, because the constructor from a
    // circle would lose the trim range.
    auto* result = new GeomArcOfCircle();
    result->setHandle(geomHandle);
    result->flag = flag;
    return result;
}
GeomBSplineCurve* GeomArcOfCircle::toNurbs(double first, double last) const
{
    return GeomCircle(Handle(Geom_Circle)::DownCast(conic())).toNurbs(first, last);
}
double GeomArcOfCircle::getRadius() const { return Handle(Geom_Circle)::DownCast(conic())->Radius(); }
void GeomArcOfCircle::setRadius(double radius)
{
    if (radius >= 0)
        ignoreConicFailure([&] { Handle(Geom_Circle)::DownCast(conic())->SetRadius(radius); });
}

namespace
{

/// Signed angle about +Z from the circle's X direction to the global X axis.
double circleAlpha(const Handle(Geom_Conic)& conic)
{
    // The reference is fixed at +Z whichever way the circle's axis points: an X direction at 0.5
    // from the global one gives -0.5.
    return conic->XAxis().Direction().AngleWithRef(gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
}

} // namespace

void GeomArcOfCircle::getRange(double& first, double& last, bool emulateCCW) const
{
    first = geomHandle->FirstParameter();
    last = geomHandle->LastParameter();
    if (!emulateCCW)
        return;
    const double alpha = circleAlpha(conic());
    if (conic()->Axis().Direction().Z() > 0)
    {
        // Angles become relative to the global X axis: with alpha = -0.5, a stored 0 to 1 reads as
        // 0.5 to 1.5.
        first -= alpha;
        last -= alpha;
    }
    else
    {
        // On a reversed circle, parameter u lies at the global angle -alpha - u, which falls as u
        // rises, so the ends swap: with alpha = -0.5, 0 to 1 reads as -0.5 to 0.5. The old first
        // is saved because the next line overwrites it.
        const double oldFirst = first;
        first = -alpha - last;
        last = -alpha - oldFirst;
    }
    normaliseCCW(first, last);
}

void GeomArcOfCircle::setRange(double first, double last, bool emulateCCW)
{
    if (!emulateCCW)
        return trim(first, last);
    const double alpha = circleAlpha(conic());
    // Undoes getRange: with alpha = -0.5 on a reversed circle, -0.5 to 0.5 is stored as 0 to 1.
    if (conic()->Axis().Direction().Z() > 0)
        trim(alpha + first, alpha + last);
    else
        trim(-alpha - last, -alpha - first);
}

GeomArcOfEllipse::GeomArcOfEllipse() { trimWhole(new Geom_Ellipse(gp_Elips())); }
GeomArcOfEllipse::GeomArcOfEllipse(const Handle(Geom_Ellipse)& ellipse) { setHandle(ellipse); }
const char* GeomArcOfEllipse::getTypeName() const { return "GeomArcOfEllipse"; }
const Handle(Standard_Transient)& GeomArcOfEllipse::handle() const { return geomHandle; }
void GeomArcOfEllipse::setHandle(const Handle(Geom_Ellipse)& ellipse) { trimWhole(ellipse); }
void GeomArcOfEllipse::setHandle(const Handle(Geom_TrimmedCurve)& curve)
{
    setTrimmed(curve, STANDARD_TYPE(Geom_Ellipse), "Basis curve is not an ellipse");
}
Geometry* GeomArcOfEllipse::copy() const
{
    auto* result = new GeomArcOfEllipse();
    result->setHandle(geomHandle);
    result->flag = flag;
    return result;
}
GeomBSplineCurve* GeomArcOfEllipse::toNurbs(double first, double last) const
{
    return GeomEllipse(Handle(Geom_Ellipse)::DownCast(conic())).toNurbs(first, last);
}
double GeomArcOfEllipse::getMajorRadius() const { return Handle(Geom_Ellipse)::DownCast(conic())->MajorRadius(); }
double GeomArcOfEllipse::getMinorRadius() const { return Handle(Geom_Ellipse)::DownCast(conic())->MinorRadius(); }
void GeomArcOfEllipse::setMajorRadius(double radius)
{
    // The order rule of GeomEllipse holds here too: shrink the minor radius first, grow the major
    // radius first.
    ignoreConicFailure([&] { Handle(Geom_Ellipse)::DownCast(conic())->SetMajorRadius(radius); });
}
void GeomArcOfEllipse::setMinorRadius(double radius)
{
    ignoreConicFailure([&] { Handle(Geom_Ellipse)::DownCast(conic())->SetMinorRadius(radius); });
}

void GeomArcOfEllipse::getRange(double& first, double& last, bool emulateCCW) const
{
    first = geomHandle->FirstParameter();
    last = geomHandle->LastParameter();
    // Angles stay relative to the ellipse's own X direction, unlike those of circle arcs, so the
    // mirror only negates and swaps: 0 to 1 reads as -1 to 0.
    if (emulateCCW && isReversed())
    {
        const double oldFirst = first;
        first = -last;
        last = -oldFirst;
        normaliseCCW(first, last);
    }
}

void GeomArcOfEllipse::setRange(double first, double last, bool emulateCCW)
{
    // The mirror is its own inverse: -1 to 0 is stored as 0 to 1.
    if (emulateCCW && isReversed())
        trim(-last, -first);
    else
        trim(first, last);
}

void GeomArcOfConic::getRangeReversing(double& first, double& last, bool emulateCCW) const
{
    // Reversing flips the conic's axis, so isReversed() turns false and a later call changes
    // nothing more. Though the method is const, it alters the basis: end points read before such a
    // call may differ from those read after.
    if (emulateCCW && isReversed())
        ignoreConicFailure([&] { conic()->Reverse(); });
    first = geomHandle->FirstParameter();
    last = geomHandle->LastParameter();
}

void GeomArcOfConic::setRangeReversing(double first, double last, bool emulateCCW)
{
    trim(first, last);
    // The range is stored as given, without the ellipse's mirroring; emulateCCW only decides
    // whether the basis is flipped as well.
    if (emulateCCW && isReversed())
        ignoreConicFailure([&] { conic()->Reverse(); });
}

GeomArcOfHyperbola::GeomArcOfHyperbola() { trimWhole(defaultHyperbola()); }
GeomArcOfHyperbola::GeomArcOfHyperbola(const Handle(Geom_Hyperbola)& hyperbola) { setHandle(hyperbola); }
const char* GeomArcOfHyperbola::getTypeName() const { return "GeomArcOfHyperbola"; }
const Handle(Standard_Transient)& GeomArcOfHyperbola::handle() const { return geomHandle; }
void GeomArcOfHyperbola::setHandle(const Handle(Geom_Hyperbola)& hyperbola) { trimWhole(hyperbola); }
void GeomArcOfHyperbola::setHandle(const Handle(Geom_TrimmedCurve)& curve)
{
    setTrimmed(curve, STANDARD_TYPE(Geom_Hyperbola), "Basis curve is not an hyperbola");
}
Geometry* GeomArcOfHyperbola::copy() const
{
    auto* result = new GeomArcOfHyperbola();
    result->setHandle(geomHandle);
    result->flag = flag;
    return result;
}
GeomBSplineCurve* GeomArcOfHyperbola::toNurbs(double first, double last) const
{
    // GeomHyperbola does not override toNurbs, so this runs the conversion inherited from
    // GeomCurve, on a temporary copy of the basis.
    return GeomHyperbola(Handle(Geom_Hyperbola)::DownCast(conic())).toNurbs(first, last);
}
double GeomArcOfHyperbola::getMajorRadius() const
{
    return Handle(Geom_Hyperbola)::DownCast(conic())->MajorRadius();
}
double GeomArcOfHyperbola::getMinorRadius() const
{
    return Handle(Geom_Hyperbola)::DownCast(conic())->MinorRadius();
}
void GeomArcOfHyperbola::setMajorRadius(double radius)
{
    ignoreConicFailure([&] { Handle(Geom_Hyperbola)::DownCast(conic())->SetMajorRadius(radius); });
}
void GeomArcOfHyperbola::setMinorRadius(double radius)
{
    ignoreConicFailure([&] { Handle(Geom_Hyperbola)::DownCast(conic())->SetMinorRadius(radius); });
}

void GeomArcOfHyperbola::getRange(double& first, double& last, bool emulateCCW) const
{
    getRangeReversing(first, last, emulateCCW);
}

void GeomArcOfHyperbola::setRange(double first, double last, bool emulateCCW)
{
    setRangeReversing(first, last, emulateCCW);
}

GeomArcOfParabola::GeomArcOfParabola() { trimWhole(new Geom_Parabola(gp_Parab())); }
GeomArcOfParabola::GeomArcOfParabola(const Handle(Geom_Parabola)& parabola) { setHandle(parabola); }
const char* GeomArcOfParabola::getTypeName() const { return "GeomArcOfParabola"; }
const Handle(Standard_Transient)& GeomArcOfParabola::handle() const { return geomHandle; }
void GeomArcOfParabola::setHandle(const Handle(Geom_Parabola)& parabola) { trimWhole(parabola); }
void GeomArcOfParabola::setHandle(const Handle(Geom_TrimmedCurve)& curve)
{
    setTrimmed(curve, STANDARD_TYPE(Geom_Parabola), "Basis curve is not a parabola");
}
Geometry* GeomArcOfParabola::copy() const
{
    auto* result = new GeomArcOfParabola();
    result->setHandle(geomHandle);
    result->flag = flag;
    return result;
}
GeomBSplineCurve* GeomArcOfParabola::toNurbs(double first, double last) const
{
    return GeomParabola(Handle(Geom_Parabola)::DownCast(conic())).toNurbs(first, last);
}
double GeomArcOfParabola::getFocal() const { return Handle(Geom_Parabola)::DownCast(conic())->Focal(); }
void GeomArcOfParabola::setFocal(double focal)
{
    ignoreConicFailure([&] { Handle(Geom_Parabola)::DownCast(conic())->SetFocal(focal); });
}
// The kernel derives the focus from the location, X direction and focal length, so it moves with
// setCenter, setAngleXU and setFocal.
Vec3d GeomArcOfParabola::getFocus() const { return pointToVec(Handle(Geom_Parabola)::DownCast(conic())->Focus()); }

void GeomArcOfParabola::getRange(double& first, double& last, bool emulateCCW) const
{
    getRangeReversing(first, last, emulateCCW);
}

void GeomArcOfParabola::setRange(double first, double last, bool emulateCCW)
{
    setRangeReversing(first, last, emulateCCW);
}

} // namespace qeloce
