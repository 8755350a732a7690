#pragma once

#include <cstdint>

namespace KelmEngine
{
    /** The value of one hexadecimal digit (either case); -1 for any other character. */
    inline int HexDigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    /** Little-endian unsigned integers read from bytes the caller has checked are there. */
    inline uint16_t ReadLE16(const uint8_t* p)
    {
        return (uint16_t)(p[0] | (p[1] << 8));
    }

    inline uint32_t ReadLE32(const uint8_t* p)
    {
        return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    }

    inline uint64_t ReadLE64(const uint8_t* p)
    {
        return (uint64_t)ReadLE32(p) | ((uint64_t)ReadLE32(p + 4) << 32);
    }
}
