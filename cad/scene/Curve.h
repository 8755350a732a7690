#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cad/scene/Ref.h"

namespace qeloce
{

/// The keys of one animation channel: points at times 0..1 with values of a
/// fixed number of components, tangents, and the interpolation of the segment
/// that starts at each point. A block of four components can be flagged as a
/// quaternion and is then interpolated along the arc.
class Curve : public Ref
{
public:
    enum InterpolationType : int32_t
    {
        BEZIER, BSPLINE, FLAT, HERMITE, LINEAR, SMOOTH, STEP,
        QUADRATIC_IN, QUADRATIC_OUT, QUADRATIC_IN_OUT, QUADRATIC_OUT_IN,
        CUBIC_IN, CUBIC_OUT, CUBIC_IN_OUT, CUBIC_OUT_IN,
        QUARTIC_IN, QUARTIC_OUT, QUARTIC_IN_OUT, QUARTIC_OUT_IN,
        QUINTIC_IN, QUINTIC_OUT, QUINTIC_IN_OUT, QUINTIC_OUT_IN,
        SINE_IN, SINE_OUT, SINE_IN_OUT, SINE_OUT_IN,
        EXPONENTIAL_IN, EXPONENTIAL_OUT, EXPONENTIAL_IN_OUT, EXPONENTIAL_OUT_IN,
        CIRCULAR_IN, CIRCULAR_OUT, CIRCULAR_IN_OUT, CIRCULAR_OUT_IN,
        ELASTIC_IN, ELASTIC_OUT, ELASTIC_IN_OUT, ELASTIC_OUT_IN,
        OVERSHOOT_IN, OVERSHOOT_OUT, OVERSHOOT_IN_OUT, OVERSHOOT_OUT_IN,
        BOUNCE_IN, BOUNCE_OUT, BOUNCE_IN_OUT, BOUNCE_OUT_IN
    };

    /// A curve of pointCount (at least 1) points: times 0 except the last at 1, all LINEAR.
    static Curve* create(uint32_t pointCount, uint32_t componentCount);

    uint32_t getPointCount() const { return static_cast<uint32_t>(_points.size()); }
    uint32_t getComponentCount() const { return _componentCount; }
    double getStartTime() const { return _points.front().time; }
    double getEndTime() const { return _points.back().time; }
    double getPointTime(uint32_t index) const { return _points[index].time; }
    int32_t getPointInterpolation(uint32_t index) const { return _points[index].type; }
    /// Copies the point's value, in and out arrays into each destination that is not null.
    void getPointValues(uint32_t index, double* value, double* inValue, double* outValue) const;

    void setPoint(uint32_t index, double time, const double* value, int32_t type);
    void setPoint(uint32_t index, double time, const double* value, int32_t type, const double* inValue,
                  const double* outValue);
    void setTangent(uint32_t index, int32_t type, const double* inValue, const double* outValue);
    void setQuaternionOffset(uint32_t offset);
    /// The quaternion block's first component, or -1 when the curve has none.
    int64_t getQuaternionOffset() const { return _quaternionOffset ? static_cast<int64_t>(*_quaternionOffset) : -1; }

    void evaluate(double time, double* dst) const;
    /// Evaluates within the sub-range [startTime, endTime] (curve times); a loop
    /// blend time above 0 lets times past the range blend back to its start.
    void evaluate(double time, double startTime, double endTime, double loopBlendTime, double* dst) const;
    /// The index of the point whose segment holds the time, searched between lo and hi.
    uint32_t determineIndex(double time, uint32_t lo, uint32_t hi) const;

    static double lerp(double t, double from, double to) { return from + t * (to - from); }
    /// The number of an interpolation name (exact, case-sensitive), -1 for any other text.
    static int32_t getInterpolationType(const char* name);

private:
    struct Point
    {
        double time = 0.0;
        std::unique_ptr<double[]> value;
        std::unique_ptr<double[]> inValue;
        std::unique_ptr<double[]> outValue;
        int32_t type = LINEAR;
    };

    /// The segment being interpolated; prev and next are the neighbours the
    /// spline types read unless the segment touches the range's ends.
    struct Segment
    {
        const Point* from;
        const Point* to;
        const Point* prev;
        const Point* next;
        bool atStart;
        bool atEnd;
    };

    Curve(uint32_t pointCount, uint32_t componentCount);

    template <class Scalar>
    void interpolate(const Segment& seg, double quaternionFraction, double* dst, Scalar scalar) const;
    void interpolateBezier(double s, const Segment& seg, double* dst) const;
    void interpolateBSpline(double s, const Segment& seg, double* dst) const;
    void interpolateHermite(double s, const Segment& seg, double* dst) const;
    void interpolateHermiteFlat(double s, const Segment& seg, double* dst) const;
    void interpolateHermiteSmooth(double s, const Segment& seg, double* dst) const;
    void interpolateLinear(double s, const Segment& seg, double* dst) const;
    static void interpolateQuaternion(double s, const double* from, const double* to, double* dst);

    uint32_t _componentCount;
    std::vector<Point> _points;
    std::unique_ptr<uint32_t> _quaternionOffset;
};

} // namespace qeloce
