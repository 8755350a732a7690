#include "app/Portability.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <time.h>

namespace KelmEngine
{
namespace
{
// Scripts of every thread draw numbers: each draw is one atomic step of the state.
std::atomic<int64_t>& RandState()
{
    static std::atomic<int64_t> s_state{(int64_t)std::time(nullptr)};
    return s_state;
}
} // namespace

void my_srand(int64_t seed)
{
    RandState().store(seed, std::memory_order_relaxed);
}

int my_rand()
{
    std::atomic<int64_t>& state = RandState();
    int64_t old = state.load(std::memory_order_relaxed);
    int64_t next;
    do
    {
        // Wrapping arithmetic on the unsigned form avoids signed overflow.
        next = (int64_t)((uint64_t)old * 214013ull + 2531011ull);
    } while (!state.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return (int)((next >> 16) & 32767);
}

float frand()
{
    return (float)my_rand() / 32767.f;
}

float randfloat(float lo, float hi)
{
    return lo + ((float)my_rand() / 32767.f) * (hi - lo);
}

int randint(int lo, int hi)
{
    if (lo >= hi)
        return hi;
    int v = lo + (int)(std::rand() % ((int64_t)hi - lo + 1));
    return v > hi ? hi : v;
}
} // namespace KelmEngine

namespace
{
/// The shared monotonic origin of GetTickCount and clock_gettime_ex.
std::chrono::steady_clock::time_point MonotonicOrigin()
{
    static const std::chrono::steady_clock::time_point s_origin = std::chrono::steady_clock::now();
    return s_origin;
}
} // namespace

uint32_t GetTickCount()
{
    // read once per frame: the monotonic clock the steady clock reads, asked straight (the
    // same nanoseconds without the library's call), and the origin and the first call's
    // milliseconds kept together behind one guard
    struct Start
    {
        int64_t origin;
        int64_t first;
    };
    const auto sinceOrigin = [](int64_t origin) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec - origin;
    };
    static const Start s_start = [&] {
        const int64_t origin =
            std::chrono::duration_cast<std::chrono::nanoseconds>(MonotonicOrigin().time_since_epoch()).count();
        return Start{origin, sinceOrigin(origin) / 1000000};
    }();
    // whole seconds x 1000 plus the rest's milliseconds: a second is a whole number of
    // milliseconds, so one division gives the same number
    const int64_t ms = sinceOrigin(s_start.origin) / 1000000;
    return (uint32_t)(ms - s_start.first);
}

int clock_gettime_ex(int /*clock*/, struct timespec* ts)
{
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - MonotonicOrigin()).count();
    if (ts)
    {
        ts->tv_sec = (time_t)(ns / 1000000000);
        ts->tv_nsec = (long)(ns % 1000000000);
    }
    return 0;
}

int strnlen(const char* text, int max)
{
    if (max <= 0 || !text)
        return 0;
    int n = 0;
    while (n < max && text[n] != '\0')
        ++n;
    return n;
}

char* strrev(char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    for (size_t i = 0, j = n ? n - 1 : 0; i < j; ++i, --j)
    {
        char c = text[i];
        text[i] = text[j];
        text[j] = c;
    }
    return text;
}

char* itoa(int value, char* buffer, int radix)
{
    if (radix < 2 || radix > 36)
        radix = 10;
    // Work on the magnitude as unsigned so INT_MIN is written correctly.
    uint32_t mag = value < 0 ? (uint32_t)0 - (uint32_t)value : (uint32_t)value;
    char* p = buffer;
    if (value < 0)
        *p++ = '-';
    char* digits = p;
    do
    {
        uint32_t d = mag % (uint32_t)radix;
        *p++ = (char)(d < 10 ? '0' + d : 'a' + (d - 10));
        mag /= (uint32_t)radix;
    } while (mag != 0);
    *p = '\0';
    strrev(digits);
    return buffer;
}

char* _gcvt(double value, int /*digits*/, char* buffer)
{
    std::sprintf(buffer, "%f", (double)(float)value);
    return buffer;
}

wchar_t* _itow(int value, wchar_t* buffer, int /*radix*/)
{
    std::swprintf(buffer, 100, L"%d", value);
    return buffer;
}

bool PtInRect(const RECT* rect, POINT pt)
{
    return rect && rect->left <= pt.x && pt.x < rect->right && rect->top <= pt.y && pt.y < rect->bottom;
}

bool SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (rect)
    {
        rect->left = left;
        rect->top = top;
        rect->right = right;
        rect->bottom = bottom;
    }
    return true;
}
