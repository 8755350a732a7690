#pragma once
// The small plain rectangle and point records that engine interfaces pass
// around (GUI rectangles, string-helper layout, mouse positions).
#include <cstdint>

/** A rectangle of four signed 32-bit integers. */
typedef struct tagRECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;

/** A point of two signed 32-bit integers. */
typedef struct tagPOINT
{
    int32_t x;
    int32_t y;
} POINT;
