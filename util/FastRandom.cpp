/*
 * Supplies the larger members of FastRandom: the text and polar-method draws advance the shared
 * m_state through randomLong, while the lattice noise is computed from its four arguments alone.
 */
#include "util/FastRandom.h"

#include <cmath>
#include <cstdlib>

namespace
{
    /** A random integer from minimum to maximum inclusive from the C library generator. */
    int RandInt(int minimum, int maximum)
    {
        if (maximum <= minimum)
            return maximum;
        int v = minimum + rand() % (maximum - minimum + 1);
        return v > maximum ? maximum : v;
    }
}

FastRandom::FastRandom() : m_state((uint32_t)RandInt(0, 1000))
{
}

std::string FastRandom::randomCharacterString(int length)
{
    std::string s;
    if (length <= 0)
        return s;
    s.resize((size_t)length);
    for (int i = 0; i < length; ++i)
        s[(size_t)i] = (char)('a' + randomLong() % 26);
    return s;
}

double FastRandom::standNormalDistrDouble()
{
    double x, y, s;
    do
    {
        x = (double)(randomLong() % 32767) / 32766.0;
        y = (double)(randomLong() % 32767) / 32766.0;
        // Points outside the unit circle are drawn again; s == 0 must go too, because the
        // logarithm and the division below have no finite value there.
        s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    float inner = (float)(std::log(s) / 0.30102999566 * (-2.0) / s);
    float r = std::sqrt(inner);
    return x * (double)r;
}

double FastRandom::randomNoise(int32_t a, int32_t b, int32_t c, int32_t d)
{
    uint32_t n = (uint32_t)a * 702395077u + (uint32_t)b * 915488749u + (uint32_t)c * 1299721u + (uint32_t)d * 1402024253u;
    n = n ^ (n << 13);
    // The mask keeps m in 0..2147483647, so the quotient stays below 2 and m = 0 yields exactly
    // 1.0.
    uint32_t m = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return 1.0 - (double)m / 1073741824.0;
}
