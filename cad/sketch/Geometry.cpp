/*
 * Wraps kernel points and curves in types that each hold a handle to their own kernel object. The
 * setHandle() methods copy what they are given, and copy() builds on them and carries the flag
 * over, so editing one wrapper does not alter another. The general curve queries live in GeomCurve
 * and reach the concrete object through handle() and curve(). Failures surface in different ways:
 * many queries return NaN or false, most setters silently keep the old geometry, and the remaining
 * calls let the kernel exception out.
 */
#include "cad/sketch/Geometry.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomAPI_ExtremaCurveCurve.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_CompCurveToBSplineCurve.hxx>
#include <GeomLProp_CLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BoundedCurve.hxx>
#include <Geom_CartesianPoint.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <LProp_NotDefined.hxx>
#include <ShapeConstruct_Curve.hxx>
#include <Standard_ConstructionError.hxx>
#include <Standard_Failure.hxx>
#include <StdFail_NotDone.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColStd_HArray1OfBoolean.hxx>

#include <cstdio>
#include <limits>

namespace qeloce
{
namespace
{

// Tolerance handed to the kernel for local properties, arc length and spline conversion. Joining
// and interpolation use their own, looser 1e-6.
constexpr double kResolution = 1e-7;
// NaN compares unequal even to itself, so callers have to detect it with std::isnan and not with
// ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec3d toVec(const gp_Pnt& p) { return Vec3d(p.X(), p.Y(), p.Z()); }
Vec3d toVec(const gp_Vec& v) { return Vec3d(v.X(), v.Y(), v.Z()); }
gp_Pnt toPnt(const Vec3d& v) { return gp_Pnt(v.x, v.y, v.z); }

/// Runs a query whose kernel failure has no result of its own: NaN stands for it.
template <class F>
double valueOrNaN(F&& query)
{
    // Only kernel exceptions are turned into NaN. Others, such as std::bad_alloc, still reach the
    // caller.
    try
    {
        return query();
    }
    catch (const Standard_Failure&)
    {
        return kNaN;
    }
}

// Runs a change and drops a kernel refusal, so the caller gets no sign of it. Steps of the change
// that finished before the failure stay applied.
template <class F>
void swallowFailure(F&& change)
{
    try
    {
        change();
    }
    catch (const Standard_Failure&)
    {
    }
}

template <class Curve>
std::vector<Vec3d> polesOf(const Curve& curve)
{
    std::vector<Vec3d> result;
    // Kernel poles count from 1 while the vector counts from 0, so Pole(1) becomes result[0].
    for (int i = 1; i <= curve->NbPoles(); ++i)
        result.push_back(toVec(curve->Pole(i)));
    return result;
}

/// One weight per pole, 1 for a non-rational curve.
template <class Curve>
std::vector<double> weightsOf(const Curve& curve)
{
    std::vector<double> result;
    for (int i = 1; i <= curve->NbPoles(); ++i)
        result.push_back(curve->Weight(i));
    return result;
}

} // namespace

// ---- point ----

GeomPoint::GeomPoint() : geomHandle(new Geom_CartesianPoint(0, 0, 0)) {}
GeomPoint::GeomPoint(const Handle(Geom_CartesianPoint)& point) { setHandle(point); }
GeomPoint::GeomPoint(const Vec3d& point) : geomHandle(new Geom_CartesianPoint(point.x, point.y, point.z)) {}
GeomPoint::~GeomPoint() = default;

const char* GeomPoint::getTypeName() const { return "GeomPoint"; }
const Handle(Standard_Transient)& GeomPoint::handle() const { return geomHandle; }

void GeomPoint::setHandle(const Handle(Geom_CartesianPoint)& point)
{
    // Copying keeps later edits through this wrapper away from the caller's point. Copy() returns
    // the general geometry type, hence the cast back. The argument is dereferenced, so it must not
    // be null.
    geomHandle = Handle(Geom_CartesianPoint)::DownCast(point->Copy());
}

Vec3d GeomPoint::getPoint() const { return Vec3d(geomHandle->X(), geomHandle->Y(), geomHandle->Z()); }
void GeomPoint::setPoint(const Vec3d& point) { geomHandle->SetCoord(point.x, point.y, point.z); }

TopoDS_Shape GeomPoint::toShape() const
{
    return BRepBuilderAPI_MakeVertex(geomHandle->Pnt()).Shape();
}

Geometry* GeomPoint::copy() const
{
    // The constructor copies the kernel point, so both wrappers can change independently. It knows
    // nothing of the flag, which has to be carried over by hand.
    auto* result = new GeomPoint(geomHandle);
    result->flag = flag;
    return result;
}

// ---- curve ----

Handle(Geom_Curve) GeomCurve::curve() const { return Handle(Geom_Curve)::DownCast(handle()); }

TopoDS_Shape GeomCurve::toShape() const
{
    // The edge spans the curve's whole parameter range, which for a trimmed curve is the trimmed
    // part. If the kernel cannot build the edge, Shape() throws, and nothing here catches it.
    const Handle(Geom_Curve) c = curve();
    return BRepBuilderAPI_MakeEdge(c, c->FirstParameter(), c->LastParameter()).Shape();
}

GeomBSplineCurve* GeomCurve::toBSpline(double first, double last) const
{
    ShapeConstruct_Curve converter;
    const Handle(Geom_BSplineCurve) spline = converter.ConvertToBSpline(curve(), first, last, kResolution);
    // The new wrapper stores its own copy of the converted spline and belongs to the caller.
    return new GeomBSplineCurve(spline);
}

GeomBSplineCurve* GeomCurve::toNurbs(double first, double last) const { return toBSpline(first, last); }

bool GeomCurve::tangent(double u, gp_Dir& direction) const
{
    GeomLProp_CLProps props(curve(), u, 1, kResolution);
    // Tangent() raises when no tangent exists, so the test has to come first. On false the
    // caller's direction keeps its old value.
    if (!props.IsTangentDefined())
        return false;
    props.Tangent(direction);
    return true;
}

bool GeomCurve::tangent(double u, Vec3d& direction) const
{
    gp_Dir dir;
    if (!tangent(u, dir))
        return false;
    direction.Set(dir.X(), dir.Y(), dir.Z());
    return true;
}

Vec3d GeomCurve::pointAtParameter(double u) const
{
    // The third argument is the highest derivative order the kernel prepares: 0 is enough for a
    // position, 1 for a tangent or first derivative, 2 for curvature, normal or second derivative.
    GeomLProp_CLProps props(curve(), u, 0, kResolution);
    return toVec(props.Value());
}

Vec3d GeomCurve::firstDerivativeAtParameter(double u) const
{
    GeomLProp_CLProps props(curve(), u, 1, kResolution);
    return toVec(props.D1());
}

Vec3d GeomCurve::secondDerivativeAtParameter(double u) const
{
    GeomLProp_CLProps props(curve(), u, 2, kResolution);
    return toVec(props.D2());
}

// Gives the principal normal, which points towards the centre of curvature. False with n zeroed
// means that no normal is defined at u; false with n untouched means a missing curve or another
// kernel failure.
bool GeomCurve::normalAt(double u, Vec3d& n) const
{
    const Handle(Geom_Curve) c = curve();
    if (c.IsNull())
        return false;
    try
    {
        GeomLProp_CLProps props(c, u, 2, kResolution);
        gp_Dir dir;
        props.Normal(dir);
        n.Set(dir.X(), dir.Y(), dir.Z());
        return true;
    }
    catch (const LProp_NotDefined&)
    {
        // Straight stretches end here, since without curvature no normal direction stands out.
        // LProp_NotDefined is itself a Standard_Failure, so its handler has to stand before the
        // general one.
        n.Set(0, 0, 0);
        return false;
    }
    catch (const Standard_Failure&)
    {
        return false;
    }
}

// Curvature is the inverse of the radius: a circle of radius 4 gives 0.25 at every parameter, a
// straight line gives 0.
double GeomCurve::curvatureAt(double u) const
{
    return valueOrNaN([&] {
        GeomLProp_CLProps props(curve(), u, 2, kResolution);
        return props.Curvature();
    });
}

double GeomCurve::getFirstParameter() const
{
    return valueOrNaN([&] { return curve()->FirstParameter(); });
}

double GeomCurve::getLastParameter() const
{
    return valueOrNaN([&] { return curve()->LastParameter(); });
}

double GeomCurve::length(double u1, double u2) const
{
    return valueOrNaN([&] {
        const Handle(Geom_Curve) c = curve();
        // The throw stays inside valueOrNaN(), which turns it into NaN. A missing curve is thus
        // reported like any other failed length query.
        if (c.IsNull())
            throw Standard_Failure("no curve");
        // The adaptor covers the full curve; u1 and u2 then select the stretch that is measured.
        GeomAdaptor_Curve adaptor(c, c->FirstParameter(), c->LastParameter());
        return GCPnts_AbscissaPoint::Length(adaptor, u1, u2, kResolution);
    });
}

void GeomCurve::reverse()
{
    // Reverses the held kernel curve in place, so parameters saved earlier may now mean other
    // points. On a B-spline over [0, 3], the point that was at 1 is found at 2 afterwards.
    swallowFailure([&] { curve()->Reverse(); });
}

// Projects the point perpendicularly onto the curve and takes the nearest foot. When a bounded
// curve has no foot, the nearer end is used instead.
bool GeomCurve::closestParameter(const Vec3d& point, double& u) const
{
    const Handle(Geom_Curve) c = curve();
    if (c.IsNull())
        return false;
    try
    {
        GeomAPI_ProjectPointOnCurve projection(toPnt(point), c);
        // Raises StdFail_NotDone when the projection found no foot, which leads to the first
        // handler below.
        u = projection.LowerDistanceParameter();
        return true;
    }
    catch (const StdFail_NotDone&)
    {
        if (!c->IsKind(STANDARD_TYPE(Geom_BoundedCurve)))
            return true;
        // An exception thrown inside a handler is not caught by the handlers next to it, so the
        // end-point evaluation needs its own try block.
        try
        {
            const double dStart = (pointAtParameter(c->FirstParameter()) - point).Length();
            const double dEnd = (pointAtParameter(c->LastParameter()) - point).Length();
            // For a segment from (0, 0, 0) to (0, 0, 1) and the point (0, 0, 3), the distances are
            // 3 and 2, so the last parameter wins. Equal distances also pick the last one.
            u = dEnd <= dStart ? c->LastParameter() : c->FirstParameter();
            return true;
        }
        catch (const Standard_Failure&)
        {
            return false;
        }
    }
    catch (const Standard_Failure&)
    {
        return false;
    }
}

// Ignores the trim, so the result may lie outside the curve's own range. For a segment from (0, 0,
// 0) to (0, 0, 1) and the point (0, 0, 3) it gives 3, where closestParameter() gives 1.
bool GeomCurve::closestParameterToBasisCurve(const Vec3d& point, double& u) const
{
    const Handle(Geom_TrimmedCurve) trimmed = Handle(Geom_TrimmedCurve)::DownCast(handle());
    if (trimmed.IsNull())
        return closestParameter(point, u);
    const Handle(Geom_Curve) basis = trimmed->BasisCurve();
    if (basis.IsNull())
        return false;
    try
    {
        GeomAPI_ProjectPointOnCurve projection(toPnt(point), basis);
        u = projection.LowerDistanceParameter();
        return true;
    }
    catch (const Standard_Failure&)
    {
        return false;
    }
}

bool GeomCurve::intersect(const GeomCurve* other, PointPairs& points, double tolerance) const
{
    const Handle(Geom_Curve) c1 = curve();
    // A null other becomes a null curve, so the single test below covers both cases.
    const Handle(Geom_Curve) c2 = other ? other->curve() : Handle(Geom_Curve)();
    if (c1.IsNull() || c2.IsNull())
        return false;
    return intersect(c1, c2, points, tolerance);
}

// Collects pairs of near points, the first on c1 and the second on c2. Pairs are appended and the
// list is never cleared, and the final result looks at the whole list, so callers should pass in
// an empty one.
bool GeomCurve::intersect(const Handle(Geom_Curve)& c1, const Handle(Geom_Curve)& c2, PointPairs& points,
                          double tolerance)
{
    const Handle(Geom_BoundedCurve) b1 = Handle(Geom_BoundedCurve)::DownCast(c1);
    const Handle(Geom_BoundedCurve) b2 = Handle(Geom_BoundedCurve)::DownCast(c2);
    // Extrema are places where the distance is stationary, and curves that merely meet at their
    // ends need not have one there. The four end combinations are therefore compared directly,
    // which needs two bounded curves.
    if (!b1.IsNull() && !b2.IsNull())
    {
        const gp_Pnt ends1[2] = {b1->StartPoint(), b1->EndPoint()};
        const gp_Pnt ends2[2] = {b2->StartPoint(), b2->EndPoint()};
        for (const gp_Pnt& p1 : ends1)
            for (const gp_Pnt& p2 : ends2)
                if (p1.Distance(p2) < tolerance)
                    points.emplace_back(toVec(p1), toVec(p2));
    }
    try
    {
        GeomAPI_ExtremaCurveCurve extrema(c1, c2);
        if (extrema.NbExtrema() == 0 || extrema.LowerDistance() > tolerance)
            return false;
        for (int i = 1; i <= extrema.NbExtrema(); ++i)
        {
            // The smallest distance says nothing about the others, so each extremum is tested.
            // With tolerance 0.01 and distances 0 and 5, only the first pair is kept.
            if (extrema.Distance(i) > tolerance)
                continue;
            gp_Pnt p1, p2;
            extrema.Points(i, p1, p2);
            points.emplace_back(toVec(p1), toVec(p2));
        }
    }
    catch (const Standard_Failure&)
    {
    }
    // A kernel failure in the extrema search also arrives here, so matching ends found before it
    // still count as an intersection.
    return !points.empty();
}

Vec3d GeomBoundedCurve::getStartPoint() const
{
    // The held curve has to be a Geom_BoundedCurve; the cast result is used without a test.
    return toVec(Handle(Geom_BoundedCurve)::DownCast(handle())->StartPoint());
}

Vec3d GeomBoundedCurve::getEndPoint() const
{
    return toVec(Handle(Geom_BoundedCurve)::DownCast(handle())->EndPoint());
}

// ---- trimmed curve and line segment ----

GeomTrimmedCurve::GeomTrimmedCurve() = default;
// The default constructor leaves the handle null, and the accessors dereference it, so such an
// object needs setHandle() before use.
GeomTrimmedCurve::GeomTrimmedCurve(const Handle(Geom_TrimmedCurve)& curve) { setHandle(curve); }
GeomTrimmedCurve::~GeomTrimmedCurve() = default;

const char* GeomTrimmedCurve::getTypeName() const { return "GeomTrimmedCurve"; }
const Handle(Standard_Transient)& GeomTrimmedCurve::handle() const { return geomHandle; }

void GeomTrimmedCurve::setHandle(const Handle(Geom_TrimmedCurve)& curve)
{
    // The kernel copies the basis curve along with the trim. GeomLineSegment::setPoints() depends
    // on that, because it rewrites the basis line in place.
    geomHandle = Handle(Geom_TrimmedCurve)::DownCast(curve->Copy());
}

Geometry* GeomTrimmedCurve::copy() const
{
    auto* result = new GeomTrimmedCurve(geomHandle);
    result->flag = flag;
    return result;
}

void GeomTrimmedCurve::getRange(double& first, double& last) const
{
    first = geomHandle->FirstParameter();
    last = geomHandle->LastParameter();
}

void GeomTrimmedCurve::setRange(double first, double last)
{
    // The last argument lets the kernel shift bounds by whole periods on a periodic basis: on a
    // circle, 4.71 to 1.57 becomes 4.71 to about 7.85. Equal bounds are refused and the old range
    // stays.
    swallowFailure([&] { geomHandle->SetTrim(first, last, true, true); });
}

// Intersects the untrimmed curves, so two segments whose lines cross beyond their ends still yield
// a point. Lines are unbounded, so the end comparison in intersect() does not apply to them.
bool GeomTrimmedCurve::intersectBasisCurves(const GeomTrimmedCurve* other, PointPairs& points,
                                            double tolerance) const
{
    if (!other || geomHandle.IsNull() || other->geomHandle.IsNull())
        return false;
    const Handle(Geom_Curve) b1 = geomHandle->BasisCurve();
    const Handle(Geom_Curve) b2 = other->geomHandle->BasisCurve();
    if (b1.IsNull() || b2.IsNull())
        return false;
    return intersect(b1, b2, points, tolerance);
}

GeomLineSegment::GeomLineSegment()
{
    // A line's direction has unit length, so its parameter is a distance. Trimming from 0 to 1
    // gives a segment one unit long along Z.
    const Handle(Geom_Line) line = new Geom_Line(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    geomHandle = new Geom_TrimmedCurve(line, 0.0, 1.0, true, true);
}

GeomLineSegment::GeomLineSegment(const Handle(Geom_Line)& line) { setHandle(line); }

const char* GeomLineSegment::getTypeName() const { return "GeomLineSegment"; }
const Handle(Standard_Transient)& GeomLineSegment::handle() const { return geomHandle; }

void GeomLineSegment::setHandle(const Handle(Geom_Line)& line)
{
    const Handle(Geom_Line) own = Handle(Geom_Line)::DownCast(line->Copy());
    geomHandle = new Geom_TrimmedCurve(own, own->FirstParameter(), own->LastParameter(), true, true);
}

void GeomLineSegment::setHandle(const Handle(Geom_TrimmedCurve)& curve)
{
    // setPoints() casts the basis to Geom_Line and relies on success, so any other basis is turned
    // away before anything changes.
    if (Handle(Geom_Line)::DownCast(curve->BasisCurve()).IsNull())
        throw Standard_Failure("Basis curve is not a line");
    // The qualified name is required: a plain setHandle(curve) would pick this same overload and
    // recurse.
    GeomTrimmedCurve::setHandle(curve);
}

Vec3d GeomLineSegment::getStartPoint() const { return toVec(geomHandle->StartPoint()); }
Vec3d GeomLineSegment::getEndPoint() const { return toVec(geomHandle->EndPoint()); }

void GeomLineSegment::setPoints(const Vec3d& p1, const Vec3d& p2)
{
    // Coincident points make Value() throw before the held curve is touched, so the previous
    // segment survives whole.
    swallowFailure([&] {
        GC_MakeSegment maker(toPnt(p1), toPnt(p2));
        const Handle(Geom_TrimmedCurve) segment = maker.Value();
        const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(geomHandle->BasisCurve());
        const Handle(Geom_Line) made = Handle(Geom_Line)::DownCast(segment->BasisCurve());
        // Rewrites the existing line and trim instead of replacing the handle, so handles given
        // out earlier follow the change. From (1, 0, 0) to (4, 0, 0) the line starts at (1, 0, 0)
        // along +X and the trim runs from 0 to 3.
        line->SetLin(made->Lin());
        geomHandle->SetTrim(segment->FirstParameter(), segment->LastParameter(), true, true);
    });
}

Geometry* GeomLineSegment::copy() const
{
    auto* result = new GeomLineSegment();
    // Replaces the default segment with a copy of this one. The base version skips the line test,
    // which this object's curve has already met.
    result->GeomTrimmedCurve::setHandle(geomHandle);
    result->flag = flag;
    return result;
}

// ---- B-spline ----

GeomBSplineCurve::GeomBSplineCurve()
{
    TColgp_Array1OfPnt poles(1, 2);
    poles(1) = gp_Pnt(0, 0, 0);
    poles(2) = gp_Pnt(1, 0, 0);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0;
    knots(2) = 1;
    // For a non-periodic curve the multiplicities must add up to poles + degree + 1. Here that is
    // 2 + 2 = 2 + 1 + 1, which pins the curve to both poles.
    TColStd_Array1OfInteger mults(1, 2);
    mults(1) = 2;
    mults(2) = 2;
    geomHandle = new Geom_BSplineCurve(poles, knots, mults, 1, false);
}

GeomBSplineCurve::GeomBSplineCurve(const Handle(Geom_BSplineCurve)& curve) { setHandle(curve); }

GeomBSplineCurve::GeomBSplineCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                   const std::vector<double>& knots, const std::vector<int>& multiplicities,
                                   int degree, bool periodic, bool checkRational)
{
    // Array1 of zero length raises the kernel's range error, which leaves the constructor.
    TColgp_Array1OfPnt p(1, static_cast<int>(poles.size()));
    // Weights are sized by the poles and multiplicities by the knots, so surplus entries in either
    // input are ignored.
    TColStd_Array1OfReal w(1, static_cast<int>(poles.size()));
    TColStd_Array1OfReal k(1, static_cast<int>(knots.size()));
    TColStd_Array1OfInteger m(1, static_cast<int>(knots.size()));
    try
    {
        // Without this test the loops would read past the end of the shorter vectors. The throw
        // lands in the handler below, like a refusal by the kernel.
        if (weights.size() < poles.size() || multiplicities.size() < knots.size())
            throw Standard_ConstructionError("fewer weights or multiplicities than poles or knots");
        for (size_t i = 0; i < poles.size(); ++i)
        {
            p(static_cast<int>(i) + 1) = toPnt(poles[i]);
            w(static_cast<int>(i) + 1) = weights[i];
        }
        for (size_t i = 0; i < knots.size(); ++i)
        {
            k(static_cast<int>(i) + 1) = knots[i];
            m(static_cast<int>(i) + 1) = multiplicities[i];
        }
        // The kernel checks that the numbers fit together. A non-periodic cubic with four poles
        // and knots 0 and 1 needs multiplicities 4 and 4, since 8 = 4 + 3 + 1.
        geomHandle = new Geom_BSplineCurve(p, w, k, m, degree, periodic, checkRational);
    }
    catch (const Standard_ConstructionError&)
    {
        // Construction still completes, with a null handle. The specific handler stands first
        // because Standard_ConstructionError derives from Standard_Failure.
        std::printf("create Geom_BSplineCurve failed Standard_ConstructionError\n");
        std::fflush(stdout);
    }
    catch (const Standard_Failure&)
    {
        std::printf("create Geom_BSplineCurve failed\n");
        std::fflush(stdout);
    }
}

GeomBSplineCurve::~GeomBSplineCurve() = default;

const char* GeomBSplineCurve::getTypeName() const { return "GeomBSplineCurve"; }
const Handle(Standard_Transient)& GeomBSplineCurve::handle() const { return geomHandle; }
// False after a refused construction. Accessors such as countPoles() and getPoles() dereference
// the handle without a test, so ask here first when the input may have been refused.
bool GeomBSplineCurve::hasCurve() const { return !geomHandle.IsNull(); }

TopoDS_Shape GeomBSplineCurve::toShape() const
{
    // An object without a curve gives a null shape instead of an exception.
    return hasCurve() ? GeomCurve::toShape() : TopoDS_Shape();
}

void GeomBSplineCurve::setHandle(const Handle(Geom_BSplineCurve)& curve)
{
    geomHandle = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
}

Geometry* GeomBSplineCurve::copy() const
{
    auto* result = hasCurve() ? new GeomBSplineCurve(geomHandle) : new GeomBSplineCurve();
    // The default constructor creates a straight curve of its own. It has to be dropped, or the
    // copy of a curveless object would suddenly have geometry.
    if (!hasCurve())
        result->geomHandle.Nullify();
    result->flag = flag;
    return result;
}

int GeomBSplineCurve::countPoles() const { return geomHandle->NbPoles(); }
int GeomBSplineCurve::countKnots() const { return geomHandle->NbKnots(); }
int GeomBSplineCurve::getDegree() const { return geomHandle->Degree(); }
bool GeomBSplineCurve::isPeriodic() const { return geomHandle->IsPeriodic(); }

std::vector<Vec3d> GeomBSplineCurve::getPoles() const { return polesOf(geomHandle); }

std::vector<double> GeomBSplineCurve::getWeights() const { return weightsOf(geomHandle); }

std::vector<double> GeomBSplineCurve::getKnots() const
{
    std::vector<double> result;
    for (int i = 1; i <= geomHandle->NbKnots(); ++i)
        result.push_back(geomHandle->Knot(i));
    return result;
}

std::vector<int> GeomBSplineCurve::getMultiplicities() const
{
    std::vector<int> result;
    for (int i = 1; i <= geomHandle->NbKnots(); ++i)
        result.push_back(geomHandle->Multiplicity(i));
    return result;
}

int GeomBSplineCurve::getMultiplicity(int index) const
{
    try
    {
        return geomHandle->Multiplicity(index);
    }
    catch (const Standard_Failure&)
    {
        // Real multiplicities start at 1, so 0 clearly marks an index the kernel rejected.
        return 0;
    }
}

// Indices count from 1. A negative weight means that the pole keeps its current weight; a weight
// of 0 is passed on, and the kernel refuses it.
void GeomBSplineCurve::setPole(int index, const Vec3d& point, double weight)
{
    swallowFailure([&] {
        if (weight < 0)
            geomHandle->SetPole(index, toPnt(point));
        else
            geomHandle->SetPole(index, toPnt(point), weight);
    });
}

void GeomBSplineCurve::setPoles(const std::vector<Vec3d>& poles, const std::vector<double>& weights)
{
    // Stops at the shorter list. Every setPole() call guards itself, so one refused pole does not
    // hold up the rest.
    for (size_t i = 0; i < poles.size() && i < weights.size(); ++i)
        setPole(static_cast<int>(i) + 1, poles[i], weights[i]);
}

void GeomBSplineCurve::setPoles(const std::vector<Vec3d>& poles)
{
    for (size_t i = 0; i < poles.size(); ++i)
        setPole(static_cast<int>(i) + 1, poles[i]);
}

void GeomBSplineCurve::setWeights(const std::vector<double>& weights)
{
    // The guard surrounds the whole loop, unlike in setPoles(): the first refused weight ends the
    // run, while weights set before it remain.
    try
    {
        for (size_t i = 0; i < weights.size(); ++i)
            geomHandle->SetWeight(static_cast<int>(i) + 1, weights[i]);
    }
    catch (const Standard_Failure&)
    {
    }
}

void GeomBSplineCurve::setKnot(int index, double value, int multiplicity)
{
    swallowFailure([&] {
        // A negative multiplicity means that only the knot value moves.
        if (multiplicity < 0)
            geomHandle->SetKnot(index, value);
        else
            geomHandle->SetKnot(index, value, multiplicity);
    });
}

void GeomBSplineCurve::setKnots(const std::vector<double>& knots)
{
    // The kernel accepts a knot only if it lies strictly between its neighbours as they stand at
    // that moment. A refused knot keeps its value and the loop goes on.
    for (size_t i = 0; i < knots.size(); ++i)
        swallowFailure([&] { geomHandle->SetKnot(static_cast<int>(i) + 1, knots[i]); });
}

void GeomBSplineCurve::setKnots(const std::vector<double>& knots, const std::vector<int>& multiplicities)
{
    for (size_t i = 0; i < knots.size() && i < multiplicities.size(); ++i)
        setKnot(static_cast<int>(i) + 1, knots[i], multiplicities[i]);
}

bool GeomBSplineCurve::join(const Handle(Geom_BSplineCurve)& other)
{
    GeomConvert_CompCurveToBSplineCurve builder(geomHandle);
    // The curves must meet at an end within 1e-6. When they do not, the held curve is unchanged.
    if (!builder.Add(other, 1e-6, false, true, 0))
        return false;
    // This replaces the kernel object, so a handle copied earlier still refers to the curve before
    // the join.
    geomHandle = builder.BSplineCurve();
    return true;
}

// Builds a non-periodic curve through all points, with one tangent per point. Consecutive points
// closer than 1e-6 are refused by the kernel, and that exception reaches the caller.
void GeomBSplineCurve::interpolate(const std::vector<gp_Pnt>& points, const std::vector<gp_Vec>& tangents)
{
    if (points.size() < 2 || tangents.size() != points.size())
        throw Standard_ConstructionError();
    const int n = static_cast<int>(points.size());
    Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, n);
    TColgp_Array1OfVec tgs(1, n);
    Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, n);
    for (int i = 0; i < n; ++i)
    {
        pts->SetValue(i + 1, points[i]);
        tgs.SetValue(i + 1, tangents[i]);
        // A true flag makes the tangent at that point binding; with false the kernel would ignore
        // it.
        flags->SetValue(i + 1, true);
    }
    GeomAPI_Interpolate interpolator(pts, false, 1e-6);
    // Tangents have to be loaded before Perform(). The last argument lets the kernel rescale their
    // lengths, so mainly their directions count.
    interpolator.Load(tgs, flags, true);
    interpolator.Perform();
    // Curve() throws if Perform() did not succeed, so the assignment is skipped and the old curve
    // stays.
    geomHandle = interpolator.Curve();
}

