/*
 * Checks the basic sketch geometry: points, line segments, B-splines and Bezier curves. The
 * wrappers own a kernel curve, and the tests follow it through setters, copies, conversion to
 * topology and intersection. Refusals differ by operation, and the tests fix which is which:
 * setPoints keeps the old segment, the B-spline constructor prints a message and leaves no curve,
 * and interpolation, tangents and Bezier construction throw. Pole numbers passed to setters start
 * at 1, while the returned vectors are indexed from 0.
 */
#include "cad/sketch/Geometry.h"

#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_ConstructionError.hxx>
#include <Standard_Failure.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qeloce::test
{
namespace
{

void expectNear(const Vec3d& actual, const Vec3d& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.z, expected.z, 1e-9);
}

GeomLineSegment segment(const Vec3d& a, const Vec3d& b)
{
    GeomLineSegment s;
    s.setPoints(a, b);
    return s;
}

TEST(SketchGeometryTest, LineSegmentPointsRangeAndCopies)
{
    GeomLineSegment s;
    expectNear(s.getStartPoint(), Vec3d(0, 0, 0));
    expectNear(s.getEndPoint(), Vec3d(0, 0, 1));

    s.setPoints(Vec3d(1, 2, 3), Vec3d(4, 6, 3));
    expectNear(s.getStartPoint(), Vec3d(1, 2, 3));
    expectNear(s.getEndPoint(), Vec3d(4, 6, 3));
    // The start values of -1 make the checks fail if getRange writes nothing. The parameter is a
    // length from the start point: (3, 4, 0) has length 5.
    double first = -1, last = -1;
    s.getRange(first, last);
    EXPECT_NEAR(first, 0, 1e-12);
    EXPECT_NEAR(last, 5, 1e-12);

    // Equal points: the kernel refuses, the segment stays.
    s.setPoints(Vec3d(7, 7, 7), Vec3d(7, 7, 7));
    expectNear(s.getEndPoint(), Vec3d(4, 6, 3));

    std::unique_ptr<Geometry> copy(s.copy());
    auto* other = dynamic_cast<GeomLineSegment*>(copy.get());
    ASSERT_NE(other, nullptr);
    // The two curves are changed in turn, so sharing in either direction would show.
    other->setPoints(Vec3d(0, 0, 0), Vec3d(1, 0, 0));
    expectNear(s.getEndPoint(), Vec3d(4, 6, 3));
    s.setPoints(Vec3d(0, 0, 0), Vec3d(0, 3, 0));
    expectNear(other->getEndPoint(), Vec3d(1, 0, 0));

    Vec3d n(9, 9, 9);
    // A straight line has no normal. The result is false and the output is cleared to zero, so the
    // 9s must not survive.
    EXPECT_FALSE(s.normalAt(1.0, n));
    expectNear(n, Vec3d(0, 0, 0));
    EXPECT_NEAR(s.length(0, 3), 3.0, 1e-9);
}

TEST(SketchGeometryTest, TypeNamesShapesAndFlagsOfCopies)
{
    GeomPoint point(Vec3d(1, 2, 3));
    point.flag = true;
    std::unique_ptr<Geometry> copy(point.clone());
    // For C strings this compares pointers, so the original and the clone must return the same
    // string object; the next line compares the text.
    EXPECT_EQ(point.getTypeName(), copy->getTypeName());
    EXPECT_STREQ(copy->getTypeName(), "GeomPoint");
    EXPECT_TRUE(copy->flag);

    const TopoDS_Shape vertex = point.toShape();
    ASSERT_EQ(vertex.ShapeType(), TopAbs_VERTEX);
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertex));
    expectNear(Vec3d(p.X(), p.Y(), p.Z()), Vec3d(1, 2, 3));

    const GeomLineSegment s = segment(Vec3d(1, 0, 0), Vec3d(1, 4, 0));
    const TopoDS_Shape edge = s.toShape();
    ASSERT_EQ(edge.ShapeType(), TopAbs_EDGE);
    // The vertices come back as first and last along the edge, so v2 is the segment's end.
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(TopoDS::Edge(edge), v1, v2);
    EXPECT_NEAR(BRep_Tool::Pnt(v2).Distance(gp_Pnt(1, 4, 0)), 0, 1e-9);

    const Handle(Geom_Circle) circle = new Geom_Circle(gp_Ax2(), 1.0);
    // The type of the handle fits, as it is a trimmed curve. It is the circle underneath that
    // makes the segment refuse it.
    const Handle(Geom_TrimmedCurve) arc = new Geom_TrimmedCurve(circle, 0, 1);
    GeomLineSegment target;
    EXPECT_THROW(target.setHandle(arc), Standard_Failure);
}

