/*
 * Holds a colour and its component-wise arithmetic, in which alpha is treated like the other
 * three: doubling a colour with alpha 1 gives alpha 2.
 */
#pragma once

namespace qeloce
{

/// A colour of four single-precision components; components are not limited to a range.
struct Color4F
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    Color4F() = default;
    Color4F(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}

    // Comparison is exact, without tolerance, and a NaN component makes a colour unequal even to
    // itself.
    bool operator==(const Color4F& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color4F& o) const { return !(*this == o); }
};

inline Color4F& operator+=(Color4F& l, const Color4F& c) { l.r += c.r; l.g += c.g; l.b += c.b; l.a += c.a; return l; }
inline Color4F& operator-=(Color4F& l, const Color4F& c) { l.r -= c.r; l.g -= c.g; l.b -= c.b; l.a -= c.a; return l; }
inline Color4F& operator*=(Color4F& l, const Color4F& c) { l.r *= c.r; l.g *= c.g; l.b *= c.b; l.a *= c.a; return l; }
// Nothing guards against zero components; under IEEE arithmetic they give infinity or NaN.
inline Color4F& operator/=(Color4F& l, const Color4F& c) { l.r /= c.r; l.g /= c.g; l.b /= c.b; l.a /= c.a; return l; }
inline Color4F& operator*=(Color4F& l, float s) { l.r *= s; l.g *= s; l.b *= s; l.a *= s; return l; }
inline Color4F& operator/=(Color4F& l, float s) { l.r /= s; l.g /= s; l.b /= s; l.a /= s; return l; }

// The left operand is taken by value, so the compound operator changes a copy and the caller's
// colour stays as it was.
inline Color4F operator+(Color4F l, const Color4F& c) { return l += c; }
inline Color4F operator-(Color4F l, const Color4F& c) { return l -= c; }
inline Color4F operator*(Color4F l, const Color4F& c) { return l *= c; }
inline Color4F operator/(Color4F l, const Color4F& c) { return l /= c; }
inline Color4F operator*(Color4F l, float s) { return l *= s; }
inline Color4F operator/(Color4F l, float s) { return l /= s; }

} // namespace qeloce
