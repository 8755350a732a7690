// Number formatting and the small printf core of StringHelper.
#include "util/StringHelper.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace KelmEngine
{
    namespace
    {
        const char s_digits[] = "0123456789abcdef";

        void ReverseBytes(char* begin, char* end)
        {
            --end;
            while (begin < end)
            {
                char t = *begin;
                *begin++ = *end;
                *end-- = t;
            }
        }

        /** Writes the digits of value (least significant first, at most maxDigits),
        * then the sign, then reverses; returns the length. Int is int64_t on the hot
        * path and __int128 for fractions of values too large for 64 bits. */
        template <class Int> int WriteInteger(Int value, char* result, int maxDigits, int radix)
        {
            if (maxDigits < 1)
                maxDigits = 1;
            char* ptr = result;
            using UInt = std::conditional_t<sizeof(Int) == 8, uint64_t, unsigned __int128>;
            UInt mag = value < 0 ? (UInt)0 - (UInt)value : (UInt)value;
            int count = 0;
            if (radix == 10)
            {
                // the common case: a constant divisor lets the compiler multiply instead of divide
                do
                {
                    *ptr++ = (char)('0' + (int)(mag % 10));
                    mag /= 10;
                    ++count;
                } while (mag != 0 && count < maxDigits);
            }
            else
            {
                do
                {
                    *ptr++ = s_digits[(int)(mag % (UInt)radix)];
                    mag /= (UInt)radix;
                    ++count;
                } while (mag != 0 && count < maxDigits);
            }
            if (value < 0)
                *ptr++ = '-';
            *ptr = '\0';
            ReverseBytes(result, ptr);
            return (int)(ptr - result);
        }

        /** Writes an integral value beyond the 64-bit range in decimal: whole digits
        * below 1e21 when they fit the buffer, otherwise the shortest exponent form
        * that reads back as the same double (1e300 gives 1e+300). */
        int WriteHugeIntegral(double value, char* result, int buf_length)
        {
            if (buf_length <= 0)
                return 0;
            char tmp[40];
            int n = -1;
            if (std::fabs(value) < 1e21)
                n = snprintf(tmp, sizeof tmp, "%.0f", value);
            if (n < 0 || n >= buf_length)
            {
                for (int digits = 15; digits <= 17; ++digits)
                {
                    n = snprintf(tmp, sizeof tmp, "%.*g", digits, value);
                    if (strtod(tmp, nullptr) == value)
                        break;
                }
            }
            if (n < 0)
                n = 0;
            if (n >= buf_length)
                n = buf_length - 1;
            memcpy(result, tmp, (size_t)n);
            result[n] = '\0';
            return n;
        }

        /** Writes value fixed-point from whole = value x scale and next = value x radix x
        * scale (both truncated): rounded half away from zero on the first dropped digit,
        * trailing fraction zeros removed. */
        template <class Int> int WriteFixed(Int whole, Int next, char* result, int buf_length, int precision, int radix, int32_t scale)
        {
            int nextDigit = (int)(next % radix);
            if (nextDigit < 0)
                nextDigit = -nextDigit;
            bool negative = next < 0;
            if (nextDigit >= radix / 2)
                whole += negative ? -1 : 1;
            bool padded = false;
            if ((whole < 0 ? -whole : whole) < scale)
            {
                whole += negative ? -(Int)scale : (Int)scale;
                padded = true;
            }
            int len = WriteInteger<Int>(whole, result, buf_length - 3, radix);
            if (padded)
            {
                // the added unit only made the fraction's leading zeros appear
                char* firstDigit = result[0] == '-' ? result + 1 : result;
                *firstDigit = '0';
            }
            if (precision <= 0)
                return len;
            int fraction = precision;
            while (fraction > 0 && result[len - 1] == '0')
            {
                --len;
                --fraction;
            }
            if (fraction == 0)
            {
                result[len] = '\0';
                return len;
            }
            memmove(result + len - fraction + 1, result + len - fraction, (size_t)fraction);
            result[len - fraction] = '.';
            ++len;
            result[len] = '\0';
            return len;
        }
    }

    int StringHelper::fast_itoa(int64_t value, char* result, int buf_length, int radix)
    {
        if (radix < 2 || radix > 16)
        {
            result[0] = '\0';
            return 0;
        }
        return WriteInteger(value, result, buf_length - 2, radix);
    }

    int StringHelper::fast_dtoa(double value, char* result, int buf_length, int precision, int radix)
    {
        if (!std::isfinite(value))
        {
            result[0] = '0';
            result[1] = '\0';
            return 1;
        }
        // Beyond the 64-bit range every double is integral.
        if (std::fabs(value) >= 9.2233720368547758e18)
        {
            if (radix < 2 || radix > 16)
            {
                result[0] = '\0';
                return 0;
            }
            return WriteHugeIntegral(value, result, buf_length);
        }
        int64_t whole = (int64_t)value;
        if ((double)whole == value)
            return fast_itoa(whole, result, buf_length, radix);
        if (radix < 2 || radix > 16)
        {
            result[0] = '\0';
            return 0;
        }
        int32_t scale = 1;
        for (int i = 0; i < precision; ++i)
            scale *= radix;
        const double nextScale = (double)radix * scale;
        if (std::fabs(value) * nextScale < 9007199254740992.0)
        {
            // the products are below 2^53: plain double arithmetic keeps every digit
            return WriteFixed<int64_t>((int64_t)(value * scale), (int64_t)(value * nextScale), result, buf_length,
                                       precision, radix, scale);
        }
        // Larger magnitudes: the integer part and the fraction are scaled apart, in
        // 128 bits, so that neither the product's rounding nor 64 bits lose digits
        // (every non-integral double is below 2^52).
        const double integral = std::trunc(value);
        const double fraction = value - integral;
        const __int128 i = (__int128)(int64_t)integral;
        return WriteFixed<__int128>(i * scale + (__int128)(fraction * scale), i * radix * scale + (__int128)(fraction * nextScale),
                                    result, buf_length, precision, radix, scale);
    }

    void tfp_format(void* putp, tfp_putcf putf, const char* fmt, va_list va)
    {
        char bf[40];
        char ch;
        while ((ch = *(fmt++)) != '\0')
        {
            if (ch != '%')
            {
                putf(putp, ch);
                continue;
            }
            bool zeroFill = false;
            int width = 0;
            ch = *(fmt++);
            if (ch == '0')
            {
                zeroFill = true;
                ch = *(fmt++);
            }
            while (ch >= '0' && ch <= '9')
            {
                width = width * 10 + (ch - '0');
                ch = *(fmt++);
            }
            const char* text = bf;
            bool numeric = true;
            switch (ch)
            {
            case '\0':
                return;
            case 'd':
            case 'u':
                StringHelper::fast_itoa(va_arg(va, int), bf, sizeof(bf), 10);
                break;
            case 'x':
            case 'X':
                StringHelper::fast_itoa(va_arg(va, unsigned int), bf, sizeof(bf), 16);
                break;
            case 'f':
                StringHelper::fast_dtoa(va_arg(va, double), bf, 30, 5, 10);
                break;
            case 'c':
                putf(putp, (char)va_arg(va, int));
                continue;
            case '%':
                putf(putp, '%');
                continue;
            case '.':
                // no precision field: the dot and what follows are written as text
                putf(putp, '.');
                continue;
            case 's':
                text = va_arg(va, const char*);
                if (text == nullptr)
                    text = "";
                numeric = false;
                break;
            default:
                continue;
            }
            int len = (int)strlen(text);
            int fill = width - len;
            if (fill > 0 && numeric && zeroFill)
            {
                // zeros go between the sign and the digits: %05d of -5 is -0005
                if (*text == '-')
                {
                    putf(putp, '-');
                    ++text;
                }
                while (fill-- > 0)
                    putf(putp, '0');
            }
            else
            {
                while (fill-- > 0)
                    putf(putp, ' ');
            }
            while (*text)
                putf(putp, *text++);
        }
    }

    namespace
    {
        struct BoundedOutput
        {
            char* buf;
            int pos;
            int limit; // characters that may be written (size - 1)
        };

        void PutUnbounded(void* p, char c)
        {
            char** s = static_cast<char**>(p);
            *(*s)++ = c;
        }

        void PutBounded(void* p, char c)
        {
            BoundedOutput* o = static_cast<BoundedOutput*>(p);
            if (o->pos < o->limit)
                o->buf[o->pos++] = c;
        }
    }

    void StringHelper::fast_sprintf(char* buf, const char* fmt, ...)
    {
        char* s = buf;
        va_list va;
        va_start(va, fmt);
        tfp_format(&s, PutUnbounded, fmt, va);
        va_end(va);
        *s = '\0';
    }

    void StringHelper::fast_snprintf(char* buf, int size, const char* fmt, ...)
    {
        if (size <= 0)
            return;
        BoundedOutput o{buf, 0, size - 1};
        va_list va;
        va_start(va, fmt);
        tfp_format(&o, PutBounded, fmt, va);
        va_end(va);
        buf[o.pos] = '\0';
    }
}