TEST(SketchGeometryTest, IntersectPairsEndPointsBeforeExtrema)
{
    struct Case
    {
        const char* name;
        Vec3d a1, a2, b1, b2;
        double tolerance;
        bool found;
        size_t firstPairs; // pairs from end points
        double maxPairDistance;
    };
    // The parallel segments are 1 apart, beyond 0.1, so no pair results. In the second case the
    // end of a meets the start of b, which gives one pair from end points.
    const Case cases[] = {
        {"parallel one apart", Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0), Vec3d(1, 1, 0), 0.1, false, 0, 0.1},
        {"end meets start", Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(1, 0, 0), Vec3d(1, 1, 0), 1e-6, true, 1, 1e-6},
        // The end (1, 0, 0) is exactly 1 from (1, 1, 0): only the crossing is paired.
        {"ends exactly tolerance apart", Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(1, 1, 0), Vec3d(1, -1, 0), 1.0,
         true, 0, 1e-9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GeomLineSegment a = segment(c.a1, c.a2);
        const GeomLineSegment b = segment(c.b1, c.b2);
        PointPairs pairs;
        EXPECT_EQ(a.intersect(&b, pairs, c.tolerance), c.found);
        if (c.firstPairs > 0)
        {
            // The search for closest points runs after the end points and adds at least one more
            // pair, hence the + 1. The end-point pair must come first in the list.
            ASSERT_GE(pairs.size(), c.firstPairs + 1);
            expectNear(pairs[0].first, c.a2);
            expectNear(pairs[0].second, c.b1);
        }
        for (const auto& pair : pairs)
            EXPECT_LE((pair.first - pair.second).Length(), c.maxPairDistance);
    }

    // Earlier pairs count even when the search finds nothing.
    PointPairs pairs{{Vec3d(), Vec3d()}};
    // The segments lie 5 apart against a tolerance of 0.1, so nothing is appended and the list
    // keeps its one earlier pair.
    const GeomLineSegment a = segment(Vec3d(0, 0, 0), Vec3d(1, 0, 0));
    const GeomLineSegment far = segment(Vec3d(0, 5, 0), Vec3d(1, 5, 0));
    EXPECT_FALSE(a.intersect(&far, pairs, 0.1));
    EXPECT_EQ(pairs.size(), 1u);
}

TEST(SketchGeometryTest, BSplineConstructionAndRefusals)
{
    GeomBSplineCurve plain;
    EXPECT_EQ(plain.countPoles(), 2);
    EXPECT_EQ(plain.countKnots(), 2);
    EXPECT_EQ(plain.getDegree(), 1);
    expectNear(plain.getEndPoint(), Vec3d(1, 0, 0));

    const std::vector<Vec3d> poles{Vec3d(0, 0, 0), Vec3d(1, 1, 0), Vec3d(2, 1, 0), Vec3d(3, 0, 0)};
    const std::vector<double> weights{1, 1, 1, 1};
    // The multiplicities of a non-periodic curve must add up to poles + degree + 1, here 4 + 4 = 4
    // + 3 + 1.
    GeomBSplineCurve cubic(poles, weights, {0, 1}, {4, 4}, 3, false, true);
    ASSERT_TRUE(cubic.hasCurve());
    EXPECT_EQ(cubic.countPoles(), 4);
    EXPECT_EQ(cubic.countKnots(), 2);

    struct Refusal
    {
        const char* name;
        std::vector<double> weights;
        std::vector<int> multiplicities;
        int degree;
    };
    // Each row breaks one condition: degree 5 would need multiplicities adding up to 10 instead of
    // 8, two weights cannot serve four poles, and one multiplicity cannot serve two knots.
    const Refusal refusals[] = {
        {"degree too high", weights, {4, 4}, 5},
        {"short weights", {1, 1}, {4, 4}, 3},
        {"short multiplicities", weights, {4}, 3},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        // Capturing has to start before the constructor runs, as the message is printed from
        // inside it, and it ends again within the same pass of the loop.
        testing::internal::CaptureStdout();
        GeomBSplineCurve refused(poles, r.weights, {0, 1}, r.multiplicities, r.degree, false, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "create Geom_BSplineCurve failed Standard_ConstructionError\n");
        // A refused curve stays usable as an object: converting it gives a null shape, and copying
        // it gives another object without a curve.
        EXPECT_FALSE(refused.hasCurve());
        EXPECT_TRUE(refused.toShape().IsNull());
        std::unique_ptr<Geometry> copy(refused.copy());
        EXPECT_TRUE(copy->handle().IsNull());
    }
    // Without poles the failure leaves the constructor as an exception, unlike the refusals above.
    EXPECT_THROW(GeomBSplineCurve({}, {}, {0, 1}, {2, 2}, 1, false, true), Standard_Failure);
}