// Derives tangents that can be passed to interpolate(). The count of tensions must match the
// points, though the first and last tension are not used.
void GeomBSplineCurve::getCardinalSplineTangents(const std::vector<gp_Pnt>& points,
                                                 const std::vector<double>& tensions,
                                                 std::vector<gp_Vec>& tangents) const
{
    if (points.size() < 2 || tensions.size() != points.size())
        throw Standard_ConstructionError();
    const size_t n = points.size();
    tangents.resize(n);
    if (n == 2)
    {
        // With two points there is no inner point to derive from, so both ends take the full chord
        // and the tensions play no part.
        tangents[0] = tangents[1] = gp_Vec(points[0], points[1]);
        return;
    }
    // Each inner tangent follows the chord between its two neighbours. With neighbours (0, 0, 0)
    // and (4, 0, 0), tension 0 gives (2, 0, 0), tension 0.5 gives (1, 0, 0) and tension 1 gives a
    // zero vector.
    for (size_t i = 1; i + 1 < n; ++i)
        tangents[i] = gp_Vec(points[i - 1], points[i + 1]) * ((1.0 - tensions[i]) / 2.0);
    // The ends have one neighbour only and borrow the nearest inner tangent, so this has to follow
    // the loop. With three points, all three tangents are equal.
    tangents[0] = tangents[1];
    tangents[n - 1] = tangents[n - 2];
}

