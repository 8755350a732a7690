/*
 * Evaluates a curve of points, each a time with a set of doubles, at a requested time. evaluate
 * finds the segment by a binary search over the point times, turns the time into a fraction s of
 * it and dispatches on the type of the point that starts it. Easing types reshape s and then
 * interpolate linearly; the other types weigh end values, tangents or neighbouring points, or hold
 * the value. interpolate applies the weights to plain components and gives the four quaternion
 * components, if an offset is set, to slerp. The search needs point times in ascending order.
 */
#include "cad/scene/Curve.h"

#include <cmath>
#include <cstring>

#include "cad/math/Quaternion.h"

namespace qeloce
{
namespace
{
// Single-precision constants used in double arithmetic.
constexpr double kCurvePiOver2 = static_cast<double>(1.57079632679489661923f);
constexpr double kCurvePi = static_cast<double>(3.14159265358979323846f);
constexpr double kCurveTwoPi = static_cast<double>(6.28318530717958647692f);
// kElasticA is a quarter of kElasticB, and kElasticC a quarter of kElasticD. The shift therefore
// starts the sine a quarter period early, at -1, which lets ELASTIC_OUT leave from -1 + 1 = 0.
constexpr double kElasticA = static_cast<double>(0.075f);
constexpr double kElasticB = static_cast<double>(0.3f);
constexpr double kElasticC = static_cast<double>(0.1125f);
constexpr double kElasticD = static_cast<double>(0.45f);
// kOvershootK is kOvershootJ plus 1, and kOvershootM is kOvershootL plus 1, so a full step comes
// out at 1: OVERSHOOT_IN at s = 1 is 2.70158 - 1.70158.
constexpr double kOvershootK = static_cast<double>(2.70158f);
constexpr double kOvershootJ = static_cast<double>(1.70158f);
constexpr double kOvershootM = static_cast<double>(3.5949095f);
constexpr double kOvershootL = static_cast<double>(2.5949095f);

// Rounds to single precision and widens again, so the bounds and offsets below use the float value
// of fractions such as 4/11.
constexpr double f(double v) { return static_cast<double>(static_cast<float>(v)); }

// Indexed by interpolation type. getInterpolationType returns the position found here, so the
// order must follow the enumerators up to BOUNCE_OUT_IN.
const char* const kTypeNames[] = {
    "BEZIER", "BSPLINE", "FLAT", "HERMITE", "LINEAR", "SMOOTH", "STEP",
    "QUADRATIC_IN", "QUADRATIC_OUT", "QUADRATIC_IN_OUT", "QUADRATIC_OUT_IN",
    "CUBIC_IN", "CUBIC_OUT", "CUBIC_IN_OUT", "CUBIC_OUT_IN",
    "QUARTIC_IN", "QUARTIC_OUT", "QUARTIC_IN_OUT", "QUARTIC_OUT_IN",
    "QUINTIC_IN", "QUINTIC_OUT", "QUINTIC_IN_OUT", "QUINTIC_OUT_IN",
    "SINE_IN", "SINE_OUT", "SINE_IN_OUT", "SINE_OUT_IN",
    "EXPONENTIAL_IN", "EXPONENTIAL_OUT", "EXPONENTIAL_IN_OUT", "EXPONENTIAL_OUT_IN",
    "CIRCULAR_IN", "CIRCULAR_OUT", "CIRCULAR_IN_OUT", "CIRCULAR_OUT_IN",
    "ELASTIC_IN", "ELASTIC_OUT", "ELASTIC_IN_OUT", "ELASTIC_OUT_IN",
    "OVERSHOOT_IN", "OVERSHOOT_OUT", "OVERSHOOT_IN_OUT", "OVERSHOOT_OUT_IN",
    "BOUNCE_IN", "BOUNCE_OUT", "BOUNCE_IN_OUT", "BOUNCE_OUT_IN"};

// Four parabolas of equal steepness that meet at height 1. The low points of the later ones rise:
// 0.75 at 6/11, 0.9375 at 9/11 and 0.984375 at 21/22. The last one reaches 1 at x = 1.
double bounce(double x)
{
    if (x < f(4.0 / 11.0))
        return 7.5625 * x * x;
    if (x < f(8.0 / 11.0))
    {
        const double d = x - f(6.0 / 11.0);
        return 7.5625 * d * d + 0.75;
    }
    if (x < f(10.0 / 11.0))
    {
        const double d = x - f(9.0 / 11.0);
        return 7.5625 * d * d + 0.9375;
    }
    const double d = x - f(21.0 / 22.0);
    return 7.5625 * d * d + 0.984375;
}

// Up to s = 0.5 this is 0.5 * bounce(2s) with the squares multiplied out. At s = 3/11 the second
// piece gives 1.125 - 2.25 + 1.5 = 0.375, half of the 0.75 that bounce has at 6/11.
double bounceOutIn(double s)
{
    if (s < f(2.0 / 11.0))
        return 15.125 * s * s;
    if (s < f(4.0 / 11.0))
        return (15.125 * s - 8.25) * s + 1.5;
    if (s < f(5.0 / 11.0))
        return (15.125 * s - 12.375) * s + 3.0;
    if (s < 0.5)
        return (15.125 * s - 14.4375) * s + 3.9375;
    // From here on the value is 1 - 0.5 * bounce(2 - 2s), so the parabolas open downwards and meet
    // at 0.5. Mirroring also turns the strict bounds into inclusive ones.
    if (s <= f(6.0 / 11.0))
        return (-15.125 * s + 15.8125) * s - 3.625;
    if (s <= f(7.0 / 11.0))
        return (-15.125 * s + 17.875) * s - 4.75;
    if (s <= f(9.0 / 11.0))
        return (-15.125 * s + 22.0) * s - 7.375;
    return (-15.125 * s + 30.25) * s - 14.125;
}

/// The eased fraction of the easing types 7..46.
double ease(int32_t type, double s)
{
    // s is meant to run from 0 to 1. Up to rounding the formulas give 0 at 0 and 1 at 1, but some
    // leave that range in between.
    switch (type)
    {
    case Curve::QUADRATIC_IN: return s * s;
    case Curve::QUADRATIC_OUT: return -(s - 2.0) * s;
    case Curve::QUADRATIC_IN_OUT:
    {
        // u runs from 0 to 2, which gives each half of the curve a full step of its own. Both
        // formulas yield 0.5 at u = 1, so the halves join.
        const double u = 2.0 * s;
        return u < 1.0 ? 0.5 * u * u : 0.5 * (1.0 - (u - 3.0) * (u - 1.0));
    }
    case Curve::QUADRATIC_OUT_IN: return s < 0.5 ? 2.0 * s * (1.0 - s) : 2.0 * s * (s - 1.0) + 1.0;
    case Curve::CUBIC_IN: return s * s * s;
    case Curve::CUBIC_OUT: return std::pow(s - 1.0, 3) + 1.0;
    case Curve::CUBIC_IN_OUT:
    {
        const double u = 2.0 * s;
        return u < 1.0 ? 0.5 * u * u * u : 0.5 * (std::pow(u - 2.0, 3) + 2.0);
    }
    case Curve::CUBIC_OUT_IN:
    {
        // v runs from -1 to 1, and an odd power keeps its sign, so one formula serves both halves.
        const double v = 2.0 * s - 1.0;
        return 0.5 * (v * v * v + 1.0);
    }
    case Curve::QUARTIC_IN: return std::pow(s, 4);
    case Curve::QUARTIC_OUT: return 1.0 - std::pow(s - 1.0, 4);
    case Curve::QUARTIC_IN_OUT:
    {
        const double u = 2.0 * s;
        return u < 1.0 ? 0.5 * std::pow(u, 4) : -0.5 * (std::pow(u - 2.0, 4) - 2.0);
    }
    case Curve::QUARTIC_OUT_IN:
    {
        // An even power loses the sign of v, so the two halves need separate formulas.
        const double v = 2.0 * s - 1.0;
        return v < 0.0 ? 0.5 * (1.0 - std::pow(v, 4)) : 0.5 * (std::pow(v, 4) + 1.0);
    }
    case Curve::QUINTIC_IN: return std::pow(s, 5);
    case Curve::QUINTIC_OUT: return std::pow(s - 1.0, 5) + 1.0;
    case Curve::QUINTIC_IN_OUT:
    {
        const double u = 2.0 * s;
        return u < 1.0 ? 0.5 * std::pow(u, 5) : 0.5 * (std::pow(u - 2.0, 5) + 2.0);
    }
    case Curve::QUINTIC_OUT_IN:
    {
        const double v = 2.0 * s - 1.0;
        return 0.5 * (std::pow(v, 5) + 1.0);
    }
    case Curve::SINE_IN: return 1.0 - std::cos(s * kCurvePiOver2);
    case Curve::SINE_OUT: return std::sin(s * kCurvePiOver2);
    case Curve::SINE_IN_OUT: return -0.5 * (std::cos(s * kCurvePi) - 1.0);
    case Curve::SINE_OUT_IN:
        return s < 0.5 ? 0.5 * std::sin(s * kCurvePi) : 1.0 - 0.5 * std::cos((2.0 * s - 1.0) * kCurvePiOver2);
    // The exponential only comes close to 0, with exp(-10) at about 0.000045, so the start is
    // returned outright. EXPONENTIAL_OUT does the same for its end.
    case Curve::EXPONENTIAL_IN: return s == 0.0 ? 0.0 : std::exp(10.0 * (s - 1.0));
    case Curve::EXPONENTIAL_OUT: return s == 1.0 ? 1.0 : 1.0 - std::exp(-10.0 * s);
    case Curve::EXPONENTIAL_IN_OUT:
        if (s == 0.0 || s == 1.0)
            return s;
        return s < 0.5 ? 0.5 * std::exp(10.0 * (2.0 * s - 1.0)) : 1.0 - 0.5 * std::exp(10.0 * (1.0 - 2.0 * s));
    case Curve::EXPONENTIAL_OUT_IN:
        if (s == 0.0 || s == 1.0)
            return s;
        return s < 0.5 ? 0.5 - 0.5 * std::exp(-20.0 * s) : 0.5 + 0.5 * std::exp(20.0 * (s - 1.0));
    // The root needs s * s to be at most 1; a larger s would give NaN.
    case Curve::CIRCULAR_IN: return 1.0 - std::sqrt(1.0 - s * s);
    case Curve::CIRCULAR_OUT: return std::sqrt(1.0 - (s - 1.0) * (s - 1.0));
    case Curve::CIRCULAR_IN_OUT:
    {
        const double u = 2.0 * s;
        return u < 1.0 ? 0.5 * (1.0 - std::sqrt(1.0 - u * u)) : 0.5 * (std::sqrt(1.0 - (u - 2.0) * (u - 2.0)) + 1.0);
    }
    case Curve::CIRCULAR_OUT_IN:
    {
        const double v = 2.0 * s - 1.0;
        const double w = std::sqrt(1.0 - v * v);
        return v < 0.0 ? 0.5 * w : 0.5 * (2.0 - w);
    }
    case Curve::ELASTIC_IN:
    {
        // The damped wave does not land exactly on both end values, so 0 and 1 are returned as
        // they are.
        if (s == 0.0 || s == 1.0)
            return s;
        const double v = s - 1.0;
        return std::exp(10.0 * v) * std::sin((v - kElasticA) * -kCurveTwoPi / kElasticB);
    }
    case Curve::ELASTIC_OUT:
        if (s == 0.0 || s == 1.0)
            return s;
        return std::exp(-10.0 * s) * std::sin((s - kElasticA) * kCurveTwoPi / kElasticB) + 1.0;
    case Curve::ELASTIC_IN_OUT:
    {
        if (s == 0.0 || s == 1.0)
            return s;
        const double v = 2.0 * s - 1.0;
        const double wave = std::sin((v - kElasticC) * kCurveTwoPi / kElasticD);
        return v < 0.0 ? -0.5 * std::exp(10.0 * v) * wave : 0.5 * std::exp(-10.0 * v) * wave + 1.0;
    }
    case Curve::ELASTIC_OUT_IN:
    {
        if (s == 0.0 || s == 1.0)
            return s;
        const double u = 2.0 * s;
        const double g = u < 1.0 ? std::exp(-10.0 * u) : std::exp(10.0 * (u - 2.0));
        return 0.5 * g * std::sin((u - kElasticC) * kCurveTwoPi / kElasticD) + 0.5;
    }
    // Moves backwards first: s = 0.42 gives 0.1764 * (1.1347 - 1.7016), about -0.1.
    // interpolateLinear then goes beyond the starting value.
    case Curve::OVERSHOOT_IN: return s * s * (kOvershootK * s - kOvershootJ);
    case Curve::OVERSHOOT_OUT:
    {
        // OVERSHOOT_IN turned around, so it climbs to about 1.1 near s = 0.58 before settling at
        // 1.
        const double v = s - 1.0;
        return (kOvershootK * v + kOvershootJ) * v * v + 1.0;
    }
    case Curve::OVERSHOOT_IN_OUT:
    {
        const double u = 2.0 * s;
        if (u < 1.0)
            return 0.5 * u * u * (kOvershootM * u - kOvershootL);
        const double v = u - 2.0;
        return 0.5 * ((kOvershootM * v + kOvershootL) * v * v + 2.0);
    }
    case Curve::OVERSHOOT_OUT_IN:
    {
        const double v = 2.0 * s - 1.0;
        const double c = v < 0.0 ? kOvershootM * v + kOvershootL : kOvershootM * v - kOvershootL;
        return 0.5 * (v * v * c + 1.0);
    }
    case Curve::BOUNCE_IN: return 1.0 - bounce(1.0 - s);
    case Curve::BOUNCE_OUT: return bounce(s);
    // Each half has half the height, and the first one runs bounce backwards.
    case Curve::BOUNCE_IN_OUT: return s < 0.5 ? 0.5 * (1.0 - bounce(1.0 - 2.0 * s)) : 0.5 * bounce(2.0 * s - 1.0) + 0.5;
    case Curve::BOUNCE_OUT_IN: return bounceOutIn(s);
    // An unknown type, such as the -1 from getInterpolationType, leaves s unchanged and so becomes
    // linear.
    default: return s;
    }
}

// Cubic Hermite weights at s. h00 and h01 weigh the end values and add up to 1; h10 and h11 weigh
// the tangents and vanish at both ends. At s = 0.5 they are 0.5, 0.5, 0.125 and -0.125.
struct Hermite
{
    double h00, h01, h10, h11;
    explicit Hermite(double s)
    {
        const double s2 = s * s, s3 = s2 * s;
        h00 = 2.0 * s3 - 3.0 * s2 + 1.0;
        h01 = 3.0 * s2 - 2.0 * s3;
        h10 = s3 - 2.0 * s2 + s;
        h11 = s3 - s2;
    }
};
} // namespace

Curve::Curve(uint32_t pointCount, uint32_t componentCount) : _componentCount(componentCount), _points(pointCount)
{
    for (Point& p : _points)
    {
        // The trailing parentheses zero the arrays, so a point that has not been set yet evaluates
        // to zeros.
        p.value.reset(new double[componentCount]());
        p.inValue.reset(new double[componentCount]());
        p.outValue.reset(new double[componentCount]());
    }
    // back() needs at least one point, which create provides by raising a count of 0 to 1.
    _points.back().time = 1.0;
}

Curve* Curve::create(uint32_t pointCount, uint32_t componentCount)
{
    return new Curve(pointCount == 0 ? 1 : pointCount, componentCount);
}

// index must be below the point count, as it is used directly. A null pointer skips that array;
// the others need room for one double per component.
void Curve::getPointValues(uint32_t index, double* value, double* inValue, double* outValue) const
{
    const Point& p = _points[index];
    const size_t bytes = sizeof(double) * _componentCount;
    if (value)
        std::memcpy(value, p.value.get(), bytes);
    if (inValue)
        std::memcpy(inValue, p.inValue.get(), bytes);
    if (outValue)
        std::memcpy(outValue, p.outValue.get(), bytes);
}

void Curve::setPoint(uint32_t index, double time, const double* value, int32_t type)
{
    setPoint(index, time, value, type, nullptr, nullptr);
}

void Curve::setPoint(uint32_t index, double time, const double* value, int32_t type, const double* inValue,
                     const double* outValue)
{
    // A null value keeps the stored one. The caller picks times that keep the points in ascending
    // order, because determineIndex halves its range by them.
    Point& p = _points[index];
    p.time = time;
    if (value)
        std::memcpy(p.value.get(), value, sizeof(double) * _componentCount);
    setTangent(index, type, inValue, outValue);
}

void Curve::setTangent(uint32_t index, int32_t type, const double* inValue, const double* outValue)
{
    Point& p = _points[index];
    // The type is stored even when both tangents are null, and those then keep their old contents.
    // It governs the segment that starts at this point, not the one that ends here.
    p.type = type;
    if (inValue)
        std::memcpy(p.inValue.get(), inValue, sizeof(double) * _componentCount);
    if (outValue)
        std::memcpy(p.outValue.get(), outValue, sizeof(double) * _componentCount);
}

void Curve::setQuaternionOffset(uint32_t offset)
{
    // The pointer being null is what marks a curve without a quaternion, which leaves offset 0
    // free as a real position.
    if (!_quaternionOffset)
        _quaternionOffset = std::make_unique<uint32_t>();
    *_quaternionOffset = offset;
}

void Curve::evaluate(double time, double* dst) const
{
    // The full range without loop blending, so times outside the points give the value of the
    // nearest end.
    evaluate(time, 0.0, 1.0, 0.0, dst);
}

void Curve::evaluate(double time, double startTime, double endTime, double loopBlendTime, double* dst) const
{
    const size_t bytes = sizeof(double) * _componentCount;
    const uint32_t count = getPointCount();
    if (count == 1)
    {
        std::memcpy(dst, _points[0].value.get(), bytes);
        return;
    }

    uint32_t min = 0;
    uint32_t max = count - 1;
    double t = time;
    // Moves both bounds to the points at or before them and reads time as a fraction of that
    // stretch. With points at 0, 0.25, 0.5 and 1, the range 0.3..0.6 becomes 0.25..0.5, and time
    // 0.5 gives t = 0.375.
    if (startTime > 0.0 || endTime < 1.0)
    {
        min = determineIndex(startTime, 0, count - 1);
        max = determineIndex(endTime, min, count - 1);
        t = _points[min].time + (_points[max].time - _points[min].time) * time;
    }
    // With loop blending, a t outside the range is kept for the loop segment below. Clamping in
    // the other case also keeps a loopBlendTime of 0 from becoming a divisor there.
    if (loopBlendTime == 0.0)
    {
        if (t < _points[min].time)
            t = _points[min].time;
        else if (t > _points[max].time)
            t = _points[max].time;
    }

    // Hits on the range's ends are copied without interpolation. This makes a BSPLINE curve start
    // and finish on its points, and it settles a range that has shrunk to a single point.
    if (t == _points[min].time)
    {
        std::memcpy(dst, _points[min].value.get(), bytes);
        return;
    }
    if (t == _points[max].time)
    {
        std::memcpy(dst, _points[max].value.get(), bytes);
        return;
    }

    Segment seg;
    double s;
    if (t > _points[max].time || t < _points[min].time)
    {
        // Loop segment between the range's ends: the spline neighbours clamp to those ends.
        const bool forward = t > _points[max].time;
        // Past the end the segment leads from the last point to the first, and before the start
        // the other way round. s reaches 1 once t is loopBlendTime outside the range.
        seg.from = forward ? &_points[max] : &_points[min];
        seg.to = forward ? &_points[min] : &_points[max];
        seg.prev = seg.from;
        seg.next = seg.to;
        // With both flags set, SMOOTH takes its tangents from the difference between the two ends
        // instead of from neighbours.
        seg.atStart = true;
        seg.atEnd = true;
        s = forward ? (t - _points[max].time) / loopBlendTime : (_points[min].time - t) / loopBlendTime;
    }
    else
    {
        const uint32_t index = determineIndex(t, min, max);
        seg.from = &_points[index];
        seg.to = index == max ? seg.from : &_points[index + 1];
        // Neighbours come from the whole curve, not from min..max, so a partial range keeps the
        // shape of the full curve. atEnd holds when to is the last point.
        seg.atStart = index == 0;
        seg.atEnd = index + 2 >= count;
        seg.prev = seg.atStart ? seg.from : &_points[index - 1];
        seg.next = seg.atEnd ? seg.to : &_points[index + 2];
        const double span = seg.to->time - seg.from->time;
        // A span of zero cannot divide, so s stays at the starting point.
        s = span == 0.0 ? 0.0 : (t - seg.from->time) / span;
    }

    switch (seg.from->type)
    {
    case BEZIER: interpolateBezier(s, seg, dst); break;
    case BSPLINE: interpolateBSpline(s, seg, dst); break;
    case FLAT: interpolateHermiteFlat(s, seg, dst); break;
    case HERMITE: interpolateHermite(s, seg, dst); break;
    case LINEAR: interpolateLinear(s, seg, dst); break;
    case SMOOTH: interpolateHermiteSmooth(s, seg, dst); break;
    case STEP: std::memcpy(dst, seg.from->value.get(), bytes); break;
    default: interpolateLinear(ease(seg.from->type, s), seg, dst); break;
    }
}

uint32_t Curve::determineIndex(double time, uint32_t lo, uint32_t hi) const
{
    // Searches lo..hi for the last point that is not later than time; where points share a time,
    // the later one wins. Times beyond the range end up at hi.
    const uint32_t last = getPointCount() - 1;
    // Signed 64-bit bounds let high drop to -1 when lo is 0, where an unsigned index would wrap
    // around.
    int64_t low = lo;
    int64_t high = hi;
    while (low <= high)
    {
        const int64_t mid = (low + high) / 2;
        const double midTime = _points[mid].time;
        // Testing for the last point first prevents a read beyond the array.
        if (midTime <= time && (mid == last || time < _points[mid + 1].time))
            return static_cast<uint32_t>(mid);
        if (time < midTime)
            high = mid - 1;
        else
            low = mid + 1;
    }
    // Times before the first point searched belong to its segment.
    return high < static_cast<int64_t>(lo) ? lo : static_cast<uint32_t>(high);
}

// Matches the exact, case-sensitive name and returns -1 for null or an unknown name.
int32_t Curve::getInterpolationType(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i <= BOUNCE_OUT_IN; ++i)
    {
        if (std::strcmp(name, kTypeNames[i]) == 0)
            return i;
    }
    return -1;
}

