/*
 * Checks the circle, ellipse and hyperbola classes that wrap kernel conics, mainly how their
 * parameter ranges relate to angles seen from above. Arc ranges can be read and written raw, as
 * the kernel trims the curve, or with a flag that makes them counter-clockwise angles from the
 * global x axis. The other tests cover setters that silently refuse bad values, conversion to
 * B-splines, and copies that do not share their curve.
 */
#include "cad/sketch/Conics.h"

#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <gp_Hypr.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace qeloce::test
{
namespace
{

constexpr double kPi = std::numbers::pi;

void expectNear(const Vec3d& actual, const Vec3d& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The kernel's angle 0 lies along x and grows counter-clockwise about main, so these two
// directions decide how raw and flagged ranges differ.
GeomArcOfCircle unitArc(const gp_Dir& main, const gp_Dir& x)
{
    return GeomArcOfCircle(new Geom_Circle(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), main, x), 1.0)));
}

TEST(SketchConicsTest, CircleArcRangesWithAndWithoutCCW)
{
    struct Case
    {
        const char* name;
        gp_Dir main, x;
        double first, last;         // written with the flag
        double trimFirst, trimLast; // the trim afterwards, modulo 2 pi
    };
    // About -z the kernel angle runs backwards as seen from above, so 0.5 to 2.0 is stored as -2.0
    // to -0.5. With x along +y, the kernel's zero lies at global pi/2, so the global quarter 0 to
    // pi/2 is stored as -pi/2 to 0.
    const Case cases[] = {
        {"upward", gp_Dir(0, 0, 1), gp_Dir(1, 0, 0), 0.5, 2.0, 0.5, 2.0},
        {"downward", gp_Dir(0, 0, -1), gp_Dir(1, 0, 0), 0.5, 2.0, -2.0, -0.5},
        {"x along +y", gp_Dir(0, 0, 1), gp_Dir(0, 1, 0), 0.0, kPi / 2, -kPi / 2, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeomArcOfCircle arc = unitArc(c.main, c.x);
        arc.setRange(c.first, c.last, true);
        double first = 0, last = 0;
        arc.getRange(first, last, false);
        // The kernel may store a trim one turn away, such as 4.283 for -2.0. The remainder after
        // whole turns is then about 0, and the span is compared separately.
        EXPECT_NEAR(std::remainder(first - c.trimFirst, 2 * kPi), 0, 1e-9);
        EXPECT_NEAR(last - first, c.trimLast - c.trimFirst, 1e-9);
        arc.getRange(first, last, true);
        EXPECT_NEAR(std::remainder(first - c.first, 2 * kPi), 0, 1e-9);
        EXPECT_NEAR(last - first, c.last - c.first, 1e-9);
    }

    GeomArcOfCircle down = unitArc(gp_Dir(0, 0, -1), gp_Dir(1, 0, 0));
    down.setRange(0.5, 2.0, true);
    // Seen from above this arc runs clockwise, so its counter-clockwise start is the raw end.
    expectNear(down.getStartPoint(true), down.getEndPoint(false));

    // The quarter from global angle 0 to pi/2 whatever the circle's X direction.
    GeomArcOfCircle turned = unitArc(gp_Dir(0, 0, 1), gp_Dir(0, 1, 0));
    turned.setRange(0.0, kPi / 2, true);
    expectNear(turned.getStartPoint(), Vec3d(1, 0, 0));
    expectNear(turned.getEndPoint(), Vec3d(0, 1, 0));
}

TEST(SketchConicsTest, PlacementRadiusAndAxisSetters)
{
    GeomCircle circle(new Geom_Circle(gp_Circ(gp_Ax2(), 2.0)));
    // A negative radius is ignored without an error, while 0 is accepted.
    circle.setRadius(-1);
    EXPECT_DOUBLE_EQ(circle.getRadius(), 2.0);
    circle.setRadius(0);
    EXPECT_DOUBLE_EQ(circle.getRadius(), 0.0);

    circle.setAngleXU(kPi / 2);
    EXPECT_NEAR(circle.getAngleXU(), kPi / 2, 1e-12);
    // Angles come back within one turn: 3 pi reads as pi.
    circle.setAngleXU(3 * kPi);
    EXPECT_NEAR(circle.getAngleXU(), kPi, 1e-12);

    GeomArcOfEllipse arc(new Geom_Ellipse(gp_Elips(gp_Ax2(), 3.0, 1.0)));
    // A vector this short is ignored, and so is (0, 0, 5) below: it is parallel to the main axis
    // and leaves nothing in the plane to point x along.
    arc.setXAxisDir(Vec3d(0, 0, 1e-8));
    expectNear(arc.getXAxisDir(), Vec3d(1, 0, 0));
    arc.setXAxisDir(Vec3d(0, 0, 5));
    expectNear(arc.getXAxisDir(), Vec3d(1, 0, 0));
    arc.setMajorAxisDir(Vec3d(0, 2, 0));
    expectNear(arc.getMajorAxisDir(), Vec3d(0, 1, 0));
    // A minor radius of 4 would exceed the major radius of 3, so the old value stays.
    arc.setMinorRadius(4.0);
    EXPECT_DOUBLE_EQ(arc.getMinorRadius(), 1.0);
    arc.setCenter(Vec3d(1, 2, 3));
    expectNear(arc.getLocation(), Vec3d(1, 2, 3));

    const Handle(Geom_TrimmedCurve) ellipseArc = new Geom_TrimmedCurve(new Geom_Ellipse(gp_Elips(gp_Ax2(), 3, 1)), 0, 1);
    GeomArcOfCircle circleArc;
    // The exception is caught by hand because its message is checked too, not just its type.
    try
    {
        circleArc.setHandle(ellipseArc);
        ADD_FAILURE() << "an ellipse was taken as a circle";
    }
    catch (const Standard_Failure& failure)
    {
        EXPECT_STREQ(failure.GetMessageString(), "Basis curve is not a circle");
    }
}

TEST(SketchConicsTest, NurbsOfCircleAndEllipse)
{
    GeomCircle circle(new Geom_Circle(gp_Circ(gp_Ax2(), 1.0)));
    std::unique_ptr<GeomBSplineCurve> spline(circle.toNurbs(0, 2 * kPi));
    // The circle becomes two cubic halves that share the pole at (-1, 0, 0), hence 4 + 4 - 1 = 7.
    // The inner poles lie two radii out; with weights 3, 1, 1, 3 the middle of a half has y = (3/8
    // * 2 + 3/8 * 2) / (12/8) = 1, which is on the circle.
    const std::vector<Vec3d> poles = spline->getPoles();
    const Vec3d expected[] = {Vec3d(1, 0, 0),  Vec3d(1, 2, 0),   Vec3d(-1, 2, 0), Vec3d(-1, 0, 0),
                              Vec3d(-1, -2, 0), Vec3d(1, -2, 0), Vec3d(1, 0, 0)};
    ASSERT_EQ(poles.size(), 7u);
    for (size_t i = 0; i < poles.size(); ++i)
        expectNear(poles[i], expected[i]);
    const std::vector<double> knots = spline->getKnots();
    ASSERT_EQ(knots.size(), 3u);
    EXPECT_NEAR(knots[1], kPi, 1e-12);
    expectNear(spline->pointAtParameter(kPi / 2), Vec3d(0, 1, 0), 1e-9);

    GeomEllipse ellipse(new Geom_Ellipse(gp_Elips(gp_Ax2(), 3.0, 1.0)));
    std::unique_ptr<GeomBSplineCurve> whole(ellipse.toNurbs(0, 2 * kPi));
    EXPECT_EQ(whole->getWeights(), (std::vector<double>{3, 1, 1, 3, 1, 1, 3}));
    // The ellipse gets one knot unit per half, whereas the circle's knots are angles, so a
    // parameter on this spline is not an angle.
    EXPECT_EQ(whole->getKnots(), (std::vector<double>{0, 1, 2}));
    std::unique_ptr<GeomBSplineCurve> half(ellipse.toNurbs(0, kPi));
    expectNear(half->getEndPoint(), Vec3d(-3, 0, 0), 1e-6);
}

// Asking for the range with the flag turns a reversed arc around, so this query changes the
// object. The second call finds it already upright and must not turn it back.
TEST(SketchConicsTest, HyperbolaRangeQueryReversesOnce)
{
    GeomArcOfHyperbola arc(new Geom_Hyperbola(gp_Hypr(gp_Ax2(gp_Pnt(), gp_Dir(0, 0, -1)), 2.0, 1.0)));
    arc.setRange(-1, 1, false);
    ASSERT_TRUE(arc.isReversed());
    double first = 0, last = 0;
    arc.getRange(first, last, true);
    EXPECT_FALSE(arc.isReversed());
    arc.getRange(first, last, true);
    EXPECT_FALSE(arc.isReversed());
}

TEST(SketchConicsTest, DefaultsAndCopiesAreIndependent)
{
    const GeomArcOfCircle arc;
    // The default radius is the largest finite double.
    EXPECT_DOUBLE_EQ(arc.getRadius(), 1.7976931348623157e308);
    const GeomArcOfHyperbola hyperbola;
    EXPECT_STREQ(hyperbola.getTypeName(), "GeomArcOfHyperbola");

    GeomArcOfCircle source = unitArc(gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
    std::unique_ptr<Geometry> copy(source.copy());
    auto* other = dynamic_cast<GeomArcOfCircle*>(copy.get());
    ASSERT_NE(other, nullptr);
    other->setRadius(5);
    EXPECT_DOUBLE_EQ(source.getRadius(), 1.0);
}

} // namespace
} // namespace qeloce::test
