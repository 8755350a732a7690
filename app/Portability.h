#pragma once
// Small portability functions the engine uses in place of platform library
// calls: tick count, monotonic clock, the engine's random numbers, integer and
// float formatting, and rectangles.
#include <cstdint>
#include <ctime>

#include "util/WinTypes.h"

namespace KelmEngine
{
/// Next value of the engine's generator: 0 to 32767.
int my_rand();
/// my_rand() / 32767: 0 to 1.
float frand();
/// lo + (my_rand() / 32767) * (hi - lo).
float randfloat(float lo, float hi);
/// hi when lo >= hi; else a C-library random integer in [lo, hi].
int randint(int lo, int hi);
/// Sets the generator's state (it starts at the process start time in seconds).
void my_srand(int64_t seed);
} // namespace KelmEngine

/// Milliseconds since the first call of this function (which returns 0).
uint32_t GetTickCount();
/// Seconds and nanoseconds since the first use of the monotonic clock base;
/// the clock argument is ignored. Returns 0.
int clock_gettime_ex(int clock, struct timespec* ts);
/// 0 when max <= 0; else the length of the text, at most max.
int strnlen(const char* text, int max);
/// Reverses the text in place; null gives null.
char* strrev(char* text);
/// Writes the value in the radix with a leading '-' when negative.
char* itoa(int value, char* buffer, int radix);
/// Writes the value narrowed to float with "%f"; the digit count is ignored.
char* _gcvt(double value, int digits, char* buffer);
/// Writes the value in decimal as a wide string; the radix is ignored.
wchar_t* _itow(int value, wchar_t* buffer, int radix);
/// left <= x < right and top <= y < bottom.
bool PtInRect(const RECT* rect, POINT pt);
/// Sets the four edges unless the rectangle is null; returns true.
bool SetRect(RECT* rect, int left, int top, int right, int bottom);