// Common frame of the interpolation methods: scalar(i) supplies the weighted value of component i,
// while quaternionFraction is used for the slerp alone.
template <class Scalar>
void Curve::interpolate(const Segment& seg, double quaternionFraction, double* dst, Scalar scalar) const
{
    const double* from = seg.from->value.get();
    const double* to = seg.to->value.get();
    const uint32_t q = _quaternionOffset ? *_quaternionOffset : _componentCount;
    for (uint32_t i = 0; i < _componentCount; ++i)
    {
        if (_quaternionOffset && i >= q && i < q + 4)
            continue;
        // Equal end values are copied, so tangents and neighbours cannot move such a component.
        dst[i] = from[i] == to[i] ? from[i] : scalar(i);
    }
    // Slerp reads and writes four components, and the bound keeps it inside the arrays.
    if (_quaternionOffset && q + 4 <= _componentCount)
        interpolateQuaternion(quaternionFraction, from + q, to + q, dst + q);
}

void Curve::interpolateBezier(double s, const Segment& seg, double* dst) const
{
    // The four weights add up to 1. outValue and inValue act as control points here, not as
    // slopes: from and outValue at 0 with inValue and to at 8 give 3 + 1 = 4 at s = 0.5.
    const double a = (1.0 - s) * (1.0 - s) * (1.0 - s);
    const double b = 3.0 * s * (1.0 - s) * (1.0 - s);
    const double c = 3.0 * s * s * (1.0 - s);
    const double d = s * s * s;
    const Point& from = *seg.from;
    const Point& to = *seg.to;
    double p = 0.0;
    if (_quaternionOffset)
    {
        const uint32_t q = *_quaternionOffset;
        p = from.time * a + from.outValue[q] * b + to.inValue[q] * c + to.time * d;
    }
    interpolate(seg, p, dst, [&](uint32_t i) {
        return from.value[i] * a + from.outValue[i] * b + to.inValue[i] * c + to.value[i] * d;
    });
}