void GeomBSplineCurve::getCardinalSplineTangents(const std::vector<gp_Pnt>& points, double tension,
                                                 std::vector<gp_Vec>& tangents) const
{
    if (points.size() < 2)
        throw Standard_ConstructionError();
    getCardinalSplineTangents(points, std::vector<double>(points.size(), tension), tangents);
}

void GeomBSplineCurve::makeC1Continuous(double tolerance, double angularTolerance)
{
    // The kernel takes the handle by reference and may put a new curve into it. Exceptions are not
    // caught here.
    GeomConvert::C0BSplineToC1BSplineCurve(geomHandle, tolerance, angularTolerance);
}

void GeomBSplineCurve::increaseDegree(double degree)
{
    // The cast cuts off the fraction, so 3.9 asks for degree 3. A degree below the current one is
    // refused and the curve stays as it is.
    swallowFailure([&] { geomHandle->IncreaseDegree(static_cast<int>(degree)); });
}

void GeomBSplineCurve::increaseMultiplicity(int index, int multiplicity)
{
    // The second value is the multiplicity to reach, not an amount to add. A value at or below the
    // current one changes nothing.
    swallowFailure([&] { geomHandle->IncreaseMultiplicity(index, multiplicity); });
}

bool GeomBSplineCurve::removeKnot(int index, int multiplicity, double tolerance)
{
    try
    {
        // Lowers the knot to the given multiplicity, but only if the curve moves by no more than
        // the tolerance. False therefore covers both a removal that would distort the curve and a
        // rejected argument.
        return geomHandle->RemoveKnot(index, multiplicity, tolerance);
    }
    catch (const Standard_Failure&)
    {
        return false;
    }
}

