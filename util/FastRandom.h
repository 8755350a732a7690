#pragma once

#include <cstdint>
#include <string>

/** A cheap linear-congruential generator for visual effects; its sequence is
* fully determined by its seed. Not for anything that must be unpredictable.
* One thread per generator. */
class FastRandom
{
public:
    explicit FastRandom(uint32_t seed) : m_state(seed) {}
    /** Seeds from the C library generator, 0..1000. */
    FastRandom();

    void Init(uint32_t seed) { m_state = seed; }

    /** The next draw, 0..32767. */
    int32_t randomLong()
    {
        m_state = m_state * 214013u + 2531011u;
        return (int32_t)((m_state >> 16) & 0x7FFF);
    }
    /** 0.0 .. 1.0 inclusive. */
    double randomDouble() { return (double)(randomLong() % 32767) / 32766.0; }
    float random() { return (float)(randomLong() % 32767) / 32766.0f; }
    /** minimum .. maximum inclusive; requires maximum >= minimum. */
    int32_t random(int32_t minimum, int32_t maximum)
    {
        int32_t v = randomLong();
        int64_t span = (int64_t)maximum - (int64_t)minimum + 1;
        if (span <= 0)
            return minimum;
        return (int32_t)((int64_t)minimum + (int64_t)v % span);
    }
    bool randomBoolean() { return randomLong() != 0; }
    std::string randomCharacterString(int length);
    double standNormalDistrDouble();
    /** Stateless integer-lattice noise in (-1, 1]. */
    static double randomNoise(int32_t a, int32_t b, int32_t c, int32_t d);

    uint32_t GetState() const { return m_state; }

private:
    uint32_t m_state;
};