void Curve::interpolateBSpline(double s, const Segment& seg, double* dst) const
{
    // The weights add up to 1 but do not pass through the points. At s = 0 they are 1/6, 4/6, 1/6
    // and 0, so prev 0, from 6 and to 0 give 4 instead of 6.
    const double s2 = s * s, s3 = s2 * s;
    const double a = (-s3 + 3.0 * s2 - 3.0 * s + 1.0) / 6.0;
    const double b = (3.0 * s3 - 6.0 * s2 + 4.0) / 6.0;
    const double c = (-3.0 * s3 + 3.0 * s2 + 3.0 * s + 1.0) / 6.0;
    const double d = s3 / 6.0;
    const double* c0 = seg.prev->value.get();
    const double* from = seg.from->value.get();
    const double* to = seg.to->value.get();
    const double* c1 = seg.next->value.get();
    interpolate(seg, s, dst, [&](uint32_t i) { return c0[i] * a + from[i] * b + to[i] * c + c1[i] * d; });
}

void Curve::interpolateHermite(double s, const Segment& seg, double* dst) const
{
    // outValue and inValue are tangents here, measured over the whole segment. From 0 to 8 with
    // both tangents at 8, s = 0.25 gives 1.25 + 0.75 = 2, which is a straight line.
    const Hermite h(s);
    const Point& from = *seg.from;
    const Point& to = *seg.to;
    double p = 0.0;
    if (_quaternionOffset)
    {
        const uint32_t q = *_quaternionOffset;
        p = from.time * h.h00 + to.time * h.h01 + from.outValue[q] * h.h10 + to.inValue[q] * h.h11;
    }
    interpolate(seg, p, dst, [&](uint32_t i) {
        return from.value[i] * h.h00 + to.value[i] * h.h01 + from.outValue[i] * h.h10 + to.inValue[i] * h.h11;
    });
}