// ---- Bezier ----

namespace
{

// Copies the poles into the kernel's array, which counts from 1. It has no fallback for an empty
// list, so callers have to supply poles.
TColgp_Array1OfPnt bezierPoles(const std::vector<Vec3d>& poles)
{
    TColgp_Array1OfPnt result(1, static_cast<int>(poles.size()));
    for (size_t i = 0; i < poles.size(); ++i)
        result(static_cast<int>(i) + 1) = toPnt(poles[i]);
    return result;
}

} // namespace

GeomBezierCurve::GeomBezierCurve() : GeomBezierCurve(std::vector<Vec3d>{Vec3d(0, 0, 0), Vec3d(0, 0, 1)}) {}
GeomBezierCurve::GeomBezierCurve(const Handle(Geom_BezierCurve)& curve) { setHandle(curve); }
GeomBezierCurve::GeomBezierCurve(const std::vector<Vec3d>& poles) : geomHandle(new Geom_BezierCurve(bezierPoles(poles))) {}

// Unlike the B-spline constructor, this one catches nothing: bad input throws, and no object
// without a curve is left behind.
GeomBezierCurve::GeomBezierCurve(const std::vector<Vec3d>& poles, const std::vector<double>& weights)
{
    const TColgp_Array1OfPnt p = bezierPoles(poles);
    if (weights.size() < poles.size())
        throw Standard_ConstructionError("fewer weights than poles");
    // Sized by the poles, so extra weights are ignored.
    TColStd_Array1OfReal w(1, static_cast<int>(poles.size()));
    for (size_t i = 0; i < poles.size(); ++i)
        w(static_cast<int>(i) + 1) = weights[i];
    geomHandle = new Geom_BezierCurve(p, w);
}

GeomBezierCurve::~GeomBezierCurve() = default;

const char* GeomBezierCurve::getTypeName() const { return "GeomBezierCurve"; }
const Handle(Standard_Transient)& GeomBezierCurve::handle() const { return geomHandle; }

void GeomBezierCurve::setHandle(const Handle(Geom_BezierCurve)& curve)
{
    // Keeps a private copy, so the caller's curve and this one can be edited apart. The argument
    // must not be null.
    geomHandle = Handle(Geom_BezierCurve)::DownCast(curve->Copy());
}

Geometry* GeomBezierCurve::copy() const
{
    auto* result = new GeomBezierCurve(geomHandle);
    result->flag = flag;
    return result;
}

std::vector<Vec3d> GeomBezierCurve::getPoles() const { return polesOf(geomHandle); }

std::vector<double> GeomBezierCurve::getWeights() const { return weightsOf(geomHandle); }

} // namespace qeloce
