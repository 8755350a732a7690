/*
 * Evaluates keyframe curves and compares the results with values computed separately for every
 * interpolation type. Most tests set the points of a small curve, sample it at chosen times and
 * compare one component; the helpers build a standard segment from 0 to 10 and release it through
 * a holder. Other cases cover times outside the curve, playing part of a curve, blending from its
 * end back to its start, and interpolating four components as a rotation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cad/scene/Curve.h"

using qeloce::Curve;

namespace
{
/// Owns the creation reference of a curve for the test's scope.
struct CurveHolder
{
    // Takes over the creation reference without adding one, so a curve must be given to only one
    // holder.
    explicit CurveHolder(Curve* c) : curve(c) {}
    // Emptying the source leaves a single holder to release the curve. Moving is what lets
    // zeroToTen hand its holder back by value.
    CurveHolder(CurveHolder&& o) noexcept : curve(o.curve) { o.curve = nullptr; }
    ~CurveHolder()
    {
        if (curve)
            curve->release();
    }
    Curve* operator->() const { return curve; }
    Curve* curve;
};

/// A one-component curve from 0 at time 0 to 10 at time 1, with tangents 2 (out) and 8 (in).
CurveHolder zeroToTen(int32_t type)
{
    CurveHolder c(Curve::create(2, 1));
    const double v0 = 0, v1 = 10, out0 = 2, in1 = 8;
    // The incoming tangent comes before the outgoing one in the argument list. A null pointer
    // leaves out the tangent that points away from the segment and is not needed.
    c->setPoint(0, 0.0, &v0, type, nullptr, &out0);
    c->setPoint(1, 1.0, &v1, type, &in1, nullptr);
    return c;
}

// Meant for curves of one component, since evaluate writes its result into a single double.
double at(const CurveHolder& c, double time)
{
    double v = 0;
    c->evaluate(time, &v);
    return v;
}
} // namespace

TEST(CadCurve, InterpolationNames)
{
    EXPECT_EQ(Curve::getInterpolationType("LINEAR"), 4);
    EXPECT_EQ(Curve::getInterpolationType("BOUNCE_OUT_IN"), 46);
    // 0 is a valid type, so failure has to be reported as -1. The lookup is case-sensitive, and a
    // null name fails in the same way as an unknown one.
    EXPECT_EQ(Curve::getInterpolationType("BEZIER"), 0);
    EXPECT_EQ(Curve::getInterpolationType("Linear"), -1);
    EXPECT_EQ(Curve::getInterpolationType(nullptr), -1);
}

TEST(CadCurve, NewCurveSpansZeroToOne)
{
    CurveHolder c(Curve::create(3, 2));
    EXPECT_EQ(c->getPointTime(0), 0.0);
    // Only the last point starts at time 1; the points between share time 0 with the first until
    // they are set.
    EXPECT_EQ(c->getPointTime(1), 0.0);
    EXPECT_EQ(c->getPointTime(2), 1.0);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(c->getPointInterpolation(i), Curve::LINEAR);
}

// Every interpolation type at a quarter and three quarters of one segment,
// against the formulas written out independently.
TEST(CadCurve, EveryInterpolationType)
{
    struct Case
    {
        Curve::InterpolationType type;
        double quarter;
        double threeQuarters;
    };
    // The Bezier row uses 0, 2, 8, 10 as control values: at 0.25 the weighted terms 0.84375 +
    // 1.125 + 0.15625 give 2.125. The Hermite row uses 2 and 8 as slopes: 1.5625 + 0.28125 - 0.375
    // = 1.46875. The flat row is the same formula with both slopes zero, which leaves 1.5625. The
    // easing rows ignore the tangents; quadratic-in is 10 * 0.25 * 0.25 = 0.625.
    const Case cases[] = {
        {Curve::BEZIER, 2.125, 7.875},
        {Curve::BSPLINE, 3.177083333333334, 6.822916666666666},
        {Curve::FLAT, 1.5625, 8.4375},
        {Curve::HERMITE, 1.46875, 7.40625},
        {Curve::LINEAR, 2.5, 7.5},
        {Curve::SMOOTH, 2.5, 7.5},
        {Curve::STEP, 0.0, 0.0},
        {Curve::QUADRATIC_IN, 0.625, 5.625},
        {Curve::QUADRATIC_OUT, 4.375, 9.375},
        {Curve::QUADRATIC_IN_OUT, 1.25, 8.75},
        {Curve::QUADRATIC_OUT_IN, 3.75, 6.25},
        {Curve::CUBIC_IN, 0.15625, 4.21875},
        {Curve::CUBIC_OUT, 5.78125, 9.84375},
        {Curve::CUBIC_IN_OUT, 0.625, 9.375},
        {Curve::CUBIC_OUT_IN, 4.375, 5.625},
        {Curve::QUARTIC_IN, 0.0390625, 3.1640625},
        {Curve::QUARTIC_OUT, 6.8359375, 9.9609375},
        {Curve::QUARTIC_IN_OUT, 0.3125, 9.6875},
        {Curve::QUARTIC_OUT_IN, 4.6875, 5.3125},
        {Curve::QUINTIC_IN, 0.009765625, 2.373046875},
        {Curve::QUINTIC_OUT, 7.626953125, 9.990234375},
        {Curve::QUINTIC_IN_OUT, 0.15625, 9.84375},
        {Curve::QUINTIC_OUT_IN, 4.84375, 5.15625},
        {Curve::SINE_IN, 0.7612047167061953, 6.173165979229544},
        {Curve::SINE_OUT, 3.8268344246110435, 9.238795450570048},
        {Curve::SINE_IN_OUT, 1.464466171338814, 8.535534137747383},
        {Curve::SINE_OUT_IN, 3.535533983204288, 6.464466171338814},
        {Curve::EXPONENTIAL_IN, 0.005530843701478336, 0.820849986238988},
        {Curve::EXPONENTIAL_OUT, 9.179150013761012, 9.994469156298521},
        {Curve::EXPONENTIAL_IN_OUT, 0.03368973499542734, 9.966310265004573},
        {Curve::EXPONENTIAL_OUT_IN, 4.966310265004573, 5.033689734995427},
        {Curve::CIRCULAR_IN, 0.31754163448145745, 3.385621722338523},
        {Curve::CIRCULAR_OUT, 6.614378277661476, 9.682458365518542},
        {Curve::CIRCULAR_IN_OUT, 0.669872981077807, 9.330127018922193},
        {Curve::CIRCULAR_OUT_IN, 4.330127018922193, 5.669872981077807},
        {Curve::ELASTIC_IN, -0.005530843701478279, 0.4104249798663063},
        {Curve::ELASTIC_OUT, 9.589575082280534, 10.005530843701479},
        {Curve::ELASTIC_IN_OUT, 0.02580782512478795, 9.97419217298204},
        {Curve::ELASTIC_OUT_IN, 4.974192172982041, 5.016844899414457},
        {Curve::OVERSHOOT_IN, -0.641365647315979, 1.825903058052063},
        {Curve::OVERSHOOT_OUT, 8.174096941947937, 10.641365647315979},
        {Curve::OVERSHOOT_IN_OUT, -0.9968183934688568, 10.996818393468857},
        {Curve::OVERSHOOT_OUT_IN, 5.996818393468857, 4.003181606531143},
        {Curve::BOUNCE_IN, 0.27343755587935226, 5.2734375},
        {Curve::BOUNCE_OUT, 4.7265625, 9.726562444120647},
        {Curve::BOUNCE_IN_OUT, 1.1718749441206355, 8.828125055879365},
        {Curve::BOUNCE_OUT_IN, 3.828125, 6.171875},
    };
    // The array takes its size from the rows, so without this check a dropped row would go
    // unnoticed.
    static_assert(sizeof cases / sizeof cases[0] == 47);
    for (const Case& c : cases)
    {
        const CurveHolder curve = zeroToTen(c.type);
        EXPECT_NEAR(at(curve, 0.25), c.quarter, 1e-12) << "type " << c.type;
        EXPECT_NEAR(at(curve, 0.75), c.threeQuarters, 1e-12) << "type " << c.type;
        // The ends must return the stored values exactly. For the B-spline this does not follow
        // from the blending weights, which at the start of the segment would give 10 / 6 rather
        // than 0.
        EXPECT_EQ(at(curve, 0.0), 0.0) << "type " << c.type;
        EXPECT_EQ(at(curve, 1.0), 10.0) << "type " << c.type;
    }
}

TEST(CadCurve, ExactValuesAtTheMiddle)
{
    // The temporary holder lives until the end of the full expression, so the curve is still there
    // while it is evaluated.
    EXPECT_EQ(at(zeroToTen(Curve::LINEAR), 0.5), 5.0);
    EXPECT_EQ(at(zeroToTen(Curve::LINEAR), 0.25), 2.5);
    EXPECT_EQ(at(zeroToTen(Curve::QUADRATIC_IN), 0.5), 2.5);
    EXPECT_EQ(at(zeroToTen(Curve::QUADRATIC_OUT), 0.5), 7.5);
    // Overshoot leaves the range of the two points: the value first dips below the starting 0.
    EXPECT_EQ(at(zeroToTen(Curve::OVERSHOOT_IN), 0.5), -0.8769750595092773);
    // A step holds the first value until the next point is reached.
    EXPECT_EQ(at(zeroToTen(Curve::STEP), 0.99), 0.0);
    // Times beyond either end are clamped to the nearest end point.
    EXPECT_EQ(at(zeroToTen(Curve::LINEAR), 1.5), 10.0);
    EXPECT_EQ(at(zeroToTen(Curve::LINEAR), -1.0), 0.0);

    // A component equal at both ends stays exact whatever the easing.
    CurveHolder c(Curve::create(2, 2));
    const double from[] = {5, 0}, to[] = {5, 10};
    c->setPoint(0, 0.0, from, Curve::OVERSHOOT_OUT);
    c->setPoint(1, 1.0, to, Curve::OVERSHOOT_OUT);
    for (double t : {0.1, 0.37, 0.8})
    {
        double v[2];
        c->evaluate(t, v);
        EXPECT_EQ(v[0], 5.0);
    }
}

TEST(CadCurve, SubRangeAndLoopSegment)
{
    CurveHolder c(Curve::create(3, 1));
    const double values[] = {0, 10, 20};
    for (uint32_t i = 0; i < 3; ++i)
        c->setPoint(i, i * 0.5, &values[i], Curve::LINEAR);
    double v = 0;
    // The first argument is a fraction of the range 0.5 to 1.0, not a curve time: halfway through
    // it is time 0.75, where the line from 10 to 20 has reached 15.
    c->evaluate(0.5, 0.5, 1.0, 0.0, &v);
    EXPECT_EQ(v, 15.0);

    const CurveHolder loop = zeroToTen(Curve::LINEAR);
    // Time 1.25 is 0.25 past the end, half of the 0.5 blend time, so the value is midway between
    // the last point, 10, and the first, 0.
    loop->evaluate(1.25, 0.0, 1.0, 0.5, &v);
    EXPECT_EQ(v, 5.0);

    // The spline types stay inside the curve on a loop segment.
    for (Curve::InterpolationType type : {Curve::BSPLINE, Curve::SMOOTH})
    {
        CurveHolder spline(Curve::create(3, 1));
        for (uint32_t i = 0; i < 3; ++i)
            spline->setPoint(i, i * 0.5, &values[i], type);
        spline->evaluate(1.25, 0.0, 1.0, 0.5, &v);
        // Only bounds are checked here. Splines also use neighbouring points, and this segment
        // starts at the last one, so a value read from beyond the points would probably fall
        // outside 0 to 20.
        EXPECT_GT(v, 0.0);
        EXPECT_LT(v, 20.0);
    }
}

TEST(CadCurve, SmoothTangentsComeFromTheNeighbours)
{
    // Points 0, 10, 20 at 0, 0.5, 1: a straight line, so smooth Hermite stays on it.
    CurveHolder c(Curve::create(3, 1));
    const double values[] = {0, 10, 20};
    for (uint32_t i = 0; i < 3; ++i)
        c->setPoint(i, i * 0.5, &values[i], Curve::SMOOTH);
    double v = 0;
    c->evaluate(0.75, &v);
    EXPECT_NEAR(v, 15.0, 1e-12);
}

TEST(CadCurve, QuaternionBlockFollowsTheArc)
{
    CurveHolder c(Curve::create(2, 4));
    // Marks components 0 to 3 as one quaternion, to be interpolated together rather than one by
    // one.
    c->setQuaternionOffset(0);
    const double from[] = {0, 0, 0, 1};
    const double to[] = {0, 0, 0.7071067811865476, 0.7071067811865476};
    c->setPoint(0, 0.0, from, Curve::LINEAR);
    c->setPoint(1, 1.0, to, Curve::LINEAR);
    double v[4];
    c->evaluate(0.5, v);
    // The end point is a 90 degree turn about z, so the middle is 45 degrees, with sin and cos of
    // 22.5 degrees. Blending each component separately would give 0.3536 and 0.8536.
    EXPECT_NEAR(v[2], 0.3826834, 1e-6);
    EXPECT_NEAR(v[3], 0.9238795, 1e-6);
    EXPECT_EQ(v[0], 0.0);
}