void Curve::interpolateHermiteFlat(double s, const Segment& seg, double* dst) const
{
    // Both tangents count as zero, so the curve comes to rest at each end: at s = 0.25 it has
    // covered only 0.15625 of the way.
    const Hermite h(s);
    const Point& from = *seg.from;
    const Point& to = *seg.to;
    const double p = from.time * h.h00 + to.time * h.h01;
    interpolate(seg, p, dst, [&](uint32_t i) { return from.value[i] * h.h00 + to.value[i] * h.h01; });
}

void Curve::interpolateHermiteSmooth(double s, const Segment& seg, double* dst) const
{
    const Hermite h(s);
    const Point& from = *seg.from;
    const Point& to = *seg.to;
    const Point& prev = *seg.prev;
    const Point& next = *seg.next;
    const double span = to.time - from.time;
    // Out tangent at from and in tangent at to, each scaled by its time share.
    const double outFactor = seg.atStart ? 0.0 : (from.time - prev.time) / (to.time - prev.time);
    const double inFactor = seg.atEnd ? 0.0 : span / (next.time - from.time);
    const double outTime = seg.atStart ? span : outFactor * (to.time - prev.time);
    const double inTime = seg.atEnd ? span : inFactor * (next.time - from.time);
    const double p = from.time * h.h00 + to.time * h.h01 + outTime * h.h10 + inTime * h.h11;
    interpolate(seg, p, dst, [&](uint32_t i) {
        // At the curve's ends the tangent is the plain difference over the segment. Elsewhere the
        // difference across two segments is scaled by the time share: times 0, 0.2 and 0.8 with
        // values 0, 1 and 4 give 0.25 * (4 - 0) = 1.
        const double o = seg.atStart ? to.value[i] - from.value[i] : outFactor * (to.value[i] - prev.value[i]);
        const double n = seg.atEnd ? to.value[i] - from.value[i] : inFactor * (next.value[i] - from.value[i]);
        return from.value[i] * h.h00 + to.value[i] * h.h01 + o * h.h10 + n * h.h11;
    });
}

void Curve::interpolateLinear(double s, const Segment& seg, double* dst) const
{
    const double* from = seg.from->value.get();
    const double* to = seg.to->value.get();
    // s can lie outside 0..1 for the elastic and overshoot types, and the line then continues past
    // the end values.
    interpolate(seg, s, dst, [&](uint32_t i) { return from[i] + (to[i] - from[i]) * s; });
}

void Curve::interpolateQuaternion(double s, const double* from, const double* to, double* dst)
{
    if (s >= 0.0)
        Quaternion::slerp(from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3], s, &dst[0], &dst[1],
                          &dst[2], &dst[3]);
    else
        Quaternion::slerp(to[0], to[1], to[2], to[3], from[0], from[1], from[2], from[3], s, &dst[0], &dst[1],
                          &dst[2], &dst[3]);
}

} // namespace qeloce