TEST(SketchGeometryTest, BSplineEditing)
{
    GeomBSplineCurve curve(std::vector<Vec3d>{Vec3d(0, 0, 0), Vec3d(1, 1, 0), Vec3d(2, 1, 0), Vec3d(3, 0, 0)},
                           {1, 1, 1, 1}, {0, 1}, {4, 4}, 3, false, true);
    // A weight of -1 means that the pole moves and its weight stays; the positive weight in the
    // next call replaces it.
    curve.setPole(2, Vec3d(1, 2, 0), -1);
    EXPECT_DOUBLE_EQ(curve.getWeights()[1], 1.0);
    curve.setPole(2, Vec3d(1, 2, 0), 2);
    EXPECT_DOUBLE_EQ(curve.getWeights()[1], 2.0);

    // The weights are set in order up to the first one that is not positive. 3 and 4 are taken,
    // the 0 stops the call, and the 5 is not reached, so the last two poles keep their weight of
    // 1.
    curve.setWeights({3, 4, 0, 5});
    EXPECT_EQ(curve.getWeights(), (std::vector<double>{3, 4, 1, 1}));

    GeomBSplineCurve line;
    // The degree is cut to a whole number, not rounded: 3.9 gives 3.
    line.increaseDegree(3.9);
    EXPECT_EQ(line.getDegree(), 3);

    std::vector<gp_Vec> tangents;
    // One point is too few to interpolate, and below, three points come with just two tangents.
    // Both calls throw before the curve changes, so the degree is still 3 afterwards.
    EXPECT_THROW(line.interpolate({gp_Pnt(0, 0, 0)}, {gp_Vec(1, 0, 0)}), Standard_ConstructionError);
    EXPECT_THROW(line.interpolate({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 0)},
                                  {gp_Vec(1, 0, 0), gp_Vec(1, 0, 0)}),
                 Standard_ConstructionError);
    EXPECT_EQ(line.getDegree(), 3);
}

TEST(SketchGeometryTest, CardinalSplineTangents)
{
    const GeomBSplineCurve curve;
    const std::vector<gp_Pnt> points{gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(2, 1, 0), gp_Pnt(3, 1, 0)};
    struct Case
    {
        std::vector<gp_Pnt> points;
        double tension;
        gp_Vec expected;
    };
    // An inner tangent is (1 - tension) * (next - previous) / 2: at the second point ((2, 1, 0) -
    // (0, 0, 0)) / 2 = (1, 0.5, 0). The end points repeat their neighbour's tangent. With two
    // points both tangents are the full chord (2, 0, 0), and the tension of 0.7 has no effect.
    const Case cases[] = {
        {points, 0.0, gp_Vec(1, 0.5, 0)},
        {points, 1.0, gp_Vec(0, 0, 0)},
        {{gp_Pnt(0, 0, 0), gp_Pnt(2, 0, 0)}, 0.7, gp_Vec(2, 0, 0)},
    };
    for (const Case& c : cases)
    {
        std::vector<gp_Vec> tangents;
        curve.getCardinalSplineTangents(c.points, c.tension, tangents);
        ASSERT_EQ(tangents.size(), c.points.size());
        for (const gp_Vec& t : tangents)
            EXPECT_NEAR((t - c.expected).Magnitude(), 0, 1e-12);
    }
    // The overload with one tension per point insists on matching counts; two values for four
    // points throw.
    std::vector<gp_Vec> tangents;
    EXPECT_THROW(curve.getCardinalSplineTangents(points, std::vector<double>{0, 0}, tangents),
                 Standard_ConstructionError);
}

TEST(SketchGeometryTest, BezierPolesAndWeights)
{
    GeomBezierCurve plain;
    expectNear(plain.getEndPoint(), Vec3d(0, 0, 1));
    GeomBezierCurve rational(std::vector<Vec3d>{Vec3d(0, 0, 0), Vec3d(1, 1, 0), Vec3d(2, 0, 0)}, {1, 2, 1});
    EXPECT_EQ(rational.getWeights(), (std::vector<double>{1, 2, 1}));
    EXPECT_EQ(rational.getPoles().size(), 3u);
    // A wrong number of weights throws here, whereas GeomBuilder::createBezierCurve falls back to
    // equal weights.
    EXPECT_THROW(GeomBezierCurve(std::vector<Vec3d>{Vec3d(0, 0, 0), Vec3d(1, 0, 0)}, {1}),
                 Standard_ConstructionError);
    EXPECT_THROW(GeomBezierCurve(std::vector<Vec3d>{}), Standard_Failure);
}

} // namespace
} // namespace qeloce::test
