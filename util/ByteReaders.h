#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELM_BYTE_READERS_AVX2 1
#endif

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

#if defined(KELM_BYTE_READERS_AVX2)
    namespace detail
    {
        /** FindQuotedStringStop over 64 bytes per step with AVX2 (the caller
         * checks that the processor has it); stops with fewer than 64 left. */
        __attribute__((target("avx2"))) inline const char* FindQuotedStringStopAvx2(const char* p, const char* end, char quote)
        {
            const __m256i q = _mm256_set1_epi8(quote);
            const __m256i backslash = _mm256_set1_epi8('\\');
            const __m256i lf = _mm256_set1_epi8('\n');
            const __m256i cr = _mm256_set1_epi8('\r');
            while (end - p >= 64)
            {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
                const __m256i hitA = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(a, q), _mm256_cmpeq_epi8(a, backslash)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr)));
                const __m256i hitB = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(b, q), _mm256_cmpeq_epi8(b, backslash)),
                    _mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr)));
                if (!_mm256_testz_si256(_mm256_or_si256(hitA, hitB), _mm256_or_si256(hitA, hitB)))
                {
                    const unsigned maskA = (unsigned)_mm256_movemask_epi8(hitA);
                    if (maskA != 0)
                        return p + __builtin_ctz(maskA);
                    return p + 32 + __builtin_ctz((unsigned)_mm256_movemask_epi8(hitB));
                }
                p += 64;
            }
            return p;
        }
    }
#endif

    /** The first byte in [p, end) that ends a run of plain bytes inside a quoted
     * string: the quote, a backslash, a line feed or a carriage return; end when
     * there is none. Sixteen bytes per step where the processor has SSE2, and
     * 64 per step over long runs where it has AVX2 (a large message body is
     * mostly one such run). */
    inline const char* FindQuotedStringStop(const char* p, const char* end, char quote)
    {
#if defined(KELM_BYTE_READERS_AVX2)
        if (end - p >= 256 && __builtin_cpu_supports("avx2"))
        {
            p = detail::FindQuotedStringStopAvx2(p, end, quote);
            if (end - p >= 64)
                return p; // a stop byte: the wide loop ends early only there
        }
#endif
#if defined(__SSE2__)
        const __m128i q = _mm_set1_epi8(quote);
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        while (end - p >= 16)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, backslash)),
                _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
            const unsigned mask = (unsigned)_mm_movemask_epi8(hit);
            if (mask != 0)
                return p + __builtin_ctz(mask);
            p += 16;
        }
#endif
        while (p < end && *p != quote && *p != '\\' && *p != '\n' && *p != '\r')
            ++p;
        return p;
    }
}
